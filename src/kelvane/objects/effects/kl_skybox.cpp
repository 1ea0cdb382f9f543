/*
 * Keeps six planes arranged as a closed cube around a camera and draws them as a backdrop.
 * create() makes the planes and their materials, the load calls fill one face at a time, and
 * render() moves the cube to the camera and draws the faces itself. Texture ids, loaded flags and
 * material names are parallel arrays indexed by face number minus 1. Each create() empties the
 * camera watch, so setCamera() has to follow it.
 */
#include <kelvane/objects/effects/kl_skybox.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_object_watch.h>
#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/objects/effects/kl_effect_draw.h>
#include <kelvane/objects/primitives/kl_plane.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_shader.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>
#include <kelvane/render/view/kl_camera.h>

#include <array>
#include <cstdio>
#include <optional>

namespace {

// Face textures: no hardware compression, kept in memory, edges clamped so that the seams
// between faces do not pick up the opposite border.
constexpr int FACE_TEXTURE_HW_COMPRESSION = 0;
constexpr int FACE_TEXTURE_MEMORY_POLICY = 1;
constexpr int FACE_TEXTURE_ADDRESSING_CLAMP = 2;
constexpr int FACE_TEXTURE_UNIT = 0;

struct FaceLayout {
    bool xy;
    klVector4 position;
    float yaw;
    const char* materialFormat;
};

// Indexed by face number - 1: back, front, bottom, top, left, right.
constexpr float D = klSkybox::FACE_DISTANCE;
// Planes 4000 wide set 2000 from the centre meet at their edges: the back face spans x from -2000
// to 2000, and the left face stands at x = -2000. The yaw is in degrees and turns an xy plane to
// span y and z.
const FaceLayout FACE_LAYOUTS[klSkybox::FACES] = {
    {true, {0.0f, 0.0f, -D, 1.0f}, 0.0f, "klskybox_back_material_%d"},
    {true, {0.0f, 0.0f, D, 1.0f}, 0.0f, "klskybox_front_material_%d"},
    {false, {0.0f, -D, 0.0f, 1.0f}, 0.0f, "klskybox_bottom_material_%d"},
    {false, {0.0f, D, 0.0f, 1.0f}, 0.0f, "klskybox_top_material_%d"},
    {true, {-D, 0.0f, 0.0f, 1.0f}, -90.0f, "klskybox_left_material_%d"},
    {true, {D, 0.0f, 0.0f, 1.0f}, 90.0f, "klskybox_right_material_%d"},
};

// The order in which the faces are refreshed, released and drawn: back, front, top, bottom,
// left, right (as indices).
constexpr int DRAW_ORDER[klSkybox::FACES] = {0, 1, 3, 2, 4, 5};

// The name goes into the caller's buffer because the skybox finds the material by it later, when a
// texture is set or taken away. With a generated id of 57 the back face gets
// "klskybox_back_material_57".
void setUpFaceShader(klShader& shader, char (&materialName)[64], const char* format)
{
    shader.setTexturingState(1);
    shader.delKLDefaultMaterial();
    std::snprintf(materialName, sizeof materialName, format, klGlobalIdGenerator());
    shader.createNewMaterial(materialName);
    shader.setLightingState(0);
    // Back and front share yaw 0, and so do bottom and top, so from the centre one plane of each
    // pair shows its reverse side; culling would drop it.
    shader.setBackFaceCullingState(0);
    shader.setPolygonRenderingMode(KL_POLYGON_FILLED);
    // Without the depth test the faces paint over what is already drawn, so the skybox has to come
    // before the scene in front of it.
    shader.setDepthTestState(0);
}

// The unit loses the texture without a second release: the skybox has released it already.
void emptyFaceUnit(klShader* shader, const char* materialName)
{
    klMaterial* material = shader != nullptr ? shader->getMaterial(materialName) : nullptr;
    if (material == nullptr)
        return;
    material->setTextureId(-1, FACE_TEXTURE_UNIT);
    material->setTextureCtx(nullptr, FACE_TEXTURE_UNIT);
    material->setTextureMapFilename(nullptr, FACE_TEXTURE_UNIT);
}

} // namespace

