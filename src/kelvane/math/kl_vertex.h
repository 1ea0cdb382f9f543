#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_color.h>
#include <kelvane/math/kl_vector4.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

/// The number of texture units a vertex carries coordinates and contexts for.
inline constexpr int KL_VERTEX_TEXTURE_UNITS = 8;

/// One vertex as every mesh stores it and the rendering core reads it, field by field, out of
/// arrays handed over by pointer: the layout is fixed at 224 bytes and may not change. The
/// record is trivially copyable, so arrays of it may be copied as bytes.
class KL_API klVertex {
public:
    klVector4 position;
    klVector4 normal;
    klRGBAFloatColor color;
    /// (u, v) for each texture unit 0 to 7.
    float texCoord[KL_VERTEX_TEXTURE_UNITS][2];
    /// One word per texture unit: the id of the texture bound there, 0 for none. Stored vertices
    /// hold 0; objects that draw single triangles or quads name their material's textures in
    /// the first vertex they hand to the core.
    std::uint32_t textureContext[KL_VERTEX_TEXTURE_UNITS];
    klVector4 tangent;
    klVector4 binormal;
    /// The tangent-space light vector; for ambient occlusion the bent normal, with the
    /// occlusion in w.
    klVector4 lightVector;
    klVector4 viewVector;
    klVector4 halfVector;

    /// Every vector (0, 0, 0, 1), colour opaque white, coordinates and texture words 0.
    klVertex();

    /// Copies all 224 bytes of `v`.
    void copy(const klVertex* v) { *this = *v; }
    /// 1 when each of x, y, z of the two positions differs by at most `eps`, else 0.
    int isPositionEqual(const klVertex* v, float eps) const;
    /// 1 when x, y, z of the two normals are exactly equal, else 0.
    int isNormalEqual(const klVertex* v) const;
};

static_assert(sizeof(klVertex) == 224, "the vertex record is 224 bytes");
static_assert(std::is_trivially_copyable_v<klVertex>, "vertex arrays are copied as bytes");
static_assert(offsetof(klVertex, position) == 0);
static_assert(offsetof(klVertex, normal) == 16);
static_assert(offsetof(klVertex, color) == 32);
static_assert(offsetof(klVertex, texCoord) == 48);
static_assert(offsetof(klVertex, textureContext) == 112);
static_assert(offsetof(klVertex, tangent) == 144);
static_assert(offsetof(klVertex, binormal) == 160);
static_assert(offsetof(klVertex, lightVector) == 176);
static_assert(offsetof(klVertex, viewVector) == 192);
static_assert(offsetof(klVertex, halfVector) == 208);

/// A texture coordinate pair.
class KL_API klUVTexture {
public:
    float u = 0.0f;
    float v = 0.0f;
};

/// A point in Cartesian coordinates.
class KL_API klCartesianCoord {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

/// A point in spherical coordinates: the distance from the origin, the elevation above the
/// x-z plane and the azimuth within it, both angles in degrees.
class KL_API klSphericalCoord {
public:
    float radius = 0.0f;
    float firstAngle = 0.0f;
    float secondAngle = 0.0f;
};
