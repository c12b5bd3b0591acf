#pragma once
// The static part of a loaded stage: collision layers as physics bodies, the nodes the spawn manager turns
// into spawn points and named points, the property strings, the paths and the content list. Every
// environment owns one, created empty. Everything that outlives Setup is copied out of the file.
#include <cstdint>

#include "qzLevelProperty.h"
#include "qzObject.h"
#include "qzPagedVector.h"
#include "qzVec3.h"

class b2Fixture;
class qzGameCamera;
class qzLevelData;
class qzPhysicsComponent;
class qzPhysicsWorld;
struct qzBox;
struct qzSplineFormat;

constexpr uint32_t kCollisionTypeCount = 64;

// A node copied out of the file, position in world units (x, -y of the file's pixels x 0.1).
struct qzLevelNode {
    enum : uint8_t { kFlag_YIsDepth = 0x1 };

    uint32_t m_nameHash;
    uint32_t m_milestoneKey;  // hash of the milestone that opens the point on the level map; 0 none
    float m_x, m_y;
    float m_scaleX, m_scaleY;  // the sign of scale x is the facing
    float m_extra;             // passed unchanged to the object factory
    uint16_t m_objectType;
    uint16_t m_spawnKind;
    uint16_t m_link;  // 1-based spawn node index, 0 none
    uint8_t m_layer;
    uint8_t m_flags;  // kFlag_YIsDepth; 0x4, 0x8, 0x10, 0x20: only in campaign 1 to 4
    uint32_t m_propertyCount;
    qzLevelProperty* m_properties;

    // (x, y, 0), or (x, 0, y) when y is depth.
    qzVec3 GetPosition() const;
    // Whether a campaign flag leaves the node out of the campaign (0 is no campaign).
    bool IsExcludedFrom(uint8_t campaign) const;
};

class qzLevel : public qzObject {
public:
    qzLevel();
    ~qzLevel() override;

    // Loads the level file; the campaign must be set before. A damaged file is logged with its name and
    // leaves the level empty (false). Without a physics world the level keeps everything but the bodies.
    bool Setup(const char* levelPath, qzPhysicsWorld* physicsWorld);
    // The same from a file's bytes in memory (8-byte aligned; nothing of them is kept), named for the log.
    bool SetupFromBytes(const uint8_t* bytes, uint32_t size, const char* name, qzPhysicsWorld* physicsWorld);
    void Clear();
    // The nodes and properties of level data already loaded, without bodies, content or paths (a survey
    // that reads placements without building the stage). A damaged document is logged and leaves it empty.
    bool CopyProperties(const qzLevelData& data);

    // Slot of the named collision layer, or -1. The slot's body count and bodies are read directly.
    int32_t FindCollisionLayer(const char* name) const;
    // The path document of that exact name, or null.
    const qzSplineFormat* FindSpline(const char* name) const;
    // One static box body at run time, owned by the level's components; category 0 means 0x10001.
    qzPhysicsComponent* AddBoxBody(uint32_t category, b2Fixture** outFixture, const qzBox& box);

    uint32_t GetSpawnNodeCount() const { return m_spawnNodeCount; }
    uint32_t GetNamedPointCount() const { return m_namedPointCount; }
    // Spawn nodes at 0 .. count - 1, named points after them.
    const qzLevelNode* GetNode(uint32_t index) const { return m_nodes[index]; }
    uint32_t GetContentCount() const { return m_contentCount; }
    const uint32_t* GetContent() const { return m_content; }
    uint32_t GetPathCount() const { return m_pathCount; }
    const qzSplineFormat* GetPath(uint32_t index) const;
    uint32_t GetPropertyCount() const { return m_propertyCount; }
    const qzLevelProperty* GetProperties() const { return m_properties; }

    qzPhysicsWorld* m_pPhysicsWorld = nullptr;
    qzPhysicsComponent* m_pCurrentBody = nullptr;
    qzPhysicsComponent* m_pLastBody = nullptr;
    uint8_t m_lastBodyIsCharacter = 0;
    uint32_t m_collisionLayerCount = 0;
    int32_t m_collisionBodyCount[kCollisionTypeCount] = {};
    uint32_t m_collisionLayerHash[kCollisionTypeCount] = {};
    qzPhysicsComponent** m_pCollisionBodies[kCollisionTypeCount] = {};
    qzGameCamera* m_pCamera = nullptr;  // the owning environment's camera; the level's rooms go to it
    uint8_t m_campaign = 0;             // 0 none, 1 to 4 the campaign whose records apply

private:
    bool SetupFrom(qzLevelData* data, const char* levelPath, qzPhysicsWorld* physicsWorld);
    void LoadStrings(const qzLevelData& data);
    void LoadNodes(const qzLevelData& data);
    void LoadContent(const qzLevelData& data);
    void LoadCollisionLayers(const qzLevelData& data);
    void LoadPaths(const qzLevelData& data);
    void AddCameraRoom(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t roomId, bool disabled);
    qzPhysicsComponent* BeginBody(const qzVec3& centre, bool ownedByLevel);
    void EndBody();
    void CreateCollisionBody(uint32_t category, int32_t x, int32_t y, int32_t width, int32_t height,
                             uint32_t surfaceFlags);

    uint32_t m_namedPointCount = 0;
    uint32_t m_spawnNodeCount = 0;
    qzPagedVector<qzLevelNode*> m_nodes;
    char* m_strings = nullptr;
    uint32_t m_stringSize = 0;
    uint32_t m_propertyCount = 0;
    qzLevelProperty* m_properties = nullptr;
    uint32_t m_pathCount = 0;
    void* m_pathBlock = nullptr;  // the address array, then the copied documents
    uint32_t m_contentCount = 0;
    uint32_t* m_content = nullptr;
};
