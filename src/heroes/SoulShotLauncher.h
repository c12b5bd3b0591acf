#pragma once
// The reaper's soul lantern: a component embedded in the hero. Its state says whether the lantern is out (busy
// in states 1 and 2); stopping it sends its shots away and empties its slots. The shots themselves come with the
// lantern's curio state.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class Player;
class qzEnv;

class SoulShotLauncher : public qzComponent {
public:
    enum State : int32_t { kState_Idle = 0, kState_Spawning = 1, kState_Ready = 2 };

    SoulShotLauncher(qzEnv* env, Player* owner) : m_pEnv(env), m_pOwner(owner) {}
    void Update(float) override {}

    bool IsBusy() const { return m_state == kState_Spawning || m_state == kState_Ready; }
    void Start() { m_state = kState_Spawning; }
    void Stop() {
        m_state = kState_Idle;
        ++m_stops;
    }

    qzEnv* m_pEnv;
    Player* m_pOwner;
    qzVec3 m_offset;
    int32_t m_state = kState_Idle;
    uint32_t m_stops = 0;  // how often it was stopped
};
