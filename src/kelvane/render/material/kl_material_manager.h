#pragma once

#include <kelvane/kernel/kl_id_index.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>

class klMaterial;
class klTexture;

/// Names given to the manager are compared and taken on at most this many characters; a material
/// keeps at most 63 of them.
inline constexpr int KL_MATERIAL_MANAGER_NAME_LENGTH = 512;

/// Owns every material of the process, in creation order, under names it keeps apart, and gives
/// them out by id, by name or by position. One instance, built on first use and destroyed at
/// process exit, which shuts it down and destroys whatever materials remain, started or not.
///
/// Materials are reference-counted by the shaders that hold them: destroying one that is still
/// referenced is refused, while destroying all of them (as `_shutdown` does) ignores the counters.
/// Destroying a material only releases it: its textures and GPU program are not touched. A
/// texture the texture manager destroys leaves the texture-context pointers of every listed
/// material (they become NULL); their texture ids stay and simply find nothing.
///
/// Opacity classes: a material is opaque when its opacity is exactly 1.0 and transparent when it
/// is below 1.0; one above 1.0 is in neither class.
///
/// Name arguments may be NULL, which names no material (except in `createMaterial`). Finding a
/// material by id takes the same time however many there are, also under the new id that
/// `klMaterial::constructObject` gives a listed material.
class KL_API klMaterialManager {
public:
    static klMaterialManager* getInstance();

    /// Marks the manager started (logged at the debug level) unless it already is.
    void _startup();
    /// When started: destroys every material, clears the mark and starts default names from 1
    /// again, so that the next start names its materials as the first did.
    void _shutdown();

    /// Makes a material and returns its id. A NULL name gives the next default name,
    /// "Kelvane_Default_Material_1", then 2, and so on. When a
    /// material already has the (at most 512 characters of the) name, nothing is made and that
    /// material's id is returned. -1 when no material could be made.
    /// The material comes from the entity factory's "KL_ENTITY_MATERIAL" creator, which must
    /// make it as that creator does (tracked `new`); with none registered the factory's
    /// klException passes to the caller.
    int createMaterial(const char* name);

    /// 1 when the material was destroyed; 0 (and nothing changes) when there is none or it is
    /// still referenced.
    int destroyMaterial(int materialId);
    int destroyMaterial(const klMaterial* material);
    int destroyMaterial(const char* name);
    /// Destroys every material, whatever its counter.
    void destroyAllMaterials();

    /// NULL when there is none.
    klMaterial* getMaterial(int materialId) const;
    klMaterial* getMaterial(const char* name) const;
    const char* getMaterialName(int materialId) const;
    /// 1 when renamed. 0, leaving every name as it was, when another material has the name or
    /// there is no such material. A NULL or empty name leaves the material's name unchanged.
    int setMaterialName(int materialId, const char* name);
    int setMaterialName(klMaterial* material, const char* name);

    int getNumMaterials() const { return m_materials.getSize(); }
    /// Every material (`klMaterial*` items) in creation order, for walks that visit them all.
    const klLinkedList& _getMaterialsList() const { return m_materials; }
    /// The material at `index` in creation order; NULL outside the list.
    klMaterial* getMaterialByIndex(int index) const;
    int getNumOfOpaqueMaterials() const;
    int getNumOfTransparentMaterials() const;
    /// The index-th material of that class in creation order; NULL past the last.
    klMaterial* getOpaqueMaterialByIndex(int index) const;
    klMaterial* getTransparentMaterialByIndex(int index) const;

    /// Sets the active state of the matching material and clears it on every other one.
    void activeMaterial(int materialId);
    void activeMaterial(const klMaterial* material);
    /// The first material of that ASE id; NULL when none.
    klMaterial* _getMaterialByASE_Id(int aseId) const;
    /// Sets the depth-buffer mode of every transparent material.
    void setDepthBufferModeForTransparentMaterials(int mode);

    /// Write each material's name, id, colours, exponent, opacity and (when unit 0 has a context)
    /// the texture id of unit 0 to the log file at the normal level, between start and end lines.
    void dumpAllMaterials() const;
    void dumpMaterial(int materialId) const;

    klMaterialManager(const klMaterialManager&) = delete;
    klMaterialManager& operator=(const klMaterialManager&) = delete;

private:
    friend class klMaterial;

    klMaterialManager();
    ~klMaterialManager();

    // Takes a texture the texture manager is about to destroy off every listed material.
    static void forgetDestroyedTexture(const klTexture* texture);

    // A material that took a new id in place of `oldId`: a listed one is found under the new id
    // from now on.
    void _materialRenumbered(const klMaterial* material, int oldId);

    klMaterial* findByName(const char* name) const;
    // Takes the material off the list and the index and deletes it.
    void release(klMaterial* material);
    void dump(const klMaterial& material) const;

    klLinkedList m_materials;
    // Beside the list, for lookups by id.
    klIdIndex<klMaterial*> m_byId;
    int m_started = 0;
    int m_defaultNameCounter = 1;
};
