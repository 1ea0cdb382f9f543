#include "kl_rendering_core_opengl.h"

// pending
void klRenderingCoreOpenGL::_clearDepthBuffer(float depth) { }

// pending
void klRenderingCoreOpenGL::_clearColorBuffer(float r, float g, float b, float a) { }

// pending
void klRenderingCoreOpenGL::_clearStencilBuffer(std::uint32_t value) { }

// pending
void klRenderingCoreOpenGL::_clearDepthStencilBuffers(float depth, std::uint32_t stencil) { }

// pending
void klRenderingCoreOpenGL::_enable(int state) { }

// pending
void klRenderingCoreOpenGL::_disable(int state) { }

// pending
int klRenderingCoreOpenGL::_isEnabled(int state)
{
    return 1;
}

// pending
void klRenderingCoreOpenGL::_setDepthTestFunction(int comparison) { }

// pending
void klRenderingCoreOpenGL::_setViewMatrix(const klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_getViewMatrix(klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_getTransposeModelViewMatrix(klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_activeCurrentViewMatrix() { }

// pending
void klRenderingCoreOpenGL::_setProjectionMatrix(const klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_activeCurrentProjectionMatrix() { }

// pending
void klRenderingCoreOpenGL::_getProjectionMatrix(klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_setModelMatrix(const klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_concatWithCurrentViewMatrix(const klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_setModelViewMatrix(const klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_getModelViewMatrix(klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_getTextureMatrix(klMatrix4* matrix, int unit) { }

// pending
void klRenderingCoreOpenGL::_setTextureMatrix(const klMatrix4* matrix, int unit) { }

// pending
void klRenderingCoreOpenGL::_setTextureMatrixToIdentity(int unit) { }

// pending
void klRenderingCoreOpenGL::_setViewport(const klViewport* viewport) { }

// pending
void klRenderingCoreOpenGL::_getViewport(klViewport* viewport) { }

// pending
void klRenderingCoreOpenGL::_getViewportScalingMatrix(klMatrix4* matrix) { }

// pending
void klRenderingCoreOpenGL::_setOrthographicProjection(
    float left, float right, float bottom, float top, float nearDepth, float farDepth)
{
}

// pending
void klRenderingCoreOpenGL::_setPerspectiveProjection(
    float fovY, float aspect, float nearDepth, float farDepth)
{
}

// pending
void klRenderingCoreOpenGL::_setViewOrtho() { }

// pending
void klRenderingCoreOpenGL::_setShadingMode(int mode) { }

// pending
void klRenderingCoreOpenGL::_setGlobalAmbientLight(float r, float g, float b) { }

// pending
void klRenderingCoreOpenGL::_enableLight(const klLightData* light) { }

// pending
void klRenderingCoreOpenGL::_disableLight(const klLightData* light) { }

// pending
void klRenderingCoreOpenGL::_disableAllLights() { }

// pending
void klRenderingCoreOpenGL::_updateLight(const klLightData* light) { }

// pending
int klRenderingCoreOpenGL::_isLightAddingPossible()
{
    return 0;
}

// pending
void klRenderingCoreOpenGL::_zeroLightColor(int light) { }

// pending
void klRenderingCoreOpenGL::_restoreLightColor(int light) { }

// pending
void klRenderingCoreOpenGL::_setMaterial(const klMaterial* material) { }

// pending
void klRenderingCoreOpenGL::_setAlphaTestFunction(int comparison, float reference) { }

// pending
void klRenderingCoreOpenGL::_setBlendingFactors(int source, int destination) { }

// pending
void klRenderingCoreOpenGL::_setFaceCullingMode(int depthComparison) { }

// pending
void klRenderingCoreOpenGL::_setDepthRange(float nearDepth, float farDepth) { }

// pending
void klRenderingCoreOpenGL::_setStencilMask(std::uint32_t mask) { }

// pending
void klRenderingCoreOpenGL::_setStencilTestFunction(
    int comparison, std::uint32_t reference, std::uint32_t mask)
{
}

// pending
void klRenderingCoreOpenGL::_setStencilTestOperation(int fail, int depthFail, int pass) { }

// pending
void klRenderingCoreOpenGL::_setStencilTestTwoSidesOperation(int face, int fail, int depthFail, int pass) { }

// pending
void klRenderingCoreOpenGL::_setPolygonRenderingMode(int mode) { }

// pending
void klRenderingCoreOpenGL::_setFogParameters(
    int mode, float start, float end, float density, const klRGBAFloatColor* color)
{
}

// pending
void klRenderingCoreOpenGL::_pushRenderStates() { }

// pending
void klRenderingCoreOpenGL::_popRenderStates() { }

// pending
void klRenderingCoreOpenGL::_setDepthBias(float factor, float units) { }

// pending
void klRenderingCoreOpenGL::_project2DViewportPositionIn3DWorldSpace(
    const klVector4* position, klVector4* result)
{
}

// pending
void klRenderingCoreOpenGL::_project2DViewportPositionIn3DWorldSpace(
    float x, float y, float* outX, float* outY, float* outZ)
{
}

// pending
void klRenderingCoreOpenGL::_project3DPositionIn2DViewport(const klVector4* position, klVector4* result) { }

// pending
void klRenderingCoreOpenGL::_project3DPositionIn2DViewport(
    float x, float y, float* outX, float* outY, float* outZ)
{
}

// pending
void klRenderingCoreOpenGL::_setUserClipPlane(int plane, const float* equation) { }

// pending
void klRenderingCoreOpenGL::_applyRenderingStates(const klRenderStateData* states, klBitset32 groups) { }
