#pragma once
// The level map screen (state 189): the world map the heroes walk between stages. Its nodes, paths, cloud
// steps and encounters are built from the map level's named points and splines and the save data; its states
// walk the heroes, reveal what the last stage opened, save, and leave for the chosen node or encounter.
#include <cstdint>

#include "frontend/CloudCoverController.h"
#include "frontend/MapSequence.h"
#include "qzEnv.h"
#include "qzHashString.h"
#include "qzList.h"
#include "qzMenuManager.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"
#include "tables/MapEncounterTable.h"

class CollectionCounter;
class CoopPrompt;
class HealthHUD;
class MapEncounterMarker;
class MapMarker;
class MapNodeItem;
class MessagePrompt;
class PauseMenu;
class qzAnimComponent;
class qzAnimInstanced;
class qzGameCamera;
class qzMenuItem;
class qzTextComponent;
class qzTexture;
class qzRenderPass;
class qzSoundEmitter;

class LevelMapEnv : public qzEnv, public qzMenuImplementor, public StateListener {
public:
    struct CoverRow {
        uint32_t m_nameHash;  // of the map node that places the cover
        int32_t m_value;      // the progress bits that move the cloud on to this step
    };
    static constexpr uint32_t kCloudSteps = 5;
    static constexpr CoverRow s_coverTable[kCloudSteps] = {
        {qzHashStringConst("cover_0"), 0},   {qzHashStringConst("cover_1"), 1},   {qzHashStringConst("cover_2"), 131},
        {qzHashStringConst("cover_3"), 187}, {qzHashStringConst("cover_4"), 511},
    };
    // The screen's states.
    enum State : int32_t {
        kState_Idle = 0,
        kState_Walking = 1,
        kState_Encounters = 2,
        kState_Save = 3,
        kState_Leaving = 4,
        kState_RevealPause = 6,
        kState_Reveal = 7,
        kState_PanOut = 8,
        kState_RevealAtTarget = 9,
        kState_PanBack = 10,
        kState_Touched = 11,
        kState_EncounterWon = 12,
        kState_Retreat = 13,
    };
    // Layout items by key.
    enum Key : int32_t { kKey_CoinIcon = 3, kKey_Money = 4, kKey_MealReminder = 5, kKey_SongReminder = 6 };
    static constexpr int32_t kMusicScene = 2;
    static constexpr int32_t kMusic = 33;
    static constexpr int32_t kMusicAllCleared = 34;
    static constexpr uint32_t kAllStagesCleared = 0x1FF;
    static constexpr int32_t kInfoMessage = 11;
    static constexpr int32_t kInfoToggledMessage = 12;
    static constexpr float kInfoDelay = 3.0f;  // seconds in the idle state before the box shows itself
    static constexpr float kPanSkip = 4.8f;    // a pan no longer than this is not made
    static constexpr float kTouchRange = 0.6f;
    // The reminders' palettes in the first and second half of every second.
    static constexpr int32_t kMealPaletteOn = 157, kMealPaletteOff = 156;
    static constexpr int32_t kSongPaletteOn = 154, kSongPaletteOff = 151;
    static constexpr const char* kLayout = "menus/levelMap.mnb";
    static constexpr const char* kLayoutGroup = "base";
    static constexpr const char* kPak = "level_map.pak";
    static constexpr const char* kHudBank = "HUD/HUD.anb";
    // The string keys the screen reads, for the fixture kit.
    static constexpr const char* kStringKeys[] = {"map_stage", "map_boss", "map_clear", "plq_map_plagueostrel_lockbeat"};
    static constexpr const char* kMapBank = "menus/levelMap.anb";
    static constexpr const char* kLevelPath = "levels/maps/levelMap.lvb";
    static constexpr const char* kLayerPath = "levels/maps/levelMap.ltb";
    static constexpr const char* kVisitorPak = "demo_level_map.pak";
    static constexpr const char* kVisitorLevelPath = "levels/maps/levelMapDemo.lvb";
    static constexpr const char* kVisitorLayerPath = "levels/maps/levelMapDemo.ltb";
    static constexpr const char* kPathsLayer = "PATHS";
    static constexpr const char* kSpecialPathsLayer = "PATHS_SP";
    static constexpr const char* kCloudLayer = "cloudcover";
    // Every sequence of the map bank the screen plays: the node looks (the stage rows' node sequences among
    // them), the path piece, the battle notice and the encounter markers.
    static constexpr const char* kMapSequences[] = {
        "node", "nodeLevelComplete", "nodeLevelCompletePlague", "nodeLevelCompleteVorozer",
        "nodeLevelCompleteNoReturn", "stageAlchemyLab", "stageZavodudov", "stageFlyingMachine", "stageLostCity",
        "stageIronWhale", "stageTinkerTower", "stageVillageOfDeath", "stageStrandedShip", "nodeTower",
        "nodeEnchantress", "nodeLock", "nodeEvent", "nodeDumbril", "nodeHallOfChamps", "nodeVillage",
        "nodeVillage2", "nodeCatapult", "nodeRelicChallenge", "enchantressPath", "notifyBattle", "enemyMarker",
        "bonusMarker", "blackOstrelMarker", "kestrinMarker", "zubazMarker", "boltMarker",
    };
    // The sequence the hero markers play (their banks: MapMarker::GetHeroLook).
    static constexpr const char* kHeroMarkerSequence = "idle";
    static constexpr uint32_t kMaxPlayers = 4;
    static constexpr uint32_t kMaxLiveMarkers = 9;
    static constexpr float kHeroSpacing = 1.5f;
    static constexpr float kHeroOffsetX = 0.75f;  // heroes and encounter markers stand right of their node
    static constexpr float kPathNodeRange = 5.0f;
    static constexpr float kSavedMarkerRange = 1.5f;

