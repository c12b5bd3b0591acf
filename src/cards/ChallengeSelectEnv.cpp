/*
 * Runs a list screen in three layers: the env reads the pad and owns the tabs and totals, a panel
 * owns one campaign's rows and their motion, and a row shows what it is told. Env Update either
 * passes keys to the current panel or replaces that panel through ShowTab. The panel turns keys
 * into state requests; its state callbacks change m_x, the scroll and the celebration, and
 * PlaceRows then writes the result to the rows. Tab, selection and scroll are globals, so a
 * rebuilt panel picks up where the last one stopped. s_newlyClearedChallenge has to stay set until
 * the first panel is built.
 */
#include "cards/ChallengeSelectEnv.h"

#include <cmath>
#include <cstdio>

#include "cards/ChallengeRunner.h"
#include "combat/SparkleComponent.h"
#include "cards/ChallengeConfirmWindow.h"
#include "frontend/ConfirmButtons.h"
#include "frontend/WidgetPieces.h"
#include "hud/CharacterPortraitIcon.h"
#include "hud/SliderWidget.h"
#include "hud/TiledRectAnim.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "tables/Installation.h"
#include "tables/SoundTables.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

uint32_t s_challengeTab = 0;
int32_t s_challengeScroll[kChallengeCampaigns] = {};
int32_t s_challengeSelection[kChallengeCampaigns] = {};
int32_t s_coopChallengeStart = 0;

namespace {
constexpr const char* kSelectStrings = "menus/menus.stb";
constexpr const char* kSelectArrowBank = "menus/cursors.anb";
constexpr uint32_t kSelectPass = 8;
constexpr uint32_t kSelectWhite = 0xFFFFFFFFu, kSelectRed = 0xFF0000FFu, kSelectBlack = 0xFF000000u;
constexpr int32_t kSelectUiScene = 1;
constexpr int32_t kSelectFromTitle = 187, kSelectFromDevBoot = 269;
// Holds three entries while the scroll and selection arrays hold five, so a campaign number has to
// be checked against kMaxTabs before it indexes this table.
constexpr uint32_t kSelectCampaignBits[ChallengeSelectEnv::kMaxTabs] = {1, 2, 4};  // "uCampaignsCleared" per campaign
constexpr uint32_t kSelectFrameColumns = 20, kSelectFrameRows = 2;
constexpr float kSelectSliderPieces = 9.0f;
constexpr float kSelectSparkleRadius = 8.0f, kSelectSparkleStep = 0.2f, kSelectLightFadeTime = 1.5f;
constexpr float kSelectTwoPi = 6.2831855f;
constexpr int32_t kSelectOutEffect = 5, kSelectInEffect = 6;

// The speaker whose name titles a campaign's list.
uint32_t ChallengeTitleSpeaker(int32_t campaign) {
    switch (campaign) {
    case 1: return 3;
    case 2: return 4;
    default: return 0;
    }
}

uint32_t ChallengeCampaignColour(int32_t campaign) { return HeroInfoTable::Get(campaign).m_colour; }

bool ChallengeHasCampaign(int32_t campaign) {
    switch (campaign) {
    case 0: return Installation::HasFirstCampaign();
    case 1: return Installation::HasAlchemistCampaign();
    case 2: return Installation::HasReaperCampaign();
    default: return false;
    }
}

bool ChallengeIsCleared(const ChallengeEntry& entry) {
    return SaveData::IsChallengeCleared(uint32_t(entry.m_campaign), uint64_t(entry.m_slot));
}
}  // namespace

// ---- a row ----

