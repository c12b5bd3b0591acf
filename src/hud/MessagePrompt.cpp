/*
 * Steps one message box through its states from Update: the frame is built after a short delay or
 * a world transition, texts and buttons follow once it stops animating, and the shown state then
 * waits for what the row's kind asks. Accepting a save or load error can lead through a retry
 * state, which closes the prompt or brings it back with a new error. Each row is looked up by
 * m_messageId whenever it is needed, so changing the id changes the behaviour of an open prompt.
 * Frame, texts and buttons belong to m_children; the other pointers to them only borrow and may be
 * null.
 */
#include "hud/MessagePrompt.h"

#include <algorithm>

#include "frontend/ConfirmButtons.h"
#include "hud/ConfirmDialog.h"
#include "hud/TiledRectAnim.h"
#include "player/PlayerUtil.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"
#include "tables/SoundTables.h"

namespace {
// How much nearer than its frame a prompt's texts stand.
constexpr float kTextLift = 0.1f;
using Font = qzRenderObjectFont;
constexpr uint32_t kTitleColour = 0xff0038fcu;
constexpr uint32_t kHighlightTitleColour = 0xfffcc038u;
constexpr int32_t kFrameStyle = 2;
constexpr const char* kButtonGlyph = "<b action=select></b>";

bool IsOneRowBar(int32_t message) { return message == 11 || message == 12; }

// Layout gives these messages the title's alignment, 4, for their description; the others get 17.
// It matters only for rows with a real title, since the other layouts pick their own alignment.
bool HasCentredDescription(int32_t message) {
    return message == 1 || message == 2 || message == 5 || message == 6 || (message >= 13 && message <= 29) ||
           message == 34 || message == 40 || message == 41;
}
}  // namespace

MessagePrompt::MessagePrompt(qzRenderPass* pass, float x, float y, float z, int32_t messageId) {
    Init(pass, x, y, z, messageId);
}

// Without this overload a literal nullptr would be ambiguous, as it converts equally well to a
// render pass and to an entity pointer.
MessagePrompt::MessagePrompt(std::nullptr_t, float x, float y, float z, int32_t messageId) {
    Init(nullptr, x, y, z, messageId);
}

MessagePrompt::MessagePrompt(qzEntity*, float x, float y, float z, int32_t messageId) { Init(nullptr, x, y, z, messageId); }

void MessagePrompt::Init(qzRenderPass* pass, float x, float y, float z, int32_t messageId) {
    m_pass = pass ? pass : qzRenderPass::Get(qzRenderPass::kPass_Screen);
    m_x = x;
    m_y = y;
    m_z = z;
    m_messageId = messageId;
    // An id outside the table becomes 0 before anything else reads it, so the timer, the frame and
    // the texts agree on the same row.
    if (messageId < 0 || messageId >= InterfaceTables::kMessageCount) {
        qzLog("MessagePrompt: no message %d; showing message 0\n", messageId);
        m_messageId = 0;
    }
    // The language is switched for the whole platform, not just for this prompt, and stays so
    // until the destructor puts the saved one back.
    if (m_messageId == kForcedLanguageMessage) {
        qzPlatform& platform = qzPlatform::Get();
        m_savedLanguage = platform.GetLanguage();
        m_forcedLanguage = true;
        platform.SetLanguage(kForcedLanguage);
    }
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
    m_closeTimer = InitialCloseTimer(m_messageId);
    // Message 3 skips the opening state: it has its frame and texts when the constructor returns.
    // Members the owner sets afterwards, such as m_openDelay or m_waitForTransition, have no
    // effect on it.
    if (m_messageId == 3) {
        Build();
        Layout();
        m_state = kState_Shown;
    }
}

MessagePrompt::~MessagePrompt() {
    m_children.DestroyComponents();
    if (m_forcedLanguage) qzPlatform::Get().SetLanguage(m_savedLanguage);
}

uint32_t MessagePrompt::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

const InterfaceTables::MessageRow& MessagePrompt::GetRow(int32_t messageId) {
    return InterfaceTables::kMessages[messageId >= 0 && messageId < InterfaceTables::kMessageCount ? messageId : 0];
}

