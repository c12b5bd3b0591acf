/*
 * Lays out a string table as text lines and pictures below m_scrollRoot, then moves that root
 * upward until the closing line arrives and the scene changes. The constructor does the whole
 * layout: BuildLines filters the rows and LayOutRow places the rest at m_cursorY, which runs
 * downward, with the statistics inserted where a "stats" row stands. Update then steps through
 * hold, scroll and finish. Layout and scrolling share m_slowDownMark, where the roll slows, and
 * m_pulseLine, whose arrival ends the scroll. The campaign number from the save slot picks rows,
 * colours, decoration and the next scene.
 */
#include "cinema/CreditsEnv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bosses/KingTrumpeters.h"
#include "combat/ParticleSpawn.h"
#include "heroes/PlagueBombManager.h"
#include "hud/BloodSkulls.h"
#include "hud/ItemDefines.h"
#include "hud/RelicHUD.h"
#include "media/AssetManager.h"
#include "media/ControllerLight.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "tables/GameState.h"
#include "tables/HeroInfoTable.h"
#include "tables/LevelMapStageTable.h"
#include "qzAnimComponent.h"
#include "qzController.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzNotificationQueue.h"
#include "qzParticleEffectComponent.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzStringTableFormat.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kCreditsEnvMusicScene = 2;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kPlainColour = 0xff8c0094u;  // "c" and "th"
constexpr uint32_t kHeaderColour = 0xff48a0fcu;
constexpr uint32_t kOddRowColour = 0xff84d8fcu;
constexpr float kHeadingDepth = 3.0f, kPlainDepth = 6.0f, kAnimDepth = 2.0f;
constexpr uint32_t kCreditsEnvCentred = 0x14, kLeftEnd = 0x11, kRightEnd = 0x12, kLeftWrapped = 0x51;
constexpr float kStatsSpacing = 0.2f;
constexpr float kStageNameBox = 12.0f;
constexpr float kKanjiLift = 0.3f, kArmorLift = 0.2f;
// Campaign numbers as held in m_campaign, the same numbering that indexes kHeadingColours and the
// flags in VersionAllows.
constexpr int32_t kReaper = 2, kCrowned = 3;
constexpr uint32_t kFormatSize = 512;
constexpr float kPulseStepTime = 0.1f, kPulseLowHold = 0.5f, kPulseHighHold = 1.0f / 6.0f;
constexpr int32_t kExitOutType = 5, kExitInType = 6;
constexpr float kExitOutTime = 4.0f, kExitOutHold = 1.5f, kExitInTime = 2.0f;
constexpr int32_t kGridColumns = 12;
constexpr const char* kLocketBank = "enemies/vorozerOstrelEndingSPQ.anb";
constexpr float kStarSpacing = 4.0f, kStarJitter = 3.0f, kStarLeft = -22.4f, kStarBottom = -28.8f, kStarZ = 40.0f;

SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

// A null cell, an empty one and one of error kind 2 count as absent, so an optional column can be
// left out of a row without hiding it.
bool IsPresent(const char* cell) { return cell && qzStringTableFormat::GetErrorKind(cell) != 2 && cell[0]; }

// Spreads the stars over a grid of 12 columns, each moved by up to 3 units both ways so that the
// grid doesn't show. Star 13 falls in column 1, row 1: x is 4 - 22.4 = -18.4 and y is 4 - 28.8 =
// -24.8, before the jitter. Each call draws new jitter, so calling it again for the same star
// moves it within its own neighbourhood.
qzVec3 StarPosition(int32_t star) {
    const float jitterX = qzRandomRange(-kStarJitter, kStarJitter);
    const float jitterY = qzRandomRange(-kStarJitter, kStarJitter);
    return qzVec3(float(star % kGridColumns) * kStarSpacing + jitterX + kStarLeft,
                  float(star / kGridColumns) * kStarSpacing + jitterY + kStarBottom, kStarZ);
}
// Masking off the sign bit keeps the callers' % results at 0 or above; a negative value would give
// a negative frame or mode.
int32_t RandomNonNegative() { return int32_t(qzRandomInt() & 0x7fffffffu); }
}  // namespace

