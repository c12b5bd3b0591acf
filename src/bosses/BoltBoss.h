#pragma once
// The robed lightning swordsman (BOLT_BOSS, 157), built by the object factory. He waits in his robe, calls down
// a strike, speaks, throws off the robe and fights with a sword, bolts from the sky, lightning waves and balls,
// wind and teleports. The armoured hero and the alchemist meet his first form; the reaper and the crowned hero
// a faster second form that summons balls, teleports after every fourth hit and calls sky strikes below half
// health. A first-form victory without harm drops a ring of 2000 in gems.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "combat/Projectile.h"
#include "enemies/Enemy.h"
#include "objects/WindListener.h"
#include "qzTween.h"

class qzParticleEffect;
class qzParticleEffectComponent;
class qzShapeDraw;

// Damaging and lethal hits on the lightning boss, for the dialogue text filters.
extern int32_t g_boltHitTally;

class BoltBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 157;
    static constexpr const char* kBank = "enemies/bolt.anb";
    static constexpr uint32_t kBankRow = 73;
    static constexpr const char* kIntroStrikeBank = "effects/introLightning.anb";
    static constexpr const char* kBoltBank = "enemies/zubazLightningBolt.anb";
    static constexpr const char* kLeavesBank = "effects/leaves.anb";
    static constexpr const char* kIntroLine = "Bolt_BossIntro_01";
    static constexpr const char* kOutroLine = "Bolt_BossOutro_01";
    static constexpr const char* kGoodLine = "Bolt_BossDefeat_Good_01";
    static constexpr const char* kBadLine = "Bolt_BossDefeat_Bad_01";
    static constexpr const char* kBadTonicLine = "Bolt_BossDefeat_Bad_01_tonic";
    static constexpr const char* kPostLine = "Bolt_BossDefeat_Post";
    static constexpr uint32_t kIntroSeenBit = 0x8000;  // uDialogueFlags
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 40.0f;
    static constexpr float kGravity = -96.0f;
    static constexpr uint16_t kPalette = 90, kFlashPalette = 91;
    static constexpr float kFlashStep = 1.0f / 15.0f;
    static constexpr uint16_t kCleanRing = 2000, kPlainRing = 10;
    static constexpr int32_t kCleanRingKind = 5, kPlainRingKind = 0;
    static constexpr uint32_t kMaxProjectiles = 12, kMaxBreakBlocks = 42;
    static constexpr uint32_t kBlockResponse = 10, kOwnLightningResponse = 6;
    static constexpr uint32_t kGroundSparkAchievement = 37;  // beaten by a ground spark
    enum : int32_t { kPlanStrike = 0, kPlanStrikeTeleport = 1, kPlanWind = 2, kPlanBalls = 3 };
    enum : int32_t {
        kStateGuard = 1,
        kStateDying = 4,
        kStateWait = 16,
        kStateDarken = 17,
        kStateIntroStrike = 18,
        kStateSpeech = 19,
        kStateRobeOff = 20,
        kStateFightStart = 21,
        kStateDefeated = 22,
        kStateGone = 23,
        kStateTeleportAway = 24,
        kStateWalk = 25,
        kStateJump = 26,
        kStateFall = 27,
        kStateThrust = 28,
        kStateParry = 29,
        kStateStrike = 30,
        kStateCombo = 31,
        kStateVanish = 32,
        kStateTeleport = 33,
        kStateWind = 34,
        kStateBalls = 35,
        kStateStorm = 36,
    };

    BoltBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~BoltBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    float GetWalkSpeed() const { return m_variant ? 6.75f : 4.75f; }
    void SetSkyDarkness(int32_t step);
    void StartFlash(bool hold);
    void SpawnTeleportExplosion(bool silent);
    void ClearProjectiles();
    void ClearHardBreakBlocks();
    bool IsCleanVictory() const;
    void DropLightningBolt();
    void ShootLightningWave(const qzVec3& point);
    void BurstLightningWaves(const qzVec3& point);
    void ShootLightningBall(const qzVec3& point, const qzVec3& direction);
    void SummonLightningBalls();
    void SetWind(float onValue, float direction);
    const HitDesc& LightningHit() const;
    // The walk's attack choice: the alchemist's wind once, else the plan's next entry.
    void Choose();
    bool IsWindOn() const { return m_wind.m_registered; }
    // The second form's jump: how long its rise is held, by its height over the camera's override floor.
    float JumpHoldTime() const;
    // The second form's look ahead: terrain between a step past its body and itself.
    bool WallAhead() const;

    int32_t m_variant = 0;
    bool m_quickStart = false;
    qzTween m_lungeTween;
    BossDeathFlash m_deathFlash;
    qzVec3 m_home;
    Knockback m_knockback;
    bool m_scriptLock = false;
    bool m_skipIntro = false;
    bool m_victoryPosed = false;
    uint8_t m_strikesLeft = 0;
    uint8_t m_comboLength = 0;
    float m_decisionTimer = 0.0f;
    float m_walkDirection = 1.0f;
    float m_jumpHoldTime = 0.0f;
    bool m_teleportAfterStrike = false;
    uint8_t m_teleportsLeft = 0;
    uint8_t m_darkenStep = 0;
    float m_darkenTimer = 0.0f;
    uint8_t m_flashStep = 0;
    float m_flashTimer = 0.0f;
    bool m_flashHold = false;
    WindSource m_wind;
    qzShapeDraw* m_pShapeDraw = nullptr;             // the flash over the view; owned as a component
    qzParticleEffectComponent* m_pLeaves = nullptr;  // blown in with his wind; owned as a component
    uint8_t m_patternIndex = 0;
    int32_t m_pattern[7] = {};
    float m_meleeCooldown = 0.0f;
    float m_chaseTimer = 0.0f;
    uint32_t m_tonicsAtStart = 0;
    float m_skyStrikeTimer = 0.0f;
    bool m_skyStrikes = false;
    qzVec3 m_orbPoints[6];
    int32_t m_ballPattern = 0;
    int32_t m_hitsToTeleport = 4;
    bool m_dialogueStarted = false;
    bool m_postStarted = false;

private:
    qzPhysicsCharacter* Body() const;
    void SetGravity(float g);
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    bool OnGround() const;
    void AddWalk(float speed);
    void Play(const char* sequence, int32_t loops, float speed = 1.0f);
    bool Showing(const char* sequence) const;
    bool AnimEnded() const;
    float CameraX() const;
    void TurnToCamera();
    void UpdateFlash();
    void UpdateSkyStrikes();
    void UpdateWalk();
    void UpdateLanding();
    void UpdateDefeated(float t);
    void UpdateCombo();
    void Retreat();
    void StartTalk(const char* line);
    bool TalkDone() const;
    void KnockFrom(const HitInfo& hit, float speed, float decay);
    void TeleportTarget();
    void BeginFight();
    void SetInput(bool on);
    Projectile* Shoot(const ProjectileDesc& desc, const qzVec3& at, const qzVec3& velocity);
    // The waves' and balls' shot: the boss's bank and palette, its lightning attack.
    ProjectileDesc ShotDesc(const char* sequence, float lifetime) const;
};
