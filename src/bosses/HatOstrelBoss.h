#pragma once
// The hat boss (HAT_BOSS, 160) of the armorer's stage: a swordsman who stands talking as a townsman until the
// three sepia scenes have been seen, then fights; once beaten he is not rebuilt on a fresh visit, and on his
// post-defeat visits he talks, hops off and leaves his node a step further along.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "combat/Knockback.h"
#include "enemies/Enemy.h"

class NPCTalkComponent;

class HatOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 160;
    static constexpr uint32_t kBankRow = 76;
    static constexpr const char* kBank = "enemies/hatOstrel.anb";
    static constexpr const char* kWindowBreakBank = "enemies/hatOstrelEndingVorozer.anb";
    static constexpr const char* kHiddenLayer = "PF_HIDDEN";
    static constexpr float kHiddenLayerLow = -6.4f, kHiddenLayerSpeed = 20.0f;
    static constexpr float kCatapultHold = 0.46666667f, kLaunchSpeed = 100.0f;
    static constexpr float kNoCatapultValue = 4.0f;
    static constexpr int32_t kAchievementSparker = 37;
    static constexpr int32_t kSongScrollItem = 29, kSongScrollIndex = 9;
    static constexpr uint16_t kAlchemistGems = 300;
    static constexpr const char* kIntroLine = "Hat_BossIntro_01";
    static constexpr const char* kDefeatLine = "Hat_BossDefeat_01";
    static constexpr float kVictoryHold = 7.0f;
    static constexpr float kHealth = 20.0f, kTwoPlayerHealth = 40.0f;
    static constexpr uint32_t kFlags = 0xc01c;
    static constexpr uint32_t kCategory = 0x10, kMask = 0x82c5, kTalkMask = 0x82c7;
    static constexpr uint32_t kBeatenBit = 0x800;         // map encounter flags
    static constexpr uint32_t kIntroSeenBit = 0x10000;    // dialogue flags
    static constexpr uint32_t kSepiaBits[3] = {0x10, 0x20, 0x40};
    static constexpr uint32_t kArmoryWonBit = 0x20000000;
    static constexpr int32_t kAchievementReady = 6;
    static constexpr float kMetShift = 24.0f;
    enum : int32_t {
        kStateRecover = 1,
        kStateDying = 4,
        kStateNpcIdle = 16,
        kStateIntroWalk = 17,
        kStateFightSetup = 18,
        kStateVictory = 20,
        kStateDepart = 21,
        kStateFightStart = 19,
        kStatePostDefeatTalk = 22,
        kStateLaunched = 23,
        kStateRemoveHat = 24,
        kStateSummonHats = 25,
        kStateGrabHat = 26,
        kStateFancyIdle = 27,
        kStateFancyJumpRise = 28,
        kStateFancyRiseThrow = 29,
        kStateFancyJumpFall = 30,
        kStateFancyFallThrow = 31,
        kStateCaneContact = 32,
        kStateCaneRise = 33,
        kStateCaneFall = 34,
        kStateCaneWall = 35,
        kStateMilitaryIdle = 36,
        kStateMilitaryRun = 37,
        kStateMilitarySlash = 38,
        kStateJavelinThrow = 39,
        kStateCreditsIdle = 40,
        kStateCreditsMilitaryIdle = 41,
    };

    HatOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~HatOstrelBoss() override;

    enum : int32_t { kFormFancy = 0, kFormMilitary = 1 };
    enum : int32_t { kKindFancyHat = 2, kKindMilitaryHat = 3 };
    static constexpr int32_t kHatTotal = 6;
    static constexpr float kHatInterval = 0.166659996f;
    static constexpr float kHatSpinSpeed = 6.1f, kHatSpinGain = 16.0f;
    static constexpr float kCatchRight = 0.471238941f, kCatchLeft = 5.81194639f;
    static const HitDesc kHatBodyHit, kHatSlashHit;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnDamaged(HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    // The javelin speed of a throw by the volley's size and the throws left in it.
    static float JavelinSpeed(int32_t volleySize, int32_t left);
    int32_t HatsHeld() const;

    int32_t RequestedState() const { return m_stateMachine.m_requestedState; }
    // The node's count of post-defeat visits; a boss without a node reads 0.
    float NodeValue() const;
    // How many of the sepia scenes the hero has seen (4: the alchemist after the armory, not by catapult).
    static int32_t SepiaCount();

    bool m_bCreditsMode = false;
    bool m_bWindowBreak = false;
    bool m_bMetBefore = false;
    bool m_bDialogueStarted = false;
    bool m_bDeparting = false;
    bool m_bExitRun = false;
    bool m_bCatapultLooked = false;
    qzEntityRef m_catapult;
    bool m_bPostTalkStarted = false;
    bool m_bHoldOtherPlayers = false;
    bool m_bLineStarted = false;
    bool m_bLanded = false, m_bSettled = false;
    bool m_bVictoryStarted = false;
    int32_t m_npcLine = 0;
    uint32_t m_hatCount = 0;
    int32_t m_hatForm = 0;
    qzVec3 m_homePos;
    qzBox m_roomBox;
    Knockback m_knockback;
    bool m_bFirstSummon = true;
    bool m_bHitThisFrame = false;
    int32_t m_patternIndex = -1;
    int32_t m_patternStep = 0;
    int32_t m_militaryAttacks = 0;
    int32_t m_volleySize = 0;
    int32_t m_volleyLeft = 0;
    int32_t m_bounceCount = 0;
    int32_t m_saucerCount = 0;
    float m_fallThrowTimer = 0.0f;
    qzVec3 m_prevPos;
    float m_spinTime = 0.0f;
    float m_hatSpawnTimer = 0.0f;
    float m_hiddenLayerY = 0.0f;
    qzEntityRef m_hats[kHatTotal];
    float m_hatPrevAngles[kHatTotal] = {};
    BossDeathFlash m_deathFlash;
    NPCTalkComponent* m_pTalk = nullptr;

private:
    void SetGravity(float g);
    void UpdateNpcIdle();
    void UpdateIntroWalk(float t);
    void EnterPostDefeatTalk();
    void UpdatePostDefeatTalk();
    // The node moves to its next post-defeat place and the boss goes.
    void EndVisit();
    int32_t IntroNextState() const;
    // The fight's own states (HatOstrelBossFight.cpp); false for a state they do not know.
    bool EnterFightState(int32_t state, int32_t previous);
    bool UpdateFightState(int32_t state, float t, float dt, int32_t previous);
    void Play(const char* sequence, int32_t loops, bool restart = false);
    bool Played() const;
    bool OnFrame(const char* sequence, uint32_t frame) const;
    void SetVelocity(float x, float y);
    qzVec3 Velocity() const;
    float FacingSign() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    void Sound(int32_t id);
    void SummonHat();
    void CatchHats();
    void EnterDying();
    void UpdateTouchdowns();
    void UpdateVictory(float t);
    void EnterDepart();
    // The fancy form's leaps and cane bounces.
    void EnterLeap(int32_t previous);
    void UpdateFancyIdle(float t, int32_t previous);
    void UpdateLeap();
    void ThrowTeaCup(int32_t kind, const qzVec3& offset, const qzVec3& velocity);
    void EnterCaneRise(int32_t previous);
    void TurnAbout();
    // The hidden layer follows m_hiddenLayerY; a stage without it is left as it is.
    void PlaceHiddenLayer();
    void UpdateCredits(float t);
    // The third visit's departure hands him to the stage's catapult; false when there is none.
    bool FindCatapult();
    void EnterDepartRewards();
    int32_t m_hiddenLayer = -2;  // not looked up yet
};
