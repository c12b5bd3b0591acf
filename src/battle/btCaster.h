#pragma once
// The hovering caster in a versus battle: it conjures a ball of its school at its hand, holds it while readying
// and throws it on the cast; the special switches between the fire, dark and gear schools (each with its own
// palette, timing and ball speed); a second attack press while readying blasts an aura around it instead.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "qzEntity.h"

class MagicBall;

class btCaster : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 19;
    static constexpr int32_t kHeroType = 18;
    enum : int32_t { kStateReady = kFirstMoveState, kStateCast = 75, kStateAura = 76 };
    enum : int32_t { kSchoolFire, kSchoolDark, kSchoolGear, kSchoolCount };
    struct School {
        int32_t palette;
        int32_t auraPalette;
        float readyTime;
        float castTime;
        float ballSpeed;
    };
    static constexpr School kSchools[kSchoolCount] = {
        {10, 548, 0.36666667f, 0.33333334f, 18.0f},
        {416, 549, 0.7f, 0.36666667f, 11.0f},
        {13, 550, 0.96666664f, 0.46666667f, 14.0f},
    };
    enum : int32_t { kHitAura, kHitReady, kHitCount };
    static constexpr HitDesc kHits[kHitCount] = {
        {1.0f, 25.0f, qzVec3(-0.45f, 1.1f, 0.0f), 0, 5, 0.15f, 1.0f, 0u, nullptr, 0.0f},
        {1.0f, 20.0f, qzVec3(-0.2f, 1.4f, 0.0f), 0, 1, 1.0f / 12.0f, 1.0f, 0x2u, nullptr, 0.0f},
    };
    static constexpr const char* kAuraBank = "battle/vexlinAura.anb";
    static constexpr float kSchoolCooldown = 1.0f / 15.0f;
    static constexpr float kAuraTremble = 0.1f, kAuraGuard = 0.13333334f, kAuraEnd = 0.41666666f;
    static constexpr float kBallLifetime = 5.0f, kGearBallLifetime = 5.5f;
    static constexpr int32_t kMaxGems = 10;

    btCaster(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
             const qzVec3& position, const qzVec3& size, int32_t paletteId);
    ~btCaster() override;

    bool QueryEnabled() override { return true; }
    void UpdateControl(float dt) override;
    void StartSpecialMove(int32_t kind) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The school whose palette it is; fire for any other.
    static int32_t SchoolOfPalette(int32_t palette);
    // The school's palette on the sprite and its palette effects.
    void ApplySchool();
    // The next school, with a sparkle burst in its palette.
    void SwitchSchool();
    qzVec3 GetHandPoint() const;
    // The nearest active player of another team, else the nearest floating gem, else null.
    qzEntity* FindTarget(const qzVec3& from) const;
    void ReleaseAura();
    MagicBall* HeldBall() const;

    int32_t m_school = kSchoolFire;
    float m_schoolCooldown = 0.0f;
    qzEntityRef m_heldBall;

private:
    static bool IsOwnState(int32_t state) { return state >= kStateReady && state <= kStateAura; }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    void ConjureBall();
    void StartReadyingHit();
    // The sequence for the ground under the caster, switched in place when it changes.
    void FollowGround(const char* ground, const char* air);
    void EndCast();
};
