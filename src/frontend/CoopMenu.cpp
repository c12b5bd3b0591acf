/*
 * Runs the co-op dialogue as a chain of phases: a frame opens, pages are shown inside it, the
 * frame closes and the menu is finished. A page consists of a menu manager, a cursor and a label,
 * which BuildPage() creates and Close() destroys, while the frame and the back hint outlive page
 * changes. In the interactive phase Update() reads the first player's controller and lets the
 * current page set m_nextPage or m_closeSound; the end of the same update acts on them. The join
 * pages bind controllers to players, and a copy of the earlier bindings allows that to be undone.
 */
#include "frontend/CoopMenu.h"

#include <algorithm>

#include "frontend/ConfirmButtons.h"
#include "frontend/ListLayout.h"
#include "hud/CornerCursor.h"
#include "hud/InterfaceTables.h"
#include "hud/TiledRectAnim.h"
#include "player/PlayerLabel.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzLocalizedFormat.h"
#include "qzNotificationQueue.h"
#include "qzRenderComponent.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzWorldManager.h"

namespace {
constexpr uint8_t kFollowPositionAndScale = qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale;
constexpr float kCursorDepth = -4.0f;
constexpr uint32_t kFrameColumns = 15, kFrameRows = 9;
constexpr int32_t kFrameStyle = 0;
constexpr float kTextSpacing = 0.2f;
constexpr int32_t kOutTransition = 5, kInTransition = 6;
constexpr float kBarX = -5.6f, kBarY = -2.0f, kBarZ = -2.0f;

bool IsMultiplayer() { return SessionManager::Exists() && SessionManager::Get()->m_multiplayer != 0; }

qzController* PlayerController(uint32_t player) {
    qzInput* input = qzInput::GetIfExists();
    return input ? input->GetPlayerController(player) : nullptr;
}

}  // namespace

CoopMenu::CoopMenu(int32_t style, const qzVec3& position) : m_style(style), m_position(position) {
    m_page = style == 1 || style == 3 ? 4 : kPage_Offer;
    m_previousPage = m_page;
    // Remembered so that cancelling the feats page ends multiplayer only if it was not already on
    // when the menu opened.
    m_coopAtOpen = IsMultiplayer();
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
    AddComponent(&m_emitter, false);
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        const char* text = m_strings.IsBound() ? m_strings.Get("back_button_b") : "";
        m_backHint.Setup(qzRenderPass::Get(qzMenuManager::kDefaultPass), InterfaceTables::kMenuFont, text ? text : "",
                         0xFFFFFFFFu, qzRenderObjectFont::kAlign_CentreX, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false,
                         qzTextBox{});
        m_backHint.m_renderObject.m_extraSpacing = kTextSpacing;
        m_backHint.m_position = qzVec3(position.x + 0.25f, position.y - 5.9f, position.z);
        AddComponent(&m_backHint, false);
    }
    m_backHint.SetVisible(false);
}

CoopMenu::~CoopMenu() {
    // Close() has to come first: it takes the menu and the cursor out of the component list and
    // deletes them, so DestroyComponents() no longer meets them. The frame is still in the list at
    // that point.
    Close();
    DestroyComponents();
}

// The cast is unchecked and relies on BuildPage() giving this key to a ListLayout. Null without a
// menu, and callers also expect null on pages that have no bar.
ListLayout* CoopMenu::GetJoinBar() const {
    return m_pMenu ? static_cast<ListLayout*>(m_pMenu->FindItem(kKey_JoinBar)) : nullptr;
}

void CoopMenu::Play(int32_t sound) {
    // The emitter plays in scene 0, so at least one sound scene has to exist.
    if (qzSoundManager::Get().GetSceneCount() > 0) m_emitter.Play(0, sound);
}

void CoopMenu::OpenFrame() {
    m_pFrame = new TiledRectAnim(kFrameStyle, false);
    m_pFrame->m_animatable = 1;
    m_pFrame->m_pass = qzRenderPass::Get(qzMenuManager::kDefaultPass);
    m_pFrame->Build(kFrameColumns, kFrameRows);
    // The centre offset is read after Build() has given the frame its 15 by 9 size.
    m_pFrame->m_position = m_position + qzVec3(-12.0f, m_pFrame->GetCenterOffset().y + 0.8f, 10.0f);
    m_pFrame->Open();
    Play(kSound_Open);
    AddComponent(m_pFrame, true);
}