CreditsEnv::CreditsEnv() {
    AddComponent(&m_skipPrompt, false);
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xff000000u);
    clear->m_clearColourFlag = 1;
    const uint32_t playerType = Record().uPlayerType;
    m_campaign = playerType < 4 ? playerType : 0;  // a damaged save reads as the first campaign
    // Loaded before the layout and decoration that follow, and under the same campaign test as the
    // unload in the destructor, so that the two stay paired.
    if (m_campaign == uint32_t(kReaper) && AssetManager::GetIfExists()) AssetManager::Get()->LoadPak(kReaperPak, 1);
    m_menuStrings.Bind("menus/menus.stb");
    m_scrollRoot.m_position = qzVec3(0.0f, 0.0f, 0.0f);
    AddComponent(&m_scrollRoot, false);
    AddComponent(&m_soundEmitter, false);
    m_soundEmitter.Play(kCreditsEnvMusicScene, kMusicEvent);
    m_headingColour = kHeadingColours[m_campaign];

    qzStringTable::Acquire(kTablePath, m_table);
    m_rowCount = m_table->GetRowCount();
    // Layout starts at row 1, so row 0 is never shown. BuildLines moves this index up to
    // m_rowCount, which the finish phase checks before it pulses or exits.
    m_nextRow = 1;
    const uint8_t* buckets = m_table->GetColumnBuckets();
    const uint32_t bucketCount = m_table->GetColumnBucketCount();
    for (int32_t i = 0; i < kColumnCount; ++i) {
        m_rColumns[i] = m_table->FindIndex(kColumnNames[i], buckets, bucketCount);
        QZ_ASSERT_TEXT(m_rColumns[i] != qzStringTableFormat::kInvalidIndex,
                       "m_rColumns[i] != qzStringTableFormat::kInvalidIndex", "%s: no column \"%s\"", kTablePath,
                       kColumnNames[i]);
    }
    m_englishColumn = m_table->FindIndex("English", buckets, bucketCount);
    m_languageColumn =
        m_table->FindIndex(qzPlatform::GetLanguageName(qzPlatform::Get().GetLanguage()), buckets, bucketCount);
    // The column indices, campaign and heading colour must be set by now, because the layout reads
    // them. Decorate has to come later: BuildLines begins with ClearLines, which deletes
    // qzAnimComponents by type and would take the locket, tower and stars too.
    BuildLines();
    m_scrollRoot.m_position.x = 0.0f;
    m_pulseIndex = 0;
    m_pulseStep = 1;
    m_phase = kPhase_Hold;
    AwardAchievements();
    Decorate();
    ControllerLight::SetAll(PlayerUtil::GetCharacterInfo(int32_t(m_campaign)).m_colour);
}

CreditsEnv::~CreditsEnv() {
    // Stops the music by the event number it was started with in the constructor.
    m_soundEmitter.StopByKey(kMusicEvent, true);
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xff000000u);
    clear->m_clearColourFlag = 1;
    if (m_campaign == uint32_t(kReaper) && AssetManager::GetIfExists()) AssetManager::Get()->UnloadPak(kReaperPak);
    m_table.Reset();
    DestroyComponents();
}

const char* CreditsEnv::Cell(uint32_t row, int32_t column) const { return m_table->Get(int32_t(row), column); }

const char* CreditsEnv::Menu(const char* key) const { return m_menuStrings.Get(key); }

// The match is exact and case-sensitive, so a cell that lists several tags is not excluded.
bool CreditsEnv::IsExcludedPlatform(const char* cell) {
    if (!cell) return false;
    for (const char* tag : kExcludedPlatforms) {
        if (strcmp(cell, tag) == 0) return true;
    }
    return false;
}

// Looks for the campaign tokens "tq", "pq", "spq" and "kq", in the order of campaigns 0 to 3. A
// cell naming the campaign passes, and so does one with none of the tokens; a cell that names only
// others fails. "tq,pq" passes for 0 and 1 but not for 2 or 3.
bool CreditsEnv::VersionAllows(const char* cell, uint32_t campaign) {
    if (!cell) return true;
    // "pq" counts only at the start or after a comma, so that "spq" is not the alchemist's.
    const bool flags[4] = {strstr(cell, "tq") != nullptr, strncmp(cell, "pq", 2) == 0 || strstr(cell, ",pq") != nullptr,
                           strstr(cell, "spq") != nullptr, strstr(cell, "kq") != nullptr};
    if (campaign < 4 && flags[campaign]) return true;
    return !(flags[0] || flags[1] || flags[2] || flags[3]);
}

