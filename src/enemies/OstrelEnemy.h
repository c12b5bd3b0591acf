#pragma once
// Built by the object factory for OSTREL_ENEMY (18): the shield-bearer. It keeps its distance from the nearest
// hero, blocks frontal blows with its shield, lunges with its spear and, by its type, chains thrusts, leaps and
// drops on the hero with a down-thrust, raises its shield against blows from above, or lobs anchors. Its
// construction order (base, sprite with palette, body, combat values, knockback, timers, water, silhouette,
// flags, character) is the one every enemy of its roster follows. A wave spawn may make it; it then enters by
// the spawn's entry mode.
#include <cstdint>

#include "combat/Knockback.h"
#include "enemies/Enemy.h"
#include "objects/SilhouetteComponent.h"
#include "qzHashString.h"
#include "qzTween.h"

class WaterDetector;
class qzPhysicsCharacter;

class OstrelEnemy : public Enemy {
public:
    // The armoured soldiers' body (this one's and the mace soldier's): a character of half (0.78, 1.4), gravity x 3,
    // friction 1.0, category 0x10, made the entity's physics.
    static qzPhysicsCharacter* CreateSoldierBody(Enemy* owner, tqEnv* env, const qzVec3& position);

    enum : int32_t {
        kStateKeepDistance = 15,
        kStateBackOff = 16,
        kStateGuard = 17,
        kStateWander = 18,
        kStateThrustReady = 19,
        kStateThrust = 20,
        kStateSeriesReady = 21,
        kStateSeriesThrust = 22,
        kStateShieldUp = 23,
        kStateLeap = 24,
        kStateHop = 25,
        kStateFall = 26,
        kStateDownThrust = 27,
        kStateThrow = 28,
        kStateShieldBroken = 29,
        kStateShieldBrokenHeavy = 30,
    };
    // m_typeFlags
    enum : uint32_t {
        kTypeShieldUp = 0x001,
        kTypeThrust = 0x002,
        kTypeThrustSeries = 0x004,
        kTypeLeap = 0x008,
        kTypeDownThrust = 0x010,
        kTypeFast = 0x020,
        kTypeThrows = 0x040,
        kTypeEdge = 0x080,
        kTypeOneBreak = 0x100,
        kTypeJumpChase = 0x200,
    };
    struct TypeRow {
        uint16_t palette;
        uint16_t japanesePalette;
        uint32_t flags;
        int32_t money;  // what its defeat drops (MoneyValueOfObject gives the same)
    };
    // The level property "type" names the variant: its index in these tables; no key or any other name is row 0.
    static constexpr uint32_t s_typeHashes[5] = {qzHashStringConst("normal"), qzHashStringConst("dasher"),
                                                 qzHashStringConst("leaper"), qzHashStringConst("tosser"),
                                                 qzHashStringConst("master")};
    static constexpr TypeRow kTypes[5] = {
        {15, 15, 0x003, 100}, {16, 16, 0x005, 120}, {17, 359, 0x03B, 140}, {19, 19, 0x043, 160}, {18, 360, 0x01D, 200}};
    static const TypeRow& TypeOf(const char* name);

    static constexpr const char* kBank = "enemies/ironOstrel.anb";
    static constexpr const char* kAnchorBank = "player/anchor.anb";
    static constexpr float kWalkSpeed = 5.75f;
    static constexpr float kFastFactor = 1.75f;
    static constexpr float kHealth = 5.0f;
    static constexpr float kShieldHitWindow = 3.0f;  // seconds a heavy blow on the shield is remembered
    static constexpr int32_t kShieldBreakHits = 3;
    static constexpr int32_t kKindHeavy = 20;
    static constexpr int32_t kKindShieldBreaker = 8;
    static constexpr int32_t kKindDownThrust = 4;
    static constexpr int32_t kSoundThrust = 240, kSoundLeap = 198, kSoundShieldBreak = 278, kSoundHeavyBreak = 325;
    static constexpr int32_t kSoundBounce = 310, kSoundThrow = 315;
    static constexpr uint32_t kResponseStruckShield = 0x42;  // blocked by the shield, which breaks
    static constexpr uint32_t kResponseShieldUp = 0x06;      // blocked, and never lethal
    static constexpr uint32_t kResponseBlocked = 0x0A;

    OstrelEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~OstrelEnemy() override;

    void OnFirstUpdate() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnAttackLanded(CombatCore* victim, uint32_t flags) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    bool CheckFall();
    void UpdateTimers();
    void ChooseAttack(const qzVec3& offset);
    void CheckDownThrust(const qzVec3& offset);
    bool TryLeap(const qzVec3& offset, float minDistance);
    void ResetThinkTimer();
    bool IsBombAbove() const;

    uint32_t m_typeFlags = 0;
    float m_walkDir = 1.0f;
    float m_walkTime = 0.0f;
    float m_thinkTimer = 0.0f;
    float m_specialCooldown = 0.0f;
    float m_blockCooldown = 0.0f;
    Knockback m_knockback;
    WaterDetector* m_pWater = nullptr;
    int32_t m_guardMode = 0;
    bool m_leapBlocked = false;
    float m_leapHeight = 0.0f;
    uint8_t m_thrustsLeft = 0;
    bool m_bounced = false;
    bool m_downThrustUsed = false;
    SilhouetteComponent m_silhouette;
    bool m_entering = false;
    qzTween m_tween;
    uint8_t m_shieldHits = 0;
    float m_shieldHitTimer = 0.0f;
    bool m_stoppedAtLedge = false;
    float m_idleTime = -1.0f;

private:
    qzPhysicsCharacter* Character() const;
    bool IsInWater() const;
    qzVec3 Offset();
    float SpeedFactor() const { return (m_typeFlags & kTypeFast) ? kFastFactor : 1.0f; }
    bool IsBlocked(float direction);
    void StartTween(uint32_t curve, float duration);
    void StartThrust();
    void Shove(float speed, bool fromRight);
    void RestoreContactAttack();
    void CapFall();
    void Walk();
    void UpdateGuard();
    void UpdateWander();
    void UpdateThrust(float push, float probe);
    void UpdateJump();
    void ThrowAnchor();
};
