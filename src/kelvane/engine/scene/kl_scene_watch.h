#pragma once

#include <kelvane/engine/scene/kl_object.h>

#include <vector>

/// Objects a scene refers to without owning them (its lights, its active camera), kept as the
/// listings of an object of its own outside the scene tree: deleting one of them takes it off,
/// so the scene never reads a deleted one. Holding an object changes neither its parent nor
/// its place in the tree.
class klSceneWatch : public klObject {
public:
    klSceneWatch() { setChildrenDestructionState(0); }

    void create() override { }
    void destroy() override { }
    void clear() override { }
    void update() override { }
    void render() override { }
    void* clone() override { return nullptr; }

    /// Appends `object` (not NULL); an object may be held twice.
    void hold(klObject* object);
    /// Lets go of the first listing of `object`; nothing when it is not held.
    void release(const klObject* object) { _removeOwnListing(object); }
    void releaseAll();
    /// The first object held; NULL when none.
    klObject* first() { return getChildByIndex(0); }
    /// `visit(object)` for each object held, in order. `visit` must not change what is held.
    template <class Visit> void forEachHeld(Visit visit)
    {
        for (klObject* object : klListItems<klObject>(childrenList()))
            visit(object);
    }
    /// The objects held, in order: a copy, so the caller may change the scene meanwhile.
    std::vector<klObject*> held();
};
