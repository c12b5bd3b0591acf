#pragma once
// Moves an entity along a spline over a travel time, with optional easing and waits at the ends, then
// loops, reverses or stops.
#include <cstdint>

#include "qzObject.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class qzEntity;
struct qzSplineFormat;

struct qzSplineParams {
    enum EndMode : uint32_t { kEnd_Stop = 0, kEnd_Loop = 1, kEnd_Reverse = 2, kEnd_None = 3 };

    const qzSplineFormat* m_spline = nullptr;
    qzVec3 m_startPosition;  // zero: start at the spline's start
    float m_travelTime = 0.0f;  // seconds for one run from end to end (waits included when there are any)
    float m_easeOutTime = 0.0f;
    float m_easeInTime = 0.0f;
    float m_waitTime = 0.0f;  // at each end
    uint32_t m_endMode = kEnd_None;
    qzVec3 m_offset;  // added to every evaluated point

    void Init() { *this = qzSplineParams(); }
};

class qzSplineComponent : public qzComponent {
public:
    enum State : int32_t { kState_Forward = 0, kState_Backward = 1, kState_Waiting = 2, kState_Stopped = 3 };
    using EndCallback = void (*)(bool reachedEndForward, void* userData);

    explicit qzSplineComponent(qzEntity* owner);

    void Setup(const qzSplineParams& params);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void StartForward(float travelTime);
    void StartBackward(float travelTime);

    int32_t GetState() const { return m_stateMachine.GetState(); }

    EndCallback m_endCallback = nullptr;
    void* m_endUserData = nullptr;
    qzEntity* m_owner;
    qzSplineParams m_params;
    qzStateMachine m_stateMachine;
    float m_fixedStep = -1.0f;  // negative: use the update's dt
    float m_carriedTime = 0.0f;  // time already run when the state began
    float m_lastFraction = 0.0f;
    qzVec3 m_lastPosition;
    uint8_t m_paused = 0;
    uint8_t m_jumped = 0;  // set on the update in which a loop put the owner back at the start

private:
    float EasedFraction(float u) const;
    void HandleRunEnd(int32_t state, float t, float& fraction);
    void MoveOwner(float fraction, float dt);
};
