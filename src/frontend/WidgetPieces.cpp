/*
 * Builds ready-to-show texts and sprites for menu screens, and turns a held key into timed pulses
 * through a small countdown that the caller advances once a frame.
 */
#include "frontend/WidgetPieces.h"

#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderObjectFont.h"
#include "qzTextComponent.h"

namespace WidgetPieces {

qzTextComponent* NewText(qzRenderPass* pass, const char* text, uint32_t colour, uint32_t align, float size,
                         const qzVec3& at, float wrap) {
    qzTextComponent* component = new qzTextComponent();
    qzTextBox box;
    // A wrapped text keeps its place by its alignment, not by its box.
    if (wrap > 0.0f) {
        box = qzTextBox{1, wrap, 0.0f, 0.0f};
        align |= qzRenderObjectFont::kAlign_IgnoreBox;
    }
    // The scale is the wanted size over 16, so size 8 draws at 0.5; a null text becomes an empty
    // one.
    component->Setup(pass, kFont, text ? text : "", colour, align, qzVec3(size / kFontSize, size / kFontSize, 1.0f), 0,
                     0, true, false, box);
    component->m_position = at;
    component->SetVisible(true);
    component->Update(0.0f);
    return component;
}

qzAnimComponent* NewSprite(qzRenderPass* pass, const char* bank, const char* sequence) {
    qzAnimComponent* sprite = new qzAnimComponent(pass);
    if (qzFileReader::IsInData(bank)) {
        sprite->SetAnb(bank);
        if (sprite->HasSequence(sequence)) sprite->Play(sequence);
    }
    return sprite;
}

bool KeyRepeat::Update(bool down, float dt) {
    if (!down) {
        timer = 0.0f;
        held = false;
        return false;
    }
    if (!held) {
        held = true;
        timer = delay;
        return true;
    }
    timer -= dt;
    if (timer > 0.0f) return false;
    // Adding the step to the overshoot keeps the average rate: at -0.02 the next wait is 0.105,
    // not 0.125.
    timer += step;
    return true;
}

}  // namespace WidgetPieces
