#pragma once
// A fish bomb fallen into the water below the view: a hidden bomb that a fishing point sees (category 0x2000).
// Under water (state 9) it bursts after 0.4 s and throws up the touched spot's catch, or without a spot trash
// or now and then a large magic jar; on plain lava (state 10) it sinks 0.9 s and bursts into a magma splash.
// One that does not drop below the view within 0.5 s vanishes, and a fourth side contact sets it off.
#include <cstdint>

#include "heroes/PlagueBomb.h"

class qzSpawnPoint;

class FishingBomb : public PlagueBomb {
public:
    enum : int32_t {
        kStateUnderWater = 9,
        kStateInLava = 10,
        kStateBurstWater = 11,
        kStateBurstLava = 12,
    };
    static constexpr uint32_t kHookCategory = 0x2000;
    static constexpr float kRaise = 1.6f;
    static constexpr float kBurstAhead = 1.0f;  // the water burst's depth before the bomb's sprite
    static constexpr float kCatchDrop = 0.4f;
    static constexpr float kLifeTime = 0.5f;
    static constexpr float kBelowViewMargin = 0.8f;
    static constexpr float kWaterTime = 0.4f;
    static constexpr float kFastWaterTime = 0.1f;
    static constexpr float kLavaTime = 0.9f;
    static constexpr float kLavaSinkSpeed = -1.8f;
    static constexpr float kCeilingSpeed = -14.0f;
    static constexpr int32_t kMaxSideBounces = 3;
    static constexpr float kLavaReachX = 1.6f;
    static constexpr float kLavaReachY = 6.4f;
    static constexpr uint32_t kMaxLavaPools = 256;
    static constexpr int32_t kSoundBurst = 128;
    static constexpr uint32_t kCodeFast = 184;
    static constexpr uint32_t kJarChance = 5;  // in 50

    FishingBomb(tqEnv* env, const qzVec3& position);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    // Lava is the lava test's to handle: the sensor's instant-death rule does not remove a fishing bomb.
    void OnContactBegin(const qzContactInfo&) override {}

    // The catch of a burst in water: -1 for nothing.
    int32_t ChooseCatch() const;

    qzSpawnPoint* m_spot = nullptr;  // written by the fishing point the bomb touched
    qzVec3 m_catchPosition;
    bool m_lavaTested = false;  // (the catch's player index is the bomb's m_playerIndex)
    int32_t m_sideBounces = 0;

private:
    void UpdateFalling();
    bool NearPlainLava() const;
    void Burst(bool lava);
};