// Hours, minutes and seconds are each taken from the full time, so 3725 gives 1, 2 and 5, shown as
// "1:02:05". The hours are capped while still a double, which keeps the cast to int32_t in range;
// the minutes and seconds run on past the cap, so 1000 hours and 61 seconds show as "999:01:01".
void CreditsEnv::FormatTime(double seconds, char* out, size_t size) {
    if (!(seconds > 0.0)) seconds = 0.0;
    double hours = std::trunc(seconds / 60.0 / 60.0);
    if (hours > double(kHoursLimit)) hours = double(kHoursLimit);
    const int32_t minutes = int32_t(std::fmod(seconds / 60.0, 60.0));
    const int32_t secs = int32_t(std::fmod(seconds, 60.0));
    snprintf(out, size, "%i:%02i:%02i", int32_t(hours), minutes, secs);
}

// The strict comparison lets the earlier counter win a tie: with 3 in rStats[14] and 5 in both
// rStats[20] and rStats[22], the result is curio 19. Counters that are all zero leave -1, which
// the caller must test before using it as an index.
int32_t CreditsEnv::FindFavouriteCurio(const SaveSlotRecord& record) {
    int32_t winner = -1;
    uint32_t best = 0;
    // Counter k names curio k - 1; the last counter (26) would name curio 25, past the table: stop at 24.
    for (int32_t counter = kFirstCurioCounter; counter <= kCurioRows; ++counter) {
        const uint32_t value = record.rStats[counter];
        if (value > best) {
            best = value;
            winner = counter - 1;
        }
    }
    return winner;
}

// Places a line at an offset from the scroll root, so moving the root moves the whole roll. A
// boxWidth of 0 leaves the text box at its defaults. The line starts hidden and is shown by the
// culling pass in Update. The caller may adjust the returned component further, as the statistics
// do with its spacing.
qzTextComponent* CreditsEnv::AddLine(const char* text, uint32_t colour, uint32_t alignment, float x, float y,
                                     float depth, float boxWidth) {
    qzTextBox box;
    if (boxWidth > 0.0f) {
        box.type = 1;
        box.width = boxWidth;
    }
    qzTextComponent* line = new qzTextComponent();
    line->Setup(qzRenderPass::Get(qzRenderPass::kPass_World), kFont, text ? text : "", colour, alignment,
                qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, box);
    line->m_renderObject.m_depthBias = depth;
    line->SetParent(&m_scrollRoot, qzRenderComponent::kSync_Position);
    line->StoreOffset(qzVec3(x, y, 0.0f));
    line->SetVisible(false);
    AddComponent(line, true);
    return line;
}

qzTextComponent* CreditsEnv::FindLine(const char* text) const {
    qzTextComponent* found = nullptr;
    GetComponents().ForEach([&](qzComponent* component) {
        // ForEach runs on after a match, so this test is what keeps the first matching line as the
        // result.
        if (found || !component->IsType(qzTextComponent::StaticTypeId())) return;
        auto* line = static_cast<qzTextComponent*>(component);
        const char* shown = line->m_renderObject.GetText();
        if (shown && strcmp(shown, text) == 0) found = line;
    });
    return found;
}

// Deletes up to 30 components of each of the two types. DeleteComponent takes a type, not a
// pointer, so FindComponent looks first and the loop stops when it meets the skip prompt's own
// text, which must survive. Clearing m_pulseLine keeps Update from following a deleted line.
void CreditsEnv::ClearLines() {
    for (uint32_t type : {qzTextComponent::StaticTypeId(), qzAnimComponent::StaticTypeId()}) {
        for (int32_t i = 0; i < 30; ++i) {
            qzComponent* found = FindComponent(type);
            if (!found || found == static_cast<qzComponent*>(m_skipPrompt.GetText())) break;
            DeleteComponent(type);
        }
    }
    m_pulseLine = nullptr;
}

// Closes an unfinished two-column block by moving the cursor below its longer side. With 3 lines
// on the left and 1 on the right it drops 3 * 1.6 = 4.8, and both columns start again at the
// cursor.
void CreditsEnv::Flush() {
    const int32_t larger = m_leftCount > m_rightCount ? m_leftCount : m_rightCount;
    if (larger > 0) m_cursorY -= kLineStep * float(larger);
    m_leftCount = m_rightCount = 0;
    m_leftOffset = m_rightOffset = 0.0f;
}

// Resets the layout state and places the rows that pass the platform and version filters. A
// skipped row leaves the cursor, the columns and m_fullWidth as they were, so it adds no gap.
void CreditsEnv::BuildLines() {
    ClearLines();
    m_cursorY = 0.0f;
    m_leftCount = m_rightCount = 0;
    m_leftOffset = m_rightOffset = 0.0f;
    m_fullWidth = false;
    for (; m_nextRow < m_rowCount; ++m_nextRow) {
        const uint32_t row = m_nextRow;
        const char* platform = Cell(row, m_rColumns[kCol_Platform]);
        if (IsPresent(platform) && IsExcludedPlatform(platform)) continue;
        const char* version = Cell(row, m_rColumns[kCol_Version]);
        if (IsPresent(version) && !VersionAllows(version, m_campaign)) continue;
        LayOutRow(row);
    }
}

