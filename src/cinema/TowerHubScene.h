#pragma once
// The scenes of the reaper's tower hub (TOWER_HUB_SCENE, 275): the enchantress's first arrival (once per save,
// coming from the plains), the tower fall after a death at the locket, and between them a comet across the sky
// for a player idling long enough, with an achievement at 30 s of that idle.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class AfterImage;
class EnchantressActor;
class qzActorComponent;

class TowerHubScene : public LevelObject, public StateListener {
public:
    static constexpr uint32_t kIntroBit = 1u << 23;
    static constexpr int32_t kCutsceneIntro = 102;
    static constexpr int32_t kCometAchievement = 84;
    static constexpr float kCometTime = 28.75f;
    static constexpr float kAchievementTime = 30.0f;
    static constexpr const char* kCometBank = "effects/comet.anb";
    static constexpr float kLocketRespawnLift = 0.00075f;
    static constexpr int32_t kArrivalSound = 410;
    static constexpr int32_t kSurpriseSound = 326;
    static constexpr int32_t kHubMusic = 13;
    static constexpr const char* kIntroDialogue = "Tower_Enchantress_intro_01";

    TowerHubScene(tqEnv* env, qzSpawnPoint* spawnPoint);
    ~TowerHubScene() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) {
        if (GetState() != state) m_stateMachine.RequestState(state);
    }
    // The introduction is due on the first arrival from the plains (until the save records it) or when the
    // console asks for it.
    static bool IntroDue(uint32_t progressFlags, int32_t previousState, int32_t cutscene);
    // The first state: 1, 2 when the introduction is due, 6 after a death at the locket (which wins).
    static int32_t FirstState(uint32_t progressFlags, int32_t previousState, int32_t cutscene, bool atLocket);
    qzEntity* GetComet() const { return m_cometRef.Get(); }
    qzEntity* GetFallFigure() const { return m_fallActorRef.Get(); }

    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    bool m_playIntro = false;
    bool m_lightningOff = false;
    EnchantressActor* m_enchantress = nullptr;
    qzActorComponent* m_fallActor = nullptr;
    qzEntityRef m_fallActorRef;
    bool m_fallKestrin = false;
    AfterImage* m_fallAfterImage = nullptr;  // owned by the figure's entity (dark Kestrin only)
    bool m_fallStarted = false;
    qzVec3 m_fallStart;
    qzTween m_fallTween;
    qzActorComponent* m_comet = nullptr;
    qzEntityRef m_cometRef;
    bool m_cometSepia = false;
    bool m_cometMade = false;
    int32_t m_cometPhase = 0;  // 0 intro, 1 idle, 2 outro

private:
    qzVec3 NamedPoint(const char* name) const;
    void UpdateComet();
    void Flicker(float t);
    void Shake(float intensity, float duration);
};
