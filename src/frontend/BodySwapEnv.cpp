/*
 * Builds and drives a scrolling menu whose choices take effect the moment they are confirmed.
 * Update advances a running scroll, then either lets the warning prompt run or reads the first
 * controller and hands its presses to the Move methods, Confirm and Back. Confirm writes through
 * Apply into BodySwap, and the options ask IsOptionOn for the result, so the lit state is read
 * back and not stored here. m_row and m_column hold the selection, and Select keeps them in step
 * with the highlight. The constructor changes the clear colour and, from the pause menu, a shared
 * overlay flag; the destructor puts both back.
 */
#include "frontend/BodySwapEnv.h"

#include <algorithm>

#include "frontend/ConfirmButtons.h"
#include "hud/MessagePrompt.h"
#include "hud/SliderWidget.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/SharedOverlayFlag.h"
#include "tables/GameState.h"
#include "qzAssert.h"
#include "qzBox.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSoundManager.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr const char* kStrings = "menus/menus.stb";
constexpr const char* kFont = "fonts/pressStart_8.fnt";
constexpr uint32_t kSwapBlack = 0xff000000u, kTitleColour = 0xff0000ffu, kSwapWhite = 0xffffffffu;
constexpr uint32_t kAlignCentred = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY;
constexpr int32_t kMusicScene = 2, kMusicEvent = 36;
constexpr int32_t kTitleState = 187;
constexpr float kLeaveTransition = 0.75f;
constexpr int32_t kBarStyle = 2;
constexpr uint32_t kBarColumns = 21, kFrameRows = 2;
// The bands hide the rows scrolled out of the list: in front of the rows, behind the texts and the bottom bar.
constexpr float kBandHalfWidth = 1000.0f, kBandHalfHeight = 4.8f, kBandZ = -0.5f;
constexpr float kTopBandY = 11.52f, kBottomBandY = -12.0f;

bool MaleByDefault(uint32_t character) { return BodySwap::GetCharacter(character).m_maleByDefault != 0; }
// Permission to swap a character's texts is what makes it listed; the row list and the all row's
// lit state both rest on this test.
bool Listed(uint32_t character) { return BodySwap::GetCharacter(character).m_textSwapAllowed != 0; }
bool DrawMale() { return (qzRandomInt() & 1u) == 0; }
}  // namespace

// Without a parent the offset becomes the frame's own position. The frame is made with new, and
// the callers pass it on to AddComponent.
TiledRectAnim* BodySwapEnv::NewFrame(int32_t style, uint32_t columns, const qzTransformComponent* parent,
                                     const qzVec3& offset) {
    TiledRectAnim* frame = new TiledRectAnim(style, true);
    frame->Build(columns, kFrameRows);
    frame->m_pass = qzRenderPass::Get(kPass);
    frame->StoreOffset(offset);
    if (parent) frame->SetParent(parent, qzRenderComponent::kSync_Position);
    else frame->m_position = offset;
    return frame;
}

qzTextComponent* BodySwapEnv::NewText(const char* text, uint32_t colour, uint32_t alignment,
                                      const qzTransformComponent* parent, const qzVec3& offset) {
    qzTextComponent* label = new qzTextComponent();
    // If the font is not in the data, Setup is skipped but the label is still made, so callers can
    // place and add it without a null test.
    if (qzFileReader::IsInData(kFont)) {
        label->Setup(qzRenderPass::Get(kPass), kFont, text, colour, alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false,
                     false, qzTextBox{});
    }
    label->StoreOffset(offset);
    if (parent) label->SetParent(parent, qzRenderComponent::kSync_Position);
    else label->m_position = offset;
    return label;
}

