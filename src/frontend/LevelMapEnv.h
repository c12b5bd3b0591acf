#pragma once
// The level map screen: the world map the heroes walk between stages. Its nodes, paths, cloud steps and
// encounters are built from the map level's named points and splines and the save data. (The screen's
// states, menu, labels and HUD come with the front-end screens; this holds what the map is made of.)
#include <cstdint>

#include "frontend/CloudCoverController.h"
#include "frontend/MapSequence.h"
#include "qzEnv.h"
#include "qzHashString.h"
#include "qzList.h"
#include "qzMenuManager.h"
#include "qzVec3.h"
#include "tables/MapEncounterTable.h"

class MapEncounterMarker;
class MapMarker;
class MapNodeItem;
class qzMenuItem;
class qzRenderPass;
class qzSoundEmitter;

class LevelMapEnv : public qzEnv, public qzMenuImplementor {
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
    static constexpr const char* kMapBank = "menus/levelMap.anb";
    static constexpr const char* kLevelPath = "levels/maps/levelMap.lvb";
    static constexpr const char* kLayerPath = "levels/maps/levelMap.ltb";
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
    // The hero markers' banks by character; the sequence they play.
    static constexpr const char* kHeroMarkerBanks[4] = {"menus/tqMapMarker.anb", "menus/pqMapMarker.anb",
                                                        "menus/spqMapMarker.anb", "menus/kqMapMarker.anb"};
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
    ~LevelMapEnv() override;

    // The highest cloud step whose progress bits are all set.
    static int32_t GetCloudStep(uint32_t progressFlags);
    // The item whose first transform lies closest to position in x and y, nearer than maxDistance; on a tie
    // the earlier item in the menu's order.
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
    bool IsInputEnabled() override { return m_state == 0 || m_state == 1 || m_state == -1; }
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

    int32_t m_state = -1;  // -1 while constructing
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
    CloudCoverController m_cloud;
    qzSoundEmitter* m_emitter;

private:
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
