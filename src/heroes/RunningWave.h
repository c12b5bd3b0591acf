#pragma once
// The running wave's driver, embedded in the alchemist: it keeps the damaging wave at the hero's feet while
// the attack button stays charged on the ground. Built so far: the driver's record and its grounded charge
// time. (The wave itself, its creation and its outro come with the running wave.)
#include <cstdint>

class Player;
class qzEntity;

struct RunningWaveDriver {
    static constexpr float kMinCharge = 0.3f;  // the attack button's charge time the wave needs

    explicit RunningWaveDriver(Player* player) : m_pPlayer(player) {}
    // While the charge holds on the ground the time grows; otherwise it starts again from 0.
    void Update(float dt);

    Player* m_pPlayer;
    qzEntity* m_pWave = nullptr;
    float m_groundedTime = 0.0f;
};
