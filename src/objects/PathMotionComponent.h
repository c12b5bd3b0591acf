#pragma once
// Makes a level object travel along a spline of its level, tuned by the keys of its spawn node ("PATH",
// "TIME", "TYPE", waits, easing, valve control, camera shakes). It drives the engine's spline follower, which
// moves the owner every frame; without "PATH" (or with a "PATH" the level does not hold) it stays inert.
#include <cstdint>

#include "qzEntity.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class qzSplineComponent;

// What an owner hands to the component; the node's keys may override it.
struct PathMotionDefaults {
    bool useOffset = false;  // start at the path fraction "OFFSET" instead of the owner's position
    int32_t type = 0;        // PathMotionComponent::Type
    float waitTime = 0.0f;   // seconds at each end
    float shakeStart = 0.0f;  // camera-shake seconds on arriving back at the start
    float shakeEnd = 0.0f;    // on arriving at the end
    qzVec3 offset;            // added to every path point
};

class PathMotionComponent : public qzComponent {
public:
    enum Type : int32_t { kType_Stop = 0, kType_Loop = 1, kType_Reverse = 2 };
    static constexpr float kDefaultTime = 6.0f;
    static constexpr float kMinLegTime = 1.0f / 60.0f;  // a leg never lasts less than one frame
    static constexpr float kValveStopRate = 0.6f;
    static constexpr float kValveCreep = 0.001f;  // rate x dt above which the valve winds the object forward
    static constexpr float kShakeIntensity = 4.0f;
    static constexpr int32_t kArrivalSound = 162;

    // The owner adds the built component to itself as owned.
    PathMotionComponent(qzEntity* owner, const PathMotionDefaults& defaults);
    ~PathMotionComponent() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // End-of-leg callback of the follower; user is the component.
    static void OnPathEnd(bool reachedEnd, void* user);

    qzSplineComponent* m_follower = nullptr;  // owned; null while inert
    float m_shakeStart;
    float m_shakeEnd;
    qzEntity* m_owner;
    qzEntityRef m_valve;  // found lazily by name; the valve may leave first
    const char* m_valveName = nullptr;  // the level's text
    bool m_valveStop = false;
    float m_valveReverseTime = 0.0f;
    float m_time = kDefaultTime;  // "TIME" as read
    bool m_paused = false;
    qzSoundEmitter m_sound;

private:
    void Setup(const PathMotionDefaults& defaults);
    void UpdateWithValve(float dt, float rate);
    // "TIME" as a leg time the follower can divide by.
    float LegTime() const { return m_time < kMinLegTime ? kMinLegTime : m_time; }
};
