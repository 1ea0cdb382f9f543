#include <kelvane/kernel/kl_crc32.h>

#include <kelvane/kernel/kl_file.h>

#include <array>
#include <cstring>

namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

std::uint32_t reflect(std::uint32_t value, int bits)
{
    std::uint32_t reflected = 0;
    for (int i = 0; i < bits; ++i) {
        if ((value >> i) & 1u)
            reflected |= 1u << (bits - 1 - i);
    }
    return reflected;
}

// Each entry is the CRC of one byte, computed most significant bit first with the polynomial as
// published and then mirrored, which gives the table of the reflected algorithm.
std::array<std::uint32_t, 256> buildTable()
{
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t index = 0; index < table.size(); ++index) {
        std::uint32_t value = reflect(index, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            value = (value << 1) ^ ((value & 0x80000000u) != 0 ? kPolynomial : 0);
        table[index] = reflect(value, 32);
    }
    return table;
}

const std::array<std::uint32_t, 256>& table()
{
    // Built on the first call; the language makes that initialisation thread-safe.
    static const std::array<std::uint32_t, 256> built = buildTable();
    return built;
}

std::uint32_t update(std::uint32_t crc, const unsigned char* bytes, std::size_t length)
{
    const auto& entries = table();
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ entries[(crc ^ bytes[i]) & 0xFFu];
    return crc;
}

} // namespace

std::uint32_t klCrc32::getCRC32(const char* text)
{
    if (text == nullptr)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    return ~update(KL_CRC32_START, bytes, std::strlen(text));
}

std::uint32_t klCrc32::getCRC32(const char* buffer, int length, std::uint32_t start)
{
    if (buffer == nullptr || length < 1)
        return ~start;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    return ~update(start, bytes, static_cast<std::size_t>(length));
}

std::uint32_t klCrc32::getFileCRC32(const char* fileName)
{
    // Block by block: the same result as over the whole file at once, in little memory.
    std::uint32_t crc = KL_CRC32_START;
    const bool read = klReadFileBlocks(
        fileName, [&crc](const unsigned char* bytes, std::size_t count) { crc = update(crc, bytes, count); });
    return read ? ~crc : 0;
}
