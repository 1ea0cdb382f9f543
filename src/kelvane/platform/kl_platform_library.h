#pragma once

/// Dynamic libraries as the kernel sees them: the plug-ins.
namespace klPlatform {

/// An opaque handle of a loaded library; NULL is none.
using klLibraryHandle = void*;
/// Any exported function, to be cast to its own type by the caller.
using klLibraryFunction = void (*)();

/// Loads the library file at `path` and returns its handle, or NULL when it cannot be loaded.
/// The path always names a file: one without a folder is taken in the current folder, never
/// looked up on the system's library search path. Each successful load is undone by one
/// `libraryRelease`.
klLibraryHandle libraryLoad(const char* path);

/// The function that `library` exports under `name`, or NULL when it exports none.
klLibraryFunction libraryFunction(klLibraryHandle library, const char* name);

/// Releases a handle of `libraryLoad`; the library's code is gone once its last handle is
/// released. NULL is ignored.
void libraryRelease(klLibraryHandle library);

} // namespace klPlatform
