/*
 * Runs an entity's life in the tree: linked under a parent, updated from the top down with scaled
 * time, marked dead, then deleted with its subtree. Killing and deleting are separate steps, so a
 * dead entity stays linked until its parent sweeps. The spawn point, the weak references and the
 * parent's list point back at the entity, and the destructor undoes each of them. Once a physics
 * body is attached, position is read from it rather than from the transform.
 */
#include "qzEntity.h"

#include "qzEntityBody.h"
#include "qzSpawnPoint.h"

void qzEntityRef::Set(qzEntityRef* ref, qzEntity* entity) {
    // A node can sit in one list at a time, so it leaves the old target's list before joining the
    // new one. A null entity leaves it unlisted.
    qzList<qzEntityRef>::Remove(&ref->m_node);
    if (entity) entity->m_refs.PushBack(&ref->m_node);
    ref->m_target = entity;
}

qzEntity::qzEntity(qzEnv* env, qzSpawnPoint* spawnPoint) : m_env(env), m_spawnPoint(spawnPoint), m_siblingNode(this) {}

qzEntity::~qzEntity() {
    // Still set only when Kill has not run, since Kill clears the pointer. That keeps a Killed
    // record from being overwritten with Gone here.
    if (m_spawnPoint) {
        m_spawnPoint->m_record.m_state = kSpawnState_Gone;
        m_spawnPoint->m_entity = nullptr;
    }
    while (qzEntity* child = m_children.GetFirst()) delete child;  // each child unlinks itself
    // Listed in our own components it must leave before DestroyComponents; any other list is left by
    // the transform's own destructor.
    if (m_transform.GetOwner() == this) RemoveComponent(&m_transform);
    // Leaving the parent's list here is what lets a parent's child-deleting loop reach its end.
    qzList<qzEntity>::Remove(&m_siblingNode);
    // Weak references must read null before the components are destroyed.
    ClearRefs();
    DestroyComponents();
}

qzComponent* qzEntity::AddComponent(qzComponent* component, bool owned) {
    return qzObject::AddComponent(component, owned);
}

void qzEntity::Update(float dt) {
    m_frameDt = dt * m_timeScale;
    UpdateComponents(m_frameDt);
    // A child's own time scale multiplies on top of this one.
    m_children.ForEach([this](qzEntity* child) { child->Update(m_frameDt); });
    // Advanced last, so components and children updated above still see the time at the start of
    // this step.
    m_localTime += m_frameDt;
}

void qzEntity::AddChild(qzEntity* parent, qzEntity* child) {
    // The push does not unlink the node first, so the child must not be in a list already.
    parent->m_children.PushBack(&child->m_siblingNode);
    child->m_parent = parent;
}

void qzEntity::AddChildFront(qzEntity* parent, qzEntity* child) {
    parent->m_children.PushFront(&child->m_siblingNode);
    child->m_parent = parent;
}

void qzEntity::DetachAndDelete() {
    if (m_parent) qzList<qzEntity>::Remove(&m_siblingNode);
    delete this;
}

void qzEntity::Kill() {
    OnKill();
    if (m_spawnPoint) {
        m_spawnPoint->m_record.m_state = kSpawnState_Killed;
        m_spawnPoint->m_entity = nullptr;
        m_spawnPoint = nullptr;
    }
    m_flags |= kEntityFlag_Dead;
}

void qzEntity::DeleteMarkedChildren() {
    m_children.ForEach([](qzEntity* child) {
        // Deleting a dead child takes its whole subtree with it, so only living children need the
        // recursion.
        if (child->IsDead()) {
            qzList<qzEntity>::Remove(&child->m_siblingNode);
            delete child;
        } else {
            child->DeleteMarkedChildren();
        }
    });
}

int32_t qzEntity::SetCullModeFromSpawn() {
    if (!m_spawnPoint) return 0;
    const uint32_t kind = m_spawnPoint->m_record.m_kind;
    // Kinds without a case keep the current cull mode, yet the answer is still kind - 3: kind 7
    // gives mode 5 and answer 4, kind 9 leaves the mode alone and answers 6.
    switch (kind) {
        case 3: m_cullMode = 0; break;
        case 4: case 11: case 12: m_cullMode = 2; break;
        case 5: case 6: m_cullMode = 1; break;
        case 7: case 8: m_cullMode = 5; break;
        default: break;
    }
    return static_cast<int32_t>(kind) - 3;
}

void qzEntity::ClearRefs() {
    while (qzListNode<qzEntityRef>* node = m_refs.GetHead()) {
        qzList<qzEntityRef>::Remove(node);
        node->owner->m_target = nullptr;
    }
}

qzVec3 qzEntity::GetPosition() const {
    if (m_physics) return m_physics->GetPosition();
    return m_transform.m_position;
}

void qzEntity::SetPosition(const qzVec3& position) {
    if (m_physics) m_physics->SetPosition(position);
    m_transform.m_position = position;
}

void qzEntity::Move(const qzVec3& velocity) {
    // With a body the velocities add up unscaled for the character controller. Without one the
    // step is applied at once, using the frame time of the last Update, so it is zero before the
    // first.
    if (m_physics) {
        m_physics->m_pendingMove.x += velocity.x;
        m_physics->m_pendingMove.y += velocity.y;
        m_physics->m_pendingMove.z += velocity.z;
        return;
    }
    const qzVec3& p = m_transform.m_position;
    SetPosition(qzVec3(p.x + velocity.x * m_frameDt, p.y + velocity.y * m_frameDt, p.z + velocity.z * m_frameDt));
}

void qzEntity::AttachPhysics(qzEntityBody* physics) {
    // Only the first body becomes m_physics and is moved to the transform's position; a later one
    // is merely added as a component.
    if (!m_physics) {
        m_physics = physics;
        physics->m_pLinkedTransform = &m_transform;
        physics->SetPosition(m_transform.m_position);
    }
    AddComponent(physics, true);
}

float qzEntity::GetX() const { return m_physics ? m_physics->GetPosition().x : m_transform.m_position.x; }

void qzEntity::FaceLeft() {
    if (m_transform.m_scale.x > 0.0f) FlipFacing();
}

void qzEntity::FaceRight() {
    if (m_transform.m_scale.x < 0.0f) FlipFacing();
}

bool qzEntity::IsFacingX(float x) const {
    // Both comparisons are strict, so an x equal to the entity's own counts as not faced.
    const float ownX = GetX();
    return (x < ownX && IsFacingLeft()) || (x > ownX && IsFacingRight());
}

bool qzEntity::IsFacingEntity(const qzEntity* entity, const qzEntity* target) {
    return entity->IsFacingX(target->GetX());
}

void qzEntity::FaceTowardX(float x) {
    if (!IsFacingX(x)) FlipFacing();
}

void qzEntity::FaceToward(qzEntity* entity, const qzEntity* target) { entity->FaceTowardX(target->GetX()); }

void qzEntity::FaceDirection(float dx) {
    const float sx = m_transform.m_scale.x;
    const bool sameSign = (dx > 0.0f && sx > 0.0f) || (dx < 0.0f && sx < 0.0f);
    if (!sameSign) FlipFacing();
}

bool qzEntity::IsFacingDirection(float dx) const {
    return (dx < 0.0f && IsFacingLeft()) || (dx > 0.0f && IsFacingRight());
}
