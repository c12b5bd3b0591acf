/*
 * Keeps the live zones on a list inside a singleton that the first zone creates and the last one
 * deletes, so a query that finds no singleton can answer false.
 */
#include "objects/NoRespawnZone.h"

#include <cmath>

#include "tables/ObjectType.h"

NoRespawnZone::NoRespawnZone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("NoRespawnZone", env, spawnPoint, position, scale) {
    m_objectType = OBJECTTYPE_NO_RESPAWN_ZONE;
    m_cullMode = 2;
    // A mirrored node has a negative scale; the half extent must stay positive: -200 * 0.05 gives
    // 10.
    m_box.Set(position, std::fabs(scale.x * kRectScale), std::fabs(scale.y * kRectScale), 0.0f);
    if (!NoRespawnZoneRegistry::Exists()) new NoRespawnZoneRegistry();
    NoRespawnZoneRegistry::Get()->m_zones.PushBack(&m_registryNode);
}

NoRespawnZone::~NoRespawnZone() {
    // Must come before the empty test, or the last zone would still count itself.
    m_registryNode.Unlink();
    NoRespawnZoneRegistry* registry = NoRespawnZoneRegistry::GetIfExists();
    if (registry && registry->m_zones.IsEmpty()) delete registry;
}

bool NoRespawnZone::IsInZone(const qzBox& box) {
    const NoRespawnZoneRegistry* registry = NoRespawnZoneRegistry::GetIfExists();
    if (!registry) return false;
    bool inside = false;
    registry->m_zones.ForEach([&](NoRespawnZone* zone) { inside = inside || zone->m_box.Overlaps(box); });
    return inside;
}
