/*
 * Carries the core's fixed-function state calls to OpenGL through one shared cache, `m_state`.
 * Setters typically store the new value in the cache and then call one of its send methods; these
 * take no arguments, so storing has to come first. The matrix and viewport getters and the
 * projection helpers work from the cache, and only the depth under a pixel is read back from
 * OpenGL. View, projection and model-view are separate matrices, and setting the view restarts the
 * model-view, so the view must be set before the model matrices that build on it.
 */
#include "kl_rendering_core_opengl.h"

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vector4.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/view/kl_light_data.h>

#include <cmath>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// The screen projection of `_setViewOrtho` keeps everything a 2D object may put in depth.
constexpr float kViewOrthoDepth = 10000.0f;

// A column-major product with the full homogeneous result, where klMatrix4's own divides.
std::array<float, 4> transform(const klMatrix4& m, float x, float y, float z, float w)
{
    // The translation in elements 12 to 14 is scaled by `w`, so a point passes 1. The resulting w
    // is returned undivided, which lets callers test it for zero before dividing.
    return {m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12] * w,
        m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13] * w,
        m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14] * w,
        m.m[3] * x + m.m[7] * y + m.m[11] * z + m.m[15] * w};
}

klMatrix4 orthographic(float left, float right, float bottom, float top, float nearDepth, float farDepth)
{
    // A new matrix is the identity, so only the entries that differ are written, and element 15
    // stays 1. For -400 to 400 across, m[0] is 2 / 800 = 0.0025 and m[12] is 0, so x = 400 lands
    // on 1. The callers make sure that no two opposite bounds are equal, as each difference is a
    // divisor.
    klMatrix4 p;
    p.m[0] = 2.0f / (right - left);
    p.m[5] = 2.0f / (top - bottom);
    p.m[10] = -2.0f / (farDepth - nearDepth);
    p.m[12] = -(right + left) / (right - left);
    p.m[13] = -(top + bottom) / (top - bottom);
    p.m[14] = -(farDepth + nearDepth) / (farDepth - nearDepth);
    return p;
}

} // namespace

// --- Clears -------------------------------------------------------------------------------------

void klRenderingCoreOpenGL::_clearDepthBuffer(float depth)
{
    // The mask selects the depth buffer alone; the colour and stencil arguments are only fillers.
    m_state.clear(GL_DEPTH_BUFFER_BIT, {}, depth, 0);
}

void klRenderingCoreOpenGL::_clearColorBuffer(float r, float g, float b, float a)
{
    m_state.clear(GL_COLOR_BUFFER_BIT, {r, g, b, a}, 1.0f, 0);
}

void klRenderingCoreOpenGL::_clearStencilBuffer(std::uint32_t value)
{
    // Dropping the top bit keeps the value from turning negative as a GLint: 0xFFFFFFFF becomes
    // 0x7FFFFFFF, and the low bits that a stencil buffer holds are unchanged.
    m_state.clear(GL_STENCIL_BUFFER_BIT, {}, 1.0f, static_cast<GLint>(value & 0x7FFFFFFFu));
}

void klRenderingCoreOpenGL::_clearDepthStencilBuffers(float depth, std::uint32_t stencil)
{
    m_state.clear(
        GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, {}, depth, static_cast<GLint>(stencil & 0x7FFFFFFFu));
}

// --- Switches -----------------------------------------------------------------------------------

void klRenderingCoreOpenGL::_enable(int state)
{
    m_state.setSwitch(state, true);
    // Vertical sync needs a call of its own besides the recorded switch.
    if (state == KL_RENDER_STATE_VERTICAL_SYNC)
        _setVerticalSyncState(1);
}

void klRenderingCoreOpenGL::_disable(int state)
{
    m_state.setSwitch(state, false);
    if (state == KL_RENDER_STATE_VERTICAL_SYNC)
        _setVerticalSyncState(0);
}

int klRenderingCoreOpenGL::_isEnabled(int state)
{
    return m_state.isSwitchOn(state);
}