BodySwapEnv::BodySwapEnv(bool isOverlay, bool fromPause) : m_isOverlay(isOverlay), m_fromPause(fromPause) {
    DialogueManager::Get();
    m_english = qzPlatform::Get().GetLanguage() == kLanguage_English;
    // Outside English there is no text column, so the rows and the two remaining headers move 2.4
    // to the right.
    m_xOffset = m_english ? 0.0f : 2.4f;
    m_twoPlayers = SessionManager::Exists() && SessionManager::Get()->m_multiplayer != 0;
    m_scroll.m_t = 1.0f;

    // The six passes drawn after the first are off while the screen shows; the first clears to black.
    int32_t index = -1;
    qzRenderPass::GetDrawOrder().ForEach([&](qzRenderPass* pass) {
        // Starting index at -1 puts the first pass outside this test, and the upper bound keeps
        // the writes within the six entries of m_savedEnabled.
        if (index >= 0 && index < 6) {
            m_savedEnabled[index] = pass->m_enabled;
            pass->m_enabled = 0;
        }
        ++index;
    });
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    m_savedClear = clear->GetClearColour();
    clear->SetClearColour(kSwapBlack);
    if (fromPause) {
        m_savedOverlayFlag = g_sharedOverlayFlag;
        g_sharedOverlayFlag = 1;
    }

    if (qzFileReader::IsInData(kStrings)) m_strings.Bind(kStrings);
    // An unbound string table gives empty texts, so the screen still opens with its layout intact.
    auto text = [this](const char* key) { return m_strings.IsBound() ? m_strings.Get(key) : ""; };
    m_pTitle = NewText(text("bodyswap_title"), kTitleColour, kAlignCentred, nullptr, qzVec3(0.0f, 9.2f, -2.0f));
    AddComponent(m_pTitle, true);
    m_pHeaders[kHeader_Character] =
        NewText(text("bodyswap_character"), kHighlightColour, 0, nullptr, qzVec3(m_xOffset - 8.64f, 7.6f, -2.0f));
    m_pHeaders[kHeader_Body] = NewText(text("bodyswap_body"), kHighlightColour, 0, nullptr,
                                       qzVec3(m_xOffset + 3.36f + (m_english ? 0.0f : 4.8f), 7.6f, -2.0f));
    if (m_english) {
        m_pHeaders[kHeader_Text] = NewText(text("bodyswap_text"), kHighlightColour, 0, nullptr, qzVec3(11.2f, 7.6f, -2.0f));
    }
    for (qzTextComponent* header : m_pHeaders) {
        if (header) AddComponent(header, true);
    }
    // The emitter is a member and not made with new, hence false here where the heap-made
    // components pass true.
    AddComponent(&m_emitter, false);

    if (!isOverlay) {
        qzSoundManager& sound = qzSoundManager::Get();
        // Scene 2 needs at least three scenes to exist, so the count is tested before GetScene.
        if (sound.GetSceneCount() > kMusicScene) sound.Play(sound.GetScene(kMusicScene), kMusicEvent);
    }
    // These four take rows 0 to 3, ahead of the characters. Confirm picks its sound by row number,
    // so the order matters.
    for (int32_t special : {kRow_All, kRow_Random, kRow_Default, kRow_Opposite}) AddRow(special, 0);
    for (uint32_t c = 0; c < BodySwap::kCharacters; ++c) {
        if (!Listed(c) || c == kUnlistedCharacter) continue;
        AddRow(int32_t(c), 0);
        // The second player's row directly follows character 0's own row; MoveVertical recognises
        // it by its player index.
        if (c == 0 && m_twoPlayers) AddRow(0, 1);
    }

    m_pBottomBar = NewFrame(kBarStyle, kBarColumns, nullptr, qzVec3(-16.8f, -8.64f, -1.0f));
    AddComponent(m_pBottomBar, true);
    m_pHints[kHint_Confirm] =
        NewText(text("confirm_button_a"), kSwapWhite, kAlignCentred, nullptr, qzVec3(7.84f, -9.92f, -2.0f));
    m_pHints[kHint_Back] = NewText(text("back_button_b"), kSwapWhite, kAlignCentred, nullptr, qzVec3(-7.84f, -9.92f, -2.0f));
    for (qzTextComponent* hint : m_pHints) AddComponent(hint, true);

    m_pSlider = new SliderWidget(this, qzRenderPass::Get(kPass), kSliderPieces);
    m_pSlider->SetPosition(qzVec3(m_english ? 16.8f : 14.4f, 5.12f, -8.0f));
    m_pSlider->SetValue(0.0f);
    qzEntity::AddChild(GetRootEntity(), m_pSlider);

    m_pBands = new qzShapeDraw(qzRenderPass::Get(kPass), 4, 0);
    AddComponent(m_pBands, true);
    // Select indexes m_rows, so it has to wait until the rows exist.
    Select(0, 0);
}

