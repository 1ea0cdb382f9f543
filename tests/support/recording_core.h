#pragma once

#include <kelvane/engine/core/kl_hardware_caps.h>
#include <kelvane/engine/core/kl_render_state.h>
#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/core/kl_viewport.h>
#include <kelvane/engine/plugin/kl_plugin_without_params.h>
#include <kelvane/math/kl_matrix4.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A rendering core for tests: it records every call in order and keeps the state that drawing
// code relies on (matrices, switches, render-state records, lights, material, textures,
// buffers, programs, fonts, window contexts). Everything else answers as the NULL core does,
// unless a test sets another answer.
//
// It has no test-framework dependency, so a test plug-in library may compile this file and
// its source into itself and return `new klRecordingCore(...)` from "createPlugin".

// Argument texts as the recording core writes them, for building expected call texts:
// numbers as printf "%d", "%u" or "%g"; strings quoted; NULL pointers as "NULL"; a
// `const klMatrix4*` as its 16 values "[m0 m1 ... m15]"; a `const klVector4*` as
// "(x y z w)"; a group mask as "0x%08x"; any other pointer as "@" and its address.
namespace klRecording {
std::string describe(int value);
std::string describe(unsigned int value);
std::string describe(float value);
std::string describe(const char* text);
std::string describe(const klMatrix4* matrix);
std::string describe(const klVector4* vector);
std::string describe(klBitset32 groups);
std::string describe(const void* pointer);
template <class T> std::string describe(T* pointer)
{
    return describe(static_cast<const void*>(pointer));
}
// The names of the core's own operations in slot order (an overloaded name once per slot).
const std::vector<std::string_view>& operationNames();
} // namespace klRecording

struct klRecordedCall {
    std::string name;
    std::vector<std::string> arguments;
    // "name(a, b)".
    std::string text() const;
};

struct klRecordedProgram {
    std::string vertexSource;
    std::string pixelSource;
    std::string name;
};

struct klRecordedFont {
    std::string face;
    int size = 0;
    klWindowRenderingContext* context = nullptr;
};

struct klRecordingCoreOptions {
    // Also makes it the started core (`g_pRenderingCore`) that drawing code uses.
    bool setStartedCore = true;
    // On destruction, what was current before comes back; otherwise NULL does (for a core
    // living in a plug-in library, whose predecessor may be gone by then).
    bool restorePrevious = true;
};

// The calls, generated from the operation list: each records itself and gives its answer.
class klRecordingCoreCalls : public klPluginWithoutParams<klRenderingCore> {
public:
    int startup() override;
    int shutdown() override;

#define KL_DECLARE_RECORDED_OPERATION(result, name, parameters, arguments, nullAnswer)                       \
    result name parameters override;
    KL_RENDERING_CORE_OPERATIONS(KL_DECLARE_RECORDED_OPERATION)
#undef KL_DECLARE_RECORDED_OPERATION

    // Every call so far, in order.
    const std::vector<klRecordedCall>& calls() const
    {
        return m_calls;
    }
    // The names of the calls in order; with `only`, just the calls of those names.
    std::vector<std::string> callNames(std::initializer_list<std::string_view> only = {}) const;
    // The same as "name(a, b)" texts.
    std::vector<std::string> callTexts(std::initializer_list<std::string_view> only = {}) const;
    // The names of the calls whose names begin with `prefix` ("_render", "WRC_"), in order.
    std::vector<std::string> callNamesStartingWith(std::string_view prefix) const;
    int countCalls(std::string_view name) const;
    // The latest call of that name, or NULL.
    const klRecordedCall* lastCall(std::string_view name) const;
    void clearCalls()
    {
        m_calls.clear();
    }

