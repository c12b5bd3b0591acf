// Under AddressSanitizer: Mesa's software GL driver keeps two small blocks per GL context, held from its own
// globals. Once EGL closes the driver, before the leak check at exit, those blocks look leaked and their frames
// can no longer be named. The test process therefore never closes a GL driver: its blocks stay reachable,
// anything it does leak is named (and suppressed in tests/lsan.supp), and leaks of our own stay reported.
// Every other library closes as usual.
#if defined(QZ_KEEP_GL_DRIVER)
#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" int dlclose(void* handle) {
    using CloseFn = int (*)(void*);
    static const CloseFn close = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* library = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &library) == 0 && library && library->l_name) {
        const char suffix[] = "_dri.so";
        const size_t length = strlen(library->l_name);
        if (length >= sizeof(suffix) - 1 && strcmp(library->l_name + length - (sizeof(suffix) - 1), suffix) == 0) {
            return 0;
        }
    }
    return close(handle);
}
#endif
