#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

/// The whole content of a file as bytes; empty when it cannot be read.
inline std::string readFileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// `text` with every local time stamp of the log ("Www Mmm dd hh:mm:ss yyyy#") replaced by
/// "TIME#", so that log lines can be compared whole.
inline std::string maskLogTimes(const std::string& text)
{
    constexpr std::string_view shape = "Aaa Aaa _9 99:99:99 9999#";
    const auto fits = [&](std::size_t at) {
        for (std::size_t i = 0; i < shape.size(); ++i) {
            const char c = text[at + i];
            const bool ok = shape[i] == 'A' ? (c >= 'A' && c <= 'Z')
                : shape[i] == 'a'           ? (c >= 'a' && c <= 'z')
                : shape[i] == '9'           ? (c >= '0' && c <= '9')
                : shape[i] == '_'           ? (c == ' ' || (c >= '0' && c <= '9'))
                                            : c == shape[i];
            if (!ok)
                return false;
        }
        return true;
    };
    std::string masked;
    std::size_t at = 0;
    while (at < text.size()) {
        if (at + shape.size() <= text.size() && fits(at)) {
            masked += "TIME#";
            at += shape.size();
        } else {
            masked += text[at++];
        }
    }
    return masked;
}
