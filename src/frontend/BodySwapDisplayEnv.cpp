/*
 * Shows the variants of one body-swap bank row side by side in a two by two grid, so their
 * animations can be compared while stepping through rows and sequences. Pad input in Update and
 * the two console commands both change the static settings. RefreshAnims then turns the row and
 * sequence into loaded banks and playing animations. Placement is separate: Update derives the
 * cell positions from offset and cell size every frame, after any step has been handled.
 */
#include "frontend/BodySwapDisplayEnv.h"

#include <cstdlib>
#include <cstring>

#include "save/BodySwap.h"
#include "media/DialogueManager.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzConsole.h"
#include "qzHashString.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr const char* kSwitchHelp =
    "Select switch controls\nL3 switch BG Color\nL1/L2/R1/R2 zoom in/out\nUp/Down Switch Anim\nLeft/Right switch "
    "sequence\nF3 Rebuilds\nF4 Reloads";
constexpr const char* kMoveHelp =
    "Select switch controls\nL3 switch BG Color\nL1/L2/R1/R2 zoom in/out\nUp/Down Move Anims\nLeft/Right Move "
    "Anims\nF3 Rebuilds\nF4 Reloads";
constexpr uint32_t kBlack = 0xFF000000u, kGrey = 0xFF707070u;
// Signed, so a row stepped below zero can be compared and wrapped.
constexpr int32_t kRows = int32_t(BodySwap::kBankRows);
constexpr float kMoveSpeed = 8.0f;
constexpr float kZoomSpeed = 8.0f;
// Pad buttons: shoulders, triggers and stick clicks.
constexpr int kPadL1 = 8, kPadL2 = 9, kPadL3 = 10, kPadR1 = 11, kPadR2 = 12, kPadR3 = 13;
constexpr int kKeyF4 = 100;
constexpr int32_t kReloadEffect = 2;  // one opaque box
constexpr float kReloadTime = 0.1f;

// The command callbacks capture nothing, so this pointer is their only way to the live screen; it
// is null while there is none.
BodySwapDisplayEnv* s_screen = nullptr;  // the screen the console commands reach

// Answers 0 for a null component or one without a bank, so callers can compare an index against it
// without checking first.
uint32_t SequenceCount(const qzAnimComponent* anim) {
    return anim && anim->GetBank() ? anim->GetBank()->GetSequenceCount() : 0;
}
}  // namespace

// Static, so row, sequence, offset and zoom outlive the instance when a reload destroys and
// rebuilds the screen.
BodySwapDisplayEnv::Settings BodySwapDisplayEnv::s_settings;

BodySwapDisplayEnv::BodySwapDisplayEnv() {
    qzRenderPass::Get(1)->SetClearColour(kBlack);
    m_helpText = new qzTextComponent();
    m_helpText->Setup(qzRenderPass::Get(kPass), "fonts/04b_03_10.fnt", kSwitchHelp, 0xFFFFFFFFu, 0x61,
                      qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{1, 18.0f, 0.0f, 0.0f});
    m_helpText->m_position = qzVec3(-20.0f, -12.0f, 0.0f);
    AddComponent(m_helpText, true);
    for (qzAnimComponent*& anim : m_pAnims) {
        anim = new qzAnimComponent(qzRenderPass::Get(kPass));
        AddComponent(anim, true);
    }
    // The components made above have no bank yet, so this call replaces each with one that has its
    // variant loaded.
    RefreshAnims();
    s_screen = this;
    qzConsole::RegisterCommand("anim", [](const qzConsoleArgs& args) {
        if (s_screen) s_screen->ConsoleAnim(args.argc >= 2 ? args.argv[1] : nullptr);
    });
    qzConsole::RegisterCommand("seq", [](const qzConsoleArgs& args) {
        if (s_screen) s_screen->ConsoleSeq(args.argc >= 2 ? args.argv[1] : nullptr);
    });
}

BodySwapDisplayEnv::~BodySwapDisplayEnv() {
    // If a newer screen has already taken the pointer, the commands now serve that one and must
    // stay registered.
    if (s_screen == this) {
        qzConsole::RemoveCommand("anim");
        qzConsole::RemoveCommand("seq");
        s_screen = nullptr;
    }
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.IsInitialised()) {
        dialogue.StopVoice();
        dialogue.ClearLines();
        dialogue.Update(0.0f);
    }
    // The clear colour belongs to the shared pass, not to this screen, so a grey background would
    // otherwise remain after it closes.
    qzRenderPass::Get(1)->SetClearColour(kBlack);
}