ChallengeMedalHud::ChallengeMedalHud(qzEnv* env, const qzLocalizedStringTable& strings, int32_t entryIndex,
                                     int32_t position)
    : qzEntity(env, nullptr), m_entryIndex(entryIndex) {
    qzRenderPass* pass = qzRenderPass::Get(kSelectPass);
    const ChallengeEntry& entry = kChallengeEntries[entryIndex];
    m_pMedal = WidgetPieces::NewSprite(pass, kBank, "medal");
    if (m_pMedal->IsSequence("medal")) m_pMedal->SetFrame(ChallengeIsCleared(entry) ? 1 : 0);
    m_pMedal->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_pMedal->StoreOffset(qzVec3(27.0f, -1.225f, 0.0f));
    AddComponent(m_pMedal, true);

    const char* name = strings.Get(entry.m_nameKey);
    char text[160];
    // Kind 0 rows are numbered from one within their list, so position 0 reads "1 - name"; other
    // kinds show the name alone. A missing string becomes an empty one because %s must not receive
    // a null pointer, and snprintf cuts the text at 159 bytes.
    if (entry.m_kind == 0) snprintf(text, sizeof(text), "%i - %s", position + 1, name ? name : "");
    else snprintf(text, sizeof(text), "%s", name ? name : "");
    m_pText = WidgetPieces::NewText(pass, text, kSelectWhite, qzRenderObjectFont::kAlign_Left | qzRenderObjectFont::kAlign_Top,
                                  WidgetPieces::kFontSize, qzVec3());
    m_pText->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_pText->StoreOffset(qzVec3(-0.64f, -1.28f, 0.0f));
    AddComponent(m_pText, true);

    m_pFrame = new TiledRectAnim(0, false);
    m_pFrame->m_pass = pass;
    m_pFrame->Build(kSelectFrameColumns, kSelectFrameRows);
    AddComponent(m_pFrame, true);
}

// Leaves the text white, so a caller that wants the row highlighted has to call SetColour
// afterwards, as UpdateCelebration does.
void ChallengeMedalHud::SetGold() {
    if (m_pMedal->HasSequence("gold")) m_pMedal->Play("gold");
    m_pText->SetColour(kSelectWhite);
}

// True once SetGold has switched the sprite to its "gold" sequence. A row that was already cleared
// when built shows frame 1 of "medal" instead and answers false.
bool ChallengeMedalHud::IsGold() const { return m_pMedal->IsSequence("gold"); }

void ChallengeMedalHud::SetColour(uint32_t colour) { m_pText->SetColour(colour); }

// Also places the frame, which is not parented to the row as the medal and text are. PlaceRows
// therefore sets the row's position first and calls this on every pass, hidden rows included;
// otherwise the frame would stay behind when the list moves.
void ChallengeMedalHud::SetShown(bool shown) {
    m_pMedal->SetVisible(shown);
    m_pText->SetVisible(shown);
    m_pFrame->SetVisible(shown);
    // The frame's box starts 2.4 left of the row and reaches past the medal.
    const qzVec3& at = m_transform.m_position;
    // The frame is positioned by its centre: 20 columns make the half width 10 tiles, and two rows
    // make the half height one tile, which is the kTileSize taken off y below.
    const float halfWidth = 0.5f * float(kSelectFrameColumns) * TiledRectAnim::kTileSize;
    m_pFrame->SetPosition(at.x - 2.4f + halfWidth, at.y + 0.4f - TiledRectAnim::kTileSize, 3.0f);
}

// ---- the arrows ----

ChallengeTabArrows::ChallengeTabArrows(qzEnv* env, uint32_t tabCount) : qzEntity(env, nullptr), m_tabCount(tabCount) {
    qzRenderPass* pass = qzRenderPass::Get(kSelectPass);
    m_pArrows[0] = WidgetPieces::NewSprite(pass, kSelectArrowBank, "arrow_left");
    m_pArrows[1] = WidgetPieces::NewSprite(pass, kSelectArrowBank, "arrow_right");
    m_pArrows[0]->m_position = qzVec3(-18.8f, -2.4f, -3.0f);
    m_pArrows[1]->m_position = qzVec3(18.4f, -2.4f, -3.0f);
    AddComponent(m_pArrows[0], true);
    AddComponent(m_pArrows[1], true);
}

// ---- a tab's list ----

