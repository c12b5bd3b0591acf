/*
 * Plays two effects in turn, In then Out, deleting each when it is done, so that an empty current
 * slot means no run is active.
 */
#include "cinema/TransitionScreenComponent.h"

#include <new>

#include "qzAssert.h"
#include "qzTransitionEffect.h"

TransitionScreenComponent::~TransitionScreenComponent() {
    for (qzTransitionEffect*& effect : m_rTransitions) {
        delete effect;
        effect = nullptr;
    }
}

void TransitionScreenComponent::SetTransitions() {
    // A start during a run would overwrite the pointers and leak the effects.
    QZ_ASSERT_TEXT(m_rTransitions[kTransition_In] == nullptr, "m_rTransitions[kTransition_In] == NULL");
    QZ_ASSERT_TEXT(m_rTransitions[kTransition_Out] == nullptr, "m_rTransitions[kTransition_Out] == NULL");
    m_rTransitions[kTransition_In] = new (std::nothrow) qzTransitionEffect(kInType, kDuration, 0.0f);
    m_rTransitions[kTransition_Out] = new (std::nothrow) qzTransitionEffect(kOutType, kDuration, 0.0f);
    m_inFinished = false;
    m_current = kTransition_In;
}

void TransitionScreenComponent::Update(float dt) {
    // A reference, so that clearing it below empties the slot IsRunning reads.
    qzTransitionEffect*& effect = m_rTransitions[m_current];
    if (!effect) return;
    if (!effect->IsDone()) {
        m_inFinished = false;
        effect->Update(dt);
        return;
    }
    delete effect;
    effect = nullptr;
    if (m_current == kTransition_In) {
        m_current = kTransition_Out;
        // Out gets its first update in this same call, which draws it at once and leaves no frame
        // without an effect.
        m_inFinished = true;
        // Without an Out effect the run ends with the In effect.
        if (qzTransitionEffect* out = m_rTransitions[kTransition_Out]) out->Update(dt);
    } else {
        m_inFinished = false;
    }
}
