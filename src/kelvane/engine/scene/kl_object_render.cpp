#include <kelvane/engine/scene/kl_object.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/objects/curves/kl_bezier_curve.h>

namespace {

// The debug drawings show plain lines over the scene: no texture, blending, lighting, culling
// or fog may change how they look.
void disablePlainLineStates(klRenderingCore& core)
{
    core._disable(KL_RENDER_STATE_BLENDING);
    core._disable(KL_RENDER_STATE_LIGHTING);
    core._disable(KL_RENDER_STATE_FACE_CULLING);
    core._disable(KL_RENDER_STATE_FOG);
}

constexpr float KL_OBJECT_AXIS_LENGTH = 25.0f;
constexpr float KL_OBJECT_AXIS_LINE_SIZE = 3.0f;
constexpr int KL_OBJECT_DEBUG_SPHERE_SLICES = 10;
constexpr float KL_OBJECT_MOTION_PATH_LINE_SIZE = 2.0f;

void renderColoredLine(
    klRenderingCore& core, const klVector4& from, const klVector4& to, const klRGBAFloatColor& color)
{
    klVertex start;
    klVertex end;
    start.position = from;
    end.position = to;
    start.color = color;
    end.color = color;
    core._renderLine(&start, &end);
}

} // namespace

void klObject::_render()
{
    render();
    if (klRenderingCore::getInstance() == nullptr)
        return;
    if (m_boundingBoxRenderState == 1)
        drawBoundingBox();
    if (m_boundingSphereRenderState == 1)
        drawBoundingSphere();
    if (getTripodRenderState() == 1)
        showTripod();
    if (_isMotionPathRenderable() == 1)
        showMotionPath();
}

void klObject::drawBoundingBox()
{
    klRenderingCore& core = *klRenderingCore::getInstance();
    core._activeCurrentViewMatrix();
    core._resetTexturingUnits();
    core._setLineSize(1.0f);
    disablePlainLineStates(core);
    core._enable(KL_RENDER_STATE_DEPTH_TEST);
    // The box carries its absolute corners, so no model matrix applies.
    core._renderBoundingBox(
        &m_boundingVolume.m_box, m_boundingVolumeColor.r, m_boundingVolumeColor.g, m_boundingVolumeColor.b);
}

void klObject::drawBoundingSphere()
{
    klRenderingCore& core = *klRenderingCore::getInstance();
    core._activeCurrentViewMatrix();
    core._setModelMatrix(m_tripod.getAbsoluteTransformationMatrix());
    core._resetTexturingUnits();
    disablePlainLineStates(core);
    core._enable(KL_RENDER_STATE_DEPTH_TEST);
    core._setLineSize(1.0f);
    core._setPolygonRenderingMode(KL_POLYGON_WIREFRAME);
    core._renderSphere(m_boundingVolume.m_sphere.m_radius, KL_OBJECT_DEBUG_SPHERE_SLICES,
        m_boundingVolumeColor.r, m_boundingVolumeColor.g, m_boundingVolumeColor.b);
}

void klObject::showTripod()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(m_tripod.getAbsoluteTransformationMatrix());
    core->_resetTexturingUnits();
    core->_disable(KL_RENDER_STATE_BLENDING);
    core->_disable(KL_RENDER_STATE_LIGHTING);
    core->_disable(KL_RENDER_STATE_FACE_CULLING);
    core->_disable(KL_RENDER_STATE_DEPTH_TEST);
    core->_setLineSize(KL_OBJECT_AXIS_LINE_SIZE);
    const klVector4 origin(0.0f, 0.0f, 0.0f, 1.0f);
    renderColoredLine(
        *core, origin, klVector4(KL_OBJECT_AXIS_LENGTH, 0.0f, 0.0f, 1.0f), {1.0f, 0.0f, 0.0f, 1.0f});
    renderColoredLine(
        *core, origin, klVector4(0.0f, KL_OBJECT_AXIS_LENGTH, 0.0f, 1.0f), {0.0f, 1.0f, 0.0f, 1.0f});
    renderColoredLine(
        *core, origin, klVector4(0.0f, 0.0f, KL_OBJECT_AXIS_LENGTH, 1.0f), {0.0f, 0.0f, 1.0f, 1.0f});
}

void klObject::showMotionPath()
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr || m_pMotionPath == nullptr || m_pMotionPath->getSamples() == nullptr
        || m_pMotionPath->getCurveNumberOfPoints() < 1)
        return;
    const klMatrix4 identity;
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(&identity);
    core->_resetTexturingUnits();
    disablePlainLineStates(*core);
    core->_setLineSize(KL_OBJECT_MOTION_PATH_LINE_SIZE);
    if (getMotionPathDepthTestState() == 1)
        core->_enable(KL_RENDER_STATE_DEPTH_TEST);
    else
        core->_disable(KL_RENDER_STATE_DEPTH_TEST);
    core->_renderCurve(m_pMotionPath->getCurveNumberOfPoints() - 1, m_pMotionPath->getSamples(),
        m_motionPathColor.r, m_motionPathColor.g, m_motionPathColor.b);
    if (m_motionPathTangentsRenderState != 1)
        return;
    const klRGBAFloatColor tangentColor(
        m_motionPathTangentsColor.r, m_motionPathTangentsColor.g, m_motionPathTangentsColor.b, 1.0f);
    const klRGBAFloatColor yellow(1.0f, 1.0f, 0.0f, 1.0f);
    for (const klBezierCurveKey* key : klListItems<klBezierCurveKey>(m_pMotionPath->getKeyList())) {
        renderColoredLine(*core, key->tangent1, key->position, tangentColor);
        renderColoredLine(*core, key->tangent2, key->position, yellow);
    }
}
