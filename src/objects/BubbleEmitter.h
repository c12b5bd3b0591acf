#pragma once
// Gives a breathing owner its air bubbles: one every 2 s from the owner's mouth while enabled (normally by the
// owner's water detector), and bursts on request (a gasp, a hit, a roar). Owners keep a pointer to it and add
// it to their component list.
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class qzEntity;

class BubbleEmitter : public qzComponent {
public:
    static constexpr float kPeriod = 2.0f;
    static constexpr float kEnableDelayMax = 1.5f;
    static constexpr uint32_t kWaterCategory = 0x100;
    static constexpr float kBurstSpreadX = 0.6f;
    static constexpr float kBurstSpreadY = 1.0f;

    explicit BubbleEmitter(qzEntity* owner);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // count quick bubbles at once around the fixed mouth point; resets the periodic timer.
    void EmitBubbles(uint8_t count);
    // A change restarts the timer at a random 0 to 1.5 s, so creatures entering water together breathe apart.
    void SetEnabled(bool enabled);
    bool IsMouthInWater(const qzVec3& point) const;

    bool m_needsWater = false;
    qzEntity* m_pOwner;
    bool m_enabled = false;
    float m_timer;
    qzVec3 m_mouthOffset{0.1f, 0.5f, 0.0f};
    const char* m_customAnb = nullptr;
    const char* m_customSequence = nullptr;

private:
    qzVec3 OwnerPosition() const;
};
