#pragma once
// The alchemist in a versus battle: bombs thrown standing (three a chain) and in the air, a charged burst jet
// that blasts it up from a harmful explosion and may carry it sideways, and the rising staff with its sparks.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "player/DashMomentum.h"

class btPlagueOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 2;
    static constexpr int32_t kHeroType = 1;
    enum : int32_t {
        kStateBurstStart = kFirstMoveState,  // 74
        kStateBurstJet = 75,
        kStateThrow = 77,
        kStateAirThrow = 78,
        kStateLadderThrow = 79,  // has no move of its own: it becomes the air throw
        kStateStaff = 80,
    };
    static constexpr HitDesc kStaffHit = {1.0f, 42.0f, qzVec3(0.2f, 0.9f, 0.0f), 0, 1, 0.0f, 3.0f, 0x20000u,
                                          nullptr, 0.0f};
    static constexpr float kChargeTime = 0.8f;
    static constexpr int32_t kGlowEffect = 8;
    static constexpr int32_t kBurstExplosionKind = 8, kBlastKind = 10;
    static constexpr float kJetRise = 29.0f;
    static constexpr float kFirstAirDrift = 0.7f, kLaterAirDrift = 0.6f;
    static constexpr int32_t kMaxThrows = 3;
    static constexpr uint32_t kFlagKeepDash = DashMomentum::kFlagDashRunning;
    static constexpr int32_t kSoundThrow = 302, kSoundStaff = 585;

    btPlagueOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                   const qzVec3& position, const qzVec3& size, int32_t paletteId);

    bool QueryEnabled() override { return true; }
    void UpdateControl(float dt) override;
    void PostUpdate(float dt) override;
    bool TryChargeAttack(float holdTime) override;
    void StartSpecialMove(int32_t kind) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // One bomb from the frame's throw point; false (nothing thrown) when there is none.
    bool ThrowBomb(const qzVec3& throwPoint, bool air);

    qzVec3 m_savedPush;
    DashMomentum m_dash;
    uint8_t m_throwCount = 0;
    uint8_t m_airThrowCount = 0;
    uint8_t m_bombThrown = 0;
    int32_t m_sparkCount = 0;
    qzTween m_riseTween;

private:
    bool IsOwnState(int32_t state) const {
        return state == kStateBurstStart || state == kStateBurstJet || state == kStateThrow ||
               state == kStateAirThrow || state == kStateStaff;
    }
    float Facing() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    void FlipAgainstHeld();
    void BurstExplosion();
    void SpawnStaffSpark();
    void UpdateThrow(float dt, bool air);
    void UpdateStaff(float dt);
    // A dash stopped dead by the wall on its side.
    void StopDashAtWall();
};