    // The answer of operation `name` from now on, in place of the NULL core's or the kept
    // state's: a number for an operation with a number result, a pointer (or nullptr) for one
    // with a pointer result. An unknown name or a mismatched kind throws std::invalid_argument.
    template <class T> void setAnswer(std::string_view name, T value);
    void clearAnswer(std::string_view name);
    // The result of `startup()` and `shutdown()`, 1 by default.
    void setStartupResult(int result)
    {
        m_startupResult = result;
    }
    void setShutdownResult(int result)
    {
        m_shutdownResult = result;
    }

protected:
    klRecordingCoreCalls() = default;

    void record(const char* name, std::vector<std::string> arguments);
    template <class R, class D> R answer(std::string_view name, D fallback) const;
    // A set answer of operation `name`, if any, else `fallback`.
    template <class R> R answerOr(std::string_view name, R fallback) const
    {
        return answer<R>(name, fallback);
    }
    bool hasAnswer(std::string_view name) const
    {
        return findAnswer(name) != nullptr;
    }

private:
    struct Answer {
        bool isPointer = false;
        long long integer = 0;
        double real = 0.0;
        const void* pointer = nullptr;
    };
    void storeAnswer(std::string_view name, Answer value);
    const Answer* findAnswer(std::string_view name) const;

    std::vector<klRecordedCall> m_calls;
    std::map<std::string, Answer, std::less<>> m_answers;
    int m_startupResult = 1;
    int m_shutdownResult = 1;
};

template <class T> void klRecordingCoreCalls::setAnswer(std::string_view name, T value)
{
    Answer stored;
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
        stored.isPointer = true;
        stored.pointer = value;
    } else {
        static_assert(std::is_arithmetic_v<T>, "a number or a pointer");
        stored.integer = static_cast<long long>(value);
        stored.real = static_cast<double>(value);
    }
    storeAnswer(name, stored);
}

template <class R, class D> R klRecordingCoreCalls::answer(std::string_view name, D fallback) const
{
    if constexpr (std::is_void_v<R>) {
        return;
    } else {
        const Answer* set = findAnswer(name);
        if (set == nullptr)
            return static_cast<R>(fallback);
        if constexpr (std::is_pointer_v<R>)
            return static_cast<R>(const_cast<void*>(set->pointer));
        else if constexpr (std::is_floating_point_v<R>)
            return static_cast<R>(set->real);
        else
            return static_cast<R>(set->integer);
    }
}

// The recording core with its kept state. Making one makes it the current core (and, by
// default, the started one); destroying it restores what was there before.
//
// Kept state and what changes it:
// - view, projection, model-view matrices (identity at first): `_setViewMatrix`,
//   `_setProjectionMatrix`, `_setModelViewMatrix` store; `_activeCurrentViewMatrix` makes the
//   model-view the view; `_setModelMatrix(m)` makes it model-view x m; `_setOrthographicProjection`
//   and `_setPerspectiveProjection` build right-handed projections; the getters read them back;
// - texture matrices of units 0 to 7;
// - the viewport (`_setViewport`, `_getViewport`, `_getViewportScalingMatrix`);
// - switches, all off at first: `_enable`, `_disable`, and `_applyRenderingStates` for the
//   switches of the groups it applies; `_isEnabled` reads them;
// - the last `_applyRenderingStates` record and mask;
// - enabled lights in enabling order; the last material;
// - textures bound per unit (`_bindTexture`, `_bindAndLoadTexture`, `_tex2DBind` and
//   `_texCubeMapBind` on the active unit; `_resetTexturingUnits` empties them) and loaded ones;
// - meshes with vertex or index buffers; programs with handles 1, 2, ... and their constants;
//   fonts with handles 1, 2, ...; window contexts made and the current one.
// A set answer of a create operation is returned in place of a fresh handle; 0 makes nothing.
// The other operations only record the call and leave their output arguments alone.
class klRecordingCore : public klRecordingCoreCalls {
public:
    explicit klRecordingCore(klRecordingCoreOptions options = {});
    ~klRecordingCore() override;

