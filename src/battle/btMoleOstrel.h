#pragma once
// The digging fighter in a versus battle: a claw slash, a hopping slide, and a dive that buries it as a dig pile
// which moves under the ground, soaks up one hit and bursts out upward in a shower of clods.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "qzTween.h"

class btMoleOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 8;
    static constexpr int32_t kHeroType = 7;
    enum : int32_t {
        kStateSlash = kFirstMoveState,  // 74
        kStateSlide = 75,
        kStateDiveStart = 76,
        kStateDive = 77,
        kStatePile = 78,
        kStateReveal = 79,
    };
    enum : int32_t { kHitSlash, kHitSlide, kHitReveal, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 20.0f, qzVec3(0.5f, 1.0f, 0.0f), 0, 1, 1.0f / 12.0f, 0.5f, 0u, nullptr, 0.0f},
        {1.0f, 25.0f, qzVec3(0.25f, 1.2f, 0.0f), 0, 1, 0.15f, 0.8f, 0u, nullptr, 0.0f},
        {1.0f, 42.0f, qzVec3(0.33f, 0.75f, 0.0f), 0, 1, 0.25f, 0.4f, 0x2u, nullptr, 0.0f},
    };
    // Ground a dive can enter (the body's ground-contact categories).
    static constexpr uint32_t kDiggableGround = 0x8007u;
    static constexpr float kHeight = 4.2f, kPileHeight = 2.0f;
    static constexpr float kPileMinTime = 0.25f, kRevealGuard = 1.0f / 15.0f, kSlideWallAfter = 1.0f / 3.0f;
    static constexpr uint8_t kClods = 4;
    static constexpr float kClodMin = 19.0f, kClodMax = 21.0f;
    static constexpr int32_t kSoundSlash = 222;

    btMoleOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                 const qzVec3& position, const qzVec3& size, int32_t paletteId);

    bool QueryEnabled() override { return true; }
    void StartSpecialMove(int32_t kind) override;
    void AdjustDamage(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // "digPile5" while the pile can still take a hit, "digPile2" after.
    void UpdatePileAnimation();
    bool OnDiggableGround() const;

    uint8_t m_slideStopped = 0;
    int32_t m_pileHits = 0;
    float m_slideTime = 0.0f;

private:
    static bool IsOwnState(int32_t state) { return state >= kStateSlash && state <= kStateReveal; }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    void ThrowClods(float direction);
    qzTween m_tween;
};
