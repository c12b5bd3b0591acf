/*
 * Shows the achievements as sliding pages, one tab per campaign the edition holds, either on its
 * own or embedded in another menu. The constructor counts the unlocks and opens the first page;
 * after that, Update turns input into ShowPage calls. ShowPage sends the old card sliding out,
 * where it removes itself, and makes a new card that slides in. Each card builds its own entries,
 * title and page slider. Besides the pages, a key press starts a timed sync that reports the saved
 * unlocks to Steam one by one.
 */
#include "frontend/AchievementsEnv.h"

#include <cstdio>

#include "save/Achievements.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "frontend/ConfirmButtons.h"
#include "frontend/WidgetPieces.h"
#include "tables/Installation.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "tables/SoundTables.h"
#include "hud/CharacterPortraitIcon.h"
#include "hud/SliderWidget.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzFileReader.h"
#include "qzLocalizedFormat.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzNotificationQueue.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzSoundScene.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"
#include "steam/qzSteamUserStats.h"

namespace {
// GroupOf folds this table group into the crowned one, so their achievements share pages and
// counts.
constexpr uint32_t kGroupCountedAsCrowned = 6;
constexpr uint32_t kCrownedGroup = 4;
constexpr uint32_t kBattleGroup = 6;
constexpr const char* kAchievementsEnvStrings = "menus/menus.stb";
constexpr const char* kArrowBank = "menus/cursors.anb";
constexpr float kFontSize = WidgetPieces::kFontSize;
constexpr uint32_t kAchievementsEnvTitleColour = 0xFF0000FFu, kWhite = 0xFFFFFFFFu, kBandColour = 0xFF000000u;
constexpr uint32_t kStatusFading = 0xFFC0C0C8u, kStatusFaded = 0xFF606060u;
constexpr float kEntriesTop = 8.4f, kEntriesBottom = -8.4f;  // entries outside are hidden while sliding
constexpr uint32_t kSliderPieces = 8;
// Depths (the pass draws the larger first): the bands cover the entries (0); the texts and tabs lie over the bands.
constexpr float kBandDepth = -1.0f, kOverBands = -5.0f;
constexpr int32_t kUiScene = 1;
constexpr int32_t kPlayerAlchemist = 1, kPlayerReaper = 2;
constexpr int32_t kAchievementJapanVariant = 24;

// Edition 0 holds every campaign, editions 1 to 3 one each, editions 4 and 5 none of the three.
bool HoldsCampaign(int32_t edition, uint32_t group) { return edition == 0 || edition == int32_t(group) + 1; }

using WidgetPieces::NewSprite;
using WidgetPieces::NewText;

// The speaker whose name titles a group's pages.
uint32_t TitleSpeaker(uint32_t group) {
    switch (group) {
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    default: return 0;
    }
}

// The portrait icon kind of a campaign tab: kind 0 the armoured hero, 1 the alchemist, 2 the reaper.
int32_t IconKind(uint32_t group) { return int32_t(group); }
}  // namespace

// --- arrows -----------------------------------------------------------------------------------------------

AchievementArrowButton::AchievementArrowButton(qzEnv* env, qzRenderPass* pass, const qzVec3& left, const qzVec3& right,
                                               int32_t first, int32_t count, bool wrap)
    : qzEntity(env, nullptr), m_left(NewSprite(pass, kArrowBank, "[tbl] arrow_left")),
      m_right(NewSprite(pass, kArrowBank, "[tbl] arrow_right")), m_first(first), m_count(count), m_wrap(wrap) {
    m_current = first;
    m_left->m_position = left;
    m_right->m_position = right;
    AddComponent(m_left, true);
    AddComponent(m_right, true);
}

void AchievementArrowButton::Update(bool shown) {
    // Without wrapping, the arrow at either end of the range is hidden. With first 0 and count 3,
    // the left one goes at 0 and the right one at 2; with wrapping both stay.
    m_left->SetVisible(shown && (m_current != m_first || m_wrap));
    m_right->SetVisible(shown && (m_current != m_first + m_count - 1 || m_wrap));
}

// --- entries ----------------------------------------------------------------------------------------------

