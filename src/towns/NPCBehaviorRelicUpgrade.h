#pragma once
// The reaper's two tip-jar keepers ("relicUpgrade": the curio upgrader, "armorerForm": the armourer). Each begins
// as a tip jar the players tip through its dialogue (the tip bits of uDonation); each ended talk that raised
// the tip fills the jar a step, and the third bursts it: shadow kids stream in from the view's edges and form the
// keeper, who then runs the shop (the curio upgrader the relic upgrade shop, the armourer its talk's own shop).
// In the village ending the formed keeper looks around and dissolves into shadow kids again.
#include <cstdint>

#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"
#include "towns/NPCShopKeeper.h"

class RelicUpgradeShop;
class qzAnimComponent;

class NPCBehaviorRelicUpgrade : public NPCShopKeeper, public StateListener {
public:
    enum State : int32_t {
        kState_Jar = 0, kState_Filling = 1, kState_JarTalk = 2, kState_Burst = 3, kState_Gathering = 4,
        kState_Forming = 5, kState_Formed = 6, kState_LookingAround = 7, kState_Dissolving = 8, kState_Gone = 9,
    };
    static constexpr uint32_t kHiddenCode = 94;
    static constexpr uint32_t kCurioMetFlag = 1u << 12, kArmorMetFlag = 1u << 21;  // uDialogueFlags
    static constexpr uint32_t kCurioFullBit = 1u << 2, kArmorFirstTipBit = 1u << 4;  // uDonation
    static constexpr uint32_t kPatronAchievement = 81;
    static constexpr int32_t kCoinThrowState = 130;  // the reaper's
    static constexpr float kSkipWindow = 1.2f;
    static constexpr float kBurstTime = 1.2833334f;
    static constexpr float kGatherSpawnTime = 1.25f, kGatherTime = 3.0f, kSkipGatherTime = 1.0f;
    static constexpr float kKidSpeed = 2.0f;  // the kids' speed scale once thrown
    static constexpr float kEdgeSpread = 8.0f;
    static constexpr float kDissolveReach = 4.8f;
    static constexpr const char* kUpgradeTrigger = "TriggerRelicUpgrade";
    static constexpr const char* kIntroTrigger = "TriggerCurioIntro";
    static constexpr int32_t kSoundCoin = 293, kSoundBurst1 = 182, kSoundBurst2 = 147, kSoundCrack = 435;
    static constexpr int32_t kSoundBreak1 = 173, kSoundBreak2 = 373, kSoundGather = 680, kSoundGathered = 111;

    NPCBehaviorRelicUpgrade(NPC* npc, NPCTalkComponent* talk, qzAnimComponent* anim, bool relicUpgrade);
    ~NPCBehaviorRelicUpgrade() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // 0..3: the highest of the keeper's three tip bits set.
    int32_t GetTipLevel() const;
    void ChooseDialogue();

    int32_t GetState() const { return m_machine.GetState(); }
    RelicUpgradeShop* GetUpgradeShop() const { return m_shop; }
    bool IsSkipping() const { return m_skip != 0; }
    int32_t m_tipLevel = 0;

private:
    void PlayJar();
    // A shadow kid thrown from `at`; direction.x > 0 faces it left.
    class ShadowKid* ThrowKid(const qzVec3& at, const qzVec3& direction, float scale);
    void SpawnFromEdge();
    void SpawnAround();
    void UpdateFormed();
    void Shake(float intensity, float seconds);
    qzVec3 Home() const;
    uint32_t OwnedValue() const;

    uint8_t m_skip = 0;
    qzAnimComponent* m_anim;
    float m_dt = 0.0f;
    qzSoundEmitter m_sound;
    uint8_t m_wasTalking = 0;
    uint8_t m_talkEnded = 0;
    uint32_t m_lastOwned = 0;
    RelicUpgradeShop* m_shop = nullptr;  // the curio upgrader's
    uint8_t m_relicUpgrade;
    qzStateMachine m_machine{this};
    float m_shadowTimer = 0.0f;
    float m_coinTimer = 0.0f;
    uint8_t m_worldFlagPending = 0;
};

// The formed keeper's idle: "idle" and "idle2" taking turns, with "idleFall" played between them now and then
// while nobody talks to it.
class NPCBehaviorIdleVariant : public qzComponent {
public:
    NPCBehaviorIdleVariant(NPCTalkComponent* talk, qzAnimComponent* anim);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    NPCTalkComponent* m_talk;
    qzAnimComponent* m_anim;
    float m_timer;
    bool m_secondIdle;
};
