#pragma once

#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kernel/kl_stack.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_frustum.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_quaternion.h>
#include <kelvane/math/kl_vector4.h>

class klObjectWatch;

/// Bits of a camera's flag word (`getCamBitset`).
inline constexpr int KL_CAMERA_SHAKE_POSITION = 0x1;
inline constexpr int KL_CAMERA_WIDESCREEN_ASPECT = 0x2;
inline constexpr int KL_CAMERA_LIMIT_PITCH_ANGLE = 0x4;
inline constexpr int KL_CAMERA_FIXED_YAW_AXIS = 0x8;
inline constexpr int KL_CAMERA_SCISSOR_WITH_VIEWPORT = 0x10;
inline constexpr int KL_CAMERA_ACTIVE = 0x20;
inline constexpr int KL_CAMERA_PROJECTION_ORTHOGRAPHIC = 0x40;
inline constexpr int KL_CAMERA_PROJECTION_PERSPECTIVE = 0x80;
inline constexpr int KL_CAMERA_CULLING_BOUNDING_SPHERE = 0x400;
inline constexpr int KL_CAMERA_CULLING_BOUNDING_BOX = 0x800;
inline constexpr int KL_CAMERA_TIME_BASED_MOVEMENT = 0x1000;
inline constexpr int KL_CAMERA_REFLECTION_MATRIX = 0x2000;

/// Projection types of `_setProjectionType`.
inline constexpr int KL_CAMERA_ORTHOGRAPHIC_PROJECTION = 1;
inline constexpr int KL_CAMERA_PERSPECTIVE_PROJECTION = 2;
/// Frustum-culling test types.
inline constexpr int KL_CAMERA_SPHERE_CULLING = 1;
inline constexpr int KL_CAMERA_BOX_CULLING = 2;
/// Depth of the hardware-context stack.
inline constexpr int KL_CAMERA_CONTEXT_STACK_DEPTH = 8;

/// The last perspective: vertical field of view in degrees, near and far distances, aspect.
/// Zero until the first perspective is set.
struct klCamPerspParams {
    float fov = 0.0f;
    float nearDistance = 0.0f;
    float farDistance = 0.0f;
    float aspect = 0.0f;
};

/// The last orthographic volume, truncated toward zero: left, right, top, bottom, near, far
/// (top and bottom in that order). Zero until the first orthographic view is set.
struct klCamOrthoParams {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
    int nearDistance = 0;
    int farDistance = 0;
};

/// What `pushHardwareContext` saved: the core's projection, view and viewport.
struct klCameraContext {
    klMatrix4 projection;
    klMatrix4 view;
    klViewport viewport;
};

/// A UVN camera: a position and a quaternion orientation give the view matrix; a right-handed
/// perspective, infinite-perspective or orthographic projection, a frustum rebuilt with them, a
/// viewport and the controls a host drives it with. Angles are degrees.
///
/// Projection operations load the rendering core at once; the view reaches it only through
/// `update()` of an active camera, `_activation()`, `_updateRenderingCoreMatrices()` and
/// `_setViewMatrix`. Without a rendering core every operation still keeps the camera's own
/// state (an orthographic view then keeps its last projection matrix).
///
/// An active camera is not updated by the object walk (its update state is 0); the engine
/// updates it. An inactive one is walked like any object and never touches the core's viewport,
/// scissor or matrices from `update()`.
///
/// The target is not owned: when it is deleted the camera has no target any more.
class KL_API klCamera : public klObjectSteps<klObject> {
public:
    klCamera();
    ~klCamera() override;

    void create() override;
    /// Nothing to release; safe to call any number of times.
    void destroy() override { }
    void clear() override { }
    void update() override;
    /// A camera draws nothing.
    void render() override { }
    /// A new camera with `copy(this)`, registered with the allocation tracker.
    void* clone() override;
    /// A camera keeps nothing in a chunk: both read and write nothing.
    void importChunk(klChunkManipulator*, const char*) override { }
    void exportChunk(klChunkManipulator*, const char*) override { }
    /// Saves projection, view, viewport and both parameter records, once: while a state is saved
    /// further pushes do nothing. The mask is not used.
    void pushAttribs(int mask) override;
    /// Restores what `pushAttribs` saved; nothing when nothing is saved.
    void popAttribs(int mask);
    /// The object's own attribute stack, which the camera's `pushAttribs` never fills.
    using klObject::popAttribs;

