#pragma once
// Small pieces the list screens build from: texts and sprites made ready to show, and the hold-to-repeat of a
// direction key.
#include <cstdint>

#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;
class qzTextComponent;

namespace WidgetPieces {
constexpr const char* kFont = "fonts/pressStart_8.fnt";
constexpr float kFontSize = 16.0f;  // the text size drawn at scale 1; sizes given for a text scale from it

// A shown text in the menu font at a size; a wrap width above 0 breaks its lines there.
qzTextComponent* NewText(qzRenderPass* pass, const char* text, uint32_t colour, uint32_t align, float size,
                         const qzVec3& at, float wrap = 0.0f);
// A sprite of the bank playing the sequence; left empty when the bank or the sequence is missing.
qzAnimComponent* NewSprite(qzRenderPass* pass, const char* bank, const char* sequence);

// Fires on the first frame a key is held, again once it has been held the delay, then every step.
struct KeyRepeat {
    float delay = 0.3f, step = 0.125f;
    float timer = 0.0f;
    bool held = false;
    bool Update(bool down, float dt);
};
}  // namespace WidgetPieces
