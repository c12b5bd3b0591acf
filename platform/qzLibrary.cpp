/*
 * Finds the running executable's folder through /proc and loads a library from there by its full
 * path, so the loader's own search does not choose the file.
 */
#include "qzLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

bool qzLibraryGetExecutableFolder(char* out, unsigned capacity) {
    if (!out || capacity == 0) return false;
    char path[4096];
    // readlink adds no terminator, so one byte is kept back for it.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    char* slash = strrchr(path, '/');
    if (!slash) return false;
    *slash = '\0';
    // snprintf answers the length it needed without the terminator: an 8-character folder needs a
    // capacity of 9.
    return snprintf(out, capacity, "%s", path) < int(capacity);
}

void* qzLibraryLoad(const char* fileName) {
    if (!fileName || !*fileName || strchr(fileName, '/')) return nullptr;
    char folder[4096];
    if (!qzLibraryGetExecutableFolder(folder, sizeof(folder))) return nullptr;
    char path[4096 + 256];
    if (snprintf(path, sizeof(path), "%s/%s", folder, fileName) >= int(sizeof(path))) return nullptr;
    // RTLD_NOW makes a library with unresolved functions fail here instead of at a later call.
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* qzLibraryFind(void* library, const char* name) {
    if (!library || !name) return nullptr;
    return dlsym(library, name);
}

void qzLibraryFree(void* library) {
    if (library) dlclose(library);
}