AchievementEntryText::AchievementEntryText(qzEnv* env, qzRenderPass* pass, const qzLocalizedStringTable& strings,
                                           uint32_t a)
    : qzEntity(env, nullptr), m_unlocked(SaveData::GetGlobalBlock().uAchievementUnlocked[a] != 0) {
    // The index counts from 0 here and in the save block, while the string keys below count from
    // 1: index 24 reads achievement_name_25.
    const qzAchievementRow& row = Achievements::GetTable()[a];
    const bool kanji = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji;
    // A locked entry still gets an icon sprite, playing the bank's "empty" sequence, so SetShown
    // always has three parts to switch.
    const char* sequence = m_unlocked ? row.iconSequence : "empty";
    if (m_unlocked && a == uint32_t(kAchievementJapanVariant) && kanji) sequence = "JPN";
    m_icon = NewSprite(pass, row.iconBank, sequence);
    // Icon, name and description follow this entity's position at fixed offsets, so the card only
    // has to move the entry.
    m_icon->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_icon->StoreOffset(qzVec3(-0.6f, -1.275f, 0.0f));
    AddComponent(m_icon, true);

    char key[64];
    snprintf(key, sizeof(key), "achievement_name_%u", a + 1);
    const uint32_t left = qzRenderObjectFont::kAlign_Left | qzRenderObjectFont::kAlign_Top;
    m_name = NewText(pass, strings.Get(key), m_unlocked ? kNameUnlocked : kNameLocked, left, 17.0f, qzVec3());
    snprintf(key, sizeof(key), "achievement_description_%u", a + 1);
    m_description = NewText(pass, strings.Get(key), m_unlocked ? kDescriptionUnlocked : kDescriptionLocked, left,
                            kFontSize, qzVec3(), 32.0f);
    m_description->m_renderObject.m_extraSpacing = m_unlocked ? 0.1f : 0.2f;
    // Runs after the spacing is set and before GetLineCount, whose result decides the lift below.
    m_description->Update(0.0f);
    // A two-line description moves the pair up to keep the entry centred.
    const float lift = m_description->GetLineCount() == 2 ? 0.2f : 0.0f;
    m_name->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    m_name->StoreOffset(qzVec3(1.6f, lift, 0.0f));
    m_description->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    // Kanji text sits 0.35 lower under the name. A two-line description in another language ends
    // at -0.95 + 0.2 = -0.75, with its name at 0.2.
    m_description->StoreOffset(qzVec3(1.6f, (kanji ? -1.3f : -0.95f) + lift, 0.0f));
    AddComponent(m_name, true);
    AddComponent(m_description, true);
}

void AchievementEntryText::SetShown(bool shown) {
    m_icon->SetVisible(shown);
    m_name->SetVisible(shown);
    m_description->SetVisible(shown);
}

// --- pages ------------------------------------------------------------------------------------------------

AchievementCard::AchievementCard(qzEnv* env, qzRenderPass* pass, uint32_t group, uint32_t page, uint32_t pageCount,
                                 const qzLocalizedStringTable& strings, int32_t entryTransition)
    : qzEntity(env, nullptr), m_state(entryTransition), m_group(group), m_page(page) {
    // Only achievements of this group use up the skip count, so a page is a slice of the group in
    // table order. The last page may end with fewer rows.
    uint32_t skip = page * AchievementsEnv::kPerPage, row = 0;
    for (uint32_t a = 0; a < Achievements::kCount && row < AchievementsEnv::kPerPage; ++a) {
        if (AchievementsEnv::GroupOf(a) != group) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        AchievementEntryText* entry = new AchievementEntryText(env, pass, strings, a);
        // Rows lie 4 units apart: with a first row at 7.52, the third is at -0.48. The card's own
        // slide offset is not in here yet; Update adds it.
        entry->m_transform.m_position = qzVec3(kX, AchievementsEnv::GetFirstRowY() - 4.0f * float(row), 0.0f);
        qzEntity::AddChild(this, entry);
        m_entries.push_back(entry);
        ++row;
    }
    // The slider is made even for a single page, which parks it far to the left instead of leaving
    // it out.
    m_slider = new SliderWidget(env, pass, float(kSliderPieces));
    if (pageCount >= 2) {
        m_slider->m_transform.m_position = qzVec3(-17.6f, 4.8f, 0.0f);
        // Maps the first page to 0 and the last to 1, so the middle one of three gives 0.5. The
        // test for two pages also keeps the divisor from being zero.
        m_slider->SetValue(float(page) / float(pageCount - 1));
    } else {
        m_slider->m_transform.m_position = qzVec3(-33.6f, 4.8f, 1000.0f);
    }
    qzEntity::AddChild(this, m_slider);
    const char* title = nullptr;
    if (group == kBattleGroup) {
        title = strings.Get("battle_achivement_title");
    } else if (const DialogueManager::Speaker* speaker = DialogueManager::Get().GetSpeakerRecord(TitleSpeaker(group))) {
        title = speaker->displayName.c_str();
    }
    m_title = NewText(pass, title, kWhite, qzRenderObjectFont::kAlign_Left | qzRenderObjectFont::kAlign_Top, kFontSize,
                      qzVec3());
    // The title follows the card's position, so it slides in and out with the page.
    m_title->SetParent(&m_transform, qzRenderComponent::kSync_Position);
    // Above the entries, over the upper band that masks them.
    m_title->StoreOffset(qzVec3(0.0f, 8.9f, kOverBands));
    AddComponent(m_title, true);
    // Entering pages start beside or above or below their place and slide to it.
    qzVec3& at = m_transform.m_position;
    at = qzVec3(kX, 0.0f, 0.0f);
    // The transition passed to ShowPage arrives here unchanged as the state, so the kTrans values
    // have to match the kState_In values. Any value outside these four puts the page in place at
    // once, as idle.
    switch (m_state) {
    case kState_InFromRight: at.x = 20.0f; break;
    case kState_InFromLeft: at.x = -55.2f; break;
    case kState_InFromBelow: at.y = -16.08f; break;
    case kState_InFromAbove: at.y = 16.08f; break;
    default: m_state = kState_Idle; break;
    }
}