BodySwapEnv::~BodySwapEnv() {
    if (!m_isOverlay && qzSoundManager::Get().GetSceneCount() > kMusicScene) {
        qzSoundManager::Get().StopInScene(kMusicScene, kMusicEvent);
    }
    if (m_fromPause) g_sharedOverlayFlag = m_savedOverlayFlag;
    // Set only if the screen goes away while the warning is still up; otherwise it is null, which
    // delete ignores.
    delete m_pPrompt;
    int32_t index = -1;
    qzRenderPass::GetDrawOrder().ForEach([&](qzRenderPass* pass) {
        if (index >= 0 && index < 6) pass->m_enabled = 1;
        ++index;
    });
    qzRenderPass::Get(qzRenderPass::kPass_Clear)->SetClearColour(m_savedClear);
    // The emitter is registered as a component, and members are destroyed before the base class
    // destructor runs, so the components are let go here while it is still alive.
    DestroyComponents();
}

// Rows stack downwards in the order they are added: row 0 sits at y 6.0, row 1 at 3.2, row 4 at
// -5.2. Past kMaxRowsCount the row is dropped, which keeps m_rows within bounds.
void BodySwapEnv::AddRow(int32_t character, int32_t player) {
    QZ_ASSERT_TEXT(m_rowCount < kMaxRowsCount, "m_bodyRowCount < kMaxRowsCount");
    if (m_rowCount >= kMaxRowsCount) return;
    Row* row = new Row(this, &m_strings, character, player);
    row->SetPosition(qzVec3(m_xOffset, 6.0f - kRowSpacing * float(m_rowCount), 0.0f));
    qzEntity::AddChild(GetRootEntity(), row);
    m_rows[m_rowCount++] = row;
}

void BodySwapEnv::Play(int32_t sound) {
    if (qzSoundManager::Get().GetSceneCount() > 0) m_emitter.Play(0, sound);
}

// Compares the masks themselves and keeps no record of edits, so a choice that is switched back by
// hand counts as no change.
bool BodySwapEnv::MasksChanged() {
    SaveManager* saves = SaveManager::Get();
    const SaveSlotRecord& active = saves->GetActiveRecord();
    const uint32_t slot = saves->GetActiveSlotIndex();
    // Without an active slot the stored copy is a fresh record.
    static const SaveSlotRecord s_fresh;
    const SaveSlotRecord& stored = slot < SaveManager::kNoActiveSlot ? saves->GetSlot(slot) : s_fresh;
    return active.uBodyType != stored.uBodyType || active.uBodyTypeP2 != stored.uBodyTypeP2 ||
           active.uBodyTextType != stored.uBodyTextType;
}

// The random, default and opposite kinds are actions without a state, so they are never lit. The
// player matters to the body kinds alone, as the text gender is held per character.
bool BodySwapEnv::IsOptionOn(const Row& row, int32_t kind) const {
    if (kind > kTextFemale) return false;
    auto on = [&](uint32_t c, bool second) {
        switch (kind) {
        case kBodyMale: return BodySwap::IsShownMale(c, second);
        case kBodyFemale: return !BodySwap::IsShownMale(c, second);
        case kTextMale: return BodySwap::IsTextMale(c);
        default: return !BodySwap::IsTextMale(c);
        }
    };
    if (row.m_characterIndex >= 0) return on(uint32_t(row.m_characterIndex), row.m_playerIndex == 1);
    if (row.m_characterIndex != kRow_All) return false;
    // One listed character that differs is enough to turn the option off, so with mixed bodies
    // neither the male nor the female toggle is lit. The second player's body is not looked at.
    for (uint32_t c = 0; c < BodySwap::kCharacters; ++c) {
        if (Listed(c) && !on(c, false)) return false;
    }
    return true;
}

