#pragma once
// The alchemist's and crowned hero's flying-machine flyby (213): once the guest "pq" is in view and 13 s have
// passed, the guest and the "table" both start their "awkward" sequences.
#include "cinema/CinemaEvent.h"

class NPC;

class CinemaEventAwkwardTable : public CinemaEvent {
public:
    static constexpr float kWait = 13.0f;

    CinemaEventAwkwardTable(CameraController* owner, tqEnv* env) : CinemaEvent(owner, env) {}
    void Update(float dt) override;

    bool m_started = false;
    NPC* m_table = nullptr;
    NPC* m_guest = nullptr;

private:
    bool m_loggedTable = false;
};
