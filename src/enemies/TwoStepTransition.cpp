/*
 * Owns two screen effects and runs them in turn, deleting each when it is done; the step moves
 * from 0 to 1 and stays there.
 */
#include "enemies/TwoStepTransition.h"

#include "qzTransitionEffect.h"

TwoStepTransition::TwoStepTransition() {
    m_transitions[0] = new qzTransitionEffect(kFirstType, kDuration, 0.0f);
    m_transitions[1] = new qzTransitionEffect(kSecondType, kDuration, 0.0f);
    m_transitions[0]->SetHold(kFirstHold);
}

TwoStepTransition::~TwoStepTransition() {
    for (qzTransitionEffect*& transition : m_transitions) {
        delete transition;
        transition = nullptr;
    }
}

uint32_t TwoStepTransition::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

void TwoStepTransition::Update(float dt) {
    // Refers to the array slot itself, so the null written after the delete stops later updates
    // and keeps the destructor from deleting the effect twice.
    qzTransitionEffect*& current = m_transitions[m_step];
    if (!current) return;
    if (!current->IsDone()) {
        current->Update(dt);
        return;
    }
    delete current;
    current = nullptr;
    if (m_step == 0) {
        m_step = 1;
        m_transitions[1]->Update(dt);
    }
}
