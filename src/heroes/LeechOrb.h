#pragma once
// The reaper's pickup that struck projectiles and defeated enemies leave behind. (Its flight and collection
// come with the reaper's campaign.)
#include <cstdint>

#include "stage/LevelObject.h"

class LeechOrb : public LevelObject {
public:
    enum State : int32_t { kStateFly = 1, kStateFloat = 3, kStateRegrown = 4 };

    // Kind 0 or 1 from struck projectiles and defeated enemies, 2 for a darkness well's orbs and a lit
    // checkpoint's.
    LeechOrb(tqEnv* env, const qzVec3& position, int32_t kind = 0)
        : LevelObject("LeechOrb", env, nullptr, position), m_kind(kind) {}

    // The hero it flies to (weak: the hero may go first).
    void SetTarget(qzEntity* hero) { qzEntityRef::Set(&m_target, hero); }
    // Sets off towards its target. (Until the flight comes, the request is kept.)
    void Start() { m_requestedState = kStateFly; }

    int32_t m_kind;
    qzEntityRef m_target;
    int32_t m_requestedState = -1;
};
