#pragma once
// The reaper's Zavodudov flyby (206): after 11 s "kq" makes its proclamation and then holds the pose.
#include "cinema/CinemaEvent.h"

class NPC;

class CinemaEventProclamation : public CinemaEventStateDriven {
public:
    static constexpr float kProclaimAt = 11.0f;

    CinemaEventProclamation(CameraController* owner, tqEnv* env);
    void OnStateUpdate() override;

    NPC* m_speaker = nullptr;
};
