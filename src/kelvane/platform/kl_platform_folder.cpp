/*
 * Lists folders for a descent that cannot loop. The walk keeps a stack of the folders it is
 * inside: a successful enter pushes one and leave pops the last, so each successful enter is
 * paired with one leave, while a failed enter needs none.
 */
#include <kelvane/platform/kl_platform_folder.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace klPlatform {

namespace {

std::string childPath(const std::string& folder, const char* name)
{
    // An empty folder gives the bare name, relative to the current folder; joining with "/" would
    // point at the root instead.
    return folder.empty() ? std::string(name) : folder + "/" + name;
}

bool isDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// stat, not lstat: a link to a folder is walked as the folder it leads to.
bool isFolder(const std::string& path)
{
    struct stat status { };
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

} // namespace

bool klFolderWalk::enter(const char* folder, std::vector<klFolderEntry>& entries)
{
    entries.clear();
    const std::string base = folder != nullptr ? folder : "";
    const std::string opened = base.empty() ? std::string(".") : base;

    struct stat status { };
    if (stat(opened.c_str(), &status) != 0)
        return false;
    const klFolderIdentity identity {
        static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    // Only the current path is searched, so two sibling links to one folder are both walked, one
    // after the other.
    if (std::find(m_inside.begin(), m_inside.end(), identity) != m_inside.end())
        return false;

    DIR* listing = opendir(opened.c_str());
    if (listing == nullptr)
        return false;
    while (const dirent* entry = readdir(listing)) {
        if (isDotEntry(entry->d_name))
            continue;
        entries.push_back({entry->d_name, isFolder(childPath(base, entry->d_name))});
    }
    closedir(listing);

    std::sort(entries.begin(), entries.end(),
        [](const klFolderEntry& a, const klFolderEntry& b) { return a.name < b.name; });
    // Pushed last, so no failing return above leaves the folder on the stack.
    m_inside.push_back(identity);
    return true;
}

void klFolderWalk::leave()
{
    if (!m_inside.empty())
        m_inside.pop_back();
}

} // namespace klPlatform
