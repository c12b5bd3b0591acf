/*
 * Resolves the tile and collision layers that a level node names, then moves them on behalf of the
 * owning entity. Read fills the two index arrays and has to come first; the other methods work
 * from those indices and fetch the level or layer manager through the owner's env on every call,
 * so no body pointers are kept here. Adopt hands the boxes to the owner, Drive moves them and
 * Release undoes the adoption. Tile layers take an absolute offset while boxes are shifted by
 * differences, so the caller has to keep the two in step.
 */
#include "objects/DrivenLayers.h"

#include <cstdio>

#include "stage/LevelObject.h"
#include "stage/StageLayer.h"
#include "qzAssert.h"
#include "qzEnv.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsCharacterManager.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnPoint.h"

namespace {

// Answers null without an env and also while the manager's m_setup is unset, so a caller needs
// only one test.
qzLayerManager* Layers(const LevelObject* owner) {
    qzLayerManager* layers = owner->m_env ? owner->m_env->GetLayerManager() : nullptr;
    return layers && layers->m_setup ? layers : nullptr;
}

uint32_t OwnerNodeName(const LevelObject* owner) { return owner->m_spawnPoint ? owner->m_spawnPoint->m_nameHash : 0; }

const char* Key(const LevelObject* owner, const char* key) {
    return owner->m_spawnPoint ? owner->m_spawnPoint->GetProperty(key) : nullptr;
}

// A name the level lacks is logged and comes back as kNone. That leaves a hole in the slots but
// does not end a numbered list, which only a missing key does.
int32_t FindCollision(const LevelObject* owner, const char* key, const char* name) {
    const qzLevel* level = owner->m_env ? owner->m_env->GetLevel() : nullptr;
    const int32_t index = level ? level->FindCollisionLayer(name) : DrivenLayers::kNone;
    if (index == DrivenLayers::kNone) LogLevelNode(owner->m_spawnPoint, "%s names no collision layer \"%s\"", key, name);
    return index;
}

// The numbered keys fill slots 1 to 5 in order until the first missing one; a sixth is a level-data fault.
template <typename FindFn>
void ReadNumbered(const LevelObject* owner, const char* format, int32_t* slots, const char* overflowText,
                  FindFn&& find) {
    for (int32_t i = 1;; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, format, i);
        const char* name = Key(owner, key);
        if (!name) return;
        QZ_ASSERT_TEXT(i < DrivenLayers::kSlots, overflowText, "level node %08x has %s", OwnerNodeName(owner), key);
        // Slot 0 belongs to the unnumbered key, so 5 is the last number that fits. Should the
        // assert let execution continue, this return still keeps number 6 from writing past the
        // array.
        if (i >= DrivenLayers::kSlots) return;
        slots[i] = find(key, name);
    }
}

// Writes z as 0 whatever the body or the delta held, so only x and y displacements reach a box.
void MoveBy(qzPhysicsComponent* body, const qzVec3& delta) {
    const qzVec3 p = body->GetPosition();
    body->SetPosition(qzVec3(p.x + delta.x, p.y + delta.y, 0.0f));  // wakes it
}

}  // namespace

DrivenLayers::DrivenLayers() {
    // Unused slots must hold kNone, because the loops below take any other value, 0 included, as a
    // real layer index.
    for (int32_t i = 0; i < kSlots; ++i) m_iLayerIndex[i] = m_collisionLayerIndex[i] = kNone;
}

// Visits the character boxes of the resolved collision layers, passing over holes, layers without
// bodies and bodies that are not characters. Slots holding 3, -1, 3 visit layer 3 once.
template <typename Fn>
void DrivenLayers::ForEachBox(const LevelObject* owner, Fn&& fn) const {
    const qzLevel* level = owner->m_env ? owner->m_env->GetLevel() : nullptr;
    if (!level) return;
    for (int32_t i = 0; i < kSlots; ++i) {
        const int32_t slot = m_collisionLayerIndex[i];
        if (slot == kNone || !level->m_pCollisionBodies[slot]) continue;
        // A layer named twice is carried once: its boxes would be listed and moved twice.
        bool named = false;
        for (int32_t j = 0; j < i; ++j) named = named || m_collisionLayerIndex[j] == slot;
        if (named) continue;
        for (int32_t b = 0; b < level->m_collisionBodyCount[slot]; ++b) {
            qzPhysicsComponent* body = level->m_pCollisionBodies[slot][b];
            if (qzPhysicsCharacter* box = body ? body->AsCharacter() : nullptr) fn(box);
        }
    }
}

