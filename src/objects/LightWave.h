#pragma once
// A short-lived entity the armoured hero leaves when it comes back from the death tally in a challenge run with
// the light-wave modifier: just after the stage starts again it strikes the first two checkpoints of the
// level so that they count as reached, and may send a rising light projectile from the last of them.
#include <cstdint>

#include "qzEntity.h"

class tqEnv;

class LightWave : public qzEntity {
public:
    static constexpr float kDelay = 0.4f;
    static constexpr uint32_t kCheckpoints = 2;
    static constexpr const char* kWaveBank = "effects/lightWave.anb";

    explicit LightWave(tqEnv* env);

    void Update(float dt) override;

    float m_elapsed = 0.0f;
    uint8_t m_strikeLit = 1;  // 1: strike silently, only checkpoints not yet marked
    uint8_t m_sendWave = 0;   // 1: also launch the light projectile
};
