/*
 * Turns a level's spawn nodes into spawn points and creates their objects as the camera view comes
 * near. Setup takes the points from a fixed static pool and also copies the level's named points,
 * which serve only as positions to look up. Update builds boxes around the view and runs the pool
 * slots in use through a small state machine, where the spawn kind decides when a ready point
 * spawns and whether a killed or gone one becomes ready again. Spawn creates the object through
 * s_createObject and attaches it to the entity tree. The pool and its mask are static, so one
 * manager must release its points before the next is constructed.
 */
#include "qzSpawnManager.h"

#include <cmath>
#include <cstring>
#include <new>

#include "qzAssert.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzLayerManager.h"
#include "qzLevel.h"
#include "qzRenderDevice.h"

namespace {
// Both pairs are added to half the view size. The keep margins are 5 units wider and 4 taller than
// the spawn margins, so a point that waits to be out of view does not flip back to ready right at
// the spawn edge.
constexpr float kSpawnMarginX = 2.0f, kSpawnMarginY = 4.0f;
constexpr float kKeepMarginX = 7.0f, kKeepMarginY = 8.0f;
constexpr float kRoomMargin = 0.4f;
constexpr float kExtentScale = 1.6f;  // "spawnExtentX/Y" are in units of 16 pixels
constexpr float kPointRaise = 0.8f;
constexpr uint32_t kLastKind = 14;  // kinds 14 and above share one row

// What a killed or gone point does in the spawn pass.
enum Rule : uint8_t { kStay, kReadyAtOnce, kReadyWhenOut };
// Index: spawn kind 0 to 14.
constexpr Rule kAfterKilled[kLastKind + 1] = {kReadyWhenOut, kReadyWhenOut, kStay, kStay, kReadyAtOnce,
                                              kReadyAtOnce, kReadyWhenOut, kReadyAtOnce, kReadyWhenOut, kStay,
                                              kReadyAtOnce, kReadyWhenOut, kReadyAtOnce, kStay, kStay};
// Kinds 1, 6, 8 and 11 can return after a kill but stay gone once gone; kinds 7 and 12 are ready
// at once after a kill but must first be out of range after going.
constexpr Rule kAfterGone[kLastKind + 1] = {kReadyWhenOut, kStay, kStay, kStay, kReadyAtOnce,
                                            kReadyAtOnce, kStay, kReadyWhenOut, kStay, kStay,
                                            kReadyAtOnce, kStay, kReadyWhenOut, kStay, kStay};

qzSpawnPoint s_points[qzSpawnManager::kMaxSpawnPoints];
// One bit per slot of s_points, where a set bit means free. The constructor has to fill it, since
// zero-initialised words would read as a full pool.
uint64_t s_freeMask[qzSpawnManager::kMaskWords];

qzGameCamera& CameraOf(const qzEnv* env) {
    return env && env->m_camera ? *env->m_camera : qzGameCamera::GetDefault();
}

qzLayerOffset LayerOffsetOf(const qzEnv* env, uint32_t layer) {
    const qzLayerManager* layers = env ? env->GetLayerManager() : nullptr;
    if (!layers || layer == 0) return qzLayerOffset();
    const qzVec3 offset = layers->GetLayerOffset(static_cast<int32_t>(layer));
    return qzLayerOffset{offset.x, offset.y};
}

qzVec3 NodePosition(const qzLevelNode& node) { return node.GetPosition(); }
}  // namespace

// While this is null, Spawn still marks points as spawned but creates nothing.
qzSpawnManager::CreateObject qzSpawnManager::s_createObject = nullptr;
uint32_t qzSpawnManager::s_numSpawnPoints = 0;

const char* qzNamedPoint::GetProperty(const char* name) const {
    return qzFindLevelProperty(m_properties, m_propertyCount, name);
}

