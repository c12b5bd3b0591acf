#pragma once
// A level's spawn point: remembers whether its object is alive, was killed, or is gone. (Filled in with the
// spawn manager work; for now it holds what entities and environments read and write.)
#include <cstdint>

#include "qzList.h"
#include "qzVec3.h"

class qzEntity;
class qzEnv;
class qzSpawnPoint;
struct qzBox;

enum : uint32_t {
    kSpawnState_Ready = 0,
    kSpawnState_Spawned = 1,  // its object is alive
    kSpawnState_Killed = 2,   // set by qzEntity::Kill
    kSpawnState_Gone = 3,     // set by the entity's destructor when it was not killed
};

struct qzSpawnRecord {
    uint32_t m_state = kSpawnState_Ready;
    uint32_t m_kind = 0;
    uint32_t m_layer = 0;
    float m_x = 0.0f, m_y = 0.0f;          // spawn position, world units
    float m_rectX = 0.0f, m_rectY = 0.0f;  // rectangle centre at the last rectangle test
    float m_halfX = 0.0f, m_halfY = 0.0f;  // rectangle half extents

    // The point's rectangle as a box (z 0); the point must have a rectangle.
    static qzBox GetRect(const qzSpawnPoint* point);
};

class qzSpawnPoint {
public:
    qzSpawnPoint() : m_node(this) {}
    qzSpawnPoint(const qzSpawnPoint&) = delete;
    qzSpawnPoint& operator=(const qzSpawnPoint&) = delete;

    bool IsRectCheck() const { return m_hasRect != 0; }

    qzListNode<qzSpawnPoint> m_node;
    qzSpawnRecord m_record;
    qzEntity* m_entity = nullptr;  // the entity clears this link when it is killed or destroyed
    qzVec3 m_scale{1.0f, 1.0f, 1.0f};
    float m_extraTransform = 0.0f;
    uint32_t m_objectType = 0;
    qzEnv* m_env = nullptr;
    qzSpawnPoint* m_linkedPoint = nullptr;
    uint32_t m_nameHash = 0;
    uint8_t m_hasRect = 0;
};
