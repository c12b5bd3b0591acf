#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzFuzzTargets.h"
#include "qzSceneFormat.h"

void qzFuzzFail(const char* target, const char* what) {
    fprintf(stderr, "fuzz target %s: %s\n", target, what);
    abort();
}

bool qzFuzzHasToolData(const uint8_t* data, size_t size) {
    uint32_t toolData = 0;
    if (size >= offsetof(qzSceneHeader, m_toolData) + 4) memcpy(&toolData, data + offsetof(qzSceneHeader, m_toolData), 4);
    return toolData != 0;
}
