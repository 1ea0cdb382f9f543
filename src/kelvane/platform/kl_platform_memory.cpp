/*
 * Hands out zero-filled memory from two sources, the C heap and anonymous page mappings; each
 * block goes back through the function of its own source.
 */
#include <kelvane/platform/kl_platform.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

namespace klPlatform {

void* heapAllocZeroed(std::size_t size)
{
    // calloc(0) may return NULL, which callers would take for a refusal.
    return std::calloc(size == 0 ? 1 : size, 1);
}

void heapFree(void* block)
{
    std::free(block);
}

std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* pagesAlloc(std::size_t size)
{
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void pagesFree(void* pages, std::size_t size)
{
    // munmap needs the length, so the caller keeps the size it gave to pagesAlloc.
    if (pages != nullptr)
        munmap(pages, size);
}

} // namespace klPlatform
