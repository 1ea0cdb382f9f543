#pragma once

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/render/pipeline/kl_rendering_engine_basic.h>
// --- Rendering lists and mesh passes (kl_rendering_engine_standard_lists.cpp,
// kl_render_meshes.cpp, kl_render_transparent_faces.cpp, kl_rendering_lists.cpp) ---
#include <kelvane/render/pipeline/kl_rendering_lists.h>

#include <cstdint>

class klMaterial;
class klMatrix4;
class klRenderState;
// --- end of rendering lists and mesh passes ---

/// The per-scene state that a standard engine keeps for one scene.
struct KL_API klSceneRenderingLists {
    /// The key; not owned.
    klScene* m_pScene = nullptr;
    int m_transparentMeshesRenderingMode = 3;
    int m_opaqueMeshesRenderingOrderMode = 1;
    int m_cachedNodeCount = 0;
    /// The tree generation and root the count was taken for (`klObject::_getTreeGeneration`).
    std::uint64_t m_countedTreeGeneration = 0;
    const klObject* m_pCountedRoot = nullptr;
    bool m_nodesCounted = false;
    int m_objectsListed = 0;
    int m_meshesListed = 0;
    int m_cameraToTransparentMeshesState = 1;
    int m_meshTransparentFacesSortingMode = 1;
    int m_polygonsListed = 0;

    // --- Rendering lists and mesh passes ---
    // The lists name the scene's objects as the last `initializeRenderScene` found them: an
    // object deleted since must not be drawn through them before they are built again.
    /// Meshes with opaque faces, then those with transparent faces, in walk order.
    klRenderingList<klMeshesRenderingListElement> m_opaqueMeshes;
    klRenderingList<klMeshesRenderingListElement> m_transparentMeshes;
    /// The frame's skybox, the scene's background image and the sub-window background; NULL
    /// for none. Not owned.
    klObject* m_pSkybox = nullptr;
    klObject* m_pBackgroundImage = nullptr;
    klObject* m_pSubWindowBackground = nullptr;
    /// Every other listed object, objects drawn with the transparent objects (nothing lists any
    /// by itself), surface infos and fonts, in walk order. Not owned.
    klRenderingList<klObject*> m_otherObjects;
    klRenderingList<klObject*> m_otherTransparentObjects;
    klRenderingList<klObject*> m_surfaceInfos;
    klRenderingList<klObject*> m_fonts;
    /// Dynamic cube-map environment mappers: their captures draw into the frame buffer, so they
    /// run before the frame is drawn, which is then cleared again. Not owned.
    klRenderingList<klObject*> m_cubeMapCaptures;
    /// One list per opaque and per transparent material of the material manager, in its order.
    klMaterialsRenderingLists m_opaqueMaterialLists;
    klMaterialsRenderingLists m_transparentMaterialLists;
    /// The per-face transparency mode's faces of the frame.
    klRenderingList<klTransparentFacesArrayElement> m_transparentFaces;
    // --- end of rendering lists and mesh passes ---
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

    // --- Rendering lists and mesh passes ---
    /// Builds the lists of `scene` for the frame (its record made when it has none), which the
    /// other list operations then draw: the walk of the visible part of the object tree and
    /// the per-material lists. Meshes listed stay marked until `finalizeRenderScene`. `flags`
    /// is not read. A NULL scene lists nothing.
    void initializeRenderScene(klScene* scene, int flags) override;
    /// Clears the listed mark of every mesh listed for `scene`.
    void finalizeRenderScene(klScene* scene, int flags) override;
    /// One frame of `scene`: lists, lights, cube-map captures, background objects, opaque meshes, other
    /// objects, transparent meshes, other transparent objects, foreground objects, marks cleared. A NULL
    /// scene, or one without an active camera, draws nothing.
    void renderScene(klScene* scene) override;
    /// Each cube-map environment mapper of `scene`'s lists, then the scene's buffer clears
    /// again when the scene prepares its frames.
    void renderCubeMapCaptures(klScene* scene);
    /// The sub-window background, the skybox and the background image that `scene`'s lists
    /// hold, each through its own `render()`.
    void renderAllBackgroundObjects(klScene* scene, int flags) override;
    /// The surface infos, then the fonts, of `scene`'s lists.
    void renderAllForegroundObjects(klScene* scene, int flags) override;
    /// The mesh passes that `passBits` selects (KL_MESH_PASS_*), in this order: opaque and
    /// transparent pass 0, opaque and transparent pass 2, opaque and transparent pass 1, each
    /// with the scene's render-state override. They draw `scene`'s lists as they stand and
    /// need its active camera; nothing without either.
    void renderMeshes(klScene* scene, int passBits) override;
    /// KL_OTHER_OBJECTS_OPAQUE: the other objects; KL_OTHER_OBJECTS_TRANSPARENT: the other
    /// transparent objects; in list order.
    void renderOtherObjects(klScene* scene, int passBits) override;
    /// The opaque pass, then the transparent pass, both pass 0 with the scene's render-state
    /// override, on `scene`'s lists as they stand.
    void renderSceneShadowVolume(klScene* scene) override;
    /// `projectTexture()` of `projector`, then the same two passes as `renderSceneShadowVolume`,
    /// during which the projector's parent object, when it is renderable, is not drawn; its
    /// subtree is left as renderable as it was. Nothing for a NULL argument.
    void renderSceneProjector(klScene* scene, klProjector* projector) override;

    /// The opaque and the transparent pass on the lists of the current scene (the scene of
    /// the last list operation). `rs` (NULL for none) and `pass` go to every subset draw.
    void _renderOpaqueMeshes(klRenderState* rs, int pass);
    void _renderTransparentMeshes(klRenderState* rs, int pass);

    /// Modes of `scene`'s record (KL_OPAQUE_MESHES_*, KL_TRANSPARENT_MESHES_*,
    /// KL_TRANSPARENT_FACES_*, and 1 to give transparent meshes of octree leaves the camera),
    /// stored unchecked: a mode outside its range draws nothing in its pass. Nothing for a
    /// scene without a record.
    void setOpaqueMeshesRenderingOrderMode(klScene* scene, int mode);
    void setTransparentFacesRenderingMode(klScene* scene, int mode);
    void setMeshTransparentFacesSortingMode(klScene* scene, int mode);
    void setCameraToTransparentMeshesState(klScene* scene, int state);

    /// Draws the current scene's active camera when it is active and renderable.
    void _renderActiveCamera();
    // --- end of rendering lists and mesh passes ---

protected:
    void freeRecords();

    klSceneRenderingLists* m_pCurrentRecord = nullptr;
    /// Owned `klSceneRenderingLists*`, in link order.
    klLinkedList m_records;

    // --- Rendering lists and mesh passes ---
    /// `scene` becomes the current scene and its record (NULL when it has none) the current
    /// record, which is returned.
    klSceneRenderingLists* useRecordOf(klScene* scene);
    void buildMaterialLists(klSceneRenderingLists& record);
    void renderTransparentFaces(klSceneRenderingLists& record, const klMatrix4& view);
    void renderTransparentByPriority(klSceneRenderingLists& record);
    /// Scratch of the material lists and of the sorts, kept so that a steady frame allocates
    /// nothing.
    klRenderingList<klMaterial*> m_opaqueMaterials;
    klRenderingList<klMaterial*> m_transparentMaterials;
    klRenderingList<klMeshesRenderingListElement> m_sortScratch;
    klRenderingList<klPriorityRenderingListElement> m_prioritySortScratch;
    // --- end of rendering lists and mesh passes ---
};
