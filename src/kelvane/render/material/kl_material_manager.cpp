/*
 * Keeps the process's materials in two places at once: a linked list that sets their order and is
 * walked for names, positions and opacity classes, and an index from id to pointer. Creation
 * enters a material in both or in neither, and removal takes it out of both, so the two must
 * change together. Destroying by pointer or by name finds the material in the list and goes on
 * through its id, where the check for references is made; destroying all skips that check. The
 * texture manager reaches the materials through a static callback and a file-level pointer to the
 * live manager.
 */
#include <kelvane/render/material/kl_material_manager.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/render/material/kl_material.h>
#include <kelvane/render/texture/kl_texture.h>
#include <kelvane/render/texture/kl_texture_context.h>
#include <kelvane/render/texture/kl_texture_manager.h>

#include <cstdio>
#include <cstring>

namespace {

bool isOpaque(const klMaterial* material)
{
    return material->getOpacity() == 1.0f;
}

bool isTransparent(const klMaterial* material)
{
    return material->getOpacity() < 1.0f;
}

// Names equal in their first 512 characters count as the same name, however they go on after that.
// The pointer must not be NULL; callers test it first.
bool hasName(const klMaterial* material, const char* name)
{
    return std::strncmp(material->getName(), name, KL_MATERIAL_MANAGER_NAME_LENGTH) == 0;
}

template <class Predicate> int countOf(const klLinkedList& list, Predicate matches)
{
    int count = 0;
    for (const klMaterial* material : klListItems<klMaterial>(list))
        count += matches(material) ? 1 : 0;
    return count;
}

// The index counts matches, not list positions, because the predicate is tested before the
// decrement. With opacities 1.0, 0.5, 1.0 and `isOpaque`, index 1 drops to 0 at the first
// material, is untouched by the second and selects the third.
template <class Predicate> klMaterial* nthOf(const klLinkedList& list, int index, Predicate matches)
{
    // A negative index would only count further away from 0 and walk the whole list in vain.
    if (index < 0)
        return nullptr;
    for (klMaterial* material : klListItems<klMaterial>(list))
        if (matches(material) && index-- == 0)
            return material;
    return nullptr;
}

// The manager while it lives; a plain pointer, still readable at process exit.
klMaterialManager* g_liveManager = nullptr;

} // namespace

klMaterialManager* klMaterialManager::getInstance()
{
    // Function-local statics are destroyed in the reverse of the order in which their constructors
    // finish. The constructor relies on this when it calls the texture manager first.
    static klMaterialManager instance;
    return &instance;
}

klMaterialManager::klMaterialManager()
{
    // Built first, the texture manager outlives this one at process exit and may still destroy
    // textures then; the listener finds no manager once this one is gone.
    klTextureManager::getInstance()->_addTextureDestroyedListener(&forgetDestroyedTexture);
    g_liveManager = this;
}

klMaterialManager::~klMaterialManager()
{
    _shutdown();
    // Materials made without a start are still the manager's, and go with it.
    destroyAllMaterials();
    // The members are destroyed after this body ends, so from here on the listener must not find
    // its way to `m_materials`.
    g_liveManager = nullptr;
}

void klMaterialManager::forgetDestroyedTexture(const klTexture* texture)
{
    if (g_liveManager == nullptr)
        return;
    const klTextureContext* context = texture->getContext();
    // One material may hold the same context in several units, so the unit is looked up again
    // after each one is cleared, until -1 says that none is left. Clearing the unit is what lets
    // the inner loop end.
    for (klMaterial* material : klListItems<klMaterial>(g_liveManager->m_materials))
        for (int unit = material->getTextureUnit(context); unit != -1;
             unit = material->getTextureUnit(context))
            material->setTextureCtx(nullptr, unit);
}

void klMaterialManager::_startup()
{
    if (m_started != 0)
        return;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMaterialManager::_startup(): material manager started up ok.");
    m_started = 1;
}

void klMaterialManager::_shutdown()
{
    if (m_started == 0)
        return;
    destroyAllMaterials();
    m_started = 0;
    // No material is left at this point, so counting from 1 again cannot run into an earlier
    // default name.
    m_defaultNameCounter = 1;
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMaterialManager::_shutdown(): material manager shutted down ok.");
}

