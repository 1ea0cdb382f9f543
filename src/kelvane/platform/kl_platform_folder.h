#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Folders as the kernel sees them: the plug-in folder tree.
namespace klPlatform {

/// One entry of a folder: its name alone, and whether it is a folder itself (a link counts as
/// what it leads to).
struct klFolderEntry {
    std::string name;
    bool isFolder;
};

/// A walk down a folder tree that never enters a folder it is already inside, so a link that
/// leads back up the tree ends the descent instead of repeating it for ever. Folders are known
/// by their identity on the file system, not by their names. One walk, one thread.
class klFolderWalk {
public:
    /// Lists `folder` (the current folder for NULL or "") into `entries`, sorted by name (byte
    /// order), "." and ".." left out, and enters it. False, with `entries` empty and nothing
    /// entered, when the folder cannot be read or the walk is already inside it.
    bool enter(const char* folder, std::vector<klFolderEntry>& entries);
    /// Leaves the folder entered last.
    void leave();

private:
    struct klFolderIdentity {
        std::uint64_t device;
        std::uint64_t inode;
        bool operator==(const klFolderIdentity&) const = default;
    };
    std::vector<klFolderIdentity> m_inside;
};

} // namespace klPlatform
