#include "heroes/RunningWave.h"

#include "player/Player.h"

void RunningWaveDriver::Update(float dt) {
    if (m_pPlayer->m_chargeTimer >= kMinCharge && m_pPlayer->IsGrounded()) {
        m_groundedTime += dt;
    } else {
        m_groundedTime = 0.0f;
    }
}
