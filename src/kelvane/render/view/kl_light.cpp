/*
 * Joins a scene object's transform to the light record that the rendering core works on. update()
 * copies position and direction from the transform node into the record, and hdw_update() then
 * passes the record to the core, so a move reaches the core only after both have run. render()
 * draws just a visual aid, a sphere or a direction vector depending on the type. The sphere is
 * looked up by id on each use, and the code that touches it copes with its absence.
 */
#include <kelvane/render/view/kl_light.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/math/kl_bounding_volume.h>
#include <kelvane/objects/primitives/kl_sphere.h>
#include <kelvane/objects/primitives/kl_vector_object.h>
#include <kelvane/render/material/kl_shader.h>

namespace {

constexpr float DEFAULT_RANGE = 10000.0f;
constexpr int TYPE_WITH_GIZMO = 1;
constexpr int TYPE_WITH_DIRECTION = 3;
constexpr float NEW_GIZMO_RADIUS = 1.0f;
constexpr int NEW_GIZMO_RINGS = 3;
constexpr float RANGED_GIZMO_RADIUS = 2.0f;
constexpr int RANGED_GIZMO_RINGS = 4;
constexpr float DIRECTION_LENGTH_FACTOR = 5.0f;

klRenderingCore* core()
{
    return klRenderingCore::getInstance();
}

} // namespace

klLight::klLight()
{
    // The qualified call runs this class's version, as the destructor's does; an override in a
    // derived class is not reached from either.
    klLight::create();
}

klLight::~klLight()
{
    klLight::destroy();
}

void klLight::create()
{
    _setObjectType(KL_OBJECT_LIGHT, "KL_OBJECT_LIGHT");
    // The gizmo has to exist before setRange() below, which gives it its final size.
    makeGizmo();
    // Resets the whole record, so the position handed to the node on the next line is the default
    // one.
    m_data = klLightData();
    getTripod()->setRelativePosition(&m_data.m_position);
    setRange(DEFAULT_RANGE);
    setFrustumCullingTestState(0);
    nameAfterId("klLight_%d");
}

void klLight::destroy()
{
    releaseGizmo();
}

klSphere* klLight::gizmo()
{
    // By id, which names no other object: a gizmo deleted behind the light's back is not found.
    return m_gizmoId != -1 ? static_cast<klSphere*>(getChild(m_gizmoId, 0)) : nullptr;
}

void klLight::makeGizmo()
{
    // A rebuilt light (constructObject without destroyObject) keeps one gizmo.
    releaseGizmo();
    auto* sphere = KL_TRACKED_NEW(klSphere);
    sphere->setSphereParams(NEW_GIZMO_RADIUS, NEW_GIZMO_RINGS, 0.0f);
    sphere->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    addChild(sphere);
    // The id is the only link kept to the sphere; gizmo() finds it again among the children.
    m_gizmoId = sphere->getObjectId();
}

void klLight::releaseGizmo()
{
    if (klSphere* sphere = gizmo()) {
        // Unlisted before it is deleted, so the children never hold a dead sphere.
        removeChild(sphere);
        KL_TRACKED_DELETE(sphere);
    }
    // With the id back at -1, gizmo() returns NULL and a repeated release does nothing.
    m_gizmoId = -1;
}

void klLight::update()
{
    klTripod* tripod = getTripod();
    m_data.m_position = *tripod->getAbsolutePosition();
    klBoundingVolume volume;
    getBoundingVolume(&volume);
    // The radius is the one setRange() stored, so a new range reaches the bounding volume at the
    // next update().
    volume.set(&m_data.m_position, getRadius());
    setBoundingVolume(&volume);
    klVector4 xAxis;
    klVector4 yAxis;
    // The z axis is written straight into the record, replacing any direction set by hand.
    tripod->getAbsoluteAxes(&xAxis, &yAxis, &m_data.m_direction);
}

