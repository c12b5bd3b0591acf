#pragma once
// Built by the object factory for CAMERA_SWITCH (200).
#include "stage/LevelObject.h"

class CameraSwitch : public LevelObject {
public:
    CameraSwitch(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("CameraSwitch", env, spawnPoint, position) {}
};
