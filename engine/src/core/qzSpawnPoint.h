#pragma once
// A level's spawn point: where an object is created when it comes into view, and whether that object is
// alive, was killed or is gone. The spawn manager owns the pool of points and runs the spawn pass; the
// point itself is plain data that entities and level objects read and write.
#include <cstdint>

#include "qzLevelProperty.h"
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
    // Level objects' own: a point whose object another object spawned at once; the spawn pass leaves it alone,
    // as it leaves a spawned point.
    kSpawnState_AfterForcedSpawn = 4,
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

struct qzLayerOffset {
    float x = 0.0f, y = 0.0f;
};

class qzSpawnPoint {
public:
    // Installed by the spawn manager: creating the object, and the current offset of a tile layer.
    struct Hooks {
        void (*m_spawn)(qzSpawnPoint* point, bool updateNow) = nullptr;
        qzLayerOffset (*m_layerOffset)(const qzEnv* env, uint32_t layer) = nullptr;
    };
    static Hooks s_hooks;

    qzSpawnPoint() : m_node(this) {}
    qzSpawnPoint(const qzSpawnPoint&) = delete;
    qzSpawnPoint& operator=(const qzSpawnPoint&) = delete;

    bool IsRectCheck() const { return m_hasRect != 0; }
    // Creates the point's object through the object factory.
    void Spawn(bool updateNow);
    // Moves the rectangle to the spawn position plus its layer's current offset and tests it against the box
    // (inclusive). Layer 0 has no offset.
    bool OverlapsBox(const qzBox& box);
    bool OverlapsBoxWithOffsets(const qzBox& box, const qzLayerOffset* offsets);

    const char* GetProperty(const char* name) const;
    // Only the exact text "TRUE" is true.
    bool GetPropertyBool(const char* name) const;
    int32_t GetPropertyInt(const char* name) const;
    float GetPropertyFloat(const char* name) const;
    // Whether the point carries "ENDLESS_SPAWNER_MANAGED", whatever its value.
    bool GetPropertyFlag() const;
    // (x, y - 0.8, 0) from the record; a point with a rectangle spawns at its own y.
    qzVec3 GetSpawnPosition() const;
    // An object took the point for good: gone, its entity link cleared and its game flag cleared.
    void MarkTaken() {
        m_record.m_state = kSpawnState_Gone;
        m_entity = nullptr;
        m_gameFlag = 0;
    }

    qzListNode<qzSpawnPoint> m_node;
    qzSpawnRecord m_record;
    qzEntity* m_entity = nullptr;  // the entity clears this link when it is killed or destroyed
    qzVec3 m_scale{1.0f, 1.0f, 1.0f};
    float m_extraTransform = 0.0f;
    uint32_t m_objectType = 0;
    qzEnv* m_env = nullptr;
    qzSpawnPoint* m_linkedPoint = nullptr;
    uint32_t m_nameHash = 0;
    const qzLevelProperty* m_properties = nullptr;  // the level's copy of the node's properties
    uint32_t m_propertyCount = 0;
    uint8_t m_linkTarget = 0;        // another point links to this one
    // Level objects' active, treasure, reward or re-spawn byte (a point uses one of them): set when the point
    // is made, cleared when its object, money or reward is taken.
    uint8_t m_gameFlag = 1;
    uint8_t m_contentsReleased = 0;  // set by level objects that released their contents
    uint8_t m_inFront = 1;           // cleared by level objects
    uint8_t m_hasRect = 0;
    // Values level objects keep on their point; the spawn pass never reads them. [0] is value A, [1] value B:
    // the collected mark, a bag's owner, an enemy's saved value or the claim value that m_linkedPoint's
    // owner reads.
    float m_objectValues[2] = {0.0f, 0.0f};
    uint8_t m_objectBytes[4] = {0, 0, 0, 0};
    int32_t m_objectCount = 0;

private:
    bool OverlapsAt(const qzBox& box, const qzLayerOffset& offset);
};

// The inverse of GetSpawnPosition: record x, y = position, plus 0.8 on y for a point without a rectangle.
void SetSpawnNodePosition(qzSpawnPoint* point, const qzVec3& position);
