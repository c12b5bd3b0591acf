#pragma once
// The stages the magic mirror can send the hero to, in the mirror's order (the fixture kit reads the keys too).
#include <cstdint>

#include "tables/ObjectType.h"

struct MirrorStageRow {
    int32_t m_gameState;
    uint8_t m_article;  // 1: the confirmation names the stage with "the"
    const char* m_bossNameKey;
    const char* m_stageNameKey;
    const char* m_mapSequence;  // of "menus/levelMap.anb"
    const char* m_portraitBank;  // null: none
    const char* m_infoKey;
    const char* m_bustBank;  // null: none
    int32_t m_bustPalette;
    uint32_t m_progressBit;  // in uProgressFlags; cleared when all its bits are set
    int32_t m_bossType;      // ObjectType, 0 for none
};

inline constexpr int32_t kMirrorStageRows = 11;
// Shown under a cleared stage's name in place of its boss.
inline constexpr const char kMirrorClearKey[] = "map_clear";
struct MirrorStageTable {
    static constexpr MirrorStageRow kRows[kMirrorStageRows] = {
        {13, 0, "mmap_bolt", "mmap_village", "stageVillageOfDeath", "dialogue/charPortraitBolt.anb",
         "mirror_info_lichyard", "menus/mirrorChar/tmBolt.anb", 571, 128, OBJECTTYPE_BOLT_BOSS},
        {17, 1, "mmap_tinkerostrel", "mmap_clockwork", "stageTinkerTower", "dialogue/charPortraitTiQ.anb",
         "mirror_info_clockwork", "menus/mirrorChar/tmTinkerOstrel.anb", 579, 64, OBJECTTYPE_TINKER_OSTREL_BOSS},
        {12, 0, "mmap_kingostrel", "mmap_zavodudov", "stageZavodudov", "dialogue/charPortraitKQ.anb",
         "mirror_info_zavodudov", "menus/mirrorChar/tmKingOstrel.anb", 573, 2, OBJECTTYPE_KING_OSTREL_BOSS},
        {18, 1, "mmap_polarostrel", "mmap_ship", "stageStrandedShip", "dialogue/charPortraitsPoQ.anb",
         "mirror_info_strandedship", "menus/mirrorChar/tmPolarOstrel.anb", 576, 256, OBJECTTYPE_POLAR_OSTREL_BOSS},
        {11, 1, "mmap_blackostrel", "mmap_plains", "stageAlchemyLab", "dialogue/charPortraitBQ.anb",
         "mirror_info_plains", "menus/mirrorChar/tmBlackOstrel.anb", 572, 1, OBJECTTYPE_BLACK_OSTREL_BOSS},
        {20, 1, "mmap_unknown", "mmap_tower1", "nodeTower", nullptr, "mirror_info_tower1", nullptr, 0, 512, 0},
        {22, 1, "mmap_unknown", "mmap_tower4", "nodeEnchantress", "dialogue/charPortraitE.anb", "mirror_info_tower4",
         nullptr, 0, 2048, 0},
        {14, 1, "mmap_plagueostrel", "mmap_lab", "stageAlchemyLab", "dialogue/charPortraitsPlQ.anb",
         "mirror_info_alchemylab", "menus/mirrorChar/tmPlagueOstrel.anb", 575, 32, OBJECTTYPE_PLAGUE_OSTREL_BOSS},
        {16, 1, "mmap_moleostrel", "mmap_lost", "stageLostCity", "dialogue/charPortraitMQ.anb", "mirror_info_lostcity",
         "menus/mirrorChar/tmMoleOstrel.anb", 574, 8, OBJECTTYPE_MOLE_OSTREL_BOSS},
        {15, 1, "mmap_treasureostrel", "mmap_whale", "stageIronWhale", "dialogue/charPortraitsTrQ.anb",
         "mirror_info_ironwhale", "menus/mirrorChar/tmTreasureOstrel.anb", 580, 16, OBJECTTYPE_TREASURE_OSTREL_BOSS},
        {19, 1, "mmap_propellerostrel", "mmap_flying", "stageFlyingMachine", "dialogue/charPortraitsPrQ.anb",
         "mirror_info_flyingmachine", "menus/mirrorChar/tmPropellerOstrel.anb", 577, 4, OBJECTTYPE_PROPELLER_OSTREL_BOSS},
    };
};
