#include <kelvane/kernel/kl_file.h>

#include <algorithm>

std::string klNativePath(const char* path)
{
    if (path == nullptr)
        return {};
    std::string native(path);
    // Asset paths are often written with '\', which only some systems take as a separator,
    // while every system takes '/'.
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

std::FILE* klOpenFile(const char* path, const char* mode)
{
    if (path == nullptr || mode == nullptr)
        return nullptr;
    return std::fopen(klNativePath(path).c_str(), mode);
}
