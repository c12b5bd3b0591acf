#pragma once
// Pops a few sparkles around a point, one every 1/15 s, turning through the four quadrants and ending with
// one at the centre: the glint of treasure and pickups. Idle once they are out until restarted.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzEnv;
class qzRenderPass;

class SparkleComponent : public qzComponent {
public:
    static constexpr uint8_t kRestartCount = 5;
    static constexpr float kInterval = 1.0f / 15.0f;  // seconds between sparkles
    static constexpr float kMinDrawDepth = -3.0f;
    static constexpr float kMaxDrawDepth = -1.0f;
    static constexpr const char* kBank = "effects/pickupSparkle.anb";
    static constexpr const char* kSequence = "sparkle";

    SparkleComponent(uint8_t count, qzEnv* env, float x, float y, float z, float w, float h, float spare,
                     float depth);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void Restart();

    qzRenderPass* m_pRenderPass = nullptr;  // null: the world pass
    qzEnv* m_pEnv;
    qzVec3 m_centre;
    float m_halfSize[2];  // half width, half height
    float m_spare;        // kept for the caller; unused here
    uint8_t m_remaining;
    uint8_t m_quadrant;  // low two bits: which signs the next offset takes
    float m_timer = 0.0f;
    float m_interval = kInterval;
    float m_depth;  // z offset of every sparkle's animation

private:
    void PopSparkle();
};
