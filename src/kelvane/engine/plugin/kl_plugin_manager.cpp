#include <kelvane/engine/plugin/kl_plugin_manager.h>

#include <kelvane/engine/plugin/kl_plugin.h>
#include <kelvane/kernel/kl_file.h>
#include <kelvane/kernel/kl_shutdown_at_exit.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kernel/kl_trace_manager.h>
#include <kelvane/kernel/kl_tracked.h>
#include <kelvane/platform/kl_platform_folder.h>
#include <kelvane/platform/kl_platform_library.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

/// One loaded plug-in with the library it came from.
struct klPluginRecord {
    klPlugin* plugin = nullptr;
    klPlatform::klLibraryHandle library = nullptr;
    /// The path exactly as it was given, so that only the same path counts as loaded already.
    std::string path;
};

namespace {

constexpr int KL_PLUGIN_MANAGER_STARTED = 0;
constexpr const char* KL_PLUGIN_ENTRY_POINT = "createPlugin";
// The name and file-name lengths over which plug-ins are looked up: their fields' capacities.
constexpr std::size_t KL_PLUGIN_NAME_COMPARED = 255;
constexpr std::size_t KL_PLUGIN_FILE_NAME_COMPARED = 511;

// Plug-in libraries are known by the end of their names alone.
bool isPluginFileName(const std::string& name)
{
    if (name.size() < 3)
        return false;
    // The k and the p may be capitals, the l may not; the dot before them is not looked at.
    const char* end = name.c_str() + name.size() - 3;
    return (end[0] == 'k' || end[0] == 'K') && end[1] == 'l' && (end[2] == 'p' || end[2] == 'P');
}

std::string childPath(const char* folder, const std::string& name)
{
    if (folder == nullptr || folder[0] == '\0')
        return name;
    return std::string(folder) + "/" + name;
}

klTraceManager* trace()
{
    return klTraceManager::getInstance();
}

// Leaves the folder it entered when the scan of that folder ends, however it ends.
class klFolderScope {
public:
    explicit klFolderScope(klPlatform::klFolderWalk& walk)
        : m_walk(walk)
    {
    }
    ~klFolderScope() { m_walk.leave(); }
    klFolderScope(const klFolderScope&) = delete;
    klFolderScope& operator=(const klFolderScope&) = delete;

private:
    klPlatform::klFolderWalk& m_walk;
};

// A new record holding the library at `path`; empty, with the failure logged, when the library
// cannot be loaded.
klTrackedPtr<klPluginRecord> openLibrary(const char* path)
{
    klTrackedPtr<klPluginRecord> record = KL_MAKE_TRACKED(klPluginRecord);
    if (record)
        record->library = klPlatform::libraryLoad(klNativePath(path).c_str());
    if (!record || record->library == nullptr) {
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE, "Unable to load plugin [%s]", path);
        return {};
    }
    trace()->writeTrace(
        KL_TRACE_DEBUG, KL_TRACE_TO_FILE, "klPluginManager::loadPlugin(): plugin [%s] loaded ok.", path);
    return record;
}

// Has the record's library make its plug-in. False, with the library released and the failure
// logged, when it exports no entry point or that makes nothing.
bool makePlugin(klPluginRecord& record, const char* path)
{
    const auto createPlugin = reinterpret_cast<klCreatePluginFunction>(
        klPlatform::libraryFunction(record.library, KL_PLUGIN_ENTRY_POINT));
    if (createPlugin == nullptr) {
        klPlatform::libraryRelease(record.library);
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "Plugin [%s] not valid: function createPlugin() not found.", path);
        return false;
    }
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE,
        "klPluginManager::loadPlugin(): plugin [%s] - createPlugin() entry point found ok.", path);

    record.plugin = createPlugin();
    if (record.plugin == nullptr) {
        klPlatform::libraryRelease(record.library);
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE,
            "Plugin [%s] is not valid: function createPlugin() failed.", path);
        return false;
    }
    return true;
}

// The first loaded plug-in for which `matches(plugin)` holds, or NULL.
template <class Predicate> klPlugin* findPlugin(const klLinkedList& records, Predicate matches)
{
    const klPluginRecord* record = klFindListItem<klPluginRecord>(
        records, [&matches](const klPluginRecord* r) { return matches(*r->plugin); });
    return record != nullptr ? record->plugin : nullptr;
}

} // namespace

klPluginManager* klPluginManager::getInstance()
{
    alignas(klPluginManager) static unsigned char storage[sizeof(klPluginManager)];
    static klPluginManager* const instance = new (storage) klPluginManager();
    static const klShutdownAtExit shutdownAtExit(instance);
    return instance;
}

void klPluginManager::_startup()
{
    if (m_flags.isSet(KL_PLUGIN_MANAGER_STARTED))
        return;
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE, "klPluginManager::_startup(): ok");
    m_flags.set(KL_PLUGIN_MANAGER_STARTED);
}

void klPluginManager::_shutdown()
{
    if (!m_flags.isSet(KL_PLUGIN_MANAGER_STARTED))
        return;
    trace()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE, "klPluginManager::_shutdown(): ok");
    m_flags.clear(KL_PLUGIN_MANAGER_STARTED);
}

int klPluginManager::registerPlugins(const char* folder)
{
    klPlatform::klFolderWalk walk;
    return registerFolder(folder, walk);
}

