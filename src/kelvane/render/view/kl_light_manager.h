#pragma once

#include <kelvane/kernel/kl_linked_list.h>
#include <kelvane/kl_api.h>

class klLight;

/// Owns every light, in creation order, with no limit and no lock. One instance, built at the
/// first `getInstance()` and destroyed at process exit, when its lights go too. A light leaves
/// the core (`_disableLight`) before it is deleted; with no current core the core calls are
/// skipped.
class KL_API klLightManager {
public:
    static klLightManager* getInstance();

    void _startup();
    /// Destroys every light.
    void _shutdown();

    /// A new light made through the entity factory ("KL_OBJECT_LIGHT"), named `name` or, for
    /// NULL, "klLight_<fresh global id>" (not its object id). Owned by the manager. Throws the
    /// factory's exception when no creator serves the key.
    klLight* createLight(const char* name);

    /// Disables the light in the core, then deletes it; an unknown id does nothing.
    void destroyLight(int objectId);
    /// NULL does nothing.
    void destroyLight(klLight* light);
    void destroyAllLights();

    /// NULL when absent. Names compare on at most 128 characters.
    klLight* getLight(int objectId) const;
    klLight* getLight(const char* name) const;
    /// From 0; NULL outside the list.
    klLight* getLightByIndex(int index) const;
    int getNumberOfLights() const { return m_lights.getSize(); }

    /// For a light of this manager: state 1 enables it in the core, any other value disables it.
    /// NULL or a light the manager does not hold does nothing.
    void setLightHardwareState(klLight* light, int state);
    void setLightHardwareStateByIndex(int index, int state);
    void enableLight(int objectId);
    void disableLight(int objectId);
    /// NULL does nothing.
    void enableLight(klLight* light);
    void disableLight(klLight* light);

    klLightManager(const klLightManager&) = delete;
    klLightManager& operator=(const klLightManager&) = delete;

private:
    klLightManager() = default;
    ~klLightManager();

    void release(klLight* light);

    klLinkedList m_lights;
};
