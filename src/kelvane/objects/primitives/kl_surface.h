#pragma once

#include <kelvane/engine/scene/kl_object_steps.h>
#include <kelvane/kl_api.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vertex.h>

#include <cstdint>

class klChunkManipulator;
class klRenderingCore;
class klTexture;

inline constexpr std::uint32_t KL_SURFACE_CHUNK_TYPE = 0xA0000130u;
inline constexpr std::uint32_t KL_SURFACE_CHUNK_HEADER_SIZE = 216;
inline constexpr std::uint32_t KL_SURFACE_CHUNK_VERSION = 1;

/// A textured quad drawn in screen space: while it draws, the core's projection is its
/// orthographic screen projection, and the corners are pixels about the surface's origin. For a
/// size (w, h), halved by integer division first: corner 0 (-(w/2), -(h/2), 0), 1 (w/2, -(h/2),
/// 0), 2 (-(w/2), h/2, 0), 3 (w/2, h/2, 0). A new surface has all four at its origin.
///
/// A surface can make a texture of its own size for the host to write pixels into. That texture
/// is the surface's alone: it is named to the core on its unit in place of the first material's
/// texture there, and no material, shared or not, is changed for it. Either way it is made, it
/// is listed in the texture manager, so that the core finds it by its id, and the surface counts
/// one reference on it; destroy the surface before the manager is shut down with forced
/// destruction. Otherwise the surface shows the textures of its shader's first material.
///
/// Host thread only.
class KL_API klSurface : public klObjectSteps<klObject> {
public:
    static constexpr int CORNERS = 4;
    static constexpr int TEXTURE_DIRECTORY_SIZE = 256;

    klSurface();
    ~klSurface() override;

    /// Type "KL_OBJECT_SURFACE", the base name; no texture, texture unit -1, corner colours
    /// (1, 1, 1, 1), no frustum-culling test, no reflection, background flag 0, empty texture
    /// directory.
    void create() override;
    /// Releases a texture the surface made itself (taken off the manager's list first) and drops
    /// its reference on one the manager made, which stays the manager's. Safe to run twice.
    void destroy() override;
    void clear() override { }
    void update() override { }
    /// Saves the core's projection and view, switches to the screen projection, draws the quad
    /// through the draw protocol and puts both matrices back.
    void render() override;
    void* clone() override { return nullptr; }

    /// The surface chunk: type, header size and version words, the name, width and height as
    /// floats, the four corner colours, the background flag, the length of the nested object
    /// chunk and that chunk; saved framed to `fileName` when it is not NULL.
    void exportChunk(klChunkManipulator* chunk, const char* fileName) override;
    /// Reads the surface chunk from `fileName`, or from `chunk` when the name is NULL: name,
    /// size (no texture is made), corner colours, background flag and object part, then the
    /// first material's texture files from the file's folder (or the texture directory). A
    /// chunk too short for its header or for the object chunk its length word names is refused
    /// whole with a warning and changes nothing. Type, header size and version are not checked.
    void importChunk(klChunkManipulator* chunk, const char* fileName) override;

    /// Sizes the surface (corners as above, default texture coordinates, saved matrices the
    /// identity) and sets its shader to filled, unlit, textured, without culling or depth test.
    /// With `createTexture` 1 the texture it had is released the way it was made, and a new one
    /// of the surface's size and `pixelFormat` is made: through the texture manager and filled
    /// opaque black with `useTextureManager` 1, else by the surface itself under a new id. The
    /// texture shows on `textureUnit`; a unit outside 0 to 7 is ignored (the unit becomes -1).
    void initialize(
        int width, int height, int createTexture, int pixelFormat, int textureUnit, int useTextureManager);
    /// Size and corner positions only; texture coordinates and texture stay.
    void setSize(int width, int height);
    using klObjectSteps<klObject>::setSize;

