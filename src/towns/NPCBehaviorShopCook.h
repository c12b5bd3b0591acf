#pragma once
// The meal cook ("shopCook"): takes the hero's meal tickets when he answers "Yes", cooks a few sequences, then
// serves one health-upgrade meal at a time on a platter by the counter, the next as soon as the last is eaten. A
// meal left on the counter (or still ordered) when the town is left stands there on the next visit.
#include "towns/NPCShopKeeper.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class qzAnimComponent;

class NPCBehaviorShopCook : public NPCShopKeeper {
public:
    static constexpr uint32_t kHiddenCode = 92;  // challenge modifier byte 11, bit 4
    static constexpr uint32_t kMealOnCounterBit = 1u << 8;  // of the dialogue flags
    static constexpr uint32_t kTicketBits = 0x3Fu;
    static constexpr float kCounterX = -5.6f, kServeX = -3.2f, kMealLift = 1.6f;
    static constexpr float kCookingDepth = 3.5f;
    static constexpr int32_t kSoundCooking = 208, kSoundServe = 209, kSoundServed = 210;
    static constexpr int32_t kCookingLoops = 2;

    NPCBehaviorShopCook(NPC* npc, NPCTalkComponent* talk, const qzVec3& spawnPosition);
    ~NPCBehaviorShopCook() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void ChooseDialogue();
    void PickCookingAnim();

    qzAnimComponent* m_anim = nullptr;
    qzVec3 m_spawnPosition;
    qzSoundEmitter m_sound;
    uint8_t m_cooking = 0;
    uint8_t m_waitingForMeal = 0;
    uint8_t m_cookingLoops = 0;
    uint8_t m_lastTicketCount = 0;
    int32_t m_lastCookingAnim = -1;
    uint8_t m_mealPresent = 0;

private:
    void Play(const char* sequence, int32_t loops);
    void PutMeal(float offsetX, bool slides);
    int32_t CountMeals() const;
};
