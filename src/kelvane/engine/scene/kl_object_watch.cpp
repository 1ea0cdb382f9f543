#include <kelvane/engine/scene/kl_object_watch.h>

klObjectWatch::klObjectWatch()
{
    setChildrenDestructionState(0);
}

klObjectWatch::~klObjectWatch()
{
    releaseAll();
}

void klObjectWatch::hold(klObject* object)
{
    if (object == nullptr || object == this)
        return;
    // Listing the object adopts it; its parent and its node's parent (which need not be the
    // parent's node when a host joined the nodes itself) are given back at once, so that only
    // the listing stays.
    klObject* parent = object->getParent();
    klTripod* node = object->getTripod()->getParent();
    addChild(object);
    object->setParent(parent);
    object->getTripod()->setParent(node);
}

void klObjectWatch::releaseAll()
{
    while (klObject* object = first())
        release(object);
}
