#pragma once
// An air bubble rising through water with a sideways sway: a small sensor body with a sprite. It pops when it
// leaves the last water fixture it entered or touches solid level collision, and dies of old age after 9 s.
// The caller adds it under the environment's root entity.
#include <cstdint>

#include "qzEntity.h"
#include "qzPhysicsComponent.h"
#include "qzVec3.h"

class qzAnimComponent;

class OxyBubble : public qzEntity, public PhysicsContactListener {
public:
    static constexpr const char* kBank = "effects/oxyBubble.anb";
    static constexpr float kLifeTime = 9.0f;
    static constexpr float kSlowRiseSpeed = 4.5f;
    static constexpr float kQuickRiseSpeed = 6.0f;
    static constexpr uint32_t kSolidCategory = 0x1;
    static constexpr uint32_t kWaterCategory = 0x100;
    static constexpr uint32_t kMask = 0x83c7;
    static constexpr float kMass = 10000.0f;

    // kind 0 is a slow bubble, any other a quick one.
    OxyBubble(qzEnv* env, const qzVec3& position, uint8_t kind);

    void Update(float dt) override;
    void OnContactBegin(const qzContactInfo& info) override;
    void OnContactEnd(const qzContactInfo& info) override;

    // Another bank's sequence, frozen on its first frame.
    void SetAnim(const char* anbPath, const char* sequence);
    // The sprite's depth order among its neighbours; positive draws it in front.
    void SetDrawBias(float bias);
    void SetDepth(float depth);

    qzAnimComponent* m_pAnim = nullptr;
    qzPhysicsComponent* m_pPhysics = nullptr;
    float m_lifeTime = kLifeTime;
    uint8_t m_waterContacts = 0;
    uint8_t m_kind = 0;
    uint8_t m_swayPhase = 0;
};
