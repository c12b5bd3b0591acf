#pragma once
// Built by the object factory for TOWER_HUB_CURIO (309): the skull-headed keeper of the reaper's tower hub. He
// sells the reaper's curios; a purchase (or the console's "curioChallenge") takes him and the reaper into that
// curio's challenge room through a warp. He also takes the gold skulls for money. The running challenge lives in
// the session (co-op record 0's word 4: -1 none, 0..12 a challenge, -2 won, -3 / -4 a dance finished), the kind
// of the last respawn in the respawn record's facing word.
#include <cstdint>

#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzSoundEventHandle.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"
#include "towns/NPC.h"

class Player;
class SkeletonDancer;
class qzConsoleCommand;
struct qzBox;
class qzPhysicsCharacter;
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
    static constexpr float kDepthBack = 1.8f;  // the keeper's and the bride's usual draw depth

    static constexpr uint32_t kBloodSkullsToReunite = 80;
    static constexpr int32_t kMusicChallenge = 641, kMusicReturn = 632, kMusicDance = 638;
    static constexpr int32_t kDancerCount = 6, kSkullRows = 44;
    static constexpr int32_t kDebrisSpinningSkull = 80, kDebrisBloodSkull = 79;
    static constexpr const char* kBrideBank = "NPCs/skullBride.anb";
    static constexpr const char* kSkullLayer = "skulls1";

    enum State : int32_t {
        kState_Hub = 0,
        kState_SkullReturn = 1,
        kState_Toss = 2,
        kState_Revive = 3,
        kState_Offer = 4,
        kState_JumpIn = 5,
        kState_HiddenArrival = 6,
        kState_ChallengeStart = 7,
        kState_WalkOff = 8,
        kState_Challenge = 9,
        kState_Won = 10,
        kState_DanceIntro = 11,
        kState_Dance = 12,
        kState_DanceOutro = 13,
        kState_ArmorArrival = 14,
        kState_ArmorTalk = 15,
        kState_ArmorGranted = 16,
        kState_ReturnHidden = 17,
        kState_ReturnPop = 18,
        kState_BackAtHub = 19,
        kState_Warp = 20,
        kState_EndingWalk = 21,
        kState_EndingCross = 22,
        kState_EndingJump = 23,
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

    // The skull bride beside him, once: a plain town character under the level root.
    void SpawnBride();
    // Every skull-pile tile ("skulls1", among the first 20 tiles) jiggles or rests.
    void SetSkullPileJiggle(bool on);
    // Marks dead the absorb orbs left under the level root (at most 20).
    void ClearAbsorbOrbs();
    // One step of the dance to music 638: beats, phases and their moves.
    void UpdateDance(float dt);
    // The same at a given music position (seconds): the dance's clock is the music's.
    void StepDance(float musicSeconds, float dt);
    // The skull rain and the skeleton dancers' arrival.
    void UpdateDanceShow(float dt);
    void ResetDanceShow();
    int32_t GetDancePhase() const { return m_dancePhase; }
    NPC* GetBride() const { return static_cast<NPC*>(m_bride.Get()); }
    SkeletonDancer* GetDancer(int32_t slot) const;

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
    float m_walkTimer = 0.0f;
    qzVec3 m_walkStart;
    int32_t m_armorLine = 0;
    qzEntityRef m_bride;  // deleted by the level root; the keeper only marks her dead
    qzPhysicsCharacter* m_brideBody = nullptr;
    uint8_t m_reuniteStarted = 0;
    qzTween m_tween;
    qzVec3 m_tweenFrom, m_tweenTo;
    // The dance show: the skeletons may be culled before the keeper, so they are weak.
    qzEntityRef m_dancers[kDancerCount];
    int32_t m_dancersCome = 0;
    float m_dancerTimer = 0.5f;
    int32_t m_skullRowsFallen = 0;
    int8_t m_skullJiggle = -1;  // the pile's look last asked for (-1: none yet); the toss asks every frame
    float m_rainTimer = 0.0f;
    // The dance clock.
    qzSoundEventHandle m_music;
    float m_musicPosition = 0.0f, m_previousPosition = 0.0f, m_startOffset = 0.0f, m_beatOffset = 0.0f;
    int32_t m_dancePhase = -1;
    int32_t m_beats = 0;
    float m_sway = 0.0f, m_swayDirection = 1.0f;

private:
    SaveSlotRecord& Record() const;
    void Play(const char* sequence, int32_t loops = -1, float speed = 1.0f);
    // Plays a sequence from its first frame unless it is already the one playing.
    void PlayOnce(const char* sequence, int32_t loops = -1);
    bool Playing(const char* sequence) const;
    bool Ended() const;
    bool Reunited() const;
    void PlaceAt(const qzVec3& at);
    void SetSpeedX(float x);
    void SetSpeedY(float y);
    float SpeedY() const;
    bool OnGround() const;
    void ClampFall();
    void SetDepth(float depth);
    void Sink(float amount);
    void Show(bool visible);
    // The bride's own moves (nothing without her).
    void BridePlay(const char* sequence, int32_t loops = -1, bool once = false);
    bool BridePlaying(const char* sequence) const;
    bool BrideEnded() const;
    void BridePlace(const qzVec3& at);
    void BrideVelocity(float x, float y, bool keepY = false);
    void BrideDepth(float depth);
    void BrideFilter(uint32_t category, uint32_t mask);
    qzVec3 CameraBoxTop() const;
    const qzBox* CameraBox() const;
    void TossSkulls();
    void Land();
    void DropIn(Player* player);
    void SpawnSkullPieces(const qzVec3& at);
    void EnterState(int32_t state, Player* player);
    void UpdateState(int32_t state, float dt, Player* player);
    void UpdateWarp(float dt, Player* player);
    void EnterDancePhase(int32_t phase);
    void ExitDancePhase(int32_t phase);
    void MoveDancePhase(int32_t phase, bool beat, float dt);
    void DanceByBeats(bool keeper);
    void DeleteTransitions();
    float& TossMark();
    float m_spareTossMark = 0.0f;
};