// A row may hold a break or the statistics, a text and a picture, handled in that order, and the
// cursor moves on at the end. m_fullWidth carries over between rows: a "pbreak" after a full-width
// line drops 12.8 and then a further 1.6.
void CreditsEnv::LayOutRow(uint32_t row) {
    const char* format = Cell(row, m_rColumns[kCol_Format]);
    if (!format) format = "";  // a lax table's empty cell: plain text
    if (strcmp(format, "pbreak") == 0) {
        m_cursorY -= kPageBreak;
        Flush();
    } else if (strcmp(format, "lbreak") == 0) {
        Flush();
        m_fullWidth = true;
    } else if (strcmp(format, "l2break") == 0) {
        m_cursorY -= kHalfPageBreak;
        Flush();
    } else if (strcmp(format, "stats") == 0) {
        LayOutStatistics();
    }

    const char* localize = Cell(row, m_rColumns[kCol_Localize]);
    const bool localized = localize && strcmp(localize, "y") == 0;
    const char* text = Cell(row, localized ? m_languageColumn : m_englishColumn);
    // Unlike in the other cells, error kind 2 does not hide a text: it is laid out like any other,
    // and just a null or empty text adds no line.
    if (IsPresent(text) || (text && qzStringTableFormat::GetErrorKind(text) == 2)) {
        uint32_t colour = kWhite;
        float depth = kPlainDepth;
        if (strcmp(format, "title") == 0 || strcmp(format, "h1") == 0) {
            colour = m_headingColour;
            depth = kHeadingDepth;
        } else if (strcmp(format, "c") == 0 || strcmp(format, "th") == 0) {
            colour = kPlainColour;
            depth = kHeadingDepth;
        }
        const char* column = Cell(row, m_rColumns[kCol_Column]);
        float bx = 0.0f, by = 0.0f;
        // A null column cell ends any open two-column block first. In the two branches below, each
        // side keeps its own offset from the cursor, so its lines stack without moving the cursor:
        // the second left line sits 1.6 below the first.
        if (!column) {
            Flush();
            m_fullWidth = true;
        } else if (strcmp(column, "1") == 0) {
            ++m_leftCount;
            m_fullWidth = false;
            bx = kLeftX;
            by = m_leftOffset;
            m_leftOffset -= kLineStep;
        } else if (strcmp(column, "2") == 0) {
            ++m_rightCount;
            m_fullWidth = false;
            bx = kRightX;
            by = m_rightOffset;
            m_rightOffset -= kLineStep;
        } else {
            m_fullWidth = true;
        }
        qzTextComponent* line = AddLine(text, colour, kCreditsEnvCentred, bx, m_cursorY + by, depth);
        // The last "th" line becomes the closing line. Update ends the scroll by its position, so
        // a table with no such row scrolls on until the player skips.
        if (strcmp(format, "th") == 0) m_pulseLine = line;
    }

    const char* bank = Cell(row, m_rColumns[kCol_AnimRes]);
    const char* sequence = Cell(row, m_rColumns[kCol_AnimSeq]);
    if (IsPresent(bank) && IsPresent(sequence)) {
        qzAnimComponent* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        anim->SetAnb(bank);
        anim->Play(sequence, -1, 1.0f);
        // Pictures are centred at the cursor. The armor bank is lowered by 0.2 in any language;
        // the 0.3 for Kanji applies to the other banks.
        float y = m_cursorY;
        if (strcmp(bank, "HUD/spqArmor.anb") == 0) y -= kArmorLift;
        else if (qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji) y -= kKanjiLift;
        anim->SetParent(&m_scrollRoot, qzRenderComponent::kSync_Position);
        anim->StoreOffset(qzVec3(0.0f, y, 0.0f));
        anim->GetSprite().m_depthBias = kAnimDepth;
        AddComponent(anim, true);
        m_fullWidth = true;
    }

    // A two-column block closes as soon as both sides hold the same number of lines. Rows in the
    // order 1, 2 drop the cursor 1.6 per pair; the order 1, 1, 2, 2 drops it 3.2 once, after the
    // fourth row. While the sides differ, m_fullWidth is false and the cursor stays, so the other
    // side can start at the same height.
    if (m_leftCount != 0 && m_leftCount == m_rightCount) {
        m_cursorY -= kLineStep * float(m_leftCount);
        m_leftCount = m_rightCount = 0;
        m_leftOffset = m_rightOffset = 0.0f;
        m_fullWidth = true;
    } else if (m_fullWidth) {
        m_cursorY -= kLineStep;
    }
}