void klRenderingCoreOpenGL::_applyRenderingStates(const klRenderStateData* states, klBitset32 groups)
{
    if (states == nullptr)
        return;
    m_state.applyRecord(*states, groups);
    // Without the texturing group, or with texturing off in the record, the units stay as
    // `applyRecord` left them.
    if (groups.isSet(KL_RENDER_STATE_GROUP_TEXTURING) == 0
        || states->m_states[KL_RENDER_STATE_TEXTURING] == 0)
        return;
    // Units are used from 0 up: the first one switched off or without a texture ends them, and
    // the units after it are switched off too, whatever an earlier record left there.
    int unit = 0;
    // With textures on units 0, 1 and 3 but none on 2, units 0 and 1 are used and the loop stops
    // at 2, so the texture of unit 3 is not.
    for (; unit < KL_RENDER_STATE_TEXTURE_UNITS; ++unit) {
        klTextureContext* context = states->m_textureUnits[unit].m_context;
        if (states->m_states[klTextureUnitRenderState(unit)] == 0 || context == nullptr)
            break;
        // Written straight into the cached switches, without `setSwitch`, before the context is
        // put on the unit.
        m_state.m_states.m_switches[klTextureUnitRenderState(unit)] = 1;
        // Uploaded on first use; target, function, coordinate generation and matrix from the context.
        m_textures.useOnUnit(m_state, unit, context);
    }
    // Carries on at the unit that ended the first loop, so that one is switched off as well; if
    // all units are in use, nothing is left to do.
    for (; unit < KL_RENDER_STATE_TEXTURE_UNITS; ++unit)
        m_state.setSwitch(klTextureUnitRenderState(unit), false);
}

void klRenderingCoreOpenGL::_pushRenderStates()
{
    m_state.pushRenderStates();
}

void klRenderingCoreOpenGL::_popRenderStates()
{
    m_state.popRenderStates();
}

// --- Tests and their functions ----------------------------------------------------------------

void klRenderingCoreOpenGL::_setDepthTestFunction(int comparison)
{
    m_state.m_states.m_depthFunction = comparison;
    m_state.sendDepthFunction();
}

// The kernel hands this one the depth comparison, not a culling mode.
void klRenderingCoreOpenGL::_setFaceCullingMode(int depthComparison)
{
    _setDepthTestFunction(depthComparison);
}

void klRenderingCoreOpenGL::_setAlphaTestFunction(int comparison, float reference)
{
    m_state.m_states.m_alphaFunction = comparison;
    // Comparison and reference are both stored before the single send, so the new comparison never
    // goes out with the old reference.
    m_state.m_states.m_alphaReference = reference;
    m_state.sendAlphaTest();
}

void klRenderingCoreOpenGL::_setBlendingFactors(int source, int destination)
{
    m_state.m_states.m_blendSource = source;
    m_state.m_states.m_blendDestination = destination;
    m_state.sendBlending();
}

void klRenderingCoreOpenGL::_setStencilMask(std::uint32_t mask)
{
    // Limits which stencil bits are written; the mask of `_setStencilTestFunction` is a separate
    // value that only affects the comparison.
    m_state.m_states.m_stencilWriteMask = mask;
    m_state.sendStencilWriteMask();
}

void klRenderingCoreOpenGL::_setStencilTestFunction(
    int comparison, std::uint32_t reference, std::uint32_t mask)
{
    m_state.m_states.m_stencilFunction = comparison;
    m_state.m_states.m_stencilReference = reference;
    // OpenGL applies this mask to the reference and to the stored value before comparing: with
    // mask 0x0F, a reference of 0x13 compares as 0x03.
    m_state.m_states.m_stencilMask = mask;
    m_state.sendStencilFunction();
}

void klRenderingCoreOpenGL::_setStencilTestOperation(int fail, int depthFail, int pass)
{
    m_state.m_states.m_stencilOperations = {fail, depthFail, pass};
    m_state.sendStencilOperations();
}

void klRenderingCoreOpenGL::_setStencilTestTwoSidesOperation(int face, int fail, int depthFail, int pass)
{
    // Any face other than KL_FACE_FRONT changes the second entry. These pairs are stored apart
    // from the single set of `_setStencilTestOperation`, though both go out through the same send.
    m_state.m_states.m_twoSidedOperations[face == KL_FACE_FRONT ? 0 : 1] = {fail, depthFail, pass};
    m_state.sendStencilOperations();
}

// --- Rasterisation ------------------------------------------------------------------------------

