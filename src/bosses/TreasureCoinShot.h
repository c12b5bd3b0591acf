#pragma once
// The treasure boss's thrown coin: a character under double gravity that falls no faster than 20, rolls along
// the floor at 10 the way it faces and bursts when it rolls into a wall on that side (not before 0.1 s). Only
// attack kind 26 bursts it; 28 and 29 pass through and every other attack bounces off. Its thrower adds it to
// the environment's root entity.
#include <cstdint>

#include "bosses/TreasureProp.h"

class TreasureCoinShot : public TreasureProp {
public:
    enum : int32_t { kStateRolling = 0, kStateBurst = 1 };
    static constexpr const char* kBank = "enemies/treasureOstrelCoinShot.anb";
    static constexpr float kMaxFall = 20.0f;
    static constexpr float kRollSpeed = 10.0f;
    static constexpr float kBurstDelay = 0.1f;
    static constexpr uint32_t kMask = 0x82c7;
    static constexpr int32_t kSoundLand = 376, kSoundBurst = 375;
    static constexpr int32_t kKindBursts = 26, kKindIgnoredA = 28, kKindIgnoredB = 29;
    static constexpr int32_t kPoofKind = 22;
    static const HitDesc kCoinShotHit;

    TreasureCoinShot(qzEnv* env, const qzVec3& position, const qzVec3& velocity);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override { OnKilled(hit); }
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
};
