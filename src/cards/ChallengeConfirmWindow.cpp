/*
 * Walks a confirmation window through its states, one step per Update. Opening waits out a short
 * delay, builds the frame and adds the texts once the frame stands still. Waiting reads the first
 * controller: confirming requests the challenge's game state, while backing out closes the frame
 * until IsClosed tells the owner to delete the window. m_entryIndex picks the row of
 * kChallengeEntries for both the texts and the game state, so it must be a valid index.
 */
#include "cards/ChallengeConfirmWindow.h"

#include "cards/ChallengeRunner.h"
#include "cards/ChallengeSelectEnv.h"
#include "frontend/ConfirmButtons.h"
#include "frontend/WidgetPieces.h"
#include "hud/TiledRectAnim.h"
#include "player/PlayerUtil.h"
#include "tables/SoundTables.h"
#include "qzInput.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr const char* kWindowStrings = "menus/menus.stb";
constexpr uint32_t kWindowPass = 8;
constexpr uint32_t kWindowWhite = 0xFFFFFFFFu;
constexpr int32_t kWindowUiScene = 1;
constexpr int32_t kWindowOutEffect = 5, kWindowInEffect = 6;
}  // namespace

uint32_t ChallengeConfirmWindow::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

ChallengeConfirmWindow::ChallengeConfirmWindow(ChallengeSelectEnv* env, int32_t entryIndex, float x, float y, float z)
    : m_pEnv(env), m_entryIndex(entryIndex), m_position(x, y, z) {
    m_strings.Bind(kWindowStrings);
    AddComponent(&m_sound, false);
}

ChallengeConfirmWindow::~ChallengeConfirmWindow() {
    // m_sound is a member, so it leaves the component list before the rest is destroyed.
    RemoveComponent(&m_sound);
    DestroyComponents();
}

float ChallengeConfirmWindow::DescriptionOffset(int32_t titleLines) {
    if (titleLines <= 1) return 3.2f;
    // Each further title line pushes the description down by one unit, from 3.2 to 2.2 to 1.2;
    // longer titles stay at 1.2.
    return titleLines == 2 ? 2.2f : 1.2f;
}

void ChallengeConfirmWindow::BuildTexts() {
    qzRenderPass* pass = qzRenderPass::Get(kWindowPass);
    const ChallengeEntry& entry = kChallengeEntries[m_entryIndex];
    const qzVec3& at = m_position;
    const uint32_t centre = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_Top;
    m_pTitle = WidgetPieces::NewText(pass, m_strings.Get(entry.m_nameKey), kTitleColour, centre, WidgetPieces::kFontSize,
                                   qzVec3(at.x, at.y + 4.7f, at.z + 4.0f), kDescriptionWidth);
    // The title has to exist first: its wrapped line count sets the description's height.
    m_descriptionPosition = qzVec3(at.x, at.y + DescriptionOffset(m_pTitle->GetLineCount()), at.z);
    m_pDescription = WidgetPieces::NewText(pass, m_strings.Get(entry.m_descriptionKey), kWindowWhite, centre,
                                         WidgetPieces::kFontSize, m_descriptionPosition, kDescriptionWidth);
    m_pConfirmHint = WidgetPieces::NewText(pass, m_strings.Get("confirm_button_a"), kWindowWhite, centre, WidgetPieces::kFontSize,
                                         qzVec3(at.x + 0.25f, at.y - 2.5f, at.z));
    m_pBackHint = WidgetPieces::NewText(pass, m_strings.Get("back_button_b"), kWindowWhite, centre, WidgetPieces::kFontSize,
                                      qzVec3(at.x + 0.25f, at.y - 4.0f, at.z));
    for (qzTextComponent* text : {m_pTitle, m_pDescription, m_pConfirmHint, m_pBackHint}) AddComponent(text, true);
}

void ChallengeConfirmWindow::SetTextsVisible(bool visible) {
    for (qzTextComponent* text : {m_pTitle, m_pDescription, m_pConfirmHint, m_pBackHint}) {
        // The texts are null until the frame has opened.
        if (text) text->SetVisible(visible);
    }
}

void ChallengeConfirmWindow::Start() {
    // Set even when another request is pending. Update has no case for this state, so the buttons
    // are dead from here on.
    m_state = kState_Starting;
    if (qzWorldManager::IsStatePending()) return;
    qzWorldManager::RequestState(kWindowOutEffect, kChallengeEntries[m_entryIndex].m_gameState, kWindowInEffect, kSwitchTime,
                                 kSwitchTime, -1.0f);
}

void ChallengeConfirmWindow::Update(float dt) {
    switch (m_state) {
    case kState_Opening:
        // The missing frame marks the delay; once it exists, the branch below waits for its
        // animation.
        if (!m_pFrame) {
            m_openDelay -= dt;
            if (m_openDelay > 0.0f) break;
            m_pFrame = new TiledRectAnim(kFrameStyle, false);
            m_pFrame->m_pass = qzRenderPass::Get(kWindowPass);
            m_pFrame->m_animatable = 1;
            m_pFrame->Build(kFrameColumns, kFrameRows);
            m_pFrame->SetPosition(m_position.x, m_position.y + 0.8f, m_position.z + 10.0f);
            m_pFrame->Open();
            SoundTables::Play(m_sound, kWindowUiScene, kSound_Open);
            AddComponent(m_pFrame, true);
        } else if (!m_pFrame->IsAnimating()) {
            BuildTexts();
            m_state = kState_Waiting;
        }
        break;
    case kState_Waiting: {
        qzInput* input = qzInput::GetIfExists();
        const qzController* pad = input ? input->GetController(0) : nullptr;
        // Presses during a transition are ignored, so the window cannot ask for a second switch.
        if (!pad || qzWorldManager::IsTransitioning()) break;
        if (ConfirmButtons::IsConfirmPressed(pad, false)) {
            SoundTables::Play(m_sound, kWindowUiScene, kSound_Confirm);
            PlayerUtil::SetSinglePlayer();
            Start();
        } else if (ConfirmButtons::IsBackPressed(pad)) {
            SoundTables::Play(m_sound, kWindowUiScene, kSound_Back);
            m_pFrame->Close();
            SetTextsVisible(false);
            m_state = kState_Closing;
        }
        break;
    }
    case kState_Closing:
        if (!m_pFrame->IsAnimating()) m_state = kState_Closed;
        break;
    default:
        break;
    }
    // Runs in every state, as the frame whose animation Opening and Closing wait on is one of the
    // components.
    UpdateComponents(dt);
}
