/*
 * Keeps characters in one list per priority and runs their step in three passes, lower priority
 * numbers first. Each pass finishes for all characters before the next starts, so carriers see
 * every fresh move and pushes are complete before anyone is swept. A character's list node is
 * embedded in it, so the lists own nothing.
 */
#include "qzPhysicsCharacterManager.h"

#include "qzAssert.h"
#include "qzPhysicsCharacter.h"

qzPhysicsCharacterManager::~qzPhysicsCharacterManager() {
    // Characters that outlive the world are no longer managed.
    for (qzList<qzPhysicsCharacter>& list : m_lists) {
        while (list.head) list.head->Unlink();
    }
}

void qzPhysicsCharacterManager::Add(qzPhysicsCharacter* character, uint32_t priority) {
    QZ_ASSERT_TEXT(character && priority < kMaxPriority, "character && priority < kMaxPriority");
    // A rejected character stays unmanaged and gets no passes.
    if (!character || priority >= kMaxPriority) return;
    m_lists[priority].PushBack(&character->m_managerNode);
}

void qzPhysicsCharacterManager::Remove(qzPhysicsCharacter* character) {
    QZ_ASSERT_TEXT(character && character->m_managerNode.list, "character && character->m_managerNode.m_list");
    if (character) character->m_managerNode.Unlink();
}

template <typename Fn>
void qzPhysicsCharacterManager::ForEach(Fn&& fn) {
    for (qzList<qzPhysicsCharacter>& list : m_lists) list.ForEach(fn);
}

void qzPhysicsCharacterManager::Update() {
    ForEach([](qzPhysicsCharacter* c) { c->Integrate(); });
    ForEach([](qzPhysicsCharacter* c) { c->Carry(); });
    ForEach([](qzPhysicsCharacter* c) {
        const qzVec3 before = c->GetPosition();
        c->ApplyPush();
        c->Move();
        const qzVec3 after = c->GetPosition();
        // Measured on the body, so it covers push and move together.
        c->m_moved = qzVec3(after.x - before.x, after.y - before.y, 0.0f);
    });
}
