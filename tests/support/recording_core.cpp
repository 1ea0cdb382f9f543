/*
 * Turns calls on the rendering core into text records and a small model of the renderer's state,
 * so tests can check both without drawing. The operation list is expanded here to generate the
 * base-class methods, which describe their arguments, append a call record and return a set answer
 * or the NULL core's. The overrides in klRecordingCore call that base version first, so a call is
 * logged even when its arguments leave the kept state alone, and then update or read the members
 * behind the accessors. The constructor installs the object in the global core pointers and the
 * destructor puts them back, so nested cores must be destroyed in reverse order of creation.
 */
#include <support/recording_core.h>

#include <kelvane/engine/core/kl_window_rendering_context.h>
#include <kelvane/math/kl_vector4.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace klRecording {

namespace {

// The value goes straight through printf's variable arguments, so its type must match the format.
// The 64 characters are ample for the single number or pointer formatted here; snprintf would cut
// off anything longer.
std::string formatted(const char* format, auto value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Overload resolution picks the text form from each argument's static type. A non-const
// `klMatrix4*`, as the getters take, matches the pointer template better than the `const
// klMatrix4*` overload, so it is logged as an address and its contents are not read. No arguments
// give an empty vector.
std::vector<std::string> describeAll(const auto&... arguments)
{
    return {describe(arguments)...};
}

// Puts the separator before every value but the first, so 1, 0.5, 0, 1 with round brackets becomes
// "(1 0.5 0 1)".
std::string joined(const float* values, int count, const char* open, const char* close)
{
    std::string text = open;
    for (int i = 0; i < count; ++i)
        text.append(i ? " " : "").append(describe(values[i]));
    return text + close;
}

} // namespace

std::string describe(int value)
{
    return formatted("%d", value);
}

std::string describe(unsigned int value)
{
    return formatted("%u", value);
}

// "%g" keeps six significant digits: a third becomes "0.333333" and a million "1e+06". Floats that
// differ only beyond that give the same text, so compare kept state when exact values matter.
std::string describe(float value)
{
    return formatted("%g", static_cast<double>(value));
}

// The quotes keep an empty string ("" in the log) apart from a null pointer (NULL). Quotes inside
// the text are not escaped.
std::string describe(const char* text)
{
    return text == nullptr ? "NULL" : std::string(1, '"').append(text).append(1, '"');
}

std::string describe(const klMatrix4* matrix)
{
    return matrix == nullptr ? "NULL" : joined(matrix->m, 16, "[", "]");
}

std::string describe(const klVector4* vector)
{
    if (vector == nullptr)
        return "NULL";
    const float values[] = {vector->x, vector->y, vector->z, vector->w};
    return joined(values, 4, "(", ")");
}

// Rebuilds the mask bit by bit through isSet(): groups 0 and 3 give 1 | 8, written "0x00000009".
std::string describe(klBitset32 groups)
{
    std::uint32_t mask = 0;
    for (int bit = 0; bit < 32; ++bit)
        mask |= static_cast<std::uint32_t>(groups.isSet(bit)) << bit;
    return formatted("0x%08x", mask);
}

// The pointer template in the header ends here too, so a null pointer of any type reads "NULL"
// rather than whatever "%p" prints for it.
std::string describe(const void* pointer)
{
    return pointer == nullptr ? "NULL" : formatted("@%p", pointer);
}

// Built once, on the first call. The views point at string literals made by the macro, so they
// stay valid for the whole run.
const std::vector<std::string_view>& operationNames()
{
    static const std::vector<std::string_view> names = {
#define KL_NAME_OF_OPERATION(result, name, parameters, arguments, nullAnswer) #name,
        KL_RENDERING_CORE_OPERATIONS(KL_NAME_OF_OPERATION)
#undef KL_NAME_OF_OPERATION
    };
    return names;
}

} // namespace klRecording

// A call without arguments gives "startup()"; one with two gives "_bindTexture(NULL, 1)".
std::string klRecordedCall::text() const
{
    std::string text = name + "(";
    for (std::size_t i = 0; i < arguments.size(); ++i)
        text.append(i ? ", " : "").append(arguments[i]);
    return text + ")";
}

// ---- The generated calls ----------------------------------------------------------------------

