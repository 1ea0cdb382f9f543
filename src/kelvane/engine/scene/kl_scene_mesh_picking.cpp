/*
 * Finds the nearest mesh under a picking ray by walking an object tree and testing one mesh at a
 * time. The caller's record carries the ray in and the winning hit out, and meanwhile serves as
 * scratch space for the mesh tests.
 */
#include <kelvane/engine/scene/kl_scene.h>

#include <kelvane/mesh/kl_mesh.h>
#include <kelvane/objects/primitives/kl_gizmo.h>

#include <vector>

namespace {

bool isPickableMesh(const klObject* object)
{
    return object->_isTypeOf(KL_OBJECT_MESH) && object->isPickable() && object->isActive()
        && object->isRenderable();
}

struct PickingWalk {
    klMeshPicking* record;
    std::vector<klMeshPicking>* hits;
};

void pickMesh(klObject* object, void* user)
{
    auto* walk = static_cast<PickingWalk*>(user);
    // The type test comes first, so the cast to klMesh is reached for meshes only.
    if (!isPickableMesh(object) || static_cast<klMesh*>(object)->doPicking(walk->record) != 1)
        return;
    // The next mesh tested writes to the same record, so a hit must be copied out now.
    walk->hits->push_back(*walk->record);
    walk->hits->back().m_pPickedObject = object;
}

} // namespace

int klScene::doPicking(klMeshPicking* record, klObject* start, klLinkedList*)
{
    klObject* from = start != nullptr ? start : static_cast<klObject*>(m_pRootObject);
    if (record == nullptr || from == nullptr)
        return 0;
    m_pickingResults.clear();
    PickingWalk walk {record, &m_pickingResults};
    from->walkThroughChildrenTree(pickMesh, &walk);

    const klMeshPicking* nearest = nullptr;
    for (const klMeshPicking& hit : m_pickingResults)
        if (hit.m_distance < KL_SCENE_NO_HIT_DISTANCE
            && (nearest == nullptr || hit.m_distance < nearest->m_distance))
            nearest = &hit;
    // `nearest` points into m_pickingResults, so it is copied before the list is cleared. On equal
    // distances the mesh walked first wins.
    if (nearest != nullptr)
        *record = *nearest;
    m_pickingResults.clear();
    return record->m_pPickedObject != nullptr ? 1 : 0;
}