ChallengeListPanel::ChallengeListPanel(ChallengeSelectEnv* env, uint32_t tab, int32_t campaign,
                                       const qzLocalizedStringTable& strings, int32_t enterState)
    : qzEntity(env, nullptr), m_campaign(campaign), m_pEnv(env), m_tab(tab), m_strings(strings) {
    qzRenderPass* pass = qzRenderPass::Get(kSelectPass);
    // Table order gives row order. The row count before the increment is passed as the position,
    // so numbering restarts at one for each campaign, and entries past kMaxRows are left out
    // because m_rows has no room for them.
    for (uint32_t i = 0; i < kChallengeEntryCount && m_rowCount < kMaxRows; ++i) {
        if (kChallengeEntries[i].m_campaign != campaign) continue;
        auto* row = new ChallengeMedalHud(env, strings, int32_t(i), int32_t(m_rowCount));
        qzEntity::AddChild(this, row);
        if (ChallengeIsCleared(kChallengeEntries[i])) ++m_clearedCount;
        m_rows[m_rowCount++] = row;
    }
    m_pSlider = new SliderWidget(env, pass, kSelectSliderPieces);
    m_pSlider->m_transform.m_position = qzVec3(16.8f, 4.96f, 0.0f);
    qzEntity::AddChild(this, m_pSlider);

    const DialogueManager::Speaker* speaker = DialogueManager::Get().GetSpeakerRecord(ChallengeTitleSpeaker(campaign));
    m_pTitle = WidgetPieces::NewText(pass, speaker ? speaker->displayName.c_str() : "", kSelectWhite,
                                   qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_Top,
                                   WidgetPieces::kFontSize, qzVec3(0.0f, 7.6f, -3.0f));
    // The highlight comes from the first colour tag in the speaker's display name; a name without
    // one, or a missing speaker, falls back to red. ShowTab reuses this colour for the subtitle.
    if (!m_pTitle->GetFirstTagColour(&m_highlightColour)) m_highlightColour = kSelectRed;
    AddComponent(m_pTitle, true);
    for (qzAnimComponent*& sparkle : m_pSparkles) {
        sparkle = WidgetPieces::NewSprite(pass, ChallengeMedalHud::kBank, "sparkle");
        sparkle->SetVisible(false);
        AddComponent(sparkle, true);
    }
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);

    // A reference, so the clamp is written back to the remembered selection: row 7 in a list of
    // five becomes 4, and an empty list gives 0.
    int32_t& selection = s_challengeSelection[campaign];
    if (selection >= int32_t(m_rowCount)) selection = m_rowCount ? int32_t(m_rowCount) - 1 : 0;
    if (m_rowCount > 0) {
        // The save data already counts the new clear, so the medal goes back to frame 0 to look
        // unearned until the celebration ends. The celebrated row is the remembered selection, not
        // the value of s_newlyClearedChallenge. It stays white for now, and the state passed in is
        // overridden.
        if (s_newlyClearedChallenge >= 0) {
            m_rows[selection]->m_pMedal->SetFrame(0);
            enterState = kState_Celebrate;
        } else {
            Repaint(selection, true);
        }
    }
    // A sliding panel starts off to its side; any other entry state keeps the m_x default, kRowX.
    // PlaceRows below then puts the rows there before the first update.
    if (enterState == kState_InFromLeft) m_x = kLeftX;
    if (enterState == kState_InFromRight) m_x = kRightX;
    m_stateMachine.RequestState(enterState);
    PlaceRows();
}

