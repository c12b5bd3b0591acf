/*
 * Slides a tile layer and its collision boxes as one door. Attach has to come first, since it
 * finds both; RaiseAtOnce then jumps the door, while Start followed by repeated Advance calls
 * moves it gradually. m_offset holds the offset last applied, and the boxes are moved by the
 * difference to it, which keeps them in step with the layer.
 */
#include "towns/TrapDoor.h"

#include <algorithm>

#include "stage/LevelObject.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsCharacterManager.h"
#include "qzPhysicsWorld.h"

namespace {
const qzVec3 kRaised(0.0f, TrapDoor::kRise, 0.0f);
}

template <typename Fn>
void TrapDoor::ForEachBox(Fn&& fn) const {
    const qzLevel* level = m_env ? m_env->GetLevel() : nullptr;
    // A stage without the collision group leaves m_collision at -1, so callers visit no boxes and
    // need no check of their own.
    if (!level || m_collision < 0 || !level->m_pCollisionBodies[m_collision]) return;
    for (int32_t b = 0; b < level->m_collisionBodyCount[m_collision]; ++b) {
        qzPhysicsComponent* body = level->m_pCollisionBodies[m_collision][b];
        if (qzPhysicsCharacter* box = body ? body->AsCharacter() : nullptr) fn(box);
    }
}

void TrapDoor::Attach(tqEnv* env, const qzSpawnPoint* node) {
    m_env = env;
    m_layer = StageLayer::Find(env, "trapDoor", node);
    if (const qzLevel* level = env ? env->GetLevel() : nullptr) {
        m_collision = level->FindCollisionLayer("collision_hard1");
        if (m_collision < 0) LogLevelNode(node, "collision group \"collision_hard1\" is not in the stage");
    }
    ForEachBox([](qzPhysicsCharacter* box) {
        if (box->m_pPhysicsWorld && !box->IsManaged()) box->m_pPhysicsWorld->GetCharacterManager().Add(box, box->m_priority);
        box->Update(1.0f / 60.0f);
    });
}

void TrapDoor::Detach() {
    // With the stage the level's boxes are gone already.
    if (!m_env || m_env->m_beingDestroyed) return;
    // A guard that goes leaves the door where the level has it.
    const qzVec3 back = m_offset * -1.0f;
    ForEachBox([&](qzPhysicsCharacter* box) {
        const qzVec3 p = box->GetPosition();
        box->SetPosition(qzVec3(p.x + back.x, p.y + back.y, 0.0f));
        if (box->m_pPhysicsWorld && box->IsManaged()) box->RemoveFromManager();
    });
    Place(qzVec3());
    m_offset = qzVec3();
}

void TrapDoor::Place(const qzVec3& offset) const {
    qzLayerManager* layers = m_env ? m_env->GetLayerManager() : nullptr;
    if (layers && layers->m_setup && m_layer >= 0) layers->SetLayerPosition(m_layer, offset);
}

void TrapDoor::RaiseAtOnce() {
    // Measured from the present offset, so a second call moves the boxes by zero instead of
    // another 6.4.
    const qzVec3 delta = kRaised - m_offset;
    ForEachBox([&](qzPhysicsCharacter* box) {
        const qzVec3 p = box->GetPosition();
        box->SetPosition(qzVec3(p.x + delta.x, p.y + delta.y, 0.0f));  // wakes it
    });
    Place(kRaised);
    m_offset = kRaised;
}

void TrapDoor::Start(bool raising) {
    m_raising = raising ? 1 : 0;
    m_dropping = raising ? 0 : 1;
    m_time = 0.0f;
}

bool TrapDoor::Advance(float dt) {
    // A zero dt must stop here, because the velocity below divides by it.
    if (!Moving() || dt == 0.0f) return false;
    // The clamp makes the last step land on exactly 1.0, so the door can't overshoot and the end
    // test is met.
    m_time = std::min(m_time + dt, kMoveTime);
    const float value = m_time / kMoveTime;
    const qzVec3 start = m_dropping ? kRaised : qzVec3();
    const qzVec3 end = m_dropping ? qzVec3() : kRaised;
    const qzVec3 offset = start + (end - start) * value;
    Place(offset);
    // At a steady 1/60 s the offset grows by 6.4 / 120 = 0.0533 a step, which gives 3.2 a second.
    const qzVec3 velocity = (offset - m_offset) * (1.0f / dt);
    ForEachBox([&](qzPhysicsCharacter* box) { box->m_pendingMove += velocity; });
    m_offset = offset;
    if (value < 1.0f) return false;
    m_time = 0.0f;
    m_raising = m_dropping = 0;
    return true;
}
