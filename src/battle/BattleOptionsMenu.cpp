/*
 * Drives a pause-menu page through a state machine whose callbacks build, run and tear down what
 * is on screen. The options path waits for accept or back and then closes. The sync path builds
 * its prompts and meter once and then loops: the step state picks the next active player and
 * measures a held button, the claimed state pauses briefly, and the step is entered again until no
 * player is left. m_nextPlayer, m_claimed and m_claimedCount carry the progress between steps, so
 * the page has to outlive these transitions and is deleted when the loop is left.
 */
#include "battle/BattleOptionsMenu.h"

#include <algorithm>

#include "frontend/ConfirmButtons.h"
#include "frontend/ListLayout.h"
#include "hud/CornerCursor.h"
#include "hud/TiledRectAnim.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzMenuItem.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"

namespace {
constexpr const char* kSyncFont = "fonts/pressStart_8.fnt";
constexpr float kSyncCursorDepth = -4.0f;
constexpr float kPromptBoxWidth = 21.5f;
constexpr float kPromptSpacing = 0.2f;
constexpr uint32_t kPromptColour = 0xFFFFFFFFu;
constexpr uint32_t kPromptSize = 256;
constexpr uint8_t kCursorFollow = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;

qzInput* Input() { return qzInput::GetIfExists(); }

bool InBattle() { return g_pCurrentEnv && g_pCurrentEnv->m_mode == kGameStateMode_Battle; }
}  // namespace

BattleOptionsMenu::BattleOptionsMenu(int32_t startPage, int32_t priority) : m_startPage(startPage) {
    m_stateMachine.m_listener = this;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_emitter, false);
    // This must stay a mere request: OnStateEnter uses m_menu and m_cursor, which are created
    // further down, so the state may not be entered before the constructor is done.
    m_stateMachine.RequestState(startPage);
    m_menu = new qzMenuManager(this);
    if (priority >= 0) m_menu->m_firstChannel = priority;
    // Without the layout file no items are built and m_frame stays null; the opening and closing
    // states then count as finished at once instead of waiting for the animation.
    if (qzFileReader::IsInData(kLayoutPath)) {
        m_menu->Load(kLayoutPath);
        if (m_menu->GetLayout()) m_menu->Build("base");
    }
    if (qzMenuItem* item = m_menu->FindItem(kKey_Frame)) m_frame = item->FindComponent<TiledRectAnim>();
    m_cursor = new CornerCursor(qzRenderPass::Get(qzMenuManager::kDefaultPass));
    m_cursor->StoreOffset(qzVec3(0.0f, 0.0f, kSyncCursorDepth));
    m_cursor->SetParent(&m_menu->m_selectionTransform, kCursorFollow);
    m_menu->m_listener = m_cursor;
    AddComponent(m_menu, true);
    AddComponent(m_cursor, true);
}

BattleOptionsMenu::~BattleOptionsMenu() {
    // The sync page goes first because its removal still needs m_menu. The menu's listener is the
    // cursor, so it is unhooked before the cursor is destroyed. The state machine and the emitter
    // are members, not heap objects, and therefore leave the component list by hand before
    // DestroyComponents.
    DeleteSyncPage();
    if (m_menu) m_menu->m_listener = nullptr;
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_emitter);
    DestroyComponents();
}

void BattleOptionsMenu::Play(int32_t sound) {
    if (qzSoundManager::Get().GetSceneCount() > 0) m_emitter.Play(0, sound);
}

void BattleOptionsMenu::Close() { m_stateMachine.RequestState(m_closeAnimated ? kState_Closing : kState_Closed); }

void BattleOptionsMenu::Update(float dt) {
    // Stored before the components run, because the state callbacks take no time argument and
    // UpdateHold reads it from here.
    m_frameDt = dt;
    UpdateComponents(dt);
}

void BattleOptionsMenu::OnAccept(int32_t key) {
    if (key != kCloseValue) return;
    Play(kBackSound);
    Close();
}

void BattleOptionsMenu::OnBack(int32_t) {
    // During the sync, back is handled by UpdateHold instead, which reads it from the first
    // player's controller.
    if (GetState() != kState_Options) return;
    Play(kBackSound);
    Close();
}

void BattleOptionsMenu::OnStateEnter() {
    switch (GetState()) {
        case kState_Opening:
            m_cursor->SetVisible(false);
            if (m_frame) m_frame->Open();
            break;
        case kState_Closing:
            m_cursor->SetVisible(false);
            if (m_frame) m_frame->Close();
            break;
        case kState_Options:
            if (m_menu->GetLayout()) m_menu->Build("options");
            m_cursor->SetVisible(true);
            m_menu->Select(kCloseValue, true, false);
            break;
        case kState_SyncSetup: BuildSyncPage(); break;
        case kState_SyncStep: FindNextPlayer(); break;
        default: break;
    }
}

