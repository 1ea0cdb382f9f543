#include <kelvane/kernel/kl_chunk_manipulator.h>

#include <kelvane/kernel/kl_file.h>
#include <kelvane/kernel/kl_llkma.h>
#include <kelvane/kernel/kl_trace_manager.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The tracked heap counts in int; a larger chunk is refused like any other allocation.
klByte* allocateBlock(std::uint32_t size)
{
    if (size > static_cast<std::uint32_t>(INT_MAX))
        return nullptr;
    return static_cast<klByte*>(KL_HEAP_ALLOC(static_cast<int>(size)));
}

std::uint32_t decodeLength(const klByte* word)
{
    return static_cast<std::uint32_t>(word[0]) | static_cast<std::uint32_t>(word[1]) << 8
        | static_cast<std::uint32_t>(word[2]) << 16 | static_cast<std::uint32_t>(word[3]) << 24;
}

void encodeLength(std::uint32_t length, klByte* word)
{
    for (std::uint32_t i = 0; i < KL_CHUNK_FRAME_SIZE; ++i)
        word[i] = static_cast<klByte>(length >> (8 * i));
}

bool writeFramed(const char* fileName, const klByte* data, std::uint32_t size)
{
    std::FILE* file = klOpenFile(fileName, "wb");
    if (file == nullptr)
        return false;
    klByte word[KL_CHUNK_FRAME_SIZE];
    encodeLength(size, word);
    bool written = std::fwrite(word, 1, sizeof word, file) == sizeof word
        && std::fwrite(data, 1, size, file) == size && std::fflush(file) == 0;
    // A full disk may show itself only when the last buffered bytes go out on close.
    if (std::fclose(file) != 0)
        written = false;
    return written;
}

// Bytes left after the current position, or -1 when the stream cannot tell.
long remainingBytes(std::FILE* file)
{
    const long position = std::ftell(file);
    if (position < 0 || std::fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(file);
    if (end < position || std::fseek(file, position, SEEK_SET) != 0)
        return -1;
    return end - position;
}

// The payload of a framed file, or NULL. The length word is checked against the file before
// anything is allocated, so a damaged word cannot ask for more memory than the file holds.
klByte* readFramed(std::FILE* file, std::uint32_t* length)
{
    klByte word[KL_CHUNK_FRAME_SIZE];
    if (std::fread(word, 1, sizeof word, file) != sizeof word)
        return nullptr;
    *length = decodeLength(word);
    if (*length == 0)
        return nullptr;
    const long available = remainingBytes(file);
    if (available < 0 || static_cast<unsigned long>(available) < *length)
        return nullptr;
    klByte* payload = allocateBlock(*length);
    if (payload == nullptr)
        return nullptr;
    if (std::fread(payload, 1, *length, file) != *length) {
        KL_HEAP_FREE(payload);
        return nullptr;
    }
    return payload;
}

} // namespace

klChunkManipulator::~klChunkManipulator()
{
    freeChunk();
}

klByte* klChunkManipulator::allocChunk(std::uint32_t size)
{
    if (size == 0)
        return nullptr;
    freeChunk();
    m_data = allocateBlock(size);
    if (m_data != nullptr)
        m_size = size;
    return m_data;
}

void klChunkManipulator::freeChunk()
{
    if (m_data != nullptr)
        KL_HEAP_FREE(m_data);
    m_data = nullptr;
    m_size = 0;
    m_writePosition = 0;
}

void klChunkManipulator::adopt(klByte* data, std::uint32_t size)
{
    freeChunk();
    m_data = data;
    m_size = size;
}

void klChunkManipulator::writeToChunk(const void* src, std::uint32_t n)
{
    if (m_data == nullptr || src == nullptr || n == 0)
        return;
    const std::uint32_t room = m_size - m_writePosition;
    const std::uint32_t count = n < room ? n : room;
    std::memcpy(m_data + m_writePosition, src, count);
    m_writePosition += count;
}

int klChunkManipulator::save(const char* fileName)
{
    if (fileName == nullptr)
        return 0;
    if (m_data == nullptr || m_size == 0 || !writeFramed(fileName, m_data, m_size)) {
        klTraceManager::getInstance()->writeTrace(
            KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER, "Unable to save [%s].", fileName);
        return 0;
    }
    klTraceManager::getInstance()->writeTrace(KL_TRACE_DEBUG, KL_TRACE_TO_FILE_AND_DEBUGGER,
        "klChunkManipulator::save(): saving [%s] ok", fileName);
    return 1;
}

klByte* klChunkManipulator::load(const char* fileName, std::uint32_t* size)
{
    if (size != nullptr)
        *size = 0;
    std::FILE* file = klOpenFile(fileName, "rb");
    if (file == nullptr)
        return nullptr;
    std::uint32_t length = 0;
    klByte* payload = readFramed(file, &length);
    std::fclose(file);
    if (payload == nullptr)
        return nullptr;
    adopt(payload, length);
    if (size != nullptr)
        *size = length;
    return m_data;
}

klByte* klChunkManipulator::load(const klByte* memory, std::size_t blockSize, std::uint32_t* size)
{
    if (size != nullptr)
        *size = 0;
    if (memory == nullptr || blockSize < KL_CHUNK_FRAME_SIZE)
        return nullptr;
    const std::uint32_t length = decodeLength(memory);
    if (length > blockSize - KL_CHUNK_FRAME_SIZE)
        return nullptr;
    return frame(memory, length, size);
}

klByte* klChunkManipulator::load(const klByte* memory, std::uint32_t* size)
{
    if (size != nullptr)
        *size = 0;
    if (memory == nullptr)
        return nullptr;
    return frame(memory, decodeLength(memory), size);
}

klByte* klChunkManipulator::frame(const klByte* memory, std::uint32_t length, std::uint32_t* size)
{
    // Also for a length of 0: an empty payload still gives the chunk a (zero-byte) buffer.
    klByte* payload = allocateBlock(length);
    if (payload == nullptr)
        return nullptr;
    std::memcpy(payload, memory + KL_CHUNK_FRAME_SIZE, length);
    adopt(payload, length);
    if (size != nullptr)
        *size = length;
    return m_data;
}

klByte* klChunkManipulator::loadFromMemory(const void* memory, int n)
{
    if (memory == nullptr || n < 1)
        return nullptr;
    if (allocChunk(static_cast<std::uint32_t>(n)) == nullptr)
        return nullptr;
    std::memcpy(m_data, memory, static_cast<std::size_t>(n));
    return m_data;
}

void klChunkManipulator::cryptChunk(const klByte* key, std::uint32_t keyLength)
{
    if (m_data == nullptr || key == nullptr || keyLength == 0)
        return;
    const std::uint32_t mask = keyLength - 1;
    for (std::uint32_t i = 0; i < m_size; ++i)
        m_data[i] ^= key[mask & i];
}
