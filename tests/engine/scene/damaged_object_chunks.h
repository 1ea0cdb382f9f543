#pragma once

#include <support/file_bytes.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Damaged forms of a sound object chunk (the record and three length-framed parts, all empty):
// cut short at each part of the layout, or with one length word pointing past the end.
struct klDamagedObjectChunk {
    const char* fault;
    klTest::Bytes bytes;
};

inline std::vector<klDamagedObjectChunk> damagedObjectChunks(const klTest::Bytes& sound)
{
    const struct {
        const char* fault;
        std::size_t size;
        std::size_t lengthOffset;
        std::uint32_t length;
    } cases[] = {
        {"shorter than the record", 7000, 0, 0},
        {"record without length words", 7364, 0, 0},
        {"third length word missing", 7372, 0, 0},
        {"shader part past the end", 7376, 7364, 1},
        {"transform part past the end", 7376, 7368, 4},
        {"motion-path part past the end", 7376, 7372, 0xFFFFFFFFu},
    };
    std::vector<klDamagedObjectChunk> damaged;
    for (const auto& c : cases) {
        klTest::Bytes bytes = sound;
        if (c.lengthOffset != 0)
            std::memcpy(&bytes[c.lengthOffset], &c.length, sizeof c.length);
        bytes.resize(c.size);
        damaged.push_back({c.fault, bytes});
    }
    return damaged;
}
