/*
 * Keeps a camera's pose as a position and an orientation quaternion, and derives from them the
 * view matrix and, with the projection, the frustum used for culling. Pose setters just store
 * values and mark the view dirty; update() then applies shake, limits and target tracking,
 * rebuilds the view if needed and hands the matrices to the rendering core when the camera is
 * active. The projection setters work at once instead: they rebuild the matrix, load it into the
 * core and recompute the frustum without waiting for update(). Camera state can also be saved and
 * restored, either in a single slot of members or on a stack of heap records that mirrors the
 * core's matrices and viewport.
 */
#include <kelvane/render/view/kl_camera.h>

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/scene/kl_object_watch.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_math.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/objects/curves/kl_bezier_curve.h>
#include <kelvane/render/texture/kl_memory_texture_descriptor.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr float kFiniteEpsilon = 1e-5f;
constexpr float kInfiniteFar = 1e9f;
constexpr float kWidescreenRatio = 0.5625f;
constexpr float kDefaultAspect = 1.333f;
constexpr float kDegreesToRadians = KL_PI / 180.0f;

// Turns a one-bit mask into the bit number that the flag set works with: 8 (binary 1000) gives 3.
// The mask must have exactly one bit set; with several, the lowest would win, and 0 gives 32.
int bitIndex(int bit)
{
    return std::countr_zero(static_cast<unsigned>(bit));
}

klRenderingCore* core()
{
    return klRenderingCore::getInstance();
}

bool isZero(const klVector4& v)
{
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// Any unit vector perpendicular to `n`.
klVector4 perpendicularTo(const klVector4& n)
{
    // The helper axis must not be nearly parallel to n, or the cross product would shrink towards
    // zero and could not be normalized. For a unit n with |n.x| below 0.9 the x axis leaves a
    // cross product longer than 0.43; otherwise |n.y| is at most about 0.44 and the y axis serves.
    const klVector4 other
        = std::fabs(n.x) < 0.9f ? klVector4(1.0f, 0.0f, 0.0f, 1.0f) : klVector4(0.0f, 1.0f, 0.0f, 1.0f);
    klVector4 p = other.cross(n);
    p.normalize();
    return p;
}

} // namespace

klCamera::klCamera()
{
    m_contexts.initStack(KL_CAMERA_CONTEXT_STACK_DEPTH);
    klCamera::create();
}

klCamera::~klCamera()
{
    // The target watch is released first, then the context records still on the stack are freed.
    // The stack holds plain pointers, so the records are this class's to free; the loop ends on
    // the null that pop() gives, which is unambiguous because pushHardwareContext() never pushes
    // null.
    releaseTarget();
    klCamera::destroy();
    for (void* record = m_contexts.pop(); record != nullptr; record = m_contexts.pop())
        KL_HEAP_FREE(record);
}