// Lays out the statistics straight from the save record, moving m_cursorY itself, so the rows
// after "stats" continue below them. The local add places text at the current cursor without
// advancing it, which lets the four cells of a table row share one height.
void CreditsEnv::LayOutStatistics() {
    const SaveSlotRecord& record = Record();
    char text[kFormatSize];
    auto add = [&](const char* line, uint32_t colour, uint32_t alignment, float x, float boxWidth = 0.0f) {
        qzTextComponent* t = AddLine(line, colour, alignment, x, m_cursorY, 0.0f, boxWidth);
        t->m_renderObject.m_extraSpacing = kStatsSpacing;
        return t;
    };
    // Taken before the cursor moves. Update slows the roll once this mark reaches world y 0, which
    // is when the top of the statistics is at -8.
    m_slowDownMark = m_cursorY + kSlowDownLead;
    m_cursorY -= 2.0f * kLineStep;
    const char* titleKey = m_campaign == uint32_t(kReaper) ? "credits_stats_title_spq" : "credits_stats_title";
    qzLocalizedFormat::Format(text, sizeof(text), record.uGameCompleteCount > 0 ? "%s +" : "%s", titleKey,
                              {Menu(titleKey)});
    add(text, m_headingColour, kCreditsEnvCentred, 0.0f);
    m_cursorY -= kLineStep;

    add(Menu("credits_stats_stage"), kHeaderColour, kLeftEnd, -18.0f);
    add(Menu("credits_stats_deaths"), kHeaderColour, kRightEnd, 2.0f);
    add(Menu("credits_stats_haul"), kHeaderColour, kRightEnd, 11.0f);
    add(Menu("credits_stats_time"), kHeaderColour, kRightEnd, 18.0f);
    m_cursorY -= 2.0f * kLineStep;

    // The order table decides the sequence of stages, and a -1 entry is skipped. The stage number
    // indexes the record's arrays directly, while the display key wants it one higher.
    const int32_t* order = kStageOrder[m_campaign == uint32_t(kReaper) ? 1 : 0];
    for (int32_t i = 0; i < 13; ++i) {
        const int32_t stage = order[i];
        if (stage < 0) continue;
        const uint32_t colour = (i % 2) ? kOddRowColour : kWhite;
        qzTextComponent* name =
            add(Menu(LevelMapStageTable::GetStageDisplayKey(stage + 1, m_campaign)), colour, kLeftWrapped, -18.0f, kStageNameBox);
        // Updated at once so that GetLineCount below can tell whether the name wrapped in its
        // 12-unit box. A wrapped name gets one extra line step, so the next stage doesn't overlap
        // it.
        name->Update(0.0f);
        snprintf(text, sizeof(text), "%u", record.rStageDeaths[stage]);
        add(text, colour, kRightEnd, 2.0f);
        snprintf(text, sizeof(text), "%u", record.rStageMoney[stage]);
        add(text, colour, kRightEnd, 11.0f);
        FormatTime(record.rStageTimes[stage], text, sizeof(text));
        add(text, colour, kRightEnd, 18.0f);
        m_cursorY -= kLineStep;
        if (name->GetLineCount() > 1) m_cursorY -= kLineStep;
    }
    m_cursorY -= 2.0f * kLineStep;

    if (m_campaign == uint32_t(kReaper)) {
        const int32_t curio = FindFavouriteCurio(record);
        if (curio < 0) {
            snprintf(text, sizeof(text), "%s %s", Menu("credits_stats_favoriteCurio"), Menu("credits_stats_favoriteNone"));
        } else {
            const ItemDefine& item = ItemDefines::Get(kRelicSlots[curio].itemType);
            // The last curio, 24, takes frame 1 without its upgrade level being read; the others
            // take it only with a level above 0. The <b> tag then sets that frame inside the text
            // line.
            const int32_t frame = curio == kCurioRows - 1 || record.rSubWeaponUpgradeLevel[curio] > 0 ? 1 : 0;
            snprintf(text, sizeof(text), "%s <b rate=0.0 anim=%s seq=%s frame=%i x=0.9 y=0.8></b>",
                     Menu("credits_stats_favoriteCurio"), item.bank, item.sequence, frame);
        }
        add(text, kWhite, kCreditsEnvCentred, 0.0f)->Update(0.0f);
        m_cursorY -= 2.0f * kLineStep;
    }

    const char* key = "credits_stats_totaldeaths";
    qzLocalizedFormat::Format(text, sizeof(text), Menu(key), key, {uint64_t(record.uDeathCount)});
    add(text, kWhite, kCreditsEnvCentred, 0.0f);
    m_cursorY -= 2.0f * kLineStep;
    key = "credits_stats_totalhaul";
    qzLocalizedFormat::Format(text, sizeof(text), Menu(key), key, {record.rStats[1]});
    add(text, kWhite, kCreditsEnvCentred, 0.0f);
    m_cursorY -= 2.0f * kLineStep;
    key = "credits_stats_totallost";
    qzLocalizedFormat::Format(text, sizeof(text), Menu(key), key, {record.uMoneyLost});
    add(text, kWhite, kCreditsEnvCentred, 0.0f);
    m_cursorY -= 2.0f * kLineStep;
    key = "credits_stats_totaltime";
    // Both limits are applied before the casts, as in FormatTime: a negative or NaN play time
    // becomes 0 and the hours stop at 999. The three numbers go separately into the localized
    // format.
    const double play = record.fPlayTime > 0.0 ? record.fPlayTime : 0.0;
    double hours = std::trunc(play / 3600.0);
    if (hours > double(kHoursLimit)) hours = double(kHoursLimit);
    qzLocalizedFormat::Format(text, sizeof(text), Menu(key), key,
                              {int32_t(hours), int32_t(std::fmod(play / 60.0, 60.0)), int32_t(std::fmod(play, 60.0))});
    add(text, kWhite, kCreditsEnvCentred, 0.0f);
    m_cursorY -= 2.0f * kLineStep;
    key = "credits_stats_totalcompletion";
    // The cast drops the fraction, so 99.9 percent shows as 99; 100 appears only when the
    // completion really reaches it.
    qzLocalizedFormat::Format(text, sizeof(text), Menu(key), key, {int32_t(record.GetCompletion() * 100.0f)});
    add(text, kWhite, kCreditsEnvCentred, 0.0f);
    m_cursorY -= kLineStep;
}

