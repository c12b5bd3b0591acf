/*
 * Keeps the argument pointers it is given, not copies, and scans them anew for each query, so the
 * array must outlive the last HasSwitch call.
 */
#include "qzCommandLine.h"

#include "qzString.h"

int32_t qzCommandLine::s_count = 0;
char** qzCommandLine::s_args = nullptr;

void qzCommandLine::Set(int32_t count, char** args) {
    s_count = count;
    s_args = args;
}

bool qzCommandLine::HasSwitch(const char* name) {
    for (int32_t i = 1; i < s_count; ++i) {
        const char* arg = s_args[i];
        if (arg[0] != '-' || arg[1] == '\0') continue;
        const char* rest = arg[1] == '-' ? arg + 2 : arg + 1;
        if (*rest != '\0' && qzStrEqualsNoCase(rest, name)) return true;
    }
    return false;
}
