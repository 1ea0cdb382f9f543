#pragma once

#include <kelvane/engine/scene/kl_object.h>
#include <kelvane/kernel/kl_byte_reader.h>
#include <kelvane/kernel/kl_chunk_manipulator.h>
#include <kelvane/kl_api.h>

#include <cstddef>
#include <cstdint>
#include <span>

/// The size of the name field of a chunk that nests an object chunk.
inline constexpr std::size_t KL_NESTED_CHUNK_NAME_SIZE = 128;

/// The start of a chunk that nests its object's base chunk: the type, header-size and version
/// words and the object's name; the class's own header record follows.
struct klNestedChunkWords {
    std::uint32_t type, headerSize, version;
};
static_assert(sizeof(klNestedChunkWords) == 12);

/// Writes a chunk of the object's class into `chunk`: the three words, the object's name
/// (zero-padded to 128 bytes), `header` (`headerBytes` bytes: the header size less the 140
/// bytes before it), the length of the object's base chunk and that chunk; saves it framed to
/// `fileName` when it is not NULL. Nothing is written when memory runs out.
KL_API void klExportNestedObjectChunk(klChunkManipulator* chunk, klObject& object,
    const klNestedChunkWords& words, const void* header, std::uint32_t headerBytes, const char* fileName);

/// Reads such a chunk: the name (cut to 127 characters), the header record and, into `nested`,
/// the object chunk its length word frames. False when the chunk is too short for any of it or
/// the nested object chunk is damaged (so the caller applies nothing), after the warning `damaged` (a printf
/// format of the chunk's size and the object's name) is logged; the words are not checked.
template <class Header>
bool klReadNestedObjectChunk(const klChunkManipulator& chunk, const klObject& object, const char* damaged,
    char (&name)[KL_NESTED_CHUNK_NAME_SIZE], Header& header, klChunkManipulator& nested);

/// The same without the warning: true when `klReadNestedObjectChunk` would take the chunk.
template <class Header> bool klIsNestedObjectChunkReadable(const klChunkManipulator& chunk);

/// Logs the warning of a refused chunk.
KL_API void klWarnDamagedNestedChunk(
    const klChunkManipulator& chunk, const klObject& object, const char* damaged);

template <class Header>
bool klParseNestedObjectChunk(const klChunkManipulator& chunk, char (&name)[KL_NESTED_CHUNK_NAME_SIZE],
    Header& header, klChunkManipulator& nested)
{
    klByteReader in(chunk);
    in.read<klNestedChunkWords>();
    in.readText(name);
    header = in.read<Header>();
    // The nested object chunk, framed by its own length word, is checked before the caller takes
    // any field, so a damaged one leaves the object as it was.
    const std::span<const klByte> framed = in.readBytes(in.remaining());
    return in.ok() && nested.load(framed.data(), framed.size(), nullptr) != nullptr
        && klObject::_isObjectChunkReadable(nested);
}

template <class Header>
bool klReadNestedObjectChunk(const klChunkManipulator& chunk, const klObject& object, const char* damaged,
    char (&name)[KL_NESTED_CHUNK_NAME_SIZE], Header& header, klChunkManipulator& nested)
{
    if (klParseNestedObjectChunk(chunk, name, header, nested))
        return true;
    klWarnDamagedNestedChunk(chunk, object, damaged);
    return false;
}

template <class Header> bool klIsNestedObjectChunkReadable(const klChunkManipulator& chunk)
{
    char name[KL_NESTED_CHUNK_NAME_SIZE];
    Header header;
    klChunkManipulator nested;
    return klParseNestedObjectChunk(chunk, name, header, nested);
}
