/*
 * Builds the matrix that throws a texture into the world and loads it into that texture as four
 * coordinate-generation planes. The pose lives in a gizmo that may hang under a parent object and
 * be deleted with it, so the methods that move or read the pose reach it through getGizmo, which
 * makes a new one once the watch has lost the old. Setters store values or move the gizmo;
 * projectTexture then refreshes the pose, multiplies the bias projection by the view, writes the
 * planes and applies the render state.
 */
#include <kelvane/objects/effects/kl_projector.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/objects/primitives/kl_gizmo.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <cstdio>

namespace {

constexpr float kDefaultFovY = 60.0f;
constexpr float kDefaultNear = 1.0f;
constexpr float kDefaultFar = 10.0f;
constexpr float kAngleNear = 0.1f;
constexpr float kAngleFar = 1.0f;
constexpr int kClampAddressing = 2;
constexpr int kTexGenWorldPlanes = 5;

// Texture coordinates in [0, 1] from clip coordinates in [-1, 1]: T(0.5) x S(0.5) x perspective.
klMatrix4 biasProjection(float fovY, float zNear, float zFar)
{
    // The perspective acts on a point first, then the scale and the translation. With fovY 90, a
    // point 4 in front of the projector and 2 to its right has clip x 2 and w 4, so S = 0.5 * 2 +
    // 0.5 * 4 = 3 and Q = 4, and the texture is read at 3 / 4 = 0.75. The aspect of 1 makes the
    // projected image square.
    klMatrix4 m;
    m.createTranslationMatrix(0.5f, 0.5f, 0.5f);
    m.scale(0.5f, 0.5f, 0.5f);
    m.perspectiveRH(fovY, 1.0f, zNear, zFar);
    return m;
}

// The inverse of a rigid transform of rotation `r` (its columns the axes) and position `p`.
klMatrix4 viewOf(const klMatrix4& r, const klVector4& p)
{
    klMatrix4 v;
    for (int axis = 0; axis < 3; ++axis) {
        // Axis number `axis` is column `axis` of the rotation and becomes row `axis` of the view,
        // since the inverse of a rotation is its transpose. The translation is minus the position
        // measured along that axis, so the point p itself maps to the origin.
        const klVector4 a(r.m[axis * 4], r.m[axis * 4 + 1], r.m[axis * 4 + 2], 1.0f);
        v.m[axis] = a.x;
        v.m[4 + axis] = a.y;
        v.m[8 + axis] = a.z;
        v.m[12 + axis] = -(a.x * p.x + a.y * p.y + a.z * p.z);
    }
    return v;
}

} // namespace

klProjector::klProjector()
{
    init();
}

klProjector::~klProjector()
{
    // A gizmo the watch no longer holds was deleted with its parent and must not be touched.
    // Otherwise the order matters: leaveParent takes the gizmo off the parent only while it is
    // still watched, so the release follows it, and the delete comes last so that the parent never
    // lists a dead child.
    if (m_pGizmo != nullptr && watches(m_pGizmo)) {
        leaveParent();
        klGizmo* gizmo = m_pGizmo;
        m_watch->release(gizmo);
        KL_TRACKED_DELETE(gizmo);
    }
    m_pGizmo = nullptr;
    m_renderState.init();
}

void klProjector::init()
{
    // The watch must exist before makeGizmo, which hands the new gizmo to it.
    if (!m_watch)
        m_watch = KL_MAKE_TRACKED(klObjectWatch);
    makeGizmo();
    if (m_pGizmo != nullptr) {
        m_pGizmo->getTripod()->init();
        // Set after the reset, so that it holds whatever ordering init() leaves.
        m_pGizmo->getTripod()->setTransformationOrdering(KL_TRIPOD_ORDER_TR);
    }
    m_flags.set(KL_PROJECTOR_FLAG_ACTIVE);
    std::snprintf(m_name, sizeof(m_name), "klProjector_%d", klGlobalIdGenerator());
    m_pProjectedTexture = nullptr;
    m_textureUnit = 0;
    m_biasProjection = biasProjection(kDefaultFovY, kDefaultNear, kDefaultFar);

    m_renderState.init();
    for (const KL_RENDER_STATE on : {KL_RENDER_STATE_COLOR_WRITING, KL_RENDER_STATE_TEXTURING,
             KL_RENDER_STATE_TEXTURE_2D, KL_RENDER_STATE_TEXTURE_COORDS_GENERATION,
             KL_RENDER_STATE_TEXTURE_UNIT_0, KL_RENDER_STATE_DEPTH_TEST})
        m_renderState.enable(on);
    // The pass draws the scene's surfaces a second time at the depths already stored, so equal
    // depths have to pass; a strict less-than would reject them.
    m_renderState.setDepthTestCmpFunc(KL_CMP_LESS_OR_EQUAL);
    m_renderState.setDepthBufferWritingMode(KL_BUFFER_READ_WRITE);
    m_renderState.enable(KL_RENDER_STATE_BLENDING);
    // Source times one plus destination times zero: the projected colour replaces the one in the
    // frame until other factors are set.
    setProjectedTextureBlendingFactors(KL_BLEND_ONE, KL_BLEND_ZERO);
    for (const KL_RENDER_STATE off : {KL_RENDER_STATE_LIGHTING, KL_RENDER_STATE_CUBE_MAPPING,
             KL_RENDER_STATE_ALPHA_TEST, KL_RENDER_STATE_STENCIL_TEST})
        m_renderState.disable(off);
}

