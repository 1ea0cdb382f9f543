#pragma once

/// Asks the processor to start bringing the cache line at `p` in for reading. A hint only: it
/// never faults, whatever `p` is, and changes no result. The passes over every mesh of a frame
/// read a few lines of each, scattered over the heap; asking for those of the meshes a few
/// places ahead lets their fetches overlap the work on the current one.
inline void klPrefetch(const void* p)
{
    __builtin_prefetch(p);
}

/// How many places ahead a pass over a list asks for the lines of an element's record, and for
/// the lines that record points to (which can be read only once the record is in).
inline constexpr int KL_PREFETCH_RECORDS_AHEAD = 16;
inline constexpr int KL_PREFETCH_FIELDS_AHEAD = 8;
