/*
 * Keeps the multipass engine's processor list and repeats the standard render phase for each
 * active entry. The list starts with a default processor that it owns, while processors added
 * later are borrowed. Removal takes out the first match only, so a processor added twice needs two
 * removals.
 */
#include <kelvane/render/pipeline/kl_rendering_engine_multipass.h>

#include <cstring>

klSceneProcessorList::klSceneProcessorList()
    : m_default(KL_MAKE_TRACKED(klSceneProcessor))
{
    if (!m_default)
        return;
    m_default->setName(KL_DEFAULT_SCENE_PROCESSOR_NAME);
    m_processors.addNode(m_default.get());
}

// The default processor is found by address: the host's processors may be gone by now, and
// nothing of theirs is read.
klSceneProcessorList::~klSceneProcessorList()
{
    const klSceneProcessor* own = m_default.get();
    removeFirst([own](const klSceneProcessor* processor) { return processor == own; });
}

void klRenderingEngineMultipass::addSceneProcessor(klSceneProcessor* processor)
{
    if (processor != nullptr)
        m_sceneProcessors.items().addNode(processor);
}

void klRenderingEngineMultipass::removeSceneProcessor(klSceneProcessor* processor)
{
    m_sceneProcessors.removeFirst(
        [processor](const klSceneProcessor* listed) { return listed == processor; });
}

void klRenderingEngineMultipass::removeSceneProcessor(const char* name)
{
    if (name == nullptr)
        return;
    // Reads the name of each listed processor up to the match, so those must still be alive; the
    // overload by address reads none.
    m_sceneProcessors.removeFirst([name](const klSceneProcessor* listed) {
        return std::strncmp(listed->getName(), name, KL_SCENE_PROCESSOR_NAME_SIZE) == 0;
    });
}

void klRenderingEngineMultipass::renderScene(klScene* scene)
{
    for (klSceneProcessor* processor : klListItems<klSceneProcessor>(m_sceneProcessors.items())) {
        if (processor->isActive() != 1)
            continue;
        processor->preprocessScene(scene);
        // Qualified so that this override does not call itself; two active processors make the
        // scene go through the render phase twice.
        klRenderingEngineStandard::renderScene(scene);
        processor->postprocessScene(scene);
    }
}