// Compares addresses and never follows `object`, so it may be asked about a pointer whose object
// has been deleted.
bool klProjector::watches(const klObject* object) const
{
    bool held = false;
    m_watch->forEachHeld([&](const klObject* listed) { held = held || listed == object; });
    return held;
}

// The gizmo is made once, and again only when its parent has deleted it.
void klProjector::makeGizmo()
{
    if (m_pGizmo != nullptr && watches(m_pGizmo))
        return;
    m_pGizmo = nullptr;
    m_pGizmo = static_cast<klGizmo*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_GIZMO"));
    if (m_pGizmo == nullptr)
        return;
    m_watch->hold(m_pGizmo);
    m_pGizmo->getTripod()->setTransformationOrdering(KL_TRIPOD_ORDER_TR);
    // A replacement gizmo starts at the last position given; its orientation and parent are not
    // carried over.
    m_pGizmo->getTripod()->setRelativePosition(&m_position);
}

klGizmo* klProjector::getGizmo()
{
    makeGizmo();
    return m_pGizmo;
}

klObject* klProjector::getParentObject() const
{
    // The stored pointer may outlive the parent, so it is handed out only while the watch still
    // holds it.
    return m_pParentObject != nullptr && watches(m_pParentObject) ? m_pParentObject : nullptr;
}

void klProjector::leaveParent()
{
    // When the parent has been deleted this is NULL, and clearing the stored pointer is all that
    // remains to be done.
    klObject* parent = getParentObject();
    if (parent != nullptr) {
        m_watch->release(parent);
        if (m_pGizmo != nullptr && watches(m_pGizmo))
            parent->removeChild(m_pGizmo);
    }
    m_pParentObject = nullptr;
}

void klProjector::setParentObject(klObject* object)
{
    // Fetched first, so that a gizmo lost with the previous parent is remade before it is attached
    // to the new one. Passing the current parent again detaches and re-attaches the gizmo, which
    // leaves one hold and one child entry.
    klGizmo* gizmo = getGizmo();
    leaveParent();
    if (object == nullptr)
        return;
    m_pParentObject = object;
    m_watch->hold(object);
    if (gizmo != nullptr)
        object->addChild(gizmo);
}

void klProjector::setProjectedTexture(const char* fileName, int unit)
{
    // The result replaces the previous texture even when it is NULL, after which projectTexture
    // does nothing.
    m_pProjectedTexture = klTextureManager::getInstance()->createTexture(
        fileName, KL_RGB_BYTE_PIXEL_FORMAT, 0, KL_TEXTURE_MEMORY_HEAP);
    m_textureUnit = unit;
}

void klProjector::setProjectedTexture(klTexture* texture, int unit)
{
    m_pProjectedTexture = texture;
    m_textureUnit = unit;
}

void klProjector::setProjectedTexture(int textureId, int unit)
{
    m_pProjectedTexture = klTextureManager::getInstance()->getTexture(textureId);
    m_textureUnit = unit;
}

void klProjector::setProjectedTextureBlendingFactors(int source, int destination)
{
    m_blendingSource = source;
    m_blendingDestination = destination;
    m_renderState.setBlendingSourceFactor(static_cast<KL_RENDER_STATE_BLENDING_FACTOR>(source));
    m_renderState.setBlendingDestinationFactor(static_cast<KL_RENDER_STATE_BLENDING_FACTOR>(destination));
}