klSkybox::klSkybox()
{
    klSkybox::create();
}

klSkybox::~klSkybox()
{
    klSkybox::destroy();
}

void klSkybox::create()
{
    // An earlier set goes first, while the texture ids that clear() needs are still recorded; the
    // loop below resets them to -1.
    if (m_created == 1)
        destroy();
    nameAfterId("klSkybox_%d");
    _setObjectType(KL_OBJECT_SKYBOX, "KL_OBJECT_SKYBOX");
    for (int i = 0; i < FACES; ++i) {
        m_textureIds[i] = -1;
        m_faceLoaded[i] = 0;
    }
    m_nothingToRelease = 1;
    m_allFacesLoaded = 0;
    if (!m_camera)
        m_camera.reset(KL_TRACKED_NEW(klObjectWatch));
    m_camera->releaseAll();
    makeFaces();
    // Comes after makeFaces(), because addChild() opens the children to the scene walk again, and
    // the walk would then draw faces that render() draws too.
    setChildrenUpdateState(0);
    setChildrenRenderState(0);
    setUpdateTripodState(0);
    setFrustumCullingTestState(0);
    m_created = 1;
}

void klSkybox::makeFaces()
{
    for (int i = 0; i < FACES; ++i) {
        auto* face = static_cast<klPlane*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_PLANE"));
        m_faces[i] = face;
        // The slot stays null when the factory makes no plane; the loops over the faces test for
        // that and carry on with the others.
        if (face == nullptr)
            continue;
        const FaceLayout& layout = FACE_LAYOUTS[i];
        if (layout.xy)
            face->setXYSize(FACE_SIZE, FACE_SIZE);
        else
            face->setXZSize(FACE_SIZE, FACE_SIZE);
        face->getTripod()->setRelativePosition(&layout.position);
        if (layout.yaw != 0.0f)
            face->getTripod()->yaw(layout.yaw, KL_TRIPOD_SPACE_PARENT);
        if (klShader* shader = face->getShader())
            setUpFaceShader(*shader, m_materialNames[i], layout.materialFormat);
        addChild(face);
    }
    for (const int i : DRAW_ORDER) {
        if (m_faces[i] == nullptr)
            continue;
        m_faces[i]->setComputeBoundingVolumeState(1);
        m_faces[i]->update();
    }
}

void klSkybox::destroy()
{
    if (m_created != 1)
        return;
    // Has to run before the faces go: emptying a unit needs the face's shader.
    clear();
    deleteFaces();
    m_created = 0;
}

void klSkybox::deleteFaces()
{
    for (klPlane*& face : m_faces) {
        if (face == nullptr)
            continue;
        // Detached first, so that the child list is not left pointing at a deleted plane.
        removeChild(face);
        KL_TRACKED_DELETE(face);
        face = nullptr;
    }
}

// The guard opens only when takeTexture() has found all six faces loaded; with five loaded the
// call returns at once. After a release the ids are -1 again, which is what the load calls test
// for.
void klSkybox::clear()
{
    if (m_nothingToRelease != 0)
        return;
    for (const int i : DRAW_ORDER)
        releaseFace(i);
    for (int& loaded : m_faceLoaded)
        loaded = 0;
    m_allFacesLoaded = 0;
    m_nothingToRelease = 1;
}

// The face's texture is looked up by id, so one that the texture manager destroyed meanwhile
// is not touched.
void klSkybox::releaseFace(int index)
{
    klTextureManager* textures = klTextureManager::getInstance();
    if (klTexture* texture = textures->getTexture(m_textureIds[index])) {
        // The face's own reference is given up first, so that only other holders can keep the
        // texture alive.
        texture->_decReferenceCounter();
        textures->destroyTexture(texture);
    }
    m_textureIds[index] = -1;
    if (m_faces[index] != nullptr)
        emptyFaceUnit(m_faces[index]->getShader(), m_materialNames[index]);
}

