/*
 * Runs one environment's frame: it scales the time step, updates components, entities and
 * particles, then culls, and last deletes the children marked dead. Killing and deleting are
 * separate steps, so an entity culled in the frame stays in the root's list until the end of it,
 * unless the caller asks for destruction at once. Queries and culling walk the direct children of
 * the root.
 */
#include "qzEnv.h"

#include <cfloat>

#include "qzLayerAutoScroll.h"
#include "qzBox.h"
#include "qzEntity.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzLayerAutoScroll.h"
#include "qzLevel.h"
#include "qzParticleSystem.h"
#include "qzRenderDevice.h"
#include "qzSpawnPoint.h"

namespace {
// No culling before this much scaled time: objects spawned off screen at start survive the first frames.
constexpr float kCullStartTime = 0.2f;
// The near box of cull mode 4 is the view grown by this on x and y (world units).
constexpr float kNearMargin = 0.6f;
// The cull box reaches this far past the edges of the base render size (world units).
constexpr float kCullMargin = 8.0f;

// Culling kills as Kill does but keeps the spawn point, so the destructor then marks it gone.
void CullKill(qzEntity* entity, bool destroyNow) {
    entity->OnKill();
    if (qzSpawnPoint* point = entity->m_spawnPoint) {
        point->m_record.m_state = kSpawnState_Killed;
        // Only the point's link to the entity is cut; the entity keeps its own link to the point
        // for its destructor.
        point->m_entity = nullptr;
    }
    entity->m_flags |= kEntityFlag_Dead;
    if (destroyNow) entity->DetachAndDelete();
}
}  // namespace

namespace {
// Auto-scrollers live in the level layer, below environments: they reach the layer manager through this.
struct InstallLayerManagerHook {
    // The constructor of a static object sets the hook, so no start-up code has to call it.
    InstallLayerManagerHook() {
        qzLayerAutoScroll::s_layerManagerOf = [](const qzEnv* env) { return env ? env->GetLayerManager() : nullptr; };
    }
} s_installLayerManagerHook;
}  // namespace

// Members are initialised in declaration order, so the root entity is created before the level,
// camera and particle members are set; its constructor must not reach for them through the
// environment.
qzEnv::qzEnv()
    : m_worldNode(this),
      m_rootEntity(new qzEntity(this, nullptr)),
      m_level(new qzLevel()),
      m_particles(new qzParticleSystem()) {
    int width, height;
    qzRenderDevice::GetBaseRenderSize(&width, &height);
    // The division is done in float, so an odd width keeps its half pixel: 321 gives 160.5.
    // FLT_MAX on z keeps depth from ever culling an entity.
    m_cullHalfExtents = qzVec3(width / 2.0f * qzCamera::kUnitsPerPixel + kCullMargin,
                               height / 2.0f * qzCamera::kUnitsPerPixel + kCullMargin, FLT_MAX);
}

qzEnv::~qzEnv() {
    delete m_level;
    // Deletes the top-level entities while the environment's components and particle system still
    // exist, so entity destructors can reach both.
    delete m_rootEntity;
    DestroyComponents();
    delete m_particles;
    qzList<qzEnv>::Remove(&m_worldNode);
}

void qzEnv::Update(float dt) {
    m_rawDt = dt;
    float step = dt;
    if (m_timeScaling) step = dt * m_timeScale;
    else m_timeScale = 1.0f;
    m_totalTime += step;
    // With dt 0.02 and a scale of 0.5 entities get 0.01; components and particles get 0.01 too, or
    // 0.02 when only entities are scaled.
    const float sharedStep = m_scaleEntitiesOnly ? dt : step;
    UpdateComponents(sharedStep);
    if (m_entityUpdates) UpdateEntities(step);
    qzParticleSystem::Update(m_particles, sharedStep);
    // Culling comes after the updates, to judge this frame's positions, and before the deletion,
    // so what it kills is gone in the same frame.
    CullEntities(false);
    m_rootEntity->DeleteMarkedChildren();
    m_frameCount += 1;
}

