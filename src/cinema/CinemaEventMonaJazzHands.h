#pragma once
// The armoured hero's village-of-death flyby (208): the hovering "tq" darts back and forth three times, striking
// a ball toy the first two, then summons; later the townsfolk write, laugh and do jazz hands.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "qzTween.h"
#include "qzVec3.h"

class CombatCore;
class NPC;

class CinemaEventMonaJazzHands : public CinemaEvent {
public:
    CinemaEventMonaJazzHands(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}
    void Update(float dt) override;

    NPC* m_actor = nullptr;
    CombatCore* m_pCombat = nullptr;
    bool m_started = false;
    bool m_ballThrown = false;
    qzVec3 m_from;
    qzVec3 m_to;
    qzTween m_dash;
    uint8_t m_dashCount = 0;
    bool m_crowdCued = false;

private:
    void Start();
    void Dash(float dt);
};
