// Under AddressSanitizer: Mesa's software GL driver keeps two small blocks per GL context, held from its own
// globals. Once the driver is unloaded at exit, before the leak check, those blocks look leaked and their frames
// can no longer be named. Loading it here with RTLD_NODELETE keeps it mapped until the check: its blocks stay
// reachable, anything it does leak is named (and suppressed in tests/lsan.supp), and leaks of our own stay
// reported.
#if defined(__SANITIZE_ADDRESS__) && defined(QZ_GL_DRIVER)
#include <dlfcn.h>

namespace {
// Mesa's loader opens the same file later (under this name or one of its hard links) and gets this copy.
[[maybe_unused]] void* const s_glDriver = dlopen(QZ_GL_DRIVER, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}  // namespace
#endif
