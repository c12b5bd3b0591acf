#pragma once
// Built by the object factory for CARD_BALLOON (253).
#include "stage/LevelObject.h"

class CardBalloon : public LevelObject {
public:
    CardBalloon(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("CardBalloon", env, spawnPoint, position, scale) {}
};
