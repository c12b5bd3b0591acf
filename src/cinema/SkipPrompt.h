#pragma once
// The "start_to_skip" line in the bottom-right corner that cutscenes embed. It never skips anything itself:
// a first press of start shows the line, a second press while it shows raises a one-frame skip request that
// the owner reads. The owner switches it on and off through m_enabled.
#include <cstdint>

#include "qzLocalizedStringTable.h"
#include "qzObject.h"

class qzController;
class qzTexture;
class qzTextComponent;

class SkipPrompt : public qzComponent {
public:
    static constexpr float kShowTime = 2.5f;  // seconds the line stays after a press
    static constexpr float kFadeTime = 0.3f;
    static constexpr const char* kKey = "start_to_skip";
    static constexpr uint32_t kPass = 6;  // drawn after the stage
    static constexpr uint32_t kAlignment = 0x22;  // right-aligned, bottom-anchored
    static constexpr int32_t kPalette = 97;  // "palettes/fontWhite.png"

    // Needs the palette manager.
    SkipPrompt();
    ~SkipPrompt() override;
    void Update(float dt) override;

    qzTextComponent* GetText() const { return m_pText; }
    bool IsShowing() const { return m_showTime > 0.0f; }

    qzObject m_children;  // owns the text
    bool m_showOtherButtons = false;
    float m_fadeOutTime = 0.0f;
    float m_fadeInTime = 0.0f;
    bool m_enabled = true;
    float m_showTime = 0.0f;
    bool m_skipRequested = false;
    qzTextComponent* m_pText = nullptr;
    qzLocalizedStringTable m_table;

private:
    void Hide();
    void SetAlpha(float alpha);
    static bool IsPressed(const qzController* controller, const char* action);

    const qzTexture* m_palette[1] = {};
};
