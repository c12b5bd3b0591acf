#include "battle/BattleManager.h"

// Stand-in rows until the versus mode brings its own: the first thirteen battle states, a few of them wide.
const BattleStageRow BattleManager::s_stageTable[kStageRows] = {
    {231, 0, "battle_village"},        {232, 1, "battle_alchemy_lab"},    {233, 2, "battle_clockwork_tower"},
    {234, 3, "battle_flying_machine"}, {235, 0, "battle_iron_whale"},     {236, 0, "battle_lost_city"},
    {237, 0, "battle_plains"},         {238, 0, "battle_zavodudov"},      {239, 0, "battle_stranded_ship"},
    {240, 0, "battle_village_of_death"}, {241, 0, "battle_tower1"},      {242, 0, "battle_tower3"},
    {243, 0, "battle_tower4"},
};

const BattleStageRow& BattleManager::FindStage(int32_t state) {
    for (const BattleStageRow& row : s_stageTable) {
        if (row.m_gameState == state) return row;
    }
    return s_stageTable[0];
}

int32_t BattleManager::GetPlayerDisplayIndex(int32_t playerIndex) {
    const BattleManager* manager = GetIfExists();
    if (!manager || playerIndex < 0 || playerIndex >= int32_t(kDisplaySlots)) return playerIndex;
    return manager->m_displayIndex[playerIndex];
}

BattleSessionRow BattleManager::s_sessionTable[kDisplaySlots];

void BattleManager::ResetSessionTable() {
    for (BattleSessionRow& row : s_sessionTable) row = BattleSessionRow();
}