// The assertion catches points still held from an earlier manager, because resetting the mask
// would hand out their slots again.
qzSpawnManager::qzSpawnManager(qzEnv* env) : m_env(env) {
    QZ_ASSERT(s_numSpawnPoints == 0);
    for (uint64_t& word : s_freeMask) word = ~uint64_t{0};
    qzSpawnPoint::s_hooks.m_spawn = &qzSpawnManager::Spawn;
    qzSpawnPoint::s_hooks.m_layerOffset = &LayerOffsetOf;
    int width, height;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    // The halving is done on integers, then 0.1 turns pixels into world units: a width of 400
    // gives 20, so the spawn box reaches 22 to each side and the keep box 27.
    const float halfWidth = static_cast<float>(width / 2) * 0.1f;
    const float halfHeight = static_cast<float>(height / 2) * 0.1f;
    m_spawnHalfExtents = qzVec3(halfWidth + kSpawnMarginX, halfHeight + kSpawnMarginY, 0.0f);
    m_keepHalfExtents = qzVec3(halfWidth + kKeepMarginX, halfHeight + kKeepMarginY, 0.0f);
}

// FreeSpawnPoint unlinks the head, which is what moves this loop forward. The count reaches zero
// only if the points taken from the pool were also put into this list.
qzSpawnManager::~qzSpawnManager() {
    while (qzListNode<qzSpawnPoint>* node = m_points.GetHead()) FreeSpawnPoint(node->owner);
    QZ_ASSERT(s_numSpawnPoints == 0);
    delete[] m_namedPoints;
}

// Takes the lowest free slot and fills it from the arguments. The point is not put into a list
// here; the caller does that.
qzSpawnPoint* qzSpawnManager::AllocSpawnPoint(qzEnv* env, const qzVec3& position, const qzVec3& scale, float extra,
                                              uint32_t objectType, uint32_t layerIndex, uint32_t spawnKind,
                                              const qzLevelProperty* properties, uint32_t propertyCount,
                                              uint32_t nameHash) {
    QZ_ASSERT(s_numSpawnPoints < kMaxSpawnPoints);
    ++s_numSpawnPoints;
    uint32_t idx = ~0u;
    for (uint32_t word = 0; word < kMaskWords && idx == ~0u; ++word) {
        // A full word must be skipped, as __builtin_ctzll is undefined for zero.
        if (s_freeMask[word] == 0) continue;
        const uint32_t pageFreeIdx = static_cast<uint32_t>(__builtin_ctzll(s_freeMask[word]));
        QZ_ASSERT(pageFreeIdx < kBitsPerWord);
        s_freeMask[word] &= ~(uint64_t{1} << pageFreeIdx);
        idx = word * kBitsPerWord + pageFreeIdx;
    }
    QZ_ASSERT_TEXT(idx != ~0u, "idx != ureg(-1)");
    qzSpawnPoint* point = &s_points[idx];
    // Slots are rebuilt when taken, not when freed, so that no link, entity or state of the
    // previous user survives.
    point->~qzSpawnPoint();
    new (point) qzSpawnPoint();
    point->m_scale = scale;
    point->m_extraTransform = extra;
    point->m_objectType = objectType;
    point->m_env = env;
    point->m_nameHash = nameHash;
    point->m_properties = properties;
    point->m_propertyCount = propertyCount;
    qzSpawnRecord& record = point->m_record;
    record.m_kind = spawnKind;
    record.m_layer = layerIndex;
    record.m_x = position.x;
    record.m_y = position.y;
    // The properties must already be set on the point, as these lookups read them. A spawnExtentX
    // of 2 gives a half width of 3.2.
    record.m_halfX = point->GetPropertyFloat("spawnExtentX") * kExtentScale;
    record.m_halfY = point->GetPropertyFloat("spawnExtentY") * kExtentScale;
    // With no extent on either axis the node is a plain point and is raised by 0.8; an extent on
    // one axis is enough to make it a rectangle, which keeps its height.
    if (record.m_halfX == 0.0f && record.m_halfY == 0.0f) {
        record.m_y += kPointRaise;
    } else {
        point->m_hasRect = 1;
    }
    record.m_rectX = record.m_x;
    record.m_rectY = record.m_y;
    return point;
}

// The point must lie in s_points, since its slot is found by pointer difference. Its contents stay
// until the slot is taken again.
void qzSpawnManager::FreeSpawnPoint(qzSpawnPoint* point) {
    QZ_ASSERT(s_numSpawnPoints);
    --s_numSpawnPoints;
    if (point->m_node.list) qzList<qzSpawnPoint>::Remove(&point->m_node);
    const uint32_t idx = static_cast<uint32_t>(point - s_points);
    s_freeMask[idx / kBitsPerWord] |= uint64_t{1} << (idx % kBitsPerWord);
}

