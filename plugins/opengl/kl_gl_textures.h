#pragma once

#include "kl_gl_state.h"

#include <kelvane/math/kl_matrix4.h>

#include <epoxy/gl.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

class klTextureContext;

/// Texture-parameter codes of a texture context, as this core reads them.
/// `m_addressingMode`: 2 clamps to the edge, every other value repeats.
inline constexpr int KL_GL_ADDRESSING_CLAMP = 2;
/// `m_filteringMode`: 0 nearest texel, 2 trilinear through mipmaps, every other value bilinear.
inline constexpr int KL_GL_FILTERING_NEAREST = 0;
inline constexpr int KL_GL_FILTERING_LINEAR = 1;
inline constexpr int KL_GL_FILTERING_MIPMAPS = 2;
/// `m_texCoordGenMode`: 2 reflection vectors in world space (cube maps), 4 object-linear from the
/// context's planes, 5 linear from planes given in world space; every other value uses the
/// vertices' coordinates.
inline constexpr int KL_GL_TEXGEN_NONE = 0;
inline constexpr int KL_GL_TEXGEN_REFLECTION = 2;
inline constexpr int KL_GL_TEXGEN_OBJECT_LINEAR = 4;
inline constexpr int KL_GL_TEXGEN_WORLD_PLANES = 5;
/// `m_textureFunction`: how a unit combines its texel with what the units before it gave.
/// 0 modulate, 1 replace, 2 decal, 3 blend towards the context's environment colour, 4 add,
/// 5 the dot product of texel and previous colour as RGB (DOT3 bump mapping), 6 the same into
/// RGBA; any other value modulates.
inline constexpr int KL_GL_FUNCTION_MODULATE = 0;
inline constexpr int KL_GL_FUNCTION_REPLACE = 1;
inline constexpr int KL_GL_FUNCTION_DECAL = 2;
inline constexpr int KL_GL_FUNCTION_BLEND = 3;
inline constexpr int KL_GL_FUNCTION_ADD = 4;
inline constexpr int KL_GL_FUNCTION_DOT3_RGB = 5;
inline constexpr int KL_GL_FUNCTION_DOT3_RGBA = 6;

/// What the core keeps for its textures: the driver texture of every texture context it
/// uploaded, by kernel texture id, and what it last set on each fixed-function texture unit.
///
/// A texture is uploaded on its first use and again when its context asks for it
/// (`m_updateHardwareTexture`); the core then sets `m_loadedOnBoard`, clears the request, and,
/// when the context allows it (flag bit 3), releases the context's pixmaps. A context with flag
/// bit 1 is compressed on upload (DXT1 for RGB pixels, DXT5 with alpha); the context then gets
/// that compression code, flag bit 2 and the compressed width and height, so that its levels
/// can be saved as kltc. Compressed data a context holds is uploaded as it stands. Row 0 of
/// every pixmap and block row is the texture's bottom (t = 0).
///
/// Units: a unit draws with a texture once `useOnUnit` put it there: the texture's target alone
/// is enabled on the unit (a cube map for cube and normalization cube maps, else 2D), and its
/// function, coordinate generation and matrix follow the context (the matrix when
/// `m_useTextureMatrix` is 1, and always with generated coordinates, whose projection it
/// carries; reflection vectors are turned from eye into world space after it). Everything goes
/// to the driver through the state cache, and only when it changes. What the cache does not
/// keep of a unit (function, generation modes and planes) is forgotten with each new generation
/// of the cache (another context made current, or the cache told to forget), and by
/// `forgetUnits()` after anything else changed it behind the core's back.
///
/// Every operation needs a current OpenGL context. Contexts must outlive their upload: the
/// kernel unloads a texture (`_unloadTexture`) before destroying it.
struct klGLTextures {
    /// Binds, on units 0 to 7, the textures that a vertex's texture words name (kernel texture
    /// ids; 0 leaves a unit without texture). Words all 0 keep the bound units as they are.
    /// A texture the core does not hold yet is looked up in the texture manager and uploaded;
    /// an unknown id leaves its unit without texture.
    void bindTextureWords(klGLStateCache& state, const std::uint32_t* words);

    /// Makes `unit` (0 to 7) draw with `texture` (see above); NULL switches the unit off.
    void useOnUnit(klGLStateCache& state, int unit, klTextureContext* texture);
    /// Disables both texture targets and coordinate generation on `unit`; bindings stay.
    void switchOffUnit(klGLStateCache& state, int unit);
    /// `switchOffUnit` on units 0 to 7, then unit 0 active.
    void switchOffUnits(klGLStateCache& state);
    /// Forgets what was set on the units: the next call of each kind reaches the driver.
    void forgetUnits();
    /// Enables `target` (2D or cube map) on `unit`, the other one off; or disables it.
    void enableTarget(klGLStateCache& state, int unit, GLenum target);
    void disableTarget(klGLStateCache& state, int unit, GLenum target);
    /// The context's function, coordinate generation or matrix on the selected unit.
    void applyUnitFunction(klGLStateCache& state, const klTextureContext* texture);
    void applyUnitTexGen(klGLStateCache& state, const klTextureContext* texture);
    void applyUnitMatrix(klGLStateCache& state, const klTextureContext* texture);

