#pragma once
// The behaviour components a town character's "behavior" row builds. The wiring on top, which knows every
// behaviour class, installs the builder (NPC::s_behaviorBuilder); a character hands it each kind it does not act
// out itself, with what the behaviours' constructors take from it.
#include <cstdint>

#include "qzVec3.h"

class NPC;
class NPCTalkComponent;
class qzAnimComponent;
class qzSpawnPoint;
class tqEnv;

struct NPCBehaviorSite {
    NPC* npc;
    NPCTalkComponent* talk;
    qzAnimComponent* sprite;  // null for a character without a bank
    qzSpawnPoint* spawnPoint;
    tqEnv* env;
    qzVec3 position;  // where the character was built
    int32_t flag;     // the row's flag; -1: none
};

// Adds the components of the kind (an NPC::BehaviorKind) to site.npc, in the order it acts them out; false for a
// kind it builds nothing for.
using NPCBehaviorBuilder = bool (*)(int32_t kind, const NPCBehaviorSite& site);
