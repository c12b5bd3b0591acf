// The libFuzzer entry of one target, chosen at build time by QZ_FUZZ_ENTRY.
#include <cstdarg>

#include "qzAssert.h"
#include "qzFuzzTargets.h"

namespace {
void DiscardLog(const char*, va_list) {}
}  // namespace

// The loaders log every damaged input; written out, the lines would cost more than the run itself.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qzSetLogHook(DiscardLog);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return QZ_FUZZ_ENTRY(data, size); }