// The value means different things by kind. A timed message closes when a positive timer runs out,
// and one that starts at zero or below does not close by itself. For the any-key and confirm kinds
// it is the time during which input is ignored, so zero accepts input from the first shown update.
float MessagePrompt::InitialCloseTimer(int32_t messageId) {
    float timer = 0.0f;
    if (messageId == 3) timer = -1.0f;
    else if (messageId == 7) timer = 0.0f;
    else if (messageId == kForcedLanguageMessage) timer = 3.0f;
    else if (GetRow(messageId).kind == kKind_AnyKey) timer = 0.9f;
    else if (GetRow(messageId).kind == kKind_Confirm) timer = 0.2f;
    else timer = 3.0f;
    if (messageId == 31 || messageId == 32) timer = 0.0f;
    return timer;
}

int32_t MessagePrompt::MessageForKind(int32_t kind) {
    switch (kind) {
    case 6: return 38;  // the save could not be written
    case 7: return 37;  // the save file could not be opened
    case 8: return 39;  // the save file could not be read
    default: return 0;
    }
}

// The frame is part of the test because callers may still need it to exist; the state alone turns
// to closed at the end of the closing animation.
bool MessagePrompt::IsFinished() const { return m_frame && m_state == kState_Closed; }

void MessagePrompt::Build() {
    const InterfaceTables::MessageRow& row = GetRow(m_messageId);
    m_frame = new TiledRectAnim(kFrameStyle, false);
    m_frame->m_animatable = 1;
    m_frame->m_pass = m_pass;
    m_frame->Build(row.columns, row.rows);
    // The column count is halved as an integer, so an odd count needs the extra 0.8: 7 columns
    // start 3 tiles and 0.8 to the left of m_x, 8 columns exactly 4 tiles.
    const float x = -float(row.columns / 2) * TiledRectAnim::kTileSize + m_x - (row.columns % 2 ? 0.8f : 0.0f);
    m_frame->m_position = qzVec3(x, m_frame->GetCenterOffset().y + m_y + 0.8f - 1.6f, row.z);
    if (IsOneRowBar(m_messageId)) m_frame->HideRows();
    m_frame->SetVisible(true);
    if (row.openAnimated) m_frame->Open();
    // SetShown may have been called before there was a frame. It only recorded the flag then, and
    // the flag is applied here.
    if (!m_shown) m_frame->SetVisible(false);
    m_children.AddComponent(m_frame, true);
}

qzTextComponent* MessagePrompt::AddText(const char* text, uint32_t alignment, float x, float y, float z, float boxWidth,
                                        uint32_t colour) {
    // Without the font there is no text at all, so every user of a stored text pointer has to
    // allow for null.
    if (!qzFileReader::IsInData(InterfaceTables::kMenuFont)) return nullptr;
    qzTextComponent* component = new qzTextComponent();
    qzTextBox box;
    if (boxWidth > 0.0f) box = qzTextBox{1, boxWidth, 0.0f, 0.0f};
    component->Setup(m_pass, InterfaceTables::kMenuFont, text ? text : "", colour, alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0,
                     false, false, box);
    component->m_position = qzVec3(x, y, z);
    component->SetVisible(true);
    component->Update(0.0f);
    m_children.AddComponent(component, true);
    // Only texts recorded here are reached by Close and SetShown. The fullest layout makes four
    // (title, description and two button lines), which fits the five slots; a layout with more
    // than five would leave the rest visible.
    if (m_textCount < kClosedTexts) m_texts[m_textCount++] = component;
    return component;
}

