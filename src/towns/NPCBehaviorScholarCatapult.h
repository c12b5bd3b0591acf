#pragma once
// The scholar of the broken catapult ("ScholarCatapult"): once the heroes have paid for the repair the screen
// fades out, the catapult is mended behind it, the screen fades back and he speaks his built line. After a
// failed flight his fail line comes first, once; then his spot's revisit mark tells the town he has said it.
#include <cstdint>

#include "qzEntity.h"
#include "qzObject.h"

class CatapultWarp;
class NPC;
class NPCTalkComponent;
class qzTransitionEffect;

class NPCBehaviorScholarCatapult : public qzComponent {
public:
    static constexpr uint32_t kBuiltBit = 0x800000, kFailBit = 0x1000000, kFailAgainBit = 0x2000000;  // uDialogueFlags
    static constexpr const char* kBuiltLine = "CatapultTrickBuilt";
    static constexpr const char* kFailLine = "CatapultTrickFail_01";
    static constexpr const char* kFailAgainLine = "CatapultTrickFail2_01";
    static constexpr float kFadeDelay = 0.5f, kFadeTime = 1.0f;
    static constexpr int32_t kFadeOutType = 5, kFadeInType = 6;
    static constexpr int32_t kRepairSound = 195;

    NPCBehaviorScholarCatapult(NPC* npc, NPCTalkComponent* talk);
    ~NPCBehaviorScholarCatapult() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The town's catapult, found once it stands; forgotten (and looked for again) when it goes first.
    qzEntityRef m_catapult;
    CatapultWarp* Catapult() const;
    uint8_t m_failLineShown = 0;
    uint8_t m_builtLinePending = 0;
    int32_t m_fadeIndex = 0;
    qzTransitionEffect* m_fades[2] = {nullptr, nullptr};
    float m_fadeDelay = 0.0f;
    uint8_t m_waitingForRepair = 0;
    NPC* m_npc;
    NPCTalkComponent* m_talk;

private:
    void UpdateFade(float dt);
};
