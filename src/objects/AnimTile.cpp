#include "objects/AnimTile.h"

#include "stage/tqEnv.h"
#include "qzEnv.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const char* Key(const qzSpawnPoint* point, const char* key) { return point ? point->GetProperty(key) : nullptr; }

qzLayerManager* TileLayers(const qzEnv* env, int32_t layer) {
    qzLayerManager* layers = env ? env->m_layerManager : nullptr;
    return layers && layer >= 0 && layer < layers->GetLayerCount() ? layers : nullptr;
}
}  // namespace

AnimTile::AnimTile(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t layerIndex,
                   const char* className)
    : LevelObject(className, env, spawnPoint, position, kUnitScale, 0.0f, layerIndex), m_basePosition(position) {
    m_useTint = Key(spawnPoint, "useTint") != nullptr;
    const char* bank = Key(spawnPoint, "animResource");
    if (!bank) return;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(bank);
    const char* rate = Key(spawnPoint, "animPlayrate");
    m_pAnim->Play(GetSequenceName(), -1, rate ? spawnPoint->GetPropertyFloat("animPlayrate") : 1.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Rotation |
                                         qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
}

const char* AnimTile::GetSequenceName() const {
    const char* name = Key(m_spawnPoint, "animSequence");
    return name ? name : "";
}

bool AnimTile::IsOnVisibleLayer() const {
    const qzLayerManager* layers = TileLayers(m_env, m_layerIndex);
    return !layers || layers->IsLayerVisible(m_layerIndex);
}

void AnimTile::Update(float dt) {
    qzEntity::Update(dt);
    const qzLayerManager* layers = TileLayers(m_env, m_layerIndex);
    if (!layers) return;
    SetPosition(m_basePosition + layers->GetLayerOffset(m_layerIndex));
    if (m_useTint && m_pAnim) {
        const uint32_t tint = layers->GetLayerTint(m_layerIndex);
        for (int i = 0; i < 4; ++i) m_pAnim->GetSprite().m_colour[i] = uint8_t(tint >> (8 * i));
    }
}
