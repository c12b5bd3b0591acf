#pragma once
// A hero's view-edge stopper: keeps the hero from walking more than a small margin out of the camera view
// sideways. It only stops outward motion; the hero reads the stopped bits into its body's blocking flags.
#include "qzObject.h"

class qzEnv;
class qzPhysicsComponent;

class ViewEdgeStopper : public qzComponent {
public:
    static constexpr float kMargin = 0.96f;  // beyond each view edge

    void Update(float dt) override;

    bool m_reserved = false;  // the hero copies the environment's multi-room flag here
    bool m_enabled = true;
    bool m_stoppedLeft = false;
    bool m_stoppedRight = false;
    bool m_insideOverrideOnly = true;  // outside the camera's override box the hero walks on
    qzEnv* m_env = nullptr;
    qzPhysicsComponent* m_character = nullptr;
};
