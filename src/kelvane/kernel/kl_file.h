#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The library's own file access; none of it is exported to hosts.

/// `path` as this system's file calls take it: both '/' and '\' separate folders in the kernel's
/// paths, whatever the host system spells. NULL gives an empty path.
std::string klNativePath(const char* path);

/// Opens `path` (either separator) with a C library `mode` such as "rb" or "wb". NULL when either
/// argument is NULL or the file cannot be opened. The caller closes the stream.
std::FILE* klOpenFile(const char* path, const char* mode);

/// Reads the whole file `path` block by block, handing each block to
/// `consume(const unsigned char* bytes, std::size_t count)`. False when the file cannot be opened
/// or a read fails; the blocks handed over before a failure stay handed over.
template <class Consumer> bool klReadFileBlocks(const char* path, Consumer&& consume)
{
    std::FILE* file = klOpenFile(path, "rb");
    if (file == nullptr)
        return false;
    unsigned char block[65536];
    std::size_t read = 0;
    while ((read = std::fread(block, 1, sizeof block, file)) > 0)
        consume(static_cast<const unsigned char*>(block), read);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    return !failed;
}
