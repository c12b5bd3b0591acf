#pragma once
// The climbing game's host (CLIMB_GAME_NPC, 293), a town character. When his talk reaches "TriggerClimbGame" the
// game starts: the door layer opens, five platforms carry the players up, and they climb a tower streamed from
// section templates of the same level while the host climbs his rope after them with a lightning bolt. The
// lightning or a fall out of the view loses, reaching the goal above the final section wins; then the scene is
// reset and the host gives the result line and, on a win, the gem reward. A level that lacks the climb points
// or enough sections is logged and the game is declined.
#include <cstdint>
#include <string>

#include "cards/ClimbTower.h"
#include "cinema/TransitionScreenComponent.h"
#include "qzBox.h"
#include "qzEntity.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "towns/NPC.h"

class ClimbGameHud;
class ClimbGameLightning;
class qzAnimComponent;
class qzGameCamera;
class qzSpawnManager;

class ClimbGameNPC : public NPC, public StateListener {
public:
    enum State : int32_t {
        kState_Idle = 0,
        kState_Start = 1,
        kState_Lightning = 2,
        kState_Rise = 3,
        kState_Climb = 4,
        kState_Won = 5,
        kState_End = 6,
        kState_Reset = 7,
        kState_Result = 8,
        kState_Back = 9,
    };
    static constexpr const char* kTrigger = "TriggerClimbGame";
    static constexpr const char* kBank = "NPCs/miniGameOstrel.anb";
    static constexpr const char* kKeyIntro = "minigame_intro_01";
    static constexpr const char* kKeyAgain = "minigame_01";
    static constexpr const char* kKeyYes = "minigame_yes_01";
    static constexpr const char* kKeySuccess = "minigame_success_01";
    static constexpr const char* kKeyOver = "minigame_over_01";
    static constexpr const char* kAchievementName = "SPQ_RiseAndShine";
    static constexpr uint32_t kAchievement = 75;
    static constexpr uint32_t kStartsStat = 10;             // rStats entry
    static constexpr uint32_t kFirstWinFlag = 0x8;         // bit 3 of uDialogueFlags
    static constexpr uint16_t kFirstWinReward = 1700, kWinReward = 200;
    static constexpr uint32_t kMaxMetres = 100;
    static constexpr float kUnitsPerMetre = 7.68f;
    static constexpr int32_t kLightningPlayerState = 65, kFallPlayerState = 66;
    static constexpr uint32_t kPlatforms = 5;
    static constexpr uint32_t kRopePieces = 14;
    static constexpr uint32_t kEdgeWallFlag = 8;
    static constexpr float kDoorOpen = -6.4f, kDoorSpeed = 15.0f;
    static constexpr float kStartHostHeight = 16.8f;
    static constexpr float kHostLead = 1.6f;       // the host climbs only when further below the lowest player
    static constexpr float kHostWaitTime = 2.0f;   // ... and not in the first seconds of the climb

    enum Ending : int32_t { kEnding_None, kEnding_Lightning, kEnding_Fall, kEnding_AllDead, kEnding_Win };

    ClimbGameNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex);
    ~ClimbGameNPC() override;

    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Metres climbed for the height the view has risen: trunc(climbed / 7.68), at most 100.
    static uint32_t Metres(float climbed);
    // The host's climbing speed, 0 while he waits: in the first 2 s or within 1.6 below the lowest player.
    static float HostSpeed(float time, float hostY, float lowestY, bool aheadInView, float progress);
    // The ending an update of the climb reaches, tested in this order: lightning, fall, all dead, win.
    static Ending JudgeEnding(float lowestY, float highestY, float lightningY, float viewBottom, bool allDead,
                              bool finalPlaced, float goal, bool anyGrounded);
    // The gems a result pays; the first win sets its flag.
    static uint16_t Reward(bool won, uint32_t& dialogueFlags);
    // The talk reached the trigger: the game starts unless the level cannot hold it (logged, declined).
    bool TryStart();
    // What stops the game in this level (for the log), empty when it can be played.
    std::string CheckLevel();
    // Builds the objects of a section's template in the climbing column above the view (mirrored in turn).
    void SetupSection(int32_t index);
    // Kills the spawned objects below the view within the column (every one with everything).
    void CullBelowView(bool everything);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    const std::string& GetTalkKey() const { return m_talk.m_overrideKey; }

    int32_t m_doorLayer = -1;
    qzVec3 m_doorOffset;
    qzEntityRef m_platforms[kPlatforms];
    qzBox m_savedBounds;
    float m_hostHeight = kStartHostHeight;
    ClimbGameLightning* m_pLightning = nullptr;
    qzSpawnManager* m_pSpawnManager = nullptr;
    qzVec3 m_loopBottom, m_loopTop;
    ClimbTower m_tower;
    bool m_talked = false;
    bool m_won = false;
    qzAnimComponent* m_pRope[kRopePieces] = {};
    qzGameCamera* m_pCamera = nullptr;
    bool m_bottomBackgroundShown = true, m_topBackgroundShown = true;
    qzSoundEmitter m_sound;
    qzStateMachine m_stateMachine{this};
    TransitionScreenComponent m_transition;
    ClimbGameHud* m_pHud = nullptr;
    Ending m_ending = kEnding_None;
    float m_spawnY = 0.0f;

private:
    tqEnv* Stage() const;
    void UpdateRope();
    void SetHostDepth(float z);
    // The tower's streaming step: the loop shift it asked of the environment this update, else 0.
    float UpdateTower();
    void PinBoundsToViewBottom();
    void WalkPlayerToCentre();
    void UpdateClimb(float dt);
    void EndGame(Ending ending);
    void MoveDoor(float target, float dt);
    void RemovePlatforms();
    void DropLightning();
    bool IsScreenCovered() const;
    void CelebrateFrame();
    float ViewTop() const;
    float ViewBottom() const;
    float ViewHalfHeight() const;
};