// An id of -1 marks an empty face. A failed creation is passed on as -1, so the face stays empty
// and can be tried again.
int klSkybox::loadTexture(const char* file, int face)
{
    if (!isFace(face) || m_textureIds[face - 1] != -1)
        return 0;
    klTexture* texture = klTextureManager::getInstance()->createTexture(
        file, KL_RGB_BYTE_PIXEL_FORMAT, FACE_TEXTURE_HW_COMPRESSION, FACE_TEXTURE_MEMORY_POLICY);
    return takeTexture(face, texture != nullptr ? texture->getTextureID() : -1);
}

int klSkybox::loadTextureFromMemory(const unsigned char* buffer, int size, int face)
{
    if (!isFace(face) || m_textureIds[face - 1] != -1)
        return 0;
    klTexture* texture = klTextureManager::getInstance()->createTexture(nullptr, buffer, size,
        KL_RGB_BYTE_PIXEL_FORMAT, FACE_TEXTURE_HW_COMPRESSION, FACE_TEXTURE_MEMORY_POLICY);
    return takeTexture(face, texture != nullptr ? texture->getTextureID() : -1);
}

// Expects a face number already checked, since the index is used as it is. A texture counts as
// loaded even when the plane is missing, because its id is recorded here for releaseFace().
int klSkybox::takeTexture(int face, int textureId)
{
    const int index = face - 1;
    klTexture* texture = klTextureManager::getInstance()->getTexture(textureId);
    int loaded = 0;
    if (texture != nullptr) {
        m_textureIds[index] = textureId;
        if (m_faces[index] != nullptr && m_faces[index]->getShader() != nullptr)
            m_faces[index]->getShader()->setTextureId(m_materialNames[index], textureId, FACE_TEXTURE_UNIT);
        texture->setTextureAddressingMode(FACE_TEXTURE_ADDRESSING_CLAMP);
        loaded = 1;
    }
    m_faceLoaded[index] = loaded;
    bool all = true;
    for (const int l : m_faceLoaded)
        all = all && l == 1;
    // With flags {1, 1, 1, 1, 1, 0} neither state changes; loading face 6 then sets both together,
    // and clear() has something to do.
    if (all) {
        m_allFacesLoaded = 1;
        m_nothingToRelease = 0;
    }
    return loaded;
}

void klSkybox::setCamera(klCamera* camera)
{
    if (!m_camera)
        return;
    // Emptied first, so that the watch holds one camera at most and getCamera(), which takes the
    // first entry, finds the latest.
    m_camera->releaseAll();
    m_camera->hold(camera);
}

klCamera* klSkybox::getCamera() const
{
    return m_camera ? static_cast<klCamera*>(m_camera->first()) : nullptr;
}

klPlane* klSkybox::getPlane(int face) const
{
    return isFace(face) ? m_faces[face - 1] : nullptr;
}

void klSkybox::computeBoundingVolume()
{
    recomputeBoundingVolumeAboutOrigin(klVector4(1.0e9f, 1.0e9f, 1.0e9f, 1.0f));
}

void klSkybox::render()
{
    klCamera* camera = getCamera();
    klRenderingCore* core = klRenderingCore::getInstance();
    if (m_created != 1 || camera == nullptr || core == nullptr)
        return;
    // Only the position is followed, not the rotation, so turning the camera looks round the cube.
    // With the camera at (100, 0, 50), an unturned skybox without a parent has its back face at z
    // = 50 - 2000 = -1950.
    const klVector4 centre = camera->getPosition();
    getTripod()->setRelativePosition(&centre);
    // Must precede both the reading of the absolute matrix and the face updates below, which build
    // on this tripod as their parent's.
    updateTripod();
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(getTripod()->getAbsoluteTransformationMatrix());
    const klFogPause noFog(*core);
    for (const int i : DRAW_ORDER)
        if (m_faces[i] != nullptr)
            m_faces[i]->updateTripod();
    for (const int i : DRAW_ORDER)
        if (m_faces[i] != nullptr)
            m_faces[i]->render();
}

// Skybox chunk ------------------------------------------------------------------------------------