// Writes one choice into BodySwap. A row with a character index changes that character; the
// special rows loop over the whole character table, including characters that have no row.
void BodySwapEnv::Apply(const Row& row, int32_t kind) {
    const bool second = row.m_playerIndex == 1;
    if (row.m_characterIndex >= 0) {
        const uint32_t c = uint32_t(row.m_characterIndex);
        if (kind == kBodyMale || kind == kBodyFemale) {
            BodySwap::SetBodyGender(kind == kBodyMale, c, second);
            // The first player's body takes the pronouns along, so a mismatch is made by choosing
            // the body first and the text after it. The second player's body leaves the texts
            // alone.
            if (!second) BodySwap::SetTextGender(kind == kBodyMale, c);
        } else if (kind == kTextMale || kind == kTextFemale) {
            BodySwap::SetTextGender(kind == kTextMale, c);
        }
        return;
    }
    switch (kind) {
    case kBodyMale:
    case kBodyFemale:
        // Unlike a single character's row, the all row's body toggles leave the pronouns as they
        // are.
        for (uint32_t c = 0; c < BodySwap::kCharacters; ++c) BodySwap::SetBodyGender(kind == kBodyMale, c, second);
        break;
    case kTextMale:
    case kTextFemale:
        if (!English()) break;
        for (uint32_t c = 0; c < BodySwap::kCharacters; ++c) BodySwap::SetTextGender(kind == kTextMale, c);
        break;
    case kRandom: {
        // Odd counts draw the texts apart from the bodies: in English the first use (count 0)
        // makes the texts follow the bodies, the second (count 1) draws them separately, the third
        // follows again. Other languages stay with the first way.
        const bool ownTextDraws = (m_randomCount % 2) == 1 && English();
        for (uint32_t c = 0; c < BodySwap::kCharacters; ++c) {
            bool male = DrawMale();
            BodySwap::SetBodyGender(male, c, false);
            if (c == 0 && m_twoPlayers) {
                male = (qzRandomInt() % 2u) == 0;
                BodySwap::SetBodyGender(male, c, true);
            }
            if (!ownTextDraws) BodySwap::SetTextGender(male, c);
        }
        if (ownTextDraws) {
            for (uint32_t c = 0; c < BodySwap::kCharacters; ++c) BodySwap::SetTextGender(DrawMale(), c);
        }
        ++m_randomCount;
        break;
    }
    case kDefault:
    case kOpposite: {
        const bool opposite = kind == kOpposite;
        for (uint32_t c = 0; c < BodySwap::kCharacters; ++c) {
            // The inequality flips the default when opposite is set: a character male by default
            // gives true != true, so female, for opposite, and true != false, so male, for
            // default.
            BodySwap::SetBodyGender(MaleByDefault(c) != opposite, c, false);
            BodySwap::SetTextGender(MaleByDefault(c) != opposite, c);
        }
        if (m_twoPlayers) BodySwap::SetBodyGender(MaleByDefault(0) != opposite, 0, true);
        break;
    }
    default: break;
    }
}

// Clears the old row's highlight before moving to the new one. The column is cut to the options
// the row has and the cut value is kept: going from column 3 of the all row to the random row
// leaves column 0, and moving on does not bring 3 back.
void BodySwapEnv::Select(int32_t row, int32_t column) {
    if (m_row >= 0 && m_row < m_rowCount) m_rows[m_row]->Select(-1);
    m_row = row;
    Row& r = *m_rows[row];
    m_column = std::min(column, r.m_optionCount - 1);
    r.Select(m_column);
}

