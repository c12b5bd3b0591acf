#pragma once
// Optional libraries the program can use when they are installed: looked up at run time, by a fixed file name,
// in the executable's own folder only (never the working or data directory).

// The library, or null when it is absent or does not load. The name must be a bare file name.
void* qzLibraryLoad(const char* fileName);
// An entry point, or null when the library does not export it.
void* qzLibraryFind(void* library, const char* name);
void qzLibraryFree(void* library);
// The folder of the running executable, without a trailing '/'; false when it cannot be found or does not fit.
bool qzLibraryGetExecutableFolder(char* out, unsigned capacity);
