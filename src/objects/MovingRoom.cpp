/*
 * Moves a set of stage layers along a path or straight upwards and runs the room's life from
 * waiting to removal. Update measures how far the room has gone from m_pathStart, places the
 * tiles, and drives the layers by the difference from the last offset. Waiting keeps the path
 * motion paused; StartSettle begins the shake, whose end releases the path and makes the room
 * current. OnPathEnd then marks the end and may start another shake or the removal count.
 */
#include "objects/MovingRoom.h"

#include <cstdio>

#include "objects/PathMotionComponent.h"
#include "stage/tqEnv.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"

MovingRoom* MovingRoom::s_current = nullptr;

namespace {
bool Has(const qzSpawnPoint* node, const char* key) { return node && node->GetProperty(key); }
float RoomKeyFloat(const qzSpawnPoint* node, const char* key) {
    return Has(node, key) ? node->GetPropertyFloat(key) : 0.0f;
}
}  // namespace

// Half the size at ten pixels per unit is taken off the position: 200 by 100 pixels moves it by
// (10, 5).
MovingRoom::MovingRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size)
    : LevelObject("MovingRoom", env, spawnPoint, position - qzVec3(size.x * 0.05f, size.y * 0.05f, 0.0f)) {
    m_cullMode = 2;
    m_layers.Read(this, "COLLISION", false);

    PathMotionDefaults defaults;
    defaults.type = PathMotionComponent::kType_Loop;
    m_pathMotion = new PathMotionComponent(this, defaults);
    AddComponent(m_pathMotion, true);
    AddComponent(&m_sound, false);
    // Read after the path motion is added, so offsets count from wherever that has left the room.
    m_pathStart = GetPosition();
    m_layers.PlaceTiles(this, m_offset);
    m_layers.Adopt(this, m_offset);

    m_waitForPlayer = Has(spawnPoint, "WAIT_FOR_PLAYER");
    m_waitTime = RoomKeyFloat(spawnPoint, "WAIT_TIME");
    m_riseSpeed = RoomKeyFloat(spawnPoint, "VEL_Y");
    m_riseOffset = RoomKeyFloat(spawnPoint, "HACK_OFFSET");
    m_shakeAtEnd = Has(spawnPoint, "SHAKE_END");
    m_splineReset = Has(spawnPoint, "SPLINE_RESET");
    qzSplineComponent* follower = m_pathMotion->m_follower;
    if ((m_shakeAtEnd || m_splineReset) && follower) {
        // Without either key OnPathEnd is not installed here, so m_ended stays false and a rise is
        // not stopped by it.
        follower->m_endCallback = &MovingRoom::OnPathEnd;
        follower->m_endUserData = this;
    }
    m_basePosition = GetPosition();
    ReadSafeMarkers();
}

MovingRoom::~MovingRoom() {
    m_layers.Release(this, m_offset);
    // Another room may have become current since, and must stay so.
    if (s_current == this) s_current = nullptr;
    m_sound.StopAll();
    RemoveComponent(&m_sound);
}

// Reads SAFEMARKER1, SAFEMARKER2 and so on, and stops at the first key that is absent or names no
// known point: with 1, 2 and 4 given, only two are kept.
void MovingRoom::ReadSafeMarkers() {
    const qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
    for (int32_t i = 1; m_spawnPoint && spawns && m_safeMarkerCount < kMaxSafeMarkers; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "SAFEMARKER%i", i);
        const char* name = m_spawnPoint->GetProperty(key);
        const qzNamedPoint* point = name ? spawns->FindNamedPoint(name) : nullptr;
        if (!point) return;
        m_safeMarkers[m_safeMarkerCount++] = {point->m_nameHash, point->m_position};
    }
}

void MovingRoom::SetFollowerPaused(bool paused) { m_pathMotion->m_paused = paused; }

void MovingRoom::StartSettle() {
    m_settleTime = kSettleTime;
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kCameraShakeIntensity, kCameraShakeTime);
    for (int32_t sound : kStartSounds) m_sound.Play(0, sound);
}