int klMaterialManager::createMaterial(const char* name)
{
    // One character above the limit leaves room for the terminating zero.
    char wanted[KL_MATERIAL_MANAGER_NAME_LENGTH + 1];
    if (name == nullptr)
        std::snprintf(wanted, sizeof wanted, "Kelvane_Default_Material_%d", m_defaultNameCounter++);
    else
        klCopyName(wanted, name);

    // A generated name is checked like a given one. If a material was already named
    // "Kelvane_Default_Material_3" by hand, the call that generates 3 returns that material's id,
    // and the counter has moved on to 4.
    if (const klMaterial* existing = findByName(wanted)) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMaterialManager::createMaterial(): material name [%s] already exists.", wanted);
        return existing->getMaterialId();
    }

    // The cast is not checked at run time, so whatever creator is registered under this name has
    // to produce a `klMaterial`.
    auto* material
        = static_cast<klMaterial*>(klEntityFactory::getInstance()->createEntity("KL_ENTITY_MATERIAL"));
    if (material == nullptr)
        return -1;
    material->setName(wanted);
    const int nodeId = m_materials.addNode(material);
    // From here each failing step undoes the ones before it, so that a material ends up in both
    // the list and the index, or is deleted and in neither.
    if (nodeId < 0) {
        KL_TRACKED_DELETE(material);
        return -1;
    }
    if (!m_byId.insert(material->getMaterialId(), material)) {
        // The node goes before the material does; otherwise the list would keep a pointer to
        // deleted memory.
        m_materials.delNode(nodeId);
        KL_TRACKED_DELETE(material);
        return -1;
    }
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMaterialManager::createMaterial(): material creation ok - materialID:%d - name:%s.",
        material->getMaterialId(), material->getName());
    return material->getMaterialId();
}

void klMaterialManager::release(klMaterial* material)
{
    // This moves the list's own iterator, so a walk of `m_materials` that uses the same iterator
    // must not call in here midway.
    for (m_materials.setIterator(0); m_materials.getIterator() != nullptr; m_materials.incIterator()) {
        if (m_materials.getIteratorData() == material) {
            m_materials.eraseIteratorNode();
            break;
        }
    }
    // The id is read from the material itself, so the index entry has to go before the delete.
    m_byId.erase(material->getMaterialId());
    KL_TRACKED_DELETE(material);
}

void klMaterialManager::_materialRenumbered(const klMaterial* material, int oldId)
{
    klMaterial* const* indexed = m_byId.find(oldId);
    // The pointer is compared as well as the id: a material outside the list may have carried the
    // same number as a listed one, and its renumbering must not move the listed one's entry.
    if (indexed == nullptr || *indexed != material)
        return;
    // Copied out first, since erasing the entry takes away what `indexed` points at.
    klMaterial* const listed = *indexed;
    // The old entry goes first, so that none is left behind to a destroyed material. Should the
    // index find no memory for the new one, the material stays listed and is destroyed with the
    // others; only the lookup by id misses it.
    m_byId.erase(oldId);
    m_byId.insert(listed->getMaterialId(), listed);
}

int klMaterialManager::destroyMaterial(int materialId)
{
    klMaterial* material = getMaterial(materialId);
    if (material == nullptr || material->isUsed())
        return 0;
    // Logged before the release, because the name belongs to the material and is gone afterwards.
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klMaterialManager::destroyMaterial(): destroying material [%s] ok.", material->getName());
    release(material);
    return 1;
}

int klMaterialManager::destroyMaterial(const klMaterial* material)
{
    // Compared as an address only: a pointer the manager does not hold is never read.
    const klMaterial* listed
        = klFindListItem<klMaterial>(m_materials, [&](const klMaterial* m) { return m == material; });
    return listed != nullptr ? destroyMaterial(listed->getMaterialId()) : 0;
}

int klMaterialManager::destroyMaterial(const char* name)
{
    const klMaterial* listed = findByName(name);
    return listed != nullptr ? destroyMaterial(listed->getMaterialId()) : 0;
}

void klMaterialManager::destroyAllMaterials()
{
    // The deleted pointers stay in the list and the index until both are emptied below, so nothing
    // inside this loop may look a material up.
    for (klMaterial* material : klListItems<klMaterial>(m_materials)) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMaterialManager::destroyAllMaterials(): destroying material [%s] ok.", material->getName());
        KL_TRACKED_DELETE(material);
    }
    m_materials.eraseList();
    m_byId.clear();
}

klMaterial* klMaterialManager::getMaterial(int materialId) const
{
    klMaterial* const* indexed = m_byId.find(materialId);
    return indexed != nullptr ? *indexed : nullptr;
}

klMaterial* klMaterialManager::findByName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return klFindListItem<klMaterial>(m_materials, [&](const klMaterial* m) { return hasName(m, name); });
}

klMaterial* klMaterialManager::getMaterial(const char* name) const
{
    return findByName(name);
}

const char* klMaterialManager::getMaterialName(int materialId) const
{
    const klMaterial* material = getMaterial(materialId);
    return material != nullptr ? material->getName() : nullptr;
}

