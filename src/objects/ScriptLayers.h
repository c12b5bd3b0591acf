#pragma once
// Built by the object factory for SCRIPT_LAYERS (318).
#include "stage/LevelObject.h"

class ScriptLayers : public LevelObject {
public:
    ScriptLayers(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
        : LevelObject("ScriptLayers", env, spawnPoint, position) {}
};
