#pragma once

#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kernel/kl_string.h>
#include <kelvane/kl_api.h>

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

// The kernel's files are little-endian and their records are read as they lie in memory.
static_assert(std::endian::native == std::endian::little, "file records are read in host order");

/// A cursor over a block of bytes that cannot pass its end: every format the kernel reads goes
/// through it. Records are plain trivially copyable structs copied out as they lie, so the
/// block may have any alignment. Their fields are integers, floats and byte arrays, for which
/// every bit pattern is a value; a `bool` field would take whatever byte a damaged file holds.
/// The first read that would pass the end fails the reader for good: it reads nothing, `ok()`
/// turns false, and that read and every later one give zeroed values, empty arrays and views,
/// and skip nothing. Parse a whole file, check `ok()` once, then apply. The reader never owns
/// the block, which must outlive it and its views.
class klByteReader {
public:
    klByteReader(const void* data, std::size_t size)
        : m_data(static_cast<const klByte*>(data))
        , m_size(data == nullptr ? 0 : size)
    {
    }
    explicit klByteReader(std::span<const klByte> block)
        : klByteReader(block.data(), block.size())
    {
    }
    /// Over the chunk's current payload.
    explicit klByteReader(const klChunkManipulator& chunk)
        : klByteReader(chunk.getChunk(), chunk.getChunkSize())
    {
    }
    /// A chunk that ends with the statement would leave the reader over freed memory.
    explicit klByteReader(const klChunkManipulator&& chunk) = delete;

    /// False for good once any read or skip would have passed the end.
    bool ok() const { return m_ok; }
    /// Bytes not yet read; 0 once the reader failed.
    std::size_t remaining() const { return m_ok ? m_size - m_position : 0; }
    /// Bytes read or skipped so far; the whole block once the reader failed.
    std::size_t position() const { return m_position; }

    /// The next record of type T.
    template <class T> T read()
    {
        checkRecord<T>();
        std::array<klByte, sizeof(T)> bytes {};
        if (const klByte* source = take(sizeof(T)))
            std::memcpy(bytes.data(), source, sizeof(T));
        return std::bit_cast<T>(bytes);
    }

    /// The next `count` records of type T. The count is checked against the bytes that remain
    /// before anything is allocated, so a damaged count costs no memory; a negative count fails.
    template <class T, std::integral N> std::vector<T> readArray(N count)
    {
        checkRecord<T>();
        if (!fits(count, sizeof(T)))
            return {};
        const auto n = static_cast<std::size_t>(count);
        std::vector<T> records(n);
        if (n != 0)
            std::memcpy(records.data(), take(n * sizeof(T)), n * sizeof(T));
        return records;
    }

    /// A view of the next `count` raw bytes inside the block, e.g. a nested chunk to hand to a
    /// reader of its own.
    template <std::integral N> std::span<const klByte> readBytes(N count)
    {
        if (!fits(count, 1))
            return {};
        const auto n = static_cast<std::size_t>(count);
        return {take(n), n};
    }

    /// Copies the next `count` raw bytes to `target`, which must hold them; zeroes them instead
    /// when they are not all there. Returns `ok()`.
    bool readBytes(void* target, std::size_t count)
    {
        const klByte* source = take(count);
        // memcpy and memset are undefined on a NULL pointer even for no bytes, and an empty read
        // may have neither a target nor (over an empty block) a source.
        if (count == 0)
            return m_ok;
        if (source == nullptr)
            std::memset(target, 0, count);
        else
            std::memcpy(target, source, count);
        return m_ok;
    }

    /// A text field of `fieldSize` bytes, cut at its first terminator or at its size.
    std::string readText(std::size_t fieldSize)
    {
        const klByte* field = take(fieldSize);
        if (field == nullptr)
            return {};
        const auto* text = reinterpret_cast<const char*>(field);
        return std::string(text, textLength(text, fieldSize));
    }

    /// A text field of N bytes into a name buffer of the same size, always terminated: a field
    /// without a terminator keeps its first N - 1 characters. The bytes after the text are
    /// zero, so nothing stale follows the name when it is written out again.
    template <std::size_t N> void readText(char (&target)[N])
    {
        klCopyName(target, reinterpret_cast<const char*>(take(N)));
        const std::size_t length = std::strlen(target);
        std::memset(target + length, 0, N - length);
    }

    /// Passes over `count` bytes.
    void skip(std::size_t count) { take(count); }

private:
    template <class T> static constexpr void checkRecord()
    {
        static_assert(std::is_trivially_copyable_v<T>, "records are copied byte for byte");
        static_assert(!std::is_same_v<std::remove_cv_t<T>, bool>, "read a flag as a byte and compare it");
    }

    // The next `count` bytes, or NULL (failing the reader) when they are not all there. A
    // zero-byte take of a block without data also answers NULL while the reader stays ok.
    const klByte* take(std::size_t count)
    {
        if (!m_ok || count > m_size - m_position) {
            fail();
            return nullptr;
        }
        const klByte* bytes = m_data == nullptr ? nullptr : m_data + m_position;
        m_position += count;
        return bytes;
    }

    template <std::integral N> bool fits(N count, std::size_t recordSize)
    {
        if constexpr (std::is_signed_v<N>) {
            if (count < 0) {
                fail();
                return false;
            }
        }
        if (!m_ok || static_cast<std::make_unsigned_t<N>>(count) > remaining() / recordSize) {
            fail();
            return false;
        }
        return true;
    }

    void fail()
    {
        m_ok = false;
        m_position = m_size;
    }

    static std::size_t textLength(const char* text, std::size_t limit)
    {
        const void* terminator = std::memchr(text, '\0', limit);
        return terminator == nullptr ? limit
                                     : static_cast<std::size_t>(static_cast<const char*>(terminator) - text);
    }

    const klByte* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    bool m_ok = true;
};