void AchievementCard::Update(float dt) {
    qzVec3& at = m_transform.m_position;
    // A distance per second times the frame time, so a slide takes equally long at any frame rate.
    // Each entering case clamps to the resting place, because a long frame can overshoot it.
    const float step = kSlideSpeed * dt;
    switch (m_state) {
    case kState_OutLeft: at.x -= step; if (at.x <= -55.2f) m_state = kState_Remove; break;
    case kState_OutRight: at.x += step; if (at.x >= 20.0f) m_state = kState_Remove; break;
    case kState_InFromRight: at.x -= step; if (at.x <= kX) at.x = kX, m_state = kState_Idle; break;
    case kState_InFromLeft: at.x += step; if (at.x >= kX) at.x = kX, m_state = kState_Idle; break;
    // Vertical exits travel further than vertical entries: a page leaving upwards from rest covers
    // 23.88 units, while its successor needs only 16.08. The old page can therefore still be alive
    // when the new one is already idle.
    case kState_OutUp: at.y += step; if (at.y >= 23.88f) m_state = kState_Remove; break;
    case kState_OutDown: at.y -= step; if (at.y <= -8.2f - 16.08f) m_state = kState_Remove; break;
    case kState_InFromBelow: at.y += step; if (at.y >= 0.0f) at.y = 0.0f, m_state = kState_Idle; break;
    case kState_InFromAbove: at.y -= step; if (at.y <= 0.0f) at.y = 0.0f, m_state = kState_Idle; break;
    default: break;
    }
    // Entries carry absolute positions, so they are placed again from the card's position each
    // frame, before the base update runs.
    for (uint32_t row = 0; row < m_entries.size(); ++row) {
        const float y = at.y + AchievementsEnv::GetFirstRowY() - 4.0f * float(row);
        m_entries[row]->m_transform.m_position = qzVec3(at.x, y, 0.0f);
        // While a page slides, a row outside the window is hidden as a whole. With the card at y 4
        // and a first row at 7.52, row 0 is at 11.52 and hidden, while row 1 at 7.52 shows.
        m_entries[row]->SetShown(m_state < kState_OutLeft || (y <= kEntriesTop && y >= kEntriesBottom));
    }
    qzEntity::Update(dt);
    // A page that finished its exit removes itself.
    if (m_state == kState_Remove) Kill();
}

// --- the screen -------------------------------------------------------------------------------------------

uint32_t AchievementsEnv::GroupOf(uint32_t a) {
    const uint32_t group = Achievements::GetTable()[a].campaignGroup;
    return group == kGroupCountedAsCrowned ? kCrownedGroup : group;
}

// Writes the held groups to the front of the array and returns how many there are; entries past
// that count are not written. Edition 2 gives the single group 1, so tab 0 is then group 1: a tab
// index is not a group number.
uint32_t AchievementsEnv::GetTabs(int32_t edition, uint32_t (&groups)[kMaxTabs]) {
    uint32_t count = 0;
    for (uint32_t group = 0; group < kMaxTabs; ++group) {
        if (HoldsCampaign(edition, group)) groups[count++] = group;
    }
    return count;
}

