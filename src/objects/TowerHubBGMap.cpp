/*
 * Matches the spawn point's LOC against the stage table and the story flags once, at construction,
 * and switches the picture to its completed sequence on a match.
 */
#include "objects/TowerHubBGMap.h"

#include <cstring>
#include <string>

#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzSpawnPoint.h"

TowerHubBGMap::TowerHubBGMap(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex)
    : AnimTile(env, spawnPoint, position, layerIndex, "TowerHubBGMap") {
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint", "TowerHubBGMap");
    const uint32_t progress = SaveSlotFields::StoryFlags(SaveManager::Get()->GetActiveRecord());
    if (spawnPoint && m_pAnim && IsComplete(spawnPoint->GetProperty("LOC"), progress)) {
        m_pAnim->Play((std::string(GetSequenceName()) + "Complete").c_str(), -1, 1.0f, true);
    }
    m_useTint = true;
}

bool TowerHubBGMap::IsComplete(const char* location, uint32_t progress) {
    if (!location) return false;
    for (const StageRow& row : kStages) {
        // All bits of the row must be set, so a row with no bits matches on its name alone.
        // "zavodudov" and "Lhaughtfen" share bit 0x2 and complete together.
        if (std::strcmp(row.location, location) == 0 && (progress & row.progressBits) == row.progressBits) return true;
    }
    return false;
}