int klPluginManager::registerFolder(const char* folder, klPlatform::klFolderWalk& walk)
{
    std::vector<klPlatform::klFolderEntry> entries;
    if (!walk.enter(klNativePath(folder).c_str(), entries))
        return 0;
    const klFolderScope inside(walk);

    int loaded = 0;
    for (const klPlatform::klFolderEntry& entry : entries) {
        const std::string path = childPath(folder, entry.name);
        if (entry.isFolder)
            loaded += registerFolder(path.c_str(), walk);
        else if (isPluginFileName(entry.name) && loadPlugin(path.c_str()) != -1)
            ++loaded;
    }
    return loaded;
}

int klPluginManager::loadPlugin(const char* path)
{
    if (path == nullptr)
        path = "";
    if (const klPluginRecord* loaded = findRecordByPath(path))
        return loaded->plugin->getPluginId();

    klTrackedPtr<klPluginRecord> record = openLibrary(path);
    if (!record || !makePlugin(*record, path))
        return -1;
    record->path = path;
    if (m_records.addNode(record.get()) == -1) {
        // Only when memory runs out: the plug-in was never handed out, so it goes as it came.
        KL_TRACKED_DELETE(record->plugin);
        klPlatform::libraryRelease(record->library);
        trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE, "Unable to load plugin [%s]", path);
        return -1;
    }

    klPlugin* plugin = record.release()->plugin;
    plugin->setFullFilename(path);
    trace()->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE,
        "Plugin [%s][%d] has been successfully registered.", plugin->getName(), plugin->getPluginId());
    return plugin->getPluginId();
}

void klPluginManager::unloadPlugin(int id)
{
    for (const klLinkedListNode* node = m_records.getNodeByIndex(0); node != nullptr; node = node->next) {
        auto* record = static_cast<klPluginRecord*>(node->data);
        if (record->plugin->getPluginId() != id)
            continue;
        // Off the list first, so that nothing the plug-in does while it stops can reach it.
        m_records.delNode(node->id);
        release(record, false);
        return;
    }
}

void klPluginManager::unregisterPlugins()
{
    while (m_records.getSize() > 0) {
        auto* record = static_cast<klPluginRecord*>(m_records.getNodeDataByIndex(0));
        m_records.delNodeByIndex(0);
        release(record, true);
    }
    m_records.eraseList();
}

void klPluginManager::release(klPluginRecord* record, bool everyPlugin)
{
    char name[256];
    klCopyName(name, record->plugin->getName());
    record->plugin->shutdown();
    // The object was made inside its library, so it goes before the library does.
    KL_TRACKED_DELETE(record->plugin);
    klPlatform::libraryRelease(record->library);
    KL_TRACKED_DELETE(record);
    if (everyPlugin)
        trace()->writeTrace(
            KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "Plugin [%s] has been successfully unregistered.", name);
    else
        trace()->writeTrace(
            KL_TRACE_NORMAL, KL_TRACE_TO_FILE, "Plugin [%s] successfully unregistered.", name);
}

int klPluginManager::startupPlugins(klLinkedList* out, int type, int doStartup)
{
    if (out == nullptr)
        return 0;
    for (klPluginRecord* record : klListItems<klPluginRecord>(m_records)) {
        klPlugin* plugin = record->plugin;
        if (type != KL_PLUGIN_TYPE_ANY && plugin->getType() != type)
            continue;
        out->addNode(plugin);
        if (doStartup != 1)
            continue;
        if (plugin->startup() == 1)
            trace()->writeTrace(KL_TRACE_NORMAL, KL_TRACE_TO_FILE,
                "Plugin [%s][%d] has been successfully started up.", plugin->getName(),
                plugin->getPluginId());
        else
            trace()->writeTrace(KL_TRACE_WARNING, KL_TRACE_TO_FILE, "Plugin [%s][%d] failed to start up.",
                plugin->getName(), plugin->getPluginId());
    }
    return out->getSize();
}

klPluginRecord* klPluginManager::findRecordByPath(const char* path) const
{
    return klFindListItem<klPluginRecord>(
        m_records, [path](const klPluginRecord* record) { return record->path == path; });
}

klPlugin* klPluginManager::getPlugin(int id) const
{
    if (id == -1)
        return nullptr;
    return findPlugin(m_records, [id](const klPlugin& plugin) { return plugin.getPluginId() == id; });
}

klPlugin* klPluginManager::getPlugin(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    return findPlugin(m_records, [name](const klPlugin& plugin) {
        return std::strncmp(plugin.getName(), name, KL_PLUGIN_NAME_COMPARED) == 0;
    });
}

klPlugin* klPluginManager::getPluginByFullFilename(const char* path) const
{
    if (path == nullptr)
        return nullptr;
    return findPlugin(m_records, [path](const klPlugin& plugin) {
        return std::strncmp(plugin.getFullFilename(), path, KL_PLUGIN_FILE_NAME_COMPARED) == 0;
    });
}

klPlugin* klPluginManager::getPluginByIndex(int index) const
{
    const auto* record = static_cast<const klPluginRecord*>(m_records.getNodeDataByIndex(index));
    return record != nullptr ? record->plugin : nullptr;
}

int klPluginManager::getNumberOfPlugins() const
{
    return m_records.getSize();
}
