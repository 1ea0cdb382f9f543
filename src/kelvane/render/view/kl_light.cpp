#include <kelvane/render/view/kl_light.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/math/kl_bounding_volume.h>

#include <cstdio>

namespace {

constexpr float DEFAULT_RANGE = 10000.0f;
constexpr int TYPE_WITH_GIZMO = 1;
constexpr int TYPE_WITH_DIRECTION = 3;

klRenderingCore* core()
{
    return klRenderingCore::getInstance();
}

} // namespace

klLight::klLight()
{
    klLight::create();
}

klLight::~klLight()
{
    klLight::destroy();
}

void klLight::create()
{
    _setObjectType(KL_OBJECT_LIGHT, "KL_OBJECT_LIGHT");
    m_data = klLightData();
    getTripod()->setRelativePosition(&m_data.m_position);
    setRange(DEFAULT_RANGE);
    setFrustumCullingTestState(0);
    char name[64];
    std::snprintf(name, sizeof name, "klLight_%d", getObjectId());
    setName(name);
}

void klLight::destroy() { }

void klLight::update()
{
    klTripod* tripod = getTripod();
    m_data.m_position = *tripod->getAbsolutePosition();
    klBoundingVolume volume;
    getBoundingVolume(&volume);
    volume.set(&m_data.m_position, getRadius());
    setBoundingVolume(&volume);
    klVector4 xAxis;
    klVector4 yAxis;
    tripod->getAbsoluteAxes(&xAxis, &yAxis, &m_data.m_direction);
}

void klLight::render()
{
    if (m_data.m_type != TYPE_WITH_GIZMO && m_data.m_type != TYPE_WITH_DIRECTION)
        return;
    if (klRenderingCore* c = core())
        c->_activeCurrentViewMatrix();
}

void klLight::setActiveState(int on)
{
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
    m_data = src->m_data;
    m_data.m_reserved0 = reserved0;
    m_data.m_reserved1 = reserved1;
    setRange(src->m_data.m_range);
}