AchievementsEnv::Counts AchievementsEnv::Count(int32_t edition) {
    Counts counts;
    const SaveGlobalBlock& save = SaveData::GetGlobalBlock();
    for (uint32_t a = 0; a < Achievements::kCount; ++a) {
        const uint32_t group = GroupOf(a);
        // The count arrays have kGroups entries, so a table row with a larger group is left out of
        // all counts.
        if (group >= kGroups) continue;
        const bool unlocked = save.uAchievementUnlocked[a] != 0;
        ++counts.total[group];
        if (unlocked) ++counts.unlocked[group];
        // The overall figures cover only the campaigns this edition has tabs for, while the
        // figures per group cover every group in range.
        if (group < kMaxTabs && HoldsCampaign(edition, group)) {
            ++counts.overallTotal;
            if (unlocked) ++counts.overallUnlocked;
        }
    }
    // Rounds up: one achievement more than a full page adds a page, and a group without
    // achievements has none.
    for (uint32_t g = 0; g < kGroups; ++g) counts.pages[g] = (counts.total[g] + kPerPage - 1) / kPerPage;
    return counts;
}

float AchievementsEnv::GetFirstRowY() {
    return qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji ? 7.22f : 7.52f;
}

AchievementsEnv::AchievementsEnv(bool embedded) : m_embedded(embedded) {
    qzRenderPass* pass = qzRenderPass::Get(kPass);
    // The destructor sets these passes and the HUD pass back to 1; it does not restore a
    // remembered value.
    for (uint32_t p = qzRenderPass::kPass_StencilMasks; p <= qzRenderPass::kPass_WorldDebug; ++p) {
        qzRenderPass::Get(p)->m_enabled = 0;
    }
    qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_enabled = 0;  // the stage HUD under the pause menu
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    // Read before the next line overwrites it; the destructor puts it back.
    m_savedClear = clear->GetClearColour();
    clear->SetClearColour(0xFF000000u);
    // Kept because ShowPage recolours the controller light; closing the embedded screen puts this
    // colour back.
    m_savedLight = ControllerLight::GetChannelColour(0);

    // Has to come before the first lookup, since every text below, and those of the cards, comes
    // from this table.
    m_strings.Bind(kAchievementsEnvStrings);
    const uint32_t centre = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_Top;
    const uint32_t right = qzRenderObjectFont::kAlign_Right | qzRenderObjectFont::kAlign_Top;
    m_title = NewText(pass, m_strings.Get("achievements_checklist_title"), kAchievementsEnvTitleColour, centre, 12.0f,
                      qzVec3(0.0f, 9.44f, kOverBands));
    AddComponent(m_title, true);
    // This text stays up until a sync has run; UpdateSync then replaces it and finally hides it.
    m_status = NewText(pass, m_strings.Get("steam_sync_start"), kWhite, right, 10.0f, qzVec3(19.2f, -8.8f, -4.0f));
    AddComponent(m_status, true);

    m_tabCount = GetTabs(Installation::GetEdition(), m_tabGroups);
    for (uint32_t i = 0; i < m_tabCount; ++i) {
        m_tabIcons[i] = new CharacterPortraitIcon(this, IconKind(m_tabGroups[i]), pass);
        // Tabs lie 3.75 apart: three of them stand at -14.96, -11.21 and -7.46. The right arrow
        // below uses the same spacing, so it moves with the number of tabs and stands at -4.15 for
        // three.
        m_tabIcons[i]->m_transform.m_position = qzVec3(3.75f * float(i) - 14.96f, -8.96f, -3.0f);
        qzEntity::AddChild(GetRootEntity(), m_tabIcons[i]);
    }
    if (m_tabCount >= 2) {
        m_tabArrows = new AchievementArrowButton(this, pass, qzVec3(-16.6f, -9.6f, -3.0f),
                                                 qzVec3(3.75f * float(m_tabCount) - 15.4f, -9.6f, -3.0f), 0,
                                                 int32_t(m_tabCount), true);
        qzEntity::AddChild(GetRootEntity(), m_tabArrows);
    }
    // Taken once, so the figures and page counts stay as they were when the screen was built.
    m_counts = Count(Installation::GetEdition());
    m_bands.Init(pass, 4, 0);

    const bool manyTabs = m_tabCount >= 2;
    // With several tabs there are two lines, this one at -9.6 and the total at -10.72. A single
    // tab has no total, and its one line sits halfway, at -10.16.
    m_subtitle = NewText(pass, "", kWhite, right, kFontSize, qzVec3(20.0f, manyTabs ? -9.6f : -10.16f, -2.0f));
    AddComponent(m_subtitle, true);
    if (manyTabs) {
        char text[256];
        const char* key = "achievements_checklist_subtitletotal";
        const char* format = m_strings.Get(key);
        // The built-in format stands in when the table has no text for the key. The arguments are
        // in the order unlocked, total, percentage.
        qzLocalizedFormat::Format(text, sizeof(text), format ? format : "%u/%u %u%%", key,
                                  {m_counts.overallUnlocked, m_counts.overallTotal,
                                   Percent(m_counts.overallUnlocked, m_counts.overallTotal)});
        m_total = NewText(pass, text, kWhite, right, kFontSize, qzVec3(20.0f, -10.72f, -2.0f));
        AddComponent(m_total, true);
    }
    if (embedded) {
        // An embedded screen opens on the tab of the hero being played, if that is the alchemist
        // or the reaper and the edition has that campaign. Otherwise the tab keeps its initial
        // value.
        const int32_t type = int32_t(SaveManager::Get()->GetActiveRecord().uPlayerType);
        const int32_t edition = Installation::GetEdition();
        for (uint32_t i = 0; i < m_tabCount; ++i) {
            if ((type == kPlayerAlchemist && m_tabGroups[i] == 1 && (edition == 0 || edition == 2)) ||
                (type == kPlayerReaper && m_tabGroups[i] == 2 && (edition == 0 || edition == 3))) {
                // Stores the position in the tab list, not the group: the alchemist's group 1 is
                // tab 1 in edition 0 but tab 0 in edition 2.
                m_tab = i;
            }
        }
    }
    // Has to follow the counts, the subtitle and the choice of tab, all of which ShowPage uses. An
    // edition without tabs gets no page, which is why later code tests m_page for null.
    if (m_tabCount > 0) ShowPage(m_counts.pages[GetGroup()], GetGroup(), 0, 0);
    if (!embedded) PlaySound(kOpenSound);
}

