#pragma once

#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/render/view/kl_light_data.h>

#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

class klMaterial;

/// Light types of `klLightData::m_type`.
inline constexpr int KL_GL_LIGHT_POINT = 1;
inline constexpr int KL_GL_LIGHT_SPOT = 2;
inline constexpr int KL_GL_LIGHT_DIRECTIONAL = 3;

/// Fog modes of `_setFogParameters`: linear between start and end, exponential and squared
/// exponential by density. Any other mode is taken as linear.
inline constexpr int KL_GL_FOG_LINEAR = 1;
inline constexpr int KL_GL_FOG_EXP = 2;
inline constexpr int KL_GL_FOG_EXP2 = 3;

/// How many lights and user clip planes the fixed pipeline offers at least.
inline constexpr int KL_GL_MAX_LIGHTS = 8;
inline constexpr int KL_GL_MAX_CLIP_PLANES = 6;

/// A value as the driver was last sent it. It counts as known only within the generation it was
/// sent in, so that forgetting everything at once costs one increment.
template <typename T> class klGLSent {
public:
    /// True when `value` is not what the driver is known to hold; it is then taken as sent.
    bool change(const T& value, std::uint32_t generation)
    {
        if (m_generation == generation && m_value == value)
            return false;
        m_value = value;
        m_generation = generation;
        return true;
    }
    bool known(std::uint32_t generation) const { return m_generation == generation; }
    /// Whether a value was ever sent, in any generation.
    bool everSent() const { return m_generation != 0; }
    const T& value() const { return m_value; }

private:
    T m_value {};
    std::uint32_t m_generation = 0;
};

/// The render states as the kernel set them, in its own codes (KL_RENDER_STATE switches,
/// KL_CMP_*, KL_STENCIL_*, KL_BLEND_*, ...). A new record holds what a fresh OpenGL context
/// has, so the two agree before anything is sent. `_pushRenderStates` saves a copy of it.
struct klGLRenderStates {
    klGLRenderStates();

    int m_switches[KL_RENDER_STATE_COUNT] = {};
    int m_depthFunction = KL_CMP_LESS;
    int m_cullingMode = KL_FACE_CULLING_BACK;
    int m_polygonMode = KL_POLYGON_FILLED;
    int m_shadingMode = KL_INTERPOLATION_SMOOTH;
    float m_polygonOffsetFactor = 0.0f;
    float m_polygonOffsetUnits = 0.0f;
    int m_blendSource = KL_BLEND_ONE;
    int m_blendDestination = KL_BLEND_ZERO;
    int m_alphaFunction = KL_CMP_ALWAYS;
    float m_alphaReference = 0.0f;
    int m_stencilFunction = KL_CMP_ALWAYS;
    std::uint32_t m_stencilReference = 0;
    std::uint32_t m_stencilMask = KL_ALL_STENCIL_BITS;
    std::uint32_t m_stencilWriteMask = KL_ALL_STENCIL_BITS;
    /// Fail, depth-fail, pass.
    std::array<int, 3> m_stencilOperations = {KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_KEEP};
    /// KL_FACE_FRONT, then KL_FACE_BACK; used while two-sided stencil is on.
    std::array<int, 3> m_twoSidedOperations[2] = {{KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_KEEP},
        {KL_STENCIL_KEEP, KL_STENCIL_KEEP, KL_STENCIL_KEEP}};
    float m_lineSize = 1.0f;
    float m_pointSize = 1.0f;
    float m_depthNear = 0.0f;
    float m_depthFar = 1.0f;
    int m_fogMode = KL_GL_FOG_EXP;
    float m_fogStart = 0.0f;
    float m_fogEnd = 1.0f;
    float m_fogDensity = 1.0f;
    std::array<float, 4> m_fogColor = {0.0f, 0.0f, 0.0f, 0.0f};
};

