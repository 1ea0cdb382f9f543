#pragma once

/// Marks the classes and free functions that form the library's interface. Everything else
/// stays inside `Kelvane_Main`.
#define KL_API __attribute__((visibility("default")))

#include <cstddef>
#include <cstdint>

/// Pins a field of a record that the rendering core or a file reads to its byte offset, as
/// laid out with 32-bit and with 64-bit pointers.
#define KL_FIELD_AT(record, field, offset32, offset64)                                                       \
    static_assert(offsetof(record, field) == (sizeof(void*) == 4 ? (offset32) : (offset64)),                 \
        #record "::" #field " keeps its place")

/// The kernel's fixed-width names for the byte and float element types of its buffers.
using klByte = std::uint8_t;
using klFloat = float;