// Waits and shakes count down by m_frameDt, while the rise and the layers move by dt. A room with
// no wait runs at once, without settling first.
void MovingRoom::Update(float dt) {
    const float frameTime = m_frameDt;
    if ((m_waitForPlayer && !m_started) || m_waitTime != 0.0f) SetFollowerPaused(true);

    // A rise leaves the path for good: the room is placed here and the follower loses its owner.
    if (m_riseSpeed != 0.0f && !m_pathMotion->m_paused && !m_ended) {
        m_basePosition.y += dt * m_riseSpeed;
        // The offset is added at each placing and kept out of m_basePosition, so it does not pile
        // up.
        SetPosition(m_basePosition + qzVec3(0.0f, m_riseOffset, 0.0f));
        if (m_pathMotion->m_follower) m_pathMotion->m_follower->m_owner = nullptr;
    }

    qzVec3 shake;
    if (m_settleTime > 0.0f) {
        m_layerShake.SetIntensity(kLayerShakeIntensity);
        m_layerShake.Update(frameTime);
        m_settleTime -= frameTime;
        shake = m_layerShake.GetOffset() * kLayerShakeScale;
        if (m_settleTime <= 0.0f) {
            // The only place that lifts the pause: with a WAIT_TIME of 2 the room leaves after
            // about 2.6 s.
            SetFollowerPaused(false);
            m_settleTime = 0.0f;
            s_current = this;
        }
    }

    const qzVec3 n = GetPosition() - m_pathStart;
    // Tiles stand at the previous offset while Drive gets the step from there: going from 3.0 to
    // 3.2, tiles are placed at 3.0 and the step is 0.2.
    m_layers.PlaceTiles(this, m_offset + shake);

    if (m_waitTime > 0.0f) {
        m_waitTime -= frameTime;
        if (m_waitTime <= 0.0f) StartSettle();
    }
    // The pause test above is for any value but 0, so a negative rest would hold the room for
    // ever.
    if (m_waitTime <= 0.0f) m_waitTime = 0.0f;

    m_velocity = m_layers.Drive(this, n - m_offset, dt);

    if (m_waitForPlayer && !m_started && m_layers.IsTopTouchedBy(this, kHeroCategory)) {
        m_started = true;
        StartSettle();
    }

    // Counts up from 1: the first update only raises it to 2, the next hides the first layer and
    // marks the room dead.
    if (m_removeCountdown != 0) {
        if (m_removeCountdown >= 2) {
            qzLayerManager* layers = m_env->GetLayerManager();
            if (layers && layers->m_setup && m_layers.m_iLayerIndex[0] != DrivenLayers::kNone) {
                layers->SetLayerVisible(m_layers.m_iLayerIndex[0], false);
            }
            m_flags |= kEntityFlag_Dead;
        }
        ++m_removeCountdown;
    }

    LevelObject::Update(dt);
    m_prevOffset = m_offset;
    // Must come last, as the tiles and the step above need the old value.
    m_offset = n;
}

// Without a rise, only reaching the far end counts; a rising room accepts either end. Clearing
// m_shakeAtEnd keeps the end shake to one.
void MovingRoom::OnPathEnd(bool reachedEnd, void* user) {
    auto* room = static_cast<MovingRoom*>(user);
    if (room->m_riseSpeed == 0.0f && !reachedEnd) return;
    room->m_ended = true;
    s_current = nullptr;
    if (room->m_shakeAtEnd) {
        room->m_shakeAtEnd = false;
        room->StartSettle();
    }
    if (room->m_splineReset) room->m_removeCountdown = 1;
}

// Compares squared distances, so the start value of 100000 leaves out markers more than about 316
// units away; if none is nearer, the asked point is returned. Between equal distances the lower
// numbered marker wins.
qzVec3 MovingRoom::SafeRespawnPosition(float x, float y, float z) const {
    const qzGameCamera* camera = m_env->m_camera;
    const float ty = y + (camera ? kViewHeightShare * 2.0f * camera->GetViewRect().m_halfExtents.y : 0.0f);
    const SafeMarker* best = nullptr;
    float bestDistance = 100000.0f;
    for (int32_t i = 0; i < m_safeMarkerCount; ++i) {
        const qzVec3& p = m_safeMarkers[i].m_position;
        const float d = (p.x - x) * (p.x - x) + (p.y - ty) * (p.y - ty) + (p.z - z) * (p.z - z);
        if (d < bestDistance) {
            bestDistance = d;
            best = &m_safeMarkers[i];
        }
    }
    return best ? best->m_position + qzVec3(0.0f, kMarkerLift, 0.0f) : qzVec3(x, y, z);
}