void klRenderingCoreOpenGL::_setPolygonRenderingMode(int mode)
{
    m_state.m_states.m_polygonMode = mode;
    m_state.sendPolygonMode();
}

void klRenderingCoreOpenGL::_setShadingMode(int mode)
{
    m_state.m_states.m_shadingMode = mode;
    m_state.sendShadingMode();
}

void klRenderingCoreOpenGL::_setDepthRange(float nearDepth, float farDepth)
{
    // The stored range is also what `_getViewport` reports and what the projection helpers use to
    // convert depths.
    m_state.m_states.m_depthNear = nearDepth;
    m_state.m_states.m_depthFar = farDepth;
    m_state.sendDepthRange();
}

void klRenderingCoreOpenGL::_setDepthBias(float factor, float units)
{
    m_state.m_states.m_polygonOffsetFactor = factor;
    m_state.m_states.m_polygonOffsetUnits = units;
    m_state.sendPolygonOffset();
}

void klRenderingCoreOpenGL::_setUserClipPlane(int plane, const float* equation)
{
    m_state.setClipPlane(plane, equation);
}

void klRenderingCoreOpenGL::_setFogParameters(
    int mode, float start, float end, float density, const klRGBAFloatColor* color)
{
    klGLRenderStates& s = m_state.m_states;
    s.m_fogMode = mode;
    s.m_fogStart = start;
    s.m_fogEnd = end;
    s.m_fogDensity = density;
    // A null colour keeps the previous fog colour while the other parameters change.
    if (color != nullptr)
        s.m_fogColor = {color->r, color->g, color->b, color->a};
    m_state.sendFog();
}

// --- Matrices -----------------------------------------------------------------------------------

void klRenderingCoreOpenGL::_setViewMatrix(const klMatrix4* matrix)
{
    if (matrix == nullptr)
        return;
    // Stored before the lights are sent again, since they have to be placed with the new view.
    m_state.m_view = *matrix;
    // A second view in one frame (a cube-map face, a mirror) lights the scene from where its
    // lights stand, not from where the first view saw them.
    m_state.resendLightsForView();
    _activeCurrentViewMatrix();
}

void klRenderingCoreOpenGL::_getViewMatrix(klMatrix4* matrix)
{
    if (matrix != nullptr)
        *matrix = m_state.m_view;
}

void klRenderingCoreOpenGL::_getTransposeModelViewMatrix(klMatrix4* matrix)
{
    if (matrix == nullptr)
        return;
    *matrix = m_state.m_modelView;
    // Transposes the caller's copy; the cached model-view keeps its column order.
    matrix->transpose();
}

void klRenderingCoreOpenGL::_activeCurrentViewMatrix()
{
    // Starts the model-view afresh from the view, dropping any model matrix applied since.
    m_state.m_modelView = m_state.m_view;
    m_state.loadMatrix(GL_MODELVIEW, m_state.m_modelView);
}

void klRenderingCoreOpenGL::_setProjectionMatrix(const klMatrix4* matrix)
{
    if (matrix == nullptr)
        return;
    m_state.m_projection = *matrix;
    m_state.loadMatrix(GL_PROJECTION, m_state.m_projection);
}

void klRenderingCoreOpenGL::_activeCurrentProjectionMatrix()
{
    // Sends the stored projection again without changing it.
    m_state.loadMatrix(GL_PROJECTION, m_state.m_projection);
}

void klRenderingCoreOpenGL::_getProjectionMatrix(klMatrix4* matrix)
{
    if (matrix != nullptr)
        *matrix = m_state.m_projection;
}

void klRenderingCoreOpenGL::_setModelMatrix(const klMatrix4* matrix)
{
    if (matrix == nullptr)
        return;
    // Multiplies into the current model-view, so successive calls accumulate until the view is
    // activated again; `_concatWithCurrentViewMatrix` starts from the view each time instead.
    m_state.m_modelView *= *matrix;
    m_state.loadMatrix(GL_MODELVIEW, m_state.m_modelView);
}

void klRenderingCoreOpenGL::_concatWithCurrentViewMatrix(const klMatrix4* matrix)
{
    if (matrix == nullptr)
        return;
    // Replaces any earlier model matrix, so objects can be drawn one after another without
    // restoring the view in between.
    m_state.m_modelView = m_state.m_view * *matrix;
    m_state.loadMatrix(GL_MODELVIEW, m_state.m_modelView);
}

