#include <kelvane/platform/kl_platform_library.h>

#include <dlfcn.h>

#include <cstring>
#include <string>

namespace klPlatform {

klLibraryHandle libraryLoad(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return nullptr;
    // The loader searches its own list of folders for a name without a slash, so such a name
    // is made explicit: the file meant is the one in the current folder.
    std::string file = std::strchr(path, '/') != nullptr ? std::string(path) : std::string("./") + path;
    // Every symbol is bound now, so that a library with an unresolved one fails here rather
    // than at its first call.
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

klLibraryFunction libraryFunction(klLibraryHandle library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<klLibraryFunction>(dlsym(library, name));
}

void libraryRelease(klLibraryHandle library)
{
    if (library != nullptr)
        dlclose(library);
}

} // namespace klPlatform