    // Projection.
    /// A far of -1 builds the infinite form.
    void setPerspectiveView(float fov, float aspect, float nearDistance, float farDistance);
    /// Stores a far distance of 1e9.
    void setInfinitePerspectiveView(float fov, float aspect, float nearDistance);
    void setInfiniteProjectionMatrixEpsilon(float epsilon) { m_infiniteEpsilon = epsilon; }
    void switchToInfinitePerspectiveView();
    void switchToFinitePerspectiveView();
    void setOrthographicView(
        float left, float right, float bottom, float top, float nearDistance, float farDistance);
    /// Ignored unless above 0.
    void setNearClipDistance(float nearDistance);
    /// Ignored unless above the near distance.
    void setFarClipDistance(float farDistance);
    /// Ignored unless 0 < fov < 180.
    void setFOV(float fov);
    void setAspectRatio(float aspect);
    float getFOV() const { return m_persp.fov; }
    float getNearClipDistance() const { return m_persp.nearDistance; }
    float getFarClipDistance() const { return m_persp.farDistance; }
    float getAspectRatio() const { return m_persp.aspect; }
    /// Copy the record (not NULL) without rebuilding anything.
    void setPerspParams(const klCamPerspParams* params) { m_persp = *params; }
    void setOrthoParams(const klCamOrthoParams* params) { m_ortho = *params; }
    klCamPerspParams* getPerspParams() { return &m_persp; }
    klCamOrthoParams* getOrthoParams() { return &m_ortho; }
    float getTanHalfFOV() const { return m_tanHalfFov; }
    /// Rebuilds the projection of the current type from the stored parameters.
    void _updateProjectionMatrix();
    /// 1 orthographic, any other value perspective.
    void _setProjectionType(int type);
    int _getProjectionType() const;
    klMatrix4* getProjectionMatrix() { return &m_projection; }
    /// Copies it (not NULL) and, when active, loads it into the core.
    void _setProjectionMatrix(const klMatrix4* matrix);
    /// 1 letterboxes the viewport to a centred 16:9 band; 0 gives the whole viewport back. Either
    /// sets the aspect ratio to match. Switching to the state the camera is in does nothing.
    void setWidescreenAspectState(int state);
    int getWidescreenAspectState() const { return flag(KL_CAMERA_WIDESCREEN_ASPECT); }

    // View and orientation.
    void setPosition(const klVector4* position);
    void setPosition(float x, float y, float z);
    klVector4 getPosition() const { return m_position; }
    /// w 1: a point to look at; w 0: a direction; any other w, or a zero direction, changes
    /// nothing.
    void setLookAt(const klVector4* point);
    void setLookAt(float x, float y, float z, float w);
    /// The fixed yaw axis, as given.
    void setUpVector(const klVector4* up);
    void setUpVector(float x, float y, float z);
    klVector4 getUpVector() const { return m_fixedYawAxis; }
    /// Position, up vector (normalised in place), then look-at, skipping NULL arguments: the up
    /// vector given here already orients this look-at. Looking along the up axis keeps a valid
    /// orientation.
    void setViewParams(const klVector4* position, const klVector4* lookAt, klVector4* up);
    void setViewParams(
        float px, float py, float pz, float lx, float ly, float lz, float ux, float uy, float uz);
    void setOrientation(const klQuaternion* orientation);
    klQuaternion getOrientation() const { return m_orientation; }
    void getOrientationMatrix(klMatrix4* out) const;
    /// orientation = q * orientation.
    void rotate(const klQuaternion* q);
    void rotate(float degrees, const klVector4* axis);
    void rotate(float degrees, float x, float y, float z);
    void setPitch(float degrees);
    void setYaw(float degrees);
    void setRoll(float degrees);
    /// From the orientation, not the last angles given.
    float getPitch() const { return m_orientation.getPitch(); }
    float getYaw() const { return m_orientation.getYaw(); }
    float getRoll() const { return m_orientation.getRoll(); }
    float getLastPitch() const { return m_lastPitch; }
    float getLastYaw() const { return m_lastYaw; }
    float getLastRoll() const { return m_lastRoll; }
    /// The orientation applied to (0, 0, -1).
    klVector4 getView() const;
    klVector4 getU() const { return m_u; }
    klVector4 getV() const { return m_v; }
    klVector4 getN() const { return m_n; }
    klMatrix4* getViewMatrix() { return &m_view; }
    /// Copies it (not NULL) and, when active, loads it into the core.
    void _setViewMatrix(const klMatrix4* matrix);
    /// NULL switches the reflection off.
    void setReflectionMatrix(const klMatrix4* reflection);
    klMatrix4* getReflectionMatrix() { return &m_reflection; }
    void resetViewParams();
    /// NULL for none; not owned.
    void setTarget(klObject* target);
    klObject* getTarget() const;
    void setMaxPositionValue(const klVector4* limit) { m_maxPosition = *limit; }
    void setMinPositionValue(const klVector4* limit) { m_minPosition = *limit; }
    klVector4 getMaxPositionValue() const { return m_maxPosition; }
    klVector4 getMinPositionValue() const { return m_minPosition; }