int klRecordingCoreCalls::startup()
{
    // startup() and shutdown() are written by hand because they are not in the operation list. For
    // the same reason setAnswer() rejects their names, and their results have setters of their
    // own.
    record("startup", {});
    return m_startupResult;
}

int klRecordingCoreCalls::shutdown()
{
    record("shutdown", {});
    return m_shutdownResult;
}

// Defines one method per list entry. `parameters` and `arguments` arrive with their parentheses,
// so `describeAll arguments` expands to an ordinary function call. Recording comes before the
// answer is looked up, and for a void operation `answer<void>` just returns. A new entry in the
// list gets its recorded method from here without further code.
#define KL_DEFINE_RECORDED_OPERATION(result, name, parameters, arguments, nullAnswer)                        \
    result klRecordingCoreCalls::name parameters                                                             \
    {                                                                                                        \
        using klRecording::describeAll;                                                                      \
        record(#name, describeAll arguments);                                                                \
        return answer<result>(#name, nullAnswer);                                                            \
    }
KL_RENDERING_CORE_OPERATIONS(KL_DEFINE_RECORDED_OPERATION)
#undef KL_DEFINE_RECORDED_OPERATION

void klRecordingCoreCalls::record(const char* name, std::vector<std::string> arguments)
{
    m_calls.push_back({name, std::move(arguments)});
}

namespace {

// An empty filter means no filter, which is why callNames() and callTexts() without arguments
// return everything.
bool isWanted(std::string_view name, std::initializer_list<std::string_view> only)
{
    return only.size() == 0 || std::find(only.begin(), only.end(), name) != only.end();
}

} // namespace

// Keeps the recorded order and repeats; the order of the names in `only` has no effect.
std::vector<std::string> klRecordingCoreCalls::callNames(std::initializer_list<std::string_view> only) const
{
    std::vector<std::string> names;
    for (const klRecordedCall& call : m_calls)
        if (isWanted(call.name, only))
            names.push_back(call.name);
    return names;
}

std::vector<std::string> klRecordingCoreCalls::callTexts(std::initializer_list<std::string_view> only) const
{
    std::vector<std::string> texts;
    for (const klRecordedCall& call : m_calls)
        if (isWanted(call.name, only))
            texts.push_back(call.text());
    return texts;
}

// substr() stops at the end of the name, so a name shorter than the prefix simply fails to match.
// An empty prefix matches every call.
std::vector<std::string> klRecordingCoreCalls::callNamesStartingWith(std::string_view prefix) const
{
    std::vector<std::string> names;
    for (const klRecordedCall& call : m_calls)
        if (std::string_view(call.name).substr(0, prefix.size()) == prefix)
            names.push_back(call.name);
    return names;
}

// Overloads share one name, so both forms of _setShaderConstant4x4f are counted together.
int klRecordingCoreCalls::countCalls(std::string_view name) const
{
    return static_cast<int>(std::count_if(
        m_calls.begin(), m_calls.end(), [&](const klRecordedCall& call) { return call.name == name; }));
}

// Searches from the newest call backwards. The pointer leads into m_calls, so use it before the
// next recorded call or clearCalls(), either of which can invalidate it.
const klRecordedCall* klRecordingCoreCalls::lastCall(std::string_view name) const
{
    for (auto call = m_calls.rbegin(); call != m_calls.rend(); ++call)
        if (call->name == name)
            return &*call;
    return nullptr;
}

void klRecordingCoreCalls::storeAnswer(std::string_view name, Answer value)
{
    // Checking the name here makes a misspelt operation fail at once in the test instead of
    // leaving an answer that no call would look up. A second answer for the same name replaces the
    // first.
    const auto& names = klRecording::operationNames();
    if (std::find(names.begin(), names.end(), name) == names.end())
        throw std::invalid_argument("no core operation named " + std::string(name));
    m_answers[std::string(name)] = value;
}

// Clearing a name that has no answer does nothing. The lookup by string_view uses the map's
// transparent comparison, and erasing by iterator avoids building a std::string key.
void klRecordingCoreCalls::clearAnswer(std::string_view name)
{
    const auto found = m_answers.find(name);
    if (found != m_answers.end())
        m_answers.erase(found);
}

// Null means that no answer was set, which keeps that case apart from a set answer of 0 or
// nullptr.
const klRecordingCoreCalls::Answer* klRecordingCoreCalls::findAnswer(std::string_view name) const
{
    const auto found = m_answers.find(name);
    return found == m_answers.end() ? nullptr : &found->second;
}

// ---- The kept state ---------------------------------------------------------------------------

klRecordingCore::klRecordingCore(klRecordingCoreOptions options)
    : m_options(options)
    , m_previousCurrent(m_pInstance)
    , m_previousStarted(g_pRenderingCore)
{
    setType(KL_PLUGIN_TYPE_RENDERING_CORE);
    setName("klPluginRenderingCoreRecording");
    setDescription("Rendering core that records its calls");
    setBuildDate("BUILD_DATE: [" __DATE__ "] - BUILD_TIME: [" __TIME__ "]");
    setVersion(1, 0, 0);
    setAuthor("The Kelvane developers");
    // Makes lastRenderStateGroups() read as empty until a record is applied.
    m_lastGroups.clearAll();
    // The member initialisers have already saved both global pointers, so overwriting them from
    // here on loses nothing.
    m_pInstance = this;
    if (m_options.setStartedCore)
        g_pRenderingCore = this;
}

klRecordingCore::~klRecordingCore()
{
    // Each global is put back only while it still points at this core. If another core has been
    // installed since, it stays in place.
    if (m_pInstance == this)
        m_pInstance = m_options.restorePrevious ? m_previousCurrent : nullptr;
    if (g_pRenderingCore == this)
        g_pRenderingCore = m_options.restorePrevious ? m_previousStarted : nullptr;
}

// Switches are a set, so enabling twice logs two calls but one _disable() turns the state off
// again.
void klRecordingCore::_enable(int state)
{
    klRecordingCoreCalls::_enable(state);
    m_switches.insert(state);
}

void klRecordingCore::_disable(int state)
{
    klRecordingCoreCalls::_disable(state);
    m_switches.erase(state);
}

int klRecordingCore::_isEnabled(int state)
{
    // Called for its record only; its result is dropped. A set answer wins over the kept switch,
    // and it changes neither isOn() nor m_switches.
    klRecordingCoreCalls::_isEnabled(state);
    return answerOr("_isEnabled", isOn(state) ? 1 : 0);
}

// Stores the view alone. The model-view matrix does not follow until _activeCurrentViewMatrix() is
// called.
void klRecordingCore::_setViewMatrix(const klMatrix4* matrix)
{
    klRecordingCoreCalls::_setViewMatrix(matrix);
    if (matrix != nullptr)
        m_view = *matrix;
}

void klRecordingCore::_getViewMatrix(klMatrix4* matrix)
{
    klRecordingCoreCalls::_getViewMatrix(matrix);
    if (matrix != nullptr)
        *matrix = m_view;
}

void klRecordingCore::_getTransposeModelViewMatrix(klMatrix4* matrix)
{
    klRecordingCoreCalls::_getTransposeModelViewMatrix(matrix);
    if (matrix == nullptr)
        return;
    *matrix = m_modelView;
    // Transposes the caller's copy, so m_modelView keeps its own layout.
    matrix->transpose();
}

// Drops the model transforms gathered so far. Call it before placing each independent object,
// because _setModelMatrix() multiplies onto what is there: view V, then models A and B, gives V x
// A x B.
void klRecordingCore::_activeCurrentViewMatrix()
{
    klRecordingCoreCalls::_activeCurrentViewMatrix();
    m_modelView = m_view;
}

void klRecordingCore::_setProjectionMatrix(const klMatrix4* matrix)
{
    klRecordingCoreCalls::_setProjectionMatrix(matrix);
    if (matrix != nullptr)
        m_projection = *matrix;
}

void klRecordingCore::_getProjectionMatrix(klMatrix4* matrix)
{
    klRecordingCoreCalls::_getProjectionMatrix(matrix);
    if (matrix != nullptr)
        *matrix = m_projection;
}

void klRecordingCore::_setModelMatrix(const klMatrix4* matrix)
{
    klRecordingCoreCalls::_setModelMatrix(matrix);
    if (matrix != nullptr)
        m_modelView = m_modelView * *matrix;
}

void klRecordingCore::_setModelViewMatrix(const klMatrix4* matrix)
{
    klRecordingCoreCalls::_setModelViewMatrix(matrix);
    if (matrix != nullptr)
        m_modelView = *matrix;
}

void klRecordingCore::_getModelViewMatrix(klMatrix4* matrix)
{
    klRecordingCoreCalls::_getModelViewMatrix(matrix);
    if (matrix != nullptr)
        *matrix = m_modelView;
}

namespace {

bool isUnit(int unit)
{
    return unit >= 0 && unit < KL_RENDER_STATE_TEXTURE_UNITS;
}

// Relies on the default constructor giving an identity matrix. Being a namespace-scope constant,
// it lets textureMatrix() return a reference for units that have no stored matrix.
const klMatrix4 IDENTITY;

} // namespace

const klMatrix4& klRecordingCore::textureMatrix(int unit) const
{
    return isUnit(unit) ? m_textureMatrices[unit] : IDENTITY;
}

void klRecordingCore::_getTextureMatrix(klMatrix4* matrix, int unit)
{
    klRecordingCoreCalls::_getTextureMatrix(matrix, unit);
    if (matrix != nullptr)
        *matrix = textureMatrix(unit);
}

void klRecordingCore::_setTextureMatrix(const klMatrix4* matrix, int unit)
{
    // A call with a unit out of range is still recorded, but must not reach the array write below.
    klRecordingCoreCalls::_setTextureMatrix(matrix, unit);
    if (matrix != nullptr && isUnit(unit))
        m_textureMatrices[unit] = *matrix;
}

void klRecordingCore::_setTextureMatrixToIdentity(int unit)
{
    klRecordingCoreCalls::_setTextureMatrixToIdentity(unit);
    if (isUnit(unit))
        m_textureMatrices[unit].identity();
}

void klRecordingCore::_setViewport(const klViewport* viewport)
{
    klRecordingCoreCalls::_setViewport(viewport);
    m_viewport.copy(viewport);
}

void klRecordingCore::_getViewport(klViewport* viewport)
{
    klRecordingCoreCalls::_getViewport(viewport);
    if (viewport != nullptr)
        viewport->copy(&m_viewport);
}

void klRecordingCore::_getViewportScalingMatrix(klMatrix4* matrix)
{
    klRecordingCoreCalls::_getViewportScalingMatrix(matrix);
    if (matrix == nullptr)
        return;
    // Normalised device coordinates [-1, 1] to window pixels and the depth range.
    const klViewport& v = m_viewport;
    // Each axis is scaled by half its extent and moved to the middle. For a viewport at 0, 0 of
    // 800 x 600 with depth 0 to 1 the scales are 400, 300 and 0.5 and so are the offsets: x = -1
    // lands on 0, x = 1 on 800, and depth -1 on 0.
    const float halfWidth = 0.5f * static_cast<float>(v.m_width);
    const float halfHeight = 0.5f * static_cast<float>(v.m_height);
    const float halfDepth = 0.5f * (v.m_farDepth - v.m_nearDepth);
    *matrix = klMatrix4(halfWidth, 0, 0, 0, 0, halfHeight, 0, 0, 0, 0, halfDepth, 0,
        static_cast<float>(v.m_x) + halfWidth, static_cast<float>(v.m_y) + halfHeight,
        v.m_nearDepth + halfDepth, 1);
}

void klRecordingCore::_setOrthographicProjection(
    float left, float right, float bottom, float top, float nearDepth, float farDepth)
{
    klRecordingCoreCalls::_setOrthographicProjection(left, right, bottom, top, nearDepth, farDepth);
    // Replaces the same matrix that _setProjectionMatrix() stores, so whichever of the projection
    // calls came last counts.
    m_projection.buildRHOrthographicProjectionMatrix(left, right, bottom, top, nearDepth, farDepth);
}

void klRecordingCore::_setPerspectiveProjection(float fovY, float aspect, float nearDepth, float farDepth)
{
    klRecordingCoreCalls::_setPerspectiveProjection(fovY, aspect, nearDepth, farDepth);
    m_projection.buildRHPerspectiveProjectionMatrix(fovY, aspect, nearDepth, farDepth, 1e-5f);
}

void klRecordingCore::_enableLight(const klLightData* light)
{
    klRecordingCoreCalls::_enableLight(light);
    // Enabling a light again keeps its first position. Disabling and then enabling it moves it to
    // the end. Only the pointer is kept, so the light stays the caller's.
    if (std::find(m_lights.begin(), m_lights.end(), light) == m_lights.end())
        m_lights.push_back(light);
}

void klRecordingCore::_disableLight(const klLightData* light)
{
    klRecordingCoreCalls::_disableLight(light);
    std::erase(m_lights, light);
}

void klRecordingCore::_disableAllLights()
{
    klRecordingCoreCalls::_disableAllLights();
    m_lights.clear();
}

void klRecordingCore::_setMaterial(const klMaterial* material)
{
    klRecordingCoreCalls::_setMaterial(material);
    // Keeps the pointer, not a copy: lastMaterial() shows later changes to the material and must
    // not be followed once the material is gone. Passing null makes it null again.
    m_material = material;
}

// The loading operations for the different texture kinds all add to one set of loaded textures.
// Which of them was used can be told only from the recorded calls.
void klRecordingCore::_loadTexture(klTextureContext* texture)
{
    klRecordingCoreCalls::_loadTexture(texture);
    load(texture);
}

void klRecordingCore::_loadTexture2D(klTextureContext* texture)
{
    klRecordingCoreCalls::_loadTexture2D(texture);
    load(texture);
}

void klRecordingCore::_loadCompressedTexture2D(klTextureContext* texture)
{
    klRecordingCoreCalls::_loadCompressedTexture2D(texture);
    load(texture);
}

void klRecordingCore::_loadTextureCubeMap(klTextureContext* texture)
{
    klRecordingCoreCalls::_loadTextureCubeMap(texture);
    load(texture);
}

void klRecordingCore::_loadCompressedTextureCubeMap(klTextureContext* texture)
{
    klRecordingCoreCalls::_loadCompressedTextureCubeMap(texture);
    load(texture);
}

int klRecordingCore::_isTextureResident(klTextureContext* texture)
{
    klRecordingCoreCalls::_isTextureResident(texture);
    return answerOr("_isTextureResident", isLoaded(texture) ? 1 : 0);
}

void klRecordingCore::_unloadTexture(klTextureContext* texture)
{
    klRecordingCoreCalls::_unloadTexture(texture);
    m_loadedTextures.erase(texture);
    // An unloaded texture must not stay visible as bound on some unit. The entries are set to null
    // in place, which boundTexture() reports just like a missing entry.
    for (auto& [unit, bound] : m_boundTextures)
        if (bound == texture)
            bound = nullptr;
}

// The unit is only a map key and is not range-checked, unlike the units of the texture matrices.
// Each unit has a single binding, so a cube map bound there replaces a 2D texture and the other
// way round.
void klRecordingCore::bind(int unit, klTextureContext* texture)
{
    m_boundTextures[unit] = texture;
}

void klRecordingCore::_bindAndLoadTexture(klTextureContext* texture, int unit)
{
    klRecordingCoreCalls::_bindAndLoadTexture(texture, unit);
    load(texture);
    bind(unit, texture);
}

// Binding does not mark the texture as loaded; that is the difference from _bindAndLoadTexture().
// Neither changes the active unit.
void klRecordingCore::_bindTexture(klTextureContext* texture, int unit)
{
    klRecordingCoreCalls::_bindTexture(texture, unit);
    bind(unit, texture);
}

void klRecordingCore::_resetTexturingUnits()
{
    // Clears the bindings and goes back to unit 0. Texture matrices and the set of loaded textures
    // are kept.
    klRecordingCoreCalls::_resetTexturingUnits();
    m_boundTextures.clear();
    m_activeUnit = 0;
}

void klRecordingCore::_activeTextureUnit(std::int32_t unit)
{
    klRecordingCoreCalls::_activeTextureUnit(unit);
    m_activeUnit = unit;
}

void klRecordingCore::_tex2DBind(klTextureContext* texture)
{
    klRecordingCoreCalls::_tex2DBind(texture);
    bind(m_activeUnit, texture);
}

void klRecordingCore::_texCubeMapBind(klTextureContext* texture)
{
    klRecordingCoreCalls::_texCubeMapBind(texture);
    bind(m_activeUnit, texture);
}

klTextureContext* klRecordingCore::boundTexture(int unit) const
{
    const auto found = m_boundTextures.find(unit);
    return found == m_boundTextures.end() ? nullptr : found->second;
}

int klRecordingCore::_createVertexBuffer(klMeshData* mesh, int usage)
{
    // The result is the set answer or else the NULL core's. With 0 the creation counts as failed
    // and the mesh is not listed. `usage` appears only in the call record.
    const int made = klRecordingCoreCalls::_createVertexBuffer(mesh, usage);
    if (made != 0)
        m_vertexBuffers.insert(mesh);
    return made;
}

void klRecordingCore::_destroyVertexBuffer(klMeshData* mesh, int usage)
{
    klRecordingCoreCalls::_destroyVertexBuffer(mesh, usage);
    m_vertexBuffers.erase(mesh);
}

int klRecordingCore::_createIndexBuffer(klMeshData* mesh, int usage)
{
    const int made = klRecordingCoreCalls::_createIndexBuffer(mesh, usage);
    if (made != 0)
        m_indexBuffers.insert(mesh);
    return made;
}

void klRecordingCore::_destroyIndexBuffer(klMeshData* mesh, int usage)
{
    klRecordingCoreCalls::_destroyIndexBuffer(mesh, usage);
    m_indexBuffers.erase(mesh);
}

klHardwareCaps* klRecordingCore::_getHardwareCaps()
{
    klRecordingCoreCalls::_getHardwareCaps();
    // Unless an answer is set, hands out the address of a member, so the pointer is valid as long
    // as this core lives and shows what a test wrote through hardwareCaps().
    return answerOr("_getHardwareCaps", &m_hardwareCaps);
}

unsigned int klRecordingCore::_createFont(const char* face, int size, klWindowRenderingContext* context)
{
    klRecordingCoreCalls::_createFont(face, size, context);
    // A set answer does not use up a handle: with 7 set, the call returns 7, and after
    // clearAnswer() the next font still gets the next number in line. Handles of destroyed fonts
    // are not given out again.
    const unsigned int font = hasAnswer("_createFont") ? answerOr("_createFont", 0u) : m_nextFont++;
    // A handle of 0 stands for failure and leaves no entry. If a set answer returns the same
    // handle twice, the second font overwrites the first.
    if (font != 0)
        m_fonts[font] = {face == nullptr ? "" : face, size, context};
    return font;
}

void klRecordingCore::_destroyFont(unsigned int font, klWindowRenderingContext* context)
{
    klRecordingCoreCalls::_destroyFont(font, context);
    m_fonts.erase(font);
}

int klRecordingCore::WRC_create(klWindowRenderingContext* context)
{
    const int made = klRecordingCoreCalls::WRC_create(context);
    // A null context is never listed, even when the answer reports success.
    if (made != 0 && context != nullptr)
        m_windowContexts.insert(context);
    return made;
}

void klRecordingCore::WRC_destroy(klWindowRenderingContext* context)
{
    klRecordingCoreCalls::WRC_destroy(context);
    m_windowContexts.erase(context);
    // Keeps currentWindowContext() from naming a destroyed context; destroying another one leaves
    // the current one alone.
    if (m_currentWindowContext == context)
        m_currentWindowContext = nullptr;
}

void klRecordingCore::WRC_setCurrent(klWindowRenderingContext* context)
{
    klRecordingCoreCalls::WRC_setCurrent(context);
    // Takes the context as given, without asking whether WRC_create() listed it; null means that
    // none is current.
    m_currentWindowContext = context;
}

std::uint32_t klRecordingCore::_createShaderObject(
    const char* vertexSource, const char* pixelSource, const char* name)
{
    klRecordingCoreCalls::_createShaderObject(vertexSource, pixelSource, name);
    // Building a std::string from a null pointer is undefined behaviour, so a missing source or
    // name is kept as an empty string. The call record still shows it as NULL.
    const auto text = [](const char* s) { return std::string(s == nullptr ? "" : s); };
    const std::uint32_t program = hasAnswer("_createShaderObject")
        ? answerOr("_createShaderObject", std::uint32_t {0})
        : m_nextProgram++;
    if (program != 0)
        m_programs[program] = {text(vertexSource), text(pixelSource), text(name)};
    return program;
}

void klRecordingCore::_destroyShaderObject(std::uint32_t program)
{
    klRecordingCoreCalls::_destroyShaderObject(program);
    m_programs.erase(program);
    // 0 means no active program. Without this reset activeProgram() would return a handle that
    // programs() no longer holds.
    if (m_activeProgram == program)
        m_activeProgram = 0;
}

void klRecordingCore::_activeShaderObject(std::uint32_t program)
{
    klRecordingCoreCalls::_activeShaderObject(program);
    m_activeProgram = program;
}

// Constants are kept by name alone, not per program, so they outlive a change or the destruction
// of the active program. A new value replaces the whole vector, even one of another length. A null
// name stores nothing.
void klRecordingCore::setConstant(const char* name, std::vector<float> values)
{
    if (name != nullptr)
        m_constants[name] = std::move(values);
}

// Returns a copy, so later calls do not alter what a test holds.
std::vector<float> klRecordingCore::shaderConstant(std::string_view name) const
{
    const auto found = m_constants.find(name);
    return found == m_constants.end() ? std::vector<float> {} : found->second;
}

void klRecordingCore::_setShaderConstant1f(const char* name, float x)
{
    klRecordingCoreCalls::_setShaderConstant1f(name, x);
    setConstant(name, {x});
}

void klRecordingCore::_setShaderConstant2f(const char* name, float x, float y)
{
    klRecordingCoreCalls::_setShaderConstant2f(name, x, y);
    setConstant(name, {x, y});
}

void klRecordingCore::_setShaderConstant3f(const char* name, float x, float y, float z)
{
    klRecordingCoreCalls::_setShaderConstant3f(name, x, y, z);
    setConstant(name, {x, y, z});
}

void klRecordingCore::_setShaderConstant4f(const char* name, const klVector4* value)
{
    klRecordingCoreCalls::_setShaderConstant4f(name, value);
    if (value != nullptr)
        setConstant(name, {value->x, value->y, value->z, value->w});
}

void klRecordingCore::_setShaderConstant1i(const char* name, int value)
{
    klRecordingCoreCalls::_setShaderConstant1i(name, value);
    // Stored as float like the other constants, which is exact for integers up to 16777216 in
    // magnitude; the call record has the full integer.
    setConstant(name, {static_cast<float>(value)});
}

void klRecordingCore::_setShaderConstant3x3f(const char* name, const float* values)
{
    klRecordingCoreCalls::_setShaderConstant3x3f(name, values);
    // The two pointers select the vector's range constructor, which copies nine floats, so the
    // caller's array must hold at least that many. The call record has only the address of a float
    // array; shaderConstant() gives the values.
    if (values != nullptr)
        setConstant(name, {values, values + 9});
}

void klRecordingCore::_setShaderConstant4x4f(const char* name, const float* values)
{
    klRecordingCoreCalls::_setShaderConstant4x4f(name, values);
    if (values != nullptr)
        setConstant(name, {values, values + 16});
}

// Shares its name with the float-array form in the call lists, but here the record has the 16
// values instead of an address.
void klRecordingCore::_setShaderConstant4x4f(const char* name, const klMatrix4* matrix)
{
    klRecordingCoreCalls::_setShaderConstant4x4f(name, matrix);
    if (matrix != nullptr)
        setConstant(name, {matrix->m, matrix->m + 16});
}

void klRecordingCore::_applyRenderingStates(const klRenderStateData* states, klBitset32 groups)
{
    klRecordingCoreCalls::_applyRenderingStates(states, groups);
    if (states == nullptr)
        return;
    m_lastRenderState = *states;
    m_lastGroups = groups;
    // Calls with a null record have already returned, so they add no entry. clearCalls() empties
    // only the call list, so these copies keep adding up across it.
    m_appliedRenderStates.push_back(*states);
    for (int state = 0; state < KL_RENDER_STATE_COUNT; ++state) {
        const KL_RENDER_STATE_GROUP group = klRenderStateGroupOf(state);
        // States without a group are ruled out before the mask is asked about them. A switch whose
        // group is not in the mask keeps its value: with only group 2 applied, a state of group 2
        // that is 0 in the record goes off, while one of group 3 that was on stays on.
        if (group == KL_RENDER_STATE_GROUP_NONE || !groups.isSet(group))
            continue;
        if (states->m_states[state])
            m_switches.insert(state);
        else
            m_switches.erase(state);
    }
}
