#pragma once

#include <kelvane/kl_api.h>

#include <cstddef>

/// Bytes of the profiler's text buffer, its terminator included.
inline constexpr std::size_t KL_CODE_PROFILER_BUFFER_SIZE = 10485760;
/// Bytes that one entry takes at most, its terminator included; a longer label is cut.
inline constexpr std::size_t KL_CODE_PROFILER_ENTRY_SIZE = 256;
/// The file that `flush` writes, in the current folder.
inline constexpr const char* KL_CODE_PROFILER_FILE_NAME = "kl_code_profiling.txt";

/// A stopwatch log for hosts: time stamps with labels gathered in memory and written to a text
/// file on request. Its state is process-wide and unguarded, shared with the high-precision
/// timer: one thread uses it.
class KL_API klCodeProfiler {
public:
    /// Makes the text buffer (a zero-filled tracked-heap block) unless it exists, and
    /// initialises the high-precision timer.
    static void openProfiler();
    /// Starts the clock of the entries anew at 0.
    static void resetTrackTime();
    /// Appends "\n<label> || curtime=<ms since resetTrackTime> - dt=<ms since the last entry>".
    /// An entry that would not fit whole in what is left of the buffer is dropped, so the
    /// buffer only ever holds whole entries. Nothing while the profiler is not open.
    static void trackTime(const char* label);
    /// Writes the gathered text to `KL_CODE_PROFILER_FILE_NAME` (created or emptied); the text
    /// stays gathered. Nothing while the profiler is not open.
    static void flush();
    /// Releases the buffer; the gathered text is lost.
    static void closeProfiler();
};
