#pragma once
// Built by the object factory for HERMITCRAB_ENEMY (108): a small crab that crawls round the outline of solid
// ground at any angle, turning a quarter at every inside and outside corner, with no gravity while it crawls.
// Losing its surface it falls in its shell and revives where it lands. A lethal hit leaves its loot and an
// empty shell that heroes can kick: a kicked shell ricochets round the screen for 1.8 s hurting enemies. A
// "STEEL" crab blocks nearly every attack.
#include <cstdint>

#include "enemies/Enemy.h"
#include "qzTween.h"

class HermitcrabEnemy : public Enemy {
public:
    enum : int32_t {
        kStateCrawl = 15,
        kStateFall = 16,
        kStateRevive = 17,
        kStateShell = 18,
        kStateKicked = 19,
    };
    static constexpr const char* kBank = "enemies/hermitCrab.anb";
    static constexpr uint16_t kSteelPalette = 126;
    static constexpr float kCrawlSpeed = 2.75f;
    static constexpr float kShellGravity = -64.0f;
    static constexpr float kKickDrive = 1.0f;   // seconds of full drive at kKickSpeed
    static constexpr float kKickSpeed = 32.0f;
    static constexpr float kKickTail = 0.8f;     // then the kick timer's run at kTailSpeed
    static constexpr float kTailSpeed = 30.0f;
    static constexpr int32_t kSoundPop = 93;
    static constexpr int32_t kSoundLand = 193;
    static constexpr int32_t kSoundBounce = 321;
    static constexpr int32_t kSoundKilled = 99;
    static constexpr int32_t kSoundBlocked = 310;
    static constexpr int32_t kKindSteelKiller = 31;
    static constexpr int32_t kKindSteelIgnored = 27;

    HermitcrabEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnBlocked(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // Toward the surface it walks on, and forward, from the sprite's rotation.
    qzVec3 Down() const;
    qzVec3 Forward() const;
    float GetRotation() const;

    float m_shellDirX = 1.0f;
    float m_shellDirY = 1.0f;
    float m_spinTimer = 0.0f;
    qzTween m_kickTimer;
    bool m_steel = false;
    float m_crawlSpeed = kCrawlSpeed;

private:
    qzPhysicsCharacter* Character() const;
    bool HoldsFixture(const qzVec3& centre, const qzVec3& halfExtents) const;
    void Turn(bool inside);
    void Crawl();
    void EnterKick();
    void Kick();
    void EnterFirstCrawl();
};
