/*
 * Shows global play statistics as a scrollable table of texts, switched between a totals page and
 * an averages page from the first pad. Build reads the statistics, formats them and fills
 * m_display, leaving each text hidden; Update then ticks the display, shows the texts near the
 * middle of the screen and moves the scroll root they hang from. A page switch deletes the display
 * and runs Build again, so m_page has to change first and no text pointer may be kept across it.
 * Because the display is not one of the env's components, it is ticked and deleted by hand here.
 */
#include "cinema/CreditsStatsEnv.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/ConfirmButtons.h"
#include "save/SaveManager.h"
#include "tables/LevelMapStageTable.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzRenderPass.h"
#include "qzSteamStats.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kTitleColour = 0xFFFCC038u;
constexpr uint32_t kCentred = 20, kLeft = 17, kRight = 18, kLabelFlags = 81;
constexpr float kLabelBoxWidth = 12.0f;
constexpr float kCountStep = 1.6f;
constexpr float kHeaderY = -8.0f, kTitleY = -6.4f;
constexpr float kTotalsGap = 3.2f;
constexpr int32_t kCreditsStatsEnvReaper = 2;
constexpr size_t kTextSize = 256;
constexpr float kStepPerHeld = 4.0f;

void ClearToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xFF000000u);
    clear->m_clearColourFlag = 1;
}

qzController* FirstPlayerController() {
    if (!qzInput::Exists()) return nullptr;
    return qzInput::Get()->GetPlayerController(0);
}

// An action the pad does not know has a negative index and counts as not held, so the down time is
// not asked for it.
bool Held(const qzController* pad, const char* action) {
    const int32_t index = pad->GetActionIndex(action);
    return index >= 0 && pad->GetActionDownTime(index) != 0.0f;
}

// Whole-game rows are read with suffix -1, per-stage rows with the stage's index counted from 0.
int64_t Stat(uint32_t row, int32_t suffix) { return qzSteamStats::GetGlobalInt64(row, suffix); }
}  // namespace

CreditsStatsEnv::CreditsStatsEnv() {
    // If the string table is missing it stays unbound, and Build then shows the keys themselves as
    // text.
    if (qzFileReader::IsInData(kStrings)) m_strings.Bind(kStrings);
    // Has to exist before Build, which parents each text to it.
    m_scrollRoot = new qzTransformComponent();
    AddComponent(m_scrollRoot, false);
    ClearToBlack();
    Build();
    qzSteamStats::RequestGlobalStats(1);
}

CreditsStatsEnv::~CreditsStatsEnv() {
    ClearToBlack();
    // The texts are parented to the scroll root, so they are destroyed before it.
    delete m_display;
    RemoveComponent(m_scrollRoot);
    delete m_scrollRoot;
}

// Minutes and seconds are remainders, so 3725.9 s gives "1:02:05". Only the hours are capped:
// 4000000 s is 1111 hours and shows "999:06:40". The cap is tested on the double, because
// converting a value too large for uint32_t would be undefined.
void CreditsStatsEnv::FormatTime(double seconds, char* out, size_t size) {
    const double hours = std::trunc(seconds / 3600.0);
    const uint32_t shownHours = hours > double(kMaxHours) ? kMaxHours : uint32_t(hours);
    snprintf(out, size, "%i:%02i:%02i", int32_t(shownHours), int32_t(std::fmod(seconds / 60.0, 60.0)),
             int32_t(std::fmod(seconds, 60.0)));
}

