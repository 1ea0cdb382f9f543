#pragma once

#include <kelvane/kl_api.h>

#include <cstdint>

/// The register value a CRC-32 starts from.
inline constexpr std::uint32_t KL_CRC32_START = 0xFFFFFFFFu;

/// The standard CRC-32 of IEEE 802.3 and zlib (reflected, polynomial 0x04C11DB7, register
/// starting at 0xFFFFFFFF, result complemented): "123456789" gives 0xCBF43926. Safe from any
/// thread.
class KL_API klCrc32 {
public:
    /// Over the characters of a terminated string; 0 for NULL or the empty string.
    static std::uint32_t getCRC32(const char* text);
    /// Over `length` bytes, the register starting at `start` (`KL_CRC32_START` for a whole
    /// message). Continuing a message: pass the complement of the CRC so far. A NULL buffer or
    /// a length below 1 adds no bytes.
    static std::uint32_t getCRC32(const char* buffer, int length, std::uint32_t start);
    /// Over the whole file ('/' and '\' separate); 0 when it cannot be opened or read.
    static std::uint32_t getFileCRC32(const char* fileName);
};