void klLight::render()
{
    if (m_data.m_type != TYPE_WITH_GIZMO && m_data.m_type != TYPE_WITH_DIRECTION)
        return;
    klRenderingCore* c = core();
    if (c == nullptr)
        return;
    c->_activeCurrentViewMatrix();
    if (m_data.m_type == TYPE_WITH_DIRECTION) {
        renderDirection();
        return;
    }
    if (klSphere* sphere = gizmo()) {
        sphere->_update();
        sphere->render();
    }
}

void klLight::renderDirection()
{
    // Made only when a direction is first drawn, so lights of other types never allocate it.
    // destroy() leaves it alone; the tracked pointer releases it with the light.
    if (!m_pDirection)
        m_pDirection.reset(KL_TRACKED_NEW(klVectorObject));
    m_pDirection->setVector(&m_data.m_direction);
    m_pDirection->setVectorLengthFactor(DIRECTION_LENGTH_FACTOR);
    klShader* shader = getShader();
    if (shader != nullptr)
        shader->_preRendering(nullptr, nullptr);
    m_pDirection->render();
    if (shader != nullptr)
        shader->_postRendering(nullptr, nullptr);
}

void klLight::setActiveState(int on)
{
    // Without a core only this step is skipped; the object's own state below still changes, and
    // receives the value as given.
    if (klRenderingCore* c = core()) {
        if (on == 1)
            c->_enableLight(&m_data);
        else
            c->_disableLight(&m_data);
    }
    klObject::setActiveState(on);
}

void klLight::save(klChunkManipulator* chunk, const char* fileName)
{
    exportChunk(chunk, fileName);
}

void klLight::load(klChunkManipulator* chunk, const char* fileName)
{
    importChunk(chunk, fileName);
}

void klLight::hdw_update()
{
    // The frame phases push lights through the core the engine started.
    klRenderingCore* c = g_pRenderingCore;
    if (c == nullptr)
        return;
    c->_enableLight(&m_data);
    c->_activeCurrentViewMatrix();
    c->_updateLight(&m_data);
}

void klLight::setRange(float range)
{
    m_data.m_range = range;
    setRadius(range);
    // The gizmo does not scale with the range: 50 and 10000 both give radius 2.
    if (klSphere* sphere = gizmo())
        sphere->setSphereParams(RANGED_GIZMO_RADIUS, RANGED_GIZMO_RINGS, 0.0f);
}

void klLight::setWireframeColor(float r, float g, float b)
{
    if (klSphere* sphere = gizmo())
        sphere->setColor(r, g, b, 1.0f);
}

void klLight::setAttenuationFactor(int which, float value)
{
    switch (which) {
    case KL_LIGHT_ATTENUATION_CONSTANT:
        m_data.m_constantAttenuation = value;
        break;
    case KL_LIGHT_ATTENUATION_LINEAR:
        m_data.m_linearAttenuation = value;
        break;
    case KL_LIGHT_ATTENUATION_QUADRATIC:
        m_data.m_quadraticAttenuation = value;
        break;
    default:
        break;
    }
}

float klLight::getAttenuationFactor(int which) const
{
    if (which == KL_LIGHT_ATTENUATION_LINEAR)
        return m_data.m_linearAttenuation;
    if (which == KL_LIGHT_ATTENUATION_QUADRATIC)
        return m_data.m_quadraticAttenuation;
    return m_data.m_constantAttenuation;
}

void klLight::copy(const klLight* src)
{
    // Every word but the two reserved ones, which the kernel never writes.
    const float reserved0 = m_data.m_reserved0;
    const float reserved1 = m_data.m_reserved1;
    // This overwrites the reserved words too, which is why they were saved first and are put back
    // below.
    m_data = src->m_data;
    m_data.m_reserved0 = reserved0;
    m_data.m_reserved1 = reserved1;
    // The record already holds the range by now; the call is for the object radius and the gizmo,
    // which are not part of the record.
    setRange(src->m_data.m_range);
}
