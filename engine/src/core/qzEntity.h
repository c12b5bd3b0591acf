#pragma once
// An object placed in an environment: transform, children, its own time scale, components and an optional
// physics body. Facing is the sign of scale.x: negative faces left.
#include <cstdint>

#include "qzList.h"
#include "qzObject.h"
#include "qzVec3.h"

class qzEnv;
class qzEntity;
class qzEntityBody;
class qzSpawnPoint;

enum : uint32_t {
    kEntityFlag_Dead = 0x1,              // deleted by the environment at the end of its update
    kEntityFlag_IgnoreTimeScale = 0x2,   // receives the environment's raw step
};

// Weak reference: reads null once its entity is destroyed.
class qzEntityRef {
public:
    qzEntityRef() : m_node(this) {}
    explicit qzEntityRef(qzEntity* entity) : m_node(this) { Set(this, entity); }
    ~qzEntityRef() { qzList<qzEntityRef>::Remove(&m_node); }
    qzEntityRef(const qzEntityRef&) = delete;
    qzEntityRef& operator=(const qzEntityRef&) = delete;

    static void Set(qzEntityRef* ref, qzEntity* entity);
    static void Assign(qzEntityRef* ref, const qzEntityRef* other) { Set(ref, other->m_target); }

    qzEntity* Get() const { return m_target; }

    qzListNode<qzEntityRef> m_node;
    qzEntity* m_target = nullptr;
};

class qzEntity : public qzObject {
public:
    qzEntity(qzEnv* env, qzSpawnPoint* spawnPoint);
    ~qzEntity() override;

    qzComponent* AddComponent(qzComponent* component, bool owned) override;
    virtual void Update(float dt);
    virtual void OnKill() {}
    virtual void MoveBy(const qzVec3&) {}
    virtual void Translate(const qzVec3&) {}

    static void AddChild(qzEntity* parent, qzEntity* child);
    static void AddChildFront(qzEntity* parent, qzEntity* child);
    void DetachAndDelete();
    // Marks the entity dead; it stays listed until its parent's DeleteMarkedChildren.
    void Kill();
    void DeleteMarkedChildren();
    // Answers the spawn kind - 3, or 0 without a spawn point.
    int32_t SetCullModeFromSpawn();
    void ClearRefs();

    qzVec3 GetPosition() const;
    void SetPosition(const qzVec3& position);
    void Move(const qzVec3& velocity);
    void AttachPhysics(qzEntityBody* physics);

    void FaceLeft();
    void FaceRight();
    void FlipFacing() { m_transform.m_scale.x = -m_transform.m_scale.x; }
    void FlipVertical() { m_transform.m_scale.y = -m_transform.m_scale.y; }
    bool IsFacingLeft() const { return m_transform.m_scale.x < 0.0f; }
    bool IsFacingRight() const { return m_transform.m_scale.x > 0.0f; }
    bool IsFlippedVertical() const { return m_transform.m_scale.y < 0.0f; }
    bool IsFacingX(float x) const;
    static bool IsFacingEntity(const qzEntity* entity, const qzEntity* target);
    void FaceTowardX(float x);
    static void FaceToward(qzEntity* entity, const qzEntity* target);
    // Keeps the facing only when dx and scale.x share a strict sign, so 0 always flips.
    void FaceDirection(float dx);
    bool IsFacingDirection(float dx) const;
    float ApplyFacing(float x) const { return IsFacingLeft() ? -x : x; }
    qzVec3 FacingVector(float x, float y) const { return qzVec3(ApplyFacing(x), y, 0.0f); }

    bool IsDead() const { return (m_flags & kEntityFlag_Dead) != 0; }
    qzEnv* GetEnv() const { return m_env; }
    qzEntity* GetParent() const { return m_parent; }
    const qzList<qzEntity>& GetChildren() const { return m_children; }

    qzList<qzEntityRef> m_refs;
    uint32_t m_objectType = 0;
    qzEnv* m_env;
    uint32_t m_flags = 0;
    int32_t m_cullMode = 3;
    qzSpawnPoint* m_spawnPoint;
    float m_frameDt = 0.0f;    // dt x time scale of the last update
    float m_localTime = 0.0f;  // seconds
    float m_timeScale = 1.0f;
    qzEntity* m_parent = nullptr;
    qzList<qzEntity> m_children;
    qzListNode<qzEntity> m_siblingNode;
    qzTransformComponent m_transform;  // not in the component list; world units
    qzEntityBody* m_physics = nullptr;

private:
    // x of the physics body when there is one, else of the transform.
    float GetX() const;
};
