#pragma once

#include <kelvane/engine/scene/kl_scene_processor.h>
#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/kl_api.h>

/// The name of the processor every multipass engine starts with.
inline constexpr const char* KL_DEFAULT_SCENE_PROCESSOR_NAME = "kl_default_scene_processor";

/// The scene processors of a multipass engine, in order. It starts with one of its own, named
/// KL_DEFAULT_SCENE_PROCESSOR_NAME, which does nothing in both hooks and goes with the list;
/// processors added later remain their owner's.
class KL_API klSceneProcessorList {
public:
    klSceneProcessorList();
    ~klSceneProcessorList();
    klSceneProcessorList(const klSceneProcessorList&) = delete;
    klSceneProcessorList& operator=(const klSceneProcessorList&) = delete;

    /// `klSceneProcessor*` items.
    klLinkedList& items() { return m_processors; }
    /// Takes the first entry that `matches` off the list; the processor is not deleted.
    template <class Matches> void removeFirst(Matches matches)
    {
        for (m_processors.setIterator(0); m_processors.getIterator() != nullptr; m_processors.incIterator()) {
            if (matches(static_cast<klSceneProcessor*>(m_processors.getIteratorData()))) {
                m_processors.eraseIteratorNode();
                return;
            }
        }
    }

private:
    klLinkedList m_processors;
    klTrackedPtr<klSceneProcessor> m_default;
};
