#pragma once
// Built by the object factory for LAVA_FISH (59), and by a catch from lava. It carries a hook component, so a
// fishing line can bring it up; its state 20 is hanging on the hook. (Its leaps and body come with the enemies.)
#include <cstdint>

#include "stage/LevelObject.h"

class HookComponent;

class LavaFish : public LevelObject {
public:
    static constexpr int32_t kStateHooked = 20;

    LavaFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);

    int32_t GetState() const { return m_state; }
    void RequestState(int32_t state) { m_state = state; }

    HookComponent* m_pHook = nullptr;
    int32_t m_state = 0;
};
