#pragma once
// The magic mirror's stage choice in the hub: the stages the active save may enter, the one to select when
// the mirror opens, where each listed stage stands, and how the mirror's activation ends (a warp, or a boss
// ambushing the hero in the hub). The menu's windows, dialogues and activation are not built yet: these are the
// rules they are to read.
#include <cstdint>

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

class MirrorMenu {
public:
    static constexpr int32_t kRows = 11;
    static constexpr int32_t kMaxListed = kRows;
    static constexpr uint32_t kLockedNameCode = 394;
    static constexpr int32_t kLockedSelection = 4;
    static constexpr int32_t kTowerState = 20, kTowerTopState = 22;
    static constexpr uint32_t kTowerTopBit = 1u << 9;
    static constexpr int32_t kDarkAcolyteBossCount = 3, kWhipBossCount = 6;
    static constexpr uint32_t kDarkAcolyteDialogueBit = 13, kWhipDialogueBit = 14;
    static constexpr int32_t kDarkAcolyteCutscene = 104, kWhipCutscene = 111;
    enum ActivationKind : int32_t { kActivation_Warp = 1, kActivation_DarkAcolyte = 2, kActivation_Whip = 3 };

    static const MirrorStageRow& GetRow(int32_t row);
    // The set bits among bits 1 to 8 of the progress word.
    static int32_t CountBosses(uint32_t progressFlags);
    static bool IsCleared(int32_t row, uint32_t progressFlags);
    // 2 when locked; else 9, 10 with all eight bosses beaten, 11 when bit 9 is also set.
    static int32_t StageCount(bool locked, uint32_t progressFlags);
    // The listed rows in table order; answers how many.
    static int32_t ListRows(bool locked, uint32_t progressFlags, int32_t (&rows)[kMaxListed]);
    // The x of the n-th of count listed items, world units.
    static float ListItemX(int32_t n, int32_t count);
    // The level map's node key of a row's stage (the save keeps map nodes by key); 0 when the map has none.
    static uint32_t NodeKeyOf(int32_t row);
    // The row selected when the list is built: row 4 when locked, the remembered row when there is one, else
    // the row of the saved map node; a key no listed row has selects the first listed row.
    static int32_t InitialRow(bool locked, int32_t remembered, uint32_t previousMapNode, const int32_t* rows,
                              int32_t count);
    // How the activation of a confirmed row ends.
    static int32_t ChooseActivationKind(int32_t cutscene, uint32_t progressFlags, int32_t row, uint32_t dialogueFlags);
};
