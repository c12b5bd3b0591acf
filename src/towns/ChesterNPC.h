#pragma once
// The hooded merchant who sells a purchase chest's relic. (His dialogue and shop flow come with the town
// characters; he stands where the chest puts him and leaves through his appear state after a sale.)
#include <cstdint>

#include "stage/LevelObject.h"

class Chest;

class ChesterNPC : public LevelObject {
public:
    static constexpr int32_t kStateAppear = 1;

    ChesterNPC(tqEnv* env, const qzVec3& position) : LevelObject("ChesterNPC", env, nullptr, position) {}

    void Appear() { m_state = kStateAppear; }

    int32_t m_state = 0;
    Chest* m_pChest = nullptr;
};
