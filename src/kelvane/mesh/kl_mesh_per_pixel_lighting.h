#pragma once

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/math/kl_matrix4.h>
#include <kelvane/math/kl_vector4.h>

class klObject;

/// One light of a mesh's per-pixel lighting: the tangent-space vectors towards it were last
/// computed for `m_lastLightPosition` and `m_meshMatrix`, and are kept in `m_savedLightVectors`
/// (one per vertex, for the vertex and face counts noted beside them) so that they can be put
/// back into the vertices after another pass overwrote them. Made with `KL_TRACKED_NEW` by
/// `klMesh::addDOT3BumpMappingLightInfo`; it belongs to that mesh's light list.
struct klDOT3BumpMappingLightData {
    /// 1: the next computation recomputes the vectors rather than restoring them.
    int m_updateState = 0;
    /// Not owned; the mesh sets it to NULL once the light is deleted.
    klObject* m_pLight = nullptr;
    klTrackedArray<klVector4> m_savedLightVectors;
    /// The light's world position at the last computation.
    klVector4 m_lastLightPosition = klVector4::ZERO;
    /// Given at registration, never renumbered.
    int m_index = 0;
    /// What the saved vectors were computed for: the face count and the mesh's matrix.
    int m_savedFaceCount = 0;
    klMatrix4 m_meshMatrix;
};

/// A mesh's per-pixel lighting state: the view object with its saved tangent-space view
/// vectors, and the registered lights.
struct klDOT3BumpMappingData {
    /// The mesh's position and matrix at the last view-vector computation.
    klVector4 m_cachedMeshPosition = klVector4::ZERO;
    klMatrix4 m_cachedMeshMatrix;
    /// 1: the next view computation recomputes the vectors.
    int m_viewUpdateState = 0;
    /// Not owned, normally the active camera; NULL for none, and once it is deleted.
    klObject* m_pViewObject = nullptr;
    klTrackedArray<klVector4> m_savedViewVectors;
    int m_savedViewFaceCount = 0;
    /// The viewer's world position at the last view computation.
    klVector4 m_cachedViewPosition = klVector4::ZERO;
    /// Of `klDOT3BumpMappingLightData`, in registration order.
    klLinkedList m_lights;
};