void BattleOptionsMenu::OnStateUpdate() {
    switch (GetState()) {
        case kState_Opening:
            if (!m_frame || !m_frame->IsAnimating()) m_stateMachine.RequestState(m_startPage);
            break;
        case kState_Closing:
            if (!m_frame || !m_frame->IsAnimating()) m_stateMachine.RequestState(kState_Closed);
            break;
        case kState_SyncSetup: m_stateMachine.RequestState(kState_SyncStep); break;
        case kState_SyncStep: UpdateHold(); break;
        case kState_Claimed:
            // The short pause leaves the full meter on screen; ShowJoinPrompt empties it when the
            // next step begins.
            if (m_stateMachine.GetStateTime() > kClaimedTime) m_stateMachine.RequestState(kState_SyncStep);
            break;
        default: break;
    }
}

void BattleOptionsMenu::OnStateExit() {
    // The machine already holds the state entered next; the one left is the previous.
    const int32_t next = GetState();
    switch (m_stateMachine.GetPreviousState()) {
        case kState_Options: m_menu->RemoveItems("options"); break;
        case kState_SyncStep:
            m_menu->RemoveItems("sync_switch");
            // A step may be followed by itself (after going back) or by the claimed state, and
            // both still need the prompts and the meter. Any other next state, such as closed,
            // ends the sync and takes the page down.
            if (next != kState_SyncStep && next != kState_Claimed) DeleteSyncPage();
            break;
        default: break;
    }
}

qzTextComponent* BattleOptionsMenu::AddPrompt(const char* text, uint32_t colour, float x, float y, float z) {
    auto* line = new qzTextComponent();
    line->Setup(qzRenderPass::Get(qzMenuManager::kDefaultPass), kSyncFont, text, colour,
                qzRenderObjectFont::kAlign_CentreX, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox());
    line->SetBox(1, kPromptBoxWidth, 0.0f, 0.0f);
    line->m_renderObject.m_extraSpacing = kPromptSpacing;
    line->m_position = qzVec3(x, y, z);
    AddComponent(line, true);
    return line;
}

void BattleOptionsMenu::BuildSyncPage() {
    if (m_menu->GetLayout()) m_menu->Build("sync");
    const qzVec3 c;
    qzLocalizedStringTable& strings = m_menu->m_strings;
    auto text = [&](const char* key) { return strings.IsBound() ? strings.Get(key) : ""; };
    m_meter = new ListLayout(c.x - 5.6f, c.y - 3.25f, c.z);
    m_meter->SetGroup("sync");
    m_menu->AddItem(m_meter);
    m_prompts[kPrompt_Needed] = AddPrompt(" ", kNeededColour, c.x, c.y + 4.5f, c.z + 4.0f);
    m_prompts[kPrompt_Join] = AddPrompt(" ", kPromptColour, c.x, c.y + 3.3f, c.z);
    m_prompts[kPrompt_Confirm] = AddPrompt(text("confirm_button_a"), kPromptColour, c.x + 0.25f, c.y - 2.5f, c.z);
    m_prompts[kPrompt_Back] = AddPrompt(text("back_button_b"), kPromptColour, c.x + 0.25f, c.y - 4.0f, c.z);
    m_prompts[kPrompt_LeaveGame] = AddPrompt(text("back_button_b"), kPromptColour, c.x + 0.25f, c.y - 7.0f, c.z);
    m_prompts[kPrompt_LeaveGame]->SetVisible(false);
    if (qzInput* input = Input()) input->ClearAll();
    m_nextPlayer = 0;
    m_claimedCount = 0;
    m_holdTimer = 0.0f;
}

void BattleOptionsMenu::DeleteSyncPage() {
    // Each prompt leaves the component list before it is deleted, so the list keeps no dangling
    // pointer. The pointers are nulled because the destructor calls this again after the sync has
    // already been left.
    for (qzTextComponent*& prompt : m_prompts) {
        if (!prompt) continue;
        RemoveComponent(prompt);
        delete prompt;
        prompt = nullptr;
    }
    // The meter is an item of the page: it goes with the page's items.
    if (m_menu) m_menu->RemoveItems("sync");
    m_meter = nullptr;
}