void DrivenLayers::Read(const LevelObject* owner, const char* firstCollisionKey, bool firstLayerMustExist) {
    const qzEnv* env = owner->m_env;
    const qzSpawnPoint* node = owner->m_spawnPoint;
    const char* first = Key(owner, "LAYER");
    QZ_ASSERT_TEXT(first, "pProp", "level node %08x has no LAYER", OwnerNodeName(owner));
    m_iLayerIndex[0] = StageLayer::Find(env, first, node);
    if (firstLayerMustExist) {
        QZ_ASSERT_TEXT(m_iLayerIndex[0] != kNone, "m_iLayerIndex[0] != ((u32)-1)",
                       "level node %08x: LAYER \"%s\" is not in the stage", OwnerNodeName(owner), first ? first : "");
    }
    ReadNumbered(owner, "LAYER%i", m_iLayerIndex, "i+1 < QZ_ARRAY_SIZE( m_iLayerIndex )",
                 [&](const char*, const char* name) { return StageLayer::Find(env, name, node); });
    // This key is optional: without it slot 0 stays kNone and the numbered keys are still read.
    if (const char* name = Key(owner, firstCollisionKey)) m_collisionLayerIndex[0] = FindCollision(owner, firstCollisionKey, name);
    ReadNumbered(owner, "COLLISION%i", m_collisionLayerIndex, "i+1 < QZ_ARRAY_SIZE( m_collisionLayerIndex )",
                 [&](const char* key, const char* name) { return FindCollision(owner, key, name); });
}

void DrivenLayers::PlaceTiles(const LevelObject* owner, const qzVec3& offset) const {
    qzLayerManager* layers = Layers(owner);
    if (!layers) return;
    for (int32_t index : m_iLayerIndex) {
        if (index != kNone) layers->SetLayerPosition(index, offset);
    }
}

// The shift is relative to where each box stands, so a second call would displace the boxes again.
void DrivenLayers::Adopt(LevelObject* owner, const qzVec3& offset) {
    ForEachBox(owner, [&](qzPhysicsCharacter* box) {
        box->m_stepHeight = 0.0f;  // a carried wall never steps up over what it pushes
        box->m_pOwnerEntity = owner;
        MoveBy(box, offset);
        owner->AddComponent(box, false);
        // Only a box that is in a world and not yet managed is registered, which avoids adding it
        // to the manager twice.
        if (box->m_pPhysicsWorld && !box->IsManaged()) box->m_pPhysicsWorld->GetCharacterManager().Add(box, box->m_priority);
    });
}

qzVec3 DrivenLayers::Drive(const LevelObject* owner, const qzVec3& delta, float dt) const {
    // Turns the displacement into a velocity: a delta of 0.1 over a dt of 0.05 gives 2 units per
    // second. The test for 0 also avoids the division when no time passes.
    const qzVec3 v = dt != 0.0f ? delta * (1.0f / dt) : delta;
    const bool moving = v.x * v.x + v.y * v.y + v.z * v.z > 0.0f;
    ForEachBox(owner, [&](qzPhysicsCharacter* box) {
        uint32_t category = 0, mask = 0;
        box->GetFilter(category, mask);
        // Only the moving bit changes, so a category of 0x4 becomes 0x1004 in motion and 0x4 again
        // at rest. The filter is written back only when it differs.
        const uint32_t wanted = moving ? (category | kMovingCategory) : (category & ~kMovingCategory);
        if (wanted != category) box->SetFilter(wanted, mask);
        // Added rather than assigned, so a move already pending on the box is kept.
        if (dt != 0.0f) box->m_pendingMove += v;
        else MoveBy(box, delta);
    });
    return v;
}

void DrivenLayers::Release(const LevelObject* owner, const qzVec3& offset) const {
    // With the stage the level and its bodies are gone already.
    if (!owner->m_env || owner->m_env->m_beingDestroyed) return;
    ForEachBox(owner, [&](qzPhysicsCharacter* box) {
        // Takes back the whole displacement since before Adopt, so offset must be the total and
        // not the last step.
        MoveBy(box, offset * -1.0f);
        // A box that has since passed to another owner keeps that owner.
        if (box->m_pOwnerEntity == owner) box->m_pOwnerEntity = nullptr;
        if (!box->m_pPhysicsWorld) return;
        QZ_ASSERT_TEXT(box->IsManaged(), "character && character->m_managerNode.m_list");
        box->RemoveFromManager();
    });
}

// Combines the upward contacts of all boxes into one answer; with no boxes it is false.
bool DrivenLayers::IsTopTouchedBy(const LevelObject* owner, uint32_t categories) const {
    bool touched = false;
    ForEachBox(owner, [&](qzPhysicsCharacter* box) {
        touched = touched || (box->m_touchedCategoriesUp & categories) != 0;
    });
    return touched;
}