    // Movement and control.
    void movePosition(const klVector4* offset);
    void movePosition(float x, float y, float z);
    /// position += view direction * (x, y, z) component by component, scaled by the time
    /// quantum when time-based movement is on.
    void movePositionAlongDirection(float x, float y, float z);
    void movePositionAlongDirection(float d) { movePositionAlongDirection(d, d, d); }
    void movePositionAlongDirection(const klVector4* d) { movePositionAlongDirection(d->x, d->y, d->z); }
    /// Returns the step taken.
    klVector4 horizontalStrafePosition(float d);
    klVector4 verticalStrafePosition(float d);
    /// Nothing without a motion path.
    void movePositionAlongMotionPath(float t);
    void movePositionAlongMotionPath(int index);
    void initRotateByMouse(int x, int y);
    void rotateByMouse(int x, int y, float speed);
    void initRotatePositionAroundPointByMouse(float elevation, float azimuth);
    void rotatePositionAroundPointByMouse(const klVector4* point, int x, int y, float speed);
    /// Not for orthographic cameras; the last argument is not used.
    void rotatePositionAroundPoint(const klVector4* point, float elevation, float azimuth, float unused);
    void setLimitPitchAngleState(int state) { setFlag(KL_CAMERA_LIMIT_PITCH_ANGLE, state); }
    int getLimitPitchAngleState() const { return flag(KL_CAMERA_LIMIT_PITCH_ANGLE); }
    void setPitchAngleLimitValues(float maxPitch, float minPitch);
    float getMousePitch() const { return m_mousePitch; }
    void setBasedTimeMovementState(int state) { setFlag(KL_CAMERA_TIME_BASED_MOVEMENT, state); }
    int getBasedTimeMovementState() const { return flag(KL_CAMERA_TIME_BASED_MOVEMENT); }
    void setShakePositionState(int state) { setFlag(KL_CAMERA_SHAKE_POSITION, state); }
    int getShakePositionState() const { return flag(KL_CAMERA_SHAKE_POSITION); }
    /// Sets the remaining time and the delay.
    void setShakePositionDelay(float delay);
    float getShakePositionDelay() const { return m_shakeDelay; }
    float getShakeRemainingTime() const { return m_shakeRemaining; }
    void setShakeStrength(float strength) { m_shakeStrength = strength; }
    float getShakeStrength() const { return m_shakeStrength; }
    void shakePosition();

    // Frustum.
    void setFrustumCullingTestType(int type);
    int getFrustumCullingTestType() const;
    /// 1 when inside, by the test of the current type.
    int isObjectInFrustum(klObject* object);
    int isSphereInFrustum(klObject* object);
    int isBoxInFrustum(klObject* object);
    int isPointInFrustum(klObject* object);
    void _updateFrustum();
    klFrustum* getFrustum() { return &m_frustum; }