ChallengeListPanel::~ChallengeListPanel() {
    // The prompt was allocated here and added with false, so this class deletes it. The state
    // machine and the emitter are members: they are taken off the component list before they are
    // destroyed, since the base destructor runs only after that.
    if (m_pPrompt) {
        RemoveComponent(m_pPrompt);
        delete m_pPrompt;
    }
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

void ChallengeListPanel::PlaySound(int32_t event) { SoundTables::Play(m_sound, kSelectUiScene, event); }

void ChallengeListPanel::Repaint(int32_t row, bool highlighted) {
    if (row < 0 || uint32_t(row) >= m_rowCount) return;
    m_rows[row]->SetColour(highlighted ? m_highlightColour : kSelectWhite);
}

// The one place that turns m_x, scroll and m_scrollOffset into positions. The title and slider get
// the same shift from kRowX, so the whole list slides as one piece.
void ChallengeListPanel::PlaceRows() {
    const int32_t scroll = s_challengeScroll[m_campaign];
    // The row whose index equals top sits at kFirstRowY. With scroll 2 and no offset, row 2 is at
    // y 6.0 and row 3 at 2.4.
    const float top = float(scroll) + m_scrollOffset;
    const bool removed = GetState() == kState_Remove;
    for (uint32_t i = 0; i < m_rowCount; ++i) {
        m_rows[i]->m_transform.m_position = qzVec3(m_x, (top - float(i)) * m_rowStep + kFirstRowY, 0.0f);
        // Shows one row beyond each end of the five, so a row that is scrolling in or out is
        // already drawn: scroll 2 shows rows 1 to 7.
        const bool inWindow = int32_t(i) >= scroll - 1 && int32_t(i) <= scroll + int32_t(kVisibleRows);
        m_rows[i]->SetShown(!removed && inWindow);
    }
    const float shift = m_x - kRowX;
    m_pTitle->m_position.x = shift;
    m_pSlider->m_transform.m_position.x = 16.8f + shift;
    // The largest scroll is the row count less 4, because the last step down happens with the
    // selection on the last row: ten rows end at scroll 6, and 6 / 6 puts the slider at 1. The
    // minimum of 1 avoids dividing by zero or a negative range in short lists.
    const int32_t range = int32_t(m_rowCount) - 4;
    m_pSlider->SetValue(float(scroll) / float(range > 1 ? range : 1));
}

// Expects an idle panel; the env checks IsBusy first. Confirm wins over up and up over down when
// several arrive together. The selection does not wrap: a push past either end plays the bump
// sound and changes nothing.
void ChallengeListPanel::HandleInput(bool up, bool down, bool confirm) {
    if (m_rowCount == 0) return;
    int32_t& selection = s_challengeSelection[m_campaign];
    int32_t& scroll = s_challengeScroll[m_campaign];
    if (confirm) {
        // The window receives the index into kChallengeEntries, not the row number. While
        // m_pPrompt is set IsBusy is true, which keeps further keys away from the list until
        // Update removes the closed window.
        m_pPrompt = new ChallengeConfirmWindow(m_pEnv, m_rows[selection]->m_entryIndex, 0.0f, 0.0f, -20.0f);
        AddComponent(m_pPrompt, false);
        return;
    }
    const int32_t before = selection;
    if (up) {
        if (selection == 0) {
            PlaySound(kSound_Bump);
            return;
        }
        --selection;
        // Scrolls as soon as the selection reaches the top visible row, so that a row above it
        // stays in view: moving up to row 6 at scroll 6 leads to scroll 5. At scroll 0 there is
        // nothing further up.
        if (selection == scroll && scroll > 0) m_stateMachine.RequestState(kState_ScrollUp);
    } else if (down) {
        if (selection + 1 >= int32_t(m_rowCount)) {
            PlaySound(kSound_Bump);
            return;
        }
        ++selection;
        // The mirror case: at scroll 0, reaching row 4, the fifth visible one, leads to scroll 1.
        if (selection == scroll + int32_t(kVisibleRows) - 1) m_stateMachine.RequestState(kState_ScrollDown);
    } else {
        return;
    }
    Repaint(before, false);
    Repaint(selection, true);
    PlaySound(kSound_Move);
}

void ChallengeListPanel::OnStateEnter() {
    const int32_t state = GetState();
    if (state == kState_ScrollDown || state == kState_ScrollUp) {
        const int32_t step = state == kState_ScrollDown ? 1 : -1;
        // The stored scroll jumps a whole row at once and the offset cancels it, so nothing moves
        // on the first frame: from scroll 2 going down, 3 - 1 is still 2. The update then eases
        // the offset to zero.
        s_challengeScroll[m_campaign] += step;
        m_scrollOffset = -float(step);
    } else if (state == kState_Celebrate) {
        m_sparkleTime = 0.0f;
    }
}

void ChallengeListPanel::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.GetStateTime();
    // Distance for this frame at 300 units a second; coming in from the right covers 35.2 units,
    // about 0.12 seconds.
    const float step = kSlideSpeed * dt;
    switch (GetState()) {
    case kState_OutLeft:
        m_x -= step;
        if (m_x < kLeftX) m_stateMachine.RequestState(kState_Remove);
        break;
    case kState_OutRight:
        m_x += step;
        if (m_x > kRightX) m_stateMachine.RequestState(kState_Remove);
        break;
    case kState_InFromLeft:
    case kState_InFromRight: {
        const bool fromLeft = GetState() == kState_InFromLeft;
        m_x += fromLeft ? step : -step;
        // A long frame can carry the rows past their resting place, so they are snapped to kRowX
        // exactly.
        if (fromLeft ? m_x >= kRowX : m_x <= kRowX) {
            m_x = kRowX;
            m_stateMachine.RequestState(kState_Rest);
        }
        break;
    }
    case kState_ScrollDown:
    case kState_ScrollUp: {
        const float p = t / kScrollTime;
        const float from = GetState() == kState_ScrollDown ? -1.0f : 1.0f;
        // Runs linearly from one row off to zero in a sixth of a second; halfway through a
        // downward scroll the offset is -0.5. The end value is set to exactly zero so no remainder
        // is left in the resting rows.
        m_scrollOffset = p >= 1.0f ? 0.0f : from * (1.0f - p);
        if (p >= 1.0f) m_stateMachine.RequestState(kState_Rest);
        break;
    }
    case kState_Celebrate:
        UpdateCelebration();
        break;
    case kState_Remove:
        // A replaced panel ends itself here after its slide; the env has already dropped its
        // pointer to it in ShowTab.
        Kill();
        break;
    default:
        break;
    }
}

