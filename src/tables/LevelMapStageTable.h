#pragma once
// The level map's stage table: what every map node is. The save data keeps nodes by key (the hash of the
// node name), never by row, so rows are found by key.
#include <cstdint>

struct LevelMapStageRow {
    const char* m_nodeName;          // " " for none
    const char* m_nameKey;           // "menus/menus.stb" key of the node's title; " " for none
    const char* m_alchemistNameKey;  // the alchemist's title where it differs, or null
    const char* m_bossKey;           // " " for none
    const char* m_nodeSequence;      // of "menus/levelMap.anb", shown while the node is open
    int32_t m_lockIndex;             // -1 none
    const char* m_portraitBank;      // " " for none
    int32_t m_gameState;
    uint32_t m_progressBit;  // in uProgressFlags
    int32_t m_kind;          // 0 none, 1 stage, 2 event, 3 event that closes when done, 4 lock, 5 home town
    const char* m_nodeBank = nullptr;  // the node item's bank; null: "menus/levelMap.anb"
};

class LevelMapStageTable {
public:
    static constexpr uint32_t kRows = 31;

    static const LevelMapStageRow& GetRow(uint32_t row);
    // The first row of a game state, or null.
    static const LevelMapStageRow* FindByState(int32_t state);
    // The first row whose node name hashes to key, or null.
    static const LevelMapStageRow* FindByNodeKey(uint32_t key);
    // The index of that row, or 0 (the row of plain path nodes).
    static uint32_t FindRowByNodeKey(uint32_t key);
    // The menu-string key of stage 1 to 13's name for the hero: the reaper's stages 11 and 13 are the sepia
    // scenes, the alchemist takes a row's own title where it has one; " " outside the stages.
    static const char* GetStageDisplayKey(int32_t stage, uint32_t playerType);
};
