#pragma once
// The bolt that reaches out sideways from the climbing game's host while he climbs after the players, and the
// warning sparks it throws above him. It decides nothing: the host tests the players against its height.
#include <cstdint>

#include "qzEntity.h"
#include "qzStateMachine.h"

class qzAnimComponent;

class ClimbGameLightning : public qzEntity, public StateListener {
public:
    static constexpr const char* kBank = "enemies/zubazLightningBolt.anb";
    static constexpr uint32_t kSegmentCount = 40;
    static constexpr float kSegmentLength = 1.6f;
    static constexpr float kBackReach = 4.8f;       // a bolt along -x reaches three segments further
    static constexpr float kReachSpeed = 34.0f;
    static constexpr float kReachTime = 0.9f;       // the root stops 30.6 units out
    static constexpr float kSegmentDepth = -4.4f;
    static constexpr int32_t kStateReach = 1;
    static constexpr int32_t kSparkDebrisType = 88;

    ClimbGameLightning(qzEnv* env, const qzTransformComponent& host, const qzVec3& offset, const qzVec3& direction);
    ~ClimbGameLightning() override;

    void Update(float dt) override;
    void OnStateEnter() override {}
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Places the bolt after its host and shows the segments its reach covers.
    void UpdateBolt();
    uint32_t CountShownSegments() const;

    const qzTransformComponent* m_pHost;
    qzVec3 m_offset;
    qzAnimComponent* m_pSegments[kSegmentCount] = {};
    qzVec3 m_direction;
    qzVec3 m_travel;
    float m_sparkTimer = 0.0f;
    qzStateMachine m_stateMachine{this};

private:
    void ThrowSparks();
};
