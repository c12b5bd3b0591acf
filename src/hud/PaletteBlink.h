#pragma once
// Cycles a text's colour through a short table, bouncing between the first and last colour with longer holds
// at both ends. Callers may change any field after construction.
#include <cstdint>

#include "qzObject.h"

class qzTextComponent;

class PaletteBlink : public qzComponent {
public:
    // Dark red, orange, gold (0xAABBGGRR).
    static constexpr uint32_t kDefaultColours[3] = {0xFF001488u, 0xFF007CACu, 0xFF00B8F8u};

    // With an owner the text takes the current colour at once.
    explicit PaletteBlink(qzTextComponent* owner);
    ~PaletteBlink() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    float m_stepTime = 0.1f;
    float m_holdScale = 1.0f;
    float m_holdLast = 1.25f;
    float m_holdFirst = 0.4f;
    qzTextComponent* m_owner;
    bool m_rising = false;
    float m_timer = 0.4f;
    uint8_t m_index = 2;
    bool m_running = true;
    const uint32_t* m_colours = kDefaultColours;
    int32_t m_colourCount = 3;
    bool m_ownsColours = false;  // set: the table was allocated with new[] and goes with the blink
};