void ChallengeListPanel::UpdateCelebration() {
    const float t = m_stateMachine.GetStateTime();
    ChallengeMedalHud* row = m_rows[s_challengeSelection[m_campaign]];
    // The same offset the row's constructor gives its medal; change both together or the sparkles
    // will circle the wrong spot.
    const qzVec3 medal = row->m_transform.m_position + qzVec3(27.0f, -1.225f, 0.0f);
    if (t < kCelebrationTime) {
        // The ring opens for one second and closes for the next: radius 4 at t 0.5, 8 at 1.0 and 4
        // again at 1.5. Meanwhile it turns once a second, with the six sparkles 60 degrees apart.
        const float p = t <= 1.0f ? t : 2.0f - t;
        for (uint32_t i = 0; i < kSparkles; ++i) {
            const float angle = t * kSelectTwoPi + float(i) * kSelectTwoPi / float(kSparkles);
            m_pSparkles[i]->m_position = medal + qzVec3(std::cos(angle), std::sin(angle), 0.0f) * (kSelectSparkleRadius * p);
            m_pSparkles[i]->SetVisible(true);
        }
        // Entering the state zeroes this timer, so the first update plays the sound. Adding the
        // step instead of resetting to it carries the overshoot over and keeps the average spacing
        // at 0.2 seconds.
        m_sparkleTime -= m_stateMachine.m_lastDt;
        if (m_sparkleTime <= 0.0f) {
            PlaySound(kSound_Sparkle);
            m_sparkleTime += kSelectSparkleStep;
        }
        // Only the byte at bits 16 to 23 fades: 0xFFFFFFFF at the start, 0xFF7FFFFF at 0.75
        // seconds and 0xFF00FFFF from 1.5 seconds on.
        const float fade = t < kSelectLightFadeTime ? 1.0f - t / kSelectLightFadeTime : 0.0f;
        ControllerLight::SetAll(0xFF00FFFFu | (uint32_t(255.0f * fade) << 16));
        return;
    }
    for (qzAnimComponent* sparkle : m_pSparkles) sparkle->SetVisible(false);
    auto* pop = new SparkleComponent(SparkleComponent::kRestartCount, m_pEnv, medal.x, medal.y, medal.z, 1.0f, 1.0f,
                                     0.0f, 0.0f);
    pop->m_pRenderPass = qzRenderPass::Get(kSelectPass);
    AddComponent(pop, true);
    PlaySound(kSound_Gold);
    row->SetGold();
    // Has to follow SetGold, which paints the text white. The campaign light below is the one
    // ShowTab held back for the celebration.
    row->SetColour(m_highlightColour);
    ControllerLight::SetAll(ChallengeCampaignColour(m_campaign));
    m_stateMachine.RequestState(kState_Rest);
}

