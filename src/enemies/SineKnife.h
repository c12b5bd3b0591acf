#pragma once
// Built by the object factory for SINE_KNIFE (10), and by the knife zones: a flying blade that crosses the view
// level at a fixed speed, bobbing on a sine wave locked to the world's x, so every knife passing one x bobs in
// step, each around its own start height. One hit breaks it: it turns toward the blow and falls away backwards.
#include "enemies/Enemy.h"

class SineKnife : public Enemy {
public:
    enum : int32_t { kStateFlight = 15 };
    static constexpr const char* kBank = "enemies/sineKnife.anb";
    static constexpr float kSpeed = 10.0f;
    // The bob: start y + 4 sin(phase / 4), the phase running with x and kept within one period.
    static constexpr float kWaveHeight = 4.0f;
    static constexpr float kPhaseDivisor = 4.0f;
    static constexpr float kBrokenLife = 5.0f;
    static constexpr int32_t kBreakSound = 388;

    SineKnife(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    // The wave's phase for a world x, in [0, 8 pi).
    static float WavePhase(float x);

    qzVec3 m_startPosition;
    float m_wavePhase = 0.0f;
    float m_lastX = 0.0f;

private:
    void Fly();
};