// Stores the position as an offset from the scroll root, so moving the root moves the whole table.
// A box width of 0 leaves the default text box. The text stays hidden until Update has checked its
// height.
qzTextComponent* CreditsStatsEnv::AddText(const char* text, float x, float y, uint32_t alignment, uint32_t colour,
                                          float boxWidth) {
    qzTextComponent* component = new qzTextComponent();
    const qzTextBox box = boxWidth > 0.0f ? qzTextBox{1, boxWidth, 0.0f, 0.0f} : qzTextBox{};
    component->Setup(qzRenderPass::Get(qzRenderPass::kPass_World), kFont, text ? text : "", colour, alignment,
                     qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, box);
    component->StoreOffset(qzVec3(x, y, 0.0f));
    component->SetParent(m_scrollRoot, qzRenderComponent::kSync_Position);
    component->SetVisible(false);
    m_display->AddComponent(component, true);
    return component;
}

const qzTextComponent* CreditsStatsEnv::FindText(const char* text) const {
    if (!m_display) return nullptr;
    for (const qzListNode<qzComponent>* node = m_display->GetComponents().GetHead(); node; node = node->next) {
        // The cast holds because AddText is the one place that puts components into the display,
        // and it adds texts.
        const qzTextComponent* component = static_cast<const qzTextComponent*>(node->owner);
        const char* shown = component->m_renderObject.GetText();
        if (shown && strcmp(shown, text) == 0) return component;
    }
    return nullptr;
}

void CreditsStatsEnv::Build() {
    m_display = new qzObject();
    // Falls back to the key when the table is unbound or lacks the entry, so the result is not
    // null for a non-null key.
    auto menu = [this](const char* key) {
        const char* text = m_strings.IsBound() ? m_strings.Get(key) : nullptr;
        return text ? text : key;
    };
    int64_t divisor = Stat(kStat_Started, -1);
    // With no started games on record the averages divide by 1 instead of 0.
    if (divisor <= 0) divisor = 1;
    // One set of formulas serves both pages: 250 deaths over 100 games show as 250 with d = 1 and
    // as 2 with d = 100, since the division drops the fraction.
    const int64_t d = m_page == kPage_Averages ? divisor : 1;
    char text[kTextSize];
    AddText(m_page == kPage_Averages ? "Average!" : "Totals!", 0.0f, 0.0f, kCentred, kTitleColour);
    snprintf(text, sizeof(text), "Started game count %lli", static_cast<long long>(Stat(kStat_Started, -1) / d));
    AddText(text, 0.0f, -kCountStep, kCentred);
    snprintf(text, sizeof(text), "New game count %lli", static_cast<long long>(Stat(kStat_NewGames, -1) / d));
    AddText(text, 0.0f, -2.0f * kCountStep, kCentred);
    snprintf(text, sizeof(text), "Giga Killed count %lli", static_cast<long long>(Stat(kStat_GigaDeath, -1) / d));
    AddText(text, 0.0f, -3.0f * kCountStep, kCentred);
    AddText(menu("credits_stats_title"), 0.0f, kTitleY, kCentred, kTitleColour);
    AddText(menu("credits_stats_stage"), -18.0f, kHeaderY, kLeft);
    AddText("Complete\nCount", -8.0f, kHeaderY, kLeft);
    AddText(menu("credits_stats_deaths"), 4.0f, kHeaderY, kRight);
    AddText(menu("credits_stats_haul"), 11.0f, kHeaderY, kRight);
    AddText(menu("credits_stats_time"), 18.0f, kHeaderY, kRight);

    const uint32_t type = SaveManager::Exists() ? SaveManager::Get()->GetActiveRecord().uPlayerType : 0;
    uint64_t deathsTotal = 0, haulTotal = 0;
    double timeTotal = 0.0;
    float y = kFirstRowY;
    for (uint32_t i = 0; i < kStageRows; ++i) {
        const int32_t suffix = int32_t(i);
        // Stage keys count from 1 while the statistics suffix counts from 0, hence the + 1 here
        // and not in the reads below.
        qzTextComponent* label = AddText(menu(LevelMapStageTable::GetStageDisplayKey(int32_t(i) + 1, type)), -18.0f, y,
                                         kLabelFlags, 0xFFFFFFFFu, kLabelBoxWidth);
        // Comes before GetLineCount at the end of the loop, which decides how much height this row
        // takes.
        label->Update(0.0f);
        const uint64_t completed = uint64_t(Stat(kStat_StageCompleted, suffix) / d);
        const uint64_t deaths = uint64_t(Stat(kStat_StageDeaths, suffix) / d);
        const uint64_t haul = uint64_t(Stat(kStat_StageHaul, suffix) / d);
        const double time = qzSteamStats::GetGlobalDouble(kStat_StageTime, suffix);
        snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(completed));
        AddText(text, -2.0f, y, kRight);
        snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(deaths));
        AddText(text, 2.0f, y, kRight);
        snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(haul));
        AddText(text, 11.0f, y, kRight);
        FormatTime(time, text, sizeof(text));
        AddText(text, 18.0f, y, kRight);
        // The totals add the figures as the rows show them, after the division, so they match the
        // columns above.
        deathsTotal += deaths;
        haulTotal += haul;
        timeTotal += time;
        y -= kRowStep;
        // A wrapped stage name takes one extra step, putting the next row 3.2 lower instead of
        // 1.6.
        if (label->GetLineCount() > 1) y -= kRowStep;
    }
    float totalY = y - kTotalsGap;
    qzLocalizedFormat::Format(text, sizeof(text), menu("credits_stats_totaldeaths"), "credits_stats_totaldeaths", {deathsTotal});
    AddText(text, 0.0f, totalY, kCentred);
    totalY -= kTotalsGap;
    qzLocalizedFormat::Format(text, sizeof(text), menu("credits_stats_totalhaul"), "credits_stats_totalhaul", {haulTotal});
    AddText(text, 0.0f, totalY, kCentred);
    totalY -= kTotalsGap;
    const double hours = std::trunc(timeTotal / 3600.0);
    qzLocalizedFormat::Format(text, sizeof(text), menu("credits_stats_totaltime"), "credits_stats_totaltime",
                              {int32_t(hours > double(INT32_MAX) ? INT32_MAX : hours), int32_t(std::fmod(timeTotal / 60.0, 60.0)),
                               int32_t(std::fmod(timeTotal, 60.0))});
    AddText(text, 0.0f, totalY, kCentred);
}

