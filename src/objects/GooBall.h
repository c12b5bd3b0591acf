#pragma once
// Built by the object factory for GOO_BALL (63).
#include <cstdint>

#include "objects/EndlessSpawnerLink.h"
#include "stage/LevelObject.h"

class GooBall : public LevelObject {
public:
    GooBall(tqEnv* env, const qzVec3& position) : LevelObject("GooBall", env, nullptr, position) {}

    // The goo drip asks for state 2 (its behaviour comes with the goo ball; until then it keeps the request).
    static constexpr int32_t kStateDripped = 2;
    void RequestState(int32_t state) { m_requestedState = state; }

    EndlessSpawnerLink m_spawner;
    int32_t m_requestedState = -1;
};
