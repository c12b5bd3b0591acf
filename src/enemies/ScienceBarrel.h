#pragma once
// Built by the object factory for SCIENCE_BARREL (221): a launch barrel sealed by an armoured cover. Three
// explosion hits crack and burst the cover (its spawn point remembers it); the open barrel then takes the first
// hero who stands on it and, after a wind-up, shoots the hero toward its target.
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzHashString.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class ScienceBarrel : public LevelObject, public CombatListener {
public:
    enum Orientation : uint8_t { kUp = 0, kDown = 1, kLeft = 2, kRight = 3 };
    static constexpr const char* kBank = "objects/scienceBarrel.anb";
    static constexpr float kTargetReach = 12.8f;
    static constexpr float kVerticalReach = 4.8f;  // a target no farther to the side is above or below
    static constexpr float kLaunchDelay = 1.233333f, kIntroDelay = 0.566667f;
    static constexpr int32_t kHeroHeldState = 49, kHeroLaunchedState = 50;

    ScienceBarrel(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~ScienceBarrel() override;

    void Update(float dt) override;
    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnKilled(HitInfo& hit) override;

    bool IsOpen() const { return m_combatCore.m_health <= 0.0f; }

    struct LaunchSequences {
        uint32_t m_openIdle;
        uint32_t m_launchIntro;
        uint32_t m_launch;
    };
    // By orientation: up, down, and left and right (both play the same sequences).
    static constexpr LaunchSequences s_launchSequenceTable[4] = {
        {qzHashStringConst("openIdle"), qzHashStringConst("launchIntro"), qzHashStringConst("launch")},
        {qzHashStringConst("downOpenIdle"), qzHashStringConst("downLaunchIntro"), qzHashStringConst("downLaunch")},
        {qzHashStringConst("horizOpenIdle"), qzHashStringConst("horizLaunchIntro"), qzHashStringConst("horizLaunch")},
        {qzHashStringConst("horizOpenIdle"), qzHashStringConst("horizLaunchIntro"), qzHashStringConst("horizLaunch")},
    };
    // The same rows by name, for playing.
    static constexpr const char* kSequenceNames[4][3] = {
        {"openIdle", "launchIntro", "launch"},
        {"downOpenIdle", "downLaunchIntro", "downLaunch"},
        {"horizOpenIdle", "horizLaunchIntro", "horizLaunch"},
        {"horizOpenIdle", "horizLaunchIntro", "horizLaunch"},
    };

    qzAnimComponent* m_pAnim = nullptr;
    qzAnimComponent* m_pCoverAnim = nullptr;
    float m_launchDelay = 0.0f;
    float m_introDelay = 0.0f;
    qzVec3 m_target;
    qzSoundEmitter m_soundEmitter;
    uint8_t m_orientation = kUp;
    qzPhysicsCharacter* m_pBarrelBody = nullptr;
    CombatCore m_combatCore{this};
    float m_shakeTime = 0.0f;
    qzCameraShake m_shake;
    qzVec3 m_animOffset;
    qzVec3 m_coverOffset;
    bool m_hasShot = false;

private:
    void StartShake(float seconds, float intensity);
    void Launching();
    void Capture();
    void Jolt(float dt);
};