/// The driver state that the core last sent, so that a call which would set what the driver has
/// already is never made, and the render states, matrices and lights as the kernel set them.
/// Every part of the core goes through it for switches, texture units, bindings and the current
/// program.
///
/// After anything changes the driver's state behind its back, `forget()` makes the next call of
/// each kind go through. After another context is made current, `resend()` gives that context
/// the state the core holds, so that all contexts behave as one.
class klGLStateCache {
public:
    /// Forgets what was sent: the next call of each kind reaches the driver. Sends nothing, so
    /// it is safe without a current context.
    void forget();
    /// Forgets, then sends the whole state the core holds: switches, tests, matrices, viewport,
    /// lights, material, fog, texture units and bindings. Needs a current context.
    void resend();
    /// Grows by one at every `forget()` and `resend()`, so that state kept elsewhere (the
    /// meshes' vertex arrays, the units' texture environment and coordinate generation) knows
    /// when the driver's may differ from what it last sent.
    std::uint32_t generation() const { return m_generation; }

    // --- Switches ---------------------------------------------------------------------------

    /// glEnable or glDisable of `capability`, when it is not in that state already. Texture
    /// targets and coordinate generation are those of the active unit (see `setUnitCapability`).
    void setCapability(GLenum capability, bool on);
    /// Per unit: GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP and GL_TEXTURE_GEN_S to _Q. A texture
    /// target reaches the driver switched on only while texturing is on (`setTexturing`).
    void setUnitCapability(int unit, GLenum capability, bool on);
    /// The unit's switch as last set through the cache (false when never set).
    bool unitCapability(int unit, GLenum capability) const;
    /// The kernel's texturing switch: off, no unit samples a texture; on again, the units take
    /// back the targets set on them.
    void setTexturing(bool on);
    bool texturing() const { return m_texturing; }

    // --- Texture units, bindings, program ------------------------------------------------------

    /// glActiveTexture(GL_TEXTURE0 + unit), when another unit is active.
    void activeTexture(int unit);
    /// Binds `texture` to `target` on `unit` (making it the active unit), when it is not bound.
    void bindTexture(int unit, GLenum target, GLuint texture);
    /// The texture last bound to `target` on `unit` through the cache, or 0.
    GLuint boundTexture(int unit, GLenum target) const;
    /// To be called when `texture` is deleted: the driver unbinds it, so the cache does too.
    void textureDeleted(GLuint texture);

    /// glUseProgram, when another program is in use.
    void useProgram(GLuint program);
    GLuint currentProgram() const { return m_program.value(); }

    /// glBindBuffer, when another buffer is bound there.
    void bindBuffer(GLenum target, GLuint buffer);
    /// To be called when `buffer` is deleted: the driver unbinds it, so the cache does too.
    void bufferDeleted(GLuint buffer);

    // --- Matrices -------------------------------------------------------------------------------

    /// Loads `matrix` into GL_MODELVIEW or GL_PROJECTION, when it is not loaded already.
    void loadMatrix(GLenum mode, const klMatrix4& matrix);
    /// Loads `matrix` into the texture matrix of `unit`, when it is not loaded already.
    void loadTextureMatrix(int unit, const klMatrix4& matrix);
    /// What `loadTextureMatrix` last loaded on `unit` (identity before that, and for a unit
    /// outside 0 to 7, which holds none).
    const klMatrix4& textureMatrix(int unit) const;

    static constexpr int kMaxUnits = 8;

    // --- What the kernel set: the state operations keep these ----------------------------------

    klGLRenderStates m_states;
    klMatrix4 m_view;
    klMatrix4 m_modelView;
    klMatrix4 m_projection;
    /// The rectangle as `setViewport` gave it; its depth range is `m_states`'. Until one is
    /// given, the current context's own: its whole surface.
    int m_viewport[4] = {0, 0, 0, 0};
    std::array<float, 3> m_globalAmbient = {0.2f, 0.2f, 0.2f};

