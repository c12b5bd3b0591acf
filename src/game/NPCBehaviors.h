#pragma once
// The town characters' behaviour components by kind: the one place that knows every behaviour class. Install
// hands the builder to the characters (NPC::s_behaviorBuilder); the game installs it at start-up.
#include <cstdint>

#include "towns/NPCBehaviorBuilder.h"

class NPCBehaviors {
public:
    static void Install();
    // The components of one kind, added to site.npc in the order they act; false for a kind with none.
    static bool Build(int32_t kind, const NPCBehaviorSite& site);
};