int klMaterialManager::setMaterialName(int materialId, const char* name)
{
    // A material given the name it already has finds itself here, which is no conflict. A NULL
    // name finds no holder and goes on to the lookup by id.
    const klMaterial* holder = findByName(name);
    if (holder != nullptr && holder->getMaterialId() != materialId) {
        klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klMaterialManager::setMaterialName(): name [%s] already exists.", name);
        return 0;
    }
    klMaterial* material = getMaterial(materialId);
    if (material == nullptr)
        return 0;
    material->setName(name);
    return 1;
}

// Also renames a material that is not in the list: only the listed ones are compared, and the new
// name is set through the pointer.
int klMaterialManager::setMaterialName(klMaterial* material, const char* name)
{
    if (material == nullptr)
        return 0;
    if (name != nullptr) {
        const bool taken = klFindListItem<klMaterial>(m_materials, [&](const klMaterial* m) {
            return m != material && hasName(m, name);
        }) != nullptr;
        if (taken) {
            klTraceManager::getInstance()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
                "klMaterialManager::setMaterialName(): name [%s] already exists.", name);
            return 0;
        }
    }
    material->setName(name);
    return 1;
}

klMaterial* klMaterialManager::getMaterialByIndex(int index) const
{
    return static_cast<klMaterial*>(m_materials.getNodeDataByIndex(index));
}

int klMaterialManager::getNumOfOpaqueMaterials() const
{
    return countOf(m_materials, isOpaque);
}

int klMaterialManager::getNumOfTransparentMaterials() const
{
    return countOf(m_materials, isTransparent);
}

klMaterial* klMaterialManager::getOpaqueMaterialByIndex(int index) const
{
    return nthOf(m_materials, index, isOpaque);
}

klMaterial* klMaterialManager::getTransparentMaterialByIndex(int index) const
{
    return nthOf(m_materials, index, isTransparent);
}

void klMaterialManager::activeMaterial(int materialId)
{
    // The loop does not stop at a match, because every other material has to be cleared. An id
    // that matches none therefore leaves all of them inactive.
    for (klMaterial* material : klListItems<klMaterial>(m_materials))
        material->setActiveState(material->getMaterialId() == materialId ? 1 : 0);
}

void klMaterialManager::activeMaterial(const klMaterial* material)
{
    // Compared by address and never read, so NULL simply clears every material.
    for (klMaterial* listed : klListItems<klMaterial>(m_materials))
        listed->setActiveState(listed == material ? 1 : 0);
}

klMaterial* klMaterialManager::_getMaterialByASE_Id(int aseId) const
{
    // The index covers material ids only, so an ASE id is searched for along the list, and of
    // several equal ones the earliest created is returned.
    return klFindListItem<klMaterial>(m_materials, [&](const klMaterial* m) { return m->m_aseId == aseId; });
}

void klMaterialManager::setDepthBufferModeForTransparentMaterials(int mode)
{
    // Opacity is read at the moment of the call; a material that turns transparent later keeps the
    // mode it has.
    for (klMaterial* material : klListItems<klMaterial>(m_materials))
        if (isTransparent(material))
            material->setDepthBufferReadWriteMode(mode);
}

void klMaterialManager::dump(const klMaterial& material) const
{
    klTraceManager* log = klTraceManager::getInstance();
    // Passes four components on to a printf-style format, so each format given to it needs exactly
    // four floating-point fields, in the order r, g, b, a.
    const auto color = [&](const char* format, const klRGBAFloatColor& c) {
        log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, format, c.r, c.g, c.b, c.a);
    };
    log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "============ [Material name = %s] - id=%d",
        material.getName(), material.getMaterialId());
    color("Ambient r=%f  g=%f  b=%f  a=%f", material.m_ambient);
    color("Diffuse r=%f  g=%f  b=%f  a=%f", material.m_diffuse);
    color("Specular r=%f  g=%f  b=%f  a=%f", material.m_specular);
    log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "Specular Exp=%f", material.getShininess());
    log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "Opacity=%f", material.getOpacity());
    if (const klTextureContext* unit0 = material.getTextureCtx(0))
        log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "Texture TU_0 tid=%d", unit0->m_tid);
}

void klMaterialManager::dumpAllMaterials() const
{
    klTraceManager* log = klTraceManager::getInstance();
    log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE,
        "klMaterialManager::dumpAllMaterials(): [************** START DUMP ***************]");
    for (const klMaterial* material : klListItems<klMaterial>(m_materials))
        dump(*material);
    log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE,
        "klMaterialManager::dumpAllMaterials(): [************** END DUMP ***************]");
}

void klMaterialManager::dumpMaterial(int materialId) const
{
    klTraceManager* log = klTraceManager::getInstance();
    log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE,
        "klMaterialManager::dumpMaterial(): [************** START DUMP ***************]");
    // An unknown id leaves just the start and end lines in the log.
    if (const klMaterial* material = getMaterial(materialId))
        dump(*material);
    log->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE,
        "klMaterialManager::dumpMaterial(): [************** END DUMP ***************]");
}