void BodySwapDisplayEnv::RefreshAnims() {
    for (int i = 0; i < kCells; ++i) {
        const char* path = BodySwap::GetNthVariantPath(uint32_t(s_settings.row), uint32_t(i));
        QZ_ASSERT_TEXT(m_pAnims[i], "m_pAnims[i]");
        if (!m_pAnims[i]) continue;
        // A cell already holding the right bank keeps its component and only restarts its
        // sequence, so stepping sequences loads nothing.
        if (!m_pAnims[i]->GetBank() || !m_pAnims[i]->IsAnb(path)) {
            // Detached before deletion, so the screen never holds a dangling component.
            RemoveComponent(m_pAnims[i]);
            delete m_pAnims[i];
            m_pAnims[i] = new qzAnimComponent(qzRenderPass::Get(kPass));
            m_pAnims[i]->SetAnb(path);
            AddComponent(m_pAnims[i], true);
        }
        qzAnimComponent* anim = m_pAnims[i];
        // The unsigned cast makes a negative index huge, so one test sends both ends back to 0. A
        // bank with no sequences also gives 0 and then plays nothing.
        if (uint32_t(s_settings.sequence) >= SequenceCount(anim)) s_settings.sequence = 0;
        anim->SetVisible(true);
        if (SequenceCount(anim) > 0) anim->PlayIndex(uint32_t(s_settings.sequence), 1.0f);
        // Starting layout only: cell 0 lands at (-8, 3.2) and cell 3 at (8, -6.4), until Update
        // overwrites the positions.
        anim->m_position = qzVec3(float(i & 1) * 16.0f - 8.0f, float(i >> 1) * -9.6f + 3.2f, 0.0f);
    }
}

// Wraps once, which is enough for steps of one: from row 0, -1 becomes kRows - 1.
void BodySwapDisplayEnv::StepRow(int32_t delta) {
    s_settings.row += delta;
    if (s_settings.row < 0) s_settings.row += kRows;
    else if (s_settings.row >= kRows) s_settings.row -= kRows;
    RefreshAnims();
}

void BodySwapDisplayEnv::StepSequence(int32_t delta) {
    // The first cell's bank sets the range for all cells. With 5 sequences, 4 + 1 wraps to 0; with
    // none, the wrap changes nothing and RefreshAnims resets the index.
    const int32_t count = int32_t(SequenceCount(m_pAnims[0]));
    s_settings.sequence += delta;
    if (s_settings.sequence < 0) s_settings.sequence += count;
    else if (s_settings.sequence >= count) s_settings.sequence -= count;
    RefreshAnims();
}

void BodySwapDisplayEnv::ConsoleAnim(const char* argument) {
    if (!argument || !*argument) return;
    // Text that does not begin with a number parses as 0 and is then compared, in full, with the
    // first path of each row; without a match the row stays as it was.
    const long number = strtol(argument, nullptr, 10);
    if (number != 0) {
        // Rows outside the table are refused.
        if (number > 0 && number < kRows) s_settings.row = int32_t(number);
    } else {
        for (int32_t r = 0; r < kRows; ++r) {
            if (strcmp(BodySwap::GetBankRow(uint32_t(r)).m_paths[0], argument) == 0) {
                s_settings.row = r;
                break;
            }
        }
    }
    RefreshAnims();
}

void BodySwapDisplayEnv::ConsoleSeq(const char* argument) {
    if (!argument || !*argument) return;
    const long number = strtol(argument, nullptr, 10);
    // A name is looked up in the first cell's bank. A number is taken unchecked, because
    // RefreshAnims resets an index past the end to 0.
    s_settings.sequence = number != 0 ? int32_t(number) : int32_t(m_pAnims[0]->GetSequenceIndex(argument));
    RefreshAnims();
}

