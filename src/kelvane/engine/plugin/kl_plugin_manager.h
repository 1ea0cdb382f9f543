#pragma once

#include <kelvane/engine/plugin/kl_plugin.h>
#include <kelvane/kernel/kl_bitset32.h>
#include <kelvane/kernel/kl_linked_list.h>

struct klPluginRecord;

namespace klPlatform {
class klFolderWalk;
}

/// The owner of every loaded plug-in: loads plug-in libraries from a folder tree or a single
/// file, keeps each plug-in object with its library in load order, starts plug-ins by type,
/// finds them, and stops, deletes and releases them. Host thread only; nothing is locked.
///
/// A plug-in library exports `createPlugin` (see `klCreatePluginFunction`). A plug-in lives from
/// that call until `unloadPlugin` or `unregisterPlugins`, which run its `shutdown()`, delete it
/// through its virtual destructor and only then release its library. Every load and start is
/// logged; failures at the warning level, to the log file.
class KL_API klPluginManager {
public:
    /// The process-wide manager, made on first use. It is never destroyed, so code that runs
    /// late in process exit may still call it; `_shutdown()` runs at exit. Plug-ins still loaded
    /// then are left as they are for the system to reclaim.
    static klPluginManager* getInstance();

    klPluginManager(const klPluginManager&) = delete;
    klPluginManager& operator=(const klPluginManager&) = delete;

    /// Mark the manager started or stopped, logging it once; neither loads nor releases anything.
    void _startup();
    void _shutdown();

    /// Loads every plug-in library in the tree under `folder` (the current folder for NULL or
    /// ""): each file whose name ends in "klp", in any case, while subfolders are walked where
    /// their entries fall; a folder's entries are taken in name order. A folder the walk is
    /// already inside (reached again through a link) is not walked again. Returns the number of
    /// files that `loadPlugin` accepted, those loaded already among them; 0 when the folder
    /// cannot be read.
    int registerPlugins(const char* folder);

    /// Loads the library file at `path` (a name without a folder is the file in the current
    /// folder; either separator) and registers the plug-in its `createPlugin` makes. Returns the
    /// plug-in's id, the id it already has when `path` is loaded already, or -1 when the file
    /// cannot be loaded, exports no `createPlugin` or that returns NULL; the library is then
    /// released again.
    int loadPlugin(const char* path);

    /// Stops, deletes and releases the plug-in with `id`; nothing happens for an unknown id.
    /// The plug-in leaves the list before its `shutdown()` runs, so what is looked up meanwhile,
    /// by it or by others, is only what is still loaded.
    void unloadPlugin(int id);
    /// The same for every plug-in, in load order, each leaving the list before it stops; the
    /// manager is then empty.
    void unregisterPlugins();

    /// Appends every plug-in of `type` (every plug-in for `KL_PLUGIN_TYPE_ANY`) to `out`, in
    /// load order, and when `doStartup` is 1 runs its `startup()`: a plug-in that fails to start
    /// stays loaded and listed, with a warning in the log. Entries already in `out` stay; a
    /// second call appends and starts again. Returns the size of `out`, 0 when it is NULL.
    int startupPlugins(klLinkedList* out, int type, int doStartup);

    /// NULL for -1 or an unknown id.
    klPlugin* getPlugin(int id) const;
    /// The first plug-in whose name matches `name` in its first 255 characters; NULL for NULL.
    klPlugin* getPlugin(const char* name) const;
    /// The first plug-in whose full file name matches `path` in its first 511 characters; NULL
    /// for NULL.
    klPlugin* getPluginByFullFilename(const char* path) const;
    /// 0-based, in load order; NULL out of range.
    klPlugin* getPluginByIndex(int index) const;
    int getNumberOfPlugins() const;

private:
    klPluginManager() = default;
    ~klPluginManager() = default;

    int registerFolder(const char* folder, klPlatform::klFolderWalk& walk);
    klPluginRecord* findRecordByPath(const char* path) const;
    void release(klPluginRecord* record, bool everyPlugin);

    klLinkedList m_records; ///< klPluginRecord*, in load order
    klBitset32 m_flags; ///< bit 0: started
};
