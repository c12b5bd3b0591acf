#pragma once
// The reaper's pickup that struck projectiles and defeated enemies leave behind. (Its flight and collection
// come with the reaper's campaign.)
#include <cstdint>

#include "stage/LevelObject.h"

class LeechOrb : public LevelObject {
public:
    // Kind 0 or 1 from struck projectiles and defeated enemies, 2 for a darkness well's orbs.
    LeechOrb(tqEnv* env, const qzVec3& position, int32_t kind = 0)
        : LevelObject("LeechOrb", env, nullptr, position), m_kind(kind) {}

    int32_t m_kind;
};
