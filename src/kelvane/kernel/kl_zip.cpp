#include <kelvane/kernel/kl_zip.h>

#include <kelvane/kernel/kl_file.h>
#include <kelvane/kernel/kl_llkma.h>

#include <minizip/unzip.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// minizip keeps one read cursor per archive, so an archive serves one entry read at a time.
struct klZipArchive {
    explicit klZipArchive(unzFile opened)
        : file(opened)
    {
    }
    ~klZipArchive() { unzClose(file); }
    klZipArchive(const klZipArchive&) = delete;
    klZipArchive& operator=(const klZipArchive&) = delete;

    unzFile file;
    std::mutex lock;
};

// Handles count up and wrap only after the largest int, skipping live ones. An archive being
// read while another thread closes its handle stays open until that read ends.
class klZipTable {
public:
    int add(unzFile file)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        while (m_open.count(m_next) != 0)
            advance();
        const int handle = m_next;
        advance();
        m_open.emplace(handle, std::make_shared<klZipArchive>(file));
        return handle;
    }

    std::shared_ptr<klZipArchive> find(int handle)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_open.find(handle);
        return found == m_open.end() ? nullptr : found->second;
    }

    std::shared_ptr<klZipArchive> remove(int handle)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_open.find(handle);
        if (found == m_open.end())
            return nullptr;
        std::shared_ptr<klZipArchive> archive = std::move(found->second);
        m_open.erase(found);
        return archive;
    }

private:
    void advance() { m_next = m_next == INT_MAX ? 1 : m_next + 1; }

    std::mutex m_lock;
    std::map<int, std::shared_ptr<klZipArchive>> m_open;
    int m_next = 1;
};

klZipTable& zipTable()
{
    static klZipTable table;
    return table;
}

char foldEntryChar(char c)
{
    if (c == '\\')
        return '/';
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c - 'A' + 'a');
    return c;
}

bool sameEntryName(const char* a, const char* b, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (foldEntryChar(a[i]) != foldEntryChar(b[i]))
            return false;
    }
    return true;
}

// Makes the entry called `name` the archive's current entry.
bool locateEntry(unzFile file, const char* name)
{
    const std::size_t length = std::strlen(name);
    std::string entry(length + 1, '\0');
    for (int status = unzGoToFirstFile(file); status == UNZ_OK; status = unzGoToNextFile(file)) {
        unz_file_info64 info {};
        if (unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return false;
        if (info.size_filename != length)
            continue;
        if (unzGetCurrentFileInfo64(
                file, nullptr, entry.data(), static_cast<uLong>(entry.size()), nullptr, 0, nullptr, 0)
            != UNZ_OK)
            return false;
        if (sameEntryName(entry.data(), name, length))
            return true;
    }
    return false;
}

// Reads exactly `size` bytes. minizip never gives more than the entry's recorded size, and
// checks the CRC-32 on close only when all of it was read, so a short read must fail here.
bool readWhole(unzFile file, klByte* buffer, int size)
{
    constexpr int step = 1 << 20;
    int total = 0;
    while (total < size) {
        const int wanted = size - total < step ? size - total : step;
        const int read = unzReadCurrentFile(file, buffer + total, static_cast<unsigned>(wanted));
        if (read <= 0)
            return false;
        total += read;
    }
    return true;
}

klByte* allocateEntry(unzFile file, int* size)
{
    unz_file_info64 info {};
    if (unzGetCurrentFileInfo64(file, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return nullptr;
    if (info.uncompressed_size > static_cast<ZPOS64_T>(INT_MAX))
        return nullptr;
    *size = static_cast<int>(info.uncompressed_size);
    return static_cast<klByte*>(KL_HEAP_ALLOC(*size));
}

void readCurrentEntry(unzFile file, klByte** data, int* size)
{
    if (unzOpenCurrentFile(file) != UNZ_OK)
        return;
    int length = 0;
    klByte* buffer = allocateEntry(file, &length);
    const bool whole = buffer != nullptr && readWhole(file, buffer, length);
    // Closing is also the CRC-32 check of everything read.
    const bool intact = unzCloseCurrentFile(file) == UNZ_OK;
    if (!whole || !intact) {
        if (buffer != nullptr)
            KL_HEAP_FREE(buffer);
        return;
    }
    *data = buffer;
    *size = length;
}

} // namespace

int klOpenZIP(const char* fileName)
{
    if (fileName == nullptr)
        return 0;
    unzFile file = unzOpen64(klNativePath(fileName).c_str());
    if (file == nullptr)
        return 0;
    return zipTable().add(file);
}

void klCloseZIP(int archive)
{
    // The archive closes when the last reader lets go of it.
    zipTable().remove(archive);
}

void klGetDataFromZIP(int archive, const char* entryName, klByte** data, int* size)
{
    if (data != nullptr)
        *data = nullptr;
    if (size != nullptr)
        *size = 0;
    if (data == nullptr || size == nullptr || archive < 1 || entryName == nullptr)
        return;
    const std::shared_ptr<klZipArchive> zip = zipTable().find(archive);
    if (zip == nullptr)
        return;
    const std::lock_guard<std::mutex> guard(zip->lock);
    if (!locateEntry(zip->file, entryName))
        return;
    readCurrentEntry(zip->file, data, size);
}
