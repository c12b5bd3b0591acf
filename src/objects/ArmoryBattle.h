#pragma once
// The armory stage's wave battle (ARMORY_BATTLE, 199): townsfolk flee, armoured onlookers walk in and cheer,
// the hero is walked to its mark, then four waves of guards come from the two side markers while the hero is
// walled into the screen. After the last wave the hero poses, the ship rises with townsfolk on deck and sails
// off, and the stage goes back to play with the after-battle characters shown. The save's `armory` flag and the
// session's arrival value say where a visit starts: the intro, the fight after a death, or the finished state.
#include <cstdint>

#include "objects/WaveDesc.h"
#include "objects/WaveSpawnDesc.h"
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class NPC;
class WaveSpawner;

class ArmoryBattle : public LevelObject, public StateListener {
public:
    static constexpr int32_t kWaveTypeCount = 4;
    static constexpr int32_t kSpawnDescCount = 7;
    static constexpr int32_t kTownsfolkCount = 10;
    static constexpr int32_t kMaxOnlookers = 16;
    static constexpr int32_t kSweepLimit = 30;
    static constexpr uint32_t kArmoryFlag = 0x20000000u;  // in the save slot's uDialogueFlags
    enum Arrival : int32_t { kArrival_Normal = 0, kArrival_Fling = 1, kArrival_Resume = 2, kArrival_Finished = 3,
                             kArrival_Warp = 5 };
    enum State : int32_t {
        kState_Idle = 0, kState_Flee = 7, kState_FightReady = 8, kState_Fight = 9, kState_Victory = 10,
        kState_Minions = 11, kState_ShipRises = 12, kState_ShipLeaves = 13, kState_ShipGone = 14,
        kState_Outro = 15, kState_Done = 16,
    };
    static constexpr int32_t kCheatSkipScene = 19;  // the console's "cutscene" value that ends the fight at once
    static constexpr int32_t kFightMusic = 533, kAfterMusic = 65;
    static constexpr int32_t kMinionSound = 194, kRumbleSound = 436, kShipSound = 721, kShipGoneSound = 435;
    static constexpr int32_t kBossState = 16;
    static constexpr float kBossLift = 2.4f;
    static constexpr float kDeckHeight = 22.4f;
    static constexpr float kWallExtent = 500.0f, kWallThickness = 8.0f;
    static constexpr float kRespawnDrop = 1.2f;

    struct SpawnRow {
        int32_t objectType;
        bool rightMarker;  // "marker_lr", else "marker_ll"
        float sizeX;       // the guard's facing
    };
    static const SpawnRow kSpawnRows[kSpawnDescCount];
    // The descriptors of each wave in spawn order, ended by -1.
    static constexpr int32_t kWaveRows[kWaveTypeCount][5] = {{0, 1, -1}, {4, 5, 2, 3, -1}, {0, 1, 2, 3, -1}, {6, 4, 5, -1}};
    static constexpr const char* kTownsfolkBanks[kTownsfolkCount] = {
        "NPCs/toader.anb", "NPCs/shoresman.anb", "NPCs/pippin.anb", "NPCs/genericOstrel.anb", "NPCs/maiden.anb",
        "NPCs/tunic.anb",  "NPCs/bagFella.anb",  "NPCs/peacock.anb", "NPCs/mushroom.anb",     "NPCs/leoGrands.anb"};
    static constexpr const char* kOnlookerBank = "NPCs/genericOstrel.anb";
    static constexpr int32_t kShipLayerCount = 9;
    static constexpr const char* kShipLayers[kShipLayerCount] = {
        "PF_SHIP", "PF_BGClose_SHIP", "CLOSE_HOUSES_SHIP", "PFMG_SHIP", "PF_BG1_SHIP", "PF_BG2_SHIP", "PF_BG3_SHIP",
        "LADDER", "LADDER_HIDE"};

    ArmoryBattle(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size, int32_t nodeParam);
    ~ArmoryBattle() override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    static void OnWavesDone(void* battle);
    // Stores wave number `count` from the descriptor numbers (ended by -1) and counts it; a fifth stops.
    void AddWaveType(int32_t& count, const int32_t* rows);
    int32_t GetState() const { return m_stateMachine.GetState(); }

    struct Group {
        NPC* members[kMaxOnlookers] = {};
        qzVec3 velocity[kMaxOnlookers];
        int32_t count = 0;
    };

    NPC* m_townsfolk[kTownsfolkCount] = {};
    qzVec3 m_townsfolkVelocity[kTownsfolkCount];
    float m_deckTimer[kTownsfolkCount] = {};
    Group m_leftOnlookers;
    Group m_rightOnlookers;
    WaveSpawnDesc m_spawnDescs[kSpawnDescCount];
    WaveDesc m_waves[kWaveTypeCount];
    float m_deckLeftBound = 0.0f;
    bool m_fanfarePlayed = false;
    bool m_dialogue3Started = false;
    qzVec3 m_shipVelocity;
    int32_t m_nodeParam;
    qzBox m_area;
    qzStateMachine m_stateMachine;
    qzSoundEmitter m_sound;
    qzTween m_cameraTween;
    qzVec3 m_cameraFrom;
    qzVec3 m_cameraTo;
    // Reads the wave records of this battle: never culled, it ends with its waves or with the battle.
    WaveSpawner* GetWaveSpawner() const;
    qzEntityRef m_waveSpawner;
    bool m_dialogue2Started = false;
    int32_t m_shipLayers[kShipLayerCount];  // looked up once; a missing one is skipped

private:
    enum class Show { Hide, All, AllButShip };
    void Then(int32_t state);
    bool ArmoryWon() const;
    void SetArmoryWon();
    void FillWaves();
    // The level's NPCs: after-battle ones shown or hidden by the rule, the others sent away for good.
    void SweepNPCs(Show rule);
    void SwitchCollision(const char* name, uint32_t category);
    void SetShipLayersVisible(bool visible);
    void EnablePasserbyRect();
    NPC* MakeNPC(const char* bank, const qzVec3& at, const char* sequence, float rate);
    void MakeTownsfolk();
    void MakeOnlookers(Group& group, bool left, bool nearCamera);
    void Cheer(Group& group);
    void MoveTownsfolk(float dt);
    void MoveOnlookers(Group& group, float sign, bool leaving, float dt);
    void RemoveGroup(Group& group);
    void MakeDeckSpectators();
    void MoveDeckSpectators(float dt);
    void StartCameraPan(const qzVec3& from, const qzVec3& to);
    void UpdateCameraPan(float dt);
    void StartDialogue(const char* key);
    bool DialogueDone() const;
    void StoreRespawn();
    void PlayMusic(int32_t id);
    void SpawnBoss();
    void SpawnMinions();
    void UpdateWalkToMark();
    qzVec3 NamedPoint(const char* name) const;
};
