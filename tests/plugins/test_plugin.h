#pragma once

#include <kelvane/engine/plugin/kl_plugin.h>
#include <kelvane/kernel/kl_trace_manager.h>

#include <kelvane/engine/plugin/kl_plugin_without_params.h>

// The plug-ins that the tests build of their own. Each tells the log what happens to it, so a
// test can see from outside when it is started, stopped and destroyed, and when its library
// goes: "test plug-in [name] started up", "... shut down", "... destroyed", and
// "test library [file] released" when the library's code is unloaded.

// A plug-in of `Interface` without parameters, whose startup() gives `startupResult`.
template <class Interface> class klTestPluginOf : public klPluginWithoutParams<Interface> {
public:
    klTestPluginOf(int type, const char* name, int startupResult = 1)
        : m_startupResult(startupResult)
    {
        this->setType(type);
        this->setName(name);
        this->setDescription("A plug-in that the tests build");
        this->setBuildDate(__DATE__);
        this->setVersion(1, 2, 3);
        this->setAuthor("The Kelvane developers");
    }
    ~klTestPluginOf() override { log("destroyed"); }

    int startup() override
    {
        log("started up");
        return m_startupResult;
    }
    int shutdown() override
    {
        log("shut down");
        return 1;
    }

private:
    void log(const char* what) const
    {
        klTraceManager::getInstance()->writeTrace(
            KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "test plug-in [%s] %s", this->getName(), what);
    }

    int m_startupResult;
};

using klTestPlugin = klTestPluginOf<klPlugin>;

// One in each library: logs when the library's code is unloaded.
class klTestLibraryMarker {
public:
    explicit klTestLibraryMarker(const char* file)
        : m_file(file)
    {
    }
    ~klTestLibraryMarker()
    {
        klTraceManager::getInstance()->writeTrace(
            KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "test library [%s] released", m_file);
    }
    klTestLibraryMarker(const klTestLibraryMarker&) = delete;
    klTestLibraryMarker& operator=(const klTestLibraryMarker&) = delete;

private:
    const char* m_file;
};
