// The libFuzzer entry of one target, chosen at build time by QZ_FUZZ_ENTRY.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qzAssert.h"
#include "qzFuzzTargets.h"

namespace {
// An assertion ends the process at once, past libFuzzer: its lines are the only word of what stopped the run.
void DiscardLog(const char* format, va_list args) {
    static bool s_asserting = false;
    if (strncmp(format, "%s", 2) == 0) {
        va_list copy;
        va_copy(copy, args);
        const char* text = va_arg(copy, const char*);
        va_end(copy);
        if (text && strncmp(text, "qzAssert!", 9) == 0) s_asserting = true;
    }
    if (s_asserting) vfprintf(stderr, format, args);
}
}  // namespace

// The loaders log every damaged input; written out, the lines would cost more than the run itself.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzSetLogHook(DiscardLog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return QZ_FUZZ_ENTRY(data, size); }