    // Viewport, rendering core, state.
    void setViewport(int x, int y, int width, int height);
    /// Not NULL.
    void setViewport(const klViewport* viewport);
    klViewport* getViewport() { return &m_viewport; }
    void setScissorTestWithViewportState(int state) { setFlag(KL_CAMERA_SCISSOR_WITH_VIEWPORT, state); }
    int getScissorTestWithViewportState() const { return flag(KL_CAMERA_SCISSOR_WITH_VIEWPORT); }
    void _setCameraActive();
    void _setCameraInactive();
    int isCameraActive() const { return flag(KL_CAMERA_ACTIVE); }
    void _activation();
    void _updateRenderingCoreMatrices();
    void _updateView();
    int isViewDirty() const { return m_viewDirty; }
    /// Saves the core's projection, view and viewport (at most 8 deep; further pushes do nothing)
    /// and takes them on. Without a core the camera's own are saved.
    void pushHardwareContext();
    /// Gives the last saved context back to the core and the camera; nothing when none is saved.
    void popHardwareContext();
    /// Saves the core's colour buffer (RGB bytes) as an image through the texture manager, whose
    /// first 2D loader plug-in that takes the file name writes it. NULL, no core or a core that
    /// reports no buffer does nothing.
    void makeScreenShot(const char* fileName);
    /// Settings, viewport, projection, view matrix, target and limits of `src`; not its position
    /// nor its orientation. NULL does nothing.
    void copy(klCamera* src);
    /// The flag word as a whole.
    void setCamBitset(const klBitset32* bits) { m_camFlags = *bits; }
    klBitset32* getCamBitset() { return &m_camFlags; }

private:
    int flag(int bit) const;
    void setFlag(int bit, int state);
    void loadProjection();
    void applyDirection(const klVector4& direction);
    void orientAlongYawAxis(const klVector4& n);
    void orientFreely(const klVector4& n);
    float scaledByTime(float d) const;
    void clampPosition();
    void releaseTarget();

    float m_tanHalfFov = 0.0f;
    klBitset32 m_camFlags;
    klVector4 m_position;
    klVector4 m_u;
    klVector4 m_v;
    klVector4 m_n;
    klMatrix4 m_projection;
    klMatrix4 m_view;
    float m_lastPitch = 0.0f;
    float m_lastYaw = 0.0f;
    float m_lastRoll = 0.0f;
    klQuaternion m_orientation;
    klFrustum m_frustum;
    // Holds the target's listing: deleting the target takes it off, which is how the camera
    // learns that it is gone.
    klObjectWatch* m_pTargetWatch = nullptr;
    klVector4 m_maxPosition {1e9f, 1e9f, 1e9f, 1.0f};
    klVector4 m_minPosition {-1e9f, -1e9f, -1e9f, 1.0f};
    klViewport m_viewport;
    klCamPerspParams m_persp;
    int m_savedWidth = 0;
    int m_savedHeight = 0;
    klCamOrthoParams m_ortho;
    float m_shakeRemaining = 10.0f;
    float m_shakeDelay = 10.0f;
    float m_shakeStrength = 0.5f;
    int m_previousMouseX = 0;
    int m_previousMouseY = 0;
    float m_orbitAzimuth = 0.0f;
    float m_orbitElevation = 0.0f;
    float m_maxPitch = 80.0f;
    float m_minPitch = -80.0f;
    float m_mousePitch = 0.0f;
    klVector4 m_fixedYawAxis {0.0f, 1.0f, 0.0f, 1.0f};
    klMatrix4 m_reflection;
    klStack m_contexts;
    int m_viewDirty = 1;
    float m_infiniteEpsilon = 1e-5f;
    int m_attribsSaved = 0;
    klMatrix4 m_savedProjection;
    klMatrix4 m_savedView;
    klViewport m_savedViewport;
    klCamPerspParams m_savedPersp;
    klCamOrthoParams m_savedOrtho;
};
