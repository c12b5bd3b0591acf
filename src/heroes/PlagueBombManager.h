#pragma once
// The alchemist's bomb parts. (Only the count the completion ratio reads so far: no parts are owned until the
// alchemist's inventory exists.)
#include <cstdint>

class PlagueBombManager {
public:
    static uint32_t CountOwnedParts();
};