// Builds the page in m_page. Close() must have run since the last page, because the menu, cursor
// and label pointers are overwritten without a delete. Without the layout file the groups are
// skipped, but the menu and the cursor still exist.
void CoopMenu::BuildPage() {
    m_pMenu = new qzMenuManager(this);
    if (m_page == kPage_Offer || m_page == kPage_FirstJoin || m_page == kPage_SecondJoin || m_page == kPage_Feats) {
        m_figureVariant = false;
    }
    if (qzFileReader::IsInData(kLayoutPath)) m_pMenu->Load(kLayoutPath);
    m_pCursor = new CornerCursor(qzRenderPass::Get(qzMenuManager::kDefaultPass));
    m_pCursor->m_moveSound = kSound_Move;
    m_pCursor->StoreOffset(qzVec3(0.0f, 0.0f, kCursorDepth));
    m_pCursor->SetParent(&m_pMenu->m_selectionTransform, kFollowPositionAndScale);
    m_pCursor->SetVisible(false);
    m_pMenu->m_listener = m_pCursor;
    if (qzFileReader::IsInData(InterfaceTables::kMenuFont)) {
        m_pLabel = PlayerUtil::CreatePlayerLabel(m_style == 1 || m_style == 2 ? 1 : 0, &m_pMenu->m_strings, 0.0f, 8.7f, 1.5f);
    }
    const bool layout = m_pMenu->GetLayout() != nullptr;
    auto build = [&](const char* group) {
        if (layout) m_pMenu->Build(group);
    };
    build("title");
    if (m_page == kPage_FirstJoin || m_page == kPage_SecondJoin || m_page == kPage_Feats) build("coop_title");
    switch (m_page) {
    case kPage_Offer:
        build("coop");
        m_pMenu->Select(kKey_Coop, true, false);
        break;
    case kPage_FirstJoin:
    case kPage_SecondJoin: {
        build("twop");
        if (qzMenuItem* item = m_pMenu->FindItem(kKey_JoinText); item && m_pMenu->m_strings.IsBound()) {
            char text[256];
            qzLocalizedFormat::Format(text, sizeof(text), m_pMenu->m_strings.Get("coop_2p_join"), "coop_2p_join", {2, 2});
            item->SetText(text);
        }
        ListLayout* bar = new ListLayout(m_position.x + kBarX, m_position.y + kBarY, m_position.z + kBarZ);
        // GetJoinBar() finds the bar by this key, and ScanJoin() then fills it.
        bar->m_key = kKey_JoinBar;
        bar->SetName("twop");
        bar->SetGroup("twop");
        bar->m_barColour = m_page == kPage_FirstJoin ? kFirstBarColour : kSecondBarColour;
        m_pMenu->AddItem(bar);
        m_backHint.SetVisible(true);
        // The copy is taken before JoinSecondPlayer() changes the session, and not when coming
        // back from the second join page, where it would replace the original bindings with the
        // half-joined ones. Without a session the count is 1, which RestoreBindings() treats as
        // single player.
        if (m_page == kPage_FirstJoin && m_previousPage != kPage_SecondJoin) {
            const SessionManager* session = SessionManager::GetIfExists();
            m_savedPlayerCount = session ? session->m_playerCount : 1;
            if (qzInput* input = qzInput::GetIfExists()) {
                for (int32_t i = 0; i < kChannels; ++i) {
                    m_savedBindings[i].channel = input->GetPlayerChannel(uint32_t(i));
                    m_savedBindings[i].keyboard = input->GetController(uint32_t(i))->m_keyboard != nullptr;
                }
            }
            PlayerUtil::JoinSecondPlayer();
            // Together with the delay in ScanJoin(), this keeps the press that chose co-op from
            // counting as a join.
            if (qzInput* input = qzInput::GetIfExists()) input->ClearAll();
        }
        break;
    }
    case kPage_Feats: {
        build("featsWarning");
        const char* key = IsMultiplayer() ? "file_feats_disable_coop_desc" : "file_feats_disable_custom_desc";
        if (qzMenuItem* item = m_pMenu->FindItem(kKey_FeatsText); item && m_pMenu->m_strings.IsBound()) {
            item->SetText(m_pMenu->m_strings.Get(key));
            if (qzComponent* text = item->FindComponent(qzTextComponent::StaticTypeId())) {
                static_cast<qzTextComponent*>(text)->m_renderObject.m_extraSpacing = kTextSpacing;
            }
        }
        m_pMenu->Select(kKey_Continue, true, false);
        break;
    }
    default: break;
    }
    // The join pages select nothing here, so the cursor shows only if the menu has a selection of
    // its own.
    m_pCursor->SetVisible(m_pMenu->GetSelectedItem() != nullptr);
    AddComponent(m_pMenu, true);
    AddComponent(m_pCursor, true);
}