void klRenderingCoreOpenGL::_setModelViewMatrix(const klMatrix4* matrix)
{
    if (matrix == nullptr)
        return;
    // Takes the matrix as the complete model-view. The cached view stays as it was, so the
    // projection helpers, which use the view, are unaffected.
    m_state.m_modelView = *matrix;
    m_state.loadMatrix(GL_MODELVIEW, m_state.m_modelView);
}

void klRenderingCoreOpenGL::_getModelViewMatrix(klMatrix4* matrix)
{
    if (matrix != nullptr)
        *matrix = m_state.m_modelView;
}

void klRenderingCoreOpenGL::_getTextureMatrix(klMatrix4* matrix, int unit)
{
    if (matrix != nullptr)
        *matrix = m_state.textureMatrix(unit);
}

void klRenderingCoreOpenGL::_setTextureMatrix(const klMatrix4* matrix, int unit)
{
    if (matrix != nullptr)
        m_state.loadTextureMatrix(unit, *matrix);
}

void klRenderingCoreOpenGL::_setTextureMatrixToIdentity(int unit)
{
    // A default-constructed klMatrix4 is the identity.
    m_state.loadTextureMatrix(unit, klMatrix4());
}

// --- Viewport and projections -----------------------------------------------------------------

// The viewport's own depth range is not taken: records fill it with zeros, and the depth range
// is `_setDepthRange`'s.
void klRenderingCoreOpenGL::_setViewport(const klViewport* viewport)
{
    if (viewport == nullptr)
        return;
    m_state.setViewport(viewport->m_x, viewport->m_y, viewport->m_width, viewport->m_height);
}

void klRenderingCoreOpenGL::_getViewport(klViewport* viewport)
{
    if (viewport == nullptr)
        return;
    // Answered from the cached rectangle, with the depth range last stored in the render states,
    // so the depths given to `_setViewport` do not come back here.
    const int* v = m_state.m_viewport;
    viewport->set(v[0], v[1], v[2], v[3], m_state.m_states.m_depthNear, m_state.m_states.m_depthFar);
}

// Window coordinates from clip coordinates, mirrored in x: x = width - S.x and y = S.y then give
// the pixel counted from the top left that the scene's picking rays start from.
void klRenderingCoreOpenGL::_getViewportScalingMatrix(klMatrix4* matrix)
{
    if (matrix == nullptr)
        return;
    // Halved as the picking rays halve them, in whole pixels.
    const int halfWidthPixels = m_state.m_viewport[2] / 2;
    // Integer division drops an odd pixel: a height of 601 gives 300, not 300.5.
    const int halfHeightPixels = m_state.m_viewport[3] / 2;
    const auto halfWidth = static_cast<float>(halfWidthPixels);
    const auto halfHeight = static_cast<float>(halfHeightPixels);
    *matrix = klMatrix4();
    // For a width of 800, x = 0.5 gives S.x = 400 - 200 = 200, and 800 - 200 = 600 is the pixel
    // from the left. Likewise y = 1, the top edge, gives 0.
    matrix->m[0] = -halfWidth;
    matrix->m[5] = -halfHeight;
    // Together with element 14 this maps depth from -1..1 to 0..1, whatever range `_setDepthRange`
    // has set.
    matrix->m[10] = 0.5f;
    matrix->m[12] = halfWidth;
    matrix->m[13] = halfHeight;
    matrix->m[14] = 0.5f;
}

void klRenderingCoreOpenGL::_setOrthographicProjection(
    float left, float right, float bottom, float top, float nearDepth, float farDepth)
{
    // Each pair is a divisor in the matrix; equal bounds leave the current projection in place.
    if (left == right || bottom == top || nearDepth == farDepth)
        return;
    const klMatrix4 projection = orthographic(left, right, bottom, top, nearDepth, farDepth);
    _setProjectionMatrix(&projection);
}

