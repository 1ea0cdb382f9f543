/*
 * Draws the active projectors of a list for an active scene, one scene manager pass per projector,
 * in list order.
 */
#include <kelvane/engine/kl_kelvane_engine.h>

#include <kelvane/engine/scene/kl_scene.h>
#include <kelvane/engine/scene/kl_scene_manager.h>
#include <kelvane/objects/effects/kl_projector.h>

void KelvaneEngine::renderSceneProjectors(klScene* scene, klLinkedList* projectors)
{
    if (scene == nullptr || projectors == nullptr || scene->getActiveState() != 1)
        return;
    for (klProjector* projector : klListItems<klProjector>(*projectors))
        if (projector != nullptr && projector->getActiveState() == 1)
            _renderProjector(scene, projector);
}

void KelvaneEngine::_renderProjector(klScene* scene, klProjector* projector)
{
    klSceneManager* manager = klSceneManager::getInstance();
    manager->setCurrentRenderState(projector->getRenderState());
    manager->_renderSceneProjector(scene, projector);
    // The manager's render state is shared, so it is reset after each pass; otherwise this
    // projector's state would still be current for later drawing.
    manager->setCurrentRenderState(nullptr);
}