    /// The driver texture of `texture`, uploading it when it is not there yet or asks for it;
    /// it is left bound to its target on `unit`. 0 when there is nothing to upload and the core
    /// holds nothing, or the context cannot be uploaded (the reason is logged).
    GLuint bindAndLoad(klGLStateCache& state, int unit, klTextureContext* texture);
    /// Uploads `texture` again from its pixels, bound on `unit`; 0 as above.
    GLuint reload(klGLStateCache& state, int unit, klTextureContext* texture);
    /// Deletes the driver texture of `texture`, if any; `m_loadedOnBoard` becomes 0.
    void unload(klGLStateCache& state, klTextureContext* texture);
    /// Sends the context's addressing, filtering and anisotropy to its driver texture now, when
    /// the core holds one (bound on the last unit the core selected, whose binding is restored).
    void syncParameters(klGLStateCache& state, klTextureContext* texture);
    /// Copies the viewport area of the frame buffer into `texture` (its cube face
    /// `m_cubeMapFace` for cube maps), making its driver texture first when needed.
    void copyFrameBuffer(klGLStateCache& state, int unit, klTextureContext* texture);
    /// Bytes of compressed level `level` of the driver texture of `texture` (2D; cube face
    /// `face` for cube maps), copied to `pixels` unless NULL; 0 when the core holds no such
    /// compressed level. Sets the context's compressed width and height from level 0.
    std::uint32_t compressedLevel(
        klGLStateCache& state, klTextureContext* texture, unsigned char* pixels, int level, int face);
    /// Makes `texture` the normalization cube map of `size` texels a side: each texel holds the
    /// unit vector from the cube's centre through it, as (v + 1) / 2 in RGB. Returns its driver
    /// texture, 0 for a size below 1.
    GLuint makeNormalisationCubeMap(klGLStateCache& state, klTextureContext* texture, int size);

    /// Bytes the core holds for `texture` (0 when it holds none), and for all textures.
    std::uint32_t bytesOf(const klTextureContext* texture) const;
    std::uint32_t totalBytes() const;
    /// 1 when the core holds an upload of `texture`.
    int isResident(const klTextureContext* texture) const;

    /// Asks the driver for its fixed-function units (`m_multiTexturing` when more than one) and
    /// switches them all off.
    void initMultiTexturing(klGLStateCache& state);

    /// Makes `unit` the one that the operations without a unit argument act on; a unit outside
    /// 0 to 7 is refused (false) and the selection stays.
    bool selectUnit(int unit);

    /// The unit that the unit-group operations without a unit argument act on.
    int m_selectedUnit = 0;
    bool m_multiTexturing = false;
    bool m_multiTexturingKnown = false;

private:
    /// One driver texture.
    struct Texture {
        GLuint name = 0;
        GLenum target = GL_TEXTURE_2D;
        klTextureContext* context = nullptr;
        std::uint32_t bytes = 0;
        bool uploaded = false;
        /// The last upload failed; tried again only when the context asks.
        bool failed = false;
        bool compressed = false;
        /// The normalization cube map keeps its own addressing and filtering.
        bool ownParameters = false;
        /// 3 or 4 bytes a texel of a plain texture.
        int channels = 4;
        int levels = 0;
        int width = 0;
        int height = 0;
        // The parameters last sent; -1 when none were.
        int addressing = -1;
        int filtering = -1;
        float anisotropy = -1.0f;
    };

    /// What the state cache does not keep of one unit: the function, the generation mode and
    /// the planes last sent (with the view they were given under), -1 when unknown.
    struct Unit {
        int texGen = -1;
        int function = -1;
        float envColor[4] = {};
        float planes[4][4] = {};
        klMatrix4 planesView;
    };

    Texture* find(const klTextureContext* texture);
    const Texture* find(const klTextureContext* texture) const;
    Texture& entryFor(klGLStateCache& state, klTextureContext* texture);
    bool upload(Texture& entry);
    bool fillNormalisationCubeMap(Texture& entry, int size);
    bool uploadTwoD(Texture& entry);
    bool uploadCompressedTwoD(Texture& entry);
    bool uploadCubeMap(Texture& entry);
    bool uploadCompressedCubeMap(Texture& entry);
    bool parametersChanged(const Texture& entry) const;
    void applyParameters(Texture& entry);
    void afterUpload(Texture& entry);
    void setTarget(klGLStateCache& state, int unit, GLenum target);
    void setFunction(klGLStateCache& state, int unit, const klTextureContext& texture);
    void setTexGen(klGLStateCache& state, int unit, const klTextureContext& texture);
    void setMatrix(klGLStateCache& state, int unit, const klTextureContext& texture);
    using UnitStep = void (klGLTextures::*)(klGLStateCache&, int, const klTextureContext&);
    void applyOnSelectedUnit(klGLStateCache& state, const klTextureContext* texture, UnitStep step);
    Unit& unitState(int unit);
    static bool samePlanes(const Unit& known, const klTextureContext& texture);
    void followState(const klGLStateCache& state);

    std::unordered_map<int, Texture> m_textures;
    Unit m_units[klGLStateCache::kMaxUnits];
    /// The state cache's generation that `m_units` belongs to: a new one (another context made
    /// current, or the cache told to forget) may find other values in the driver.
    std::uint32_t m_unitsGeneration = 0;
    /// Bytes of the normalization cube maps made without a texture context.
    std::uint32_t m_looseBytes = 0;
    float m_maxAnisotropy = 0.0f;
    bool m_anisotropyKnown = false;
};