AchievementsEnv::~AchievementsEnv() {
    for (uint32_t p = qzRenderPass::kPass_StencilMasks; p <= qzRenderPass::kPass_WorldDebug; ++p) {
        qzRenderPass::Get(p)->m_enabled = 1;
    }
    qzRenderPass::Get(qzRenderPass::kPass_Hud)->m_enabled = 1;
    qzRenderPass::Get(qzRenderPass::kPass_Clear)->SetClearColour(m_savedClear);
    if (!m_embedded) {
        // Only the standalone screen silences the UI scene, and only if that scene exists. Closing
        // the embedded one leaves its sounds playing.
        if (kUiScene < qzSoundManager::Get().GetSceneCount()) qzSoundManager::Get().GetScene(kUiScene)->StopAll(false);
    }
}

void AchievementsEnv::PlaySound(int32_t event) { SoundTables::Play(m_emitter, kUiScene, event); }

void AchievementsEnv::RefreshSubtitle(uint32_t group) {
    const char* key = "achievements_checklist_subtitle";
    const char* format = m_strings.Get(key);
    // The table's text takes the unlocked count, the total and the percentage, checked: it is data.
    char text[256];
    qzLocalizedFormat::Format(text, sizeof(text), format ? format : "%u/%u %u%%", key,
                              {m_counts.unlocked[group], m_counts.total[group],
                               Percent(m_counts.unlocked[group], m_counts.total[group])});
    m_subtitle->SetText(text);
}