// Tests the record once, from the constructor, so the awards don't depend on the player watching
// the roll to its end. Most of the conditions ignore the campaign and unlock their whole list of
// indices together.
void CreditsEnv::AwardAchievements() {
    const SaveSlotRecord& r = Record();
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    auto unlock = [&](std::initializer_list<uint32_t> indices) {
        for (uint32_t index : indices) queue->UnlockAchievement(index, 0.0f);
    };
    if (r.fPlayTime <= 5400.0) unlock({31, 53, 71});
    if (r.uSubWeaponCollected == 0) unlock({30});
    if (r.uGameCompleteCount > 0) unlock({8, 48, 68});
    // 0x7fe covers bits 1 to 10 and 0x3fe bits 1 to 9, so meeting the first condition also meets
    // the second. Bit 0 is ignored in both.
    if ((r.uCheckPointBreakAll & 0x7fe) == 0x7fe) unlock({17, 54});
    if ((r.uCheckPointBreakAll & 0x3fe) == 0x3fe) unlock({72});
    if (r.uMoneySpent == 0) unlock({15});
    if (r.uMoneySpent == 0 && r.uCoinCollectables >= CountBloodSkulls(r)) unlock({51});
    if (r.uDeathPitCount == 0) unlock({16});
    if (r.uDeathCount == 0 && r.uDeathScreenCount == 0) unlock({14});
    if (m_campaign == 1) {
        bool anyPart = false;
        for (const BombPartRow& part : PlagueBombManager::kBombPartTable) {
            // Parts whose unlock stage is -1 don't count, so owning one of them doesn't spoil the
            // award below.
            if (PlagueBombManager::UnlockStage(part) != -1 && PlagueBombManager::HasPart(part.m_itemType, r)) anyPart = true;
        }
        if (!anyPart && r.uArmorCollected < 2) unlock({52});
        if (r.rStats[7] == 0) unlock({63});
    }
    if (m_campaign == uint32_t(kReaper)) {
        if (r.uPlayerHealthUpgrade == 0 && r.uPlayerMagicUpgrade == 0) unlock({69});
        if (r.uPlayerMoney >= 60000 && r.rStats[10] <= 1 && r.uMapActionState == 0 && r.uGameCompleteCount == 0) unlock({76});
    }
    unlock({0, 45, 65, 85});
}