// Can be called repeatedly, since the pointers are nulled. The menu drops its listener before
// either object goes, and both leave the component list before their delete. The label was never
// in that list: Update() drives it by hand. The frame is left alone.
void CoopMenu::Close() {
    m_backHint.SetVisible(false);
    if (m_pMenu) {
        m_pMenu->m_listener = nullptr;
        RemoveComponent(m_pMenu);
        delete m_pMenu;
        m_pMenu = nullptr;
    }
    if (m_pCursor) {
        RemoveComponent(m_pCursor);
        delete m_pCursor;
        m_pCursor = nullptr;
    }
    delete m_pLabel;
    m_pLabel = nullptr;
}

void CoopMenu::Leave(int32_t sound) {
    // The first sound set in an update wins. 0 means that the menu stays open, so it cannot serve
    // as a closing sound.
    if (m_closeSound == 0) m_closeSound = sound;
}

// Undoes a join from the copy made in BuildPage(). With one player saved, single player mode is
// enough and the saved channels are not applied. Otherwise the count is set after
// SetMultiplayer(), then channels go back by player and keyboards by controller; only the
// keyboard's presence was saved, so the pointer is fetched anew.
void CoopMenu::RestoreBindings() {
    if (m_savedPlayerCount <= 1) {
        PlayerUtil::SetSinglePlayer();
        return;
    }
    PlayerUtil::SetMultiplayer();
    if (SessionManager::Exists()) SessionManager::Get()->SetPlayerCount(m_savedPlayerCount);
    qzInput* input = qzInput::GetIfExists();
    if (!input) return;
    for (int32_t i = 0; i < kChannels; ++i) {
        input->SetPlayerChannel(uint32_t(i), m_savedBindings[i].channel);
        input->GetController(uint32_t(i))->m_keyboard = m_savedBindings[i].keyboard ? input->GetKeyboard() : nullptr;
    }
}

// Watches for a controller whose input is held longer than kJoinHold and gives it to the player
// this page is for.
void CoopMenu::ScanJoin(int32_t page, float) {
    qzInput* input = qzInput::GetIfExists();
    if (!input) return;
    if (m_pageTime < kJoinScanDelay) {
        input->ClearAll();
        return;
    }
    int32_t excluded[1] = {input->GetPlayerChannel(0)};
    // The first page passes a count of 0, so every channel may join; the second passes 1, which
    // bars the first player's own channel from joining twice.
    const int32_t channel = input->FindMostRecentChannelExcept(page == kPage_SecondJoin ? 1 : 0, excluded);
    if (channel < 0) return;
    const float held = input->GetLongestHeldTime(channel);
    if (ListLayout* bar = GetJoinBar()) {
        bar->m_barColour = page == kPage_FirstJoin ? kFirstBarColour : kSecondBarColour;
        // The bar shows held seconds directly: 0.4 s gives 0.4, and from 1 s on it stays at 1.
        bar->m_value = std::clamp(held, 0.0f, 1.0f);
    }
    if (held <= kJoinHold) return;
    if (page == kPage_FirstJoin) {
        m_nextPage = kPage_SecondJoin;
        input->SetPlayerChannel(0, channel);
        // Everything below belongs to the second player, so the first join stops here.
        return;
    }
    SaveSlotRecord* record = SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr;
    if (!m_coopChosen) {
        m_labelCount = 1;
        m_nextPage = kPage_Joined;
    } else if (qzWorldManager::s_currentState == kMapState) {
        // On the map with no alternative mode recorded yet, the feats page comes before the
        // reload; once one is recorded, the map reloads at once. A missing record also leads to
        // the feats page.
        if (!record || record->uAltModesPlayed == 0) {
            m_nextPage = kPage_Feats;
            m_labelCount = 1;
        } else {
            if (IsMultiplayer()) record->uAltModesPlayed |= kCoopPlayedBit;
            Play(kSound_Reload);
            qzWorldManager::RequestState(kOutTransition, kMapState, kInTransition, -1.0f, -1.0f, -1.0f);
        }
    } else {
        Leave(kSound_Accept);
    }
    // Reached whichever way the second join went, so the channel is bound before Update() changes
    // the page or closes the menu.
    input->SetPlayerChannel(1, channel);
    input->GetController(uint32_t(channel))->LoadInputMap();
}

