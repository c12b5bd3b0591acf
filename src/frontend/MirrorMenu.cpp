#include "frontend/MirrorMenu.h"

#include "tables/LevelMapStageTable.h"
#include "tables/ObjectType.h"
#include "qzAssert.h"
#include "qzHashString.h"

namespace {
constexpr MirrorStageRow kMirrorStageTable[MirrorMenu::kRows] = {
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

constexpr int32_t kLockedStates[2] = {11, 18};
constexpr int32_t kAllBosses = 8;
}  // namespace

const MirrorStageRow& MirrorMenu::GetRow(int32_t row) {
    QZ_ASSERT(row >= 0 && row < kRows);
    return kMirrorStageTable[row];
}

int32_t MirrorMenu::CountBosses(uint32_t progressFlags) {
    int32_t count = 0;
    for (uint32_t bit = 1; bit <= 8; ++bit) count += (progressFlags >> bit) & 1u;
    return count;
}

bool MirrorMenu::IsCleared(int32_t row, uint32_t progressFlags) {
    const uint32_t bits = GetRow(row).m_progressBit;
    return (progressFlags & bits) == bits;
}

int32_t MirrorMenu::StageCount(bool locked, uint32_t progressFlags) {
    if (locked) return 2;
    if (CountBosses(progressFlags) != kAllBosses) return 9;
    return (progressFlags & kTowerTopBit) ? 11 : 10;
}

int32_t MirrorMenu::ListRows(bool locked, uint32_t progressFlags, int32_t (&rows)[kMaxListed]) {
    const bool allBosses = CountBosses(progressFlags) == kAllBosses;
    int32_t count = 0;
    for (int32_t row = 0; row < kRows; ++row) {
        const int32_t state = kMirrorStageTable[row].m_gameState;
        if (locked && state != kLockedStates[0] && state != kLockedStates[1]) continue;
        if (state == kTowerState && !allBosses) continue;
        if (state == kTowerTopState && !(allBosses && (progressFlags & kTowerTopBit))) continue;
        rows[count++] = row;
    }
    return count;
}

float MirrorMenu::ListItemX(int32_t n, int32_t count) { return float(11 - count) * 1.2f - 13.5f + 2.4f * float(n); }

uint32_t MirrorMenu::NodeKeyOf(int32_t row) {
    const LevelMapStageRow* node = LevelMapStageTable::FindByState(GetRow(row).m_gameState);
    return node ? qzHashString(node->m_nodeName) : 0;
}

int32_t MirrorMenu::InitialRow(bool locked, int32_t remembered, uint32_t previousMapNode, const int32_t* rows,
                               int32_t count) {
    if (count <= 0) return -1;
    int32_t wanted = -1;
    if (remembered >= 0) {
        wanted = remembered;
    } else if (locked) {
        wanted = kLockedSelection;
    } else {
        for (int32_t i = 0; i < count && wanted < 0; ++i) {
            if (NodeKeyOf(rows[i]) == previousMapNode) wanted = rows[i];
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        if (rows[i] == wanted) return wanted;
    }
    return rows[0];
}

int32_t MirrorMenu::ChooseActivationKind(int32_t cutscene, uint32_t progressFlags, int32_t row,
                                         uint32_t dialogueFlags) {
    const int32_t bosses = CountBosses(progressFlags);
    const bool cleared = IsCleared(row, progressFlags);
    if (cutscene == kWhipCutscene) return kActivation_Whip;
    if (bosses == kWhipBossCount && !cleared && !(dialogueFlags & (1u << kWhipDialogueBit))) return kActivation_Whip;
    if (cutscene == kDarkAcolyteCutscene) return kActivation_DarkAcolyte;
    if (bosses == kDarkAcolyteBossCount && !cleared && !(dialogueFlags & (1u << kDarkAcolyteDialogueBit))) {
        return kActivation_DarkAcolyte;
    }
    return kActivation_Warp;
}
