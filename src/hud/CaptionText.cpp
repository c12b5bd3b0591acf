/*
 * Builds a caption's text and colour, then lets time blink it and run it out. Both ways of making
 * one pick the colour first and end in LayOut, which hands text and colour to the text component
 * and restarts the timer. After that Update moves m_elapsed on, and the same counter decides the
 * blink and IsFinished. m_buffer holds the text as looked up or formatted, while the constructor
 * and the intro card draw it after BodySwap's replacements.
 */
#include "hud/CaptionText.h"

#include <cstdio>

#include "hud/HudTables.h"
#include "media/PaletteManager.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "qzFileReader.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzWorldManager.h"

namespace {
constexpr const char kFont[] = "fonts/pressStart_8.fnt";
constexpr const char kStrings[] = "menus/menus.stb";
constexpr uint32_t kBlinkPeriod = 50;  // frames at 60 per second
// The test against this is inclusive, which makes 26 frames: at 0.5 s the frame is 30 and the text
// is hidden, at 1.0 s it is 60, 10 into the second period, and it shows.
constexpr uint32_t kBlinkShown = 25;   // frames 0 to 25 of each period show

bool IsSepiaTowerState(int32_t state) { return (state >= 37 && state <= 40) || state == 152; }

// The Japanese card sits higher in three stages whose art covers the centre.
float JapaneseIntroY(int32_t state) {
    if (state == 13) return 0.8f;
    if (state == 18) return 2.4f;
    if (state == 21) return 4.0f;
    return 0.0f;
}
}  // namespace

uint32_t CaptionText::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

CaptionText::CaptionText() { PickColour(); }

CaptionText::CaptionText(const char* text, bool literal) {
    if (literal) {
        m_buffer = text ? text : "";
    } else {
        BindStrings();
        const char* localized = text ? m_stringTable.Get(text) : nullptr;
        m_buffer = localized ? localized : "";
    }
    // The colour has to be known before LayOut, which passes it to Setup.
    PickColour();
    LayOut(BodySwap::ApplyTextSwaps(m_buffer.c_str()), m_position + qzVec3(0.0f, 0.0f, 1.0f));
}

CaptionText::~CaptionText() = default;

CaptionText* CaptionText::CreateStageIntro() {
    CaptionText* caption = new CaptionText();
    caption->BindStrings();
    const uint32_t line = qzRandomInt() % HudTables::kIntroLines;
    const int32_t state = qzWorldManager::s_currentState;
    const uint32_t type = SaveManager::Exists() ? SaveManager::Get()->GetActiveRecord().uPlayerType : 0;
    // Types above 3 fall back to entry 0; entry 4 is reserved for the sepia tower states, which
    // replace both the format and the line number below.
    const char* format = HudTables::kIntroKeys[type <= 3 ? type : 0];
    uint32_t number = line;
    if (IsSepiaTowerState(state)) {
        format = HudTables::kIntroKeys[4];
        number = qzRandomInt() % HudTables::kSepiaIntroLines;
    }
    char key[64];
    qzLocalizedFormat::Format(key, sizeof(key), format, format, {number});
    const char* text = caption->m_stringTable.Get(key);
    caption->m_buffer = text ? text : "";
    const float y = qzPlatform::Get().IsJapanese() ? JapaneseIntroY(state) : 0.0f;
    caption->LayOut(BodySwap::ApplyTextSwaps(caption->m_buffer.c_str()), qzVec3(0.0f, y, 1.0f));
    // This must follow LayOut, which puts the duration back to the default. Update returns at once
    // for a frozen caption, so the blink does not bring the hidden text back.
    if (type == 2) {
        caption->m_duration = kReaperIntroDuration;
        caption->m_frozen = true;
        caption->m_text.SetVisible(false);
    }
    return caption;
}

void CaptionText::PickColour() {
    m_colour = kWhite;
    // The override is looked up once, at construction; a caption already built keeps its colour
    // when the override changes.
    if (PaletteManager* palettes = PaletteManager::GetIfExists(); palettes && palettes->IsOverrideActive()) {
        m_colour = palettes->MapFromSourcePalette(palettes->m_overrideIndex, kWhite);
    }
}

void CaptionText::BindStrings() {
    // Without the table (a stage built without the menus' data) every text is empty.
    if (!m_stringTable.IsBound() && qzFileReader::IsInData(kStrings)) m_stringTable.Bind(kStrings);
}

void CaptionText::LayOut(const char* text, const qzVec3& at) {
    if (qzFileReader::IsInData(kFont)) m_text.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), kFont, text ? text : "", m_colour,
                 qzRenderObjectFont::kAlign_CentreX, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
    m_text.m_position = at;
    m_elapsed = 0.0f;
    m_blink = true;
    m_duration = kDefaultDuration;
}

void CaptionText::SetTextf(const char* key, std::initializer_list<qzLocalizedFormat::Arg> args) {
    BindStrings();
    static char s_text[512];
    const char* format = key ? m_stringTable.Get(key) : nullptr;
    qzLocalizedFormat::Format(s_text, sizeof(s_text), format ? format : "", key, args);
    m_buffer = s_text;
    // The formatted text is copied out of the static buffer first, because the next caption to
    // call this overwrites that buffer.
    m_text.SetText(m_buffer.c_str());
}

void CaptionText::SetPosition(float x, float y, float z) {
    m_position = qzVec3(x, y, z);
    // The text lies one unit further along z than m_position, the same offset the public
    // constructor uses.
    m_text.m_position = qzVec3(x, y, z + 1.0f);
}

void CaptionText::SetShown(bool shown) {
    m_shown = shown;
    // The blink phase is worked out again here so that the change shows at once and a caption in
    // its hidden phase stays hidden.
    ApplyVisibility(uint32_t(m_elapsed * 60.0f) % kBlinkPeriod <= kBlinkShown);
}

void CaptionText::ApplyVisibility(bool blinkOn) {
    const bool visible = m_shown && blinkOn;
    if (visible != m_text.IsVisible()) m_text.SetVisible(visible);
}

void CaptionText::Update(float dt) {
    if (m_frozen) return;
    m_text.Update(dt);
    if (!m_blink) return;
    // The default 2.5 s is 150 frames, three whole blink periods.
    m_elapsed += dt;
    ApplyVisibility(uint32_t(m_elapsed * 60.0f) % kBlinkPeriod <= kBlinkShown);
}