void BodySwapDisplayEnv::Update(float dt) {
    DialogueManager::Get().Update(dt);
    qzInput* input = qzInput::GetIfExists();
    qzController* pad = input ? input->GetPlayerController(0) : nullptr;
    // Both helpers answer false without a pad, so the screen still runs with a keyboard alone.
    auto pressed = [pad](const char* name) { return pad && pad->GetActionValueByName(name) != 0.0f; };
    auto held = [pad](const char* name) { return pad && pad->GetActionHeldByName(name) != 0.0f; };
    // F4 or "reloadEnv" builds the screen anew through the world manager; the settings carry over.
    const qzKeyboard* keyboard = qzKeyboard::GetIfExists();
    const bool reload = pressed("reloadEnv") || (keyboard && keyboard->m_pressed[kKeyF4] != 0.0f);
    // The target is the current state itself, which rebuilds this screen; the pending test keeps a
    // held or repeated key from queuing another change.
    if (reload && !qzWorldManager::IsStatePending()) {
        qzWorldManager::SetTransition(new qzTransitionEffect(kReloadEffect, kReloadTime, 0.0f),
                                      new qzTransitionEffect(kReloadEffect, kReloadTime, 0.0f),
                                      qzWorldManager::s_currentState);
    }
    // F3 would run the development asset build: the program never starts a shell, so it does nothing here.
    if (pressed("select")) s_settings.moveMode = (s_settings.moveMode + 1) % 2;
    if (s_settings.moveMode == 1) {
        if (held("right")) s_settings.offset.x += kMoveSpeed * dt;
        if (held("left")) s_settings.offset.x -= kMoveSpeed * dt;
        if (held("down")) s_settings.offset.y -= kMoveSpeed * dt;
        if (held("up")) s_settings.offset.y += kMoveSpeed * dt;
    } else {
        struct Step {
            const char* action;
            bool row;
            int32_t delta;
        };
        const Step steps[] = {{"up", true, -1}, {"down", true, 1}, {"left", false, -1}, {"right", false, 1}};
        for (const Step& step : steps) {
            // A press steps at once and sets the longer wait kFirstRepeat; holding then steps each
            // time the timer runs out, kNextRepeat apart. The four directions share this one
            // timer.
            if (pressed(step.action)) {
                step.row ? StepRow(step.delta) : StepSequence(step.delta);
                m_repeatTimer = kFirstRepeat;
            } else if (held(step.action)) {
                m_repeatTimer -= dt;
                if (m_repeatTimer <= 0.0f) {
                    step.row ? StepRow(step.delta) : StepSequence(step.delta);
                    m_repeatTimer = kNextRepeat;
                }
            }
        }
    }
    // Zoom on the shoulders and triggers, the background on either stick click, read from the pad itself.
    auto buttonDown = [pad](int b) { return pad && pad->m_fButtonDown[b] + pad->m_fButtonDownTime[b] != 0.0f; };
    // Zoom changes the spacing of the cells, not the scale of the sprites. Half the width is used
    // on each side, so 8 units per second moves each column by 4.
    if (buttonDown(kPadL1)) s_settings.cellWidth += kZoomSpeed * dt;
    if (buttonDown(kPadR1)) s_settings.cellWidth -= kZoomSpeed * dt;
    if (buttonDown(kPadL2)) s_settings.cellHeight += kZoomSpeed * dt;
    if (buttonDown(kPadR2)) s_settings.cellHeight -= kZoomSpeed * dt;
    // Tests m_fButtonDown alone, without the down time that the zoom buttons add in.
    if (pad && (pad->m_fButtonDown[kPadR3] != 0.0f || pad->m_fButtonDown[kPadL3] != 0.0f)) {
        s_settings.background = (s_settings.background + 1) % 2;
    }
    m_helpText->SetText(s_settings.moveMode ? kMoveHelp : kSwitchHelp);
    const uint32_t background = s_settings.background ? kBlack : kGrey;
    qzRenderPass::Get(1)->SetClearColour(background);
    // Inverts the background and forces full alpha to keep the text readable: grey 0x707070 gives
    // 0x8F8F8F, black gives white.
    m_helpText->SetColour(0xFF000000u | (0x00FFFFFFu - (background & 0x00FFFFFFu)));
    const float w = s_settings.cellWidth * 0.5f, h = s_settings.cellHeight * 0.5f;
    const qzVec3& o = s_settings.offset;
    const qzVec3 cells[kCells] = {{o.x - w, o.y - h, o.z}, {o.x + w, o.y - h, o.z}, {o.x - w, o.y + h, o.z},
                                  {o.x + w, o.y + h, o.z}};
    // Done after the steps above, since RefreshAnims may have replaced components and given them
    // the starting layout in this same frame.
    for (int i = 0; i < kCells; ++i) m_pAnims[i]->m_position = cells[i];
    qzEnv::Update(dt);
}
