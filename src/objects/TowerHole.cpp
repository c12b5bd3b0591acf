/*
 * Reads the active save slot once, in the constructor, and starts the open animation if the rule
 * in IsOpen holds.
 */
#include "objects/TowerHole.h"

#include <bitset>

#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "qzAnimComponent.h"

TowerHole::TowerHole(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex)
    : AnimTile(env, spawnPoint, position, layerIndex, "TowerHole") {
    SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
    if (m_pAnim && IsOpen(SaveSlotFields::StoryFlags(save), SaveSlotFields::SecondFlagWord(save))) {
        m_pAnim->Play("open", -1, 1.0f);
    }
    m_useTint = true;
}

bool TowerHole::IsOpen(uint32_t progress, uint32_t secondFlags) {
    // The mask keeps eight bits, so a count of 8 means all are set: 0x1FE passes, 0x1FC has seven
    // and fails.
    return (secondFlags & kMirrorFlag) != 0 && std::bitset<32>(progress & kStageBits).count() >= 8;
}