void BodySwapEnv::MoveVertical(int32_t direction) {
    const int32_t last = m_rowCount - 1;
    if ((direction < 0 && m_row == 0) || (direction > 0 && m_row == last)) {
        Play(kSound_Refused);
        return;
    }
    // The second player's row has no text column: columns 2 and 3 pass it by.
    int32_t next = m_row + direction;
    int32_t skipped = 0;
    // For example, in column 2 of row 4 with the second player's row at 5, moving down lands on
    // row 6. The bounds on next stop the search at the ends of the list.
    while (m_column >= 2 && next > 0 && next < last && m_rows[next]->m_playerIndex == 1) {
        next += direction;
        ++skipped;
    }
    const int32_t column = m_column;
    Select(next, column);
    m_column = std::min(column, m_rows[next]->m_optionCount - 1);
    Play(kSound_Move);
    // The view covers kVisibleRows rows from m_firstVisible: with 0 there, rows 0 to 4 show, and
    // moving down to row 5 starts a scroll.
    const bool scrollUp = direction < 0 && next < m_firstVisible;
    const bool scrollDown = direction > 0 && next >= m_firstVisible + kVisibleRows;
    if (scrollUp || scrollDown) {
        m_scrollDirection = direction;
        m_scroll.m_start = 0.0f;
        m_scroll.m_change = 1.0f;
        m_scroll.Init(qzTween::kLinear, kScrollTime);
        m_firstVisible += direction * (1 + skipped);
        // The divisor is the number of scroll positions past the first: 22 rows give 17, so
        // m_firstVisible 3 becomes about 0.18. The lower limit of 1 avoids dividing by zero when
        // the whole list fits.
        m_sliderValue = float(m_firstVisible) / float(std::max(1, m_rowCount - kVisibleRows));
        m_pSlider->SetValue(m_sliderValue);
    }
}

void BodySwapEnv::MoveHorizontal(int32_t direction) {
    const Row& row = *m_rows[m_row];
    if (row.m_optionCount <= 1) return;
    // Adding the count first keeps the left operand of % from going negative: left from column 0
    // of 4 gives (0 - 1 + 4) % 4 = 3.
    Select(m_row, (m_column + direction + row.m_optionCount) % row.m_optionCount);
    Play(kSound_Move);
}

void BodySwapEnv::Confirm() {
    const Row& row = *m_rows[m_row];
    Apply(row, row.m_kinds[row.m_optionCount == 1 ? 0 : m_column]);
    Play(m_row <= 2 ? kSound_Accept : kSound_Toggle);
}

// Only the pause menu warns about changed masks. The screen then stays up, and Update calls Leave
// once the prompt has finished.
void BodySwapEnv::Back() {
    m_changed = MasksChanged();
    if (m_fromPause && m_changed) {
        m_pPrompt = new MessagePrompt(qzRenderPass::Get(kPass), 0.0f, 0.0f, -9.5f, kMessageWarn);
        return;
    }
    Leave();
}

// m_leaving stops Update from reading further input. An overlay merely sets it and plays a sound,
// while the standalone screen asks for the next game state unless a request is already pending.
void BodySwapEnv::Leave() {
    m_leaving = true;
    if (m_isOverlay) {
        Play(kSound_Back);
    } else if (!qzWorldManager::IsStatePending()) {
        qzWorldManager::RequestState(5, kTitleState, 6, kLeaveTransition, kLeaveTransition, -1.0f);
    }
}

