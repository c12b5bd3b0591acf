#pragma once
// A character that bobs up and down ("hover"); its node's "offset" shifts the phase so neighbours differ.
#include "qzObject.h"

class qzAnimComponent;

class NPCBehaviorHover : public qzComponent {
public:
    static constexpr float kHeight = 0.7f;

    NPCBehaviorHover(qzAnimComponent* anim, float phase);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    // The bob's height at this time.
    static float Offset(float time);

    qzAnimComponent* m_anim;
    float m_time;
};
