#include "save/Achievements.h"

#include <cstdio>

#include "media/OptionalAsset.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "steam/qzSteamUserStats.h"
#include "hud/TiledRectAnim.h"
#include "qzLocalizedStringTable.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr qzAchievementRow kAchievementRows[Achievements::kCount] = {
    {0, "Victory", "menus/featsIcons.anb", "victory", 0, 0},
    {1, "MusicLover", "menus/featsIcons.anb", "musicLover", 0, 0},
    {2, "MasterAngler", "menus/featsIcons.anb", "masterAngler", 0, 0},
    {3, "DeckedOut", "menus/featsIcons.anb", "deckedOut", 0, 0},
    {4, "RelicRoundtable", "menus/featsIcons.anb", "relicRoundtable", 0, 0},
    {5, "IScreamForIchor", "menus/featsIcons.anb", "iScreamForIchor", 0, 0},
    {6, "NiceHat", "menus/featsIcons.anb", "niceHat", 0, 0},
    {7, "ReflectLord", "menus/featsIcons.anb", "reflectLord", 0, 0},
    {8, "Again", "menus/featsIcons.anb", "again", 0, 0},
    {9, "HallChampion", "menus/featsIcons.anb", "hallChampion", 0, 0},
    {10, "WellMet", "menus/featsIcons.anb", "wellMet", 0, 0},
    {11, "Halfway", "menus/featsIcons.anb", "halfway", 0, 0},
    {12, "HeyBigSpender", "menus/featsIcons.anb", "heyBigSpender", 0, 0},
    {13, "NoDamage", "menus/featsIcons.anb", "noDamage", 0, 0},
    {14, "Impossible", "menus/featsIcons.anb", "impossible", 0, 0},
    {15, "PennyPincher", "menus/featsIcons.anb", "pennyPincher", 0, 0},
    {16, "PerfectPlatformer", "menus/featsIcons.anb", "perfectPlatformer", 0, 0},
    {17, "Checkpointless", "menus/featsIcons.anb", "checkpointless", 0, 0},
    {18, "FirstPurchase", "menus/featsIcons.anb", "firstPurchase", 0, 0},
    {19, "MasterTolviner", "menus/featsIcons.anb", "masterTolviner", 0, 0},
    {20, "FlareWander", "menus/featsIcons.anb", "flareWander", 0, 0},
    {21, "AnotherDimension", "menus/featsIcons.anb", "anotherDimension", 0, 0},
    {22, "SuperSphere", "menus/featsIcons.anb", "superSphere", 0, 0},
    {23, "KnuckleDown", "menus/featsIcons.anb", "knuckleDown", 0, 0},
    {24, "ReflectedRiches", "menus/featsIcons.anb", "reflectedRiches", 0, 0},
    {25, "ArcOfIron", "menus/featsIcons.anb", "arcOfIron", 0, 0},
    {26, "FlyingFeat", "menus/featsIcons.anb", "flyingFeat", 0, 0},
    {27, "Boom", "menus/featsIcons.anb", "boom", 0, 0},
    {28, "ClearingAPath", "menus/featsIcons.anb", "clearingAPath", 0, 0},
    {29, "ImAlive!", "menus/featsIcons.anb", "imAlive", 0, 0},
    {30, "TrueTolvinry", "menus/featsIcons.anb", "trueTolvinry", 0, 0},
    {31, "HurryUp!", "menus/featsIcons.anb", "hurryUp", 0, 0},
    {32, "OrderOfHoarders", "menus/featsIcons.anb", "orderOfHoarders", 0, 0},
    {33, "GetThePoint", "menus/featsIcons.anb", "getThePoint", 0, 0},
    {34, "Untouched", "menus/featsIcons.anb", "untouched", 0, 0},
    {35, "TolvinEconomy", "menus/featsIcons.anb", "tolvinEconomy", 0, 0},
    {36, "OnADiet", "menus/featsIcons.anb", "onADiet", 0, 0},
    {37, "Sparker", "menus/featsIcons.anb", "sparker", 0, 0},
    {38, "YoureFired", "menus/featsIcons.anb", "youreFired", 0, 0},
    {39, "Pungent", "menus/featsIcons.anb", "pungent", 0, 0},
    {40, "Juggler", "menus/featsIcons.anb", "juggler", 0, 0},
    {41, "DirtPoor", "menus/featsIcons.anb", "dirtPoor", 0, 0},
    {42, "Hooper", "menus/featsIcons.anb", "hooper", 0, 0},
    {43, "DumbrilAcolyte", "menus/featsIcons.anb", "dumbrilAcolyte", 0, 0},
    {44, "OnlyYou", "menus/featsIcons.anb", "onlyYou", 0, 0},
    {45, "PLQ_Victory", "menus/featsIconsPlague.anb", "victory", 0, 1},
    {46, "PLQ_MintCondition", "menus/featsIconsPlague.anb", "mintCondition", 0, 1},
    {47, "PLQ_DeckedOut", "menus/featsIconsPlague.anb", "deckedOut", 0, 1},
    {48, "PLQ_Again", "menus/featsIconsPlague.anb", "again", 0, 1},
    {49, "PLQ_HallVillain", "menus/featsIconsPlague.anb", "hallVillain", 0, 1},
    {50, "PLQ_NoDamage", "menus/featsIconsPlague.anb", "noDamage", 0, 1},
    {51, "PLQ_PennyPincher", "menus/featsIconsPlague.anb", "pennyPincher", 0, 1},
    {52, "PLQ_NakedPlague", "menus/featsIconsPlague.anb", "nakedPlague", 0, 1},
    {53, "PLQ_HurryUp", "menus/featsIconsPlague.anb", "hurryUp", 0, 1},
    {54, "PLQ_Checkpointless", "menus/featsIconsPlague.anb", "checkpointless", 0, 1},
    {55, "PLQ_Untouched", "menus/featsIconsPlague.anb", "untouched", 0, 1},
    {56, "PLQ_DefendTheLab", "menus/featsIconsPlague.anb", "defendTheLab", 0, 1},
    {57, "PLQ_TradingUp", "menus/featsIconsPlague.anb", "tradingUp", 0, 1},
    {58, "PLQ_HangTime", "menus/featsIconsPlague.anb", "hangTime", 0, 1},
    {59, "PLQ_BombJumpBlitz", "menus/featsIconsPlague.anb", "bombJumpBlitz", 0, 1},
    {60, "PLQ_PoorOolong", "menus/featsIconsPlague.anb", "poorOolong", 0, 1},
    {61, "PLQ_Creep", "menus/featsIconsPlague.anb", "voyeur", 0, 1},
    {62, "PLQ_BombEconomy", "menus/featsIconsPlague.anb", "bombEconomy", 0, 1},
    {63, "PLQ_Teetotaler", "menus/featsIconsPlague.anb", "teetotaler", 0, 1},
    {64, "PLQ_GetOutOfMyRoom", "menus/featsIconsPlague.anb", "getOutOfMyRoom", 0, 1},
    {65, "SPQ_Victory", "menus/featsIconsVorozer.anb", "victory", 0, 2},
    {66, "SPQ_SkullSeeker", "menus/featsIconsVorozer.anb", "skullSeeker", 0, 2},
    {67, "SPQ_DeckedOut", "menus/featsIconsVorozer.anb", "deckedOut", 0, 2},
    {68, "SPQ_Again", "menus/featsIconsVorozer.anb", "again", 0, 2},
    {69, "SPQ_NakedVorozer", "menus/featsIconsVorozer.anb", "nakedVorozer", 0, 2},
    {70, "SPQ_NoDamage", "menus/featsIconsVorozer.anb", "noDamage", 0, 2},
    {71, "SPQ_HurryUp", "menus/featsIconsVorozer.anb", "hurryUp", 0, 2},
    {72, "SPQ_Checkpointless", "menus/featsIconsVorozer.anb", "checkpointless", 0, 2},
    {73, "SPQ_Untouched", "menus/featsIconsVorozer.anb", "untouched", 0, 2},
    {74, "SPQ_SelfMotivated", "menus/featsIconsVorozer.anb", "whispWhisperer", 0, 2},
    {75, "SPQ_RiseAndShine", "menus/featsIconsVorozer.anb", "vectorVictor", 0, 2},
    {76, "SPQ_MakeAKilling", "menus/featsIconsVorozer.anb", "makeAKilling", 0, 2},
    {77, "SPQ_Cheers", "menus/featsIconsVorozer.anb", "inhumanResources", 0, 2},
    {78, "SPQ_HarvestOfHeights", "menus/featsIconsVorozer.anb", "harvestOfHeights", 0, 2},
    {79, "SPQ_NoSlashing", "menus/featsIconsVorozer.anb", "scytheEconomy", 0, 2},
    {80, "SPQ_GetOutOfMyRoom", "menus/featsIconsVorozer.anb", "getOutOfMyRoom", 0, 2},
    {81, "SPQ_TowerPatron", "menus/featsIconsVorozer.anb", "spiritOfGiving", 0, 2},
    {82, "SPQ_Darkslide", "menus/featsIconsVorozer.anb", "darkslide", 0, 2},
    {83, "SPQ_CuriosOnly", "menus/featsIconsVorozer.anb", "curioConquest", 0, 2},
    {84, "SPQ_MoodyOstrel", "menus/featsIconsVorozer.anb", "melancholy", 0, 2},
    {85, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {86, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {87, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {88, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {89, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {90, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {91, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {92, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {93, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {94, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {95, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {96, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {97, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {98, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {99, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {100, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {101, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {102, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {103, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {104, "Victory", "menus/featsIcons.anb", "victory", 0, 3},
    {105, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {106, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {107, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {108, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {109, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {110, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {111, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {112, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {113, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {114, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {115, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {116, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {117, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {118, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {119, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {120, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {121, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {122, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {123, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
    {124, "Victory", "menus/featsIcons.anb", "victory", 0, 6},
};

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

const qzAchievementRow* Achievements::GetTable() { return kAchievementRows; }

const qzSteamStatRow* Achievements::GetStatTable() { return kStatRows; }

void Achievements::Setup() {
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    queue->SetTable(kAchievementRows, kCount);
    queue->m_notify = OnUnlocked;
    queue->m_isUnlocked = IsUnlocked;
    queue->m_gate = AppliesToCurrentCampaign;
    queue->m_drained = RequestSave;
    qzSteamStats::Setup(kStatRows, kStatCount);
}

bool Achievements::AppliesToCurrentCampaign(uint32_t index) {
    if (index >= kCount) return false;
    const uint32_t hero = SaveManager::Get()->GetActiveRecord().uPlayerType;
    const uint32_t group = kAchievementRows[index].campaignGroup;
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
    snprintf(nameKey, sizeof(nameKey), "achievement_name_%u", m_index + 1);
    char caption[512];
    snprintf(caption, sizeof(caption), "%s<f c=0x%06X>%s</f>", OptionalString(strings, "achievement_all_title", kUser),
             kNameColour, OptionalString(strings, nameKey, kUser));
    m_caption = caption;

    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    const float y = device && device->IsBorderMode() ? -1.5f : 0.0f;
    qzRenderPass* pass = qzRenderPass::Get(qzRenderPass::kPass_Screen);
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

bool AchievementToast::IsFrameOpen() const { return m_frame && !m_frame->IsOpening(); }

void AchievementToast::UpdateNotification(float dt, bool first) {
    // One that follows another in the same update opens at once: the frame was already on screen.
    if (!first && m_frame) {
        m_frame->m_shownColumns = m_frame->GetColumns();
        m_frame->StepAnimation();
    }
    m_textVisible = IsFrameOpen();
    if (m_text) m_text->SetVisible(m_textVisible);
    UpdateComponents(dt);
    if (m_lifetime > 0.0f) m_lifetime -= dt;
}
