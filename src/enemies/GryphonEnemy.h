#pragma once
// Built by the object factory for GRYPHON_ENEMY (38): a heavy winged enemy that holds its place and idles,
// spits bursts of wave-flying fireballs, swipes at a player in front of it and, in the reaper's and the crowned
// hero's campaigns, flaps up a gust that pushes wind listeners. It dies through a death drop.
#include <cstdint>

#include "enemies/Enemy.h"
#include "objects/WindListener.h"

class GryphonEnemy : public Enemy {
public:
    enum : int32_t {
        kStateIdle = 0,
        kStateRecover = 1,
        kStateBurst = 15,
        kStateSwipe = 16,
        kStateFlap = 17,
    };
    static constexpr const char* kBank = "enemies/gryphon.anb";
    static constexpr uint16_t kPaletteIndex = 22;
    static constexpr uint16_t kDarkPaletteIndex = 23;
    static constexpr float kHealth = 8.0f;
    static constexpr float kSwipeMin = 1.0f;   // a player this far in front, up to kSwipeMax, is swiped at
    static constexpr float kSwipeMax = 7.2f;
    static constexpr float kBurstTime = 3.0f;
    static constexpr float kShotInterval = 1.0f / 15.0f;
    static constexpr float kSwipeSoundTime = 0.8f;
    static constexpr float kDeathFlash = 1.8f;
    static constexpr float kWindBack = 4.0f;  // the wind area reaches this far behind the gryphon
    static constexpr int32_t kSoundBurst = 225;
    static constexpr int32_t kSoundShot = 223;
    static constexpr int32_t kSoundSwipe = 222;
    static constexpr int32_t kSoundFlap = 679;
    static constexpr int32_t kSoundDeath = 224;
    static constexpr int32_t kSoundDeathJapanese = 141;

    GryphonEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~GryphonEnemy() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    // The gryphon's answer to a hit and its death, which the perching flyer shares.
    static uint32_t HitResponseOf(Enemy& enemy, const HitInfo& hit);
    static void StartDying(Enemy& enemy);

    qzBox GetWindArea() const;
    // The attack that follows an idle or a recovery.
    int32_t ChooseAttack();

    int32_t m_lastAttack = 0;
    uint8_t m_shotCount = 0;
    float m_shotTimer = 0.0f;
    bool m_credits = false;
    bool m_hard = false;
    WindSource m_windSource;
    float m_windPower = 100.0f;
    float m_windCap = 20.0f;
    qzVec3 m_windDirection;
    float m_windDistance = 16.0f;
    qzParticleEffectComponent* m_pWindEffect = nullptr;  // hard mode only; owned by the components

private:
    void SetUpWind(float facing);
    void StartWindEffect();
    void Burst();
    void Flap();
    void EnterDying();
};
