/*
 * Runs the stage's opening strike as a chain of states: wait until the spawn box covers the node,
 * walk the players into place, drop bolts from a timed table, then smash the breakable wall.
 * OnStateUpdate decides when to move on, while OnStateEnter does the one-off work of the state
 * just entered. The spawn point's first object value outlives the run, and m_triggered, read from
 * it at construction, selects the shorter timings. Nothing leads out of kStateBreak.
 */
#include "bosses/BoltIntroLightning.h"

#include "objects/BreakBlock.h"
#include "objects/LightningArea.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzGameCamera.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

BoltIntroLightning::BoltIntroLightning(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("BoltIntroLightning", env, spawnPoint, position), m_stateMachine(this) {
    m_objectType = kObjectType;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    SetPosition(position);
    m_cullMode = 2;
    m_position = GetPosition();
    // Read once, so the 1.0 written in kStateBreak affects the next object built from this spawn
    // point, not the current run. Without a spawn point it counts as a first run.
    m_triggered = spawnPoint && spawnPoint->m_objectValues[0] >= 1.0f;
    m_stateMachine.RequestState(kStateWaiting);
}

BoltIntroLightning::~BoltIntroLightning() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void BoltIntroLightning::StrikeAt(float offset) {
    if (const qzGameCamera* camera = m_env->m_camera) {
        const qzVec3 target = camera->GetTarget();
        StrikeColumn(static_cast<tqEnv*>(m_env), target.x + offset, target.z);
    }
}

void BoltIntroLightning::StrikeColumn(tqEnv* env, float x, float z) {
    const qzGameCamera* camera = env->m_camera;
    qzPhysicsWorld* world = env->m_physicsWorld;
    if (!camera || !world) return;
    const qzBox view = camera->GetViewRect();
    const float viewZ = camera->GetTarget().z;
    // The ray runs down the whole view and slants through z from one unit in front of the camera
    // target to one behind. Only its height is used: with the view from 10 to -10 and a hit
    // fraction of 0.75, y is 10 - 20 * 0.75 = -5. The bolt takes the caller's z.
    const qzVec3 from(x, view.GetMax().y, viewZ + 1.0f);
    const qzVec3 to(x, view.GetMin().y, viewZ - 1.0f);
    qzRayCastResult hit;
    world->RayCast(hit, from, to, 1, 0);
    if (!hit.m_hit) return;
    const float y = from.y + (to.y - from.y) * hit.m_closestFraction;
    qzEntity::AddChild(env->GetRootEntity(), new LightningBolt(env, qzVec3(x, y, z)));
}

void BoltIntroLightning::OnStateEnter() {
    switch (GetState()) {
        case kStateGathering:
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            break;
        case kStateBreak:
            if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
            PlayerUtil::SetAllPlayersFlagF52(1);
            m_sound.Play(0, kSoundBreak);
            BreakBlock::SmashAll(static_cast<tqEnv*>(m_env), kBreakLayer);
            break;
        default: break;
    }
}

void BoltIntroLightning::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateWaiting: {
            const qzSpawnManager* spawns = static_cast<tqEnv*>(m_env)->m_pSpawnManager;
            if (spawns && spawns->GetSpawnBox().ContainsPoint(m_position)) m_stateMachine.RequestState(kStateGathering);
            break;
        }
        case kStateGathering: {
            // The walk is driven on every update, and both conditions must hold: players who
            // arrive early still wait out the gather time, and a late player holds up the strikes.
            const bool arrived = PlayerUtil::WalkAllPlayersToX(true, m_triggered ? kRepeatSlot : kSlot);
            if (arrived && t >= (m_triggered ? kRepeatGatherTime : kGatherTime)) m_stateMachine.RequestState(kStateStrikes);
            if (!m_triggered && m_stateMachine.HasStateTimeCrossed(kEarlyStrikeAt)) StrikeAt(kEarlyStrikeOffset);
            break;
        }
        case kStateStrikes: {
            // A repeat run shifts the table by -1.2 s. The strike at 0.25 lands at -0.95 and is
            // skipped, those at 1.4 fall at 0.2, the hero reaction (0.65) drops out and the break
            // moves from 2.2 to 1.0.
            const float shift = m_triggered ? kRepeatShift : 0.0f;
            for (const Strike& strike : kStrikes) {
                const float at = strike.time + shift;
                if (at >= 0.0f && m_stateMachine.HasStateTimeCrossed(at)) StrikeAt(strike.offset);
            }
            const float reactAt = shift + kReactAt;
            if (reactAt >= 0.0f && m_stateMachine.HasStateTimeCrossed(reactAt)) PlayerUtil::SetAllPlayersState(kHeroReactState);
            if (m_stateMachine.HasStateTimeCrossed(shift + kBreakAt)) m_stateMachine.RequestState(kStateBreak);
            break;
        }
        default: break;
    }
}
