#pragma once
// A column of fire bursting up out of the floor: a bottom flame and sixteen segments that rise 25.6 in a second
// after a start delay, showing each segment as it clears the floor line. Asked to dissipate (state 2), the
// shown segments burn out and the cover goes.
#include <cstdint>

#include "qzEntity.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;

class FlameCover : public qzEntity, public StateListener {
public:
    static constexpr const char* kBank = "effects/gigaKestrinFlameCover.anb";
    static constexpr int32_t kSegments = 16;
    static constexpr float kSegmentStep = 1.6f;
    static constexpr float kShowLine = -0.24f;  // a segment shows once it rises above this
    static constexpr float kRiseTime = 1.0f;
    enum State : int32_t { kStateWaiting = 0, kStateRising = 1, kStateDissipating = 2 };

    // The creator sets m_startDelay and adds it to the environment's root.
    FlameCover(qzEnv* env, const qzVec3& position);
    ~FlameCover() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    qzStateMachine m_stateMachine;
    qzAnimComponent* m_bottom = nullptr;
    qzAnimComponent* m_segments[kSegments] = {};
    qzVec3 m_columnBase;
    qzVec3 m_columnFrom, m_columnTo;
    qzTween m_riseTween;
    float m_startDelay = 0.0f;

private:
    void PlaceSegments();
};
