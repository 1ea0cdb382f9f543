#pragma once

#include <cstddef>
#include <cstdint>

/// The operating system as the kernel sees it. Only this folder includes system headers; the
/// rest of the library reaches the heap, pages, threads, clocks and dialogs through here.
namespace klPlatform {

// Memory --------------------------------------------------------------------------------------

/// A zero-filled block of `size` bytes from the process heap, or NULL when the heap refuses.
void* heapAllocZeroed(std::size_t size);
/// Returns a block of `heapAllocZeroed` to the heap. NULL is ignored.
void heapFree(void* block);

/// The size of one page of virtual memory.
std::size_t pageSize();
/// Reserves and commits `size` bytes of read/write pages (a whole number of pages), or NULL.
void* pagesAlloc(std::size_t size);
/// Decommits and releases pages of `pagesAlloc`; `size` is the size they were made with.
void pagesFree(void* pages, std::size_t size);

// Diagnostics ---------------------------------------------------------------------------------

/// Sends `text` as it stands to the debugger output (here the standard error stream).
void debugOutput(const char* text);

enum class klMessageBoxIcon { Information, Warning, Error };

/// Shows a message to the user. A library must never stop its host to wait for a click, so the
/// box is written to the standard error stream and the call returns at once.
void messageBox(klMessageBoxIcon icon, const char* title, const char* text);

/// Stops in an attached debugger; without one the call does nothing.
void breakPoint();

// Time ----------------------------------------------------------------------------------------

/// A monotonic millisecond clock with an arbitrary origin.
std::uint64_t milliseconds();
/// Milliseconds since the system started.
std::uint64_t tickCount();
/// A high-resolution monotonic counter and its ticks per second.
std::int64_t performanceCounter();
std::int64_t performanceFrequency();
/// The current local time in the 24-character layout "Wed Jun 30 21:49:08 1993", terminated.
void localTimeText(char (&text)[26]);

// Threads -------------------------------------------------------------------------------------

/// An opaque handle of a running thread; 0 is none.
using klThreadHandle = std::uintptr_t;
using klThreadFunction = void* (*)(void*);

/// Starts `function(argument)` on a new thread. Returns 0 when the system refuses.
klThreadHandle threadCreate(klThreadFunction function, void* argument);
/// Waits for the thread to end and releases its handle.
void threadJoin(klThreadHandle thread);
/// Waits for every thread of the array to end, releasing their handles.
void threadJoinAll(const klThreadHandle* threads, int count);
/// Releases the handle of a thread that nobody will wait for; the thread runs on.
void threadDetach(klThreadHandle thread);
/// Gives up the rest of the time slice.
void threadYield();
/// Sleeps at least `milliseconds`.
void threadSleep(int milliseconds);
/// Sleeps at least `microseconds`.
void threadSleepMicroseconds(std::int64_t microseconds);

} // namespace klPlatform
