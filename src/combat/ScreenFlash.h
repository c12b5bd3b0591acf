#pragma once
// While its timer runs, flashes the whole view in random colours and sets every controller's light to the same
// colours. The owner embeds it, starts it by setting m_running and m_timer and adds it to its entity; the
// player's screen-effect option turns the rectangle off, never the lights.
#include <cstdint>

#include "qzObject.h"

class qzShapeDraw;

class ScreenFlash : public qzComponent {
public:
    static constexpr float kColourInterval = 0.08f;  // seconds
    static constexpr float kViewScale = 0.6f;        // half size per view size: the view enlarged by 1.2

    ScreenFlash();
    ~ScreenFlash() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    float m_timer = 0.0f;  // seconds
    bool m_running = false;
    qzShapeDraw* m_pDrawer;
    float m_colourTimer = 0.0f;
    uint32_t m_colour = 0;
    float m_colourInterval = kColourInterval;

private:
    void PickColour();
    void DrawRect();
};
