#pragma once

#include <kelvane/kl_api.h>

/// Read access to zip archives. An archive is named by a small positive int handle from the
/// kernel's own table (0 is none); a closed handle is not handed out again until some two
/// billion later opens, so a stale handle finds nothing rather than another archive. Safe from
/// any thread.

/// Opens the archive `fileName` ('/' and '\' separate) and returns its handle; 0 when the name
/// is NULL or the file is no readable archive.
KL_API int klOpenZIP(const char* fileName);

/// Closes the archive. An unknown or already closed handle is ignored.
KL_API void klCloseZIP(int archive);

/// Reads the entry `entryName` whole. Entry names are compared without regard to capitals, and
/// '/' and '\' match each other. On success `*data` is a tracked-heap block of `*size` bytes
/// that the caller releases with `klLLKMA::heap_free`. Otherwise, for an unknown handle, a
/// missing entry, an entry that cannot be read to its end or whose CRC-32 does not match, or a
/// refused allocation, `*data` is NULL and `*size` 0, and nothing stays allocated.
KL_API void klGetDataFromZIP(int archive, const char* entryName, klByte** data, int* size);
