#pragma once
// A catapult with a basket that joins the two town stages: heroes who step into the basket are loaded, the arm
// shakes and fires, and 1.2 s later the game switches to the other town. A "SCHOLAR" catapult starts broken until
// a town character repairs it, and its first two flights follow a fixed route. A scripted scene may fire it empty
// as a show (m_showLaunch), after which it retracts instead. Built by the object factory for CATAPULT_WARP (178).
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzPhysicsCharacter;

class CatapultWarp : public LevelObject, public StateListener, public CombatListener {
public:
    enum State : int32_t { kState_Idle = 0, kState_Loading = 1, kState_Firing = 2, kState_Retracting = 3 };
    enum ScholarMode : int32_t { kScholar_None = 0, kScholar_Broken = 1, kScholar_Repaired = 2 };
    static constexpr const char* kBank = "objects/catapult.anb";
    static constexpr float kLoadTime = 0.43333334f;
    static constexpr float kFlightTime = 1.2f;  // from firing to the stage switch
    static constexpr float kShakeIntensity = 20.0f, kShakeScale = 0.04f;
    static constexpr float kSpriteDepth = -0.6f;
    static constexpr float kRaise = 2.5f;  // times the platform's height
    static constexpr uint32_t kPlatformCategory = 0x10004, kSideCategory = 4, kSideMask = 1, kHeroCategory = 8;
    static constexpr int32_t kSoundLoad = 147, kSoundFire = 93;
    // Story flags both towns need open; second-word bits of the repaired route.
    static constexpr uint32_t kTownsOpen = 0xbb;
    static constexpr uint32_t kRepairedBits = 0x3800000;  // bits 23 to 25
    static constexpr uint32_t kFirstFlightBit = 1u << 24, kSecondFlightBit = 1u << 25;
    static constexpr int32_t kCatapultArrival = 5;
    static constexpr int32_t kTransitionOut = 3, kTransitionIn = 4;
    static constexpr uint32_t kSpawnKindNever = 13;
    static constexpr uint32_t kAlchemist = 1;

    CatapultWarp(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~CatapultWarp() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    // CombatListener: it is never hit.
    uint32_t GetHitResponse(const HitInfo&) override { return 0; }

    // A town character's script has built the "SCHOLAR" catapult.
    void SetRepaired();
    bool IsBroken() const { return m_scholarMode == kScholar_Broken; }
    int32_t GetState() const { return m_stateMachine.GetState(); }

    int32_t m_scholarMode = kScholar_None;
    qzAnimComponent* m_anim = nullptr;
    qzPhysicsCharacter* m_platform = nullptr;  // the basket's floor, the catapult's own body
    qzPhysicsCharacter* m_side = nullptr;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    qzCameraShake m_loadShake;
    CombatCore m_combat{this};
    float m_loadTime = kLoadTime;
    qzVec3 m_savedOffset;
    qzVec3 m_basket;
    // Set by a scripted scene: the next launch fires empty and retracts.
    bool m_showLaunch = false;
    // Set by another object (the hat boss): an idle catapult fires as when a hero touched it, once.
    bool m_fireRequest = false;
    // For the heroes' flight, which is theirs to fly.
    float m_flightSpeedX = 30.0f, m_flightSpeedY = 20.0f, m_flightStep = 0.016f;

private:
    // Without "SCHOLAR": the catapult stands in the towns only once both are open.
    bool IsTownRouteOpen() const;
    void HideArmorerLadder();
    void BuildSide(const qzVec3& position);
    void SetPlatformSolid(bool solid);
    void BindHeroesInBasket();
    void EnterLoading();
    void EnterFiring();
    void SwitchStage();
};
