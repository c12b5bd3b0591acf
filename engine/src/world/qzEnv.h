#pragma once
// One self-contained space: a root entity whose children are the top-level entities, the level it shows and
// the services the game attaches. Scales time for what it holds, culls what leaves the view and deletes
// what was killed.
#include <cstdint>

#include "qzList.h"
#include "qzObject.h"
#include "qzVec3.h"

class qzEntity;
class qzGameCamera;
class qzLayerManager;
class qzLevel;
class qzParticleSystem;
class qzPhysicsWorld;
struct qzBox;

class qzEnv : public qzObject {
public:
    qzEnv();
    ~qzEnv() override;

    virtual void Update(float dt);

    // Queries look at top-level entities only, in list order.
    uint32_t GetEntitiesByType(uint32_t objectType, qzEntity** out, uint32_t capacity) const;
    qzEntity* FindEntityByType(uint32_t objectType) const;
    uint32_t CountEntitiesByType(uint32_t objectType) const;
    // Matches the name hash of an entity's spawn point; entities without one never match.
    qzEntity* FindEntityByName(const char* name) const;

    // destroyNow: the forced pass of a room change, which also removes modes 2 to 4 wherever they are.
    void CullEntities(bool destroyNow);
    // Kills and deletes at once every entity of cull mode 1 or more that lies outside the box.
    void CullByBox(const qzBox& box);

    qzEntity* GetRootEntity() const { return m_rootEntity; }
    qzLevel* GetLevel() const { return m_level; }
    qzLayerManager* GetLayerManager() const { return m_layerManager; }
    qzParticleSystem* GetParticleSystem() const { return m_particles; }

    qzListNode<qzEnv> m_worldNode;
    qzEntity* m_rootEntity;
    uint8_t m_entityUpdates = 1;  // 0: components are updated, entities are not
    uint8_t m_timeScaling = 0;
    float m_timeScale = 1.0f;     // back to 1.0 by every update made while time scaling is off
    // With it, time scaling reaches the entities only: components and particles keep the unscaled step.
    uint8_t m_scaleEntitiesOnly = 0;
    float m_rawDt = 0.0f;
    qzLevel* m_level;
    qzPhysicsWorld* m_physicsWorld = nullptr;
    qzGameCamera* m_camera = nullptr;
    qzVec3 m_cullHalfExtents;     // world units
    float m_totalTime = 0.0f;     // seconds, sum of the scaled steps
    qzParticleSystem* m_particles;
    qzLayerManager* m_layerManager = nullptr;
    uint8_t m_culling = 1;
    uint64_t m_frameCount = 0;
    // Set when a derived environment's destruction begins: entities deleted with the root afterwards must not
    // reach the derived part, which is already gone.
    uint8_t m_beingDestroyed = 0;

private:
    void UpdateEntities(float step);
    bool IsInsideBox(const qzEntity* entity, const qzBox& box) const;
};
