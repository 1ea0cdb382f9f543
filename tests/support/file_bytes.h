#pragma once

#include <kelvane/kl_api.h>

#include <support/file_text.h>

#include <fstream>
#include <string>
#include <vector>

// Whole files as bytes, for tests that lay files out by hand or check what was written.
namespace klTest {

using Bytes = std::vector<klByte>;

/// The whole file; empty when it cannot be read.
inline Bytes readFileBytes(const std::string& name)
{
    const std::string text = readFileText(name);
    return Bytes(text.begin(), text.end());
}

/// Creates or replaces the file with exactly `bytes`.
inline void writeFileBytes(const std::string& name, const Bytes& bytes)
{
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace klTest