// Adds the scenery for the campaign: locket, tower and stars for 2, nothing for 3, and a particle
// sky for 0 and 1. The sprites are not parented to the scroll root, so they stay in place while
// the lines pass.
void CreditsEnv::Decorate() {
    if (m_campaign == uint32_t(kReaper)) {
        qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_World);
        m_locket = new qzAnimComponent(pass);
        const char* bank = BodySwap::RemapAnimBankPath(0, kLocketBank);
        qzTexture* palette = nullptr;
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            palette = palettes->GetPalette(PlayerUtil::GetPlayerPaletteId(true, 0, uint32_t(kReaper), Record().uPlayerArmor), true);
        }
        // Falls back to the plain bank when the remap gives null; without a palette manager the
        // palette stays null.
        m_locket->SetAnb(bank ? bank : kLocketBank, palette);
        m_locket->Play("locketSit", -1, 1.0f);
        m_locket->m_position = qzVec3(12.8f, -10.4f, 10.0f);
        m_locket->m_scale = qzVec3(-1.0f, 1.0f, 1.0f);
        m_locket->GetSprite().m_depthBias = 7.0f;
        AddComponent(m_locket, true);
        m_tower = new qzAnimComponent(pass);
        m_tower->SetAnb("menus/creditsTower.anb");
        m_tower->Play("Default", -1, 1.0f);
        m_tower->m_position = qzVec3(14.4f, -13.6f, 12.0f);
        m_tower->GetSprite().m_depthBias = 10.0f;
        AddComponent(m_tower, true);
        for (int32_t i = 0; i < kStarCount; ++i) {
            qzAnimComponent* star = new qzAnimComponent(pass);
            star->SetAnb("levels/tilesets/dream_sequence/animatedTiles/stars.anb");
            star->Play("credits", -1, 0.0f);
            const int32_t frame = RandomNonNegative() % 12;
            star->SetFrame(uint32_t(frame));
            star->m_position = StarPosition(i);
            const float depth = qzRandomRange(0.0f, 8.0f);
            star->GetSprite().m_depthBias = 10.0f + depth;
            // The random mode decides how UpdateStars treats the star. With its timer at 0, the
            // star draws a new mode on the first update that has a positive dt.
            m_starModes[i] = RandomNonNegative() % 100;
            m_starTimers[i] = 0.0f;
            AddComponent(star, true);
            m_stars[i] = star;
        }
        return;
    }
    if (m_campaign == uint32_t(kCrowned)) return;
    ParticleSpawn::CreditsSky(this, m_campaign == 1, m_emitters);
}

// Each star keeps its mode until its timer falls below 0, then draws a new one from 0 to 99. Modes
// 31 to 49 animate slowly for 1 to 3 seconds, and 41 to 49 also move the star when they end. Modes
// 51 to 54 hide it, and 71 to 79 give it a new depth and place. Outside 31 to 49 the star holds
// still for 2 to 10 seconds.
void CreditsEnv::UpdateStars(float dt) {
    for (int32_t i = 0; i < kStarCount; ++i) {
        qzAnimComponent* star = m_stars[i];
        if (!star) continue;
        star->SetVisible(!(m_starModes[i] >= 51 && m_starModes[i] <= 54));
        m_starTimers[i] -= dt;
        if (m_starTimers[i] >= 0.0f) continue;
        if (m_starModes[i] >= 41 && m_starModes[i] <= 49) star->m_position = StarPosition(i);
        // Speed 0 stops an animation left running by the old mode; the new mode may start it again
        // below.
        star->Restart(star->GetLoopsLeft(), 0.0f);
        m_starModes[i] = RandomNonNegative() % 100;
        const float u = qzRandomRange(0.0f, 1.0f);
        m_starTimers[i] = u * 8.0f + 2.0f;
        if (m_starModes[i] >= 71 && m_starModes[i] <= 79) {
            const float depth = qzRandomRange(10.0f, 18.0f);
            star->GetSprite().m_depthBias = depth;
            star->m_position = StarPosition(i);
        }
        if (m_starModes[i] >= 31 && m_starModes[i] <= 49) {
            m_starTimers[i] = qzRandomRange(1.0f, 3.0f);
            const float speed = qzRandomRange(0.1f, 0.3f);
            star->Restart(star->GetLoopsLeft(), speed);
        }
    }
}

