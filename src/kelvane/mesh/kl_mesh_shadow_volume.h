#pragma once

#include <kelvane/math/kl_vector4.h>

/// The records of a mesh's shadow-volume graph. Vertex numbers are indices into the welded
/// positions (`klMeshData::m_pShadowVolumeWeldedPositions`), face numbers into the mesh's faces.

/// Extrusion methods of `klMesh::setShadowVolumeStencilMethod`.
inline constexpr int KL_SHADOW_VOLUME_FINITE = 1; ///< quads to the extrusion length, no caps
inline constexpr int KL_SHADOW_VOLUME_INFINITE = 2; ///< quads to infinity, closed by both caps

/// The extrusion length of a new mesh (method 1 only), in object units.
inline constexpr float KL_SHADOW_VOLUME_DEFAULT_EXTRUSION_LENGTH = 10000.0f;

/// The distance within which positions are welded (on each axis, bounds inclusive) before the
/// graph is built, so that seams in the vertex list do not open it.
inline constexpr float KL_SHADOW_VOLUME_WELDING_DISTANCE = 0.1f;

/// Facing states of a face record.
inline constexpr int KL_SHADOW_VOLUME_FACE_LIT = 1;
inline constexpr int KL_SHADOW_VOLUME_FACE_UNLIT = -1;
inline constexpr int KL_SHADOW_VOLUME_FACE_UNCLASSIFIED = 0;

/// One edge of the graph, shared by at most two faces. An edge exists only where some face runs
/// along it from the lower to the higher vertex; its second face is one running the other way.
struct klShadowVolumeEdge {
    int m_firstVertex = -1;
    int m_secondVertex = -1;
    int m_firstFace = -1; ///< -1 for none
    int m_secondFace = -1; ///< -1 for none
    /// 1 when a silhouette copy runs from the second vertex to the first.
    int m_swapped = 0;
};

/// One face of the graph with its plane. A face that names a vertex outside the mesh has no
/// place in the graph: its record keeps vertices -1 and is never classified nor drawn.
struct klShadowVolumeFace {
    int m_vertices[3] = {-1, -1, -1};
    /// KL_SHADOW_VOLUME_FACE_*.
    int m_facing = KL_SHADOW_VOLUME_FACE_UNCLASSIFIED;
    /// Unit normal in x, y, z and d = -dot(normal, first vertex) in w; a degenerate face has
    /// the normal (0, 0, 0).
    klVector4 m_plane;
};
