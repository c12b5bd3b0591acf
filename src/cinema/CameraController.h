#pragma once
// Built by the object factory for CAMERA_CONTROLLER (166).
#include "stage/LevelObject.h"

class CameraController : public LevelObject {
public:
    CameraController(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("CameraController", env, spawnPoint, position) {}
};
