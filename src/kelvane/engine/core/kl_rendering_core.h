#pragma once

#include <kelvane/engine/core/kl_rendering_core_operations.h>
#include <kelvane/engine/plugin/kl_plugin.h>
#include <kelvane/kernel/kl_bitset32.h>

#include <cstdint>

struct klAxisAlignedBoundingBox;
class klHardwareCaps;
class klLightData;
class klLinkedList;
class klMaterial;
class klMatrix4;
class klMeshData;
class klRGBAFloatColor;
class klRenderStateData;
class klRenderingCoreContext;
class klTextureContext;
class klVector4;
class klVectorFieldVertex;
class klVertex;
class klViewport;
class klWindowRenderingContext;
struct klMeshFace;

/// The rendering back end: every frame, state, matrix, light, material, texture, font, mesh,
/// GPU-program and window-context operation of the kernel goes through it. A real core is a
/// plug-in of type `KL_PLUGIN_TYPE_RENDERING_CORE`; the kernel carries only the NULL core.
///
/// The core reads the records it is handed field by field and keeps no pointer to them beyond
/// the call, except the texture contexts and mesh records whose hardware objects it makes.
///
/// Codes: a state argument is a KL_RENDER_STATE; comparison, stencil-operation and blending
/// codes are the KL_CMP_*, KL_STENCIL_* and KL_BLEND_* constants of kl_render_state.h.
/// `_setFaceCullingMode` keeps its name for the binary interface, but what it receives is a
/// depth comparison code (KL_CMP_*), not a culling mode.
///
/// Matrices: `_activeCurrentViewMatrix()` makes the current view matrix the model-view matrix;
/// `_setModelMatrix(m)` multiplies `m` onto the current model-view matrix, so two calls in a
/// row give view x first x second; `_getViewMatrix` and `_setViewMatrix` save and restore the
/// view.
class KL_API klRenderingCore : public klPlugin {
public:
    /// A core that is destroyed while it is the current or the started one leaves NULL there,
    /// so that nothing points at a released core.
    ~klRenderingCore() override;

    /// The current core, or NULL before any core was made. A concrete core makes itself the
    /// current one in its constructor; the kernel never sets it for a plug-in core.
    static klRenderingCore* getInstance() { return m_pInstance; }

    static klRenderingCore* m_pInstance;

#define KL_DECLARE_CORE_OPERATION(result, name, parameters, arguments, nullAnswer)                           \
    virtual result name parameters = 0;
    KL_RENDERING_CORE_OPERATIONS(KL_DECLARE_CORE_OPERATION)
#undef KL_DECLARE_CORE_OPERATION
};

/// The core that `KelvaneEngine::createRenderingCore` started, for the renderers' fast access.
extern KL_API klRenderingCore* g_pRenderingCore;
