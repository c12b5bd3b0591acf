/*
 * Gathers formatted log lines in one string shared by the process; Start empties it, and Stop
 * leaves it readable through Text.
 */
#include "support/qzLogCapture.h"

#include <cstdio>

#include "qzAssert.h"

namespace {
std::string s_text;
}

namespace qzLogCapture {
void Start() {
    s_text.clear();
    qzSetLogHook(Append);
}

std::string Stop() {
    qzSetLogHook(nullptr);
    return s_text;
}

const std::string& Text() { return s_text; }

void Append(const char* format, va_list args) {
    // A message longer than 4095 characters is cut here.
    char line[4096];
    vsnprintf(line, sizeof(line), format, args);
    s_text += line;
}
}  // namespace qzLogCapture
