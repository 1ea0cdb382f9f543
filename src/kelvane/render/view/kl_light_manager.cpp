/*
 * Creates, finds, switches and destroys the lights held in the one m_lights list. A light enters
 * through the entity factory and leaves through release(), which takes it out of the rendering
 * core before deleting it, because the core is handed a pointer to the light's own data. The
 * public switching calls look a light up in the list first and then go through switchInCore(). The
 * object id is the common key: the pointer overloads read it and pass it on.
 */
#include <kelvane/render/view/kl_light_manager.h>

#include <kelvane/engine/core/kl_rendering_core.h>
#include <kelvane/engine/plugin/kl_entity_factory.h>
#include <kelvane/kernel/kl_misc.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/render/view/kl_light.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t NAME_COMPARE_LENGTH = 128;

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

// The light must still be alive here, since the core receives the address of its data. With no
// current core the request is dropped, not kept for a core that becomes current later.
void switchInCore(klLight* light, bool on)
{
    klRenderingCore* core = klRenderingCore::getInstance();
    if (core == nullptr)
        return;
    if (on)
        core->_enableLight(light->getLightData());
    else
        core->_disableLight(light->getLightData());
}

} // namespace

klLightManager* klLightManager::getInstance()
{
    static klLightManager instance;
    return &instance;
}

klLightManager::~klLightManager()
{
    _shutdown();
}

void klLightManager::_startup()
{
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klLightManager::_startup(): ok.");
}

void klLightManager::_shutdown()
{
    destroyAllLights();
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "klLightManager::_shutdown(): ok.");
}

klLight* klLightManager::createLight(const char* name)
{
    // The cast is unchecked, so the creator registered for this key must build a klLight.
    auto* light = static_cast<klLight*>(klEntityFactory::getInstance()->createEntity("KL_OBJECT_LIGHT"));
    if (light == nullptr)
        return nullptr;
    // A negative result means the list did not take the light, so it is deleted here. It was not
    // yet given to the core, so release() is not needed.
    if (m_lights.addNode(light) < 0) {
        KL_TRACKED_DELETE(light);
        return nullptr;
    }
    if (name != nullptr) {
        light->setName(name);
    } else {
        // With a 32-bit int the longest text takes 8 characters of prefix, 11 for the number and
        // the terminator, 20 in all.
        char fresh[64];
        std::snprintf(fresh, sizeof fresh, "klLight_%d", klGlobalIdGenerator());
        light->setName(fresh);
    }
    trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klLightManager::createLight(): light [%s] created ok.", light->getName());
    return light;
}

void klLightManager::release(klLight* light)
{
    switchInCore(light, false);
    light->destroy();
    KL_TRACKED_DELETE(light);
}

void klLightManager::destroyLight(int objectId)
{
    for (m_lights.setIterator(0); m_lights.getIterator() != nullptr; m_lights.incIterator()) {
        auto* light = static_cast<klLight*>(m_lights.getIteratorData());
        if (light->getObjectId() != objectId)
            continue;
        trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klLightManager::destroyLight(): light [%s] destroyed ok.", light->getName());
        // Off the list first, so nothing reached from the deletion finds it listed.
        m_lights.eraseIteratorNode();
        release(light);
        // Leaving now keeps the loop from advancing an iterator whose node was just erased.
        return;
    }
}

void klLightManager::destroyLight(klLight* light)
{
    if (light != nullptr)
        destroyLight(light->getObjectId());
}

void klLightManager::destroyAllLights()
{
    // Index 0 is taken each round and the rest move up, so no index has to survive a removal.
    while (m_lights.getSize() > 0) {
        auto* light = static_cast<klLight*>(m_lights.getNodeDataByIndex(0));
        trace()->writeTrace(KL_TRACE_DETAILED_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
            "klLightManager::destroyAllLights(): light [%s] destroyed ok.", light->getName());
        m_lights.delNodeByIndex(0);
        release(light);
    }
    m_lights.eraseList();
}

klLight* klLightManager::getLight(int objectId) const
{
    return klFindListItem<klLight>(
        m_lights, [objectId](const klLight* l) { return l->getObjectId() == objectId; });
}

klLight* klLightManager::getLight(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return klFindListItem<klLight>(m_lights,
        [name](const klLight* l) { return std::strncmp(l->getName(), name, NAME_COMPARE_LENGTH) == 0; });
}

klLight* klLightManager::getLightByIndex(int index) const
{
    return static_cast<klLight*>(m_lights.getNodeDataByIndex(index));
}

void klLightManager::setLightHardwareState(klLight* light, int state)
{
    // The id is read through the pointer before the list is searched, so the pointer must be null
    // or a live light.
    if (light == nullptr || getLight(light->getObjectId()) == nullptr)
        return;
    switchInCore(light, state == 1);
}

void klLightManager::setLightHardwareStateByIndex(int index, int state)
{
    setLightHardwareState(getLightByIndex(index), state);
}

void klLightManager::enableLight(int objectId)
{
    if (klLight* light = getLight(objectId))
        switchInCore(light, true);
}

void klLightManager::disableLight(int objectId)
{
    if (klLight* light = getLight(objectId))
        switchInCore(light, false);
}

void klLightManager::enableLight(klLight* light)
{
    if (light != nullptr)
        enableLight(light->getObjectId());
}

void klLightManager::disableLight(klLight* light)
{
    if (light != nullptr)
        disableLight(light->getObjectId());
}
