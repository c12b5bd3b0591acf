/*
 * Tests a box around the tile against the players each frame until the first touch, then switches
 * the tile's animation and plays its sound. The spawn point's first object value carries the
 * switched state over to a later instance, whose constructor replays the sequence without the
 * sound. Once m_triggered is set, Update does only the base tile's work.
 */
#include "objects/ProximityAnimTile.h"

#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzEntityBody.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr const char* kTriggerRect = "trigger";
}  // namespace

ProximityAnimTile::ProximityAnimTile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                                     int32_t layerIndex)
    : AnimTile(env, spawnPoint, position, layerIndex, "ProximityAnimTile") {
    if (spawnPoint && spawnPoint->m_objectValues[0] == 1.0f) {
        m_triggered = true;
        PlayTriggerSequence();
    }
    // Must be read before the rectangle below. Without USE_Y the half height stays FLT_MAX, so
    // only the horizontal distance decides.
    m_useY = spawnPoint && spawnPoint->GetProperty("USE_Y");
    if (m_pAnim && m_pAnim->HasProperty(kTriggerRect)) {
        const qzVec3 size = m_pAnim->GetPropertyRectSize(kTriggerRect);
        m_triggerHalf.x = size.x;
        if (m_useY) m_triggerHalf.y = size.y;
        m_triggerOffset = m_pAnim->GetPropertyRectPosition(kTriggerRect);
    }
    AddComponent(&m_sound, false);
}

ProximityAnimTile::~ProximityAnimTile() {
    m_sound.StopAll();
    RemoveComponent(&m_sound);
}

void ProximityAnimTile::PlayTriggerSequence() {
    // With no such property the tile keeps the sequence it is already playing.
    const char* sequence = m_spawnPoint ? m_spawnPoint->GetProperty("animSequenceTrigger") : nullptr;
    if (m_pAnim && sequence) m_pAnim->Play(sequence, -1, 1.0f, false);
}

void ProximityAnimTile::Trigger() {
    m_triggered = true;
    // Without a spawn point the tile still counts as triggered, but there is nowhere to store the
    // state and no sequence or sound to look up.
    if (!m_spawnPoint) return;
    m_spawnPoint->m_objectValues[0] = 1.0f;
    PlayTriggerSequence();
    const char* sound = m_spawnPoint->GetProperty("triggerSFX");
    const int32_t eventId = sound ? qzSoundManager::Get().FindEventIndex(sound) : -1;
    // The handle is dropped at once: the cue plays out on its own.
    if (eventId >= 0) m_sound.Play(0, eventId);
}

void ProximityAnimTile::Update(float dt) {
    if (!m_triggered) {
        const qzVec3 at = m_physics ? m_physics->GetPosition() : m_transform.m_position;
        qzBox box;
        box.m_centre = at + m_triggerOffset;
        box.m_halfExtents = m_triggerHalf;
        if (PlayerUtil::IsAnyPlayerTouching(box)) Trigger();
    }
    AnimTile::Update(dt);
}
