#include <cstdio>
#include <cstdlib>

#include "qzFuzzTargets.h"

void qzFuzzFail(const char* target, const char* what) {
    fprintf(stderr, "fuzz target %s: %s\n", target, what);
    abort();
}