void CoopMenu::Update(float dt) {
    UpdateComponents(dt);
    if (m_pLabel) {
        PlayerUtil::ShowPlayerLabel(IsMultiplayer() && m_page != kPage_Offer, m_labelCount, m_pLabel);
        m_pLabel->Update(dt);
    }
    m_pageTime += dt;
    switch (m_phase) {
    case kPhase_Opening:
        // The delay has to start above 0, because OpenFrame() is called only when it runs out. The
        // page is built in a later update, once the frame has stopped moving.
        if (m_openDelay > 0.0f) {
            m_openDelay -= dt;
            if (m_openDelay <= 0.0f) OpenFrame();
        } else if (m_pFrame && !m_pFrame->IsAnimating()) {
            BuildPage();
            m_phase = kPhase_Interactive;
        }
        return;
    case kPhase_Closing:
        if (!m_pFrame || !m_pFrame->IsAnimating()) m_phase = kPhase_Finished;
        return;
    case kPhase_Interactive: break;
    default: return;
    }
    // Stops input once a map reload has been requested, so a second press cannot request it again
    // during the transition.
    if (qzWorldManager::IsTransitioning()) return;

    const qzController* first = PlayerController(0);
    const bool confirm = ConfirmButtons::IsConfirmPressed(first, false);
    const bool back = ConfirmButtons::IsBackPressed(first);
    const int32_t selected = m_pMenu && m_pMenu->GetSelectedItem() ? m_pMenu->GetSelectedItem()->m_key : -1;
    m_nextPage = -1;
    m_closeSound = 0;
    switch (m_page) {
    case kPage_Offer:
        // On this page back leaves only while the leave item is selected.
        if ((confirm || back) && selected == kKey_Leave) {
            Leave(kSound_Back);
        } else if (confirm && selected == kKey_Coop) {
            m_nextPage = kPage_FirstJoin;
            m_coopChosen = true;
        }
        break;
    case kPage_FirstJoin: ScanJoin(m_page, dt); break;
    case kPage_SecondJoin:
        // A back press before kBackDelay does nothing, and ScanJoin() is skipped while back is
        // pressed, so that press is not taken for a join. After undoing the join, a menu that
        // began with one player closes; otherwise it returns to m_returnPage, or to the offer page
        // if that is negative.
        if (back && m_pageTime > kBackDelay) {
            RestoreBindings();
            if (m_savedPlayerCount <= 1) {
                Leave(kSound_Back);
            } else {
                m_nextPage = m_returnPage >= 0 ? m_returnPage : kPage_Offer;
            }
        } else if (!back) {
            ScanJoin(m_page, dt);
        }
        break;
    case kPage_Feats:
        if (confirm && selected == kKey_Continue) {
            Play(kSound_Reload);
            SaveSlotRecord* record = SaveManager::Exists() ? &SaveManager::Get()->GetActiveRecord() : nullptr;
            if (record && IsMultiplayer()) record->uAltModesPlayed |= kCoopPlayedBit;
            if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->m_enabled = 0;
            if (qzWorldManager::s_currentState == kMapState) {
                qzWorldManager::RequestState(kOutTransition, kMapState, kInTransition, -1.0f, -1.0f, -1.0f);
            }
        } else if (back && selected == kKey_Continue) {
            // Back on the continue item only moves the selection to cancel; another press is
            // needed to leave.
            m_pMenu->Select(kKey_Cancel, false, false);
        } else if ((confirm || back) && selected == kKey_Cancel) {
            if (IsMultiplayer() && !m_coopAtOpen) PlayerUtil::SetSinglePlayer();
            Play(kSound_FeatsCancel);
            Leave(kSound_Back);
        }
        break;
    default:
        if (confirm || back) {
            // The page alone decides the sound here; confirm and back both close the menu.
            const bool accept = m_page == 9 || m_page == 10 || m_page == 11 || m_page == kPage_Joined ||
                                m_page == 39 || m_page == 40;
            Leave(accept ? kSound_Accept : kSound_Back);
        }
        break;
    }

    // A page change takes precedence over closing. The page is destroyed at once, while the
    // closing phase waits for the frame's animation to end.
    if (m_closeSound != 0 && m_nextPage < 0) {
        Play(m_closeSound);
        if (m_pFrame) m_pFrame->Close();
        Play(kSound_Close);
        Close();
        m_phase = kPhase_Closing;
        return;
    }
    if (m_nextPage >= 0 && m_nextPage != m_page) {
        const bool goingBack = m_nextPage < m_page && m_nextPage == kPage_Offer;
        // Both page fields must be set before BuildPage(), which reads them to decide whether to
        // save the bindings. Resetting the page time restarts the join and back delays.
        m_previousPage = m_page;
        m_page = m_nextPage;
        m_pageTime = 0.0f;
        Close();
        BuildPage();
        Play(goingBack ? kSound_Back : kSound_Accept);
    }
}