namespace {

// Read and written as one raw block, so the field order is the stored order; the assertion stops a
// build in which the words no longer fill the header size.
struct klSkyboxChunkWords {
    std::uint32_t type, headerSize, version;
};
static_assert(sizeof(klSkyboxChunkWords) == KL_SKYBOX_CHUNK_HEADER_SIZE);

using FaceChunks = std::array<klChunkManipulator, klSkybox::FACES>;

// Every face's plane chunk, each checked as its plane would read it, or nothing.
bool parseSkyboxChunk(const klChunkManipulator& chunk, FaceChunks& faces)
{
    klByteReader in(chunk);
    const auto words = in.read<klSkyboxChunkWords>();
    if (!in.ok() || words.type != KL_SKYBOX_CHUNK_TYPE || words.headerSize != KL_SKYBOX_CHUNK_HEADER_SIZE
        || words.version != KL_SKYBOX_CHUNK_VERSION)
        return false;
    for (klChunkManipulator& face : faces) {
        // The reader's state is tested after both reads, so a length running past the end is
        // caught before its bytes are used.
        const auto length = in.read<std::uint32_t>();
        const auto bytes = in.readBytes(length);
        if (!in.ok() || face.loadFromMemory(bytes.data(), static_cast<int>(bytes.size())) == nullptr
            || !klPlane::_isPlaneChunkReadable(face))
            return false;
    }
    return true;
}

} // namespace

void klSkybox::exportChunk(klChunkManipulator* chunk, const char* fileName)
{
    if (chunk == nullptr)
        return;
    FaceChunks faces;
    std::uint32_t total = KL_SKYBOX_CHUNK_HEADER_SIZE;
    // The face chunks are made first because the whole size is allocated at once: six plane chunks
    // of 100 bytes need 12 + 6 * (4 + 100) = 636 bytes.
    for (int i = 0; i < FACES; ++i) {
        if (m_faces[i] != nullptr)
            m_faces[i]->exportChunk(&faces[i], nullptr);
        total += sizeof(std::uint32_t) + faces[i].getChunkSize();
    }
    if (chunk->allocChunk(total) == nullptr)
        return;
    const klSkyboxChunkWords words {
        KL_SKYBOX_CHUNK_TYPE, KL_SKYBOX_CHUNK_HEADER_SIZE, KL_SKYBOX_CHUNK_VERSION};
    chunk->writeToChunk(&words, sizeof words);
    for (const klChunkManipulator& face : faces) {
        const std::uint32_t length = face.getChunkSize();
        chunk->writeToChunk(&length, sizeof length);
        // A missing plane is stored as length 0 alone, which keeps the later faces in their
        // places.
        if (length != 0)
            chunk->writeToChunk(face.getChunk(), length);
    }
    if (fileName != nullptr)
        chunk->save(fileName);
}

void klSkybox::importChunk(klChunkManipulator* chunk, const char* fileName)
{
    if (chunk == nullptr)
        return;
    if (fileName != nullptr)
        chunk->load(fileName, nullptr);
    if (chunk->getChunk() == nullptr || chunk->getChunkSize() == 0)
        return;
    // Parsed in full before clear() runs, so that a refused chunk leaves the faces and their
    // textures as they were.
    FaceChunks faces;
    if (!parseSkyboxChunk(*chunk, faces)) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klSkybox::importChunk(): damaged skybox chunk of [%u] bytes ignored for object [%s].",
            chunk->getChunkSize(), getName());
        return;
    }
    clear();
    char drive[KL_MAX_DRIVE] = {};
    char dir[KL_MAX_DIR] = {};
    if (fileName != nullptr)
        klSplitPath(fileName, drive, dir, nullptr, nullptr);
    char folder[KL_MAX_DRIVE + KL_MAX_DIR] = {};
    std::snprintf(folder, sizeof folder, "%s%s", drive, dir);
    for (int i = 0; i < FACES; ++i) {
        if (m_faces[i] == nullptr)
            continue;
        // Set before the import, which takes the plane's textures from this folder.
        m_faces[i]->_setTextureDirectory(folder);
        m_faces[i]->importChunk(&faces[i], nullptr);
    }
}