void CreditsStatsEnv::Update(float dt) {
    const qzController* pad = FirstPlayerController();
    float step = dt;
    float direction = 0.0f;
    // Each held direction multiplies the step by 4. With both held, down sets the direction and
    // the step is 16 dt.
    if (pad && Held(pad, "up")) {
        direction = 1.0f;
        step *= kStepPerHeld;
    }
    if (pad && Held(pad, "down")) {
        direction = -1.0f;
        step *= kStepPerHeld;
    }
    if (pad && pad->GetActionValueByName(ConfirmButtons::GetConfirmButtonName()) != 0.0f) {
        m_page = (m_page + 1) % 2;
        // Scrolls back to the top, as the new page is laid out from there.
        m_scrollRoot->m_position = qzVec3(0.0f, 0.0f, 0.0f);
        delete m_display;
        m_display = nullptr;
        Build();
    }
    m_display->UpdateComponents(dt);
    for (const qzListNode<qzComponent>* node = m_display->GetComponents().GetHead(); node; node = node->next) {
        qzTextComponent* text = static_cast<qzTextComponent*>(node->owner);
        qzVec3 offset;
        text->LoadOffset(offset);
        // With twelve one-line rows the first total sits at -33.6, so it appears once the root has
        // risen more than 13.6.
        const float shownY = offset.y + m_scrollRoot->m_position.y;
        text->SetVisible(shownY > -kVisibleLimit && shownY < kVisibleLimit);
    }
    qzEnv::Update(step);
    // Holding down raises the root by 48 units a second, 0.8 a frame at 60 frames a second. The
    // move comes after the visibility test, which therefore sees it one frame later.
    m_scrollRoot->m_position.y += -direction * kScrollRate * step;
}