void ChallengeListPanel::Update(float dt) {
    // A closed prompt is dropped before the base update so that it gets no further update.
    // PlaceRows comes last to pick up the position and scroll that this frame's state update left.
    if (m_pPrompt && m_pPrompt->IsClosed()) {
        RemoveComponent(m_pPrompt);
        delete m_pPrompt;
        m_pPrompt = nullptr;
    }
    qzEntity::Update(dt);
    PlaceRows();
}

// ---- the screen ----

uint32_t ChallengeSelectEnv::FindTabs(int32_t edition, uint32_t campaignsCleared, int32_t (&campaigns)[kMaxTabs]) {
    uint32_t count = 0;
    for (int32_t campaign = 0; campaign < int32_t(kMaxTabs); ++campaign) {
        // Edition 0 allows every campaign and edition n only campaign n - 1. Edition 0 with bits 5
        // fills in campaigns 0 and 2 and returns 2, while edition 2 with bits 5 returns 0. Entries
        // past the returned count are not written.
        const bool inEdition = edition == 0 || edition == campaign + 1;
        if (inEdition && (campaignsCleared & kSelectCampaignBits[campaign])) campaigns[count++] = campaign;
    }
    return count;
}

ChallengeSelectEnv::ChallengeSelectEnv() {
    AddComponent(&m_sound, false);
    qzInput* input = qzInput::GetIfExists();
    SessionManager* session = SessionManager::Get();
    // The multiplayer flag and player channels are read before Reset and UseOnePlayer set up the
    // session for one player. Arriving from the title or the dev boot saves zeros instead.
    m_savedMultiplayer = session->m_multiplayer;
    m_savedChannel0 = input ? input->GetPlayerChannel(0) : 0;
    m_savedChannel1 = input ? input->GetPlayerChannel(1) : 0;
    const int32_t previous = qzWorldManager::s_previousState;
    if (previous == kSelectFromTitle || previous == kSelectFromDevBoot) {
        m_savedMultiplayer = 0;
        m_savedChannel0 = m_savedChannel1 = 0;
    }
    session->Reset();
    ChallengeRunner::UseOnePlayer();

    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    m_savedClearColour = clear->GetClearColour();
    clear->SetClearColour(kSelectBlack);
    m_strings.Bind(kSelectStrings);
    qzRenderPass* pass = qzRenderPass::Get(kSelectPass);
    const uint32_t centre = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_Top;
    const uint32_t right = qzRenderObjectFont::kAlign_Right | qzRenderObjectFont::kAlign_Top;
    m_pTitle = WidgetPieces::NewText(pass, m_strings.Get("challenge_title"), kSelectWhite, centre, WidgetPieces::kFontSize,
                                   qzVec3(0.0f, 9.2f, -3.0f));
    AddComponent(m_pTitle, true);

    const uint32_t campaignsCleared = SaveData::GetGlobalBlock().uCampaignsCleared;
    uint32_t cleared = 0, total = 0;
    for (uint32_t i = 0; i < kChallengeEntryCount; ++i) {
        const ChallengeEntry& entry = kChallengeEntries[i];
        if (ChallengeIsCleared(entry)) ++cleared;
        const int32_t c = entry.m_campaign;
        // The bound is tested first because the bit table has only kMaxTabs entries.
        if (c < int32_t(kMaxTabs) && ChallengeHasCampaign(c) && (campaignsCleared & kSelectCampaignBits[c])) ++total;
    }
    // Zero counts as not yet set; the table's length is one past its last index.
    if (s_coopChallengeStart == 0) s_coopChallengeStart = int32_t(kChallengeEntryCount);
    // Coming from the title or dev boot starts afresh; from any other state the remembered tab,
    // rows and scroll are kept, which is how a finished challenge returns to its own row.
    if (previous == kSelectFromTitle || previous == kSelectFromDevBoot) {
        s_challengeTab = 0;
        for (int32_t& scroll : s_challengeScroll) scroll = 0;
        for (int32_t& selection : s_challengeSelection) selection = 0;
    }

    m_tabCount = FindTabs(Installation::GetEdition(), campaignsCleared, m_tabCampaign);
    if (m_tabCount >= 2) {
        m_pArrows = new ChallengeTabArrows(this, m_tabCount);
        qzEntity::AddChild(GetRootEntity(), m_pArrows);
    }
    for (uint32_t i = 0; i < m_tabCount; ++i) {
        m_pPortraits[i] = new CharacterPortraitIcon(this, m_tabCampaign[i], pass);
        m_pPortraits[i]->m_transform.m_position = qzVec3(3.75f * float(i) - 14.96f, -8.8f, -3.0f);
        qzEntity::AddChild(GetRootEntity(), m_pPortraits[i]);
    }

    // Created empty because ShowTab fills in the text and colour, so it has to exist before that
    // call. With two or more tabs it moves up to leave the lower line to the overall total.
    m_pSubtitle = WidgetPieces::NewText(pass, "", kSelectWhite, right, WidgetPieces::kFontSize,
                                      qzVec3(20.0f, m_tabCount >= 2 ? -9.6f : -10.72f, -3.0f));
    AddComponent(m_pSubtitle, true);
    if (m_tabCount >= 2) {
        const char* key = "achievements_checklist_subtitletotal";
        const char* format = m_strings.Get(key);
        char text[256];
        qzLocalizedFormat::Format(text, sizeof(text), format ? format : "%u/%u %u%%", key,
                                  {cleared, total, Percent(cleared, total)});
        m_pTotal = WidgetPieces::NewText(pass, text, kSelectWhite, right, WidgetPieces::kFontSize, qzVec3(20.0f, -10.72f, -3.0f));
        AddComponent(m_pTotal, true);
    }
    // The remembered tab may exceed the tabs available now. With no tabs at all ShowTab returns at
    // once and m_pPanel stays null.
    if (s_challengeTab >= m_tabCount) s_challengeTab = 0;
    ShowTab(0, s_challengeTab);
    SoundTables::PlayOnScene(kMusicScene, kMusic);
    // Must come after ShowTab, whose panel reads the flag to start the celebration. Clearing it
    // here keeps panels made by later tab changes from celebrating again.
    if (s_newlyClearedChallenge >= 0) {
        SaveManager::Get()->RequestSave(false);
        s_newlyClearedChallenge = -1;
    }
    m_bars.Init(pass, 4, 0);
}

