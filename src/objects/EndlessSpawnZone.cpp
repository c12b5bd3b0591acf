/*
 * Sends one object type into the view on a timer while its trigger holds. The constructor turns
 * the node's keys into a trigger, an entry side and a random source; Update then advances the wait
 * and the spawn timer and calls Spawn, which derives the position from the current camera view.
 * New objects go under the environment's root, and the node's first value carries the zone's
 * running count to them.
 */
#include "objects/EndlessSpawnZone.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzGameCamera.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

EndlessSpawnZone::EndlessSpawnZone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size,
                                   int32_t spawnedType, float spawnTime)
    : Enemy("EndlessSpawnZone", env, spawnPoint, position), m_spawnedType(spawnedType), m_spawnTime(spawnTime) {
    m_cullMode = 2;
    m_zone.m_centre = position;
    // Negative sizes are accepted; a width of 320 pixels gives a half extent of 320 * 0.05 = 16
    // units.
    m_zone.m_halfExtents = qzVec3(std::fabs(size.x) * kPixelsToHalfUnits, std::fabs(size.y) * kPixelsToHalfUnits, 1.0f);
    // These are only defaults: the trigger and SPAWNFROM keys read below can still replace both.
    if (spawnedType == OBJECTTYPE_FRY_FALL) {
        m_from = kFrom_Top;
        m_trigger = kTrigger_Room;
    }
    // The node's value A counts the zone's spawns; what it spawns reads it from the same node.
    if (spawnPoint) spawnPoint->m_objectValues[0] = 0.0f;
    const qzSpawnPoint* node = spawnPoint;
    if (node && node->GetProperty("SPAWNTIME") && node->GetPropertyFloat("SPAWNTIME") > 0.0f) {
        m_spawnTime = node->GetPropertyFloat("SPAWNTIME");
    }
    m_seeded = node && node->GetProperty("RAND");
    const auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
    // Seeding has to come before SPAWNFROM is read, since BOTH already draws a side there.
    m_random.Seed(m_seeded ? uint32_t(node->GetPropertyInt("RAND")) : uint32_t(clock));
    if (node && node->GetProperty("SPAWNBYCAMERA")) m_trigger = kTrigger_Camera;
    if (node && node->GetProperty("SPAWNBYROOM")) m_trigger = kTrigger_Room;
    if (node && node->GetProperty("WAIT_TIME")) m_waitTime = node->GetPropertyFloat("WAIT_TIME");
    if (const char* from = node ? node->GetProperty("SPAWNFROM") : nullptr) {
        if (std::strcmp(from, "TOP") == 0) {
            m_from = kFrom_Top;
            m_fromLeft = true;
        } else if (std::strcmp(from, "LEFT") == 0) {
            m_from = kFrom_Left;
            m_fromLeft = true;
        } else if (std::strcmp(from, "BOTH") == 0) {
            m_from = kFrom_Both;
            m_fromLeft = Draw(1.0f) < 0.5f;
        } else {
            m_from = kFrom_Right;
            m_fromLeft = false;
        }
    }
    // Starts full, and only after SPAWNTIME has been read, so the first trigger spawns at once
    // unless WAIT_TIME holds it back.
    m_timer = m_spawnTime;
}

float EndlessSpawnZone::Draw(float max) { return m_seeded ? m_random.Float(max) : qzRandomFloat(max); }

bool EndlessSpawnZone::IsTriggered() const {
    switch (m_trigger) {
        case kTrigger_Camera: {
            const qzGameCamera* camera = m_env->m_camera;
            return camera && camera->GetViewRect().Overlaps(m_zone);
        }
        case kTrigger_Room: return true;
        default: return PlayerUtil::IsAnyPlayerTouching(m_zone);
    }
}

void EndlessSpawnZone::Update(float dt) {
    qzEntity::Update(dt);
    if (m_timer < m_spawnTime) m_timer += dt;
    if (!IsTriggered()) {
        // Losing the trigger restarts the wait, so it must be served in one unbroken stretch.
        m_waited = 0.0f;
        return;
    }
    m_waited += m_frameDt;
    if (m_waited < m_waitTime) return;
    // While triggered the timer gains a second step each frame.
    m_timer += dt;
    // With a spawn time of 2 s, the double step brings a spawn about every 1 s. Subtracting the
    // spawn time, not zeroing the timer, carries the overshoot into the next round.
    if (m_timer > m_spawnTime && (m_spawned < m_maxSpawns || m_maxSpawns == 0)) {
        Spawn();
        ++m_spawned;
        m_timer -= m_spawnTime;
    }
}

void EndlessSpawnZone::Spawn() {
    const qzGameCamera* camera = m_env->m_camera;
    if (!camera || !qzSpawnManager::s_createObject) return;
    const qzBox view = camera->GetViewRect();
    const float bottom = view.GetMin().y, top = view.GetMax().y;
    qzVec3 at, size;
    if (m_from == kFrom_Top) {
        at = qzVec3(m_zone.GetMin().x + Draw(2.0f * m_zone.m_halfExtents.x), bottom + kTopLift, 0.0f);
    } else {
        // In a view from y 0 to 20 the random height lies between 4 and 16; the crow bomber takes
        // a fixed height and no draw.
        at.y = m_spawnedType == OBJECTTYPE_CROW_BOMBER
                   ? bottom + kCrowBomberLift
                   : bottom + kEdgeMargin + Draw(top - kEdgeMargin - (bottom + kEdgeMargin));
        at.x = m_fromLeft ? view.GetMin().x - kBeyondEdge : view.GetMax().x + kBeyondEdge;
        size = qzVec3(m_fromLeft ? 1.0f : -1.0f, 0.0f, 0.0f);
    }
    // Written before the object is made and before Update raises the count, so the first object
    // reads 0 and the second 1.
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = float(m_spawned);
    qzEntity* object =
        qzSpawnManager::s_createObject(m_env, m_spawnPoint, uint32_t(m_spawnedType), at, size, 0.0f, 0, 0);
    if (object) {
        if (object->m_objectType == 0) object->m_objectType = uint32_t(m_spawnedType);
        qzEntity::AddChild(m_env->GetRootEntity(), object);
    }
    // Picks the side for the next spawn. With RAND set, the order of the draws is part of the
    // repeatable sequence.
    if (m_from == kFrom_Both) m_fromLeft = Draw(1.0f) < 0.5f;
}
