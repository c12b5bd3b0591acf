#pragma once
// The stage or challenge intro caption shown over a stage. (Its text and look come with the HUD; the
// environment removes it once it has been shown for its duration.)
#include "qzObject.h"

class IntroCaption : public qzComponent {
public:
    explicit IntroCaption(float duration) : m_duration(duration) {}

    void Update(float dt) override { m_shownTime += dt; }
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

    bool HasRunOut() const { return m_shownTime > m_duration; }

    float m_shownTime = 0.0f;  // seconds
    float m_duration;          // seconds
    bool m_hold = true;        // held on screen until the stage releases it
};
