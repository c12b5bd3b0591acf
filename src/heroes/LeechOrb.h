#pragma once
// The reaper's pickup that struck projectiles and defeated enemies leave behind. (Its flight and collection
// come with the reaper's campaign.)
#include "stage/LevelObject.h"

class LeechOrb : public LevelObject {
public:
    LeechOrb(tqEnv* env, const qzVec3& position) : LevelObject("LeechOrb", env, nullptr, position) {}
};
