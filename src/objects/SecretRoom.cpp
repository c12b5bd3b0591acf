/*
 * Applies two effects chosen by the spawn point's "feat" text: the constructor decides once
 * whether the extra background layer shows, and Update runs a one-shot countdown that ends in an
 * achievement. A room with another feat still counts down but unlocks nothing.
 */
#include "objects/SecretRoom.h"

#include <cstring>

#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzNotificationQueue.h"
#include "qzSpawnPoint.h"

namespace {
// False for a missing spawn point or a missing property, so callers need no null check of their
// own.
bool IsFeat(const qzSpawnPoint* point, const char* feat) {
    const char* value = point ? point->GetProperty("feat") : nullptr;
    return value && std::strcmp(value, feat) == 0;
}
}  // namespace

SecretRoom::SecretRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("SecretRoom", env, spawnPoint, position) {
    m_cullMode = 2;
    if (IsFeat(spawnPoint, "plq_room")) {
        const bool secondCycle = SaveSlotFields::CycleWord(SaveManager::Get()->GetActiveRecord()) > 0;
        const int32_t layer = StageLayer::Find(env, "PF_BG_PLAGUE_GAMEPLUS", spawnPoint);
        StageLayer::SetVisible(env, layer, secondCycle);
    }
}

void SecretRoom::Update(float dt) {
    // The step that brings the timer to zero or below is the last one taken, so the unlock is
    // tried once.
    if (m_timer > 0.0f) {
        m_timer -= dt;
        if (m_timer <= 0.0f) {
            uint32_t achievement = 0;
            if (IsFeat(m_spawnPoint, "plq_room")) achievement = kPlagueRoomAchievement;
            else if (IsFeat(m_spawnPoint, "spq_room")) achievement = kSpecterRoomAchievement;
            qzNotificationQueue* queue = qzNotificationQueue::GetIfExists();
            if (achievement && queue) queue->UnlockAchievement(achievement, 0.0f);
        }
    }
    qzEntity::Update(dt);
}
