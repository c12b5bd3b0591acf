#pragma once
// The local versus guard ("versusGuard"): his talk picks a mode (record, battle, view), then the trap door
// under the hero falls away and the hero walks into the battleground. Back from it, the guard reports the
// finished match, counts it in the slot and pays for a win once his line has been read.
#include <cstdint>

#include "qzObject.h"

class NPC;
class NPCTalkComponent;
class qzSpawnPoint;
class tqEnv;

class NPCBehaviorVersusGuard : public qzComponent {
public:
    enum Mode : int32_t { kMode_None = 0, kMode_Record = 1, kMode_Battle = 2, kMode_View = 3 };
    // The session's match result codes.
    enum Result : int32_t { kResult_None = 0, kResult_Recorded = 1, kResult_Viewed = 2, kResult_Finished = 3 };
    static constexpr float kDoorTime = 1.5f;  // the door opens and the drop waits this long
    static constexpr float kDoorLift = 6.4f;
    static constexpr uint32_t kWinReward = 200;
    static constexpr int32_t kBattleground = 30;
    static constexpr const char* kNewerLine = "NPC_passMaster_10";
    static constexpr const char* kWinLine = "NPC_passMaster_13";
    static constexpr const char* kLossLine = "NPC_passMaster_14";
    static constexpr const char* kDrawLine = "NPC_passMaster_19";
    static constexpr const char* kRecordedAgainLine = "NPC_passMaster_23";
    static constexpr const char* kRecordedLine = "NPC_passMaster_26";
    static constexpr const char* kViewedLine = "NPC_passMaster_27";

    // The node only names the guard in the log when the stage lacks the door's layers.
    NPCBehaviorVersusGuard(NPC* npc, NPCTalkComponent* talk, tqEnv* env, const qzSpawnPoint* node);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    float m_doorTime = 0.0f;  // the door's linear tween
    int32_t m_doorLayer = -1;
    int32_t m_doorCollision = -1;
    float m_dropTimer = 0.0f;
    int32_t m_mode = kMode_None;
    uint8_t m_holdPlayer = 0;
    uint8_t m_resultHandled = 0;
    uint8_t m_lineShown = 0;
    uint8_t m_cameBack = 0;
    uint8_t m_rewardPending = 0;

private:
    void HandleResult();
    void OpenDoor(float dt);
    static bool DialogueDone();

    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
};