    // Name codes the map tests.
    static constexpr uint32_t kNameCode_Visitor = 232;
    static constexpr uint32_t kNameCode_VisitorStart = 391;
    static constexpr uint32_t kNameCode_NoEncounters = 95;
    static constexpr uint32_t kNameCode_NoCloud = 69;

    // Reads the save and the session, loads the map's layers and level and builds the map.
    LevelMapEnv();
    // Gives the gameplay passes their own camera back.
    ~LevelMapEnv() override;
    void Update(float dt) override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Rebuilds the labels, portrait and information box for the selected node.
    void RefreshSelectionInfo();

    // The highest cloud step whose progress bits are all set.
    static int32_t GetCloudStep(uint32_t progressFlags);
    // The map item (no layout item) whose first transform lies closest to position in x and y, nearer than
    // maxDistance; on a tie the earlier item in the menu's order.
    static qzMenuItem* FindNearestNode(const qzMenuManager& menu, const qzVec3& position, float maxDistance);
    // Whether a path whose direction has this x joins its nodes left and right rather than up and down.
    static bool IsHorizontalLink(float directionX);

    // 0 open, 1 opened by this visit, 2 locked, against the progress on entry.
    int32_t GetMilestoneState(uint32_t key) const;
    MapNodeItem* FindNodeItem(const char* name) const;
    MapNodeItem* FindNodeByKey(uint32_t key) const;
    void BuildNodes();
    void BuildPaths();
    // The cloud at the step the progress on entry reached, or queued to slide on to the new step.
    void PlaceCloud();
    void SpawnEncounters();
    void StoreEncounterMarkers();

    void CreateHeroMarker(uint32_t index);
    void PlaceHeroMarkers(float x, float y, float z);
    void WalkHeroMarkers(float x, float y, float z);
    void StartOtherHeroMarkers();

    // Construction places the heroes on the chosen node.
    void OnSelectionChanged(int32_t key) override;
    // Input reaches the menu while idle, walking or constructing.
    bool IsInputEnabled() override {
        const int32_t state = GetState();
        return state == kState_Idle || state == kState_Walking || state == -1;
    }
    // Refuses moving on from an unfinished stage, an unopened town or a lock (the heroes bump), except back to
    // the previous node.
    bool CanSelect(int32_t fromKey, int32_t toKey) override;
    void OnUnlinkedDirection(int32_t dir) override;
    // Enters the node's game state, or refuses a finished event.
    void OnAccept(int32_t key) override;
    // Saves (not for a visitor) and requests the state with the map's transitions.
    void GoToState(int32_t state);

