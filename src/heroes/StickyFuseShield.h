#pragma once
// The look of the alchemist's sticky fuse: a shield sprite on the bomb with two orbiters that circle it, opening
// out to 2.8 in a quarter second and, once closed in, circling at 0.6. The bomb owns it; it has no effect on play.
#include <cstdint>

#include "qzObject.h"
#include "qzTween.h"

class qzAnimComponent;

class StickyFuseShield : public qzComponent {
public:
    static constexpr const char* kBank = "playerPlague/stickyFuse.anb";
    static constexpr float kOpenRadius = 2.8f, kClosedRadius = 0.6f;
    static constexpr float kSpin = 7.0f, kClosingSpin = 4.0f;  // radians a second; the second adds while closed

    // Follows the owner's transform (its position plus the shield's offset, and its scale).
    explicit StickyFuseShield(const qzTransformComponent* owner);
    ~StickyFuseShield() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // A positive z is raised by 8 first; the shield's depth moves by z.
    void AdjustDepth(float z, float depth);
    // While still opening, the opening ends at once; once open, the orbiters close in. The shield hides.
    void Close();
    float Radius() const;

    const qzTransformComponent* m_pOwner;
    qzAnimComponent* m_pShield = nullptr;
    qzAnimComponent* m_pOrbiters[2] = {};
    float m_angle = 0.0f;
    qzTween m_tween;
    uint8_t m_bClosing = 0;
};
