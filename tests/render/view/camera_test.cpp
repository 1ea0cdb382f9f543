/*
 * Exercises a camera's orientation, projection, viewport, movement, limits, culling, target,
 * screenshots, saved state and cloning. Tests that care about what reaches the renderer create a
 * recording core before the camera, clear its calls after the set-up and compare the calls that
 * follow; the others read the camera's getters. A change of view marks the camera dirty, so the U,
 * V, N axes and the view matrix are checked after _updateView() or update() has rebuilt them.
 * getView() and getOrientation() are also read straight after a change, without that step. A
 * scripted core with a known colour buffer stands in for the renderer in the screenshot test.
 */
#include <kelvane/render/view/kl_camera.h>

#include <kelvane/engine/core/kl_rendering_core_null.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/objects/curves/kl_bezier_curve.h>
#include <render/texture/texture_test_support.h>
#include <support/recording_core.h>

#include <engine/scene/test_object.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Wide enough for the rounding of float sines, square roots and quaternion products, at the sizes
// up to about ten compared here.
constexpr float kTolerance = 1e-4f;

// Cameras take their shader from the entity factory, like every object.
struct CameraTest : ::testing::Test {
    CameraTest() { useTestShaderCreator(); }
};

// Leaves w out, so points and directions can both be compared. The text in what tells which pass
// of a loop failed.
void expectNear(const klVector4& actual, float x, float y, float z, const std::string& what = "")
{
    EXPECT_NEAR(actual.x, x, kTolerance) << what;
    EXPECT_NEAR(actual.y, y, kTolerance) << what;
    EXPECT_NEAR(actual.z, z, kTolerance) << what;
}

float dot(const klVector4& a, const klVector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// U, V, N must be unit length, pairwise perpendicular and right-handed.
void expectOrthonormal(klCamera& camera, const std::string& what)
{
    const klVector4 u = camera.getU();
    const klVector4 v = camera.getV();
    const klVector4 n = camera.getN();
    EXPECT_NEAR(dot(u, u), 1.0f, kTolerance) << what;
    EXPECT_NEAR(dot(v, v), 1.0f, kTolerance) << what;
    EXPECT_NEAR(dot(n, n), 1.0f, kTolerance) << what;
    EXPECT_NEAR(dot(u, v), 0.0f, kTolerance) << what;
    EXPECT_NEAR(dot(u, n), 0.0f, kTolerance) << what;
    // The pair v, n has no dot test of its own: a cross product is perpendicular to both its
    // factors, so n equal to u x v covers it. A left-handed frame would give -n here.
    const klVector4 c = u.cross(v);
    expectNear(c, n.x, n.y, n.z, what + " handedness");
}

} // namespace

TEST_F(CameraTest, DefaultsAndIdentity)
{
    klCamera camera;
    EXPECT_EQ(camera._getObjectType(), KL_OBJECT_CAMERA);
    EXPECT_EQ(std::string(camera.getName()), "klCamera_" + std::to_string(camera.getObjectId()));
    EXPECT_EQ(camera.isRenderable(), 0);
    EXPECT_EQ(camera.isUpdatable(), 0);
    EXPECT_EQ(camera.isCameraActive(), 1);
    EXPECT_EQ(camera.getUpdateTripodState(), 0);
    EXPECT_EQ(camera.getLimitPitchAngleState(), 1);
    EXPECT_EQ(camera.getFrustumCullingTestType(), KL_CAMERA_BOX_CULLING);
    EXPECT_EQ(camera._getProjectionType(), KL_CAMERA_PERSPECTIVE_PROJECTION);
    EXPECT_EQ(camera.isViewDirty(), 1);
    EXPECT_FLOAT_EQ(camera.getRadius(), 10.0f);
    // No projection has been set yet, so the matrix is still a default-constructed one.
    EXPECT_EQ(*camera.getProjectionMatrix(), klMatrix4());
    const klQuaternion q = camera.getOrientation();
    EXPECT_EQ(q.w, 1.0f);
    expectNear(camera.getUpVector(), 0.0f, 1.0f, 0.0f);

    camera._setCameraInactive();
    // The two flags change together: an active camera reports updatable 0, an inactive one 1.
    EXPECT_EQ(camera.isUpdatable(), 1);
    EXPECT_EQ(camera.isCameraActive(), 0);
}

