#pragma once

#include <kelvane/kl_api.h>
#include <kelvane/math/kl_vector4.h>

class klPluginParam;

/// Plug-in type codes: what a plug-in is, as it states itself.
enum KL_PLUGIN_TYPE : int {
    KL_PLUGIN_TYPE_RENDERING_CORE = 1,
    /// Kept by the facade in lists of their own; the kernel gives them no other meaning.
    KL_PLUGIN_TYPE_COLLECTED_2 = 2,
    KL_PLUGIN_TYPE_DATA_LOADER_2D = 3,
    KL_PLUGIN_TYPE_DATA_LOADER_3D = 4,
    KL_PLUGIN_TYPE_PARTICLE_EMITTER = 5,
    KL_PLUGIN_TYPE_PARTICLE_OBSTACLE = 6,
    KL_PLUGIN_TYPE_PARTICLE_ACTION = 7,
    KL_PLUGIN_TYPE_COLLECTED_11 = 11,
    /// Not a type: "any type" when plug-ins are collected.
    KL_PLUGIN_TYPE_ANY = 100,
};

/// The base of every plug-in object. A plug-in library exports "createPlugin" (see
/// `klCreatePluginFunction`), which makes the object inside the library; the kernel deletes it
/// only through the virtual destructor, before it releases the library. The plug-in fills its
/// own type, name, description, build date, versions and author in its constructor.
class KL_API klPlugin {
public:
    /// Takes the next process-wide id.
    klPlugin();
    virtual ~klPlugin();
    klPlugin(const klPlugin&) = delete;
    klPlugin& operator=(const klPlugin&) = delete;

    /// 1 when the plug-in is ready for use.
    virtual int startup() = 0;
    virtual int shutdown() = 0;

    /// Parameters, named by index or by name; for hosts (the kernel never calls them).
    virtual void setParam(int index, void* value) = 0;
    virtual void setParam(const char* name, void* value) = 0;
    virtual void setParamBool(int index, int value) = 0;
    virtual void setParamBool(const char* name, int value) = 0;
    virtual void setParamFloat(int index, float value) = 0;
    virtual void setParamFloat(const char* name, float value) = 0;
    virtual void setParamInt(int index, int value) = 0;
    virtual void setParamInt(const char* name, int value) = 0;
    virtual void setParamString(int index, const char* value) = 0;
    virtual void setParamString(const char* name, const char* value) = 0;
    virtual void setParamVector4(int index, klVector4 value) = 0;
    virtual void setParamVector4(const char* name, klVector4 value) = 0;
    /// NULL when there is no such parameter.
    virtual klPluginParam* getParam(int index) = 0;
    virtual klPluginParam* getParam(const char* name) = 0;
    virtual const char* getParamDescription(int index) = 0;
    virtual const char* getParamDescription(const char* name) = 0;
    virtual int getNumParams() = 0;

    int getType() const { return m_type; }
    const char* getName() const { return m_name; }
    const char* getDescription() const { return m_description; }
    const char* getBuildDate() const { return m_buildDate; }
    int getMajorVersion() const { return m_majorVersion; }
    int getMinorVersion() const { return m_minorVersion; }
    int getPatchVersion() const { return m_patchVersion; }
    const char* getAuthor() const { return m_author; }
    /// The path of the library the plug-in came from, set by the plug-in manager.
    const char* getFullFilename() const { return m_fullFilename; }
    int getPluginId() const { return m_pluginId; }

    /// Bounded copies: at most 255, 1,023 and 511 characters.
    void setName(const char* name);
    void setDescription(const char* description);
    void setFullFilename(const char* fileName);

protected:
    /// For the plug-in's own constructor.
    void setType(int type) { m_type = type; }
    void setBuildDate(const char* buildDate);
    void setVersion(int major, int minor, int patch);
    void setAuthor(const char* author);

private:
    int m_type = 0;
    char m_name[256] = {};
    char m_description[1024] = {};
    char m_buildDate[256] = {};
    int m_majorVersion = 0;
    int m_minorVersion = 0;
    int m_patchVersion = 0;
    char m_author[128] = {};
    char m_fullFilename[512] = {};
    int m_pluginId;
};

/// The entry point that every plug-in library exports under the plain name "createPlugin":
///
///     extern "C" KL_API klPlugin* createPlugin() { return KL_TRACKED_NEW(klMyPlugin); }
///
/// It returns a new plug-in object, registered with the allocation tracker (the kernel
/// unregisters it when it deletes it), or NULL when the plug-in cannot be made.
using klCreatePluginFunction = klPlugin* (*)();