void klCamera::create()
{
    _setObjectType(KL_OBJECT_CAMERA, "KL_OBJECT_CAMERA");
    nameAfterId("klCamera_%d");
    // The yaw-axis flag has to be set before setViewParams() below, since aiming the camera reads
    // it to choose how the orientation is built.
    setFlag(KL_CAMERA_LIMIT_PITCH_ANGLE, 1);
    setFlag(KL_CAMERA_FIXED_YAW_AXIS, 1);
    setFlag(KL_CAMERA_CULLING_BOUNDING_BOX, 1);
    setRenderState(0);
    _setCameraActive();
    setUpdateTripodState(0);
    // Position and look-at point are both the origin here, so the direction is zero and
    // applyDirection() leaves the orientation as it is. What the call does set is the position and
    // the yaw axis (0, 1, 0).
    setViewParams(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    m_viewDirty = 1;
    setRadius(10.0f);
    setChildrenUpdateState(1);
    setChildrenUpdateStateAltering(0);
    setChildrenRenderStateAltering(0);
}

int klCamera::flag(int bit) const
{
    return m_camFlags.isSet(bitIndex(bit));
}

void klCamera::setFlag(int bit, int state)
{
    if (state != 0)
        m_camFlags.set(bitIndex(bit));
    else
        m_camFlags.clear(bitIndex(bit));
}

void* klCamera::clone()
{
    auto* camera = KL_TRACKED_NEW(klCamera);
    if (camera != nullptr)
        camera->copy(this);
    return camera;
}

// The flags are copied before _updateProjectionMatrix() because that call reads the projection
// type from them, and the perspective and orthographic values must also be in place by then. The
// target goes through setTarget(), so the two cameras hold separate watches on the same object.
void klCamera::copy(klCamera* src)
{
    if (src == nullptr)
        return;
    m_camFlags = src->m_camFlags;
    m_viewport = src->m_viewport;
    m_persp = src->m_persp;
    m_ortho = src->m_ortho;
    m_tanHalfFov = src->m_tanHalfFov;
    _updateProjectionMatrix();
    m_view = src->m_view;
    setTarget(src->getTarget());
    m_minPosition = src->m_minPosition;
    m_maxPosition = src->m_maxPosition;
}

// There is one slot, not a stack: a second push before a pop is ignored, so the state saved first
// is the one that comes back. The argument is not used.
void klCamera::pushAttribs(int)
{
    if (m_attribsSaved != 0)
        return;
    m_savedProjection = m_projection;
    m_savedView = m_view;
    m_savedViewport = m_viewport;
    m_savedPersp = m_persp;
    m_savedOrtho = m_ortho;
    m_attribsSaved = 1;
}

// Restores the members and frees the slot for the next push. Nothing is sent to the core from
// here; for an active camera the next update() does that. Without a matching push the call does
// nothing.
void klCamera::popAttribs(int)
{
    if (m_attribsSaved == 0)
        return;
    m_projection = m_savedProjection;
    m_view = m_savedView;
    m_viewport = m_savedViewport;
    m_persp = m_savedPersp;
    m_ortho = m_savedOrtho;
    m_attribsSaved = 0;
}

// --- Projection -------------------------------------------------------------------------------

void klCamera::loadProjection()
{
    if (klRenderingCore* c = core())
        c->_setProjectionMatrix(&m_projection);
}

void klCamera::setPerspectiveView(float fov, float aspect, float nearDistance, float farDistance)
{
    m_persp = {fov, nearDistance, farDistance, aspect};
    // Half the field of view, in radians, goes into the tangent: a fov of 90 degrees gives tan(45
    // degrees) = 1.
    m_tanHalfFov = std::tan(fov * 0.5f * kDegreesToRadians);
    m_projection.buildRHPerspectiveProjectionMatrix(fov, aspect, nearDistance, farDistance, kFiniteEpsilon);
    loadProjection();
    _setProjectionType(KL_CAMERA_PERSPECTIVE_PROJECTION);
    // A far distance of exactly -1 stands for a far plane at infinity, and the frustum has to be
    // told so before it is recomputed on the next line.
    m_frustum.setInfiniteFarPlaneState(farDistance == -1.0f ? 1 : 0);
    _updateFrustum();
}

void klCamera::setInfinitePerspectiveView(float fov, float aspect, float nearDistance)
{
    // The matrix is built with -1, the mark for an infinite far plane, while m_persp keeps the
    // large finite kInfiniteFar. A later rebuild from m_persp, such as setFOV(), therefore has an
    // ordinary far distance to work with.
    m_persp = {fov, nearDistance, kInfiniteFar, aspect};
    m_projection.buildRHPerspectiveProjectionMatrix(fov, aspect, nearDistance, -1.0f, m_infiniteEpsilon);
    loadProjection();
    _setProjectionType(KL_CAMERA_PERSPECTIVE_PROJECTION);
    m_frustum.setInfiniteFarPlaneState(1);
    _updateFrustum();
}

// Changes the matrix and the frustum state but leaves m_persp alone, so
// switchToFinitePerspectiveView() can return to the stored far distance.
void klCamera::switchToInfinitePerspectiveView()
{
    m_projection.buildRHPerspectiveProjectionMatrix(
        m_persp.fov, m_persp.aspect, m_persp.nearDistance, -1.0f, m_infiniteEpsilon);
    loadProjection();
    m_frustum.setInfiniteFarPlaneState(1);
    _updateFrustum();
}

void klCamera::switchToFinitePerspectiveView()
{
    m_projection.buildRHPerspectiveProjectionMatrix(
        m_persp.fov, m_persp.aspect, m_persp.nearDistance, m_persp.farDistance, kFiniteEpsilon);
    loadProjection();
    m_frustum.setInfiniteFarPlaneState(m_persp.farDistance == -1.0f ? 1 : 0);
    _updateFrustum();
}

void klCamera::setOrthographicView(
    float left, float right, float bottom, float top, float nearDistance, float farDistance)
{
    // The initializer lists top before bottom, the reverse of the parameter order, so the two must
    // not be swapped to match the signature.
    m_ortho = {static_cast<int>(left), static_cast<int>(right), static_cast<int>(top),
        static_cast<int>(bottom), static_cast<int>(nearDistance), static_cast<int>(farDistance)};
    if (klRenderingCore* c = core()) {
        // The core computes the orthographic matrix and it is read back for the frustum. With no
        // core, m_projection keeps its previous value.
        c->_setOrthographicProjection(left, right, bottom, top, nearDistance, farDistance);
        c->_getProjectionMatrix(&m_projection);
    }
    _setProjectionType(KL_CAMERA_ORTHOGRAPHIC_PROJECTION);
    m_frustum.setInfiniteFarPlaneState(farDistance == -1.0f ? 1 : 0);
    _updateFrustum();
}

// Values of zero or less are ignored. Like the far, fov and aspect setters below, this goes
// through setPerspectiveView(), so it also selects perspective projection and reloads the core's
// matrix.
void klCamera::setNearClipDistance(float nearDistance)
{
    if (nearDistance > 0.0f)
        setPerspectiveView(m_persp.fov, m_persp.aspect, nearDistance, m_persp.farDistance);
}

// The far plane must lie beyond the near one, otherwise the call is ignored. With a positive near
// distance this also turns down -1, so an infinite far plane has to be set through the other
// methods.
void klCamera::setFarClipDistance(float farDistance)
{
    if (farDistance > m_persp.nearDistance)
        setPerspectiveView(m_persp.fov, m_persp.aspect, m_persp.nearDistance, farDistance);
}

// Only angles strictly between 0 and 180 degrees are taken: at 180 the half angle is 90 degrees,
// where the tangent has no finite value.
void klCamera::setFOV(float fov)
{
    if (fov > 0.0f && fov < 180.0f)
        setPerspectiveView(fov, m_persp.aspect, m_persp.nearDistance, m_persp.farDistance);
}

void klCamera::setAspectRatio(float aspect)
{
    setPerspectiveView(m_persp.fov, aspect, m_persp.nearDistance, m_persp.farDistance);
}

// Rebuilds the matrix from the stored parameters for whichever projection type the flags name,
// then recomputes the frustum. The flags and the stored parameters must be up to date before the
// call.
void klCamera::_updateProjectionMatrix()
{
    if (_getProjectionType() == KL_CAMERA_ORTHOGRAPHIC_PROJECTION) {
        if (klRenderingCore* c = core()) {
            c->_setOrthographicProjection(static_cast<float>(m_ortho.left), static_cast<float>(m_ortho.right),
                static_cast<float>(m_ortho.bottom), static_cast<float>(m_ortho.top),
                static_cast<float>(m_ortho.nearDistance), static_cast<float>(m_ortho.farDistance));
            c->_getProjectionMatrix(&m_projection);
        }
    } else {
        m_projection.buildRHPerspectiveProjectionMatrix(
            m_persp.fov, m_persp.aspect, m_persp.nearDistance, m_persp.farDistance, kFiniteEpsilon);
        loadProjection();
    }
    _updateFrustum();
}

// Keeps the two projection flags opposite to each other. Any type other than orthographic counts
// as perspective, and _getProjectionType() relies on this by reading just the orthographic flag.
void klCamera::_setProjectionType(int type)
{
    const bool orthographic = type == KL_CAMERA_ORTHOGRAPHIC_PROJECTION;
    setFlag(KL_CAMERA_PROJECTION_ORTHOGRAPHIC, orthographic ? 1 : 0);
    setFlag(KL_CAMERA_PROJECTION_PERSPECTIVE, orthographic ? 0 : 1);
}

int klCamera::_getProjectionType() const
{
    return flag(KL_CAMERA_PROJECTION_ORTHOGRAPHIC) != 0 ? KL_CAMERA_ORTHOGRAPHIC_PROJECTION
                                                        : KL_CAMERA_PERSPECTIVE_PROJECTION;
}

// Replaces the matrix without touching the stored parameters, so the next rebuild from them
// overwrites it. The core is given the matrix only if this camera is active.
void klCamera::_setProjectionMatrix(const klMatrix4* matrix)
{
    m_projection = *matrix;
    if (isCameraActive() != 0)
        loadProjection();
}

void klCamera::setWidescreenAspectState(int state)
{
    // Only a change of state moves the viewport: a second switch on would save the letterbox as
    // the size to give back, and a switch off before any switch on would give back no size.
    const int on = state != 0 ? 1 : 0;
    if (on == getWidescreenAspectState())
        return;
    float basis = 0.0f;
    if (on != 0) {
        m_savedWidth = m_viewport.m_width;
        m_savedHeight = m_viewport.m_height;
        const int w = m_viewport.m_width;
        // Cuts the height to 9/16 of the width and centres the band. An 800x600 viewport gets k =
        // 450, so m_y moves by (600 - 450) / 2 = 75; switching off takes the same 75 away.
        const int k = static_cast<int>(static_cast<float>(w) * kWidescreenRatio);
        m_viewport.m_y += (m_viewport.m_height - k) / 2;
        m_viewport.m_height = k;
        // The unrounded height is kept for the aspect ratio: a width of 1366 gives a viewport
        // height of 768 but a basis of 768.375, so the ratio stays 16:9.
        basis = static_cast<float>(w) * kWidescreenRatio;
    } else {
        // The band was centred: the same offset comes off again, so the viewport is whole.
        m_viewport.m_y -= (m_savedHeight - m_viewport.m_height) / 2;
        m_viewport.m_width = m_savedWidth;
        m_viewport.m_height = m_savedHeight;
        basis = static_cast<float>(m_savedHeight);
    }
    setFlag(KL_CAMERA_WIDESCREEN_ASPECT, on);
    setViewport(&m_viewport);
    // An empty viewport gives a basis of 0, and the default ratio then avoids a division by zero.
    setAspectRatio(basis > 0.0f ? static_cast<float>(m_viewport.m_width) / basis : kDefaultAspect);
}

// --- View and orientation ---------------------------------------------------------------------

void klCamera::setPosition(const klVector4* position)
{
    setPosition(position->x, position->y, position->z);
}

void klCamera::setPosition(float x, float y, float z)
{
    m_position.set(x, y, z, 1.0f);
    m_viewDirty = 1;
}

void klCamera::setLookAt(const klVector4* point)
{
    setLookAt(point->x, point->y, point->z, point->w);
}

// The w component decides the meaning: 1 makes (x, y, z) a point to look at, so the position is
// subtracted, and 0 makes it a direction used as it stands. Any other w leaves the orientation
// unchanged.
void klCamera::setLookAt(float x, float y, float z, float w)
{
    if (w == 1.0f)
        applyDirection(klVector4(x - m_position.x, y - m_position.y, z - m_position.z, 1.0f));
    else if (w == 0.0f)
        applyDirection(klVector4(x, y, z, 1.0f));
}

// Turns the camera to face along the direction, which need not be unit length. A zero direction,
// as when the look-at point equals the position, is ignored because it cannot be normalized. The
// camera looks down its negative z axis, so n, its positive z axis, is the opposite of the
// direction.
void klCamera::applyDirection(const klVector4& direction)
{
    if (isZero(direction))
        return;
    klVector4 n = -direction;
    n.normalize();
    if (flag(KL_CAMERA_FIXED_YAW_AXIS) != 0)
        orientAlongYawAxis(n);
    else
        orientFreely(n);
    m_viewDirty = 1;
}

// Builds the orientation afresh from the yaw axis and n, which keeps the right axis perpendicular
// to the yaw axis and so removes any roll. With a yaw axis of (0, 1, 0) and n = (0, 0, 1), x
// becomes (1, 0, 0), y becomes (0, 1, 0), and the result is no rotation.
void klCamera::orientAlongYawAxis(const klVector4& n)
{
    klVector4 x = m_fixedYawAxis.cross(n);
    // Looking along the yaw axis leaves no horizon to take the right axis from: any axis
    // perpendicular to the view keeps the orientation a rotation.
    if (x.squaredMagnitude() < 1e-12f)
        x = perpendicularTo(n);
    x.normalize();
    klVector4 y = n.cross(x);
    y.normalize();
    m_orientation.axesToQuaternion(&x, &y, &n);
}

// Turns the current orientation so that its z axis meets n, instead of rebuilding it, so earlier
// roll carries over.
void klCamera::orientFreely(const klVector4& n)
{
    klVector4 axisX;
    klVector4 axisY;
    klVector4 axisZ;
    m_orientation.quaternionToAxes(&axisX, &axisY, &axisZ);
    klQuaternion turn;
    // Opposite vectors define no single rotation axis, so a half turn about the camera's own y
    // axis is used for that case.
    if (-n == axisZ)
        turn.axisAngleToQuaternion(180.0f, &axisY);
    else
        turn.vectorRotationToQuaternion(&axisZ, &n);
    m_orientation = turn * m_orientation;
}

// Stores the axis only. The orientation does not follow until the camera is next aimed or yawed.
void klCamera::setUpVector(const klVector4* up)
{
    m_fixedYawAxis = *up;
}

void klCamera::setUpVector(float x, float y, float z)
{
    m_fixedYawAxis.set(x, y, z, 1.0f);
}

// Null arguments leave their part unchanged. The order matters: setLookAt() measures from the
// position and may use the yaw axis, so both must be set before it. The caller's up vector is
// normalized in place.
void klCamera::setViewParams(const klVector4* position, const klVector4* lookAt, klVector4* up)
{
    if (position != nullptr)
        setPosition(position);
    if (up != nullptr) {
        up->normalize();
        setUpVector(up);
    }
    if (lookAt != nullptr)
        setLookAt(lookAt);
}

void klCamera::setViewParams(
    float px, float py, float pz, float lx, float ly, float lz, float ux, float uy, float uz)
{
    const klVector4 position(px, py, pz, 1.0f);
    const klVector4 lookAt(lx, ly, lz, 1.0f);
    klVector4 up(ux, uy, uz, 1.0f);
    setViewParams(&position, &lookAt, &up);
}

void klCamera::setOrientation(const klQuaternion* orientation)
{
    m_orientation = *orientation;
    m_viewDirty = 1;
}

void klCamera::getOrientationMatrix(klMatrix4* out) const
{
    out->identity();
    m_orientation.quaternionToMatrix(out);
}

// The new rotation is multiplied on the left, so it acts in world space on top of the current
// orientation. This is why the pitch and roll methods first bring their axis into world space.
void klCamera::rotate(const klQuaternion* q)
{
    m_orientation = *q * m_orientation;
    m_viewDirty = 1;
}

void klCamera::rotate(float degrees, const klVector4* axis)
{
    klQuaternion q;
    q.axisAngleToQuaternion(degrees, axis);
    rotate(&q);
}

void klCamera::rotate(float degrees, float x, float y, float z)
{
    const klVector4 axis(x, y, z, 1.0f);
    rotate(degrees, &axis);
}

// Turns by the given angle from the current orientation rather than to an absolute pitch: two
// calls with 10 turn the camera by 20 degrees. setYaw() and setRoll() work the same way.
void klCamera::setPitch(float degrees)
{
    m_lastPitch = degrees;
    const klVector4 axis = m_orientation * klVector4(1.0f, 0.0f, 0.0f, 1.0f);
    rotate(degrees, &axis);
}

void klCamera::setYaw(float degrees)
{
    m_lastYaw = degrees;
    // With the fixed-axis flag set, yaw turns about the stored axis and not the camera's own up
    // axis, so looking around while pitched does not tilt the horizon.
    const klVector4 axis = flag(KL_CAMERA_FIXED_YAW_AXIS) != 0
        ? m_fixedYawAxis
        : m_orientation * klVector4(0.0f, 1.0f, 0.0f, 1.0f);
    rotate(degrees, &axis);
}

void klCamera::setRoll(float degrees)
{
    m_lastRoll = degrees;
    const klVector4 axis = m_orientation * klVector4(0.0f, 0.0f, 1.0f, 1.0f);
    rotate(degrees, &axis);
}

klVector4 klCamera::getView() const
{
    return m_orientation * klVector4(0.0f, 0.0f, -1.0f, 1.0f);
}

// Overrides the view matrix without changing position or orientation; the next _updateView() that
// finds the view dirty builds over it.
void klCamera::_setViewMatrix(const klMatrix4* matrix)
{
    m_view = *matrix;
    if (isCameraActive() == 0)
        return;
    if (klRenderingCore* c = core())
        c->_setViewMatrix(&m_view);
}

// Null switches the reflection off. The view is marked dirty either way, because the reflection is
// folded in when _updateView() rebuilds the matrix.
void klCamera::setReflectionMatrix(const klMatrix4* reflection)
{
    if (reflection != nullptr)
        m_reflection = *reflection;
    else
        m_reflection.identity();
    setFlag(KL_CAMERA_REFLECTION_MATRIX, reflection != nullptr ? 1 : 0);
    m_viewDirty = 1;
}

void klCamera::resetViewParams()
{
    m_lastPitch = m_lastYaw = m_lastRoll = 0.0f;
    m_mousePitch = 0.0f;
    // Set before setViewParams() so that the camera is aimed at the origin through the yaw axis,
    // without roll.
    setFlag(KL_CAMERA_FIXED_YAW_AXIS, 1);
    setLimitPitchAngleState(1);
    setPitchAngleLimitValues(80.0f, -80.0f);
    m_orientation.identity();
    setViewParams(0.0f, 100.0f, 400.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    initRotateByMouse(0, 0);
    initRotatePositionAroundPointByMouse(0.0f, 0.0f);
    m_viewDirty = 1;
}

// The old watch is dropped first, so a camera follows at most one target; null just stops the
// following. update() aims at the target's position from then on.
void klCamera::setTarget(klObject* target)
{
    releaseTarget();
    if (target == nullptr)
        return;
    m_pTargetWatch = KL_TRACKED_NEW(klObjectWatch);
    if (m_pTargetWatch != nullptr)
        m_pTargetWatch->hold(target);
}

klObject* klCamera::getTarget() const
{
    return m_pTargetWatch != nullptr ? m_pTargetWatch->first() : nullptr;
}

void klCamera::releaseTarget()
{
    if (m_pTargetWatch == nullptr)
        return;
    // The watch lets go of the target without deleting it or changing its parents.
    KL_TRACKED_DELETE(m_pTargetWatch);
    m_pTargetWatch = nullptr;
}

// --- Movement and control ---------------------------------------------------------------------

void klCamera::movePosition(const klVector4* offset)
{
    movePosition(offset->x, offset->y, offset->z);
}

void klCamera::movePosition(float x, float y, float z)
{
    setPosition(m_position.x + x, m_position.y + y, m_position.z + z);
}

// With time-based movement on, distances are speeds per time unit: 5 with a quantum of 0.02 moves
// 0.1. Otherwise the value is the step itself.
float klCamera::scaledByTime(float d) const
{
    return getBasedTimeMovementState() != 0 ? d * getTimeQuantum() : d;
}

// Each component of the view direction has its own factor, so only equal factors move straight
// along the view: (5, 5, 5) advances by 5, while (5, 0, 5) keeps the height.
void klCamera::movePositionAlongDirection(float x, float y, float z)
{
    const klVector4 view = getView();
    movePosition(view.x * scaledByTime(x), view.y * scaledByTime(y), view.z * scaledByTime(z));
}

// Moves along the camera's right axis, perpendicular to the yaw axis, so the height along that
// axis does not change. Looking down -z with y up, a positive d moves towards +x. The offset
// actually applied is returned.
klVector4 klCamera::horizontalStrafePosition(float d)
{
    klVector4 s = m_fixedYawAxis.cross(-getView());
    s.normalize();
    s *= scaledByTime(d);
    movePosition(&s);
    return s;
}

// Follows the camera's own up axis, which leans with the pitch, unlike the horizontal strafe that
// depends on the yaw axis.
klVector4 klCamera::verticalStrafePosition(float d)
{
    klVector4 s = m_orientation * klVector4(0.0f, 1.0f, 0.0f, 1.0f);
    s *= scaledByTime(d);
    movePosition(&s);
    return s;
}

void klCamera::movePositionAlongMotionPath(float t)
{
    klBezierCurve* path = getMotionPath();
    klVector4 value = m_position;
    if (path != nullptr && path->getCurveValue(t, &value) == 1)
        setPosition(&value);
}

void klCamera::movePositionAlongMotionPath(int index)
{
    klBezierCurve* path = getMotionPath();
    klVector4 value = m_position;
    if (path != nullptr && path->getCurveValue(index, &value) == 1)
        setPosition(&value);
}

// Sets the point from which the next mouse movement is measured. Call it when a drag starts, or
// the first step covers the distance from the last known mouse position. Turning and orbiting
// share this point.
void klCamera::initRotateByMouse(int x, int y)
{
    m_previousMouseX = x;
    m_previousMouseY = y;
}

void klCamera::rotateByMouse(int x, int y, float speed)
{
    if (_getProjectionType() == KL_CAMERA_ORTHOGRAPHIC_PROJECTION)
        return;
    const int dx = x - m_previousMouseX;
    const int dy = y - m_previousMouseY;
    initRotateByMouse(x, y);
    const float yaw = -static_cast<float>(dx) * speed;
    const float pitch = -static_cast<float>(dy) * speed;
    // setPitch() turns by a step, so a running total is kept here to compare with the limits. With
    // a speed of 0.5, a mouse move of 10 down adds -5 degrees.
    m_mousePitch += pitch;
    if (getLimitPitchAngleState() != 0) {
        if (m_mousePitch > m_maxPitch) {
            m_mousePitch = m_maxPitch;
            return;
        }
        if (m_mousePitch < m_minPitch) {
            m_mousePitch = m_minPitch;
            return;
        }
    }
    setYaw(yaw);
    setPitch(pitch);
}

void klCamera::initRotatePositionAroundPointByMouse(float elevation, float azimuth)
{
    m_orbitElevation = elevation;
    m_orbitAzimuth = azimuth;
}

void klCamera::rotatePositionAroundPointByMouse(const klVector4* point, int x, int y, float speed)
{
    if (_getProjectionType() == KL_CAMERA_ORTHOGRAPHIC_PROJECTION)
        return;
    const int dx = x - m_previousMouseX;
    const int dy = y - m_previousMouseY;
    initRotateByMouse(x, y);
    // The azimuth is accumulated with a negative sign and negated again in the call below: a move
    // of 10 to the right at speed 0.5 raises the azimuth passed on by 5 degrees.
    m_orbitAzimuth -= static_cast<float>(dx) * speed;
    m_orbitElevation += static_cast<float>(dy) * speed;
    if (getLimitPitchAngleState() != 0) {
        if (m_orbitElevation >= m_maxPitch) {
            m_orbitElevation = m_maxPitch;
            return;
        }
        if (m_orbitElevation <= m_minPitch) {
            m_orbitElevation = m_minPitch;
            return;
        }
    }
    rotatePositionAroundPoint(point, m_orbitElevation, -m_orbitAzimuth, 0.0f);
}

// Puts the camera on a sphere around the point, keeping its present distance r, and aims it at the
// point. Angles are in degrees and absolute: elevation 0 with azimuth 0 gives point + (r, 0, 0),
// and azimuth 90 gives point + (0, 0, r). The last argument is not used.
void klCamera::rotatePositionAroundPoint(const klVector4* point, float elevation, float azimuth, float)
{
    if (_getProjectionType() == KL_CAMERA_ORTHOGRAPHIC_PROJECTION)
        return;
    const float r = klVector4(m_position.x - point->x, m_position.y - point->y, m_position.z - point->z, 1.0f)
                        .magnitude();
    const float a = elevation * kDegreesToRadians;
    const float b = azimuth * kDegreesToRadians;
    const klVector4 position(point->x + r * std::cos(a) * std::cos(b), point->y + r * std::sin(a),
        point->z + r * std::cos(a) * std::sin(b), 1.0f);
    const klVector4 lookAt(point->x, point->y, point->z, 1.0f);
    setViewParams(&position, &lookAt, nullptr);
}

void klCamera::setPitchAngleLimitValues(float maxPitch, float minPitch)
{
    m_maxPitch = maxPitch;
    m_minPitch = minPitch;
}

void klCamera::setShakePositionDelay(float delay)
{
    m_shakeRemaining = delay;
    m_shakeDelay = delay;
}

void klCamera::shakePosition()
{
    if (getShakePositionState() == 0)
        return;
    // The shake fades as the remaining time runs down: strength 2 with 0.5 left moves each axis by
    // at most 1. When the time falls below zero the shake turns itself off and the full delay is
    // restored for the next one.
    const float scale = m_shakeStrength * m_shakeRemaining;
    const float x = klFloatRandomNumber(-1.0f, 1.0f);
    const float y = klFloatRandomNumber(-1.0f, 1.0f);
    const float z = klFloatRandomNumber(-1.0f, 1.0f);
    movePosition(x * scale, y * scale, z * scale);
    m_shakeRemaining -= getTimeQuantum();
    if (m_shakeRemaining < 0.0f) {
        setShakePositionState(0);
        m_shakeRemaining = m_shakeDelay;
    }
}

// --- Frustum ----------------------------------------------------------------------------------

void klCamera::setFrustumCullingTestType(int type)
{
    const bool sphere = type == KL_CAMERA_SPHERE_CULLING;
    setFlag(KL_CAMERA_CULLING_BOUNDING_SPHERE, sphere ? 1 : 0);
    setFlag(KL_CAMERA_CULLING_BOUNDING_BOX, sphere ? 0 : 1);
}

int klCamera::getFrustumCullingTestType() const
{
    return flag(KL_CAMERA_CULLING_BOUNDING_SPHERE) != 0 ? KL_CAMERA_SPHERE_CULLING : KL_CAMERA_BOX_CULLING;
}

int klCamera::isObjectInFrustum(klObject* object)
{
    return getFrustumCullingTestType() == KL_CAMERA_SPHERE_CULLING ? isSphereInFrustum(object)
                                                                   : isBoxInFrustum(object);
}

// The volume is read where it lies: a copy would read all of it, where the tests need a few
// words, for every object of every frame.
int klCamera::isSphereInFrustum(klObject* object)
{
    return m_frustum.isSphereInFrustum(&object->_getOwnBoundingVolume().m_sphere);
}

int klCamera::isBoxInFrustum(klObject* object)
{
    return m_frustum.isBoxInFrustum(&object->_getOwnBoundingVolume().m_box);
}

int klCamera::isPointInFrustum(klObject* object)
{
    return m_frustum.isPointInFrustum(object->getTripod()->getAbsolutePosition());
}

// Must follow any change to the projection or view matrix that culling should see, since the
// frustum keeps planes computed from both.
void klCamera::_updateFrustum()
{
    m_frustum.calculateFrustum(&m_projection, &m_view);
}

// --- Viewport, rendering core, state ----------------------------------------------------------

void klCamera::setViewport(int x, int y, int width, int height)
{
    m_viewport.m_x = x;
    m_viewport.m_y = y;
    m_viewport.m_width = width;
    m_viewport.m_height = height;
    setViewport(&m_viewport);
}

void klCamera::setViewport(const klViewport* viewport)
{
    // Callers in this class pass m_viewport itself after editing it, in which case there is
    // nothing to copy.
    if (viewport != &m_viewport)
        m_viewport.copy(viewport);
    if (klRenderingCore* c = core())
        c->_setViewport(&m_viewport);
}

// Only sets the flags; _activation() is the one that also hands the matrices to the core. The
// update state is kept opposite to the active flag here and in _setCameraInactive().
void klCamera::_setCameraActive()
{
    setFlag(KL_CAMERA_ACTIVE, 1);
    setUpdateState(0);
}

void klCamera::_setCameraInactive()
{
    setFlag(KL_CAMERA_ACTIVE, 0);
    setUpdateState(1);
}

void klCamera::_activation()
{
    _setCameraActive();
    if (klRenderingCore* c = core()) {
        c->_setProjectionMatrix(&m_projection);
        c->_setViewMatrix(&m_view);
    }
}

void klCamera::_updateRenderingCoreMatrices()
{
    if (isCameraActive() == 0)
        return;
    if (klRenderingCore* c = core()) {
        c->_setProjectionMatrix(&m_projection);
        c->_setViewMatrix(&m_view);
    }
}

// Rebuilds the view matrix only when the pose has changed. The three camera axes are read from the
// rotation matrix and laid out transposed, which inverts the rotation, and the last four values
// carry the position projected on those axes with its sign reversed. The frustum is recomputed
// after the reflection so that culling matches the final matrix.
void klCamera::_updateView()
{
    if (m_viewDirty == 0)
        return;
    klMatrix4 rotation;
    m_orientation.quaternionToMatrix(&rotation);
    const float* m = rotation.m;
    m_u.set(m[0], m[1], m[2], 1.0f);
    m_v.set(m[4], m[5], m[6], 1.0f);
    m_n.set(m[8], m[9], m[10], 1.0f);
    const klVector4& p = m_position;
    m_view = klMatrix4(m_u.x, m_v.x, m_n.x, 0.0f, m_u.y, m_v.y, m_n.y, 0.0f, m_u.z, m_v.z, m_n.z, 0.0f,
        -m_u.dot(p), -m_v.dot(p), -m_n.dot(p), 1.0f);
    if (flag(KL_CAMERA_REFLECTION_MATRIX) != 0)
        m_view = m_view * m_reflection;
    _updateFrustum();
    m_viewDirty = 0;
}

void klCamera::clampPosition()
{
    klVector4 p = m_position;
    bool changed = false;
    float* axes[3] = {&p.x, &p.y, &p.z};
    const float maxima[3] = {m_maxPosition.x, m_maxPosition.y, m_maxPosition.z};
    const float minima[3] = {m_minPosition.x, m_minPosition.y, m_minPosition.z};
    for (int i = 0; i < 3; ++i) {
        if (*axes[i] > maxima[i]) {
            *axes[i] = maxima[i];
            changed = true;
        } else if (*axes[i] < minima[i]) {
            *axes[i] = minima[i];
            changed = true;
        }
    }
    // The position is written back only if an axis was limited, so a camera inside its range does
    // not have its view marked dirty every frame.
    if (changed)
        setPosition(&p);
}

void klCamera::update()
{
    // Only the active camera owns the core's viewport and scissor.
    if (isCameraActive() != 0) {
        if (klRenderingCore* c = core()) {
            c->_setViewport(&m_viewport);
            if (getScissorTestWithViewportState() != 0)
                c->_enable(KL_RENDER_STATE_SCISSOR_TEST);
            else
                c->_disable(KL_RENDER_STATE_SCISSOR_TEST);
        }
    }
    // The order of the steps counts: shaking comes before clamping so that it cannot carry the
    // camera past its limits, and the bounding volume, the aim at the target and the view are then
    // all taken from the final position.
    shakePosition();
    clampPosition();
    klBoundingVolume volume;
    getBoundingVolume(&volume);
    volume.set(&m_position, getRadius());
    setBoundingVolume(&volume);
    if (klObject* target = getTarget()) {
        klVector4 lookAt = *target->getTripod()->getAbsolutePosition();
        // A w of 1 makes setLookAt() treat this as a point, whatever the tripod's vector holds.
        lookAt.w = 1.0f;
        setViewParams(nullptr, &lookAt, nullptr);
    }
    _updateView();
    _updateRenderingCoreMatrices();
    // The tripod is given the pose last, and its children are touched after its own update so that
    // they follow the new placement.
    klTripod* tripod = getTripod();
    tripod->setRelativeOrientation(&m_orientation);
    tripod->setRelativePosition(&m_position);
    tripod->update(nullptr);
    _touchChildrenTripod();
}

void klCamera::pushHardwareContext()
{
    // Checked before allocating, so a record is never created that the stack cannot take.
    if (m_contexts.isFull() != 0)
        return;
    auto* record = static_cast<klCameraContext*>(KL_HEAP_ALLOC(sizeof(klCameraContext)));
    if (record == nullptr)
        return;
    // Without a core the camera's own state is saved, so that it survives the round trip.
    new (record) klCameraContext {m_projection, m_view, m_viewport};
    if (klRenderingCore* c = core()) {
        c->_getProjectionMatrix(&record->projection);
        c->_getViewMatrix(&record->view);
        c->_getViewport(&record->viewport);
    }
    m_contexts.push(record);
    // The camera takes over what was saved, so its members agree with the core's state at the time
    // of the push.
    m_projection = record->projection;
    m_view = record->view;
    m_viewport = record->viewport;
}

// Puts the latest record back into both the core and the camera, then frees it. An empty stack
// gives null and nothing changes. The record is freed without a destructor call, so its members
// must not own anything.
void klCamera::popHardwareContext()
{
    auto* record = static_cast<klCameraContext*>(m_contexts.pop());
    if (record == nullptr)
        return;
    if (klRenderingCore* c = core()) {
        c->_setProjectionMatrix(&record->projection);
        c->_setViewMatrix(&record->view);
        c->_setViewport(&record->viewport);
    }
    m_projection = record->projection;
    m_view = record->view;
    m_viewport = record->viewport;
    KL_HEAP_FREE(record);
}

void klCamera::makeScreenShot(const char* fileName)
{
    klRenderingCore* c = core();
    if (fileName == nullptr || c == nullptr)
        return;
    int byteSize = 0;
    int width = 0;
    int height = 0;
    c->_getColorBufferSize(&byteSize, &width, &height);
    // The core fills the byte size it reported and the texture reads a whole RGB-byte image: the
    // buffer holds both, so that a core reporting too few bytes cannot make the copy overrun.
    const int pixelBytes = klTextureContext::_pixmapBytes(KL_RGB_BYTE_PIXEL_FORMAT, width, height);
    if (byteSize <= 0 || width <= 0 || height <= 0 || pixelBytes <= 0)
        return;
    void* pixels = KL_HEAP_ALLOC(static_cast<std::size_t>(std::max(byteSize, pixelBytes)));
    if (pixels == nullptr)
        return;
    c->_getColorBuffer(static_cast<unsigned char*>(pixels));
    klMemoryTextureDescriptor image {pixels, KL_RGB_BYTE_PIXEL_FORMAT, width, height};
    klTexture texture;
    if (texture.loadFromMemory(&image) == 1)
        klTextureManager::getInstance()->saveTexture(&texture, fileName);
    // The pixels are freed only after the texture has been loaded and saved, because the
    // descriptor points straight into this buffer.
    KL_HEAP_FREE(pixels);
}
