#pragma once
// Names that switch on cheats and alternative modes when given to a save file.
#include <cstdint>

class NameCode {
public:
    // Index of the name code whose name hash equals the hash, -1 when none does. (No rows are listed until
    // the name-code table arrives, so every name is an ordinary one.)
    static int32_t FindByHash(uint32_t hash);
};
