/*
 * Turns a text holding a vertex and a pixel stage into a program in the rendering core and feeds
 * it named constants. Loading from a file or from memory ends in build(), which cuts the text at
 * its markers and stores the handle the core returns. The constant setters go through
 * constantToSet(), which picks a record and marks it dirty; the values wait there until begin()
 * makes the program current and uploads the marked ones. Changes of id and name are announced to
 * klShaderProgramManager, whose index and lookup cache depend on them.
 */
#include <kelvane/render/material/kl_shader_program.h>
#include <kelvane/render/material/kl_shader_program_manager.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/kernel/kl_file.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>

#include <cstdio>
#include <cstring>

namespace {

// May be NULL, so a caller tests the result or, like upload(), relies on a test already made.
klRenderingCore* core()
{
    return klRenderingCore::getInstance();
}

// A free record has an empty name and must match nothing, not even an empty wanted name. Only 63
// characters count because stored names are cut there: a wanted name of 70 characters still finds
// the record made from it.
bool sameName(const char* held, const char* wanted)
{
    return held[0] != '\0' && std::strncmp(held, wanted, KL_SHADER_PROGRAM_NAME_SIZE - 1) == 0;
}

// Added to a marker's position to reach the first character of its source; the assertions stop the
// build if a marker's text and its length drift apart.
constexpr std::size_t VERTEX_MARKER_LENGTH = 15;
constexpr std::size_t PIXEL_MARKER_LENGTH = 14;
static_assert(std::char_traits<char>::length(KL_VERTEX_SHADER_MARKER) == VERTEX_MARKER_LENGTH);
static_assert(std::char_traits<char>::length(KL_PIXEL_SHADER_MARKER) == PIXEL_MARKER_LENGTH);

} // namespace

const klShaderProgramObject* klShaderProgramObject::s_renameWatched = nullptr;

klShaderProgramObject::klShaderProgramObject()
{
    constructObject();
}

klShaderProgramObject::~klShaderProgramObject()
{
    destroyObject();
}

void klShaderProgramObject::constructObject()
{
    // Cleared first because setFlag() keeps the other bits, which hold no defined value in a new
    // object.
    m_flags = 0;
    setShaderObjectActiveState(1);
    setVertexShaderProgramActiveState(1);
    setPixelShaderProgramActiveState(1);
    setSourceFilename(nullptr);
    const int oldId = m_programId;
    // The new id has to be in place before the manager is told, since renumbered() reads it from
    // the program and gets only the old one as an argument. On first construction the old id is
    // -1.
    m_programId = klGlobalIdGenerator();
    // The manager finds its programs by id, so it has to learn the new one.
    klShaderProgramManager::getInstance()->renumbered(this, oldId);
    m_handle = 0;
    // Has to run before the name is overwritten, while the old one can still be copied.
    nameChanging();
    std::snprintf(m_name, sizeof m_name, "klShaderProgramObject_%d", m_programId);
    std::memset(static_cast<void*>(m_constants), 0, sizeof m_constants);
    m_constantCount = 0;
    for (int slot = 0; slot < KL_SHADER_PROGRAM_MAX_VERTEX_ATTRIBS; ++slot)
        m_vertexAttribs[slot] = klShaderProgramVertexAttrib {slot, {}, 0};
}

void klShaderProgramObject::destroyObject()
{
    if (klRenderingCore* c = core())
        c->_destroyShaderObject(m_handle);
}

void klShaderProgramObject::destroyShader()
{
    // Without a handle the call ends here and the constants stay as they are.
    if (m_handle == 0)
        return;
    if (klRenderingCore* c = core())
        c->_destroyShaderObject(m_handle);
    // Zeroed so that the destructor, which hands over whatever handle is held, does not pass the
    // same program to the core twice.
    m_handle = 0;
    resetConstantArray();
}

