#pragma once
// The pond king (DUMBRIL_KING, 177), one at a time: reachable through Get while it lives. Its state 4 is the
// dance in which it is ready for the fishing haul; the haul asks it for state 19 (19 and 20 are the haul's
// sequence). (Its dance, dialogue and haul scenes come with the towns.)
#include <cstdint>

#include "stage/LevelObject.h"

class DumbrilKing : public LevelObject {
public:
    static constexpr int32_t kStateDancing = 4;
    static constexpr int32_t kStateHaul = 19;
    static constexpr int32_t kStateHaulEnd = 20;

    DumbrilKing(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~DumbrilKing() override;

    static DumbrilKing* Get() { return s_instance; }
    int32_t GetState() const { return m_state; }
    // No dialogue running and dancing.
    bool IsReady() const;
    void RequestState(int32_t state) { m_state = state; }

    int32_t m_state = 0;

private:
    static DumbrilKing* s_instance;
};
