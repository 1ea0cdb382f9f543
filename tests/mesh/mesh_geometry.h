#pragma once

#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_vertex.h>
#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/material/kl_material_manager.h>

#include <algorithm>
#include <array>
#include <vector>

// A mesh's vertices and faces as plain values, to build a mesh from and to compare with one.
struct klTestGeometry {
    std::vector<klVertex> vertices;
    std::vector<klMeshFace> faces;
};

inline klMeshFace klTestFace(std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    return klMeshFace {{a, b, c}};
}

// Gives `mesh` fresh arrays holding `geometry`, as a host fills a mesh it builds.
inline void klTestFill(klMesh& mesh, const klTestGeometry& geometry)
{
    klMeshData& data = *mesh.m_pMeshData;
    data.m_numVertices = static_cast<int>(geometry.vertices.size());
    data.m_pVertices = KL_TRACKED_NEW_ARRAY(klVertex, data.m_numVertices);
    std::copy(geometry.vertices.begin(), geometry.vertices.end(), data.m_pVertices);
    data.m_numFaces = static_cast<int>(geometry.faces.size());
    data.m_pFaces = KL_TRACKED_NEW_ARRAY(klMeshFace, data.m_numFaces);
    std::copy(geometry.faces.begin(), geometry.faces.end(), data.m_pFaces);
}

// Vertices at `positions`, the other fields at their defaults.
inline klTestGeometry klTestGeometryOf(
    const std::vector<klVector4>& positions, const std::vector<klMeshFace>& faces)
{
    klTestGeometry geometry;
    for (const klVector4& p : positions) {
        klVertex v;
        v.position = p;
        geometry.vertices.push_back(v);
    }
    geometry.faces = faces;
    return geometry;
}

// What `mesh` holds now.
inline klTestGeometry klTestGeometryOf(const klMesh& mesh)
{
    const klMeshData& data = *mesh.m_pMeshData;
    klTestGeometry geometry;
    if (data.m_pVertices != nullptr)
        geometry.vertices.assign(data.m_pVertices, data.m_pVertices + data.m_numVertices);
    if (data.m_pFaces != nullptr)
        geometry.faces.assign(data.m_pFaces, data.m_pFaces + data.m_numFaces);
    return geometry;
}

// A new material of the material manager with that opacity; its id.
inline int klTestMaterial(const char* name, float opacity)
{
    klMaterialManager& materials = *klMaterialManager::getInstance();
    const int id = materials.createMaterial(name);
    materials.getMaterial(id)->setOpacity(opacity);
    return id;
}

inline std::array<std::uint32_t, 3> klTestIndices(const klMeshFace& face)
{
    return {face.index[0], face.index[1], face.index[2]};
}
