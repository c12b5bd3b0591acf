#pragma once
// Turns the level's spawn nodes into spawn points and, every frame, creates the object of each ready point
// whose rectangle comes near the camera; holds the level's named points. A component of the gameplay
// environment; one manager at a time owns the static pool of points.
#include <cstdint>

#include "qzBox.h"
#include "qzLevelProperty.h"
#include "qzList.h"
#include "qzObject.h"
#include "qzSpawnPoint.h"
#include "qzVec3.h"

class qzEntity;
class qzEnv;
class qzLevel;

struct qzNamedPoint {
    uint32_t m_propertyCount = 0;
    const qzLevelProperty* m_properties = nullptr;
    uint32_t m_nameHash = 0;
    qzVec3 m_position;  // (x, y, 0), or (x, 0, y) for a node whose y is depth

    const char* GetProperty(const char* name) const;
};

class qzSpawnManager : public qzComponent {
public:
    static constexpr uint32_t kMaxSpawnPoints = 2048;
    static constexpr uint32_t kBitsPerWord = 64;
    static constexpr uint32_t kMaskWords = kMaxSpawnPoints / kBitsPerWord;

    // The game's object factory; installed by the game. A null answer leaves the point spawned without
    // an object.
    using CreateObject = qzEntity* (*)(qzEnv* env, qzSpawnPoint* point, uint32_t objectType, const qzVec3& position,
                                        const qzVec3& scale, float rotation, int32_t layerIndex, int32_t managed);
    static CreateObject s_createObject;

    explicit qzSpawnManager(qzEnv* env);
    ~qzSpawnManager() override;

    void Setup(const qzLevel* level);
    void Update(float dt) override;
    // Spawns at once every ready point of kind 5 or 6 overlapping boxA and of kind 7 or 8 overlapping boxB.
    void TriggerInRects(const qzBox& boxA, const qzBox& boxB);

    qzSpawnPoint* FindSpawnPoint(const char* name) const;
    uint8_t CollectPointsOfType(uint32_t objectType, uint32_t maxCount, qzSpawnPoint** out) const;
    // exclude answers true for points not to count; gone points never count.
    uint32_t CountPointsInBox(uint32_t objectType, const qzBox& box, bool (*exclude)(const qzSpawnPoint*)) const;
    const qzNamedPoint* FindNamedPoint(const char* name) const;
    // Writes the position, or the zero vector when there is no such point; answers whether it was found.
    bool GetNamedPointPosition(const char* name, qzVec3& out) const;
    // Among named points right of (direction > 0), left of (< 0) or anywhere (0) the reference, the one
    // nearest in x; the zero vector when none qualifies.
    qzVec3& FindNearestNamedPoint(qzVec3& out, const qzVec3& reference, float direction) const;

    static qzSpawnPoint* AllocSpawnPoint(qzEnv* env, const qzVec3& position, const qzVec3& scale, float extra,
                                         uint32_t objectType, uint32_t layerIndex, uint32_t spawnKind,
                                         const qzLevelProperty* properties, uint32_t propertyCount, uint32_t nameHash);
    static void FreeSpawnPoint(qzSpawnPoint* point);
    static uint32_t GetSpawnPointCount() { return s_numSpawnPoints; }

    const qzList<qzSpawnPoint>& GetPoints() const { return m_points; }
    uint32_t GetNamedPointCount() const { return m_namedPointCount; }
    const qzBox& GetSpawnBox() const { return m_spawnBox; }

    qzEnv* m_env;
    qzList<qzSpawnPoint> m_points;
    uint8_t m_spawnEnabled = 1;
    qzNamedPoint* m_namedPoints = nullptr;
    uint32_t m_namedPointCount = 0;
    qzBox m_spawnBox;
    qzVec3 m_extentBias;  // added to the spawn box's half extents (the auto-scroller lowers it)
    uint8_t m_campaign = 0;
    qzVec3 m_spawnHalfExtents;  // base of the spawn box
    qzVec3 m_keepHalfExtents;   // beyond this box a killed or gone point may become ready again

private:
    void UpdatePoint(qzSpawnPoint& point, const qzBox& spawn, const qzBox& keep, const qzBox& room,
                     const qzLayerOffset* offsets);
    static void Spawn(qzSpawnPoint* point, bool updateNow);

    static uint32_t s_numSpawnPoints;
};
