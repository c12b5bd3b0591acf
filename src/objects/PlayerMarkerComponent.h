#pragma once
// The off-screen marker of a hero that a room change carries (its room-transit state): while the hero is out of
// the view, the hero's map-marker sprite stands at the edge of the screen toward it, in the hero's palette, kept
// clear of the HUD strip at the top. The hero makes it on entering that state and keeps it; m_active says
// whether it runs.
#include <cstdint>

#include "qzObject.h"

class Player;
class qzAnimComponent;
class qzEntity;

class PlayerMarkerComponent : public qzComponent {
public:
    static constexpr float kDepth = 4.0f;
    static constexpr float kSeenHalfSize = 3.0f;  // the square around the hero that the view must touch
    // The frame the marker stays in, from the screen's centre, as (pixels x factor - inset) world units.
    static constexpr float kWidthFactor = 0.05f;
    static constexpr float kSideInset = 1.2f;
    static constexpr float kHeightFactor = 0.04f;
    static constexpr float kVerticalInset = 2.2f;

    explicit PlayerMarkerComponent(Player* player);
    ~PlayerMarkerComponent() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Takes the sprite out of its render pass.
    void Hide();

    Player* m_player;
    bool m_active = false;
    qzAnimComponent* m_anim;  // owned; screen space
    qzEntity* m_owner;
};