void qzSpawnManager::Setup(const qzLevel* level) {
    const uint32_t spawnCount = level->GetSpawnNodeCount();
    m_namedPointCount = level->GetNamedPointCount();
    delete[] m_namedPoints;
    m_namedPoints = m_namedPointCount ? new qzNamedPoint[m_namedPointCount] : nullptr;
    // The trailing parentheses null the array, so nodes excluded from the campaign can be told
    // apart when links are resolved below.
    qzSpawnPoint** pointOfNode = new qzSpawnPoint*[spawnCount ? spawnCount : 1]();
    for (uint32_t i = 0; i < spawnCount; ++i) {
        const qzLevelNode& node = *level->GetNode(i);
        if (node.IsExcludedFrom(m_campaign)) continue;
        qzSpawnPoint* point = AllocSpawnPoint(m_env, NodePosition(node), qzVec3(node.m_scaleX, node.m_scaleY, 1.0f),
                                              node.m_extra, node.m_objectType, node.m_layer, node.m_spawnKind,
                                              node.m_properties, node.m_propertyCount, node.m_nameHash);
        m_points.PushBack(&point->m_node);
        pointOfNode[i] = point;
    }
    for (uint32_t j = 0; j < m_namedPointCount; ++j) {
        // Named points follow directly after the spawn nodes in the level's node order.
        const qzLevelNode& node = *level->GetNode(spawnCount + j);
        qzNamedPoint& named = m_namedPoints[j];
        named.m_propertyCount = node.m_propertyCount;
        named.m_properties = node.m_properties;
        named.m_nameHash = node.m_nameHash;
        named.m_position = NodePosition(node);
    }
    // Links need a second pass because a node may refer to one that comes later. They count from
    // 1, with 0 for none: a link of 3 means node 2. A link to or from an excluded node is dropped.
    for (uint32_t i = 0; i < spawnCount; ++i) {
        const uint32_t link = level->GetNode(i)->m_link;
        if (link == 0 || link > spawnCount || !pointOfNode[i] || !pointOfNode[link - 1]) continue;
        pointOfNode[i]->m_linkedPoint = pointOfNode[link - 1];
        pointOfNode[link - 1]->m_linkTarget = 1;
    }
    delete[] pointOfNode;
}

void qzSpawnManager::Update(float) {
    if (!m_spawnEnabled) return;
    qzLayerOffset offsets[qzLayerManager::kMaxLayers];
    if (const qzLayerManager* layers = m_env ? m_env->GetLayerManager() : nullptr) {
        const int32_t numLayers = layers->GetLayerCount();
        QZ_ASSERT(numLayers <= (int32_t)qzLayerManager::kMaxLayers);
        // Layer 0 is left at its default offset, matching LayerOffsetOf.
        for (int32_t i = 1; i < numLayers; ++i) {
            const qzVec3 offset = layers->GetLayerOffset(i);
            offsets[i] = qzLayerOffset{offset.x, offset.y};
        }
    }
    const qzGameCamera& camera = CameraOf(m_env);
    const qzBox view = camera.GetViewRect();
    m_spawnBox = qzBox();
    m_spawnBox.m_centre = view.m_centre;
    m_spawnBox.m_halfExtents = m_extentBias + m_spawnHalfExtents;
    qzBox keep;
    keep.m_centre = view.m_centre;
    keep.m_halfExtents = m_keepHalfExtents;
    qzBox room = camera.GetBoundsAt(view.m_centre, false);
    room.m_halfExtents += qzVec3(kRoomMargin, kRoomMargin, 0.0f);

    // Walks the pool by slot rather than the list. The mask is read again for each bit, so slots
    // taken or freed while an object spawns are noticed. A point linked to one in a lower slot
    // sees the state that one reached in this same pass.
    for (uint32_t word = 0; word < kMaskWords; ++word) {
        if (s_freeMask[word] == ~uint64_t{0}) continue;
        for (uint32_t bit = 0; bit < kBitsPerWord; ++bit) {
            if (s_freeMask[word] & (uint64_t{1} << bit)) continue;
            UpdatePoint(s_points[word * kBitsPerWord + bit], m_spawnBox, keep, room, offsets);
        }
    }
}

