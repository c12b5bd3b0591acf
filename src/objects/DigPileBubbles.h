#pragma once
// The bubbles over a pickup buried in a dig spout under water. The owner's dig-spout state makes them and
// reads whether they burst or were hit. (Their sprite and burst sequence come with the dig piles; until then
// a burst is over at once.)
#include <cstdint>

#include "combat/CombatCore.h"
#include "combat/CombatListener.h"
#include "qzObject.h"

class qzAnimComponent;
class qzEnv;
class qzTransformComponent;

class DigPileBubbles : public qzComponent, public CombatListener {
public:
    DigPileBubbles(qzEnv* env, qzTransformComponent* owner, bool big) : m_combat(this), m_big(big ? 1 : 0) {
        (void)env;
        (void)owner;
    }
    void Update(float) override {}

    // Marks the bubbles burst; the core's state flag keeps further hits off.
    void Burst() {
        m_burst = 1;
        m_combat.m_bIgnoreHits = 1;
        m_burstDone = 1;
    }

    CombatCore m_combat;  // its state flag is set when something hits the bubbles
    qzAnimComponent* m_pAnim = nullptr;
    uint8_t m_big;
    uint8_t m_burst = 0;
    uint8_t m_burstDone = 0;
};
