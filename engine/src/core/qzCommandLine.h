#pragma once
// The program's arguments, stored by main before anything else runs; argument 0 is the program's path.
#include <cstdint>

class qzCommandLine {
public:
    static void Set(int32_t count, char** args);
    // True when an argument is "-name" or "--name", compared without regard to case.
    static bool HasSwitch(const char* name);

private:
    static int32_t s_count;
    static char** s_args;
};