void MessagePrompt::Layout() {
    // A second run would add the texts and buttons again on top of the first ones.
    if (m_laidOut) return;
    m_laidOut = true;
    const InterfaceTables::MessageRow& row = GetRow(m_messageId);
    const uint32_t language = qzPlatform::Get().GetLanguage();
    // The texts stand nearer than the frame, whose depth is the row's: the pass draws the far first (and a frame
    // shown again joins its pass anew, behind texts of its depth).
    const float x = m_x, y = m_y, z = std::min(m_z, row.z - kTextLift);
    const float rows = float(row.rows), columns = float(row.columns);
    if (IsOneRowBar(m_messageId)) {
        // The opening shows every row again (the last row is the second): the bar loses it once open.
        if (m_frame) m_frame->HideRows();
        m_description = AddText(m_strings.Get(row.description), 9, x + 4.0f, y - 0.2f, z, 16.0f);
        AddText(kButtonGlyph, 9, x + 2.2f, y - 0.1f, z, 0.0f);
    } else if (row.title[0] == ' ' && row.title[1] == '\0') {
        // A title of exactly one space selects this layout without a title. Messages 35 and 36 get
        // a wider box and an offset by language; in language 5 message 35 has its description at y
        // + 1.5 and its button text at y - 1.0.
        const bool wide = m_messageId == 35 || m_messageId == 36;
        float offset = -0.4f;
        if (wide) offset = language == 5 ? 1.5f : language == 1 ? 2.1f : 1.2f;
        m_description = AddText(m_strings.Get(row.description), 20, x, y + offset, z, wide ? columns + 10.0f : 16.0f);
        if (m_description) m_description->m_renderObject.m_extraSpacing = 0.2f;
        if (m_messageId == 35) AddText(m_strings.Get("confirm_button_a"), 2, x, y + offset - (language == 5 ? 2.5f : 2.8f), z, 0.0f);
    } else {
        const uint32_t colour = m_messageId == 5 || m_messageId == 6 ? kHighlightTitleColour : kTitleColour;
        const float titleX = x + (m_messageId == 34 && language == 8 ? 0.2f : 0.0f);
        // Heights are measured from the frame's upper half, 0.8 per row: with 8 rows the title
        // stands at y + 4.0 and the description at y + 2.2, or y + 1.4 when the title takes more
        // than one line.
        const float titleY = y + rows * 0.8f - 2.4f + (m_messageId == 32 ? 0.5f : 0.0f);
        m_title = AddText(m_strings.Get(row.title), 4, titleX, titleY, m_messageId == 32 ? z - 60.0f : z, columns + 10.0f, colour);
        float descriptionY = y + rows * 0.8f - 4.2f;
        if (m_title && m_title->GetLineCount() > 1) descriptionY -= 0.8f;
        // Above 13 columns the box grows with the frame: 14 columns give 21 units, while 13 or
        // fewer give 18. Message 6 overrides both.
        float width = row.columns > 13 ? columns * 1.5f : 18.0f;
        if (m_messageId == 6) width = 32.0f;
        m_description = AddText(m_strings.Get(row.description), HasCentredDescription(m_messageId) ? 4 : 17, x, descriptionY,
                                z, width);
    }
    // The description's button tags show the buttons of the player the prompt answers to.
    if (m_playerIndex != 0) PlayerUtil::SetMenuTextParam(m_description, m_playerIndex);
    if (row.kind == kKind_Ok) {
        m_yesButton = new ConfirmDialog(m_pass, x + 11.2f, y - 9.6f, z, &m_strings, "confirm_ok");
        m_children.AddComponent(m_yesButton, true);
    } else if (row.kind == kKind_YesNo) {
        m_yesButton = new ConfirmDialog(m_pass, x + 11.2f, y - 9.6f, z, &m_strings, "yes");
        m_yesButton->m_pressSound = -1;
        m_children.AddComponent(m_yesButton, true);
        m_noButton = new ConfirmDialog(m_pass, x - 9.6f, y - 9.6f, z, &m_strings, "no");
        m_noButton->m_pressSound = kCloseSound;
        m_children.AddComponent(m_noButton, true);
    } else if (row.kind == kKind_SaveError) {
        // The two answers hang from the frame's lower part and move down as rows are added: with 6
        // rows, top equals y and the lines stand at y - 2.5 and y - 4.0. They are kept apart in
        // m_buttonLines so that a retry can hide them and leave the description.
        const float top = y + 4.8f - rows * 0.8f;
        m_buttonLines[0] = AddText(m_strings.Get("confirm_yes"), 20, x + 0.25f, top - 2.5f, z - 4.0f, 21.5f);
        m_buttonLines[1] = AddText(m_strings.Get("confirm_no"), 20, x + 0.25f, top - 4.0f, z - 4.0f, 21.5f);
    }
    if (!m_shown) Close();
}

// Hides the texts only; the state and the frame stay as they are. BeginClose is what ends the
// prompt, and Layout uses this for a prompt laid out while hidden.
void MessagePrompt::Close() {
    for (int i = 0; i < m_textCount; ++i) m_texts[i]->SetVisible(false);
}

// Affects drawing only. Update does not look at m_shown, so a hidden prompt still runs its timers
// and answers input.
void MessagePrompt::SetShown(bool on) {
    if (on == m_shown) return;
    m_shown = on;
    if (m_frame) {
        m_frame->SetVisible(on);
        if (on && IsOneRowBar(m_messageId)) m_frame->HideRows();
    }
    for (int i = 0; i < m_textCount; ++i) {
        m_texts[i]->SetVisible(on);
        m_texts[i]->Update(0.0f);
    }
}

