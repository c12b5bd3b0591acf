#pragma once
// The versus battle manager: a component of the versus environment and its singleton. (The battles come with
// the versus mode; the stage table that fixes each battle stage's render size is here.)
#include <cstdint>

#include "qzObject.h"
#include "qzSingleton.h"

struct BattleStageRow {
    int32_t m_gameState;
    int32_t m_sizeMode;  // 0 400 x 240, 1 512 x 288, 2 608 x 342, any other 640 x 360
    const char* m_mapName;
};

// What a versus session keeps between battles, per display slot: a player's choice and counter.
struct BattleSessionRow {
    int32_t m_choice = -1;  // -1: none
    uint32_t m_counter = 0;
};

class BattleManager : public qzComponent, public qzSingleton<BattleManager> {
public:
    static constexpr uint32_t kStageRows = 13;
    static const BattleStageRow s_stageTable[kStageRows];

    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

    // The row of a battle state; row 0 for a state the table lacks.
    static const BattleStageRow& FindStage(int32_t state);

    // The versus screens show player n under display slot n until the battle session assigns the slots.
    static constexpr uint32_t kDisplaySlots = 4;
    // ARGB by display slot; the player labels are tinted with it.
    static constexpr uint32_t kVersusColours[kDisplaySlots] = {0xFF2800ACu, 0xFFFC7800u, 0xFF00B8FCu, 0xFF00B800u};
    // The display slot of a player index (the index itself without a battle manager or out of range).
    static int32_t GetPlayerDisplayIndex(int32_t playerIndex);
    int32_t m_displayIndex[kDisplaySlots] = {0, 1, 2, 3};
    // The first flag of the versus settings: a dying fighter keeps its co-op protection running.
    uint8_t m_keepDyingProtection = 0;
    // A fighter left its entry state.
    void OnEntryDone(int32_t playerIndex) {
        if (playerIndex >= 0 && playerIndex < int32_t(kDisplaySlots)) m_entryDone[playerIndex] = 1;
    }
    uint8_t m_entryDone[kDisplaySlots] = {};

    // The round goes on: the battle has no result yet, its state is below 4 (over) and no hold is set. True
    // without a battle manager.
    static bool IsRoundRunning() {
        const BattleManager* manager = GetIfExists();
        return !manager || (manager->m_result == 0 && manager->m_state < kStateOver && manager->m_holdWord == 0);
    }
    static constexpr int32_t kStateOver = 4;
    uint8_t m_result = 0;      // set once the battle has a winner
    int32_t m_state = 0;       // kStateOver or later: the battle is over
    uint32_t m_holdWord = 0;   // the battle's global hold; not 0 stops the round

    static BattleSessionRow s_sessionTable[kDisplaySlots];
    // Back to no choices and zero counters (the developer menu's erase of all saved data).
    static void ResetSessionTable();
    uint8_t m_suddenDeath = 0;  // the current battle is in its sudden death
};