// Continues from m_nextPlayer, so players already served are not asked again. Inactive slots are
// skipped with a sound each; with slots 0 and 2 active out of 3, the step after slot 0's claim
// passes slot 1 and prompts player 3. Without a session the count is 0 and the menu closes at
// once.
void BattleOptionsMenu::FindNextPlayer() {
    m_cursor->SetVisible(false);
    const SessionManager* session = SessionManager::GetIfExists();
    const int32_t count = session ? int32_t(session->m_playerCount) : 0;
    for (; m_nextPlayer < count; ++m_nextPlayer) {
        if (session->m_playerActive[m_nextPlayer]) {
            m_holdTimer = 0.0f;
            ShowJoinPrompt(m_nextPlayer + 1);
            return;
        }
        Play(kBackSound);
    }
    Close();
}

void BattleOptionsMenu::UpdateHold() {
    m_cursor->SetVisible(false);
    m_holdTimer += m_frameDt;
    qzInput* input = Input();
    if (!input) return;
    // Input is wiped for the first 0.2 s of a step, so a button still down from the previous claim
    // or from opening the page does not count towards this one.
    if (m_holdTimer < kClearTime) {
        input->ClearAll();
        return;
    }
    // Controllers already claimed are left out, so one controller cannot serve two players.
    int32_t channel = input->FindMostRecentChannelExcept(m_claimedCount, m_claimed);
    if (m_forcedChannel >= 0) channel = m_forcedChannel;
    if (m_claimedCount > 0) {
        const qzController* first = input->GetPlayerController(0);
        // Going back gives up the latest claim: its channel drops out of the claimed list and can
        // be chosen again. The step requests itself so that FindNextPlayer runs anew and resets
        // the timer and the prompts.
        if (ConfirmButtons::IsBackPressed(first)) {
            Play(kBackSound);
            --m_nextPlayer;
            --m_claimedCount;
            m_stateMachine.RequestState(kState_SyncStep);
            return;
        }
        if (first && first->GetActionHeldByName("select") != 0.0f) {
            m_finishedAt = m_nextPlayer;
            return;
        }
    }
    if (channel < 0) return;
    // A forced channel counts as held for the full time and claims at once; it is used up below by
    // going back to -1.
    const float held = m_forcedChannel >= 0 ? kHoldTime : input->GetLongestHeldTime(channel);
    if (m_meter) {
        m_meter->m_barColour = PlayerUtil::GetPlayerColour(m_nextPlayer);
        // The hold time is one second, so the seconds held are also the filled fraction: 0.4 s
        // gives 0.4.
        m_meter->m_value = std::clamp(held, 0.0f, 1.0f);
    }
    if (held < kHoldTime) return;
    m_forcedChannel = -1;
    m_holdTimer = 0.0f;
    input->SetPlayerChannel(uint32_t(m_nextPlayer), channel);
    // Cleared right after the binding, so the long press that made the claim is not read again as
    // a menu input.
    input->ClearAll();
    if (m_meter) m_meter->m_value = 1.0f;
    if (m_claimedCount < kMaxClaims) m_claimed[m_claimedCount++] = channel;
    ++m_nextPlayer;
    m_stateMachine.RequestState(kState_Claimed);
}

void BattleOptionsMenu::ShowJoinPrompt(int32_t playerNumber) {
    // No join prompt means the sync page is not built, and the other prompts used below would be
    // null too.
    if (!m_prompts[kPrompt_Join]) return;
    qzLocalizedStringTable& strings = m_menu->m_strings;
    auto format = [&](qzTextComponent* line, const char* key) {
        char text[kPromptSize];
        qzLocalizedFormat::Format(text, sizeof(text), strings.IsBound() ? strings.Get(key) : "", key,
                                  {playerNumber, playerNumber});
        line->SetText(text);
    };
    m_prompts[kPrompt_Confirm]->SetVisible(false);
    m_prompts[kPrompt_LeaveGame]->SetVisible(false);
    if (InBattle()) {
        format(m_prompts[kPrompt_Needed], "battle_p_needed");
        format(m_prompts[kPrompt_Join], "battle_p_join");
    } else {
        if (playerNumber > 1) {
            format(m_prompts[kPrompt_LeaveGame], "pause_leavegame_req");
            m_prompts[kPrompt_LeaveGame]->SetVisible(true);
        }
        format(m_prompts[kPrompt_Needed], "game_p_needed");
        format(m_prompts[kPrompt_Join], "game_p_join");
    }
    // Shown from player 2 on, because UpdateHold accepts back only once a claim has been made.
    // playerNumber counts from 1, unlike m_nextPlayer.
    m_prompts[kPrompt_Back]->SetVisible(playerNumber >= 2);
    if (playerNumber >= 2) PlayerUtil::SetMenuTextParam(m_prompts[kPrompt_Back], 0);
    if (m_meter) m_meter->m_value = 0.0f;
}
