#pragma once
// Undoing a state change a test requested, so that later tests of the process find no switch under way.
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

// Deletes the transition effects the request queued.
inline void DeleteTransitionEffects() {
    for (qzTransitionEffect*& effect : qzWorldManager::s_effects) {
        delete effect;
        effect = nullptr;
    }
}

// Deletes the transition effects and leaves no state pending.
inline void DropStateRequest() {
    DeleteTransitionEffects();
    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
}
