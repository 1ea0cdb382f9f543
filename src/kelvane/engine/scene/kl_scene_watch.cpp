#include <kelvane/engine/scene/kl_scene_watch.h>

void klSceneWatch::hold(klObject* object)
{
    // Listing the object adopts it; its parent is given back at once, so only the listing stays.
    klObject* parent = object->getParent();
    addChild(object);
    object->setParent(parent);
}

void klSceneWatch::releaseAll()
{
    for (klObject* object : held())
        release(object);
}

std::vector<klObject*> klSceneWatch::held()
{
    std::vector<klObject*> objects;
    for (klObject* object : klListItems<klObject>(childrenList()))
        objects.push_back(object);
    return objects;
}
