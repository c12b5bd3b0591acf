#include "objects/LayerMoveComponent.h"

#include "stage/StageLayer.h"
#include "qzAssert.h"
#include "qzEnv.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"

namespace {
// One axis toward its target by at most step, never past it.
float Approach(float value, float target, float step) {
    if (value < target) return value + step < target ? value + step : target;
    if (value > target) return value - step > target ? value - step : target;
    return value;
}
}  // namespace

LayerMoveComponent::LayerMoveComponent(qzEnv* env) : m_env(env) {
    m_iTileLayerIndex = StageLayer::Find(env, kTileLayerName, nullptr);
    const qzLevel* level = env ? env->GetLevel() : nullptr;
    m_iObjectLayerIndex = level ? level->FindCollisionLayer(kCollisionLayerName) : -1;
    QZ_ASSERT_TEXT(m_iTileLayerIndex != StageLayer::kNoLayer, "m_iTileLayerIndex != ((u32)-1)",
                   "LayerMoveComponent: the stage has no tile layer \"%s\"", kTileLayerName);
    QZ_ASSERT_TEXT(m_iObjectLayerIndex != -1, "m_iObjectLayerIndex != ((u32)-1)",
                   "LayerMoveComponent: the level has no collision layer \"%s\"", kCollisionLayerName);
}

void LayerMoveComponent::Update(float dt) {
    if (m_current.x == m_target.x && m_current.y == m_target.y) return;  // z is never moved
    const float step = dt * m_speed;
    m_current.y = Approach(m_current.y, m_target.y, step);
    m_current.x = Approach(m_current.x, m_target.x, step);

    qzLayerManager* layers = m_env->GetLayerManager();
    if (layers && m_iTileLayerIndex != StageLayer::kNoLayer) layers->SetLayerPosition(m_iTileLayerIndex, m_current);

    const qzVec3 delta = m_current - m_applied;
    const qzLevel* level = m_env->GetLevel();
    if (level && m_iObjectLayerIndex >= 0 && level->m_pCollisionBodies[m_iObjectLayerIndex]) {
        for (int32_t b = 0; b < level->m_collisionBodyCount[m_iObjectLayerIndex]; ++b) {
            qzPhysicsComponent* body = level->m_pCollisionBodies[m_iObjectLayerIndex][b];
            qzPhysicsCharacter* box = body ? body->AsCharacter() : nullptr;
            if (!box) continue;
            const qzVec3 p = box->GetPosition();
            box->SetPosition(qzVec3(p.x + delta.x, p.y + delta.y, p.z));  // placed at once and woken
        }
    }
    m_applied = m_current;
}
