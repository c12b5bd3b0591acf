#pragma once
// Plays two screen transitions one after the other on the object it is added to: type 5 for 1 s held a further
// 1 s, then type 6 for 1 s. Its owner watches the step to learn when the first has finished; afterwards the
// component stays attached and does nothing.
#include <cstdint>

#include "qzObject.h"

class qzTransitionEffect;

class TwoStepTransition : public qzComponent {
public:
    static constexpr int32_t kFirstType = 5, kSecondType = 6;
    static constexpr float kDuration = 1.0f, kFirstHold = 1.0f;

    TwoStepTransition();
    ~TwoStepTransition() override;
    // The current transition runs on the owner's dt; the frame the first one is done already runs the second.
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    int32_t m_step = 0;
    // Null once deleted.
    qzTransitionEffect* m_transitions[2] = {nullptr, nullptr};
};