int klShaderProgramObject::loadShaderFromFile(const char* file)
{
    // Gathered in full before parsing, since a marker may lie across two blocks.
    std::string text;
    const bool read = klReadFileBlocks(file, [&](const unsigned char* bytes, std::size_t count) {
        text.append(reinterpret_cast<const char*>(bytes), count);
    });
    if (!read) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShaderProgramObject::loadShaderFromFile(): Could not load shader source file [%s].",
            file != nullptr ? file : "");
        return 0;
    }
    // The text ends at its first zero byte, as a text handed in memory does.
    text.resize(std::strlen(text.c_str()));
    return build(text);
}

int klShaderProgramObject::loadShaderFromMemory(const char* text)
{
    if (text == nullptr) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klShaderProgramObject::loadShaderFromMemory(): Invalid memory buffer - null pointer.");
        return 0;
    }
    // build() writes zero bytes into its text, so it gets a copy and never the caller's buffer.
    std::string copy(text);
    return build(copy);
}

// Cuts the text in place, so the caller's string is spent afterwards. Only a text with at least
// one marker gets as far as replacing the program held.
int klShaderProgramObject::build(std::string& text)
{
    // Both markers are found before either is cut, so each stage runs up to the other marker.
    const std::size_t vertex = text.find(KL_VERTEX_SHADER_MARKER);
    const std::size_t pixel = text.find(KL_PIXEL_SHADER_MARKER);
    if (vertex == std::string::npos && pixel == std::string::npos)
        return 0;
    // A zero over a marker's first character ends the stage before it. In
    // "[Vertex_Shader]A[Pixel_Shader]B" the markers are at 0 and 16; the vertex source starts at
    // 15 and ends at the zero at 16, the pixel source starts at 16 + 14 = 30. The same works with
    // the stages in the other order.
    if (vertex != std::string::npos)
        text[vertex] = '\0';
    if (pixel != std::string::npos)
        text[pixel] = '\0';
    // Both source pointers point into the text, which must stay unchanged until the core has built
    // the program.
    const char* vertexSource
        = vertex != std::string::npos ? text.c_str() + vertex + VERTEX_MARKER_LENGTH : nullptr;
    const char* pixelSource
        = pixel != std::string::npos ? text.c_str() + pixel + PIXEL_MARKER_LENGTH : nullptr;

    klRenderingCore* c = core();
    if (c == nullptr)
        return 0;
    // A program built before is released rather than left behind in the core.
    if (m_handle != 0)
        c->_destroyShaderObject(m_handle);
    m_handle = c->_createShaderObject(vertexSource, pixelSource, m_name);
    return m_handle != 0 ? 1 : 0;
}

void klShaderProgramObject::begin()
{
    if (getFlag(FLAG_ACTIVE) == 0)
        return;
    klRenderingCore* c = core();
    if (c == nullptr)
        return;
    // The constant calls in upload() carry no handle, so the program has to be current before the
    // loop starts.
    c->_activeShaderObject(m_handle);
    for (int i = 0; i < m_constantCount; ++i) {
        klShaderProgramConstant& constant = m_constants[i];
        if (constant.m_dirty != 1)
            continue;
        upload(constant);
        constant.m_dirty = 0;
    }
}

// Called from begin() only, after the core was found, which is why the core is dereferenced
// untested here. The type alone decides which field is sent.
void klShaderProgramObject::upload(const klShaderProgramConstant& constant)
{
    klRenderingCore& c = *core();
    const char* name = constant.m_name;
    const klVector4& v = constant.m_vector;
    switch (constant.m_type) {
    case KL_SHADER_CONSTANT_INT:
        c._setShaderConstant1i(name, constant.m_intValue);
        break;
    case KL_SHADER_CONSTANT_FLOAT:
        c._setShaderConstant1f(name, v.x);
        break;
    case KL_SHADER_CONSTANT_FLOAT2:
        c._setShaderConstant2f(name, v.x, v.y);
        break;
    case KL_SHADER_CONSTANT_FLOAT3:
        c._setShaderConstant3f(name, v.x, v.y, v.z);
        break;
    case KL_SHADER_CONSTANT_FLOAT4:
        c._setShaderConstant4f(name, &v);
        break;
    case KL_SHADER_CONSTANT_MATRIX3:
        c._setShaderConstant3x3f(name, constant.m_matrix3x3);
        break;
    case KL_SHADER_CONSTANT_MATRIX4:
        c._setShaderConstant4x4f(name, &constant.m_matrix);
        break;
    case KL_SHADER_CONSTANT_AUTO_NORMAL_MATRIX: {
        klMatrix4 m;
        c._getTransposeModelViewMatrix(&m);
        // Skips every fourth element and the last four: indices 0 to 2, 4 to 6 and 8 to 10 are the
        // 3x3 block of a 4x4 matrix.
        const float n[9] = {m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9], m.m[10]};
        c._setShaderConstant3x3f(name, n);
        break;
    }
    case KL_SHADER_CONSTANT_AUTO_INVERSE_VIEW_MATRIX: {
        klMatrix4 m;
        c._getViewMatrix(&m);
        // Inverts the local copy, so the core's own view matrix is not touched.
        m.inverse();
        c._setShaderConstant4x4f(name, &m);
        break;
    }
    default:
        break;
    }
}

