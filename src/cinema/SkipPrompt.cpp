/*
 * Brings up the skip line on a button press, fades it in and out, and raises m_skipRequested when
 * start is read while the line is already up. Update is driven by m_showTime: above zero the line
 * fades in and counts down, at zero it fades out. The new show time is set after that branch, so
 * the press that brings the line up cannot also skip in the same update. A disabled prompt or a
 * running dialogue resets everything through Hide.
 */
#include "cinema/SkipPrompt.h"

#include <algorithm>

#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "qzController.h"
#include "qzInput.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr float kLineSpacing = 0.2f;
const qzVec3 kCorner(20.0f, -12.0f, 0.0f);  // the bottom-right corner of the 40 x 24 unit screen

bool IsDialogueRunning() {
    return !DialogueManager::Get().IsFinished();
}
}  // namespace

SkipPrompt::SkipPrompt() {
    m_palette[0] = PaletteManager::Get()->GetPalette(kPalette, true);
    m_table.Bind("menus/menus.stb");
    const char* text = m_table.Get(kKey);
    m_pText = new qzTextComponent();
    m_pText->Setup(qzRenderPass::Get(kPass), "fonts/pressStart_8.fnt", text ? text : "", 0xFFFFFFFFu, kAlignment,
                   qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, false, qzTextBox{});
    m_pText->m_position = kCorner;
    m_pText->m_renderObject.m_extraSpacing = kLineSpacing;
    // The text keeps a pointer to the m_palette array inside this object, so the array has to
    // outlive it.
    if (m_palette[0]) {
        m_pText->m_renderObject.m_palettes = m_palette;
        m_pText->m_renderObject.m_paletteCount = 1;
    }
    m_children.AddComponent(m_pText, true);
    SetAlpha(0.0f);
    m_pText->SetVisible(false);
}

SkipPrompt::~SkipPrompt() {
    m_children.DestroyComponents();
    m_pText = nullptr;
}

// A missing controller or an action without an index reads as not pressed.
bool SkipPrompt::IsPressed(const qzController* controller, const char* action) {
    if (!controller) return false;
    const int32_t index = controller->GetActionIndex(action);
    return index >= 0 && controller->GetActionValue(index) != 0.0f;
}

void SkipPrompt::SetAlpha(float alpha) {
    // The byte is alpha x 255, truncated.
    const uint32_t byte = static_cast<uint32_t>(std::clamp(alpha, 0.0f, 1.0f) * 255.0f);
    // Only the top byte changes: alpha 0.5 gives 127, which turns white into 0x7FFFFFFF.
    m_pText->m_renderObject.m_colour = (m_pText->m_renderObject.m_colour & 0x00FFFFFFu) | (byte << 24);
}

void SkipPrompt::Hide() {
    SetAlpha(0.0f);
    m_pText->SetVisible(false);
    m_skipRequested = false;
    m_showTime = 0.0f;
    m_fadeInTime = 0.0f;
    m_fadeOutTime = 0.0f;
}

void SkipPrompt::Update(float dt) {
    if (!m_enabled || IsDialogueRunning()) {
        Hide();
        m_children.UpdateComponents(dt);
        return;
    }
    // Player 0's controller; without a channel there is no input.
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetPlayerController(0) : nullptr;
    const bool start = IsPressed(controller, "start");

    if (m_showTime > 0.0f) {
        m_fadeInTime += dt;
        if (!m_pText->IsVisible()) m_pText->SetVisible(true);
        m_showTime -= dt;
        SetAlpha(m_fadeInTime / kFadeTime);
        // Cleared on every showing frame, so a request lasts one update unless start is still read
        // below.
        m_skipRequested = false;
        if (m_showTime <= 0.0f) {
            m_showTime = 0.0f;
            m_fadeInTime = 0.0f;
            // Arms the fade-out: the next update takes the other branch and lowers alpha from here
            // over kFadeTime. Start on this very frame shows the line again instead of skipping.
            m_fadeOutTime = kFadeTime;
        } else if (start) {
            m_skipRequested = true;
        }
    } else {
        m_fadeInTime = 0.0f;
        m_fadeOutTime = std::max(m_fadeOutTime - dt, 0.0f);
        SetAlpha(m_fadeOutTime / kFadeTime);
    }

    if (start) {
        m_showTime = kShowTime;
    } else if (m_showOtherButtons && (IsPressed(controller, "buttonA") || IsPressed(controller, "buttonB") ||
                                      IsPressed(controller, "buttonC") || IsPressed(controller, "select"))) {
        m_showTime = kShowTime;
    }
    m_children.UpdateComponents(dt);
}
