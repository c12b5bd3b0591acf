/*
 * Reads layer names from the spawn point into index lists and switches those stage layers by one
 * of two routes. Nodes of the never-culled kind work from Update, which picks the room test or the
 * point test by the node's size. Other kinds set their layers in the constructor and may set them
 * back in the destructor. Point nodes share the environment's table of passed points, through
 * which several nodes settle who controls a layer.
 */
#include "objects/RoomLayerVisibility.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "media/ControllerLight.h"
#include "stage/StageLayer.h"
#include "stage/tqEnv.h"
#include "qzGameCamera.h"
#include "qzSpawnPoint.h"

namespace {
const char* Key(const qzSpawnPoint* point, const char* key) { return point ? point->GetProperty(key) : nullptr; }

bool CoversInPlane(const qzBox& outer, const qzBox& inner) {
    const qzVec3 a = outer.GetMin(), b = outer.GetMax(), c = inner.GetMin(), d = inner.GetMax();
    // Touching edges count as covered, and z is ignored.
    return c.x >= a.x && c.y >= a.y && d.x <= b.x && d.y <= b.y;
}
}  // namespace

RoomLayerVisibility::RoomLayerVisibility(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position,
                                         const qzVec3& scale)
    : LevelObject("RoomLayerVisibility", env, spawnPoint, position, scale), m_nodeSize(scale) {
    SetCullModeFromSpawn();
    m_onCount = ReadLayers("LAYER%u", m_onLayers);
    m_offCount = ReadLayers("LAYEROFF%u", m_offLayers);
    m_startOn = Key(spawnPoint, "START_ON") != nullptr;
    m_restoreOnDestroy = Key(spawnPoint, "DONE") == nullptr;
    m_obeyNegY = Key(spawnPoint, "OBEY_NEG_Y") != nullptr;
    m_obeyY = m_obeyNegY || Key(spawnPoint, "OBEY_Y") != nullptr;
    const char* channels[3] = {"COLOR_R", "COLOR_G", "COLOR_B"};
    for (uint32_t i = 0; i < 3; ++i) {
        const char* value = Key(spawnPoint, channels[i]);
        if (!value) continue;
        m_hasColour = true;
        // Channel i goes into byte i, cut to its low 8 bits; channels without a key stay at 255.
        // COLOR_G of 128 alone gives 0xffff80ff.
        m_colour = (m_colour & ~(0xffu << (8 * i))) | ((uint32_t(std::atoi(value)) & 0xffu) << (8 * i));
    }
    const float margin = IsPointNode() ? 0.0f : kRoomMargin;
    // A rectangle 40 pixels wide gets a half extent of 40 * 0.05 + 0.01 = 2.01.
    m_box.Set(position, std::fabs(scale.x * kRectScale) + margin, std::fabs(scale.y * kRectScale) + margin, margin);
    if (!IsNeverCulled()) SetLayersVisible(m_startOn);
}

RoomLayerVisibility::~RoomLayerVisibility() {
    // The stage's end takes the layers with it.
    if (m_restoreOnDestroy && !IsNeverCulled() && !m_env->m_beingDestroyed) SetLayersVisible(!m_startOn);
}

// Names the stage lacks are logged once and left out.
uint32_t RoomLayerVisibility::ReadLayers(const char* keyFormat, int32_t (&layers)[kMaxLayers]) {
    uint32_t count = 0;
    for (uint32_t i = 1; i <= kMaxLayers; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, keyFormat, i);
        const char* name = Key(m_spawnPoint, key);
        // The first missing number ends the list: with LAYER1 and LAYER3 given, LAYER3 is not
        // read. An unknown name only leaves no entry, and reading goes on.
        if (!name) break;
        const int32_t index = StageLayer::Find(m_env, name, m_spawnPoint);
        if (index != StageLayer::kNoLayer) layers[count++] = index;
    }
    return count;
}

bool RoomLayerVisibility::IsPointNode() const {
    return m_nodeSize.x == 1.0f && m_nodeSize.y == 1.0f && m_nodeSize.z == 1.0f;
}

bool RoomLayerVisibility::IsNeverCulled() const {
    return m_spawnPoint && m_spawnPoint->m_record.m_kind == kNeverCulledKind;
}

void RoomLayerVisibility::SetLayersVisible(bool visible) {
    for (uint32_t i = 0; i < m_onCount; ++i) StageLayer::SetVisible(m_env, m_onLayers[i], visible);
}

void RoomLayerVisibility::Update(float dt) {
    if (!IsNeverCulled() || !m_env || !m_env->m_camera) {
        qzEntity::Update(dt);
        return;
    }
    if (IsPointNode()) UpdatePoint();
    else UpdateRoom();
    qzEntity::Update(dt);
    // Counts down only on updates without a room change, so a point node applies once more on the
    // first update after the change while a count is left.
    if (!static_cast<tqEnv*>(m_env)->m_bRoomChanged && m_forceFrames > 0) --m_forceFrames;
}

// Repeats every frame while the rectangle covers the camera's room.
void RoomLayerVisibility::UpdateRoom() {
    m_forceFrames = 1;
    if (!CoversInPlane(m_box, m_env->m_camera->GetOverrideBounds())) return;
    for (uint32_t i = 0; i < m_onCount; ++i) StageLayer::SetVisible(m_env, m_onLayers[i], true);
    for (uint32_t i = 0; i < m_offCount; ++i) StageLayer::SetVisible(m_env, m_offLayers[i], false);
    if (m_hasColour) ControllerLight::SetDefault(m_colour);
}

bool RoomLayerVisibility::HasPassed() const {
    const qzBox view = m_env->m_camera->GetViewRect();
    const qzVec3 p = GetPosition();
    if (!(p.x < view.GetMin().x)) return false;
    // Tested before m_obeyY, because OBEY_NEG_Y sets both flags and asks for the opposite side of
    // the view.
    if (m_obeyNegY) return p.y > view.GetMax().y;
    if (m_obeyY) return p.y < view.GetMin().y;
    return true;
}

void RoomLayerVisibility::UpdatePoint() {
    if (!HasPassed()) {
        m_passed = false;
        return;
    }
    auto* env = static_cast<tqEnv*>(m_env);
    // Being passed is not enough: the layers are set on a room change or while a forced update is
    // left.
    if (env->m_bRoomChanged || m_forceFrames > 0) {
        const qzVec3 p = GetPosition();
        for (uint32_t i = 0; i < m_onCount; ++i) {
            tqEnv::PassedLayerPoint* passed = env->FindPassedLayerPoint(m_onLayers[i]);
            // The larger x takes the layer over: a point at 14 replaces one recorded at 10, one at
            // 8 leaves it alone. Equal x changes nothing, so a point does not displace its own
            // entry.
            if (passed && p.x > passed->m_point.x) {
                passed->m_point = p;
                StageLayer::SetVisible(m_env, m_onLayers[i], m_startOn);
            } else if (!passed) {
                env->AddPassedLayerPoint(m_onLayers[i], p);  // a full table still lets this point decide
                StageLayer::SetVisible(m_env, m_onLayers[i], m_startOn);
            }
        }
    }
    m_passed = true;
}
