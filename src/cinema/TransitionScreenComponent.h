#pragma once
// A screen transition inside a running scene, without a change of game state: an effect closes the screen, then
// another opens it again. The owner starts it, reads m_inFinished after its component update (the screen is
// covered: what lies under it may be rebuilt) and owns it as a component.
#include <cstdint>

#include "qzObject.h"

class qzTransitionEffect;

class TransitionScreenComponent : public qzComponent {
public:
    enum : int32_t { kTransition_In = 0, kTransition_Out = 1 };
    static constexpr int32_t kInType = 16;
    static constexpr int32_t kOutType = 13;
    static constexpr float kDuration = 0.8f;  // seconds, each effect

    TransitionScreenComponent() = default;
    ~TransitionScreenComponent() override;
    TransitionScreenComponent(const TransitionScreenComponent&) = delete;
    TransitionScreenComponent& operator=(const TransitionScreenComponent&) = delete;

    // Starts a run; none may be running.
    void SetTransitions();
    // Updating an effect also draws it.
    void Update(float dt) override;
    bool IsRunning() const { return m_rTransitions[m_current] != nullptr; }

    int32_t m_current = kTransition_In;
    bool m_inFinished = false;  // true only in the update in which the In effect finished and the Out effect started
    qzTransitionEffect* m_rTransitions[2] = {};
};
