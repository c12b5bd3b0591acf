#pragma once
// Built by the object factory for ROOM_LAYER_VISIBILITY (258).
#include "stage/LevelObject.h"

class RoomLayerVisibility : public LevelObject {
public:
    RoomLayerVisibility(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("RoomLayerVisibility", env, spawnPoint, position, scale) {}
};
