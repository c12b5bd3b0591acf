#pragma once
// A rectangle in which a hero does not record a new safe position (where it comes back after a fall). Every
// live zone is in one registry, which exists from the first zone to the last. Built by the object factory for
// NO_RESPAWN_ZONE (319).
#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzList.h"
#include "qzSingleton.h"

class NoRespawnZone;

class NoRespawnZoneRegistry : public qzSingleton<NoRespawnZoneRegistry> {
public:
    qzList<NoRespawnZone> m_zones;
};

class NoRespawnZone : public LevelObject {
public:
    static constexpr float kRectScale = 0.05f;  // node pixels to half extents in units

    NoRespawnZone(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);
    ~NoRespawnZone() override;

    // The box overlaps a zone; false without zones.
    static bool IsInZone(const qzBox& box);

    qzBox m_box;
    qzListNode<NoRespawnZone> m_registryNode{this};
};
