#pragma once

#include <kelvane/kl_api.h>

#include <cstddef>
#include <cstdint>

/// Bytes of the length word that frames every chunk on disk.
inline constexpr std::uint32_t KL_CHUNK_FRAME_SIZE = 4;

/// The byte buffer into which every binary format of the kernel is written and from which it is
/// read. The buffer is a tracked-heap block (zero-filled) owned by the chunk; a chunk is not
/// copyable. On disk a chunk is framed as a 4-byte little-endian payload length followed by the
/// payload; the payload's own header says what it holds. One thread uses a chunk at a time.
class KL_API klChunkManipulator {
public:
    klChunkManipulator() = default;
    ~klChunkManipulator();
    klChunkManipulator(const klChunkManipulator&) = delete;
    klChunkManipulator& operator=(const klChunkManipulator&) = delete;

    /// Replaces the buffer by `size` zero bytes and rewinds the write position. Size 0 returns
    /// NULL and changes nothing; NULL is also returned, with the chunk left empty, when the heap
    /// refuses.
    klByte* allocChunk(std::uint32_t size);
    /// Releases the buffer; the chunk is empty (no data, size and write position 0).
    void freeChunk();

    /// Copies `n` bytes of `src` at the write position and advances it. Bytes past the end of
    /// the buffer are dropped without a word: writers size the chunk exactly first. Nothing
    /// without a buffer, a source or bytes.
    void writeToChunk(const void* src, std::uint32_t n);

    /// Writes the framed chunk to `fileName` (created or emptied; '/' and '\' separate). 1 on
    /// success; 0 with a log line when the chunk is empty or the file cannot be opened, written
    /// or closed (a partial file may remain); 0 without a line for a NULL name.
    int save(const char* fileName);

    /// Reads a framed chunk from a file. On success the chunk holds the payload, `*size` its
    /// length (when `size` is not NULL) and the buffer is returned. NULL, with `*size` 0 and the
    /// chunk as it was, when the name is NULL, the file cannot be read, its length word is 0 or
    /// incomplete, the file holds fewer bytes than the length word says, or the heap refuses.
    klByte* load(const char* fileName, std::uint32_t* size);

    /// Reads a framed chunk from a block of `blockSize` bytes: the payload becomes the chunk
    /// (a length of 0 gives an empty chunk with a valid buffer) and is returned, `*size` its
    /// length. NULL, with `*size` 0 and the chunk as it was, for a NULL block, a block too short
    /// for its length word or for the length it states, or when the heap refuses. The kernel's
    /// own readers use only this form.
    klByte* load(const klByte* memory, std::size_t blockSize, std::uint32_t* size);

    /// The same for a block whose size the caller does not know: the length word is trusted, so
    /// the block must hold as many bytes as it states. Prefer the form above.
    klByte* load(const klByte* memory, std::uint32_t* size);

    /// A copy of `n` raw bytes (no frame) as the new buffer. NULL for a NULL source or `n` below
    /// 1, or when the heap refuses.
    klByte* loadFromMemory(const void* memory, int n);

    /// XORs byte i of the chunk with key[(keyLength - 1) & i]; running it twice with the same
    /// key restores the chunk. The whole key takes part only when keyLength is a power of two.
    void cryptChunk(const klByte* key, std::uint32_t keyLength);

    klByte* getChunk() const { return m_data; }
    std::uint32_t getChunkSize() const { return m_size; }

private:
    klByte* frame(const klByte* memory, std::uint32_t length, std::uint32_t* size);
    void adopt(klByte* data, std::uint32_t size);

    klByte* m_data = nullptr;
    std::uint32_t m_size = 0;
    std::uint32_t m_writePosition = 0;
};
