#pragma once

#include <mesh/mesh_geometry.h>

#include <cmath>
#include <cstdint>
#include <vector>

// Closed, consistently wound shapes for the shadow-volume graph: every face counter-clockwise
// seen from outside.

// The cube from -h to h: 8 shared corners, two triangles a side.
inline klTestGeometry klTestCube8(float h = 1.0f)
{
    std::vector<klVector4> p;
    for (int i = 0; i < 8; ++i)
        p.emplace_back(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h, 1.0f);
    // Each side as a quad a, b, c, d counter-clockwise from outside.
    const std::uint32_t sides[6][4]
        = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    std::vector<klMeshFace> faces;
    for (const auto& q : sides) {
        faces.push_back(klTestFace(q[0], q[1], q[2]));
        faces.push_back(klTestFace(q[0], q[2], q[3]));
    }
    return klTestGeometryOf(p, faces);
}

// The same cube with 4 vertices of its own on each side, as a mesh with hard edges holds it.
inline klTestGeometry klTestCube24(float h = 1.0f)
{
    const klTestGeometry shared = klTestCube8(h);
    std::vector<klVector4> p;
    std::vector<klMeshFace> faces;
    for (std::size_t side = 0; side < 6; ++side) {
        const klMeshFace& first = shared.faces[2 * side];
        const klMeshFace& second = shared.faces[2 * side + 1];
        const std::uint32_t corners[4] = {first.index[0], first.index[1], first.index[2], second.index[2]};
        const auto base = static_cast<std::uint32_t>(p.size());
        for (const std::uint32_t c : corners)
            p.push_back(shared.vertices[c].position);
        faces.push_back(klTestFace(base, base + 1, base + 2));
        faces.push_back(klTestFace(base, base + 2, base + 3));
    }
    return klTestGeometryOf(p, faces);
}

// A torus about the z axis of `rings` x `sides` quads (2 x rings x sides triangles), radii
// `major` and `minor`. With `seams`, the first ring and the first side are repeated at the ends
// as vertices of their own, as a mesh with texture coordinates holds them: closed only once its
// seams are welded.
inline klTestGeometry klTestTorus(
    int rings, int sides, float major = 2.0f, float minor = 0.5f, bool seams = false)
{
    std::vector<klVector4> p;
    const float tau = 6.2831853f;
    const int columns = seams ? sides + 1 : sides;
    const int rows = seams ? rings + 1 : rings;
    for (int r = 0; r < rows; ++r)
        for (int s = 0; s < columns; ++s) {
            const float u = tau * static_cast<float>(r % rings) / static_cast<float>(rings);
            const float v = tau * static_cast<float>(s % sides) / static_cast<float>(sides);
            const float radius = major + minor * std::cos(v);
            p.emplace_back(radius * std::cos(u), radius * std::sin(u), minor * std::sin(v), 1.0f);
        }
    const auto at = [&](int r, int s) {
        if (!seams)
            return static_cast<std::uint32_t>((r % rings) * sides + s % sides);
        return static_cast<std::uint32_t>(r * columns + s);
    };
    std::vector<klMeshFace> faces;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sides; ++s) {
            faces.push_back(klTestFace(at(r, s), at(r + 1, s), at(r + 1, s + 1)));
            faces.push_back(klTestFace(at(r, s), at(r + 1, s + 1), at(r, s + 1)));
        }
    return klTestGeometryOf(p, faces);
}
