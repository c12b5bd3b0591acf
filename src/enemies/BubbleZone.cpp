#include "enemies/BubbleZone.h"

#include <algorithm>
#include <cmath>

#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kPixelsToHalfUnits = 0.1f * 0.5f;
}  // namespace

BubbleZone::BubbleZone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size)
    : Enemy("BubbleZone", env, spawnPoint, position),
      m_zoneCentre(position),
      m_halfWidth(std::fabs(size.x) * kPixelsToHalfUnits),
      m_halfHeight(std::fabs(size.y) * kPixelsToHalfUnits) {
    m_objectType = OBJECTTYPE_BUBBLE_ZONE;
    if (spawnPoint && spawnPoint->GetProperty("INTERVAL")) {
        const float interval = spawnPoint->GetPropertyFloat("INTERVAL");
        if (interval > 0.0f) m_interval = interval;
    }
    m_timer = std::min(kFirstRelease, m_interval);
    if (spawnPoint && spawnPoint->GetProperty("RANGETILEWIDTH")) {
        const float width = spawnPoint->GetPropertyFloat("RANGETILEWIDTH") * kColumnWidth;
        if (width > kColumnWidth) m_columnWidth = width;
    }
    // Bubbles released at a position that is no number would stop the physics world (the level loader already
    // holds node positions to numbers; the zone's size is its own).
    if (!std::isfinite(m_halfWidth) || !std::isfinite(m_halfHeight)) {
        LogLevelNode(spawnPoint, "bubble zone of %g x %g: not a number, releases nothing", double(size.x),
                     double(size.y));
        m_columnWidth = 0.0f;
    }
    m_cullMode = 2;
    // Seen once, the zone stays: the spawn manager never releases kind 2.
    if (spawnPoint && spawnPoint->m_record.m_kind != 2 && spawnPoint->m_record.m_kind != 3) {
        spawnPoint->m_record.m_kind = kSpawnAtOnce;
    }
}

void BubbleZone::Update(float dt) {
    m_timer -= dt;
    if (m_timer > 0.0f) return;
    Release();
    m_timer = m_interval;
}

void BubbleZone::Release() {
    if (m_columnWidth <= 0.0f) return;
    // The count is held at 255 rather than wrapping to a handful of columns.
    const float columns = 2.0f * m_halfWidth / m_columnWidth;
    uint32_t n = uint32_t(ClampToInt(columns, 1, int32_t(kMaxColumns), 1));
    const float left = m_zoneCentre.x - m_halfWidth, right = m_zoneCentre.x + m_halfWidth;
    const float y = m_zoneCentre.y - m_halfHeight - kBelowBottom;
    // Built by the object factory the game installs as the spawn manager's hook.
    if (!qzSpawnManager::s_createObject) return;
    for (uint32_t i = 0; i < n; ++i) {
        const float x = n == 1 ? qzRandomRange(left + kEdgeInset, right - kEdgeInset)
                               : left + float(i) * m_columnWidth + qzRandomFloat(1.0f) * m_columnWidth;
        qzEntity* bubble = qzSpawnManager::s_createObject(m_env, m_spawnPoint, OBJECTTYPE_BUBBLE_ENEMY, qzVec3(x, y, 0.0f),
                                                          kUnitScale, 0.0f, 0, 0);
        if (bubble) qzEntity::AddChild(m_env->GetRootEntity(), bubble);
    }
}
