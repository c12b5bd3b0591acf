/*
 * Connects achievement unlocks to the global save block and the on-screen notification queue.
 * Setup gives the queue the achievement table and four callbacks, and registers the stat rows. An
 * unlock sets its flag in the save block first, then either requests a save at once or pushes a
 * toast. The toast builds its caption and frame in Init, and UpdateNotification keeps the text
 * hidden until the frame has opened.
 */
#include "save/Achievements.h"

#include <cstdio>

#include "media/OptionalAsset.h"
#include "save/AchievementTable.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "steam/qzSteamUserStats.h"
#include "hud/TiledRectAnim.h"
#include "qzLocalizedStringTable.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

// One index addresses both kRows and the saved unlock flags, with kCount as the only bound
// checked, so a table of another length must not compile.
static_assert(sizeof(AchievementTable::kRows) / sizeof(AchievementTable::kRows[0]) == Achievements::kCount);

namespace {
// The last number in each row equals its position, 0 to 8. Extra rows fail to compile, but missing
// ones would leave zeroed entries at the end with no error.
constexpr qzSteamStatRow kStatRows[Achievements::kStatCount] = {
    {"Version", kStatType_Int, 0, 0},
    {"Started", kStatType_Int, 0, 1},
    {"NewGames", kStatType_Int, 0, 2},
    {"StageComplete", kStatType_Int, 0, 3},
    {"GigaDeath", kStatType_Int, 0, 4},
    {"StageCompletedCount", kStatType_Int, 12, 5},
    {"StageTime", kStatType_Float, 12, 6},
    {"StageHaul", kStatType_Int, 12, 7},
    {"StageDeaths", kStatType_Int, 12, 8},
};
}  // namespace

const qzAchievementRow* Achievements::GetTable() { return AchievementTable::kRows; }

const qzSteamStatRow* Achievements::GetStatTable() { return kStatRows; }

void Achievements::Setup() {
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    queue->SetTable(AchievementTable::kRows, kCount);
    queue->m_notify = OnUnlocked;
    queue->m_isUnlocked = IsUnlocked;
    queue->m_gate = AppliesToCurrentCampaign;
    queue->m_drained = RequestSave;
    qzSteamStats::Setup(kStatRows, kStatCount);
}

// A row applies only if its group equals the active record's uPlayerType. Groups above
// kAchievementGroup_Crowned are refused even when the numbers match.
bool Achievements::AppliesToCurrentCampaign(uint32_t index) {
    if (index >= kCount) return false;
    const uint32_t hero = SaveManager::Get()->GetActiveRecord().uPlayerType;
    const uint32_t group = AchievementTable::kRows[index].campaignGroup;
    return group <= kAchievementGroup_Crowned && group == hero;
}

bool Achievements::IsUnlocked(uint32_t index) {
    return index < kCount && SaveData::GetGlobalBlock().uAchievementUnlocked[index] != 0;
}

void Achievements::OnUnlocked(uint32_t index, const qzAchievementRow* row, float delay) {
    (void)row;
    if (index >= kCount) return;
    SaveGlobalBlock& block = SaveData::GetGlobalBlock();
    block.uAchievementUnlocked[index] = 1;
    // No toast is pushed on this path, so the save is requested here. Otherwise it is left to
    // RequestSave, installed as the queue's m_drained callback.
    if (!block.uAchievementPopupAllowed) {
        SaveManager::Get()->RequestSave(false);
        return;
    }
    auto* toast = new AchievementToast(index);
    toast->Init(kToastLifetime, delay);
    qzNotificationQueue::Get()->Push(toast);
}

void Achievements::RequestSave(qzNotificationQueue* queue) {
    (void)queue;
    SaveManager::Get()->RequestSave(false);
}

void AchievementToast::Init(float lifetime, float delay) {
    static constexpr const char* kUser = "Feat pop-up";
    m_lifetime = lifetime;
    m_delay = delay;
    m_drain = 1;

    qzLocalizedStringTable strings;
    if (OptionalAssetPresent(kStrings, kUser)) strings.Bind(kStrings);
    char nameKey[32];
    // Keys count from one: index 0 looks up "achievement_name_1".
    snprintf(nameKey, sizeof(nameKey), "achievement_name_%u", m_index + 1);
    char caption[512];
    // Only the name is wrapped in the colour tag. Text beyond 511 bytes is cut from the end,
    // closing tag first.
    snprintf(caption, sizeof(caption), "%s<f c=0x%06X>%s</f>", OptionalString(strings, "achievement_all_title", kUser),
             kNameColour, OptionalString(strings, nameKey, kUser));
    m_caption = caption;

    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    // Border mode lowers both parts by 1.5, putting the text at 8.9 and the frame at 10.5. With no
    // device the offset is zero.
    const float y = device && device->IsBorderMode() ? -1.5f : 0.0f;
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    // Without the font the toast still runs with its frame alone, which is why UpdateNotification
    // tests m_text.
    if (OptionalAssetPresent(kFont, kUser)) {
        qzTextBox box;
        box.type = 1;
        box.width = 40.0f;
        box.height = 3.2f;
        m_text = new qzTextComponent();
        m_text->Setup(pass, kFont, m_caption.c_str(), 0xFFFFFFFFu,
                      qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY, qzVec3{1.0f, 1.0f, 1.0f},
                      0, 0, false, false, box);
        m_text->m_position = qzVec3(0.0f, y + 10.4f, -10.0f);
        AddComponent(m_text, true);
    }
    m_frame = new TiledRectAnim(2, false);
    m_frame->m_position = qzVec3(-20.0f, y + 12.0f, -9.5f);
    m_frame->m_pass = pass;
    m_frame->m_animatable = 1;
    m_frame->Build(kFrameColumns, kFrameRows);
    // It widens from the middle, two columns a step.
    m_frame->m_stepAmount = 2;
    m_frame->m_stepTime = kTileTime;
    m_frame->m_stepTimer = kTileTime;
    m_frame->m_mode = TiledRectAnim::kMode_Opening;
    m_frame->StepAnimation();
    AddComponent(m_frame, true);
}

// False while there is no frame, so the text stays hidden then too.
bool AchievementToast::IsFrameOpen() const { return m_frame && !m_frame->IsOpening(); }

void AchievementToast::UpdateNotification(float dt, bool first) {
    // One that follows another in the same update opens at once: the frame was already on screen.
    if (!first && m_frame) {
        // This comes before the IsFrameOpen check so that the check sees the widened frame in this
        // same update.
        m_frame->m_shownColumns = m_frame->GetColumns();
        m_frame->StepAnimation();
    }
    // Read before UpdateComponents, so a frame that finishes opening there shows its text on the
    // next update.
    m_textVisible = IsFrameOpen();
    if (m_text) m_text->SetVisible(m_textVisible);
    UpdateComponents(dt);
    // The last step can pass zero: 0.01 less a dt of 0.016 leaves -0.006, so test for zero or
    // below.
    if (m_lifetime > 0.0f) m_lifetime -= dt;
}
