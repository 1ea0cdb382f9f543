/*
 * Shows one cubic segment whose four points the host can move. setPoint() writes each point twice,
 * into m_points for the getters and tangent lines and into m_segment for the curve, and raises
 * m_needsUpdate. update() then resamples the segment, and render() draws those samples. The
 * tangent lines are read straight from m_points, so they follow a change at once while the curve
 * waits for update().
 */
#include <kelvane/objects/curves/kl_bezier_patch_object.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_draw_scope.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_tripod.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/render/material/kl_shader.h>

namespace {

constexpr int CURVE_STEPS = 100;
constexpr float HANDLE_RADIUS = 4.0f;
constexpr int HANDLE_SEGMENTS = 10;

} // namespace

klBezierPatchObject::klBezierPatchObject()
{
    // Named with its class because a constructor cannot reach an override in a derived class; such
    // a class has to run its own set-up.
    klBezierPatchObject::create();
}

klBezierPatchObject::~klBezierPatchObject()
{
    klBezierPatchObject::destroy();
}

void klBezierPatchObject::create()
{
    _setObjectType(KL_OBJECT_BEZIER_PATCH, "KL_OBJECT_BEZIER_PATCH");
    setMotionPathColor(1.0f, 1.0f, 1.0f);
    setMotionPathTangentsColor(0.0f, 1.0f, 0.0f);
    m_segment.setNumberOfPoints(CURVE_STEPS);
    setMotionPathTangentsRenderState(1);
    // The step count set above has already made the segment dirty, but with this flag at 0
    // update() returns at once. No samples exist, and render() stops early, until setPoint()
    // raises the flag.
    m_needsUpdate = 0;
    createMotionPath(CURVE_STEPS);
    m_startHandle = makeHandle();
    m_endHandle = makeHandle();
    for (klVector4& point : m_points)
        point = klVector4(0.0f, 0.0f, 0.0f, 1.0f);
    if (klShader* shader = getShader()) {
        shader->setLightingState(0);
        shader->setTexturingState(0);
        shader->setBackFaceCullingState(0);
        shader->setLineSize(1.0f);
        shader->setDepthTestState(1);
    }
    nameAfterId("klBezierPatchObject_%d");
}

klTrackedPtr<klDisc> klBezierPatchObject::makeHandle()
{
    // The result may be NULL, so the users of the handles test them first.
    klTrackedPtr<klDisc> handle = KL_MAKE_TRACKED(klDisc);
    if (handle) {
        handle->setDiscParams(HANDLE_RADIUS, HANDLE_SEGMENTS, 0.0f);
        // A disc lies in its x-z plane: pitched, it faces the viewer of a curve in the x-y plane.
        handle->getTripod()->pitch(90.0f, KL_TRIPOD_SPACE_PARENT);
    }
    return handle;
}

void klBezierPatchObject::destroy()
{
    destroyMotionPath();
    // With the handles gone the points can still be set and the curve sampled, because the code
    // that touches a disc skips a NULL one.
    m_endHandle.reset();
    m_startHandle.reset();
}

void klBezierPatchObject::setPoint(int index, const klVector4& p)
{
    // The index must be one of the four KEY_ and TANGENT_ constants, 0 to 3. It is not tested
    // here, and the segment's own range test does not cover this array.
    m_points[index] = p;
    m_segment.setControlPoint(index, &p);
    // Only the tangent points, 1 and 2, have a disc to move along; for the keys, 0 and 3, this
    // stays NULL.
    klDisc* handle = index == TANGENT_START ? m_startHandle.get()
        : index == TANGENT_END              ? m_endHandle.get()
                                            : nullptr;
    if (handle != nullptr)
        handle->getTripod()->setRelativePosition(&p);
    m_needsUpdate = 1;
}

void klBezierPatchObject::setTangentsColor(float r, float g, float b)
{
    // The discs carry a colour of their own, so the colour must go to them as well as to the
    // motion-path setting that the lines read.
    setMotionPathTangentsColor(r, g, b);
    for (klDisc* handle : {m_startHandle.get(), m_endHandle.get()})
        if (handle != nullptr)
            handle->setColor(r, g, b, 1.0f);
}

void klBezierPatchObject::update()
{
    if (m_needsUpdate != 1)
        return;
    // setPoint() marks the segment dirty along with m_needsUpdate, so this call does resample.
    // Several points changed between two updates cost one computation.
    m_segment.computeCurve();
    m_needsUpdate = 0;
    for (klDisc* handle : {m_startHandle.get(), m_endHandle.get()})
        if (handle != nullptr)
            handle->_update();
}

void klBezierPatchObject::render()
{
    // Fetched for each draw rather than kept, since a new computation may move the samples.
    const klVector4* samples = m_segment.getSamples();
    klRenderingCore* core = klRenderingCore::getInstance();
    if (samples == nullptr || core == nullptr)
        return;
    // The samples are already in world space, so an identity matrix stands where the object's
    // transform would otherwise go.
    const klMatrix4 identity;
    core->_activeCurrentViewMatrix();
    core->_setModelMatrix(&identity);
    // The scope object lives until render() returns, so the tangent lines and discs are drawn
    // inside it too.
    const klDrawScope draw(*this, klDrawMatrices::CALLER, klDrawProgram::NONE);
    const klRGBAFloatColor& curve = getMotionPathColor();
    // The last two samples are left out: the curve stops one step short of its end key.
    core->_renderCurve(m_segment.getNumberOfPoints() - 1, samples, curve.r, curve.g, curve.b);
    if (getMotionPathTangentsRenderState() == 1)
        renderTangents(*core);
}

void klBezierPatchObject::renderTangents(klRenderingCore& core)
{
    klVertex from;
    klVertex to;
    const klRGBAFloatColor& color = getMotionPathTangentsColor();
    // Both lines share one colour, so only the positions are replaced between the two calls.
    from.color.set(color.r, color.g, color.b, 1.0f);
    to.color = from.color;
    from.position = m_points[KEY_START];
    to.position = m_points[TANGENT_START];
    core._renderLine(&from, &to);
    from.position = m_points[KEY_END];
    to.position = m_points[TANGENT_END];
    core._renderLine(&from, &to);
    for (klDisc* handle : {m_endHandle.get(), m_startHandle.get()})
        if (handle != nullptr)
            handle->render();
}
