/*
 * Overwrites the drawing depth and bias of the heroes left of a point when built, and writes fixed
 * normal values when destroyed. Both passes choose heroes by where they stand at that moment, so a
 * hero who has crossed since is treated by his new side.
 */
#include "objects/HatShop.h"

#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzLayerManager.h"

namespace {
template <typename F>
void ForEachHeroLeftOf(float x, F&& f) {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        Player* hero = PlayerUtil::GetPlayerActive(i);
        // Heroes without an animation are skipped because both callbacks write through it. A hero
        // exactly at x does not count as left.
        if (hero && hero->m_pAnim && hero->GetPosition().x < x) f(hero);
    }
}
}  // namespace

HatShop::HatShop(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("HatShop", env, spawnPoint, position) {
    m_cullMode = 2;
    if (SaveManager::Get()->GetActiveRecord().uPlayerType != PLAYERTYPE_PLAGUE) return;
    const int32_t layer = StageLayer::Find(env, kInsideLayer, spawnPoint);
    const qzLayerManager* layers = env->m_layerManager;
    // Without the layer the heroes stay where they are drawn.
    if (layer == StageLayer::kNoLayer || !layers) return;
    const float depth = layers->GetLayerDepth(layer), bias = layers->GetLayerDrawScale(layer);
    ForEachHeroLeftOf(position.x, [&](Player* hero) {
        // Assigned, not added: the previous depth is not saved, so the destructor relies on its
        // own normal values.
        hero->m_pAnim->m_localOffset.z = depth + kInsideDepthAhead;
        hero->m_pAnim->m_sprite.m_depthBias = bias + kInsideBiasAhead;
        hero->m_drawnInFront = 0;
    });
}

HatShop::~HatShop() {
    // A stage torn down takes its heroes with it: they may be gone already.
    if (m_env->m_beingDestroyed) return;
    ForEachHeroLeftOf(GetPosition().x, [&](Player* hero) {
        hero->m_pAnim->m_localOffset.z = m_normalDepth;
        hero->m_pAnim->m_sprite.m_depthBias = m_normalDepthBias;
        hero->m_drawnInFront = 1;
    });
}
