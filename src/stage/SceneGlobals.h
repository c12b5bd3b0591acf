#pragma once
// Values the story scenes share with the heroes that act in them.
#include <cstdint>

class qzEntity;

// The reaper's look that its scripted states set (0, 1 or 2); the inventory menu draws the reaper by it (0 is
// the base palette) and the first campaign's final boss clears it.
extern uint32_t g_reaperLook;
// The partners of the enchantress and giant-rival scenes: the reaper's scripted states read the first's
// position and mark it carried, and play the second's animations. Either may be null.
extern qzEntity* g_scenePartnerEntity;
extern qzEntity* g_partnerEntity;