void qzEnv::UpdateEntities(float step) {
    m_rootEntity->GetChildren().ForEach([this, step](qzEntity* entity) {
        if (!m_timeScaling) entity->Update(step);
        else if (entity->m_flags & kEntityFlag_IgnoreTimeScale) entity->Update(m_rawDt);
        else if (step != 0.0f) entity->Update(step);
        // Frozen: one update with 0 so the entity's frame dt reads 0, then none until the scale changes.
        else if (entity->m_frameDt != 0.0f) entity->Update(0.0f);
    });
}

// Stops at capacity, so a result equal to capacity may leave further matches unreported.
uint32_t qzEnv::GetEntitiesByType(uint32_t objectType, qzEntity** out, uint32_t capacity) const {
    uint32_t count = 0;
    for (qzListNode<qzEntity>* node = m_rootEntity->GetChildren().GetHead(); node && count < capacity;
         node = node->next) {
        if (node->owner->m_objectType == objectType) out[count++] = node->owner;
    }
    return count;
}

qzEntity* qzEnv::FindEntityByType(uint32_t objectType) const {
    qzEntity* found = nullptr;
    // Nothing is written to the output without a match, so found stays null.
    GetEntitiesByType(objectType, &found, 1);
    return found;
}

uint32_t qzEnv::CountEntitiesByType(uint32_t objectType) const {
    uint32_t count = 0;
    m_rootEntity->GetChildren().ForEach([&](qzEntity* entity) {
        if (entity->m_objectType == objectType) ++count;
    });
    return count;
}

qzEntity* qzEnv::FindEntityByName(const char* name) const {
    const uint32_t hash = qzHashString(name);
    for (qzListNode<qzEntity>* node = m_rootEntity->GetChildren().GetHead(); node; node = node->next) {
        const qzSpawnPoint* point = node->owner->m_spawnPoint;
        if (point && point->m_nameHash == hash) return node->owner;
    }
    return nullptr;
}

// An entity whose spawn point asks for the rect check is tested with that rect's size moved to its
// present position, and stays inside while part of it overlaps; others are tested as a point.
bool qzEnv::IsInsideBox(const qzEntity* entity, const qzBox& box) const {
    const qzVec3 position = entity->GetPosition();
    const qzSpawnPoint* point = entity->m_spawnPoint;
    if (point && point->IsRectCheck()) {
        const qzBox rect = qzSpawnRecord::GetRect(point);
        qzBox around;
        around.Set(position, rect.m_halfExtents.x, rect.m_halfExtents.y, rect.m_halfExtents.z);
        return around.Overlaps(box);
    }
    return box.ContainsPoint(position);
}

void qzEnv::CullEntities(bool destroyNow) {
    if (m_totalTime <= kCullStartTime || !m_camera || !m_culling) return;
    const qzBox view = m_camera->GetViewRect();
    qzBox nearBox;
    nearBox.Set(view.m_centre, view.m_halfExtents.x + kNearMargin, view.m_halfExtents.y + kNearMargin,
                view.m_halfExtents.z);
    qzBox cullBox;
    // Centred on the view but sized from the base render size, so a change in the view's own size
    // does not change how far away entities live.
    cullBox.Set(view.m_centre, m_cullHalfExtents.x, m_cullHalfExtents.y, m_cullHalfExtents.z);

    m_rootEntity->GetChildren().ForEach([&](qzEntity* entity) {
        // Modes below 2 are left alone here; 2 goes only in the forced pass; 3 goes once outside
        // the cull box; 4 goes already outside the near box.
        const int32_t mode = entity->m_cullMode;
        if (mode == 4 && !nearBox.ContainsPoint(entity->GetPosition())) {
            CullKill(entity, destroyNow);
            return;
        }
        if (destroyNow && mode >= 2 && mode <= 4) {
            CullKill(entity, destroyNow);
            return;
        }
        if (mode < 3) return;
        if (!IsInsideBox(entity, cullBox)) CullKill(entity, destroyNow);
    });
}

// Unlike CullEntities, this does not depend on the start time, the camera or m_culling.
void qzEnv::CullByBox(const qzBox& box) {
    m_rootEntity->GetChildren().ForEach([&](qzEntity* entity) {
        if (entity->m_cullMode >= 1 && !IsInsideBox(entity, box)) CullKill(entity, true);
    });
}