ChallengeSelectEnv::~ChallengeSelectEnv() {
    qzSoundManager& sound = qzSoundManager::Get();
    if (kSelectUiScene < sound.GetSceneCount()) sound.GetScene(kSelectUiScene)->StopAll(false);
    // Switches on each pass in this inclusive range, whatever its state was before.
    for (uint32_t p = qzRenderPass::kPass_StencilMasks; p <= qzRenderPass::kPass_WorldDebug; ++p) {
        qzRenderPass::Get(p)->m_enabled = 1;
    }
    qzRenderPass::Get(qzRenderPass::kPass_Clear)->SetClearColour(m_savedClearColour);
    RemoveComponent(&m_sound);
}

void ChallengeSelectEnv::ShowTab(int32_t direction, uint32_t tab) {
    // With no finished campaign there is no list to show.
    if (tab >= m_tabCount) return;
    // The old panel leaves on the side opposite to where the new one enters. It stays a child of
    // the root until its slide ends, so both lists exist for a moment, but only the new one gets
    // input.
    if (m_pPanel) m_pPanel->SlideOut(direction == ChallengeListPanel::kState_InFromLeft ? ChallengeListPanel::kState_OutRight
                                                                                         : ChallengeListPanel::kState_OutLeft);
    const int32_t campaign = m_tabCampaign[tab];
    m_pPanel = new ChallengeListPanel(this, tab, campaign, m_strings, direction);
    qzEntity::AddChild(GetRootEntity(), m_pPanel);
    const char* key = "achievements_checklist_subtitle";
    const char* format = m_strings.Get(key);
    char text[256];
    qzLocalizedFormat::Format(text, sizeof(text), format ? format : "%u/%u %u%%", key,
                              {m_pPanel->m_clearedCount, m_pPanel->m_rowCount,
                               Percent(m_pPanel->m_clearedCount, m_pPanel->m_rowCount)});
    m_pSubtitle->SetText(text);
    m_pSubtitle->SetColour(m_pPanel->m_highlightColour);
    // The celebration starts the lights from white itself.
    if (m_pPanel->NextState() != ChallengeListPanel::kState_Celebrate)
        ControllerLight::SetAll(ChallengeCampaignColour(campaign));
    if (m_pArrows) m_pArrows->m_tab = tab;
}

