#pragma once
// The reaper's flying-machine flyby: "prQ" laughs, rises into a hover and summons while the skiffs and the airship
// set off and the camera rumbles; later "edge" praises.
#include "cinema/CinemaEvent.h"
#include "qzTween.h"
#include "qzVec3.h"

class NPC;

class CinemaEventPraise : public CinemaEventStateDriven {
public:
    enum State : int32_t { kState_Find, kState_Laugh, kState_Rise, kState_Hover };
    static constexpr float kBobHalf = 0.8f;

    CinemaEventPraise(CameraController* owner, tqEnv* env);
    void OnStateEnter() override;
    void OnStateUpdate() override;

    void InitBob();
    void UpdateBob();

    NPC* m_actor = nullptr;
    NPC* m_edge = nullptr;
    qzTween m_bobTween;
    bool m_bobFalling = false;
    float m_bob = 0.0f;
    qzVec3 m_start;
    qzVec3 m_target;
    qzTween m_moveX;
    qzTween m_moveY;

private:
    void Request(int32_t state);
    void Place(const qzVec3& at);
};
