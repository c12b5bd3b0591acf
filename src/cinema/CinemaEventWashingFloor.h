#pragma once
// The Zavodudov flyby (206). The armoured and crowned heroes see the crowned king finish washing the floor and
// shake his fist; the alchemist sees the king jump down from his throne, dub the alchemist and clap.
#include "cinema/CinemaEvent.h"
#include "qzVec3.h"

class NPC;

class CinemaEventWashingFloor : public CinemaEvent {
public:
    CinemaEventWashingFloor(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}
    void Update(float dt) override;

    qzVec3 m_kingVelocity;
    qzVec3 m_kingAccel;
    NPC* m_kq = nullptr;
    NPC* m_plague = nullptr;
    NPC* m_mona = nullptr;
    NPC* m_king = nullptr;

private:
    void UpdateAlchemist(float dt);
    void UpdateWasher();
    bool m_loggedCast = false;
};