void AchievementsEnv::ShowPage(uint32_t count, uint32_t group, uint32_t page, int32_t transition) {
    // Decided before m_page is replaced. The first page counts as a change of group, so it also
    // sets the subtitle and the light.
    const bool groupChanged = !m_page || m_page->GetGroup() != group;
    if (m_page) {
        if (groupChanged) RefreshSubtitle(group);
        // The old page leaves on the side opposite to the one the new page enters from: a move to
        // the right tab sends it out left. Without a direction it goes straight to the remove
        // state and is gone after its next update.
        switch (transition) {
        case kTrans_TabLeft: m_page->StartExit(AchievementCard::kState_OutRight); break;
        case kTrans_TabRight: m_page->StartExit(AchievementCard::kState_OutLeft); break;
        case kTrans_PageUp: m_page->StartExit(AchievementCard::kState_OutDown); break;
        case kTrans_PageDown: m_page->StartExit(AchievementCard::kState_OutUp); break;
        default: m_page->StartExit(AchievementCard::kState_Remove); break;
        }
    }
    // The old card is still a child of the root entity and ends itself after its exit. From here
    // on m_page refers only to the newcomer, so it does not point to a card that is about to go.
    m_page = new AchievementCard(this, qzRenderPass::Get(kPass), group, page, count, m_strings, transition);
    qzEntity::AddChild(GetRootEntity(), m_page);
    if (groupChanged) {
        RefreshSubtitle(group);
        // Groups 0 to 3 have a hero's colour, later ones are white. The light takes the colour in
        // any case, the subtitle only when there are several tabs.
        const uint32_t colour = group < kCrownedGroup ? HeroInfoTable::Get(int32_t(group)).m_colour : kWhite;
        if (m_tabCount >= 2) m_subtitle->SetColour(colour);
        ControllerLight::SetAll(colour);
    }
    if (m_tabArrows) m_tabArrows->m_current = int32_t(m_tab);
}

// Each direction has a repeater of its own, so holding one does not disturb the timing of another.
bool AchievementsEnv::Repeat(Direction dir, bool down, float dt) { return m_repeat[dir].Update(down, dt); }

void AchievementsEnv::UpdateSync(float dt) {
    qzKeyboard* keyboard = qzKeyboard::GetIfExists();
    // m_syncRan is not cleared again here, so the sync starts at most once while the screen lives.
    if (keyboard && keyboard->m_pressed[kKeyF4] != 0.0f && !m_syncRan) {
        m_syncRan = true;
        m_syncIndex = 0;
        m_syncTimer = kSyncFirstStep;
        m_status->SetText(m_strings.Get("steam_sync_syncing"));
        m_status->SetColour(kWhite);
        m_status->SetVisible(true);
        PlaySound(kSyncStartSound);
    }
    // An index in the table's range means a sync is under way. Reaching kCount ends it, and this
    // test then keeps the block below from running again.
    if (m_syncIndex >= 0 && m_syncIndex < int32_t(Achievements::kCount)) {
        m_syncTimer -= dt;
        if (m_syncTimer <= 0.0f) {
            // Locked achievements are passed over within a single step, so only unlocked ones cost
            // a wait of kSyncStep.
            const SaveGlobalBlock& save = SaveData::GetGlobalBlock();
            while (m_syncIndex < int32_t(Achievements::kCount) && !save.uAchievementUnlocked[m_syncIndex]) ++m_syncIndex;
            if (m_syncIndex < int32_t(Achievements::kCount)) {
                // Without the statistics interface the sync waits for it.
                if (qzSteamUserStats* stats = SteamUserStats()) {
                    // SetAchievement only changes Steam's local copy; StoreStats sends it. Without
                    // the interface neither the index nor the timer changes, so the same
                    // achievement is tried again next frame.
                    stats->SetAchievement(Achievements::GetTable()[m_syncIndex].apiName);
                    stats->StoreStats();
                    ++m_syncIndex;
                    m_syncTimer = kSyncStep;
                }
            }
        }
        // Tested after the step, so the sync finishes in the frame in which the index passes the
        // end, including when nothing is unlocked. The sound plays once, as the outer test fails
        // from the next frame on.
        if (m_syncIndex >= int32_t(Achievements::kCount)) {
            PlaySound(kSyncDoneSound);
            m_status->SetText(m_strings.Get("steam_sync_done"));
            m_syncDoneTimer = kSyncDoneTime;
        }
    }
    if (m_syncDoneTimer > 0.0f) {
        // The text keeps its colour until 1 second is left, takes the fading colour down to 0.5,
        // the darker one below that, and is hidden at 0. With 0.7 seconds left it has the fading
        // colour.
        m_syncDoneTimer -= dt;
        if (m_syncDoneTimer <= 0.0f) m_status->SetVisible(false);
        else if (m_syncDoneTimer < 0.5f) m_status->SetColour(kStatusFaded);
        else if (m_syncDoneTimer <= 1.0f) m_status->SetColour(kStatusFading);
    }
}