void klShaderProgramObject::end()
{
    if (getFlag(FLAG_ACTIVE) == 0)
        return;
    if (klRenderingCore* c = core())
        c->_activeShaderObject(0);
}

// Marks the record before the setter has written its value, which is fine because uploads happen
// only in begin().
klShaderProgramConstant* klShaderProgramObject::constantToSet(const char* name, int type)
{
    if (klShaderProgramConstant* held = getShaderConstant(name)) {
        // The type passed in is not applied to a known constant. Setting two floats on a
        // KL_SHADER_CONSTANT_FLOAT stores both, but upload() still sends x alone.
        held->m_dirty = 1;
        return held;
    }
    if (name == nullptr || name[0] == '\0' || m_constantCount >= KL_SHADER_PROGRAM_MAX_CONSTANTS)
        return nullptr;
    // Records fill from 0 without gaps, so the ones in use are those below the count that begin()
    // walks; the last one handed out is 15.
    klShaderProgramConstant& fresh = m_constants[m_constantCount++];
    fresh.m_type = type;
    fresh.m_dirty = 1;
    klCopyName(fresh.m_name, name);
    // Measured on the stored copy, so a longer name counts as 63.
    fresh.m_nameLength = static_cast<int>(std::strlen(fresh.m_name));
    return &fresh;
}

void klShaderProgramObject::setShaderConstant(const char* name, int value)
{
    if (klShaderProgramConstant* c = constantToSet(name, KL_SHADER_CONSTANT_INT))
        c->m_intValue = value;
}

void klShaderProgramObject::setShaderConstant(const char* name, float x)
{
    if (klShaderProgramConstant* c = constantToSet(name, KL_SHADER_CONSTANT_FLOAT))
        c->m_vector.x = x;
}

void klShaderProgramObject::setShaderConstant(const char* name, float x, float y)
{
    if (klShaderProgramConstant* c = constantToSet(name, KL_SHADER_CONSTANT_FLOAT2)) {
        c->m_vector.x = x;
        c->m_vector.y = y;
    }
}

// Leaves w as it was, since upload() does not send it for this type.
void klShaderProgramObject::setShaderConstant(const char* name, float x, float y, float z)
{
    if (klShaderProgramConstant* c = constantToSet(name, KL_SHADER_CONSTANT_FLOAT3)) {
        c->m_vector.x = x;
        c->m_vector.y = y;
        c->m_vector.z = z;
    }
}

void klShaderProgramObject::setShaderConstant(const char* name, const klVector4* value)
{
    if (value == nullptr)
        return;
    if (klShaderProgramConstant* c = constantToSet(name, KL_SHADER_CONSTANT_FLOAT4))
        c->m_vector = *value;
}

void klShaderProgramObject::setShaderConstant(const char* name, const klMatrix4* value)
{
    if (value == nullptr)
        return;
    if (klShaderProgramConstant* c = constantToSet(name, KL_SHADER_CONSTANT_MATRIX4))
        c->m_matrix = *value;
}

void klShaderProgramObject::setShaderConstant_4x4(const char* name, const float* m)
{
    if (m == nullptr)
        return;
    // Copies the size of the destination, so the caller's array must hold that many floats.
    if (klShaderProgramConstant* c = constantToSet(name, KL_SHADER_CONSTANT_MATRIX4))
        std::memcpy(c->m_matrix.m, m, sizeof c->m_matrix.m);
}

