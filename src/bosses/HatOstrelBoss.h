#pragma once
// The hat boss (HAT_BOSS, 160) of the armorer's stage: a swordsman who stands talking as a townsman until the
// three sepia scenes have been seen, then fights; once beaten he is not rebuilt on a fresh visit, and on his
// post-defeat visits he talks, hops off and leaves his node a step further along.
#include <cstdint>

#include "bosses/BossDeathFlash.h"
#include "enemies/Enemy.h"

class NPCTalkComponent;

class HatOstrelBoss : public Enemy {
public:
    static constexpr uint32_t kObjectType = 160;
    static constexpr uint32_t kBankRow = 76;
    static constexpr const char* kBank = "enemies/hatOstrel.anb";
    static constexpr const char* kIntroLine = "Hat_BossIntro_01";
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
        kStatePostDefeatTalk = 22,
        kStateSummonHats = 25,
        kStateGrabHat = 26,
        kStateCreditsIdle = 40,
    };

    HatOstrelBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~HatOstrelBoss() override;

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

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
    bool m_bPostTalkStarted = false;
    bool m_bHoldOtherPlayers = false;
    bool m_bLineStarted = false;
    int32_t m_npcLine = 0;
    uint32_t m_hatCount = 0;
    int32_t m_hatForm = 0;
    qzVec3 m_homePos;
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
};
