#pragma once
// The gold armour in a versus battle: a three-thrust chain, a guard walk behind the shield while the attack is
// held, a shield that blocks from the front and from above until three quick blocks break it, a pogo down
// thrust, and an anchor that arcs forward; one band of palettes sprays fireballs instead of the anchor.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "combat/Projectile.h"
#include "player/PlayerSpawnSlots.h"

class btGildMail : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 18;
    static constexpr int32_t kHeroType = 17;
    enum : int32_t {
        kStateThrustReady = kFirstMoveState,  // 74
        kStateThrust = 75,
        kStateDownThrust = 76,
        kStateAnchorThrow = 77,
        kStateFireballs = 78,
        kStateGuardWalk = 79,
        kStateShieldUp = 80,
        kStateShieldBreak = 81,
    };
    enum : int32_t { kHitThrust, kHitDownThrust, kHitShot, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 20.0f, qzVec3(0.4f, 1.0f, 0.0f), 0, 5, 1.0f / 12.0f, 0.5f, 0u, nullptr, 0.0f},
        {1.0f, 25.0f, qzVec3(0.0f, -0.8f, 0.0f), 4, 4, 0.0f, 0.25f, 0x42u, nullptr, 0.0f},
        {1.0f, 20.0f, qzVec3(0.2f, 0.8f, 0.0f), 0, 2, 1.0f / 12.0f, 0.5f, 0u, nullptr, 0.0f},
    };
    // The anchor and the fireball; the words 40 and 0x204 pass through to the projectile as they are.
    enum : int32_t { kShotAnchor, kShotFireball, kShotCount };
    struct ShotRow {
        const char* bank;
        const char* sequence;
        float half;
        int32_t kind;
        float lifetime;
        uint32_t word;
    };
    static constexpr ShotRow kShots[kShotCount] = {
        {"battle/anchorProjectile.anb", "idle", 0.4f, 2, 1.1f, 40u},
        {"battle/btFireball.anb", "smallToLarge", 0.25f, 6, 0.4f, 0x204u},
    };
    static constexpr int32_t kFireballPaletteFirst = 536, kFireballPaletteLast = 543;
    static constexpr float kFirstBlockMemory = 1.5f, kSecondBlockMemory = 0.8f, kBrokenMemory = 0.5f;
    static constexpr float kThrustWait = 1.0f;
    static constexpr float kKnockOutHang = 0.25f;
    static constexpr float kKnockOutPhaseRate = 0.75f;
    static constexpr float kLongIdleAfter = 0.75f;
    static constexpr int32_t kAnchorCullMode = 2, kAnchorPalette = 15;
    static constexpr float kGuardWalkSpeed = 5.75f;
    static constexpr float kShieldMin = 0.3f, kShieldMax = 3.0f;
    static constexpr float kAboveShield = 0.8f;
    static constexpr uint32_t kResponseShield = 6, kResponseFront = 10;
    static constexpr int32_t kSoundThrust = 0xf0, kSoundThrow = 0x13b, kSoundShoot = 0xdf, kSoundBreak = 0x116,
                             kSoundBounce = 0x136;

    btGildMail(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
               const qzVec3& position, const qzVec3& size, int32_t paletteId);

    bool QueryEnabled() override { return true; }
    bool WantsIdleDown(float idleTime) override { return idleTime > kLongIdleAfter; }
    // Held down beyond the wait, the idle-down gives way to the long idle.
    void StartIdleDown() override;
    void HandleAttackInput(float dt) override;
    void StartSpecialMove(int32_t kind) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    bool HasLiveAnchor() const { return m_spawnSlots.m_slotB[0].Get() || m_spawnSlots.m_slotB[1].Get(); }

    PlayerSpawnSlots m_spawnSlots;
    int32_t m_comboCount = 0;
    float m_blockMemory = 0.0f;
    int32_t m_blockCount = 0;
    float m_shotTimer = 0.0f;
    float m_aimAngle = 0.0f;
    int32_t m_fireballMode = 0;
    float m_attackHeldTime = 0.0f;  // seconds the attack button has been held
    qzTween m_tween;

private:
    bool IsOwnState(int32_t state) const { return state >= kStateThrustReady && state <= kStateShieldBreak; }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    bool AttackHeld() const;
    void ThrowAnchor();
    void FireFireball();
    void UpdateFireballs(float dt);
    void EndOnGroundOrFall();
};
