#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vector4.h>

#include <cstdint>
#include <string>

/// How many named constants and vertex attributes a program carries.
inline constexpr int KL_SHADER_PROGRAM_MAX_CONSTANTS = 16;
inline constexpr int KL_SHADER_PROGRAM_MAX_VERTEX_ATTRIBS = 5;
/// Sizes of the name fields, terminator included.
inline constexpr int KL_SHADER_PROGRAM_NAME_SIZE = 64;
inline constexpr int KL_SHADER_PROGRAM_FILENAME_SIZE = 256;

/// The markers that open the two stage sources of a program text.
inline constexpr const char* KL_VERTEX_SHADER_MARKER = "[Vertex_Shader]";
inline constexpr const char* KL_PIXEL_SHADER_MARKER = "[Pixel_Shader]";

/// How `klShaderProgramObject::begin` uploads a constant.
enum KL_SHADER_CONSTANT_TYPE : int {
    KL_SHADER_CONSTANT_INT = 0, ///< the integer value
    KL_SHADER_CONSTANT_FLOAT = 1, ///< x
    KL_SHADER_CONSTANT_FLOAT2 = 2, ///< x, y
    KL_SHADER_CONSTANT_FLOAT3 = 3, ///< x, y, z
    KL_SHADER_CONSTANT_FLOAT4 = 4, ///< the vector
    KL_SHADER_CONSTANT_MATRIX3 = 5, ///< the nine floats of the 3x3 matrix
    KL_SHADER_CONSTANT_MATRIX4 = 6, ///< the matrix
    /// The upper-left 3x3 block of the core's transposed model-view matrix at upload time: the
    /// normal matrix.
    KL_SHADER_CONSTANT_AUTO_NORMAL_MATRIX = 7,
    /// The inverse of the core's view matrix at upload time.
    KL_SHADER_CONSTANT_AUTO_INVERSE_VIEW_MATRIX = 8,
};

/// One named constant (uniform) of a program. A record with an empty name is free.
struct klShaderProgramConstant {
    int m_type; ///< KL_SHADER_CONSTANT_TYPE; any other value uploads nothing
    int m_dirty; ///< 1: changed since the last upload
    char m_name[KL_SHADER_PROGRAM_NAME_SIZE];
    int m_nameLength;
    int m_intValue;
    klVector4 m_vector; ///< the first one to four components, as the type says
    klMatrix4 m_matrix;
    float m_matrix3x3[9]; ///< in the order given
};

/// The binding of one vertex attribute: slot k binds attribute index k + 1.
struct klShaderProgramVertexAttrib {
    int m_slot; ///< 0 to 4, fixed
    char m_name[KL_SHADER_PROGRAM_NAME_SIZE];
    int m_nameLength; ///< 0: the slot is unbound
};

/// A position that a planar reflection update hands to a program as the three-float constant
/// of that name. Neither pointer is owned.
struct klShaderProgReflectionUpdate {
    class klShaderProgramObject* m_program;
    char m_constantName[KL_SHADER_PROGRAM_NAME_SIZE];
    klVector4* m_position;
};

/// A GPU program: a vertex and a pixel stage in a high-level shading language, compiled and
/// linked by the rendering core, which hands back an opaque handle (0: no program). The program
/// holds up to 16 named constants that `begin()` uploads when they changed, and up to 5 vertex
/// attribute bindings.
///
/// Program text: the vertex stage's source starts right after the first "[Vertex_Shader]", the
/// pixel stage's right after the first "[Pixel_Shader]", each running to the other marker when
/// that follows, else to the end of the text; what precedes the first marker belongs to neither.
/// A stage whose marker is missing is handed to the core as NULL. The sources reach the core as
/// they stand: no trimming, no conversion.
///
/// Programs are owned by `klShaderProgramManager`. Every call on the core goes to the current
/// core; with none, nothing reaches a core and loading fails. Used from the rendering thread only.
class KL_API klShaderProgramObject {
public:
    /// Active, both stages active, a new id, the name "klShaderProgramObject_<id>", no source
    /// file, no handle, no constants, no bindings.
    klShaderProgramObject();
    /// Hands the handle it holds (0 included) to the core's `_destroyShaderObject`.
    ~klShaderProgramObject();
    klShaderProgramObject(const klShaderProgramObject&) = delete;
    klShaderProgramObject& operator=(const klShaderProgramObject&) = delete;

    /// The defaults above, with a new id.
    void constructObject();
    /// `_destroyShaderObject(handle)`, whatever the handle.
    void destroyObject();
    /// Releases the core program when there is one: handle 0 and no constants afterwards. The
    /// object stays usable and can be loaded again.
    void destroyShader();

    /// Reads the whole file and loads it as a program text. 0, logged, when the file cannot be
    /// opened; otherwise the result of `loadShaderFromMemory`.
    int loadShaderFromFile(const char* file);
    /// Cuts a copy of `text` into its stages and has the core build the program under this
    /// program's name; the caller's text is never changed, so a literal will do. 1 when the core
    /// returned a handle. 0 for a NULL text (logged), for a text with neither marker (the core is
    /// not called and the handle stays) and when the core could not build it (handle 0). A
    /// program built earlier is released first.
    int loadShaderFromMemory(const char* text);

