#pragma once
// The bard's stage board: the four boards of four entries (the default, the armorer's, the dumbril king's and the
// name code's) and the three events (the fixture kit reads the keys too).
#include <cstdint>

struct BoardEntry {
    int32_t m_gameState;  // 0: the entry cannot be played
    const char* m_titleKey;
    const char* m_textKey;
    const char* m_nodeSequence;  // in "menus/levelMap.anb"
    const char* m_portraitBank;
    const char* m_infoKey;
    const char* m_unavailableInfoKey;
    uint64_t m_clearedBits;
    uint64_t m_lockValue;     // not 0: never available
    uint64_t m_requiredBits;  // 0 or all set in the progress word: available
};

inline constexpr const char kBoardGenericPortrait[] = "dialogue/charPortraitsGeneric.anb";

// The king's entry closes every board: never playable, available once its board's three stages are cleared.
constexpr BoardEntry BoardKingEntry(uint64_t required, uint64_t lock) {
    return {0, "cardboard_king", "cardboard_king_desc", "stageLostCity", kBoardGenericPortrait, "NPC_bard_info_king",
            "NPC_bard_info_king_q", 0x8, lock, required};
}

struct BoardTable {
    static constexpr int32_t kEntries = 4, kEvents = 3;
    static constexpr const char* kGeneric = kBoardGenericPortrait;
    static constexpr const char* kHat = "dialogue/charPortraitHat.anb";

    static constexpr BoardEntry kBoards[4][kEntries] = {
        {{11, "mmap_unknown", "mmap_plains", "stageAlchemyLab", "dialogue/charPortraitBQ.anb", "board_info_plains", "",
          0x1, 0, 0},
         {12, "mmap_kingostrel", "mmap_zavodudov", "stageZavodudov", "dialogue/charPortraitKQ.anb",
          "board_info_zavodudov", "", 0x2, 0, 0},
         {19, "mmap_propellerostrel", "mmap_flying", "stageFlyingMachine", "dialogue/charPortraitsPrQ.anb",
          "board_info_flyingmachine", "", 0x4, 0, 0},
         BoardKingEntry(0x7, 0)},
        {{16, "mmap_moleostrel", "mmap_lost", "stageLostCity", "dialogue/charPortraitMQ.anb", "board_info_lostcity", "",
          0x8, 0, 0},
         {15, "mmap_treasureostrel", "mmap_whale", "stageIronWhale", "dialogue/charPortraitsTrQ.anb",
          "board_info_ironwhale", "", 0x10, 0, 0},
         {14, "mmap_plagueostrel", "mmap_lab", "stageAlchemyLab", "dialogue/charPortraitsPlQ.anb",
          "board_info_alchemylab", "", 0x20, 0, 0},
         BoardKingEntry(0x38, 0)},
        {{17, "mmap_tinkerostrel", "mmap_clockwork", "stageTinkerTower", "dialogue/charPortraitTiQ.anb",
          "board_info_clockwork", "", 0x40, 0, 0},
         {13, "mmap_bolt", "mmap_village", "stageVillageOfDeath", "dialogue/charPortraitBolt.anb",
          "board_info_lichyard", "", 0x80, 0, 0},
         {18, "mmap_polarostrel", "mmap_ship", "stageStrandedShip", "dialogue/charPortraitsPoQ.anb",
          "board_info_strandedship", "", 0x100, 0, 0},
         BoardKingEntry(0x1C0, 0)},
        {{0, "cardboard_molly", "cardboard_molly_desc", "stageAlchemyLab", kGeneric, "NPC_bard_info_molly", "", 0x6, 0,
          0},
         {0, "cardboard_caprimage", "cardboard_caprimage_desc", "stageZavodudov", kGeneric, "NPC_bard_info_caprimage",
          "", 0x7, 0, 0},
         {0, "cardboard_runningkid", "cardboard_runningkid_desc", "stageFlyingMachine", kGeneric,
          "NPC_bard_info_runningkid", "", 0x3, 0, 0},
         BoardKingEntry(0, 200)},
    };

    // Each event is offered outside its own stage (its game state) once its bit is set in the progress word.
    static constexpr BoardEntry kEventEntries[kEvents] = {
        {23, "mmap_event_village", "mmap_desc_village", "nodeVillage", kHat, "KQ_board_info_village", "", 0x800000, 0,
         0},
        {26, "mmap_event_dumbril_king", "mmap_desc_dumbril_king", "nodeDumbril", kHat, "KQ_board_info_dumbril", "",
         0x2000000, 0, 0},
        {25, "mmap_event_armorer", "mmap_desc_armorer", "nodeVillage2", kHat, "KQ_board_info_armorer", "", 0x1000000, 0,
         0},
    };
};
