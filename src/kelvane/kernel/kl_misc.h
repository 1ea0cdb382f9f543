#pragma once

#include <kelvane/kernel/kl_object_type.h>
#include <kelvane/kl_api.h>

#include <cstddef>
#include <cstdint>

// Ids ------------------------------------------------------------------------------------------

/// The next id of the process-wide sequence 1, 2, 3, ... that names objects, scenes, materials,
/// textures, GPU programs, plug-ins, contexts, sub-windows, octree nodes, curves, particle
/// systems and tasks, so that no id ever names two things. Safe from any thread.
KL_API int klGlobalIdGenerator();

/// The next object-type id for a host class: 51, 52, ... Safe from any thread.
KL_API KL_OBJECT_TYPE klGenNewObjectType();

// Clocks ---------------------------------------------------------------------------------------

/// Milliseconds since the first call of this function (which returns 0); the frame clock.
/// Wraps at 2^32.
KL_API std::uint32_t klGetMilliseconds();

/// Milliseconds since the system started, wrapping at 2^32.
KL_API std::uint32_t klGetTimeStamp();

/// The high-precision stopwatch. Its state is process-wide and unguarded: one thread uses it
/// (the code profiler shares it).
/// Reads the counter's frequency and zeroes the start and stop counts.
KL_API void klInitHighPrecisionTimer();
/// Stores the current count as the start.
KL_API void klStartHighPrecisionTimer();
/// Stores the current count as the stop.
KL_API void klStopHighPrecisionTimer();
/// Stores the current count as the stop and returns stop - start in milliseconds.
KL_API double klGetHighPrecisionTimerDeltaTime();

// Random numbers -------------------------------------------------------------------------------

/// `a` when a == b; otherwise klRand() modulo the span, added to the smaller bound: a value
/// between the bounds, both included (a span wider than 32,768 is reached only in its start).
KL_API int klIntRandomNumber(int a, int b);

/// a + (b - a) * klRand() / 32767: a value between `a` and `b`, both included, in either order.
KL_API float klFloatRandomNumber(float a, float b);

// Powers of two --------------------------------------------------------------------------------

/// 1 when n has at most one bit set (so also for 0), else 0.
KL_API int klIsPowerOf2(int n);
/// 1 for n < 2, else the smallest power of two >= n; 0 for n above 2^30, where no positive
/// int is such a power.
KL_API int klGetNearestGreaterPowerOf2(int n);
/// 1 for n < 2, else the largest power of two strictly below n (8 gives 4).
KL_API int klGetNearestSmallerPowerOf2(int n);
/// The nearer of the two above; a tie and an exact power of two give the greater, and above
/// 2^30 the result is 2^30.
KL_API int klGetNearestPowerOf2(int n);

// File names -----------------------------------------------------------------------------------

/// The text just past the last '.' of `name`, inside `name` itself; NULL for a NULL or empty
/// name or one without '.'.
KL_API const char* klGetFilenameExtension(const char* name);
KL_API char* klGetFilenameExtension(char* name);

/// Appends "." and `ext` to `name` unless its extension is exactly `ext` (capitals count). The
/// caller's buffer must hold the longer name; NULL arguments do nothing.
KL_API void klCheckFileExtension(char* name, const char* ext);
/// The same into a buffer of `capacity` bytes: returns 1 when `name` ends in the extension
/// afterwards, 0 (name unchanged) when the longer name would not fit or an argument is NULL.
KL_API int klCheckFileExtension(char* name, std::size_t capacity, const char* ext);

/// Buffer sizes, terminator included, that `klSplitPath` fills at most; longer parts are cut.
inline constexpr std::size_t KL_MAX_DRIVE = 3;
inline constexpr std::size_t KL_MAX_DIR = 256;
inline constexpr std::size_t KL_MAX_FNAME = 256;
inline constexpr std::size_t KL_MAX_EXT = 256;

/// Splits `path` into the drive ("C:" or empty), the folder with its trailing separator, the
/// file name and the extension with its '.'; '/' and '\' both separate. Each output that is not
/// NULL must hold the KL_MAX_* size of its part and is always terminated. A NULL path gives
/// empty parts.
KL_API void klSplitPath(const char* path, char* drive, char* dir, char* fname, char* ext);

/// The 32-bit wrapping sum of every byte of the file; 0 when it cannot be opened or read.
KL_API std::uint32_t klGetCheckSum(const char* fileName);

// Memory ---------------------------------------------------------------------------------------

/// Writes `value` into `count` consecutive 32-bit words at `dst` (any alignment). Nothing for a
/// count below 1.
KL_API void klFastMemsetQUAD(void* dst, std::uint32_t value, int count);
/// Copies `count` 32-bit words from `src` to `dst`; the two may overlap. Nothing for a count
/// below 1.
KL_API void klFastMemcpyQUAD(void* dst, const void* src, int count);
