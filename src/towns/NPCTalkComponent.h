#pragma once
// Lets an entity be talked to: a player pressing interact inside the box around its owner starts the owner's
// dialogue (keys "dialog", "dialog1", ... read from its spawn point, stepped through in an order), the trigger
// keywords the dialogue raises are handed on, a shop or recipe menu opens, the talk, post-talk and purchase
// animations play, and the end of a talk hands out rewards, sets dialogue flags and asks for a save. The owner's
// listener hears 0 talk started, 1 talk ended (after the next key was chosen), 2 celebrate, 3 shop opened.
#include <cstdint>
#include <string>

#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEntity;
class qzSpawnPoint;
class Player;
class ShopMenu;

class NPCTalkListener {
public:
    virtual void OnTalkEvent(int32_t event) = 0;

protected:
    ~NPCTalkListener() = default;
};

class NPCTalkComponent : public qzComponent {
public:
    enum Event : int32_t { kEvent_Started = 0, kEvent_Ended = 1, kEvent_Celebrate = 2, kEvent_ShopOpened = 3 };
    enum Order : int32_t { kOrder_Loop = 0, kOrder_End = 1, kOrder_Random = 2 };
    static constexpr int32_t kNoReward = 204;
    static constexpr float kBoxLift = 1.2f;
    static constexpr float kBoxDepth = 1.0f;
    static constexpr float kCardGameHalfHeight = 3.2f;
    static constexpr float kRewardLift = 2.4f;
    static constexpr float kRewardThrowX = 6.0f;
    static constexpr float kRewardThrowY = 28.0f;

    NPCTalkComponent() = default;
    ~NPCTalkComponent() override;
    NPCTalkComponent(const NPCTalkComponent&) = delete;
    NPCTalkComponent& operator=(const NPCTalkComponent&) = delete;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Once, after the owner has its spawn point: reads the shop, the keys, their order and the box's size.
    void Setup(qzAnimComponent* anim, qzEntity* owner, NPCTalkListener* listener);
    // Steps the dialogue index by the order and, with a listener, sends it the event advance.
    void NextDialog(int32_t advance);
    // The override key becomes "dialog" (index 0) or "dialog%i", with the dialogue flag 1.
    void SelectDialog(int32_t index);
    // The key the next talk starts (null: none) and its prefix flag; a behaviour or an owner choosing a line.
    void SetOverrideKey(const char* key, uint8_t flag);
    const char* GetOverrideKey() const { return m_hasOverride ? m_overrideKey.c_str() : nullptr; }
    // Walks player 0 into place beside the owner; true when done.
    bool FacePlayer(float ownerX, float dt);
    qzVec3 GetPlayer0Position() const;
    bool IsShopBusy() const;
    // The trigger keywords of the running dialogue: payments, progress bits and follow-up lines in mid-talk.
    void OnTriggerStart(const char* keyword);
    void OnTriggerEnd(const char* keyword);
    // The local versus arena's and the card guest's keywords (their dialogue rows raise these).
    static constexpr const char* kVersusOpeningTrigger = "TriggerVersusOpening";
    static constexpr const char* kVersusRecordTrigger = "TriggerVersusRecord";
    static constexpr const char* kVersusEnabledTrigger = "TriggerVersusEnabled";
    // The versus guard's modes in order: record, battle, view.
    static constexpr const char* kVersusModeTriggers[] = {"TriggerVersusArena", "TriggerVersusBattle",
                                                          "TriggerVersusView"};
    static constexpr const char* kCardGuestTrigger = "TriggerCardGuest";
    // The interaction box around the owner.
    void GetInteractBox(qzVec3& centre, qzVec3& halfExtents) const;

    uint8_t m_faceOnTalk = 1;
    uint8_t m_playersTurnInstead = 0;
    uint8_t m_shopOnTalk = 1;
    uint8_t m_postAnimPlaying = 0;
    int32_t m_order = kOrder_Loop;
    uint8_t m_dialogIndex = 0;
    uint8_t m_previousIndex = 0;
    qzSoundEmitter m_sound;
    float m_nearMargin = 1.4f;
    float m_farMargin = 0.45f;
    uint8_t m_finishedSeen = 0;
    qzEntity* m_pOwner = nullptr;
    bool m_enabled = true;
    int32_t m_rewardKind = kNoReward;
    uint16_t m_moneyReward = 0;
    uint8_t m_paid = 0;
    uint8_t m_saveAfterTalk = 0;
    bool m_talking = false;
    uint8_t m_talkCount = 0;
    uint8_t m_hold = 0;
    uint8_t m_shopOpen = 0;
    const char* m_cardGameKey = nullptr;
    // By player index: the crowned hero stands in this card player's box (he is told as he comes and goes).
    uint8_t m_cardHeroNear[4] = {};
    std::string m_lastTrigger;
    ShopMenu* m_shop = nullptr;  // owned
    uint8_t m_shopByTrigger = 0;
    std::string m_overrideKey;
    bool m_hasOverride = false;
    uint8_t m_dialogueFlag = 1;
    NPCTalkListener* m_listener = nullptr;
    uint32_t m_dialogueFlagBits = 0;
    uint8_t m_clearOverrideAfter = 0;
    uint8_t m_keyCount = 0;
    uint8_t m_startNow = 0;
    float m_walkTimer = 0.0f;
    float m_interactHalfWidth = 3.2f;
    float m_interactHalfHeight = 0.7f;
    float m_animOffsetY = 0.0f;
    uint8_t m_playerMustFace = 0;
    qzAnimComponent* m_anim = nullptr;
    const char* m_talkAnim = nullptr;
    const char* m_postAnim = nullptr;
    const char* m_postPurchaseAnim = nullptr;
    uint8_t m_prePurchaseIndex = 0;
    uint8_t m_purchasePending = 0;
    uint8_t m_hasPrePurchase = 0;
    uint8_t m_interactionDisabled = 0;
    // Player 0 pressed interact in reach while the interaction is disabled: an owner that answers interact itself
    // reads and clears it.
    uint8_t m_interactRequested = 0;
    uint8_t m_walkBlocked = 0;
    float m_postPurchaseCutTime = 0.0f;
    uint8_t m_placePlayer = 1;
    uint8_t m_reenableInput = 1;
    uint8_t m_shopClose = 0;
    // Talks that ended (the owners' scripts count them).
    uint32_t m_talksEnded = 0;

private:
    const char* Property(const char* name) const;
    // Takes money from a player with the till's sound and counts it as spent.
    void Pay(Player* player, uint32_t amount);
    // Replaces the running dialogue; the talk goes on with it.
    void Say(const char* key, bool prefix = true);
    void StartTalk();
    void UpdateTalking(float dt);
    // The end of the talk once the dialogue has finished; false while it still waits (shop, animations).
    bool UpdatePurchaseStep();
    void EndOfTalk();
    void Send(int32_t event);
    void OpenShop();
    void UpdateCardGameNearby();
    void SetCardGameNearby(int32_t index, Player* player, bool inBox);
};

// Starts the dialogue of a key through the dialogue manager and clears the talk's finished-seen byte, so that
// the end of the new dialogue is seen; false when it cannot start.
bool StartNPCDialogue(NPCTalkComponent* talk, const char* key, bool keyFlag);
