#pragma once
// Undoing a state change a test requested, so that later tests of the process find no switch under way.
#include <cstdint>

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

// Drops the request and the early switch.
inline void ClearStateRequest() {
    DropStateRequest();
    qzWorldManager::s_switchWhenCovered = 0;
}

// A state request as the world manager holds it.
struct PendingStateRequest {
    int32_t state = qzWorldManager::kNoState;
    int32_t outType = -1;
    float outDuration = 0.0f;
    float outHold = 0.0f;
    int32_t inType = -1;
    float inDuration = 0.0f;
    uint32_t colour = 0;
    bool early = false;  // the early switch
    bool operator==(const PendingStateRequest& o) const {
        return state == o.state && outType == o.outType && outDuration == o.outDuration && outHold == o.outHold &&
               inType == o.inType && inDuration == o.inDuration && early == o.early;
    }
};

inline PendingStateRequest ReadPendingRequest() {
    PendingStateRequest request;
    request.state = qzWorldManager::s_pendingState;
    if (const qzTransitionEffect* out = qzWorldManager::s_effects[qzWorldManager::kEffect_Out]) {
        request.outType = out->GetType();
        request.outDuration = out->GetDuration();
        request.outHold = out->GetHold();
        request.colour = out->GetColour();
    }
    if (const qzTransitionEffect* in = qzWorldManager::s_effects[qzWorldManager::kEffect_In]) {
        request.inType = in->GetType();
        request.inDuration = in->GetDuration();
    }
    request.early = qzWorldManager::s_switchWhenCovered != 0;
    return request;
}