    /// When the program is active: makes it current in the core and uploads each constant
    /// changed since its last upload, once. The automatic types read the core's matrices at
    /// that moment and are uploaded again only when marked again with `setShaderConstantType`.
    void begin();
    /// When the program is active: no program current in the core (the fixed pipeline again).
    void end();

    /// Constant setters. A known name (compared in 63 characters) gets the value and is marked
    /// for upload, its type unchanged; a new name takes the next record with the setter's type,
    /// while fewer than 16 are in use; otherwise the call is ignored. A NULL name, vector,
    /// matrix or array is ignored.
    void setShaderConstant(const char* name, int value);
    void setShaderConstant(const char* name, float x);
    void setShaderConstant(const char* name, float x, float y);
    void setShaderConstant(const char* name, float x, float y, float z);
    void setShaderConstant(const char* name, const klVector4* value);
    void setShaderConstant(const char* name, const klMatrix4* value);
    /// Sixteen floats, copied into the matrix in the order given.
    void setShaderConstant_4x4(const char* name, const float* m);
    /// Nine floats.
    void setShaderConstant_3x3(const char* name, const float* m);
    /// Stores `type` (a KL_SHADER_CONSTANT_TYPE) in place of a value and marks the constant;
    /// the way to make and to re-mark an automatic constant.
    void setShaderConstantType(const char* name, int type);
    /// Frees every constant record: the names are forgotten, so later setters start afresh.
    void resetConstantArray();
    int getNumberOfShaderConstant() const { return m_constantCount; }
    /// Record `i` (0 to 15) when it is in use, else NULL.
    klShaderProgramConstant* getShaderConstantByIndex(int i);
    /// The record of that name (63 characters compared); NULL when none or for a NULL name.
    klShaderProgramConstant* getShaderConstant(const char* name);

    /// Binds attribute `index` (1 to 5) to `name` (at most 63 characters) in the core, with the
    /// handle of the moment. An index already bound keeps its first name; other indices and a
    /// NULL or empty name are ignored.
    void bindVertexAttrib(int index, const char* name);
    /// 1 when `index` (1 to 5) is bound.
    int getVertexAttribUseState(int index) const;
    /// out[0] to out[4]: 1 for each bound index 1 to 5, else 0. NULL is ignored.
    void getVertexAttribUseStateArray(int* out) const;
    /// The name bound to `index` (1 to 5); NULL when unbound.
    const char* getVertexAttribName(int index) const;

    /// Flags; each setter keeps bit 0 of its argument. Only the program state gates `begin` and
    /// `end`; the stage states are stored and reported.
    void setShaderObjectActiveState(int state) { setFlag(FLAG_ACTIVE, state); }
    int getShaderObjectActiveState() const { return getFlag(FLAG_ACTIVE); }
    void setVertexShaderProgramActiveState(int state) { setFlag(FLAG_VERTEX_ACTIVE, state); }
    int getVertexShaderProgramActiveState() const { return getFlag(FLAG_VERTEX_ACTIVE); }
    void setPixelShaderProgramActiveState(int state) { setFlag(FLAG_PIXEL_ACTIVE, state); }
    int getPixelShaderProgramActiveState() const { return getFlag(FLAG_PIXEL_ACTIVE); }

    /// At most 63 characters; NULL empties it.
    void setName(const char* name);
    const char* getName() const { return m_name; }
    /// The program file's name and extension, at most 255 characters; NULL empties it.
    void setSourceFilename(const char* fileName);
    const char* getSourceFilename() const { return m_sourceFilename; }
    int getShaderId() const { return m_programId; }
    /// The core's handle; 0 when nothing is built.
    std::uint32_t getShaderHandle() const { return m_handle; }

private:
    friend class klShaderProgramManager;
    // The one program whose name the manager's lookup cache stands for, NULL when none: its
    // name is about to change, so the manager keeps the name it answers to first. Set by the
    // manager only.
    static const klShaderProgramObject* s_renameWatched;

    void nameChanging() const;

    static constexpr int FLAG_ACTIVE = 0;
    static constexpr int FLAG_VERTEX_ACTIVE = 1;
    static constexpr int FLAG_PIXEL_ACTIVE = 2;

    void setFlag(int bit, int state);
    int getFlag(int bit) const { return (m_flags >> bit) & 1; }
    int build(std::string& text);
    // The record to write for `name` (an existing one or a new one of `type`), or NULL.
    klShaderProgramConstant* constantToSet(const char* name, int type);
    void upload(const klShaderProgramConstant& constant);

    int m_flags;
    char m_name[KL_SHADER_PROGRAM_NAME_SIZE];
    char m_sourceFilename[KL_SHADER_PROGRAM_FILENAME_SIZE];
    int m_programId = -1;
    std::uint32_t m_handle;
    klShaderProgramConstant m_constants[KL_SHADER_PROGRAM_MAX_CONSTANTS];
    int m_constantCount;
    klShaderProgramVertexAttrib m_vertexAttribs[KL_SHADER_PROGRAM_MAX_VERTEX_ATTRIBS];
};