void AchievementsEnv::Update(float dt) {
    m_frameDt = dt;
    // The two bands are submitted anew each frame, one above and one below the entries, to mask
    // rows that slide past the edges.
    qzBox band;
    band.Set(qzVec3(0.0f, 12.64f, kBandDepth + 1.0f), 1000.0f, 4.8f, 1.0f);
    m_bands.DrawBox(band, kBandColour, true);
    band.Set(qzVec3(0.0f, -13.2f, kBandDepth + 1.0f), 1000.0f, 4.8f, 1.0f);
    m_bands.DrawBox(band, kBandColour, true);
    m_bands.Update(dt);
    // Only pages that a newer page replaced leave: the current page stays alive.
    qzEnv::Update(dt);

    // Input is read after the entities have moved, so a page that comes to rest in this frame can
    // be turned in the same frame.
    qzInput* input = qzInput::GetIfExists();
    qzController* pad = input ? input->GetController(0) : nullptr;
    // Once closing has begun or a change of state is running, nothing more is accepted, so the
    // screen cannot ask to close twice.
    if (pad && !qzWorldManager::IsTransitioning() && !m_closing) {
        // Down from the press on while held (an analog value counts while it is not 0).
        auto down = [&](const char* menu, const char* plain) {
            return pad->GetActionValueByName(menu) != 0.0f || pad->GetActionValueByName(plain) != 0.0f ||
                   pad->GetActionHeldByName(menu) != 0.0f || pad->GetActionHeldByName(plain) != 0.0f;
        };
        // All four repeaters run before any result is used, so each one sees every frame's time
        // even when another direction wins below.
        const bool left = Repeat(kLeft, down("leftMenu", "left"), dt);
        const bool right = Repeat(kRight, down("rightMenu", "right"), dt);
        const bool up = Repeat(kUp, down("upMenu", "up"), dt);
        const bool downPressed = Repeat(kDown, down("downMenu", "down"), dt);
        const uint32_t group = GetGroup();
        // A turn waits until the current page has stopped sliding. A press during the slide is not
        // stored, though a held direction may repeat afterwards.
        const bool idle = !m_page || m_page->GetState() < AchievementCard::kState_OutLeft;
        // A reference into the table of pages per tab, so turning a page also remembers it for the
        // next visit to this tab.
        uint32_t& page = m_pageOfTab[m_tab];
        const uint32_t pages = m_counts.pages[group];
        if ((up || downPressed) && pages >= 2 && idle) {
            PlaySound(kPageSound);
            // Wraps both ways. Adding pages before taking 1 keeps the unsigned sum from going
            // below zero: up from page 0 of 3 gives (0 + 2) % 3 = 2, and down from page 2 gives 0.
            // Up wins when both are pressed, and a page turn wins over a change of tab.
            page = up ? (page + pages - 1) % pages : (page + 1) % pages;
            ShowPage(pages, group, page, up ? kTrans_PageUp : kTrans_PageDown);
        } else if ((left || right) && m_tabCount >= 2 && idle) {
            PlaySound(kTabSound);
            // From here GetGroup returns the new tab's group, while group, page and pages above
            // still belong to the old tab. The next line therefore looks everything up again.
            m_tab = right ? (m_tab + 1) % m_tabCount : (m_tab + m_tabCount - 1) % m_tabCount;
            ShowPage(m_counts.pages[GetGroup()], GetGroup(), m_pageOfTab[m_tab], right ? kTrans_TabRight : kTrans_TabLeft);
        }
        // Confirm and back both close the screen, even in a frame that also turned a page.
        if (ConfirmButtons::IsConfirmPressed(pad, false) || ConfirmButtons::IsBackPressed(pad)) {
            m_closing = true;
            // Embedded, the screen only gives the light back and marks itself as closing.
            // Standalone, it asks for the title menu.
            if (m_embedded) {
                ControllerLight::SetAll(m_savedLight);
                PlaySound(kBackSound);
            } else {
                qzWorldManager::RequestState(5, GAMESTATE_MENU_TITLE, 6, -1.0f, -1.0f, -1.0f);
            }
        }
    }
    // Set after the input, so the icon of a newly chosen tab is marked in the same frame.
    for (uint32_t i = 0; i < m_tabCount; ++i) m_tabIcons[i]->SetSelected(i == m_tab);
    if (m_tabArrows) m_tabArrows->Update(true);
    // Outside the input block, so a running sync goes on while the screen is closing or no
    // controller is present.
    UpdateSync(dt);
}
