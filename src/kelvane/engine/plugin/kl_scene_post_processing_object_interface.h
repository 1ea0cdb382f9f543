#pragma once

#include <kelvane/engine/plugin/kl_plugin.h>

/// An object that a scene runs once a frame, after the scene is drawn, in the order the objects
/// were added to it. The plug-in sets its own type, and the id by which scenes remove it.
class KL_API klScenePostProcessingObjectInterface : public klPlugin {
public:
    virtual void process() = 0;

    /// A bounded copy: at most 127 characters. NULL empties it.
    void setPostProcessingObjectName(const char* name);
    const char* getPostProcessingObjectName() const { return m_postProcessingObjectName; }
    /// The id the plug-in gave itself; -1 until it does.
    int getId() const { return m_id; }

protected:
    void setId(int id) { m_id = id; }

private:
    char m_postProcessingObjectName[128] = {};
    int m_id = -1;
};
