#pragma once
// Built by the object factory for FLYING_SKIFF (277). In the flying-machine flyby a skiff whose node has "WAIT"
// is held for the scene's cue. (Its flight comes with the stage objects; until then it keeps the hold.)
#include "objects/EndlessSpawnerLink.h"
#include "stage/LevelObject.h"
#include "tables/GameState.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

class FlyingSkiff : public LevelObject {
public:
    FlyingSkiff(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
        : LevelObject("FlyingSkiff", env, spawnPoint, position, scale) {
        m_heldForCue = qzWorldManager::s_currentState == GAMESTATE_CINEMA_ENDING_FLYBY_FM && spawnPoint &&
                       spawnPoint->GetProperty("WAIT") != nullptr;
    }

    EndlessSpawnerLink m_spawner;
    bool m_heldForCue = false;
};
