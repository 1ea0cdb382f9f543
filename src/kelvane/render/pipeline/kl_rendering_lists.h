#pragma once

#include <kelvane/kernel/kl_id_index.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>

#include <algorithm>

class klMaterial;
class klMesh;
class klObject;

/// Opaque meshes rendering order modes of `klRenderingEngineStandard`.
inline constexpr int KL_OPAQUE_MESHES_BY_MATERIAL = 1; ///< one material list after another
inline constexpr int KL_OPAQUE_MESHES_NEAR_TO_FAR = 2; ///< whole meshes, nearest first
inline constexpr int KL_OPAQUE_MESHES_FAR_TO_NEAR = 3; ///< whole meshes, farthest first

/// Transparent meshes rendering modes.
inline constexpr int KL_TRANSPARENT_MESHES_BY_MATERIAL = 1; ///< material lists, unsorted
inline constexpr int KL_TRANSPARENT_MESHES_BY_MATERIAL_NEAR_TO_FAR = 2;
/// Material lists far to near, back faces of every list first, then front faces (the default).
inline constexpr int KL_TRANSPARENT_MESHES_TWO_SIDED = 3;
inline constexpr int KL_TRANSPARENT_MESHES_BY_FACE = 4; ///< the faces of all meshes together
inline constexpr int KL_TRANSPARENT_MESHES_BY_PRIORITY = 5; ///< whole meshes by rendering priority

/// Face orders of the per-face mode.
inline constexpr int KL_TRANSPARENT_FACES_FAR_TO_NEAR = 1; ///< depth writes off for each face
inline constexpr int KL_TRANSPARENT_FACES_NEAR_TO_FAR = 2;

/// Pass bits of `renderMeshes`: the opaque and transparent passes with pass numbers 0, 2, 1.
inline constexpr int KL_MESH_PASS_OPAQUE_0 = 1;
inline constexpr int KL_MESH_PASS_TRANSPARENT_0 = 2;
inline constexpr int KL_MESH_PASS_OPAQUE_2 = 4;
inline constexpr int KL_MESH_PASS_TRANSPARENT_2 = 8;
inline constexpr int KL_MESH_PASS_OPAQUE_1 = 16;
inline constexpr int KL_MESH_PASS_TRANSPARENT_1 = 32;

/// Bits of `renderOtherObjects`.
inline constexpr int KL_OTHER_OBJECTS_OPAQUE = 1;
inline constexpr int KL_OTHER_OBJECTS_TRANSPARENT = 2;

/// Most meshes one material list holds; further ones are left out of the per-material passes.
inline constexpr int KL_MATERIAL_LIST_MAX_MESHES = 10000;

/// A mesh on a mesh list and its sort key, the camera-space depth of the last sort.
struct klMeshesRenderingListElement {
    klMesh* m_pMesh = nullptr; ///< not owned
    float m_depth = 0.0f;
};

/// A mesh-list element beside its rendering priority, the key of the by-priority sort.
struct klPriorityRenderingListElement {
    int m_priority = 0;
    klMeshesRenderingListElement m_element;
};

/// One transparent face of the per-face mode: its mesh, material and index, the sums of its
/// three vertex positions in object space and its sort key.
struct klTransparentFacesArrayElement {
    klMesh* m_pMesh = nullptr; ///< not owned
    int m_materialId = -1;
    int m_faceIndex = 0;
    float m_sumX = 0.0f;
    float m_sumY = 0.0f;
    float m_sumZ = 0.0f;
    float m_depth = 0.0f;
};

/// A list rebuilt every frame in an array of the tracked heap. The array is sized with
/// `resize` (once per change of what it must hold) and grows when an append finds it full, so
/// a steady frame allocates nothing and no append is ever lost. `T` is a plain value.
template <class T> class klRenderingList {
public:
    int size() const { return m_count; }
    int capacity() const { return m_elements.size(); }
    T* begin() const { return m_elements.get(); }
    T* end() const { return m_elements.get() + m_count; }
    T& operator[](int index) const { return m_elements[index]; }

    void clear() { m_count = 0; }
    /// Empties the list and makes the array hold `capacity` elements, a new one when its size
    /// changes.
    void resize(int capacity)
    {
        m_count = 0;
        if (capacity != m_elements.size())
            m_elements = KL_MAKE_TRACKED_ARRAY(T, capacity);
    }
    /// Makes the list hold `count` elements (their values as they were, or zero where the array
    /// had to grow). False, leaving the list empty, when memory runs out.
    bool setSize(int count)
    {
        m_count = 0;
        if (count > m_elements.size()) {
            m_elements = KL_MAKE_TRACKED_ARRAY(T, std::max(count, m_elements.size() * 2));
            if (!m_elements)
                return count == 0;
        }
        m_count = count;
        return true;
    }
    /// False only when memory runs out, the element then being left out.
    bool append(const T& element)
    {
        if (m_count == m_elements.size() && !grow())
            return false;
        m_elements[m_count++] = element;
        return true;
    }

private:
    bool grow()
    {
        klTrackedArray<T> larger = KL_MAKE_TRACKED_ARRAY(T, std::max(16, m_elements.size() * 2));
        if (!larger)
            return false;
        std::copy(begin(), end(), larger.begin());
        m_elements = std::move(larger);
        return true;
    }

    klTrackedArray<T> m_elements;
    int m_count = 0;
};

/// The meshes of one material for the per-material passes, in the order of the mesh list they
/// were taken from (and after a sort, in sorted order).
struct klMaterialsRenderingListElement {
    klMesh** m_ppMeshes = nullptr; ///< `m_count` meshes, not owned
    int m_materialId = -1;
    /// 1 when the count is above 0.
    int m_nonEmpty = 0;
    int m_count = 0;
};

/// One material list for each material of one opacity class, in the material manager's order.
/// A mesh is on the list of every material its shader holds, once, while the list has fewer than
/// KL_MATERIAL_LIST_MAX_MESHES meshes. All lists share one array, so that any number of
/// materials costs memory only for the meshes listed, and nothing is allocated in a steady frame.
class KL_API klMaterialsRenderingLists {
public:
    int size() const { return m_lists.size(); }
    klMaterialsRenderingListElement& operator[](int index) const { return m_lists[index]; }

    /// Makes one empty list for each of the `count` materials, in their order (a new array when
    /// the count changed).
    void setMaterials(klMaterial* const* materials, int count);
    /// Empties every list and fills them from `meshes`, in its order.
    void fill(const klRenderingList<klMeshesRenderingListElement>& meshes);

private:
    struct Entry {
        int list;
        klMesh* mesh;
    };
    int listOf(int materialId) const;
    void gatherEntries(const klRenderingList<klMeshesRenderingListElement>& meshes);
    void addEntry(int materialId, klMesh* mesh);
    void distributeEntries();

    klRenderingList<klMaterialsRenderingListElement> m_lists;
    // Which list a material id has; entries of ids no list has any longer are told apart by the
    // list's own id.
    klIdIndex<int> m_listOfId;
    // Per list: the last mesh put on it while gathering, so that a shader holding an id twice
    // lists its mesh once.
    klRenderingList<const klMesh*> m_lastMesh;
    klRenderingList<Entry> m_entries;
    // Per list: how many of its entries it keeps.
    klRenderingList<int> m_sizes;
    klRenderingList<klMesh*> m_meshes;
};