// Before the frame is built, the whole prompt follows the new row. Afterwards only the description
// and the input kind change: frame size, title, buttons and the running close timer remain those
// of the earlier message.
void MessagePrompt::SetMessage(int32_t messageId) {
    if (messageId == m_messageId || messageId < 0 || messageId >= InterfaceTables::kMessageCount) return;
    m_messageId = messageId;
    if (m_description) m_description->SetText(m_strings.Get(GetRow(messageId).description));
}

void MessagePrompt::ReloadLanguage() {
    if (m_strings.IsBound()) m_strings.SelectLanguage();
    if (m_messageId != 3 && m_messageId != 7) {
        qzLog("MessagePrompt::ReloadLanguage only supported for save/community disabled messages\n");
        return;
    }
    if (m_description) m_description->SetText(m_strings.Get(GetRow(m_messageId).description));
}

// The texts vanish at once while the frame plays its closing animation; Update moves on to the
// closed state when that ends.
void MessagePrompt::BeginClose() {
    m_closeTimer = 0.0f;
    if (m_frame) m_frame->Close();
    Close();
    m_state = kState_Closing;
}

void MessagePrompt::SetButtonLinesVisible(bool on) {
    for (qzTextComponent* line : m_buttonLines) {
        if (line) line->SetVisible(on);
    }
}

// Reuses the open prompt for a failed retry: status 8 turns it into message 39 with its answers
// visible again. A status other than 6, 7 or 8 gives message 0, and input then follows row 0's
// kind.
void MessagePrompt::ShowError(int32_t status) {
    m_messageId = MessageForKind(status);
    if (m_description) m_description->SetText(m_strings.Get(GetRow(m_messageId).description));
    SetButtonLinesVisible(true);
    m_state = kState_Shown;
}

void MessagePrompt::UpdateSaveError() {
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetPlayerController(uint32_t(m_playerIndex)) : nullptr;
    if (!controller) return;
    // Confirm wins when both actions are held. Without a controller for the player the error
    // simply stays up.
    const bool confirm = controller->GetActionValueByName(ConfirmButtons::GetConfirmButtonName()) != 0.0f;
    const bool back = controller->GetActionValueByName(ConfirmButtons::GetBackButtonName()) != 0.0f;
    if (!confirm && !back) return;
    SaveManager* saves = SaveManager::Get();
    if (!confirm) {
        if (m_messageId == 39) saves->ClearLoadStatus();
        BeginClose();
        return;
    }
    if (m_messageId == 37 || m_messageId == 38) {
        if (m_description) {
            m_description->m_renderObject.m_alignment = Font::kAlign_CentreX;
            m_description->SetText(m_strings.Get("message_saveerror_retrying"));
        }
        saves->RequestSave(false);
        saves->TickSavingIndicator(0.0f);
        SetButtonLinesVisible(false);
        // -1 stands for no result yet. The retry state waits while it is negative, because 0
        // already means success.
        m_saveStatus = -1;
        m_retryTimer = 0.0f;
        m_state = kState_SaveRetry;
    } else if (m_messageId == 39) {
        if (m_description) {
            m_description->m_renderObject.m_alignment = Font::kAlign_CentreX;
            m_description->SetText(m_strings.Get("message_loaderror_retrying"));
        }
        // The status is cleared before the load is asked for: a load that finishes at once (or a fast save
        // thread) reports its own status, which a later clear would erase into a success.
        saves->ClearLoadStatus();
        // Here 0 covers both no report and success, so the retry state relies on IsLoadInProgress
        // to know when the load is over.
        m_loadStatus = 0;
        saves->RequestLoad(true);
        SetButtonLinesVisible(false);
        m_retryTimer = 0.0f;
        m_state = kState_LoadRetry;
    } else {
        // Reached by save error rows other than 37, 38 and 39: nothing is retried, and the owner
        // reads the answer from m_accepted.
        m_accepted = true;
        BeginClose();
    }
}

