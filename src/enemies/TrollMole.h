#pragma once
// The burrowing creature a dug-out troll pile lets out. Not placed in levels: the pile builds it at its own
// position with a facing value. (Its hop, run and combat come with the enemy itself; until then it stands
// where it was let out.)
#include "stage/LevelObject.h"

class TrollMole : public LevelObject {
public:
    // facing > 0 turns it to face left.
    TrollMole(tqEnv* env, const qzVec3& position, float facing) : LevelObject("TrollMole", env, nullptr, position) {
        if (facing > 0.0f) FaceLeft();
    }
};