    qzMenuManager* GetMenu() const { return m_menu; }
    const MapSequenceQueue& GetRevealQueue() const { return m_revealQueue; }
    const qzList<MapEncounterMarker>& GetLiveMarkers() const { return m_liveMarkers; }
    const MapEncounterRecord& GetRecord(uint32_t index) const { return m_records[index]; }

    qzStateMachine m_stateMachine{this};  // in state -1 while constructing
    uint32_t m_playerCount = 1;
    uint32_t m_playerType = 0;
    uint32_t m_progressSnapshot = 0;
    uint32_t m_newProgressBits = 0;
    int32_t m_enteredEncounter = 0;
    int32_t m_lastState = 0;  // of the session on entry
    uint32_t m_previousNodeKey = 0;
    uint32_t m_selectedRow = 0;
    int32_t m_selectedNodeState = 0;
    float m_pathLayerDepth = 0.0f;
    int32_t m_cloudLayer = -1;
    qzVec3 m_cloudSteps[kCloudSteps] = {};
    qzVec3 m_panTarget{0.0f, 0.0f, 0.0f};
    MapMarker* m_heroMarkers[kMaxPlayers] = {};
    qzVec3 m_panStart{0.0f, 0.0f, 0.0f};
    qzTween m_pan;
    MapEncounterMarker* m_touched = nullptr;
    uint32_t m_queueSnapshot = 0;
    bool m_musicPaused = false;
    bool m_infoAvailable = false;
    bool m_infoToggled = false;
    float m_infoTimer = 0.0f;  // seconds
    float m_blinkClock = 0.0f;  // seconds
    int32_t m_reminderPalettes[2] = {kMealPaletteOn, kSongPaletteOn};  // meal ticket, song scroll
    float m_lastDt = 0.0f;
    int32_t m_language = 0;
    qzVec3 m_stageLabelHome{0.0f, 0.0f, 0.0f};
    CloudCoverController m_cloud;
    qzSoundEmitter* m_emitter;
    qzTextComponent* m_stageLabel = nullptr;
    qzTextComponent* m_bossLabel = nullptr;
    qzMenuItem* m_bossLabelItem = nullptr;
    CollectionCounter* m_counter = nullptr;  // built first of the interface: never null after construction
    MessagePrompt* m_infoBox = nullptr;
    qzAnimComponent* m_heroPortrait = nullptr;
    qzAnimComponent* m_bossPortrait = nullptr;
    qzAnimInstanced* m_hudAnim = nullptr;
    HealthHUD* m_health = nullptr;
    qzMenuItem* m_mealReminder = nullptr;
    qzMenuItem* m_songReminder = nullptr;
    PauseMenu* m_pauseMenu = nullptr;
    CoopPrompt* m_coopPrompt = nullptr;

private:
    void BuildInterface();
    void BuildLabels();
    void StartFirstState();
    void UpdateInfoBox();
    void CheckLanguage();
    void UpdateReminders(float dt);
    void UpdateCoopPrompt(float dt);
    qzTexture* HeroPalette() const;
    // Every frame of states 8 and 10: the camera eases towards the pan target from start on.
    void UpdatePan(float start, int32_t next);
    void StartPan(bool back);
    void TouchTest();
    qzVec3 HeroesCentre() const;
    bool IsPauseMenuOpen() const;
    void Request(int32_t state) { m_stateMachine.RequestState(state); }
    const char* Text(const char* key) const;
    void SetLabel(qzTextComponent* label, const char* text);
    bool IsNameCodeActive(uint32_t code) const;
    bool HeroesWalking() const;
    // Marker i stands this far from the heroes' place, the group centred on it.
    float HeroOffset(uint32_t index) const;
    void BumpHeroes(const qzVec3& direction, bool unlessBumping);
    // The node the record's marker goes to, or null to skip the record (an alchemist's shared node in shared).
    MapNodeItem* EncounterNode(const MapEncounterRecord& record, MapNodeItem** shared) const;
    MapEncounterMarker* CreateEncounterMarker(uint32_t record, const qzVec3& at);
    bool HasLiveMarker(uint32_t record) const;
    qzRenderPass* Pass() const;

    MapEncounterRecord m_records[MapEncounterTable::kRecords];
    qzMenuManager* m_menu;
    MapSequenceQueue m_revealQueue;
    qzList<MapEncounterMarker> m_liveMarkers;
};