void CreditsEnv::SpawnTrumpeters() {
    // The hold phase calls this on each update past the trumpeter time, so the flag keeps it to
    // one group.
    if (m_trumpetersSpawned) return;
    m_trumpetersSpawned = true;
    KingTrumpeters::SpawnGroup(this, m_trumpeters);
}

void CreditsEnv::RequestExit() {
    // Update can ask again on each frame after the finish time or a skip; the requests that come
    // while a state change is pending are dropped, so the transition isn't replaced.
    if (qzWorldManager::IsStatePending()) return;
    auto* out = new qzTransitionEffect(kExitOutType, kExitOutTime, 0.0f);
    out->SetHold(kExitOutHold);
    auto* in = new qzTransitionEffect(kExitInType, kExitInTime, 0.0f);
    qzWorldManager::SetTransition(out, in,
                                  m_campaign == uint32_t(kReaper) ? GAMESTATE_CINEMA_ENDING_LOCKET : GAMESTATE_CINEMA_ENDING_CAMPFIRE_POST);
}

// Two clocks run here. dt drives the stars and the components, while step, 12 times longer with a
// button held, drives the phases, the scroll and the skip delay. Fast-forward thus speeds up the
// roll but not the animations.
void CreditsEnv::Update(float dt) {
    float step = dt;
    if (qzInput::Exists()) {
        if (const qzController* pad = qzInput::Get()->GetPlayerController(0)) {
            // Held, not only pressed: holding the button runs the roll faster.
            for (const char* button : {"buttonA", "buttonB", "buttonC"}) {
                if (pad->GetActionHeldByName(button) != 0.0f) {
                    step = dt * kSpeedUp;
                    break;
                }
            }
        }
    }
    if (m_campaign == uint32_t(kReaper)) UpdateStars(dt);
    GetComponents().ForEach([this](qzComponent* component) {
        if (!component->IsType(qzTextComponent::StaticTypeId())) return;
        auto* line = static_cast<qzTextComponent*>(component);
        const float c = m_scrollRoot.m_position.y + line->m_localOffset.y;
        line->SetVisible(c > -kCullDistance && c < kCullDistance);
    });
    qzEnv::Update(dt);
    m_totalTime += step;
    switch (m_phase) {
    case kPhase_Hold:
        m_phaseTime += step;
        // Tested before the phase changes, so a long step that passes both 1.5 and 4.75 at once
        // still spawns the group.
        if (m_phaseTime > kTrumpeterTime && m_campaign == uint32_t(kCrowned)) SpawnTrumpeters();
        if (m_phaseTime > kHoldTime) m_phase = kPhase_Scroll;
        break;
    case kPhase_Scroll: {
        // A held button also forces the fast speed: 12 * 2.5 gives 30 units a second, even over
        // the statistics.
        const float speed = (m_slowDownMark + m_scrollRoot.m_position.y < 0.0f || step != dt) ? kFastSpeed : kSlowSpeed;
        m_scrollRoot.m_position.y += step * speed;
        if (m_pulseLine && m_scrollRoot.m_position.y + m_pulseLine->m_localOffset.y >= kPulseLineEnd) {
            m_phase = kPhase_Finish;
            m_phaseTime = 0.0f;
        }
        break;
    }
    default:
        m_phaseTime += step;
        if (m_nextRow < m_rowCount) break;
        if (m_pulseLine) {
            // Walks the index up and down the five pulse colours, 0.1 seconds a step. Stepping
            // past either end puts it back on the last valid entry, turns the direction and holds
            // there, 0.5 seconds at the low end and a sixth of a second at the high one. The
            // correction must come before the index is used on kPulseColours below.
            m_pulseTimer -= step;
            if (m_pulseTimer <= 0.0f) {
                m_pulseIndex += m_pulseStep;
                m_pulseTimer = kPulseStepTime;
                if (m_pulseIndex < 0) {
                    m_pulseIndex = 0;
                    m_pulseStep = 1;
                    m_pulseTimer = kPulseLowHold;
                } else if (m_pulseIndex > 4) {
                    m_pulseIndex = 4;
                    m_pulseStep = -1;
                    m_pulseTimer = kPulseHighHold;
                }
            }
            m_pulseLine->SetColour(kPulseColours[m_pulseIndex]);
        }
        if (m_phaseTime >= kFinishTime) RequestExit();
        break;
    }
    // The delay counts roll time, so a held button shortens it. The request is tested against the
    // same limit, so one made too early doesn't end the scene before then.
    m_skipPrompt.m_enabled = m_totalTime > kSkipDelay;
    if (m_skipPrompt.m_skipRequested && m_totalTime > kSkipDelay) RequestExit();
}
