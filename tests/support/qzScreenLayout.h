#pragma once
// What a drawn frame shows a person, as screen rectangles: each text run and each sprite or shape in the order
// drawn, in pixels of the base render size (row 0 at the top), and the faults a reader meets in it: different
// texts over each other, text off the screen or under an element drawn after it, placeholder words.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qzRenderPass.h"

class qzTexture;

namespace screen_layout {

struct Rect {
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    float Width() const { return x1 - x0; }
    float Height() const { return y1 - y0; }
    std::string Describe() const;
};

struct Item {
    // A mask: a filled box of a shape drawer, which screens draw to hide what scrolls out of their window.
    enum Kind { kText, kElement, kMask };
    Kind kind = kText;
    std::string text;  // a text run's string as drawn (upper-cased when the run draws it so)
    Rect box;
    uint32_t pass = 0;
    float alpha = 1.0f;
    // An element's texture and the texture coordinates at its box's corners (x0, y0) and (x1, y1): what of a box
    // is see-through. No texture: solid.
    const qzTexture* texture = nullptr;
    float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    // A tile of a box of tiles (a notice's or a menu's frame): what a modal box covers whole is not read.
    bool tile = false;
    // What drew it, for a look at a screen: the render object's class and its vertices.
    std::string source;
};

struct Frame {
    float width = 0.0f, height = 0.0f;  // the base render size
    std::vector<Item> items;            // in draw order
};

// Rectangles of one frame's text and elements of the screen passes (the stage HUD, the screens, the overlay and
// the transition's own texts), and in a menu state those of the world passes as well, where menus draw.
Frame Collect(const std::vector<std::pair<const qzRenderPass*, const qzRenderObject*>>& drawn, bool menu);

// A notice or prompt open on the frame: the texts it should show (its title and its words, blank ones left out).
struct Notice {
    std::string name;
    std::vector<std::string> texts;
};

// "<fault>: <what> at <rect> ..." for each fault of the frame; empty when it reads cleanly.
std::vector<std::string> Faults(const Frame& frame, const std::vector<Notice>& notices = {});
// One line per item, for a look at what a screen draws.
std::string Describe(const Frame& frame);

// Watches the frames drawn while it lives.
class Recorder : public qzRenderPass::DrawObserver {
public:
    Recorder();
    ~Recorder() override;
    void FrameBegins() override;
    void Drawn(const qzRenderPass& pass, const qzRenderObject& object) override { m_drawn.push_back({&pass, &object}); }
    void FrameEnds() override;
    // Called as each drawn frame ends, with its rectangles and whether a picture of it is kept.
    std::function<void(Frame&&, bool picture)> m_onFrame;
    // Set before a frame is drawn: whether its state is a menu's.
    bool m_menu = false;

private:
    qzRenderPass::DrawObserver* m_before = nullptr;
    std::vector<std::pair<const qzRenderPass*, const qzRenderObject*>> m_drawn;
    bool m_picture = false;
};

}  // namespace screen_layout
