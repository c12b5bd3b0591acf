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

class BattleManager : public qzComponent, public qzSingleton<BattleManager> {
public:
    static constexpr uint32_t kStageRows = 13;
    static const BattleStageRow s_stageTable[kStageRows];

    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

    // The row of a battle state; row 0 for a state the table lacks.
    static const BattleStageRow& FindStage(int32_t state);

    // The display slot (0 to 3) under which the versus screens show a player: the player index until the
    // battle set-up assigns slots.
    int32_t GetPlayerDisplayIndex(int32_t playerIndex) const {
        return playerIndex >= 0 && playerIndex < 4 ? m_displayIndex[playerIndex] : 0;
    }
    // A fighter left its entry state.
    void OnEntryDone(int32_t playerIndex) {
        if (playerIndex >= 0 && playerIndex < 4) m_entryDone[playerIndex] = 1;
    }
    int32_t m_displayIndex[4] = {0, 1, 2, 3};
    uint8_t m_entryDone[4] = {};
};
