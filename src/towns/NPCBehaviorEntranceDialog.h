#pragma once
// The gatekeeper ("entranceDialog"): on the heroes' first arrival he has them walk in from the left and greets
// them; with "keepout" he guards a passage, and whoever slips behind his back is stopped, carried back to his
// post and told to stay out (a new line for each of the first three offences, then the third again).
#include <cstdint>

#include "qzObject.h"

class NPC;
class NPCTalkComponent;
class tqEnv;

class NPCBehaviorEntranceDialog : public qzComponent {
public:
    static constexpr const char* kGreetLine = "NPC_gatekeeper_greet_01";
    static constexpr const char* kGreetAgainLine = "NPC_gatekeeper_greetAgain_01";
    static constexpr const char* kStopLine = "NPC_gatekeeper_stop_01";
    static constexpr const char* kStayOutLines[3] = {"NPC_gatekeeper_stayOut_01", "NPC_gatekeeper_stayOut_02",
                                                      "NPC_gatekeeper_stayOut_03"};
    // uInfoFlags: the greeting was heard. Not a bit of uProgressFlags: its bit 23 is the home town's stage bit
    // (the map's village, the tower hub's intro), which every file that has been home holds.
    static constexpr uint32_t kGreetedBit = 0x10000;
    static constexpr float kReach = 3.2f;
    static constexpr float kWalkInShift = -7.6f;
    static constexpr int32_t kArrivalMusic = 60;
    static constexpr int32_t kHeldState = 62, kReleasedState = 63;
    enum GuardState : uint8_t { kWatching, kStopping, kFetching, kCarrying, kReleasing, kWarning };

    NPCBehaviorEntranceDialog(NPC* npc, NPCTalkComponent* talk, bool keepOut);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    tqEnv* m_env = nullptr;
    NPC* m_npc;
    NPCTalkComponent* m_talk;
    uint8_t m_greetingPending = 0;
    uint8_t m_keepOut;
    float m_greetingTimer = 0.0f;
    float m_postX = 0.0f;
    uint8_t m_guardState = kWatching;
    uint8_t m_stayOutCount = 0;

private:
    void Guard(float dt);
};
