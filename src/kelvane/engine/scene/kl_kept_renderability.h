#pragma once

#include <kelvane/engine/scene/kl_object.h>

#include <utility>
#include <vector>

/// The renderable flags of an object and of its whole subtree, as they stand when the keeper is
/// made, put back exactly when it goes: `setRenderState` passes a value down to the children,
/// so a pass that hides an object for a while would otherwise leave its children changed. None
/// of the objects may be deleted while the keeper lives.
class klKeptRenderability {
public:
    explicit klKeptRenderability(klObject& top)
    {
        keep(&top);
        auto visit = [this](klObject* object) { keep(object); };
        auto everything = [](klObject*) { return true; };
        top.walkChildren(visit, everything);
    }
    ~klKeptRenderability()
    {
        // Parents first: each object's own flag is set after its parent has passed its own down.
        for (const auto& [object, renderable] : m_kept)
            object->setRenderState(renderable);
    }
    klKeptRenderability(const klKeptRenderability&) = delete;
    klKeptRenderability& operator=(const klKeptRenderability&) = delete;

private:
    void keep(klObject* object) { m_kept.emplace_back(object, object->isRenderable()); }

    std::vector<std::pair<klObject*, int>> m_kept;
};
