#pragma once
// Built by the object factory for TOWER_HUB_CURIO (309): the skull-headed keeper of the reaper's tower hub. He
// sells the reaper's curios; a purchase (or the console's "curioChallenge") takes him and the reaper into that
// curio's challenge room through a warp. He also takes the gold skulls for money. The running challenge lives in
// the session (co-op record 0's word 4: -1 none, 0..12 a challenge, -2 won, -3 / -4 a dance finished), the kind
// of the last respawn in the respawn record's facing word.
#include <cstdint>

#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"
#include "towns/NPC.h"

class qzConsoleCommand;
class qzPhysicsComponent;
class qzTransitionEffect;
struct SaveSlotRecord;

class CurioNPC : public NPC, public StateListener {
public:
    static constexpr int32_t kChallengeCount = 13;
    static constexpr int32_t kCurioCount = 11;  // the challenges with a curio of their own
    static constexpr int32_t kChallengeDance = 11, kChallengeArmor = 12;
    static constexpr int32_t kMarkerStart = 0, kMarkerEnd = 1, kMarkerTypeCount = 2;
    static constexpr const char* kChallengeNames[kChallengeCount] = {
        "sickle", "scythe", "claw", "skull", "lantern", "mirror", "stone",
        "feather", "blink", "time", "skeleton", "dance", "armor"};
    static constexpr const char* kMarkerNames[kMarkerTypeCount] = {"start", "end"};
    static constexpr int32_t kFirstCurioItem = 146;
    static constexpr int32_t kFirstCurioSlot = 13;
    static constexpr int32_t kNone = -1, kWon = -2, kFirstDance = -3, kDanceAgain = -4;
    static constexpr int32_t kRespawnInChallenge = -4, kRespawnAtDoor = -2;
    static constexpr uint32_t kMetFlag = 0x1, kReunitedFlag = 0x200, kArmorDoneFlag = 0x40000;
    static constexpr uint32_t kBloodSkullsToRevive = 100;
    static constexpr uint32_t kGoldSkullValue = 500;
    static constexpr int32_t kSoundGold = 287;
    static constexpr const char* kCommand = "curioChallenge";
    static constexpr const char* kDoorPoint = "curio_door";
    static constexpr uint32_t kBodyMask = 0x82C7;
    static constexpr float kWarpTime = 0.8f;

    enum State : int32_t {
        kState_Hub = 0,
        kState_SkullReturn = 1,
        kState_Toss = 2,
        kState_Offer = 4,
        kState_JumpIn = 5,
        kState_Warp = 20,
    };

    CurioNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex);
    ~CurioNPC() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    // The talk's key, its flag and whether the talk ends in the shop, from the save (the reaper's file only).
    void ChooseReturnDialogue();
    // The named point "cc_<challenge>_<marker>"; the zero vector (logged) when the level lacks it or the numbers
    // are out of range.
    qzVec3 GetChallengeMarker(int32_t markerType, int32_t challengeIndex) const;
    // A shop purchase: a curio's item starts its challenge. Items outside the curios change nothing.
    void OnPurchase(int32_t itemId);
    // Gold skulls for money; one stays with the reaper while it still has the bride to revive.
    void ExchangeGoldSkulls();
    // The console command's work: args[1] names a challenge, or "return".
    void OnConsoleChallenge(int32_t argc, const char* const* argv);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) {
        if (m_stateMachine.GetState() != state) m_stateMachine.RequestState(state);
    }

    static int32_t& ChallengeIndex();
    static int32_t RespawnKind();
    // Owned curios (bits 13..23 of uSubWeaponCollected) and whether one not owned is for sale.
    static int32_t CountCurios(const SaveSlotRecord& record, bool* somethingToBuy);

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_sound;
    int32_t m_transitionSlot = 0;
    int32_t m_tossCount = 0;
    float m_talkDelay = 0.0f;
    uint8_t m_returned = 0;
    uint32_t m_goldSeen = 0;  // the gold skull count the last dialogue choice saw
    qzTransitionEffect* m_transitions[2] = {};
    qzPhysicsComponent* m_body = nullptr;  // the wander body, or a box of his own
    qzConsoleCommand* m_command = nullptr;  // owned by the console once registered

private:
    SaveSlotRecord& Record() const;
    void Play(const char* sequence, int32_t loops = -1);
    bool Playing(const char* sequence) const;
    void DeleteTransitions();
    float& TossMark();
    float m_spareTossMark = 0.0f;
};
