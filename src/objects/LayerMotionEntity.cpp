#include "objects/LayerMotionEntity.h"

#include <cmath>

#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzAssert.h"
#include "qzLayerManager.h"
#include "qzSpawnPoint.h"

LayerMotionEntity::LayerMotionEntity(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("LayerMotionEntity", env, spawnPoint, position) {
    SetCullModeFromSpawn();
    const char* name = spawnPoint ? spawnPoint->GetProperty("layer") : nullptr;
    QZ_ASSERT_TEXT(name, "pProp", "LayerMotionEntity: level node %08x has no \"layer\"",
                   spawnPoint ? spawnPoint->m_nameHash : 0u);
    m_layer = StageLayer::Find(env, name, spawnPoint);
    // Find answers a layer only when the stage's layers are set up.
    if (m_layer != StageLayer::kNoLayer) m_basePosition = env->GetLayerManager()->GetLayerPosition(m_layer);
}

void LayerMotionEntity::Update(float dt) {
    m_time += dt;
    qzLayerManager* layers = m_env->GetLayerManager();
    if (layers && m_layer != StageLayer::kNoLayer) {
        const qzVec3 p = layers->GetLayerPosition(m_layer);
        layers->SetLayerPosition(m_layer, p.x, m_basePosition.y + kAmplitude * std::sin(m_time * kAngularSpeed), p.z);
    }
    qzEntity::Update(dt);
}