void klRenderingCoreOpenGL::_setPerspectiveProjection(
    float fovY, float aspect, float nearDepth, float farDepth)
{
    // `fovY` is the full vertical angle in degrees, so it is halved before the conversion to
    // radians.
    const float tanHalf = std::tan(fovY * 0.5f * kDegreesToRadians);
    if (tanHalf == 0.0f || aspect == 0.0f || nearDepth == farDepth)
        return;
    klMatrix4 p;
    const float f = 1.0f / tanHalf;
    // With 90 degrees `f` is 1, and an aspect of 2 gives m[0] = 0.5, so twice as much is seen
    // across as up.
    p.m[0] = f / aspect;
    p.m[5] = f;
    p.m[10] = (farDepth + nearDepth) / (nearDepth - farDepth);
    // Puts -z into the clip w, so the later division shrinks what is far away; element 15 must
    // then lose the 1 it has from the identity. With depths 1 and 100, z = -1 ends at -1 and z =
    // -100 at 1.
    p.m[11] = -1.0f;
    p.m[14] = 2.0f * farDepth * nearDepth / (nearDepth - farDepth);
    p.m[15] = 0.0f;
    _setProjectionMatrix(&p);
}

void klRenderingCoreOpenGL::_setViewOrtho()
{
    // Halved as floats, unlike in `_getViewportScalingMatrix`, so an odd width keeps its half
    // pixel and one unit stays exactly one pixel.
    const float halfWidth = static_cast<float>(m_state.m_viewport[2]) * 0.5f;
    const float halfHeight = static_cast<float>(m_state.m_viewport[3]) * 0.5f;
    // An empty viewport would make the bounds equal, so projection and view are both left alone.
    if (halfWidth <= 0.0f || halfHeight <= 0.0f)
        return;
    // The origin lies in the middle of the viewport with y pointing up: at 800 by 600, x runs from
    // -400 to 400 and y from -300 to 300.
    const klMatrix4 projection
        = orthographic(-halfWidth, halfWidth, -halfHeight, halfHeight, -kViewOrthoDepth, kViewOrthoDepth);
    _setProjectionMatrix(&projection);
    const klMatrix4 identity;
    // Replaces the cached view, and with it the model-view. Neither the old view nor the old
    // projection is saved here, so a caller that needs them back must read them beforehand.
    _setViewMatrix(&identity);
}

// --- Projecting between world space and the viewport -------------------------------------------

void klRenderingCoreOpenGL::_project3DPositionIn2DViewport(const klVector4* position, klVector4* result)
{
    if (position == nullptr || result == nullptr)
        return;
    // Uses the view and not the model-view, so the position is taken in world space whatever model
    // matrix is loaded. Its own w is ignored and 1 is used.
    const std::array<float, 4> clip
        = transform(m_state.m_projection * m_state.m_view, position->x, position->y, position->z, 1.0f);
    // Such a point lies in the plane of the eye and has no place on the screen; `result` is left
    // untouched.
    if (clip[3] == 0.0f)
        return;
    const int* v = m_state.m_viewport;
    const klGLRenderStates& s = m_state.m_states;
    const float depth = (clip[2] / clip[3] + 1.0f) * 0.5f;
    // In a viewport 800 wide starting at 0, a divided x of 0.5 gives 800 * 1.5 * 0.5 = 600. Both x
    // and y count from the lower left, as OpenGL's window coordinates do.
    result->x = static_cast<float>(v[0]) + static_cast<float>(v[2]) * (clip[0] / clip[3] + 1.0f) * 0.5f;
    result->y = static_cast<float>(v[1]) + static_cast<float>(v[3]) * (clip[1] / clip[3] + 1.0f) * 0.5f;
    // Spreads the 0..1 depth over the current depth range, so it can be compared with values in
    // the depth buffer.
    result->z = s.m_depthNear + depth * (s.m_depthFar - s.m_depthNear);
    result->w = 1.0f;
}

void klRenderingCoreOpenGL::_project3DPositionIn2DViewport(
    float x, float y, float* outX, float* outY, float* outZ)
{
    // This form has no z, so it projects points of the world plane z = 0.
    const klVector4 position(x, y, 0.0f, 1.0f);
    klVector4 result;
    _project3DPositionIn2DViewport(&position, &result);
    // Each output is optional; a null pointer skips just that value.
    if (outX != nullptr)
        *outX = result.x;
    if (outY != nullptr)
        *outY = result.y;
    if (outZ != nullptr)
        *outZ = result.z;
}

