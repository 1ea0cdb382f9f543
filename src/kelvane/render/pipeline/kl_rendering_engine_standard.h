#pragma once

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/render/pipeline/kl_rendering_engine_basic.h>

/// The per-scene state that a standard engine keeps for one scene.
struct KL_API klSceneRenderingLists {
    /// The key; not owned.
    klScene* m_pScene = nullptr;
    int m_transparentMeshesRenderingMode = 3;
    int m_opaqueMeshesRenderingOrderMode = 1;
    int m_cachedNodeCount = 0;
    int m_objectsListed = 0;
    int m_meshesListed = 0;
    int m_cameraToTransparentMeshesState = 1;
    int m_meshTransparentFacesSortingMode = 1;
    int m_polygonsListed = 0;
};

/// The scene manager's default engine. It keeps the basic engine's initialize, update and
/// finalize phases and one record of per-scene state for each scene linked to it.
class KL_API klRenderingEngineStandard : public klRenderingEngineBasic {
public:
    /// Named "klRenderingEngineStandard", of type KL_RENDERING_ENGINE_STANDARD.
    klRenderingEngineStandard();
    /// Runs `shutdown()`.
    ~klRenderingEngineStandard() override;

    /// While started: frees every record, then the basic shutdown.
    void shutdown() override;

    /// Makes `scene` the current scene, with a new record of defaults when it has none.
    void linkScene(klScene* scene);
    /// Frees the record of `scene`; the engine then holds no reference to it. Nothing for a
    /// scene without a record.
    void unlinkScene(klScene* scene);
    /// The record of `scene`, NULL when it has none.
    klSceneRenderingLists* getSceneRenderingLists(const klScene* scene) const;

protected:
    void freeRecords();

    klSceneRenderingLists* m_pCurrentRecord = nullptr;
    /// Owned `klSceneRenderingLists*`, in link order.
    klLinkedList m_records;
};