void MessagePrompt::UpdateShown(float dt) {
    if (m_messageId == 3 && m_strings.IsBound() && !m_strings.IsLanguageCurrent()) ReloadLanguage();
    qzInput* input = qzInput::GetIfExists();
    const qzController* controller = input ? input->GetPlayerController(uint32_t(m_playerIndex)) : nullptr;
    switch (GetRow(m_messageId).kind) {
    case kKind_Timed:
        if (m_closeTimer > 0.0f) {
            m_closeTimer -= dt;
            if (m_closeTimer <= 0.0f) BeginClose();
        }
        break;
    case kKind_Ok:
        // A missing button counts as pressed. That happens when SetMessage moves to this kind from
        // a row that built no button, and the prompt would otherwise wait forever.
        if (!m_yesButton || m_yesButton->IsPressed()) {
            m_accepted = true;
            BeginClose();
        }
        break;
    case kKind_YesNo:
        if ((m_yesButton && m_yesButton->IsPressed()) || (m_noButton && m_noButton->IsPressed())) {
            // Yes wins if both are pressed. The answer is taken before the buttons are deselected.
            m_accepted = m_yesButton && m_yesButton->IsPressed();
            BeginClose();
            if (m_yesButton) m_yesButton->SetSelected(false);
            if (m_noButton) m_noButton->SetSelected(false);
        }
        break;
    case kKind_AnyKey: {
        // Ignoring input at first keeps a key still held from earlier from dismissing the message
        // unseen: with 0.9 seconds and updates of 0.1, about nine updates pass before a key
        // counts.
        m_closeTimer -= dt;
        if (m_closeTimer > 0.0f) break;
        const qzKeyboard* keyboard = qzKeyboard::GetIfExists();
        if ((keyboard && keyboard->IsAnyKeyDown()) || (controller && controller->IsAnyButtonDown())) BeginClose();
        break;
    }
    case kKind_Confirm:
        m_closeTimer -= dt;
        if (m_closeTimer <= 0.0f && controller && ConfirmButtons::IsConfirmPressed(controller, true)) {
            BeginClose();
            SoundTables::Play(m_emitter, kSoundScene, kCloseSound);
        }
        break;
    case kKind_SaveError: UpdateSaveError(); break;
    // Kinds 4 and 5 end up here and do not close on their own; the prompt stays until its owner
    // acts.
    default: break;
    }
}

void MessagePrompt::Update(float dt) {
    m_emitter.Update(dt);
    switch (m_state) {
    case kState_Opening:
        if (!m_frame) {
            bool ready = false;
            // The two ways to wait exclude each other: while m_waitForTransition is set, the delay
            // is not counted down.
            if (m_waitForTransition) {
                ready = !qzWorldManager::IsTransitioning();
            } else {
                m_openDelay -= dt;
                ready = m_openDelay <= 0.0f;
            }
            if (ready) {
                qzSoundManager& sound = qzSoundManager::Get();
                if (m_messageId >= 13 && m_messageId <= 29 && kSoundScene < sound.GetSceneCount()) {
                    sound.GetScene(kSoundScene)->Play(kUnlockSound);
                }
                Build();
            }
        }
        // Checked in the same update that built the frame, so a frame that is not animating gets
        // its texts without a frame's delay.
        if (m_frame && !m_frame->IsAnimating()) {
            Layout();
            m_state = kState_Shown;
        }
        break;
    case kState_Shown: UpdateShown(dt); break;
    case kState_SaveRetry: {
        SaveManager* saves = SaveManager::Get();
        const int32_t status = saves->GetSaveStatus();
        saves->TickSavingIndicator(dt);
        m_retryTimer += dt;
        // While the indicator shows, a save is still running: its status is not the retry's yet.
        if (!saves->HasSavingIndicator() || !saves->GetIndicator().iconVisible) m_saveStatus = status;
        // Both a result and more than a second are needed, so a save that finishes in 0.2 seconds
        // still leaves the retry text readable.
        if (m_saveStatus < 0 || m_retryTimer <= kRetryWait) break;
        if (m_saveStatus > 0) ShowError(m_saveStatus);
        else BeginClose();
        break;
    }
    case kState_LoadRetry: {
        SaveManager* saves = SaveManager::Get();
        // A status that was reported once is kept, so the outcome survives if the manager reads 0
        // again before the wait is over.
        if (const int32_t status = saves->GetLoadStatus(); status != 0) m_loadStatus = status;
        saves->TickSavingIndicator(dt);
        m_retryTimer += dt;
        if (saves->IsLoadInProgress() || m_retryTimer <= kRetryWait) break;
        if (m_loadStatus > 0) ShowError(m_loadStatus);
        else BeginClose();
        break;
    }
    case kState_Closing:
        if (!m_frame || !m_frame->IsAnimating()) m_state = kState_Closed;
        break;
    default: break;
    }
    // Runs after the state step, so a frame or text created above gets its first regular update in
    // the same call.
    m_children.UpdateComponents(dt);
}