// Window coordinates (x from the left, y from the bottom, z the depth) back to world space.
void klRenderingCoreOpenGL::_project2DViewportPositionIn3DWorldSpace(
    const klVector4* position, klVector4* result)
{
    if (position == nullptr || result == nullptr)
        return;
    const int* v = m_state.m_viewport;
    const klGLRenderStates& s = m_state.m_states;
    // Width, height and the depth span are divisors below; if one is unusable, `result` keeps its
    // old content.
    if (v[2] <= 0 || v[3] <= 0 || s.m_depthFar == s.m_depthNear)
        return;
    // Undoes the viewport step of `_project3DPositionIn2DViewport`: x = 600 in a viewport 800 wide
    // gives 2 * 600 / 800 - 1 = 0.5.
    const float nx = 2.0f * (position->x - static_cast<float>(v[0])) / static_cast<float>(v[2]) - 1.0f;
    const float ny = 2.0f * (position->y - static_cast<float>(v[1])) / static_cast<float>(v[3]) - 1.0f;
    const float nz = 2.0f * (position->z - s.m_depthNear) / (s.m_depthFar - s.m_depthNear) - 1.0f;
    klMatrix4 toWorld = m_state.m_projection * m_state.m_view;
    // Inverts in place, so the local product is turned around and the cached matrices stay as they
    // are.
    toWorld.inverse();
    const std::array<float, 4> world = transform(toWorld, nx, ny, nz, 1.0f);
    if (world[3] == 0.0f)
        return;
    // The inverse of a perspective projection gives a w other than 1, so the division is needed to
    // get back to world units.
    result->x = world[0] / world[3];
    result->y = world[1] / world[3];
    result->z = world[2] / world[3];
    result->w = 1.0f;
}

// The depth comes from the depth buffer under the pixel.
void klRenderingCoreOpenGL::_project2DViewportPositionIn3DWorldSpace(
    float x, float y, float* outX, float* outY, float* outZ)
{
    // This value, the far end of the default range, is kept if the read fails, as it does without
    // a depth buffer.
    GLfloat depth = 1.0f;
    glReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // The read used whole pixels, but the unprojection keeps the fractions of x and y. The depth
    // has to come from the scene drawn with the cached view, projection and viewport, or the point
    // will not match it.
    const klVector4 position(x, y, depth, 1.0f);
    klVector4 result;
    _project2DViewportPositionIn3DWorldSpace(&position, &result);
    if (outX != nullptr)
        *outX = result.x;
    if (outY != nullptr)
        *outY = result.y;
    if (outZ != nullptr)
        *outZ = result.z;
}

// --- Lights and material ------------------------------------------------------------------------

void klRenderingCoreOpenGL::_setGlobalAmbientLight(float r, float g, float b)
{
    m_state.m_globalAmbient = {r, g, b};
    m_state.sendGlobalAmbient();
}

void klRenderingCoreOpenGL::_enableLight(const klLightData* light)
{
    // Lights are named by their data record here, whereas `_zeroLightColor` and
    // `_restoreLightColor` take a number.
    m_state.enableLight(light);
}

void klRenderingCoreOpenGL::_disableLight(const klLightData* light)
{
    m_state.disableLight(light);
}

void klRenderingCoreOpenGL::_disableAllLights()
{
    m_state.disableAllLights();
}

void klRenderingCoreOpenGL::_updateLight(const klLightData* light)
{
    m_state.updateLight(light);
}

int klRenderingCoreOpenGL::_isLightAddingPossible()
{
    return m_state.isLightAddingPossible() ? 1 : 0;
}

void klRenderingCoreOpenGL::_zeroLightColor(int light)
{
    // Only a flag is passed, which `_restoreLightColor` takes back, so the caller need not supply
    // the colour again.
    m_state.setLightColorZeroed(light, true);
}

void klRenderingCoreOpenGL::_restoreLightColor(int light)
{
    m_state.setLightColorZeroed(light, false);
}

void klRenderingCoreOpenGL::_setMaterial(const klMaterial* material)
{
    // A null material leaves the current one in force.
    if (material != nullptr)
        m_state.setMaterial(*material);
}
