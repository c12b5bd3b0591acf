#pragma once
// The level map screen. (Its screen comes with the front-end screens; its tables and the queries over its
// node items are here.)
#include <cstdint>

#include "qzHashString.h"
#include "qzVec3.h"

class qzMenuItem;
class qzMenuManager;

class LevelMapEnv {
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

    // The highest cloud step whose progress bits are all set.
    static int32_t GetCloudStep(uint32_t progressFlags);
    // The item whose first transform lies closest to position in x and y, nearer than maxDistance; on a tie
    // the earlier item in the menu's order.
    static qzMenuItem* FindNearestNode(const qzMenuManager& menu, const qzVec3& position, float maxDistance);
    // Whether a path whose direction has this x joins its nodes left and right rather than up and down.
    static bool IsHorizontalLink(float directionX);
};
