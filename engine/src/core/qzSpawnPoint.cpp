/*
 * Answers questions about a spawn point's place, rectangle and level properties, and hands the
 * spawning itself to an installed hook. Properties are looked up by name and parsed from text at
 * each call; the typed getters give zero or false for a missing one. The rectangle centre in the
 * record is only as fresh as the last overlap test, which rewrites it from the spawn position and
 * layer offset, so GetRect must follow such a test.
 */
#include "qzSpawnPoint.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qzAssert.h"
#include "qzBox.h"
#include "qzHashString.h"

namespace {
constexpr float kPointRaise = 0.8f;  // a point without a rectangle is tested this much above its node
}  // namespace

qzSpawnPoint::Hooks qzSpawnPoint::s_hooks;

const char* qzFindLevelProperty(const qzLevelProperty* properties, uint32_t count, const char* name) {
    const uint32_t hash = qzHashString(name);
    for (uint32_t i = 0; i < count; ++i) {
        // Names are matched by hash alone, and the first entry wins when a name occurs twice.
        if (properties[i].m_nameHash == hash) return properties[i].m_value;
    }
    return nullptr;
}

qzBox qzSpawnRecord::GetRect(const qzSpawnPoint* point) {
    QZ_ASSERT_TEXT(point->IsRectCheck(), "IsRectCheck()");
    const qzSpawnRecord& r = point->m_record;
    qzBox box;
    box.Set(qzVec3(r.m_rectX, r.m_rectY, 0.0f), r.m_halfX, r.m_halfY, 0.0f);
    return box;
}

void qzSpawnPoint::Spawn(bool updateNow) {
    QZ_ASSERT(s_hooks.m_spawn);
    s_hooks.m_spawn(this, updateNow);
}

bool qzSpawnPoint::OverlapsBox(const qzBox& box) {
    qzLayerOffset offsets[2];
    uint32_t layer = 0;
    // Entry 0 stays zero and serves layer 0 as well as a missing layer hook.
    if (m_record.m_layer != 0 && s_hooks.m_layerOffset) {
        offsets[1] = s_hooks.m_layerOffset(m_env, m_record.m_layer);
        layer = 1;
    }
    return OverlapsAt(box, offsets[layer]);
}

bool qzSpawnPoint::OverlapsBoxWithOffsets(const qzBox& box, const qzLayerOffset* offsets) {
    // The array is indexed by layer number, so it must reach this point's layer and hold an entry
    // for layer 0.
    return OverlapsAt(box, offsets[m_record.m_layer]);
}

bool qzSpawnPoint::OverlapsAt(const qzBox& box, const qzLayerOffset& offset) {
    m_record.m_rectX = m_record.m_x + offset.x;
    m_record.m_rectY = m_record.m_y + offset.y;
    // Half widths 2 and 3 with centres 5 apart still overlap on x, since 5 <= 2 + 3.
    return std::abs(m_record.m_rectX - box.m_centre.x) <= m_record.m_halfX + box.m_halfExtents.x &&
           std::abs(m_record.m_rectY - box.m_centre.y) <= m_record.m_halfY + box.m_halfExtents.y;
}

const char* qzSpawnPoint::GetProperty(const char* name) const {
    return qzFindLevelProperty(m_properties, m_propertyCount, name);
}

bool qzSpawnPoint::GetPropertyBool(const char* name) const {
    const char* value = GetProperty(name);
    return value && strcmp(value, "TRUE") == 0;
}

int32_t qzSpawnPoint::GetPropertyInt(const char* name) const {
    const char* value = GetProperty(name);
    if (!value) return 0;
    // strtol is defined past the range where atoi is not; the result is held to 32 bits.
    const long long number = strtoll(value, nullptr, 10);
    // The text "5000000000" becomes 2147483647 instead of wrapping.
    return int32_t(number < INT32_MIN ? INT32_MIN : number > INT32_MAX ? INT32_MAX : number);
}

float qzSpawnPoint::GetPropertyFloat(const char* name) const {
    const char* value = GetProperty(name);
    return value ? static_cast<float>(atof(value)) : 0.0f;
}

bool qzSpawnPoint::GetPropertyFlag() const {
    static const uint32_t kManagedHash = qzHashString("ENDLESS_SPAWNER_MANAGED");
    for (uint32_t i = 0; i < m_propertyCount; ++i) {
        if (m_properties[i].m_nameHash == kManagedHash) return true;
    }
    return false;
}

qzVec3 qzSpawnPoint::GetSpawnPosition() const {
    // Without a rectangle, a node at y 10 is recorded at 10.8 for the overlap test and comes back
    // here as 10.
    return qzVec3(m_record.m_x, IsRectCheck() ? m_record.m_y : m_record.m_y - kPointRaise, 0.0f);
}

void SetSpawnNodePosition(qzSpawnPoint* point, const qzVec3& position) {
    point->m_record.m_x = position.x;
    // m_hasRect must be set before this call and keep its value, or GetSpawnPosition answers 0.8
    // off.
    point->m_record.m_y = point->IsRectCheck() ? position.y : position.y + kPointRaise;
}