    void _enable(int state) override;
    void _disable(int state) override;
    int _isEnabled(int state) override;
    void _setViewMatrix(const klMatrix4* matrix) override;
    void _getViewMatrix(klMatrix4* matrix) override;
    void _getTransposeModelViewMatrix(klMatrix4* matrix) override;
    void _activeCurrentViewMatrix() override;
    void _setProjectionMatrix(const klMatrix4* matrix) override;
    void _getProjectionMatrix(klMatrix4* matrix) override;
    void _setModelMatrix(const klMatrix4* matrix) override;
    void _setModelViewMatrix(const klMatrix4* matrix) override;
    void _getModelViewMatrix(klMatrix4* matrix) override;
    void _getTextureMatrix(klMatrix4* matrix, int unit) override;
    void _setTextureMatrix(const klMatrix4* matrix, int unit) override;
    void _setTextureMatrixToIdentity(int unit) override;
    void _setViewport(const klViewport* viewport) override;
    void _getViewport(klViewport* viewport) override;
    void _getViewportScalingMatrix(klMatrix4* matrix) override;
    void _setOrthographicProjection(
        float left, float right, float bottom, float top, float nearDepth, float farDepth) override;
    void _setPerspectiveProjection(float fovY, float aspect, float nearDepth, float farDepth) override;
    void _enableLight(const klLightData* light) override;
    void _disableLight(const klLightData* light) override;
    void _disableAllLights() override;
    void _setMaterial(const klMaterial* material) override;
    void _loadTexture(klTextureContext* texture) override;
    void _loadTexture2D(klTextureContext* texture) override;
    void _loadCompressedTexture2D(klTextureContext* texture) override;
    void _loadTextureCubeMap(klTextureContext* texture) override;
    void _loadCompressedTextureCubeMap(klTextureContext* texture) override;
    int _isTextureResident(klTextureContext* texture) override;
    void _unloadTexture(klTextureContext* texture) override;
    void _bindAndLoadTexture(klTextureContext* texture, int unit) override;
    void _bindTexture(klTextureContext* texture, int unit) override;
    void _resetTexturingUnits() override;
    void _activeTextureUnit(std::int32_t unit) override;
    void _tex2DBind(klTextureContext* texture) override;
    void _texCubeMapBind(klTextureContext* texture) override;
    int _createVertexBuffer(klMeshData* mesh, int usage) override;
    void _destroyVertexBuffer(klMeshData* mesh, int usage) override;
    int _createIndexBuffer(klMeshData* mesh, int usage) override;
    void _destroyIndexBuffer(klMeshData* mesh, int usage) override;
    klHardwareCaps* _getHardwareCaps() override;
    unsigned int _createFont(const char* face, int size, klWindowRenderingContext* context) override;
    void _destroyFont(unsigned int font, klWindowRenderingContext* context) override;
    int WRC_create(klWindowRenderingContext* context) override;
    void WRC_destroy(klWindowRenderingContext* context) override;
    void WRC_setCurrent(klWindowRenderingContext* context) override;
    std::uint32_t _createShaderObject(
        const char* vertexSource, const char* pixelSource, const char* name) override;
    void _destroyShaderObject(std::uint32_t program) override;
    void _activeShaderObject(std::uint32_t program) override;
    void _setShaderConstant1f(const char* name, float x) override;
    void _setShaderConstant2f(const char* name, float x, float y) override;
    void _setShaderConstant3f(const char* name, float x, float y, float z) override;
    void _setShaderConstant4f(const char* name, const klVector4* value) override;
    void _setShaderConstant1i(const char* name, int value) override;
    void _setShaderConstant3x3f(const char* name, const float* values) override;
    void _setShaderConstant4x4f(const char* name, const float* values) override;
    void _setShaderConstant4x4f(const char* name, const klMatrix4* matrix) override;
    void _applyRenderingStates(const klRenderStateData* states, klBitset32 groups) override;