void klShaderProgramObject::setShaderConstant_3x3(const char* name, const float* m)
{
    if (m == nullptr)
        return;
    if (klShaderProgramConstant* c = constantToSet(name, KL_SHADER_CONSTANT_MATRIX3))
        std::memcpy(c->m_matrix3x3, m, sizeof c->m_matrix3x3);
}

void klShaderProgramObject::setShaderConstantType(const char* name, int type)
{
    if (klShaderProgramConstant* c = constantToSet(name, type))
        c->m_type = type;
}

void klShaderProgramObject::resetConstantArray()
{
    // Forgetting the names as well keeps every record a setter can reach below the count, so
    // that no value set after a reset is left out of the uploads.
    for (klShaderProgramConstant& constant : m_constants) {
        constant.m_name[0] = '\0';
        constant.m_nameLength = 0;
        constant.m_dirty = 0;
    }
    m_constantCount = 0;
}

klShaderProgramConstant* klShaderProgramObject::getShaderConstantByIndex(int i)
{
    // Being in use is judged by the name, which resetConstantArray() empties.
    if (i < 0 || i >= KL_SHADER_PROGRAM_MAX_CONSTANTS || m_constants[i].m_name[0] == '\0')
        return nullptr;
    return &m_constants[i];
}

klShaderProgramConstant* klShaderProgramObject::getShaderConstant(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (klShaderProgramConstant& constant : m_constants)
        if (sameName(constant.m_name, name))
            return &constant;
    return nullptr;
}

void klShaderProgramObject::bindVertexAttrib(int index, const char* name)
{
    if (index < 1 || index > KL_SHADER_PROGRAM_MAX_VERTEX_ATTRIBS || name == nullptr || name[0] == '\0')
        return;
    klShaderProgramVertexAttrib& attrib = m_vertexAttribs[index - 1];
    // The length doubles as the bound mark; empty names were refused above, so a bound slot never
    // has length 0.
    if (attrib.m_nameLength != 0)
        return;
    klCopyName(attrib.m_name, name);
    attrib.m_nameLength = static_cast<int>(std::strlen(attrib.m_name));
    if (klRenderingCore* c = core())
        c->_bindVertexAttrib(m_handle, index, attrib.m_name);
}

int klShaderProgramObject::getVertexAttribUseState(int index) const
{
    if (index < 1 || index > KL_SHADER_PROGRAM_MAX_VERTEX_ATTRIBS)
        return 0;
    return m_vertexAttribs[index - 1].m_nameLength != 0 ? 1 : 0;
}

void klShaderProgramObject::getVertexAttribUseStateArray(int* out) const
{
    if (out == nullptr)
        return;
    for (int slot = 0; slot < KL_SHADER_PROGRAM_MAX_VERTEX_ATTRIBS; ++slot)
        out[slot] = m_vertexAttribs[slot].m_nameLength != 0 ? 1 : 0;
}

const char* klShaderProgramObject::getVertexAttribName(int index) const
{
    if (getVertexAttribUseState(index) == 0)
        return nullptr;
    return m_vertexAttribs[index - 1].m_name;
}

// Replaces one bit and keeps the rest: with flags 7, bit 1 and state 0, 7 & ~2 gives 5. Only bit 0
// of the state counts, so a state of 2 clears the flag.
void klShaderProgramObject::setFlag(int bit, int state)
{
    m_flags = (m_flags & ~(1 << bit)) | ((state & 1) << bit);
}

// Must be called before each write to the name. Only the program in the manager's lookup cache has
// anything to report; for the others this is a single comparison.
void klShaderProgramObject::nameChanging() const
{
    if (this == s_renameWatched)
        klShaderProgramManager::getInstance()->keepCachedName();
}

void klShaderProgramObject::setName(const char* name)
{
    nameChanging();
    klCopyName(m_name, name);
}

void klShaderProgramObject::setSourceFilename(const char* fileName)
{
    klCopyName(m_sourceFilename, fileName);
}