TEST_F(CameraTest, LookingAtTheOriginFromTheZAxisGivesTheUvnFrame)
{
    klCamera camera;
    camera.setViewParams(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    camera._updateView();
    EXPECT_EQ(camera.isViewDirty(), 0);
    expectNear(camera.getU(), 1.0f, 0.0f, 0.0f);
    expectNear(camera.getV(), 0.0f, 1.0f, 0.0f);
    // N points backward, from the look-at point to the camera, so a camera at z 10 aimed at the
    // origin has N = +z and looks along -z.
    expectNear(camera.getN(), 0.0f, 0.0f, 1.0f);
    // The view matrix moves the world by the opposite of the camera position: 0 - 10 gives z -10,
    // which is in front of the camera.
    expectNear(*camera.getViewMatrix() * klVector4(0.0f, 0.0f, 0.0f, 1.0f), 0.0f, 0.0f, -10.0f);
    // A point one unit right of the origin is one unit right in camera space.
    expectNear(*camera.getViewMatrix() * klVector4(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0.0f, -10.0f);
}

// The six faces of a cube map, each looked at with its own up vector in a single call: the
// up vector must orient the look-at it comes with, even when the previous one was collinear
// with the new direction.
TEST_F(CameraTest, TheUpVectorOfACallOrientsItsOwnLookAt)
{
    struct Face {
        float dx, dy, dz, ux, uy, uz;
    };
    const Face faces[] = {
        {1, 0, 0, 0, -1, 0},
        {-1, 0, 0, 0, -1, 0},
        {0, 1, 0, 0, 0, 1},
        {0, -1, 0, 0, 0, -1},
        {0, 0, 1, 0, -1, 0},
        {0, 0, -1, 0, -1, 0},
    };
    // One camera serves all the faces, so each call starts from what the face before left. From
    // the second face to the third, the old up vector (0, -1, 0) lies along the new direction (0,
    // 1, 0), which is the collinear case.
    klCamera camera;
    int index = 0;
    for (const Face& f : faces) {
        const std::string what = "face " + std::to_string(index++);
        camera.setViewParams(0.0f, 0.0f, 0.0f, f.dx, f.dy, f.dz, f.ux, f.uy, f.uz);
        camera._updateView();
        expectNear(camera.getView(), f.dx, f.dy, f.dz, what + " view");
        // Each up vector in the table is a unit vector perpendicular to its direction, so V can be
        // compared with it directly.
        expectNear(camera.getV(), f.ux, f.uy, f.uz, what + " up");
        expectOrthonormal(camera, what);
    }
}

TEST_F(CameraTest, LookingAlongTheUpAxisStillGivesARotation)
{
    const float directions[][3] = {{0, 1, 0}, {0, -1, 0}};
    for (const auto& d : directions) {
        // A fresh camera for each direction keeps the second from starting at the orientation the
        // first one left. Up and direction are parallel, so their cross product is zero and gives
        // no side axis; the test therefore asks only for the right view and for some orthonormal
        // frame.
        klCamera camera;
        camera.setViewParams(0.0f, 0.0f, 0.0f, d[0], d[1], d[2], 0.0f, 1.0f, 0.0f);
        camera._updateView();
        expectNear(camera.getView(), d[0], d[1], d[2], "view");
        expectOrthonormal(camera, "along the up axis");
    }
}

TEST_F(CameraTest, LookAtThatCannotGiveADirectionChangesNothing)
{
    klCamera camera;
    camera.setViewParams(0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    // This turn moves the view off the look-at point set above, so a refused call that fell back
    // to that point would show up in the quaternion.
    camera.rotate(30.0f, 0.0f, 1.0f, 0.0f);
    const klQuaternion before = camera.getOrientation();
    camera.setLookAt(0.0f, 0.0f, 10.0f, 1.0f); // the position itself
    camera.setLookAt(5.0f, 0.0f, 0.0f, 0.5f); // neither a point nor a direction
    camera.setLookAt(0.0f, 0.0f, 0.0f, 0.0f); // a zero direction
    const klQuaternion after = camera.getOrientation();
    // Compared exactly: a refused call must not touch the quaternion, not even by rounding.
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.z, before.z);
    EXPECT_EQ(after.w, before.w);
    // A direction (w 0) is taken as it is, wherever the camera stands.
    camera.setLookAt(1.0f, 0.0f, 0.0f, 0.0f);
    expectNear(camera.getView(), 1.0f, 0.0f, 0.0f);
}

TEST_F(CameraTest, FreeRotationTurnsHalfWayAboutItsOwnYAxis)
{
    klCamera camera;
    // The flags are copied, changed and set back, so the other bits keep their values.
    klBitset32 flags = *camera.getCamBitset();
    flags.clear(3); // bit 0x8: rotation about the fixed yaw axis
    camera.setCamBitset(&flags);
    camera.rotate(90.0f, 0.0f, 0.0f, 1.0f); // roll: the camera's y axis is now world -x
    // Old and new view are exactly opposite, so their cross product is zero and names no axis to
    // turn about. The half turn needs an axis chosen for it.
    camera.setLookAt(0.0f, 0.0f, 1.0f, 0.0f); // opposite the current view (0, 0, -1)
    camera._updateView();
    expectNear(camera.getView(), 0.0f, 0.0f, 1.0f);
    // A turn about the camera's own y axis keeps that axis.
    expectNear(camera.getV(), -1.0f, 0.0f, 0.0f);
    expectOrthonormal(camera, "half turn");

    // Any other direction takes the shortest arc from the current backward axis.
    camera.setLookAt(1.0f, 0.0f, 0.0f, 0.0f);
    camera._updateView();
    expectNear(camera.getView(), 1.0f, 0.0f, 0.0f);
    expectOrthonormal(camera, "shortest arc");
}

TEST_F(CameraTest, PerspectiveSettersLoadTheCoreAndIgnoreOutOfRangeValues)
{
    klRecordingCore core;
    klCamera camera;
    // Drops whatever was recorded so far, so the list compared below holds only what
    // setPerspectiveView() sent.
    core.clearCalls();
    camera.setPerspectiveView(60.0f, 1.5f, 1.0f, 500.0f);
    // Half of 60 degrees is 30, so the value is tan 30, about 0.577.
    EXPECT_FLOAT_EQ(camera.getTanHalfFOV(), std::tan(30.0f * 3.14159265f / 180.0f));
    klMatrix4 expected;
    expected.buildRHPerspectiveProjectionMatrix(60.0f, 1.5f, 1.0f, 500.0f, 1e-5f);
    EXPECT_EQ(*camera.getProjectionMatrix(), expected);
    EXPECT_EQ(core.callTexts(),
        std::vector<std::string> {
            "_setProjectionMatrix(" + klRecording::describe(static_cast<const klMatrix4*>(&expected)) + ")"});

    core.clearCalls();
    // Near is 1, so far values of 1 and 0.5 do not lie beyond it and are refused. Near must be
    // above 0, and the field of view strictly between 0 and 180 degrees: half of 180 is 90, where
    // the tangent has no finite value. A refused value also sends nothing to the core.
    camera.setFarClipDistance(1.0f);
    camera.setFarClipDistance(0.5f);
    camera.setNearClipDistance(0.0f);
    camera.setFOV(0.0f);
    camera.setFOV(180.0f);
    EXPECT_TRUE(core.calls().empty());
    EXPECT_FLOAT_EQ(camera.getFarClipDistance(), 500.0f);
    EXPECT_FLOAT_EQ(camera.getNearClipDistance(), 1.0f);
    EXPECT_FLOAT_EQ(camera.getFOV(), 60.0f);

    camera.setFOV(90.0f);
    camera.setFarClipDistance(800.0f);
    EXPECT_FLOAT_EQ(camera.getFOV(), 90.0f);
    EXPECT_FLOAT_EQ(camera.getFarClipDistance(), 800.0f);
    // One load for each accepted setter: the field of view and the far distance.
    EXPECT_EQ(core.countCalls("_setProjectionMatrix"), 2);

    camera.setInfinitePerspectiveView(45.0f, 2.0f, 0.5f);
    // The infinite view reports a far distance of 1e9, yet its matrix equals the one built with -1
    // as the far value. Switching to the finite view builds the matrix again with 1e9 and keeps
    // the other three values.
    EXPECT_FLOAT_EQ(camera.getFarClipDistance(), 1e9f);
    klMatrix4 infinite;
    infinite.buildRHPerspectiveProjectionMatrix(45.0f, 2.0f, 0.5f, -1.0f, 1e-5f);
    EXPECT_EQ(*camera.getProjectionMatrix(), infinite);
    camera.switchToFinitePerspectiveView();
    klMatrix4 finite;
    finite.buildRHPerspectiveProjectionMatrix(45.0f, 2.0f, 0.5f, 1e9f, 1e-5f);
    EXPECT_EQ(*camera.getProjectionMatrix(), finite);
}

TEST_F(CameraTest, OrthographicViewReadsItsMatrixBackFromTheCore)
{
    klRecordingCore core;
    klCamera camera;
    core.clearCalls();
    // The first four values are left, right, bottom and top. They are stored cut toward zero:
    // -10.7 gives -10, 20.2 gives 20, -5.9 gives -5 and 15.5 gives 15, where rounding would give
    // -11, -6 and 16 for three of them.
    camera.setOrthographicView(-10.7f, 20.2f, -5.9f, 15.5f, 1.0f, 100.0f);
    EXPECT_EQ(camera._getProjectionType(), KL_CAMERA_ORTHOGRAPHIC_PROJECTION);
    EXPECT_EQ(
        core.callNames(), (std::vector<std::string> {"_setOrthographicProjection", "_getProjectionMatrix"}));
    const klCamOrthoParams* ortho = camera.getOrthoParams();
    EXPECT_EQ(ortho->left, -10);
    EXPECT_EQ(ortho->right, 20);
    EXPECT_EQ(ortho->top, 15);
    EXPECT_EQ(ortho->bottom, -5);
    // The camera asks the core for this matrix right after setting the projection, so its own copy
    // must equal what the core holds.
    klMatrix4 fromCore;
    core._getProjectionMatrix(&fromCore);
    EXPECT_EQ(*camera.getProjectionMatrix(), fromCore);

    // The mouse controls do not move an orthographic camera.
    const klQuaternion before = camera.getOrientation();
    camera.rotateByMouse(50, 50, 1.0f);
    EXPECT_EQ(camera.getOrientation().w, before.w);
}

TEST_F(CameraTest, OnlyTheActiveCameraLoadsTheCoreOnUpdate)
{
    klRecordingCore core;
    klCamera camera;
    camera.setViewport(0, 0, 640, 480);
    camera.setScissorTestWithViewportState(1);
    core.clearCalls();
    camera.update();
    // With the scissor state set to 1, an update of the active camera sends these four calls in
    // this order.
    EXPECT_EQ(core.callNames(),
        (std::vector<std::string> {"_setViewport", "_enable", "_setProjectionMatrix", "_setViewMatrix"}));
    EXPECT_EQ(core.lastCall("_enable")->arguments, std::vector<std::string> {"9"});

    camera._setCameraInactive();
    // The move gives the next update something to rebuild, so the cleared dirty flag and the node
    // position checked below come from that update.
    camera.setPosition(1.0f, 2.0f, 3.0f);
    core.clearCalls();
    camera.update();
    EXPECT_TRUE(core.calls().empty()) << core.callNames().size();
    // The view is still rebuilt and the transform node follows.
    EXPECT_EQ(camera.isViewDirty(), 0);
    expectNear(*camera.getTripod()->getRelativePosition(), 1.0f, 2.0f, 3.0f);
}

TEST_F(CameraTest, UpdateClampsOnlyTheAxisBeyondItsLimit)
{
    klCamera camera;
    const klVector4 max(5.0f, 5.0f, 5.0f, 1.0f);
    const klVector4 min(-5.0f, -5.0f, -5.0f, 1.0f);
    camera.setMaxPositionValue(&max);
    camera.setMinPositionValue(&min);
    // Axis by axis: x 7 is cut to 5, y 1 lies inside and stays, z -9 is raised to -5. The second
    // position has only y out of range, 8, which becomes 5.
    camera.setPosition(7.0f, 1.0f, -9.0f);
    camera.update();
    expectNear(camera.getPosition(), 5.0f, 1.0f, -5.0f);
    camera.setPosition(2.0f, 8.0f, 3.0f);
    camera.update();
    expectNear(camera.getPosition(), 2.0f, 5.0f, 3.0f);
}

TEST_F(CameraTest, AShakeOfDelayTenAtQuantumFourStopsAtTheThirdUpdate)
{
    klCamera camera;
    camera._setTimeQuantum(4.0f);
    camera.setShakePositionDelay(10.0f);
    camera.setShakePositionState(1);
    // Each shake takes the quantum 4 off the delay 10, leaving 6 and then 2. The third would reach
    // -2, so the shake ends: its state goes to 0 and the remaining time is set back to the full
    // 10.
    const float remaining[] = {6.0f, 2.0f, 10.0f};
    for (float left : remaining) {
        const klVector4 before = camera.getPosition();
        camera.shakePosition();
        EXPECT_FLOAT_EQ(camera.getShakeRemainingTime(), left);
        const klVector4 after = camera.getPosition();
        // The size of a shake is not fixed here, so the test asks only that the position moved, on
        // the last shake as well.
        EXPECT_NE(before.x + before.y + before.z, after.x + after.y + after.z);
    }
    EXPECT_EQ(camera.getShakePositionState(), 0);
    const klVector4 still = camera.getPosition();
    // With the state at 0, a further call leaves the position alone.
    camera.shakePosition();
    expectNear(camera.getPosition(), still.x, still.y, still.z);
}

TEST_F(CameraTest, MouseRotationStopsAtThePitchLimit)
{
    klCamera camera;
    camera.initRotateByMouse(0, 0);
    // Mouse positions are absolute, and each call works with the difference from the one before.
    // Going from y 0 to y -70 pitches up by 70 degrees, and the height of the view becomes sin 70,
    // about 0.94.
    camera.rotateByMouse(0, -70, 1.0f); // pitch +70
    EXPECT_FLOAT_EQ(camera.getMousePitch(), 70.0f);
    EXPECT_NEAR(camera.getView().y, std::sin(70.0f * 3.14159265f / 180.0f), kTolerance);
    const klQuaternion before = camera.getOrientation();
    // Going from y -70 to -90 would bring the pitch to 90. The counter stops at the limit of 80
    // but the call turns nothing, so the camera itself stays at 70 degrees while getMousePitch()
    // reports 80.
    camera.rotateByMouse(40, -90, 1.0f); // pitch +20 and a yaw that is lost with it
    EXPECT_FLOAT_EQ(camera.getMousePitch(), 80.0f);
    const klQuaternion after = camera.getOrientation();
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(after.w, before.w);
    // Yaw alone turns about the fixed yaw axis: the height of the view stays.
    camera.rotateByMouse(70, -90, 1.0f);
    EXPECT_NEAR(camera.getView().y, std::sin(70.0f * 3.14159265f / 180.0f), kTolerance);
}

TEST_F(CameraTest, OrbitKeepsTheDistanceAndLooksAtThePoint)
{
    klCamera camera;
    camera.setViewParams(10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    const klVector4 point(0.0f, 0.0f, 0.0f, 1.0f);
    // At distance 10, 30 degrees of height and 90 degrees around give y = 10 sin 30 = 5 and z = 10
    // cos 30, about 8.66. The squares add up to 25 + 75 = 100, so the distance is kept.
    camera.rotatePositionAroundPoint(&point, 30.0f, 90.0f, 0.0f);
    const klVector4 p = camera.getPosition();
    expectNear(p, 0.0f, 5.0f, 10.0f * std::cos(30.0f * 3.14159265f / 180.0f));
    const klVector4 view = camera.getView();
    // The view is the unit vector from the new position to the origin, which is -p divided by the
    // distance 10.
    expectNear(view, -p.x / 10.0f, -p.y / 10.0f, -p.z / 10.0f);
}

TEST_F(CameraTest, MovementFollowsTheView)
{
    klCamera camera;
    camera.setViewParams(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
    camera.movePositionAlongDirection(5.0f);
    expectNear(camera.getPosition(), 0.0f, 0.0f, -5.0f);
    // The strafe calls return the step taken, not the new position. The steps add up: 2 to the
    // right and 3 up from (0, 0, -5) give (2, 3, -5).
    const klVector4 step = camera.horizontalStrafePosition(2.0f);
    expectNear(step, 2.0f, 0.0f, 0.0f);
    expectNear(camera.verticalStrafePosition(3.0f), 0.0f, 3.0f, 0.0f);
    expectNear(camera.getPosition(), 2.0f, 3.0f, -5.0f);
    camera.setBasedTimeMovementState(1);
    // With time-based movement on, the distance is scaled by the quantum: 4 x 0.5 = 2, so z goes
    // from -5 to -7.
    camera._setTimeQuantum(0.5f);
    camera.movePositionAlongDirection(4.0f);
    expectNear(camera.getPosition(), 2.0f, 3.0f, -7.0f);
}

TEST_F(CameraTest, WidescreenLetterboxesAndGivesTheSizeBack)
{
    klRecordingCore core;
    klCamera camera;
    camera.setPerspectiveView(60.0f, 1.333f, 1.0f, 100.0f);
    camera.setViewport(0, 0, 800, 600);
    camera.setWidescreenAspectState(0); // not on: nothing to give back
    EXPECT_EQ(camera.getViewport()->m_height, 600);
    camera.setWidescreenAspectState(1);
    camera.setWidescreenAspectState(1); // already on: the letterbox is not saved as the size
    // The width stays 800 and the height becomes 450, a 16:9 picture. The 150 rows left over are
    // split evenly above and below, which puts y at 75.
    EXPECT_EQ(camera.getViewport()->m_y, 75);
    EXPECT_EQ(camera.getViewport()->m_height, 450);
    EXPECT_FLOAT_EQ(camera.getAspectRatio(), 800.0f / 450.0f);
    EXPECT_EQ(core.lastCall("_setViewport")->arguments.size(), 1u);
    camera.setWidescreenAspectState(0);
    EXPECT_EQ(camera.getViewport()->m_width, 800);
    EXPECT_EQ(camera.getViewport()->m_height, 600);
    EXPECT_EQ(camera.getViewport()->m_y, 0);
    // The ratio is worked out from the restored viewport, 800 / 600, and is not the 1.333 passed
    // to setPerspectiveView(); the float comparison is tight enough to tell them apart.
    EXPECT_FLOAT_EQ(camera.getAspectRatio(), 800.0f / 600.0f);
}

TEST_F(CameraTest, HardwareContextRoundTrip)
{
    klRecordingCore core;
    klCamera camera;
    klViewport saved;
    saved.set(1, 2, 300, 200, 0.0f, 1.0f);
    // Viewport and view go into the core directly, not through the camera, so the values found in
    // the camera after the push can only have been read from the core.
    core._setViewport(&saved);
    klMatrix4 view;
    view.createTranslationMatrix(1.0f, 2.0f, 3.0f);
    core._setViewMatrix(&view);

    camera.pushHardwareContext();
    EXPECT_EQ(*camera.getViewMatrix(), view);
    EXPECT_EQ(camera.getViewport()->m_width, 300);

    klViewport other;
    other.set(0, 0, 10, 10, 0.0f, 1.0f);
    camera.setViewport(&other);
    klMatrix4 identity;
    camera._setViewMatrix(&identity);
    core.clearCalls();
    camera.popHardwareContext();
    EXPECT_EQ(core.callNames(),
        (std::vector<std::string> {"_setProjectionMatrix", "_setViewMatrix", "_setViewport"}));
    klViewport now;
    core._getViewport(&now);
    EXPECT_EQ(now.m_width, 300);
    EXPECT_EQ(*camera.getViewMatrix(), view);
    core.clearCalls();
    camera.popHardwareContext(); // empty: nothing
    EXPECT_TRUE(core.calls().empty());
}

TEST_F(CameraTest, AttribsAreSavedOnceAndRestored)
{
    klCamera camera;
    camera.setPerspectiveView(60.0f, 1.0f, 1.0f, 100.0f);
    camera.pushAttribs(0);
    camera.setPerspectiveView(90.0f, 2.0f, 2.0f, 200.0f);
    camera.pushAttribs(0); // already saved: keeps the first state
    // Brings back 60, the state at the first push, and not the 90 that was current at the second.
    camera.popAttribs(0);
    EXPECT_FLOAT_EQ(camera.getFOV(), 60.0f);
    // 70 differs from the saved 60, so a second restore from the state already used would be
    // noticed.
    camera.setFOV(70.0f);
    camera.popAttribs(0); // nothing saved
    EXPECT_FLOAT_EQ(camera.getFOV(), 70.0f);
}

TEST_F(CameraTest, CameraWithoutCoreKeepsItsOwnState)
{
    // No core is created in this test, so there is nothing to read back from: push and pop must
    // leave the camera's own matrices and viewport as they are, and the screenshot and activation
    // calls must return without changing its settings.
    klCamera camera;
    camera.setPerspectiveView(60.0f, 1.0f, 1.0f, 100.0f);
    camera.setViewport(0, 0, 100, 100);
    camera.update();
    const klMatrix4 projection = *camera.getProjectionMatrix();
    const klMatrix4 view = *camera.getViewMatrix();
    camera.pushHardwareContext();
    EXPECT_EQ(*camera.getProjectionMatrix(), projection);
    camera.popHardwareContext();
    EXPECT_EQ(*camera.getProjectionMatrix(), projection);
    EXPECT_EQ(*camera.getViewMatrix(), view);
    EXPECT_EQ(camera.getViewport()->m_width, 100);
    camera.makeScreenShot("shot.bmp");
    camera._activation();
    EXPECT_FLOAT_EQ(camera.getFOV(), 60.0f);
}

// A core whose colour buffer is `byteSize` bytes of a known pattern, reported as a
// `width` x `height` frame.
class klFramebufferCore final : public klRenderingCoreNULL {
public:
    klFramebufferCore(int byteSize, int width, int height)
        : m_byteSize(byteSize)
        , m_width(width)
        , m_height(height)
    {
    }
    void _getColorBufferSize(int* byteSize, int* width, int* height) override
    {
        *byteSize = m_byteSize;
        *width = m_width;
        *height = m_height;
    }
    // Writes byteSize bytes whatever the frame size is, so the caller has to size its buffer by
    // the reported byte count: in the padded case 48 bytes arrive for an image of 36.
    void _getColorBuffer(unsigned char* pixels) override
    {
        const klTest::Bytes bytes = klTextureTest::pattern(static_cast<std::size_t>(m_byteSize));
        std::memcpy(pixels, bytes.data(), bytes.size());
    }

private:
    int m_byteSize;
    int m_width;
    int m_height;
};

TEST_F(CameraTest, AScreenShotSavesTheColourBufferAsAnRgbImage)
{
    klTextureTest::klScriptedLoader loader("writer");
    loader.saveResult = 1;
    klLinkedList loaders;
    loaders.addNode(&loader);
    klTextureManager::getInstance()->setLoader2DPluginsList(&loaders);
    // Exact: 4 x 2 x 3 = 24 bytes, all used. Padded: 48 bytes against 3 x 4 x 3 = 36, so the last
    // 12 are left out. Fewer: 5 bytes against 2 x 2 x 3 = 12, so the last 7 stay zero.
    const struct {
        const char* what;
        int byteSize, width, height;
    } cases[] = {
        {"exact", 4 * 2 * 3, 4, 2},
        {"padded rows", 4 * 12, 3, 4},
        {"fewer bytes than pixels", 5, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the camera, so it exists when the camera is made and is destroyed after
        // it.
        klFramebufferCore core(c.byteSize, c.width, c.height);
        klCamera camera;
        loader.calls.clear();
        camera.makeScreenShot("shot.ppm");
        ASSERT_EQ(loader.calls,
            std::vector<std::string> {
                "save shot.ppm " + std::to_string(c.width) + "x" + std::to_string(c.height) + " 2 option 0"});
        // The image is the buffer's first width x height x 3 bytes, zero past what the core wrote.
        const klTest::Bytes written = klTextureTest::pattern(static_cast<std::size_t>(c.byteSize));
        klTest::Bytes expected(static_cast<std::size_t>(c.width * c.height * 3), 0);
        for (std::size_t i = 0; i < expected.size() && i < written.size(); ++i)
            expected[i] = written[i];
        EXPECT_EQ(loader.savedPixels, expected);
    }

    // No file name, or a core without a frame, saves nothing.
    klFramebufferCore empty(0, 0, 0);
    klCamera camera;
    loader.calls.clear();
    camera.makeScreenShot("shot.ppm");
    camera.makeScreenShot(nullptr);
    EXPECT_TRUE(loader.calls.empty());
    // The texture manager is a singleton while the list and its loader are locals, so the pointer
    // is taken back before they go out of scope.
    klTextureManager::getInstance()->setLoader2DPluginsList(nullptr);
}

TEST_F(CameraTest, TheTargetIsFollowedUntilItIsDeleted)
{
    klCamera camera;
    klTestObject parent;
    auto* target = makeObject("target");
    parent.addChild(target);
    target->getTripod()->setRelativePosition(10.0f, 0.0f, 0.0f);
    target->updateTripod();
    camera.setTarget(target);
    EXPECT_EQ(camera.getTarget(), target);
    // Being a camera's target must not take the object out of its place in the scene.
    EXPECT_EQ(target->getParent(), &parent);
    EXPECT_EQ(parent.getNumberOfChildren(), 1);

    camera.update();
    // The camera stands at the origin and the target at x 10, so the update turns the view to +x.
    expectNear(camera.getView(), 1.0f, 0.0f, 0.0f);

    // The target is deleted from outside the camera, which must then drop its pointer, or the next
    // update would follow a dead object.
    KL_TRACKED_DELETE(target);
    EXPECT_EQ(camera.getTarget(), nullptr);
    camera.update(); // must not reach the deleted target

    // Replacing or clearing a target leaves the old one where it was, its node joined to the
    // node a host joined it to.
    klTripod elsewhere;
    klTestObject other;
    other.getTripod()->setParent(&elsewhere);
    camera.setTarget(&other);
    EXPECT_EQ(other.getTripod()->getParent(), &elsewhere);
    camera.setTarget(nullptr);
    EXPECT_EQ(camera.getTarget(), nullptr);
    EXPECT_EQ(other.getParent(), nullptr);
    EXPECT_EQ(other.getTripod()->getParent(), &elsewhere);
}

TEST_F(CameraTest, CloneCopiesSettingsButNotPlacement)
{
    klCamera camera;
    camera.setPerspectiveView(50.0f, 1.25f, 2.0f, 300.0f);
    camera.setViewport(1, 2, 320, 240);
    camera.setPosition(4.0f, 5.0f, 6.0f);
    camera.setFrustumCullingTestType(KL_CAMERA_SPHERE_CULLING);
    klTestObject target;
    camera.setTarget(&target);
    auto* copy = static_cast<klCamera*>(camera.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_FLOAT_EQ(copy->getFOV(), 50.0f);
    EXPECT_EQ(*copy->getProjectionMatrix(), *camera.getProjectionMatrix());
    EXPECT_EQ(copy->getViewport()->m_width, 320);
    EXPECT_EQ(copy->getFrustumCullingTestType(), KL_CAMERA_SPHERE_CULLING);
    // The target is shared, not cloned, and deleting the copy must leave the first camera's target
    // set.
    EXPECT_EQ(copy->getTarget(), &target);
    // The source stands at (4, 5, 6), while the copy starts at the origin.
    expectNear(copy->getPosition(), 0.0f, 0.0f, 0.0f);
    KL_TRACKED_DELETE(copy);
    EXPECT_EQ(camera.getTarget(), &target);
}

TEST_F(CameraTest, FrustumTestsUseTheChosenVolume)
{
    klCamera camera;
    camera.setPerspectiveView(60.0f, 1.0f, 1.0f, 100.0f);
    camera.setViewParams(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f, 0.0f);
    camera._updateView();
    klTestObject inside;
    klBoundingVolume volume;
    // The camera sees from 1 to 100 along -z, so a volume at z -20 lies well inside and one at z
    // +20 is behind it.
    const klVector4 ahead(0.0f, 0.0f, -20.0f, 1.0f);
    volume.set(&ahead, 1.0f);
    inside.setBoundingVolume(&volume);
    klTestObject behind;
    const klVector4 back(0.0f, 0.0f, 20.0f, 1.0f);
    // The same volume is refilled for the second object before the first is tested, so the results
    // below need each object to keep the values it had at its own call.
    volume.set(&back, 1.0f);
    behind.setBoundingVolume(&volume);
    for (int type : {KL_CAMERA_SPHERE_CULLING, KL_CAMERA_BOX_CULLING}) {
        camera.setFrustumCullingTestType(type);
        EXPECT_EQ(camera.isObjectInFrustum(&inside), 1) << type;
        EXPECT_EQ(camera.isObjectInFrustum(&behind), 0) << type;
    }
    // The point test needs a position for the object itself, so its node is moved to z -20 and
    // updated before asking.
    inside.getTripod()->setRelativePosition(0.0f, 0.0f, -20.0f);
    inside.updateTripod();
    EXPECT_EQ(camera.isPointInFrustum(&inside), 1);
    EXPECT_EQ(camera.isPointInFrustum(&behind), 0);
}

TEST_F(CameraTest, MotionPathMovesThePosition)
{
    klCamera camera;
    camera.movePositionAlongMotionPath(0.5f); // no path: nothing
    expectNear(camera.getPosition(), 0.0f, 0.0f, 0.0f);
    camera.createMotionPath(10);
    klBezierCurve* path = camera.getMotionPath();
    ASSERT_NE(path, nullptr);
    const klVector4 a(0.0f, 0.0f, 0.0f, 1.0f);
    const klVector4 b(10.0f, 0.0f, 0.0f, 1.0f);
    path->addKey(&a, nullptr, 0);
    path->addKey(&b, nullptr, 0);
    // The expected point is read from the same curve, so the test does not depend on the curve's
    // formula and checks only that the camera goes where the path says.
    klVector4 expected;
    ASSERT_EQ(path->getCurveValue(0.5f, &expected), 1);
    camera.movePositionAlongMotionPath(0.5f);
    expectNear(camera.getPosition(), expected.x, expected.y, expected.z);
}
