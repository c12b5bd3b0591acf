#pragma once
// The armoured hero in a versus battle: the dig slash on the ground and in the air, the pogo down-thrust that
// bounces off what it strikes, and the wand that keeps one magic shot alive at a time.
#include "battle/BattleFighter.h"
#include "combat/HitInfo.h"
#include "player/PlayerSpawnSlots.h"

class btTolvinOstrel : public BattleFighter {
public:
    static constexpr int32_t kCharacterId = 1;
    static constexpr int32_t kHeroType = 0;
    enum : int32_t {
        kStateDigSlash = kFirstMoveState,  // 74
        kStateDigSlashAir = 75,
        kStateDownThrust = 76,
        kStateWandShot = 77,
    };
    // No jump bit: only a slash that connects may be cancelled into a jump (OnAttackLanded sets it).
    static constexpr uint32_t kDownThrustFlags = 0x16104d0u;
    static constexpr uint32_t kWandGroundFlags = 0x2480888u;
    static constexpr uint32_t kWandAirFlags = 0x490880u;
    static constexpr uint32_t kWandAfterJumpFlags = 0x4b0880u;
    static constexpr float kGroundSlowdown = kDigSlashSlowdown;
    static constexpr float kShotSpeed = 20.0f;
    static constexpr float kShotLifetime = 1.1f;  // seconds the shot flies before it bursts
    static constexpr float kShotHitStop = 1.0f / 12.0f;
    static const HitDesc kDigSlashHit;
    static const HitDesc kDownThrustHit;

    btTolvinOstrel(tqEnv* env, qzSpawnPoint* point, const char* bank, const BattleFighterDesc& desc, int32_t slot,
                   const qzVec3& position, const qzVec3& size, int32_t paletteId);

    bool QueryEnabled() override { return true; }
    void StartSpecialMove(int32_t kind) override;
    void OnAttackLanded(CombatCore* victim, uint32_t responseFlags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The wand's shot, while it lives.
    bool HasLiveShot() const { return m_spawnSlots.m_slotA[0].Get() || m_spawnSlots.m_slotA[1].Get(); }

    float m_bounceStrong = 37.0f;
    float m_bounceMedium = 24.0f;
    float m_bounceWeak = 12.0f;
    PlayerSpawnSlots m_spawnSlots;

private:
    bool IsOwnState(int32_t state) const { return state >= kStateDigSlash && state <= kStateWandShot; }
    void UpdateWandShot(float dt);
    void FireWandShot();
};