void ChallengeSelectEnv::Update(float dt) {
    m_dt = dt;
    qzEnv::Update(dt);
    qzBox bar;
    bar.Set(qzVec3(0.0f, 11.52f, 0.0f), 1000.0f, 4.8f, 1.0f);
    m_bars.DrawBox(bar, kSelectBlack, true);
    bar.Set(qzVec3(0.0f, -12.8f, 0.0f), 1000.0f, 4.8f, 1.0f);
    m_bars.DrawBox(bar, kSelectBlack, true);
    m_bars.Update(dt);

    qzInput* input = qzInput::GetIfExists();
    qzController* pad = input ? input->GetController(0) : nullptr;
    if (pad && !qzWorldManager::IsTransitioning() && !m_leaving) {
        // Either action name counts, by value or by held state, so the menu bindings and the plain
        // directions both work. KeyRepeat turns the held level into single steps.
        auto held = [&](const char* menu, const char* plain) {
            return pad->GetActionValueByName(menu) != 0.0f || pad->GetActionValueByName(plain) != 0.0f ||
                   pad->GetActionHeldByName(menu) != 0.0f || pad->GetActionHeldByName(plain) != 0.0f;
        };
        const bool tabs = m_tabCount >= 2;
        // The repeat is updated before the tab test so that && cannot skip it; its timing follows
        // the key even when there is just one tab.
        const bool left = m_repeat[kLeft].Update(held("leftMenu", "left"), dt) && tabs;
        const bool right = m_repeat[kRight].Update(held("rightMenu", "right"), dt) && tabs;
        const bool up = m_repeat[kUp].Update(held("upMenu", "up"), dt);
        const bool down = m_repeat[kDown].Update(held("downMenu", "down"), dt);
        const bool confirm = m_repeat[kConfirm].Update(ConfirmButtons::IsConfirmPressed(pad, false), dt);
        const bool back = ConfirmButtons::IsBackPressed(pad);
        const bool busy = m_pPanel && m_pPanel->IsBusy();
        // List keys win over tab changes and those over leaving, so one action at most is taken
        // per frame. Without a panel busy is false and back still works.
        if ((up || down || confirm) && m_pPanel && !busy) {
            m_pPanel->HandleInput(up, down, confirm);
        } else if (right && !busy) {
            SoundTables::Play(m_sound, kSelectUiScene, kSound_Tab);
            s_challengeTab = (s_challengeTab + 1) % m_tabCount;
            ShowTab(ChallengeListPanel::kState_InFromRight, s_challengeTab);
        } else if (left && !busy) {
            SoundTables::Play(m_sound, kSelectUiScene, kSound_Tab);
            // Adding the count before subtracting avoids unsigned wrap: from tab 0 of 3 this gives
            // 2, while 0 - 1 would become 4294967295, whose remainder by 3 is 0.
            s_challengeTab = (s_challengeTab + m_tabCount - 1) % m_tabCount;
            ShowTab(ChallengeListPanel::kState_InFromLeft, s_challengeTab);
        } else if (back && !busy) {
            m_leaving = true;
            qzWorldManager::RequestState(kSelectOutEffect, GAMESTATE_MENU_TITLE, kSelectInEffect, -1.0f, -1.0f, -1.0f);
        }
    }
    // Runs after the input so that the portraits match a tab changed in this same frame.
    for (uint32_t i = 0; i < m_tabCount; ++i) m_pPortraits[i]->SetSelected(i == s_challengeTab);
}