// Turns held inputs into presses: one at once, the next after 0.3 s, then one every 0.125 s while
// the input stays down. Without a controller everything counts as released, which also resets the
// repeats.
void BodySwapEnv::ReadInput(float dt, bool pressed[kInputs]) {
    static constexpr const char* kActions[4][2] = {{"leftMenu", "left"}, {"rightMenu", "right"}, {"upMenu", "up"},
                                                   {"downMenu", "down"}};
    qzInput* input = qzInput::GetIfExists();
    const qzController* pad = input ? input->GetPlayerController(0) : nullptr;
    bool held[kInputs] = {};
    if (pad) {
        for (int32_t i = 0; i < 4; ++i) {
            held[i] = pad->GetActionHeldByName(kActions[i][0]) != 0.0f || pad->GetActionHeldByName(kActions[i][1]) != 0.0f;
        }
        // Confirm starts through IsConfirmPressed and then counts as held while the button's value
        // is nonzero, so it can repeat as the directions do.
        held[kConfirm] = ConfirmButtons::IsConfirmPressed(pad, false) ||
                         (m_held[kConfirm] && pad->GetActionHeldByName(ConfirmButtons::GetConfirmButtonName()) != 0.0f);
    }
    for (int32_t i = 0; i < kInputs; ++i) {
        pressed[i] = false;
        if (!held[i]) {
            m_held[i] = false;
            continue;
        }
        if (!m_held[i]) {
            m_held[i] = true;
            m_firstRepeat[i] = true;
            m_repeat[i] = kFirstRepeat;
            pressed[i] = true;
            continue;
        }
        m_repeat[i] -= dt;
        if (m_repeat[i] <= 0.0f) {
            // Adding to the timer keeps the overshoot: at -0.01 the next wait is 0.115 s, so the
            // repeat rate does not drift with the frame rate.
            m_repeat[i] += kNextRepeat;
            m_firstRepeat[i] = false;
            pressed[i] = true;
        }
    }
}

// The top band reaches down to y 6.72 and the bottom band up to -7.2. Row 5 at -8.0 therefore
// starts hidden, and row 0 is covered once a scroll has lifted it to 8.8. Changing the row spacing
// or the first row's height means moving the bands too.
void BodySwapEnv::DrawBands() {
    qzBox band;
    band.Set(qzVec3(0.0f, kTopBandY, kBandZ), kBandHalfWidth, kBandHalfHeight, 0.0f);
    m_pBands->DrawBox(band, kBandColour, true);
    band.Set(qzVec3(0.0f, kBottomBandY, kBandZ), kBandHalfWidth, kBandHalfHeight, 0.0f);
    m_pBands->DrawBox(band, kBandColour, true);
}

// The list moves one row spacing per scroll, eased over the tween.
void BodySwapEnv::Scroll(float dt) {
    if (m_scroll.IsDone()) return;
    m_scroll.Advance(dt);
    // Only this frame's share of the tween is added, so the steps sum to one row spacing of 2.8
    // whatever the frame rate. Moving down the list gives a positive dy, which lifts the rows.
    const float dy = (m_scroll.m_value - m_scroll.m_previous) * kRowSpacing * float(m_scrollDirection);
    for (int32_t i = 0; i < m_rowCount; ++i) {
        m_rows[i]->SetPosition(m_rows[i]->GetPosition() + qzVec3(0.0f, dy, 0.0f));
    }
}

void BodySwapEnv::Update(float dt) {
    m_age += dt;
    DrawBands();
    Scroll(dt);
    if (m_pPrompt) {
        m_pPrompt->Update(dt);
        if (m_pPrompt->IsFinished()) {
            delete m_pPrompt;
            // Cleared so that the destructor does not delete the prompt a second time.
            m_pPrompt = nullptr;
            Leave();
        }
    } else if (!m_leaving && !qzWorldManager::IsTransitioning() && m_age > kInputDelay) {
        bool pressed[kInputs];
        ReadInput(dt, pressed);
        qzInput* input = qzInput::GetIfExists();
        const qzController* pad = input ? input->GetPlayerController(0) : nullptr;
        // Back works during a scroll, but the other inputs wait for its end: a new scroll started
        // halfway would leave the rows off their spacing. ReadInput has already consumed such
        // presses, so they are dropped and not queued. A scroll takes 0.1 s, less than the 0.125 s
        // repeat, so a held direction can keep going.
        if (pad && ConfirmButtons::IsBackPressed(pad)) {
            Back();
        } else if (!IsScrolling()) {
            // Confirm comes before the moves, so it acts on the option that was highlighted when
            // the button went down. Of two opposite directions, up and left win.
            if (pressed[kConfirm]) Confirm();
            if (pressed[kUp]) MoveVertical(-1);
            else if (pressed[kDown]) MoveVertical(1);
            if (pressed[kLeft]) MoveHorizontal(-1);
            else if (pressed[kRight]) MoveHorizontal(1);
        }
    }
    qzEnv::Update(dt);
}