void qzSpawnManager::UpdatePoint(qzSpawnPoint& point, const qzBox& spawn, const qzBox& keep, const qzBox& room,
                                 const qzLayerOffset* offsets) {
    qzSpawnRecord& record = point.m_record;
    const uint32_t kind = record.m_kind;
    // Clamps the table row only: kind 20 uses row 14, while the switch below still sees 20.
    const uint32_t row = kind < kLastKind ? kind : kLastKind;
    auto inSpawnAndRoom = [&] {
        return point.OverlapsBoxWithOffsets(spawn, offsets) && point.OverlapsBoxWithOffsets(room, offsets);
    };
    auto outOfKeepOrRoom = [&] {
        return !point.OverlapsBoxWithOffsets(keep, offsets) || !point.OverlapsBoxWithOffsets(room, offsets);
    };
    switch (record.m_state) {
        case kSpawnState_Ready: {
            bool spawnNow;
            // Kinds 9 and 10 wait for their linked point to be gone or spawned, and without a link
            // they stay ready. Kind 13 is left to direct calls of Spawn. Kinds 5 to 8 take the
            // default test and can also be started by TriggerInRects.
            switch (kind) {
                case 3: spawnNow = true; break;
                case 4: case 11: case 12: spawnNow = point.OverlapsBoxWithOffsets(room, offsets); break;
                case 9: spawnNow = point.m_linkedPoint && point.m_linkedPoint->m_record.m_state == kSpawnState_Gone; break;
                case 10:
                    spawnNow = point.m_linkedPoint && point.m_linkedPoint->m_record.m_state == kSpawnState_Spawned;
                    break;
                case 13: spawnNow = false; break;
                default: spawnNow = inSpawnAndRoom(); break;
            }
            if (!spawnNow) return;
            Spawn(&point, false);
            // Once the contents are released the point drops its link and carries on as an
            // ordinary kind. By the rule tables, 0 can return after being killed or gone, 1 only
            // after being killed, and 2 not at all.
            if (kind == 9 && point.m_linkedPoint && point.m_linkedPoint->m_contentsReleased) {
                point.m_linkedPoint = nullptr;
                record.m_kind = 1;
                const char* contents = point.GetProperty("CONTENTSSPAWNTYPE");
                if (contents && strcmp(contents, "INFINITE") == 0) record.m_kind = 0;
                else if (contents && strcmp(contents, "SINGLE") == 0) record.m_kind = 2;
            }
            return;
        }
        case kSpawnState_Killed:
        case kSpawnState_Gone: {
            const Rule rule = record.m_state == kSpawnState_Killed ? kAfterKilled[row] : kAfterGone[row];
            // This only makes the point ready; its spawn test runs in the next Update at the
            // earliest.
            if (rule == kReadyAtOnce || (rule == kReadyWhenOut && outOfKeepOrRoom())) record.m_state = kSpawnState_Ready;
            return;
        }
        case kSpawnState_Spawned:
        case kSpawnState_AfterForcedSpawn:
        default:
            return;  // a state level objects own
    }
}

// The state changes before the object is created, so a factory that returns null is not called
// again for this point on every Update.
void qzSpawnManager::Spawn(qzSpawnPoint* point, bool updateNow) {
    point->m_record.m_state = kSpawnState_Spawned;
    const qzVec3 position = point->GetSpawnPosition();
    qzEntity* object = s_createObject ? s_createObject(point->m_env, point, point->m_objectType, position,
                                                       point->m_scale, point->m_extraTransform,
                                                       static_cast<int32_t>(point->m_record.m_layer), 0)
                                      : nullptr;
    if (!object) return;
    if (object->m_objectType == 0) object->m_objectType = point->m_objectType;
    // This first update runs before the object has a parent and before the point's m_entity refers
    // to it.
    if (updateNow) object->Update(0.0f);
    const uint32_t kind = point->m_record.m_kind;
    qzEntity* root = point->m_env ? point->m_env->GetRootEntity() : nullptr;
    qzEntity* linkedObject = point->m_linkedPoint ? point->m_linkedPoint->m_entity : nullptr;
    const bool front = point->m_inFront && (kind == 4 || kind == 5 || kind == 6 || kind == 7 || kind == 11 || kind == 12);
    // Kind 10 rides on the linked point's object, and falls back to the root when there is none.
    // With no root either, the object stays unattached but is still recorded on the point.
    if (kind == 10 && linkedObject) {
        qzEntity::AddChild(linkedObject, object);
    } else if (root && front) {
        qzEntity::AddChildFront(root, object);
    } else if (root) {
        qzEntity::AddChild(root, object);
    }
    point->m_entity = object;
}

