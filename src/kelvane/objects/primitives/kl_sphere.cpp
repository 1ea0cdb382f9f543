/*
 * Draws a wire sphere by turning a single disc in equal roll steps and rendering it after each
 * one, in one pass per radius that is not zero. The disc is made in create(), hangs under the
 * sphere's transform through its parent link and is deleted in destroy(). Changing the parameters
 * flags the bounding volume, which update() then refreshes.
 */
#include <kelvane/objects/primitives/kl_sphere.h>

#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/primitives/kl_disc.h>
#include <kelvane/render/material/kl_shader.h>

namespace {
constexpr int SPHERE_DISC_SEGMENTS = 20;
}

klSphere::klSphere()
{
    klSphere::create();
}

klSphere::~klSphere()
{
    klSphere::destroy();
}

void klSphere::create()
{
    m_pDisc = KL_TRACKED_NEW(klDisc);
    m_pDisc->setParent(this);
    m_outerRadius = 20.0f;
    m_rings = 10;
    m_innerRadius = 0.0f;
    setColor(0.0f, 1.0f, 1.0f, 1.0f);
    _setObjectType(KL_OBJECT_SPHERE, "KL_OBJECT_SPHERE");
    nameAfterId("klSphere_%d");
}

void klSphere::destroy()
{
    KL_TRACKED_DELETE(m_pDisc);
    // _renderSphere() tests for this null, so a sphere without its disc draws nothing.
    m_pDisc = nullptr;
}

void klSphere::update()
{
    refreshBoundingVolume();
}

void klSphere::computeBoundingVolume()
{
    recomputeBoundingVolumeAboutOrigin(klVector4(m_outerRadius, m_outerRadius, m_outerRadius, 1.0f));
}

void klSphere::setSphereParams(float outerRadius, int rings, float innerRadius)
{
    m_outerRadius = outerRadius;
    m_rings = rings;
    m_innerRadius = innerRadius;
    setComputeBoundingVolumeState(1);
}

void klSphere::render()
{
    const klDrawScope draw(*this);
    if (!draw)
        return;
    _renderSphere(m_innerRadius);
    _renderSphere(m_outerRadius);
}

void klSphere::_renderSphere(float radius)
{
    // Without rings the roll step would divide by zero.
    if (radius == 0.0f || m_rings <= 0 || m_pDisc == nullptr)
        return;
    m_pDisc->setDiscParams(radius, SPHERE_DISC_SEGMENTS, 0.0f);
    m_pDisc->setColor(m_color.r, m_color.g, m_color.b, 1.0f);
    // Ten rings give steps of 18 degrees. The roll is not undone afterwards, so the disc starts a
    // pass where the last one left it, each pass adding 180 degrees in all.
    const float step = 180.0f / static_cast<float>(m_rings);
    for (int ring = 0; ring < m_rings; ++ring) {
        m_pDisc->getTripod()->roll(step, KL_TRIPOD_SPACE_PARENT);
        m_pDisc->_update();
        m_pDisc->render();
    }
}

void* klSphere::clone()
{
    auto* copy = KL_TRACKED_NEW(klSphere);
    copy->getTripod()->set(getTripod());
    copy->getShader()->copy(getShader(), KL_SHADER_COPY_ALL);
    copy->setSphereParams(m_outerRadius, m_rings, m_innerRadius);
    copy->setColor(&m_color);
    return copy;
}
