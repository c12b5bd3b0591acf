// The libFuzzer entry of one target, chosen at build time by QZ_FUZZ_ENTRY.
#include "qzFuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return QZ_FUZZ_ENTRY(data, size); }
