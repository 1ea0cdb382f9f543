/*
 * Manages the scene's single skybox, which is referred to from two places: the holder m_skybox,
 * where lookups find it, and the children of the root object. Adopting a skybox fills both, and
 * replacing or destroying it must empty both. Without a holder no skybox can be created or set.
 */
#include <kelvane/engine/scene/kl_scene.h>

#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/engine/scene/kl_object_watch.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/objects/effects/kl_skybox.h>
#include <kelvane/objects/primitives/kl_gizmo.h>

klSkybox* klScene::getSkybox() const
{
    return m_skybox ? static_cast<klSkybox*>(m_skybox->first()) : nullptr;
}

void klScene::createSkybox(const char* back, const char* front, const char* bottom, const char* top,
    const char* left, const char* right)
{
    if (getSkybox() != nullptr || !m_skybox)
        return;
    auto* skybox = static_cast<klSkybox*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_SKYBOX"));
    if (skybox == nullptr)
        return;
    // Adoption comes before the names are checked, so one NULL name still leaves a skybox in the
    // scene, with no texture loaded here.
    adoptSkybox(skybox);
    const char* names[klSkybox::FACES] = {back, front, bottom, top, left, right};
    for (const char* name : names)
        if (name == nullptr)
            return;
    // Faces count from 1 and the array from 0: `back` is face 1 and `right`, at index 5, is face
    // 6.
    for (int face = 1; face <= klSkybox::FACES; ++face)
        skybox->loadTexture(names[face - 1], face);
}

void klScene::updateSkybox(const char* back, const char* front, const char* bottom, const char* top,
    const char* left, const char* right)
{
    klSkybox* skybox = getSkybox();
    if (skybox == nullptr)
        return;
    const char* names[klSkybox::FACES] = {back, front, bottom, top, left, right};
    // Unlike creation, a NULL name here skips just its own face, and the other faces are still
    // loaded.
    for (int face = 1; face <= klSkybox::FACES; ++face)
        if (names[face - 1] != nullptr)
            skybox->loadTexture(names[face - 1], face);
}

void klScene::showSkybox()
{
    if (klSkybox* skybox = getSkybox())
        skybox->setActiveState(1);
}

void klScene::hideSkybox()
{
    if (klSkybox* skybox = getSkybox())
        skybox->setActiveState(0);
}

void klScene::setSkybox(klSkybox* skybox)
{
    if (!m_skybox)
        return;
    // The previous skybox is detached but not deleted, so whoever holds a pointer to it must still
    // dispose of it. Passing NULL simply removes it.
    if (klSkybox* previous = getSkybox(); previous != nullptr && m_pRootObject != nullptr)
        m_pRootObject->removeChild(previous);
    m_skybox->releaseAll();
    if (skybox != nullptr)
        adoptSkybox(skybox);
}

void klScene::adoptSkybox(klSkybox* skybox)
{
    m_skybox->hold(skybox);
    skybox->setCamera(getActiveCamera());
    if (m_pRootObject != nullptr)
        m_pRootObject->addChild(skybox);
}

void klScene::destroySkybox()
{
    klSkybox* skybox = getSkybox();
    if (skybox == nullptr)
        return;
    // Both references go before the delete, so neither the tree nor the holder is left with a
    // dangling pointer.
    if (m_pRootObject != nullptr)
        m_pRootObject->removeChild(skybox);
    m_skybox->releaseAll();
    KL_TRACKED_DELETE(skybox);
}
