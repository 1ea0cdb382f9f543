#pragma once

/// Marks the classes and free functions that form the library's interface. Everything else
/// stays inside `Kelvane_Main`.
#define KL_API __attribute__((visibility("default")))

#include <cstdint>

/// The kernel's fixed-width names for the byte and float element types of its buffers.
using klByte = std::uint8_t;
using klFloat = float;