    /// Sets switch `state` (a KL_RENDER_STATE) and sends it. A texture unit's switch turns the
    /// target of the texture bound there on (the cube map when one is bound, else 2D) or both
    /// off. Vertical sync is only kept: it is the context's.
    void setSwitch(int state, bool on);
    /// `setSwitch`, sent whatever the driver is believed to hold: for the few places that must
    /// hold even after a host changed the driver's state itself.
    void forceSwitch(int state, bool on);
    /// 1 when switch `state` is on; 0 for numbers outside the switches.
    int isSwitchOn(int state) const;
    /// Takes the groups of `record` named in `groups` into `m_states` and sends them, all but
    /// the texture contexts of the units, which only the texture code can bind. The switches
    /// that passes set around whole draws (scissor, fog, antialiasing, vertical sync, colour
    /// writing, depth clamp) are never taken from a record.
    void applyRecord(const klRenderStateData& record, klBitset32 groups);
    /// Saves `m_states`; `popRenderStates` puts the last saved back and sends the differences.
    /// A pop without a push does nothing.
    void pushRenderStates();
    void popRenderStates();

    /// Sends the switch `state` of `m_states` (texture unit switches excepted).
    void sendSwitch(int state);
    /// Send the parts of `m_states` named after them.
    void sendDepthFunction();
    void sendCulling();
    void sendPolygonMode();
    void sendShadingMode();
    void sendPolygonOffset();
    void sendBlending();
    void sendAlphaTest();
    void sendStencilFunction();
    void sendStencilOperations();
    void sendStencilWriteMask();
    void sendSizes();
    void sendDepthRange();
    void sendFog();
    void sendViewport();
    /// Keeps and sends the viewport rectangle, in pixels from the bottom left; from then on every
    /// context made current takes it. A negative width or height is kept but not sent.
    void setViewport(int x, int y, int width, int height);
    /// Keeps user clip plane `plane` (0 to 5), given in the space of the current model-view, and
    /// sends it, switched on; NULL switches it off. A context made current gets the kept planes
    /// as the driver took them.
    void setClipPlane(int plane, const float* equation);
    void sendGlobalAmbient();
    /// Everything of `m_states`, each part only where the driver differs.
    void sendRenderStates();

    /// glClear of the buffers in `mask` with the given values, whatever the write masks: those
    /// are opened for the clear and put back after it.
    void clear(GLbitfield mask, const std::array<float, 4>& color, float depth, GLint stencil);

    // --- Lights and material --------------------------------------------------------------------

    /// The fixed-pipeline light that shows `light`, or -1.
    int lightSlot(const klLightData* light) const;
    /// Gives `light` a free slot, switches it on and sends its values; its slot when it has one
    /// already. -1 when all slots are taken.
    int enableLight(const klLightData* light);
    void disableLight(const klLightData* light);
    void disableAllLights();
    bool isLightAddingPossible() const;
    /// Sends the light's values in world space (through the view matrix), when they changed.
    void updateLight(const klLightData* light);
    /// Sends each enabled light again under the current view, when that view is not the one it
    /// was sent with: the driver keeps light positions in the eye space of their sending.
    void resendLightsForView();
    /// Switches the colours of slot `slot` to black, or back to the light's.
    void setLightColorZeroed(int slot, bool zeroed);
    /// The material's colours and exponent, each only when it changed.
    void setMaterial(const klMaterial& material);

private:
    struct klLightSlot {
        /// Names the light; never read, since its owner may delete it while it is on.
        const klLightData* m_light = nullptr;
        klLightData m_sent;
        klMatrix4 m_sentView;
        std::uint32_t m_sentGeneration = 0;
        bool m_zeroed = false;
    };

    static int capabilitySlot(GLenum capability);
    static int unitCapabilitySlot(GLenum capability);
    void sendCapability(GLenum capability, int slot, bool on);
    bool isCapabilityOn(GLenum capability) const;
    void takeContextViewport();
    void sendClipPlane(int plane);
    void sendUnitCapability(int unit, int slot);
    void matrixMode(GLenum mode);
    void sendLight(int slot, const klLightData& data);
    void sendLightColors(int slot);
    void sendColorMaterial(bool on);
    void sendMaterialColor(int which, GLenum name, const float* rgba);
    void resendMaterial();