    /// Ignored unless 0 <= i < 4.
    void setVertexColor(int i, float r, float g, float b, float a);
    void setVerticesColor(float r, float g, float b, float a);
    /// Each ignored unless 0 <= i < 4 and 0 <= unit < 8. Tiling multiplies, offset adds.
    void setVertexTextureCoord(int i, float u, float v, int unit);
    void setTextureUVTiling(int i, float su, float sv, int unit);
    void setTextureUVOffset(int i, float du, float dv, int unit);
    /// All four corners; ignored unless 0 <= unit < 8.
    void moveTextureUCoordinate(float du, int unit);
    void moveTextureVCoordinate(float dv, int unit);
    /// Modes 2 to 6 flip or fix u or v; any other gives (0,0), (1,0), (0,1), (1,1); all units.
    void resetAllTextureCoordinates(int mode);

    /// The pixmaps of the surface's texture; NULL without a texture.
    void* getPixmap() const;
    klByte* getRgbBytePixmap() const;
    float* getRgbaFloatPixmap() const;
    /// The surface's own texture; NULL when none.
    klTexture* getTexture() const { return m_texture; }
    /// 1 while the texture was made by the surface itself (not by the manager).
    int ownsTexture() const { return m_ownsTexture; }
    /// The unit the texture shows on; -1 for none.
    int getTextureUnit() const { return m_textureUnit; }

    /// Saves the corners unless already saved; `popVertices` puts saved ones back.
    void pushVertices();
    void popVertices();

    /// The split form of `render()` for drawing several surfaces in a row: `_preRender` saves
    /// the projection and view, applies the shader's render state and names the textures of
    /// units 0 to 7; `_fastRender` switches to the screen projection and draws the quad in its
    /// fast form; `_postRender` undoes the render state and restores both matrices. No GPU
    /// program runs in this form.
    void _preRender();
    void _fastRender();
    void _postRender();

    /// 1 while the surface is its scene's background image; saved in the chunk.
    void setBackgroundState(int state) { m_background = state; }
    int getBackgroundState() const { return m_background; }
    /// The folder prefix of texture files for an import without a file name (255 characters).
    void setTextureDirectory(const char* directory);
    const char* getTextureDirectory() const { return m_textureDirectory; }

    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    const klVertex* getVertex(int i) const { return inRange(i) ? &m_corners[i] : nullptr; }

private:
    static bool inRange(int i) { return i >= 0 && i < CORNERS; }
    static bool unitInRange(int unit) { return unit >= 0 && unit < KL_VERTEX_TEXTURE_UNITS; }
    void makeTexture(int pixelFormat, int useTextureManager);
    void releaseTexture();
    std::uint32_t textureWord(int unit, std::uint32_t materialWord) const;
    void nameTextures(const klShader* shader, bool stopAtFirstGap);
    void saveMatrices(klRenderingCore& core);
    void restoreMatrices(klRenderingCore& core);

    klTexture* m_texture = nullptr;
    int m_unused = 0;
    int m_ownsTexture = 0;
    int m_background = 0;
    char m_textureDirectory[TEXTURE_DIRECTORY_SIZE] = {};
    int m_textureUnit = -1;
    int m_width = 0;
    int m_height = 0;
    klVertex m_corners[CORNERS];
    klVertex m_savedCorners[CORNERS];
    int m_pushed = 0;
    klMatrix4 m_savedProjection, m_savedView;
};

/// A surface the standard rendering engine keeps in a list of its own (drawn in the foreground).
/// Type "KL_OBJECT_SURFACE_INFOS" after the surface's own.
class KL_API klSurfaceInfos : public klSurface {
public:
    klSurfaceInfos();
    /// Registers type 31 only.
    void create() override;
    void destroy() override { }
    /// The surface's `constructObject()`, then `create()` once more (its second type
    /// registration is refused).
    void constructObject() override;
    /// `destroy()`, then the surface's `destroyObject()`.
    void destroyObject() override;
};
