#pragma once
// Rectangles tested against the pointer of channel 0 every frame; a press inside one calls the listener's
// on-press with its id, the end of the press (or leaving the rectangle) its on-release.
#include <cstdint>
#include <vector>

#include "qzBox.h"
#include "qzObject.h"

class PointerListener {
public:
    virtual ~PointerListener() = default;
    virtual void OnPress(int32_t id) = 0;
    virtual void OnRelease(int32_t id) = 0;
};

class PointerRegion : public qzComponent {
public:
    // The pointer's normalised position (-1..1) times these is its place in interface units.
    static constexpr float kHalfWidth = 20.0f, kHalfHeight = 12.0f;
    static constexpr int kPointerButton = 26;

    struct Rect {
        int32_t id;
        qzBox box;  // centre (z 0) and half extents; the edge counts as inside
        bool pressed;
        bool reactsToHold;
    };

    void Update(float dt) override;
    void AddRect(int32_t id, float centreX, float centreY, float centreZ, float halfWidth, float halfHeight,
                 float halfDepth, bool reactsToHold);
    const std::vector<Rect>& GetRects() const { return m_rects; }

    PointerListener* m_listener = nullptr;
    bool m_enabled = true;
    bool m_waitForRelease = false;

private:
    std::vector<Rect> m_rects;
};
