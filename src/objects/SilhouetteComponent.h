#pragma once
// The lightning silhouette: while any live lightning area is dark, its entity's sprites are tinted opaque
// black; when none is, they get their colours back. The owner sets the entity and its sprites, then adds it
// (owned, or unowned when embedded). Owners that show a colour effect of their own clear m_bEnabled meanwhile.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzEntity;

class SilhouetteComponent : public qzComponent {
public:
    static constexpr uint32_t kDark = 0xff000000u;    // opaque black
    static constexpr uint32_t kNormal = 0xffffffffu;  // no tint

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // The sprite's colour (0xAABBGGRR).
    static void Paint(qzAnimComponent* anim, uint32_t colour);
    // Every known sprite opaque black, or back to no tint.
    void SetDark();
    void SetNormal();
    // For an owner showing colours of its own: stops following the lightning, and sprites that were black get
    // their colours back.
    void Suspend();
    // Follows the lightning again, from this frame on.
    void Resume();

    qzVec3 m_tint{1.0f, 1.0f, 1.0f};
    qzEntity* m_pEntity = nullptr;  // nothing happens while null
    qzAnimComponent* const* m_pAnimList = nullptr;  // optional further sprites
    uint32_t m_animCount = 0;
    qzAnimComponent* m_pAnim = nullptr;  // the object's main sprite
    bool m_bBlack = false;
    bool m_bBlackThisFrame = false;
    bool m_bRestored = false;  // the sprites were just given their colours back
    bool m_bEnabled = true;

private:
    void SetColour(uint32_t colour);
};
