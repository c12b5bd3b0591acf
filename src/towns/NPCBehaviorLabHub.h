#pragma once
// The alchemy lab's hub ("mona"): one scene script on the lab's NPC. At construction it reads the save and the
// game state the alchemist came from, picks one of eleven hub scenes (the first visit, the plain hub, the essence
// machine's introduction, four campfire scenes, the ending's village, campfire and waltz, the catapult return),
// rests the defeated bosses' essences on the machine and requests the scene's first state. Its scene machine's
// states 0..36 run the arrival on pillars, the hub loop with the essence hand-over, research for coins and the
// health potion, the campfires and the ending; the dance machine beats Mona's dances to the music.
// Every character, pillar and essence it made may go before it: each is held by a weak reference.
#include <cstdint>
#include <string>

#include "qzEntity.h"
#include "qzObject.h"
#include "qzSoundEventHandle.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class ItemPickup;
class NPC;
class NPCTalkComponent;
class PlagueEssence;
class Player;
class TransitionPillar;
class qzAnimComponent;
class qzCameraShake;
class qzShapeDraw;
class qzSpawnPoint;
class tqEnv;
struct SaveSlotRecord;

class NPCBehaviorLabHub : public qzComponent {
public:
    static constexpr int32_t kPillarCount = 6;
    static constexpr int32_t kRunnerMax = 15;
    static constexpr int32_t kRunnerScan = 30;
    static constexpr int32_t kBossCount = 8;
    static constexpr uint32_t kFirstTalkBit = 0x80000u, kMachineIntroBit = 0x40000000u;
    static constexpr uint32_t kCampfire5Bit = 0x100000u, kResearchItemBit = 0x800000u;
    static constexpr uint32_t kPercyModeBit = 0x80u;
    static constexpr uint32_t kPandemoniumBit = 0x1000u;
    static constexpr int32_t kResearchItemKind = 66;
    static constexpr uint32_t kMaxHealthUpgrade = 3;
    static constexpr int32_t kDanceAchievement = 61;
    static constexpr const char* kMonaBank = "NPCs/plagueMona.anb";
    static constexpr const char* kPercyBank = "NPCs/percy.anb";
    static constexpr const char* kArcanistBank = "NPCs/arcanist.anb";
    static constexpr const char* kMinionBank = "NPCs/plagueMinion.anb";
    static constexpr const char* kMachinePoint = "essence_machine_idle";
    // The lab's sky: the layer the ending's palettes leave alone beside the potionarium layers.
    static constexpr const char* kSkyLayer = "labSky";

    enum Scene : int32_t {
        kScene_Hub,
        kScene_FirstVisit,
        kScene_MachineIntro,
        kScene_Campfire2,
        kScene_Campfire3,
        kScene_Campfire4,
        kScene_Campfire5,
        kScene_EndingVillage,
        kScene_EndingCampfire,
        kScene_Waltz,
        kScene_Catapult,
    };

    // The bosses in the order of the machine's slots.
    struct BossRow {
        uint32_t type;
        uint32_t bit;
        const char* key;
        const char* percyKey;  // null: the Mona key in Percy mode too
        int32_t states[2];     // the previous game states that bring its campfire; -1 none
    };
    static const BossRow kBosses[kBossCount];

    struct Runner {
        qzEntityRef entity;
        qzVec3 start;
        float delays[3] = {};
        int32_t state = 0;
        uint8_t facingLeft = 0;
        float speed = 0.0f;
    };

    NPCBehaviorLabHub(NPC* npc, NPCTalkComponent* talk, tqEnv* env, qzAnimComponent* sprite);
    ~NPCBehaviorLabHub() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Set-up.
    void ChooseScene();
    void CheckDuplicate();
    void SpawnPercy();
    void SpawnArcanist();
    void SetupCameraRoom();
    static bool IsPotionariumLayer(uint32_t nameHash);
    static bool IsSkyLayer(uint32_t nameHash);
    // Research and shop keys.
    void ChooseShopKey();
    void OpenShopTalk();
    static void UpdateResearchNumber();
    // Arrival, hub loop, hand-over.
    void ReturnToHub();
    void UpdateEssenceHandover();
    static void PresentEssence(PlagueEssence* essence, bool stuck);
    static void RestEssenceOnMachine(PlagueEssence* essence);
    // The dance.
    bool HasDanceTimeCrossed(float t) const { return m_danceClockPrev < t && t <= m_danceClock; }
    void UpdateDance();

    // Controller 0's action, read whether or not the player's input is on.
    static float PadValue(const char* action);
    static float PadHeld(const char* action);
    // Where the machine keeps a boss's essence.
    qzVec3 MachineSlotPoint(int32_t slot) const;
    bool PercyMode() const;
    float RevisitMark() const;
    NPC* Percy() const;
    NPC* Arcanist() const;
    PlagueEssence* Essence() const;
    PlagueEssence* LastEssence() const;
    TransitionPillar* Pillar(int32_t i) const;
    qzStateMachine& SceneMachine() { return m_scene; }
    qzStateMachine& DanceMachine() { return m_dance; }
    int32_t RunnerCount() const { return m_runnerCount; }

