#pragma once
// A hero's part of the camera auto-scroller: while a scroller is current, the view's solid side edges push the
// hero along with the scroll. The hero reads the pushed bits into its body's blocking flags.
#include "qzObject.h"
#include "qzVec3.h"

class qzEnv;
class qzPhysicsComponent;

class ScrollEdgePusher : public qzComponent {
public:
    void Update(float dt) override;

    qzVec3 m_addedVelocity;      // the scroll velocity given to the hero in this update
    bool m_resumePending = false;  // some hero states switch the pusher off until an edge is solid again
    bool m_enabled = true;
    bool m_pushedLeft = false;
    bool m_pushedRight = false;
    qzEnv* m_env = nullptr;
    qzPhysicsComponent* m_character = nullptr;
    // The heroes' runs go through the body's pending move and nothing slows its velocity, so a push would last:
    // what the last update gave is taken back before the next.
    float m_givenVelocityX = 0.0f;
};