    const klMatrix4& viewMatrix() const { return m_view; }
    const klMatrix4& projectionMatrix() const { return m_projection; }
    const klMatrix4& modelViewMatrix() const { return m_modelView; }
    // Identity for a unit outside 0 to 7.
    const klMatrix4& textureMatrix(int unit) const;
    const klViewport& viewport() const { return m_viewport; }
    bool isOn(int state) const { return m_switches.count(state) != 0; }
    // The switches that are on, in number order.
    std::vector<int> switchesOn() const { return {m_switches.begin(), m_switches.end()}; }
    // The last record handed to `_applyRenderingStates` (a copy) and its mask; a default record
    // and an empty mask before the first.
    const klRenderStateData& lastRenderState() const { return m_lastRenderState; }
    klBitset32 lastRenderStateGroups() const { return m_lastGroups; }
    // Every record handed to `_applyRenderingStates` (copies), in order: the n-th belongs to
    // the n-th recorded `_applyRenderingStates` call that had one.
    const std::vector<klRenderStateData>& appliedRenderStates() const { return m_appliedRenderStates; }
    const std::vector<const klLightData*>& enabledLights() const { return m_lights; }
    const klMaterial* lastMaterial() const { return m_material; }
    // NULL when nothing is bound on the unit.
    klTextureContext* boundTexture(int unit) const;
    int activeTextureUnit() const { return m_activeUnit; }
    bool isLoaded(const klTextureContext* texture) const { return m_loadedTextures.count(texture) != 0; }
    bool hasVertexBuffer(const klMeshData* mesh) const { return m_vertexBuffers.count(mesh) != 0; }
    bool hasIndexBuffer(const klMeshData* mesh) const { return m_indexBuffers.count(mesh) != 0; }
    const std::map<std::uint32_t, klRecordedProgram>& programs() const { return m_programs; }
    std::uint32_t activeProgram() const { return m_activeProgram; }
    // The values last given to a program constant of that name; empty when none.
    std::vector<float> shaderConstant(std::string_view name) const;
    const std::map<unsigned int, klRecordedFont>& fonts() const { return m_fonts; }
    const std::set<klWindowRenderingContext*>& windowContexts() const { return m_windowContexts; }
    klWindowRenderingContext* currentWindowContext() const { return m_currentWindowContext; }
    // The record `_getHardwareCaps` returns; a test may fill it.
    klHardwareCaps& hardwareCaps() { return m_hardwareCaps; }

private:
    void bind(int unit, klTextureContext* texture);
    void load(klTextureContext* texture) { m_loadedTextures.insert(texture); }
    void setConstant(const char* name, std::vector<float> values);

    klRecordingCoreOptions m_options;
    klRenderingCore* m_previousCurrent;
    klRenderingCore* m_previousStarted;

    klMatrix4 m_view;
    klMatrix4 m_projection;
    klMatrix4 m_modelView;
    klMatrix4 m_textureMatrices[KL_RENDER_STATE_TEXTURE_UNITS];
    klViewport m_viewport;
    std::set<int> m_switches;
    klRenderStateData m_lastRenderState;
    klBitset32 m_lastGroups;
    std::vector<klRenderStateData> m_appliedRenderStates;
    std::vector<const klLightData*> m_lights;
    const klMaterial* m_material = nullptr;
    std::map<int, klTextureContext*> m_boundTextures;
    int m_activeUnit = 0;
    std::set<const klTextureContext*> m_loadedTextures;
    std::set<const klMeshData*> m_vertexBuffers;
    std::set<const klMeshData*> m_indexBuffers;
    std::map<std::uint32_t, klRecordedProgram> m_programs;
    std::uint32_t m_nextProgram = 1;
    std::uint32_t m_activeProgram = 0;
    std::map<std::string, std::vector<float>, std::less<>> m_constants;
    std::map<unsigned int, klRecordedFont> m_fonts;
    unsigned int m_nextFont = 1;
    std::set<klWindowRenderingContext*> m_windowContexts;
    klWindowRenderingContext* m_currentWindowContext = nullptr;
    klHardwareCaps m_hardwareCaps;
};