void klProjector::setProjectorAngle(float fovY)
{
    // The depth range becomes 0.1 to 1 in place of the initial 1 to 10. In a perspective matrix
    // near and far enter the depth row alone, so S, T and Q, which place the image, depend on fovY
    // only.
    m_biasProjection = biasProjection(fovY, kAngleNear, kAngleFar);
}

void klProjector::setProjectorPosition(float x, float y, float z)
{
    m_position = klVector4(x, y, z, 1.0f);
    if (klGizmo* gizmo = getGizmo())
        gizmo->getTripod()->setRelativePosition(x, y, z);
}

void klProjector::setProjectorPosition(const klVector4* position)
{
    if (position != nullptr)
        setProjectorPosition(position->x, position->y, position->z);
}

void klProjector::setProjectorOrientation(float pitch, float yaw, float roll)
{
    m_orientation = klVector4(pitch, yaw, roll, 1.0f);
    klGizmo* gizmo = getGizmo();
    if (gizmo == nullptr)
        return;
    klTripod* tripod = gizmo->getTripod();
    // The turns are applied one after another, so their order counts. Two calls with pitch 10 turn
    // the gizmo by 20 in all, while m_orientation holds the angles of the last call.
    tripod->pitch(pitch, KL_TRIPOD_SPACE_PARENT);
    tripod->yaw(yaw, KL_TRIPOD_SPACE_PARENT);
    tripod->roll(roll, KL_TRIPOD_SPACE_PARENT);
}

void klProjector::setProjectorOrientation(float angle, float x, float y, float z)
{
    if (klGizmo* gizmo = getGizmo())
        gizmo->getTripod()->setRelativeOrientation(angle, x, y, z);
}

void klProjector::projectTexture()
{
    klGizmo* gizmo = getGizmo();
    if (m_pProjectedTexture == nullptr || gizmo == nullptr)
        return;
    klTexture& texture = *m_pProjectedTexture;
    texture.setTextureAddressingMode(kClampAddressing);

    klTripod* tripod = gizmo->getTripod();
    // The absolute pose read below has to include the latest moves of the gizmo, so the tripod is
    // brought up to date first.
    tripod->_touch();
    tripod->update(nullptr);
    klMatrix4 rotation;
    tripod->getAbsoluteOrientation()->quaternionToMatrix(&rotation);
    m_textureProjection = m_biasProjection * viewOf(rotation, *tripod->getAbsolutePosition());

    // Row i of the matrix is the plane of coordinate i (S, T, R, Q).
    const float* tm = m_textureProjection.m;
    // The matrix is stored by columns, so row 0, the S plane, is elements 0, 4, 8 and 12, and row
    // 3, the Q plane, is 3, 7, 11 and 15.
    for (int row = 0; row < 4; ++row)
        texture.setTexGenPlaneEquation(row, tm[row], tm[4 + row], tm[8 + row], tm[12 + row]);
    // The planes already contain the whole projection; a texture matrix left from elsewhere would
    // transform the coordinates a second time.
    const klMatrix4 identity;
    texture.setTransformationMatrix(&identity);
    texture.setUseTransformationMatrixState(1);
    texture.setTextureCoordGenMode(kTexGenWorldPlanes);

    m_renderState.setTexCtx(texture.getContext(), 0);
    m_renderState.setAllRenderStateOp();
    m_renderState.apply();
}

void klProjector::setActiveState(int state)
{
    // Higher bits are ignored: 3 activates the projector, 2 deactivates it.
    if ((state & 1) != 0)
        m_flags.set(KL_PROJECTOR_FLAG_ACTIVE);
    else
        m_flags.clear(KL_PROJECTOR_FLAG_ACTIVE);
}

int klProjector::getActiveState() const
{
    return m_flags.isSet(KL_PROJECTOR_FLAG_ACTIVE) ? 1 : 0;
}

int klProjector::findObjectLocation(klObject* object)
{
    klGizmo* gizmo = getGizmo();
    // A NULL object gives the same 0 as one that lies on the plane.
    if (object == nullptr || gizmo == nullptr)
        return 0;
    klVector4 d = *object->getTripod()->getAbsolutePosition() - *gizmo->getTripod()->getAbsolutePosition();
    d.normalize();
    klVector4 xAxis;
    gizmo->getTripod()->getAbsoluteAxes(&xAxis, nullptr, nullptr);
    // The sign of the offset along the X axis decides. For an unturned projector at the origin and
    // an object at (3, 0, 4), d is (0.6, 0, 0.8), s is 0.6 and the result is 1.
    const float s = xAxis * d;
    return s > 0.0f ? 1 : (s < 0.0f ? -1 : 0);
}