    // Links.
    NPC* m_npc;
    NPCTalkComponent* m_talk;
    tqEnv* m_env;
    qzAnimComponent* m_sprite;
    qzSpawnPoint* m_spawnPoint;
    // Props.
    qzAnimComponent* m_table = nullptr;
    qzAnimComponent* m_lever = nullptr;
    qzAnimComponent* m_researchEffect = nullptr;
    qzAnimComponent* m_exclamation = nullptr;
    qzAnimComponent* m_bottle = nullptr;
    qzAnimComponent* m_theEnd = nullptr;
    qzShapeDraw* m_flash = nullptr;
    // Scene.
    int32_t m_hubScene = kScene_Hub;
    std::string m_sceneKey;
    std::string m_campfireKey;  // the deferred boss-topic talk
    uint32_t m_campfireBoss = 0;
    uint32_t m_pendingBit = 0;
    uint8_t m_essenceToPresent = 0;
    int32_t m_resumeState = 1;
    qzVec3 m_home;
    qzVec3 m_roomMin, m_roomMax;  // the camera room box of the set-up (corners)
    // Characters and objects, weak.
    qzEntityRef m_percy, m_arcanist, m_chester, m_double;
    qzEntityRef m_minions[2];
    float m_minionDelay[2] = {};
    Runner m_runners[kRunnerMax];
    int32_t m_runnerCount = 0;
    uint8_t m_runnerOverflowLogged = 0;
    qzEntityRef m_pillars[kPillarCount];
    qzEntityRef m_essence, m_lastEssence, m_researchItem;
    // Timers and counters.
    float m_dt = 0.0f;
    float m_settleTime = 0.0f;
    int32_t m_talkDoneCounter = 0;
    uint8_t m_skip = 0;
    float m_skipAccumulator = 0.0f;
    float m_coinTimer = 0.0f;
    uint8_t m_coinCount = 0;
    float m_flashTimer = 0.0f;
    int32_t m_flashCount = 0;
    float m_mashTimer = 0.0f;
    float m_pulseTimer = 0.0f;
    int32_t m_stuckAttempt = 0;
    int32_t m_stuckPress = 0;
    float m_holdAccumulator = 0.0f;
    float m_scratch = 0.0f;
    float m_potionTimer = 0.0f;
    float m_spinTimer = 0.0f;
    int32_t m_fadeStep = 0;
    float m_fadeTimer = 0.0f;
    float m_castleJitter = 0.0f;
    qzSoundEventHandle m_rumble;
    qzCameraShake* m_endingShake = nullptr;
    // Tweens.
    qzTween m_cameraTween, m_cameraTween2, m_fogTween, m_castleTween, m_volumeTween, m_danceTween;
    qzVec3 m_tweenFrom, m_tweenTo;
    // Flags.
    uint8_t m_above = 0;
    uint8_t m_layersHidden = 0;
    uint8_t m_duplicateCheck = 1;
    uint8_t m_talkStarted = 0;
    uint8_t m_percyWalkingIn = 0;
    uint8_t m_leverReturn = 0;
    uint8_t m_runBackMona = 0, m_runBackPlague = 0, m_percyJump = 0, m_percyLeave = 0;
    uint8_t m_essenceCreated = 0;
    uint8_t m_achievement = 0;
    uint8_t m_arrivalDone = 0;
    uint8_t m_sixthTalkStarted = 0;
    // Dance.
    float m_danceClock = 0.0f, m_danceClockPrev = 0.0f, m_clockOffset = 0.0f;
    float m_beatsPerSecond = 3.0f;
    float m_sinceBeat = 0.0f;
    int32_t m_beats = 0, m_halfBeats = 0;
    int32_t m_step = 0, m_stepSub = 0;
    float m_stepEnd = 0.0f;
    int32_t m_nextDance = -1, m_beatsLeft = 0;

private:
    // The states, by part of the scene.
    void RunState(int32_t state, float t);
    void UpdateArrival();
    void UpdateHubLoop();
    void UpdateWalkUp(int32_t state);
    void UpdateSceneTalk();
    void UpdateLever(int32_t state, float t);
    void UpdateDescent();
    void UpdateDescentSettle();
    void UpdateAfterScene();
    void UpdateTail();
    void UpdateResearch();
    void UpdateFinalResearch();
    void UpdatePotionWait();
    void UpdatePotion();
    void UpdateCampfire2(int32_t state);
    void UpdateCampfire3(int32_t state);
    void UpdateCampfire4(int32_t state);
    void UpdateCampfireEnd();
    void UpdateCampfire5(int32_t state);
    void UpdateEndingVillage();
    void UpdateEndingCampfire(int32_t state);
    void UpdateWaltz();
    void RunDanceState(int32_t state);
    void EnterDanceStep();
    void Sway();
    // Helpers.
    void Request(int32_t state);
    bool Entry() const { return m_scene.m_framesInState <= 1; }
    bool At(float t) const { return m_scene.HasStateTimeCrossed(t); }
    // Six pillars across the view, pillar 2 carrying player 0 (moved onto it when placeHero), pillar 1 the hub.
    void SpawnPillars(float yAbove, float xFromLeft, uint32_t curve, float dMin, float dMax, const float* rise,
                      float shake, bool carryHub, bool placeHero);
    // Back from a ride: standing, colliding and falling as its class does.
    static void FreeHero(Player* player);
    void StartRumble();
    bool AnyPillarMoving() const;
    void KillPillars(int32_t keep = -1);
    void MakeCoin(int32_t state);
    void PlaceRunners();
    void UpdateRunners();
    void ShowLever();
    bool HubEffectEnded() const;
    void FlashView(uint32_t colour);
    void PlaceSky();
    void PaintLayers(uint32_t swap);
    qzAnimComponent* Holder() const;
    qzVec3 PlayerPresentPoint(const Player* player) const;
    NPC* MakeCharacter(const char* bank, const qzVec3& at, uint32_t type);
    void StartTalk(const std::string& key);
    void StartDeferred(bool markTalking);

    qzStateMachine m_scene;
    qzStateMachine m_dance;
};