// Kinds 5 and 6 answer to boxA, 7 and 8 to boxB. Only ready points react, and the view and room
// are not checked.
void qzSpawnManager::TriggerInRects(const qzBox& boxA, const qzBox& boxB) {
    for (qzListNode<qzSpawnPoint>* node = m_points.GetHead(); node; node = node->next) {
        qzSpawnPoint* point = node->owner;
        if (point->m_record.m_state != kSpawnState_Ready) continue;
        const uint32_t kind = point->m_record.m_kind;
        const bool first = (kind == 5 || kind == 6) && point->OverlapsBox(boxA);
        const bool second = (kind == 7 || kind == 8) && point->OverlapsBox(boxB);
        if (first || second) Spawn(point, true);
    }
}

qzSpawnPoint* qzSpawnManager::FindSpawnPoint(const char* name) const {
    const uint32_t hash = qzHashString(name);
    for (qzListNode<qzSpawnPoint>* node = m_points.GetHead(); node; node = node->next) {
        // Only hashes are compared; among points sharing a name the first in list order wins.
        if (node->owner->m_nameHash == hash) return node->owner;
    }
    return nullptr;
}

// Fills out in list order and stops at maxCount, so out needs room for that many pointers.
uint8_t qzSpawnManager::CollectPointsOfType(uint32_t objectType, uint32_t maxCount, qzSpawnPoint** out) const {
    uint32_t count = 0;
    for (qzListNode<qzSpawnPoint>* node = m_points.GetHead(); node && count < maxCount; node = node->next) {
        if (node->owner->m_objectType == objectType) out[count++] = node->owner;
    }
    return static_cast<uint8_t>(count);
}

uint32_t qzSpawnManager::CountPointsInBox(uint32_t objectType, const qzBox& box,
                                          bool (*exclude)(const qzSpawnPoint*)) const {
    uint32_t count = 0;
    for (qzListNode<qzSpawnPoint>* node = m_points.GetHead(); node; node = node->next) {
        const qzSpawnPoint* point = node->owner;
        if (point->m_objectType != objectType || !box.ContainsPoint(point->GetSpawnPosition())) continue;
        if (exclude && exclude(point)) continue;
        // Ready, spawned and killed points all count; only gone ones are left out.
        if (point->m_record.m_state != kSpawnState_Gone) ++count;
    }
    return count;
}

const qzNamedPoint* qzSpawnManager::FindNamedPoint(const char* name) const {
    const uint32_t hash = qzHashString(name);
    for (uint32_t i = 0; i < m_namedPointCount; ++i) {
        if (m_namedPoints[i].m_nameHash == hash) return &m_namedPoints[i];
    }
    return nullptr;
}

bool qzSpawnManager::GetNamedPointPosition(const char* name, qzVec3& out) const {
    const qzNamedPoint* point = FindNamedPoint(name);
    // A missing name still overwrites out, with a default vector.
    out = point ? point->m_position : qzVec3();
    return point != nullptr;
}

// Distance is horizontal only. With the reference at x 10 and points at 4 and 13, direction 0
// picks 13 and a negative direction picks 4. A non-zero direction skips points at exactly the same
// x, ties keep the earlier point, and no match leaves a default vector. The reference must be a
// different object from out, which is reset before the reference is read.
qzVec3& qzSpawnManager::FindNearestNamedPoint(qzVec3& out, const qzVec3& reference, float direction) const {
    float best = 3.4028235e38f;
    out = qzVec3();
    for (uint32_t i = 0; i < m_namedPointCount; ++i) {
        const qzVec3& p = m_namedPoints[i].m_position;
        if ((direction > 0.0f && !(p.x > reference.x)) || (direction < 0.0f && !(p.x < reference.x))) continue;
        const float distance = std::fabs(p.x - reference.x);
        if (distance < best) {
            best = distance;
            out = p;
        }
    }
    return out;
}
