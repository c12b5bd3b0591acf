/*
 * Turns layer names from level data into numbers and applies changes to the layers behind them.
 * The number a lookup returns is what the other functions take, and they check it and the
 * environment again on each call. Tile layers are reached through the environment's layer manager
 * and collision layers through its level, so a number from Find must not be passed where one from
 * FindCollision is expected.
 */
#include "stage/StageLayer.h"

#include "stage/LevelObject.h"
#include "qzEnv.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"
#include "qzLayerManager.h"
#include "qzSpawnPoint.h"
#include "qzVec3.h"

namespace {
// A manager that exists but is not set up counts as none: lookups then answer kNoLayer and the
// setters do nothing.
qzLayerManager* Layers(const qzEnv* env) {
    qzLayerManager* layers = env ? env->GetLayerManager() : nullptr;
    return layers && layers->m_setup ? layers : nullptr;
}
}  // namespace

int32_t StageLayer::Find(const qzEnv* env, const char* name, const qzSpawnPoint* node) {
    if (!name) return kNoLayer;
    const qzLayerManager* layers = Layers(env);
    const int32_t index = layers ? layers->FindLayer(name) : kNoLayer;
    // This is also reached when no layer manager is ready, so the message does not prove that the
    // name is wrong.
    if (index == kNoLayer) LogLevelNode(node, "layer \"%s\" is not in the stage", name);
    return index;
}

int32_t StageLayer::FindRequired(const qzEnv* env, const qzSpawnPoint* node) {
    const char* name = node ? node->GetProperty("LAYER") : nullptr;
    // A missing key gives one log line, not two, because Find returns on a null name before its
    // own message.
    if (!name) LogLevelNode(node, "no \"LAYER\" names the tile layer");
    return Find(env, name, node);
}

void StageLayer::SetTint(const qzEnv* env, int32_t index, uint32_t colour) {
    qzLayerManager* layers = Layers(env);
    if (layers && index != kNoLayer) layers->SetLayerTint(index, colour);
}

void StageLayer::SetAddColor(const qzEnv* env, int32_t index, uint32_t colour) {
    qzLayerManager* layers = Layers(env);
    if (layers && index != kNoLayer) layers->SetLayerAddColor(index, colour);
}

void StageLayer::SetVisible(const qzEnv* env, int32_t index, bool visible) {
    qzLayerManager* layers = Layers(env);
    if (layers && index != kNoLayer) layers->SetLayerVisible(index, visible);
}

void StageLayer::SetPaletteSwap(const qzEnv* env, int32_t index, uint32_t swap) {
    qzLayerManager* layers = Layers(env);
    if (layers && index != kNoLayer) layers->SetPaletteSwap(index, swap);
}

bool StageLayer::GetDepth(const qzEnv* env, int32_t index, float* depth, float* drawScale) {
    const qzLayerManager* layers = Layers(env);
    if (!layers || index == kNoLayer) return false;
    *depth = layers->GetLayerDepth(index);
    *drawScale = layers->GetLayerDrawScale(index);
    return true;
}

qzLayerManager* StageLayer::TileLayers(const qzEnv* env, int32_t index) {
    qzLayerManager* layers = Layers(env);
    if (!layers || index == kNoLayer) return nullptr;
    const qzLayerHeader* header = layers->GetLayerHeader(index);
    return header->m_static || header->m_tileCount == 0 ? nullptr : layers;
}

void StageLayer::SetTile(const qzEnv* env, int32_t index, const qzVec3& at, uint16_t code) {
    if (qzLayerManager* layers = TileLayers(env, index)) layers->SetTile(index, at.x, at.y, code);
}

int32_t StageLayer::FindCollision(const qzEnv* env, const char* name, const qzSpawnPoint* node) {
    const qzLevel* level = env ? env->GetLevel() : nullptr;
    const int32_t slot = level && name ? level->FindCollisionLayer(name) : kNoLayer;
    // A missing level is logged here like an unknown name, while a null name gives kNoLayer
    // silently.
    if (slot == kNoLayer && name) LogLevelNode(node, "collision layer \"%s\" is not in the stage", name);
    return slot;
}

namespace {
// Calls fn for each body of one collision layer, stepping over null entries. Apart from kNoLayer,
// slot has to come from FindCollision, because it indexes the level's arrays directly.
template <typename Fn>
void ForEachCollisionBody(const qzEnv* env, int32_t slot, Fn&& fn) {
    const qzLevel* level = env ? env->GetLevel() : nullptr;
    if (!level || slot == StageLayer::kNoLayer) return;
    for (int32_t i = 0; i < level->m_collisionBodyCount[slot]; ++i) {
        if (qzPhysicsComponent* body = level->m_pCollisionBodies[slot][i]) fn(body);
    }
}
}  // namespace

void StageLayer::SetCollisionFilter(const qzEnv* env, int32_t slot, uint32_t category, uint32_t mask) {
    ForEachCollisionBody(env, slot, [&](qzPhysicsComponent* body) { body->SetFilter(category, mask); });
}

// The delta is added to where each body stands now, so calls add up: two moves of (0, 1, 0) raise
// y by 2.
void StageLayer::MoveCollision(const qzEnv* env, int32_t slot, const qzVec3& delta) {
    ForEachCollisionBody(env, slot, [&](qzPhysicsComponent* body) {
        body->SetPosition(body->GetPosition() + delta);  // wakes it
    });
}
