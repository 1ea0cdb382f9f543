#pragma once

#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kl_api.h>

/// Objects referred to without being owned (a scene's lights and active camera, a camera's
/// target), kept as the listings of an object of their holder's own that is never put in a
/// scene tree: deleting one of them takes its listings off, so the holder never reads a deleted
/// object. Holding or letting go of an object changes neither its parent pointer, nor its
/// tripod's parent, nor any other list that holds it; deleting the watch lets go of everything
/// it holds. The watch is never walked, drawn nor saved. Host thread only.
class KL_API klObjectWatch : public klObject {
public:
    klObjectWatch();
    ~klObjectWatch() override;

    void create() override { }
    void destroy() override { }
    void clear() override { }
    void update() override { }
    void render() override { }
    void* clone() override { return nullptr; }

    /// Appends `object`; an object may be held twice. NULL and the watch itself are refused.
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
};