    std::uint32_t m_generation = 1;

    // Each switch as `sendSwitch` last handled it, valid while the stamp holds: records applied
    // again and again then cost one comparison a switch. `forget` and the direct capability
    // setters, which may touch what a switch stands for, move the stamp.
    std::uint32_t m_switchStamp = 1;
    std::uint32_t m_switchSentStamp[KL_RENDER_STATE_COUNT] = {};
    int m_switchSentValue[KL_RENDER_STATE_COUNT] = {};

    // Per capability: false off, true on, as last sent.
    klGLSent<bool> m_capabilities[48];
    // Per unit: 2D, cube map, generation of S, T, R and Q. Wanted is what was asked; the driver
    // holds wanted && texturing for the targets.
    static constexpr int kUnitCapabilities = 6;
    bool m_unitWanted[kMaxUnits][kUnitCapabilities] = {};
    klGLSent<bool> m_unitSent[kMaxUnits][kUnitCapabilities];
    bool m_texturing = true;

    klGLSent<int> m_activeUnit;
    klGLSent<GLuint> m_texture2D[kMaxUnits];
    klGLSent<GLuint> m_textureCube[kMaxUnits];
    klGLSent<GLuint> m_program;
    klGLSent<GLuint> m_arrayBuffer;
    klGLSent<GLuint> m_elementBuffer;

    klGLSent<GLenum> m_matrixMode;
    klGLSent<klMatrix4> m_loadedModelView;
    klGLSent<klMatrix4> m_loadedProjection;
    klGLSent<klMatrix4> m_loadedTexture[kMaxUnits];
    klMatrix4 m_textureMatrices[kMaxUnits];

    klGLSent<GLenum> m_depthFunc;
    klGLSent<bool> m_depthMask;
    klGLSent<bool> m_colorMask;
    klGLSent<GLenum> m_cullFace;
    klGLSent<GLenum> m_frontFace;
    klGLSent<GLenum> m_polygonMode;
    klGLSent<GLenum> m_shadeModel;
    klGLSent<std::array<float, 2>> m_polygonOffset;
    klGLSent<std::array<GLenum, 2>> m_blendFunc;
    klGLSent<std::array<float, 2>> m_alphaFunc;
    klGLSent<std::array<std::uint32_t, 3>> m_stencilFunc;
    klGLSent<std::array<GLenum, 3>> m_stencilOp[2];
    klGLSent<GLuint> m_stencilWriteMask;
    klGLSent<float> m_lineWidth;
    klGLSent<float> m_pointSize;
    klGLSent<std::array<float, 2>> m_depthRange;
    klGLSent<std::array<int, 4>> m_viewportSent;
    klGLSent<std::array<int, 4>> m_scissorSent;
    klGLSent<GLint> m_fogModeSent;
    klGLSent<std::array<float, 3>> m_fogValues;
    klGLSent<std::array<float, 4>> m_fogColorSent;
    klGLSent<std::array<float, 3>> m_globalAmbientSent;
    klGLSent<bool> m_localViewer;
    klGLSent<bool> m_twoSidedLighting;
    klGLSent<std::array<float, 4>> m_clearColor;
    klGLSent<float> m_clearDepth;
    klGLSent<GLint> m_clearStencil;

    bool m_viewportGiven = false;
    // Each user clip plane as given, with the model-view it was given under.
    struct klClipPlane {
        std::array<double, 4> m_equation {};
        klMatrix4 m_modelView;
        bool operator==(const klClipPlane&) const = default;
    };
    klGLSent<klClipPlane> m_clipPlanes[KL_GL_MAX_CLIP_PLANES];

    std::vector<klGLRenderStates> m_pushedStates;
    klLightSlot m_lights[KL_GL_MAX_LIGHTS];
    klGLSent<bool> m_colorMaterial;
    klGLSent<std::array<float, 4>> m_materialColors[4];
    klGLSent<float> m_materialShininess;
};
