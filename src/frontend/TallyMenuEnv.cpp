/*
 * Presents the stage results of two players as a contest on rising pedestals. A state machine
 * calls back into OnStateEnter and OnStateUpdate: the curtains open, then count and result
 * alternate once for each category, then the winner is shown. The constructor works out the final
 * totals first, so the pedestal scale is known before counting starts. During a count the shown
 * score is the banked score plus the running part; it is banked when the count ends, and the
 * winner is judged on banked scores. Update stores the input and frame time before the components
 * run, because the state methods read both.
 */
#include "frontend/TallyMenuEnv.h"

#include <algorithm>
#include <cmath>

#include "bosses/KingTrumpeters.h"
#include "frontend/ConfirmButtons.h"
#include "frontend/TallyTheatre.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/AnimBankTable.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundEventHandle.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr const char* kStrings = TallyTheatre::kStrings;
constexpr uint32_t kCentred = qzRenderObjectFont::kAlign_CentreX;
constexpr uint32_t kCentredBoth = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY;
constexpr float kCurtainOpenX = 13.6f, kCurtainWideX = 3.2f, kCurtainY = -8.8f, kCurtainZ = -20.0f;
constexpr float kCurtainTime = 1.5f, kSinkTime = 4.0f;
constexpr float kInputDelay = 0.25f;  // presses before this time in a state do nothing
constexpr float kCountPause = 0.4f, kCountMinTime = 1.0f, kCountLongest = 3.0f;
constexpr float kResultTime = 2.0f, kTrumpeterTime = 1.25f, kWideningStart = 1.0f;
constexpr float kWinnerSkipTime = 1.0f, kWinnerShowTime = 10.0f;
constexpr uint32_t kFormatSize = 256;

struct CategoryRow {
    const char* heading;
    int32_t points;  // per unit
    float rate;      // units per frame at 60 frames a second
};
// The rows are indexed by the same category numbers that GetCategoryValue switches on, so the two
// must stay in step. The order also affects the score, because a total is held at zero or above
// after each category.
constexpr CategoryRow kCategories[TallyMenuEnv::kTallyCategoryCount] = {
    {"stageTally_EnemiesDefeated", 600, 0.15f},
    {"stageTally_Deaths", -1200, 0.04f},
    {"stageTally_GoldCollected", 3, 13.0f},
};

qzVec3 BorderOffset() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device ? device->GetBorderOffset() : qzVec3();
}

qzVec3 TextOffset() {
    return qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji ? qzVec3(0.0f, 0.2f, 0.0f) : qzVec3();
}

}  // namespace

int32_t TallyMenuEnv::PointsPerUnit(int32_t category) {
    return category >= 0 && category < kTallyCategoryCount ? kCategories[category].points : 1;
}

float TallyMenuEnv::CountRate(int32_t category) {
    return category >= 0 && category < kTallyCategoryCount ? kCategories[category].rate : 0.0f;
}

const char* TallyMenuEnv::HeadingKey(int32_t category) {
    return category >= 0 && category < kTallyCategoryCount ? kCategories[category].heading : "";
}

// The sum is made in 64 bits because a 32-bit count times the points can overflow int32_t. The
// result may be negative, down to -kMaxScore; callers that need a floor of zero apply it
// themselves.
int32_t TallyMenuEnv::AddPoints(int32_t score, int32_t points, uint32_t count) {
    const int64_t sum = int64_t(score) + int64_t(points) * int64_t(count);
    return int32_t(std::clamp<int64_t>(sum, -int64_t(kMaxScore), int64_t(kMaxScore)));
}

// Turns a score into a pedestal height from 0 to 1. Negative scores give 0, scores above the scale
// give 1, and a scale of zero or less is replaced by 1 to avoid dividing by zero.
float TallyMenuEnv::HeightOf(int32_t score, int32_t scale) {
    const float clamped = float(std::clamp(score, 0, kMaxScore));
    return std::clamp(clamped / float(scale > 0 ? scale : 1), 0.0f, 1.0f);
}

TallyMenuEnv::TallyMenuEnv() {
    TallyTheatre::ClearToBlack();
    m_strings.Bind(kStrings);
    m_stateMachine.m_listener = this;
    AddComponent(&m_stateMachine, false);

    const qzVec3 border = BorderOffset();
    const qzVec3 textOffset = TextOffset();
    m_roof = AddSprite(kBank, "roof", qzRenderPass::kPass_World, border + qzVec3(0.0f, 0.0f, 2.0f));
    m_stage = AddSprite(kBank, "stage", qzRenderPass::kPass_World, qzVec3());
    for (int32_t i = 0; i < 4; ++i) {
        m_curtains[i] = AddSprite(kBank, "curtain", qzRenderPass::kPass_Screen, qzVec3(0.0f, kCurtainY, kCurtainZ));
        m_curtains[i]->m_scale.x = i == 1 ? 1.0f : -1.0f;  // curtain 1 is the left one
    }
    m_titleText = AddText(m_strings.Get("stageTally_Results"), kHeadingColour, kCentred,
                          border + qzVec3(0.0f, 11.5f, 5.0f) + textOffset, true);
    m_infoText = AddText("", kInfoColour, kCentred, border + qzVec3(0.0f, 5.0f, 0.0f) + textOffset, false);
    m_infoText->SetBox(1, 9.6f, 0.0f, 0.0f);
    m_infoText->m_renderObject.m_extraSpacing = 0.2f;

    // Started only when it is not already playing, so music carried over from before is not
    // restarted.
    if (qzSoundScene* music = TallyTheatre::Scene(kMusicScene); music && !music->IsPlaying(kMusic)) music->Play(kMusic);

    m_playerCount = 2;
    for (int32_t p = 0; p < m_playerCount; ++p) {
        int32_t total = 0;
        for (int32_t c = 0; c < kTallyCategoryCount; ++c) {
            // Clamped after each category exactly as UpdateCount banks it, so this forecast equals
            // the final banked score. For example, 1 enemy, 1 death and 100 gold give 600, then 0
            // instead of -600, then 300; a plain sum would give -300.
            total = std::max(0, AddPoints(total, PointsPerUnit(c), GetCategoryValue(c, p)));
        }
        m_totalScore[p] = total;
        // The scale comes from final totals, not from the highest score on the way. With 10
        // enemies and 2 deaths a player passes 6000 and drops to 3600; if the scale is below 6000,
        // HeightOf holds the pedestal at full height meanwhile.
        m_scoreScale = std::max(m_scoreScale, total);
    }

    const SessionManager* session = SessionManager::Get();
    const uint32_t armour = SaveManager::Get()->GetActiveRecord().uPlayerArmor;
    const int32_t heroRow = AnimBankTable::FindByBasePath(kHeroBank);
    for (int32_t p = 0; p < m_playerCount; ++p) {
        const float x = PlayerX(p).x;
        m_countText[p] = AddText("", kBlack, kCentred, border + qzVec3(x, 7.1f, 0.0f) + textOffset, false);
        // BodySwap can give each player a different bank, but it needs the hero's table row;
        // without one the hero bank itself is used.
        const char* bank = heroRow >= 0 ? BodySwap::GetAnimBankPath(uint32_t(p), uint32_t(heroRow)) : kHeroBank;
        qzTexture* palette = nullptr;
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            const int32_t type = session->m_playerTypes[p];
            palette = palettes->GetPalette(PlayerUtil::GetPlayerPaletteId(true, p, uint32_t(type), armour), true);
        }
        m_players[p] = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_players[p]->SetAnb(bank, palette);
        m_players[p]->Play("idle", -1, 1.0f);
        m_players[p]->m_position = qzVec3(x, 0.0f, 0.0f);
        if (p == 0) m_players[p]->m_scale.x = -1.0f;
        AddComponent(m_players[p], true);

        char label[kFormatSize];
        qzLocalizedFormat::Format(label, sizeof(label), m_strings.Get("menu_player_short"), "menu_player_short",
                                  {p + 1});
        m_playerLabel[p] = AddText(label, kBlack, kCentredBoth, qzVec3(), true);
        const char* pedestal = p == 0 ? "P1Pedestal" : "P2Pedestal";
        m_pedestals[p] = AddSprite(kBank, pedestal, qzRenderPass::kPass_World, qzVec3());
        m_bankedScore[p] = 0;
        // Must come after the figure, label and pedestal are created, since it writes to all
        // three. It also gives the label and pedestal their real positions, as both were created
        // at the default one.
        SetPedestalHeight(p, 0.0f, true);
    }
    // The lower bound keeps small totals from filling the whole pedestal: a best total under
    // kMinScoreScale rises only part of the way.
    m_scoreScale = std::clamp(m_scoreScale, kMinScoreScale, kMaxScore);
    m_stateMachine.RequestState(kState_Curtains);
}

TallyMenuEnv::~TallyMenuEnv() {
    if (qzSoundScene* music = TallyTheatre::Scene(kMusicScene)) music->StopAll(true);
    TallyTheatre::ClearToBlack();
    // Runs before the class's own members are destroyed, so the components go while the state
    // machine and string table still exist.
    DestroyComponents();
}

qzAnimComponent* TallyMenuEnv::AddSprite(const char* bank, const char* sequence, uint32_t pass,
                                         const qzVec3& position) {
    auto* sprite = new qzAnimComponent(qzRenderPass::Get(pass));
    sprite->SetAnb(bank);
    sprite->Play(sequence, -1, 1.0f);
    sprite->m_position = position;
    AddComponent(sprite, true);
    return sprite;
}

qzTextComponent* TallyMenuEnv::AddText(const char* text, uint32_t colour, uint32_t alignment,
                                       const qzVec3& position, bool visible) {
    return TallyTheatre::AddText(*this, text, colour, alignment, position, visible);
}

// Reads the record afresh on each call, and the count asks every frame. The forecast in the
// constructor therefore holds only while the record stays unchanged. Negative values become 0
// before the unsigned cast, which would otherwise turn them into huge counts; an unknown category
// also gives 0.
uint32_t TallyMenuEnv::GetCategoryValue(int32_t category, int32_t player) const {
    StageRecord record;
    SessionManager::Get()->GetStageRecord(uint32_t(player), record);
    int32_t value = 0;
    switch (category) {
    case kCategory_Enemies: value = record.m_defeats; break;
    case kCategory_Deaths: value = record.m_deaths; break;
    case kCategory_Gold: value = record.m_money; break;
    default: break;
    }
    return uint32_t(std::max(0, value));
}

// Places figure, pedestal and label together for one height. Height 0 gives y = -8.6 and height 1
// gives -0.4; at 0.5, y is -4.5, the figure stands at -4.7 and the pedestal at -6.5. Pass store as
// false to move them without changing the remembered height, as the loser's sinking does.
void TallyMenuEnv::SetPedestalHeight(int32_t player, float height, bool store) {
    if (store) m_pedestalHeight[player] = height;
    const float y = 8.2f * height - 8.6f;
    const qzVec3& o = m_loserOffset[player];
    qzAnimComponent* figure = m_players[player];
    figure->m_position.y = o.y + y - 0.2f;
    const qzVec3 f = figure->m_position;
    // The loser's offset is taken off again, so the pedestal and label stay centred while the
    // fallen figure lies to one side.
    m_pedestals[player]->m_position = qzVec3(f.x - o.x, y - 2.0f, f.z - o.z);
    m_playerLabel[player]->m_position = qzVec3(f.x - o.x + 0.1f, y - 2.2f, f.z - o.z);
}

void TallyMenuEnv::SpawnTrumpeters() {
    // Both the last result and the winner state ask for the group, so the flag makes the second
    // request do nothing.
    if (m_bTrumpetersSpawned) return;
    m_bTrumpetersSpawned = true;
    KingTrumpeters::SpawnGroup(this, m_trumpeters);
}

void TallyMenuEnv::Leave() {
    if (qzWorldManager::IsStatePending()) return;
    const int32_t next =
        SessionManager::Get()->IsNameCodeActive(kDemoEndNameCode) ? kDemoEndState : kLevelMapState;
    qzWorldManager::RequestState(kOutEffect, next, kInEffect, kEffectTime, kEffectTime, 0.0f);
}

void TallyMenuEnv::Update(float dt) {
    if (m_enemyTickTimer > 0.0f) m_enemyTickTimer -= dt;
    // The tweens in the state methods advance by this value, so it has to be set before
    // qzEnv::Update.
    m_frameDt = dt;
    ReadInput();
    qzEnv::Update(dt);
}

void TallyMenuEnv::ReadInput() {
    // Cleared before the early return, so a press from an earlier frame can't linger when there is
    // no input object. Either player's confirm or start button sets it for both.
    m_skip = false;
    qzInput* input = qzInput::GetIfExists();
    if (!input) return;
    for (int32_t p = 0; p < m_playerCount && p < 16; ++p) {
        if (input->GetPlayerChannel(uint32_t(p)) < 0) continue;
        const qzController* controller = input->GetPlayerController(uint32_t(p));
        if (!controller) continue;
        if (controller->GetActionValueByName(ConfirmButtons::GetConfirmButtonName()) != 0.0f ||
            controller->GetActionValueByName("start") != 0.0f) {
            m_skip = true;
        }
        const int32_t down = controller->GetActionIndex("down");
        // The index is negative when there is no such action, so it is tested before being used
        // for the two queries.
        const bool held = down >= 0 && (controller->GetActionDownTime(down) != 0.0f || controller->GetActionValue(down) != 0.0f);
        TallyTheatre::FollowDown(m_players[p], held);
    }
}

void TallyMenuEnv::PlaceCurtains(float x) {
    for (int32_t i = 0; i < 4; ++i) m_curtains[i]->m_position = qzVec3(i == 1 ? -x : x, kCurtainY, kCurtainZ);
}

void TallyMenuEnv::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
    case kState_Curtains:
        TallyTheatre::StartLinear(m_curtainTween, kCurtainTime);
        break;
    case kState_Count:
        for (int32_t p = 0; p < kSlots; ++p) m_countDoneSound[p] = m_countRunSound[p] = false;
        // A press can end the curtain state before its tween is done, so the curtains are put at
        // their full opening here.
        PlaceCurtains(kCurtainOpenX);
        m_countValue = 0.0f;
        QZ_ASSERT(m_currentCategory < kTallyCategoryCount);
        m_infoText->SetVisible(true);
        m_infoText->SetText(m_strings.Get(HeadingKey(m_currentCategory)));
        for (int32_t p = 0; p < m_playerCount; ++p) {
            m_countText[p]->SetVisible(false);
            // Brings the figures back from the pose the previous result left them in.
            m_players[p]->Play("idle", -1, 1.0f);
        }
        break;
    case kState_Result:
        TallyTheatre::StartLinear(m_curtainTween, kCurtainTime);
        break;
    case kState_Winner:
        EnterWinner();
        break;
    default:
        break;
    }
}

void TallyMenuEnv::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
    case kState_Curtains: UpdateCurtains(); break;
    case kState_Count: UpdateCount(); break;
    case kState_Result: UpdateResult(); break;
    case kState_Winner: UpdateWinner(); break;
    default: break;
    }
}

void TallyMenuEnv::UpdateCurtains() {
    const float t = m_stateMachine.GetStateTime();
    // The tween takes 1.5 s and starts at 0.25 s, so it is done at about 1.75 s, before the state
    // ends by itself at 2 s.
    if (t > kInputDelay) {
        m_curtainTween.Advance(m_frameDt);
        PlaceCurtains(kCurtainOpenX * m_curtainTween.m_value);
    }
    if (t >= kResultTime || (m_skip && t > kInputDelay)) m_stateMachine.RequestState(kState_Count);
}

// Counts one category up for both players at once, moves the pedestals and plays the sounds, then
// banks the points. A press shows the final values at once, even during the opening pause,
// provided 0.25 s have passed.
void TallyMenuEnv::UpdateCount() {
    const float t = m_stateMachine.GetStateTime();
    const bool skip = m_skip && t >= kInputDelay;
    if (t < kCountPause && !skip) return;
    const int32_t category = m_currentCategory;
    const int32_t points = PointsPerUnit(category);
    uint32_t values[kSlots] = {};
    uint32_t most = 0;
    for (int32_t p = 0; p < m_playerCount; ++p) {
        values[p] = GetCategoryValue(category, p);
        most = std::max(most, values[p]);
    }
    const float elapsed = t - kCountPause;
    // Takes the faster of the category's own rate and the rate that brings the larger value home
    // in 3 s. Enemies count at 60 * 0.15 = 9 a second: 18 enemies take 2 s, while 45 would take 5
    // s and are sped up to 15 a second.
    m_countValue = std::max(60.0f * CountRate(category) * elapsed, float(most) * elapsed / kCountLongest);

    bool changed = false, allDone = true;
    for (int32_t p = 0; p < m_playerCount; ++p) {
        const uint32_t value = values[p];
        const bool done = m_countValue >= float(value) || skip;
        // A press during the pause makes the elapsed time negative, but it also sets done, so a
        // negative running value is never cast to unsigned.
        const uint32_t shown = done ? value : uint32_t(m_countValue);
        char count[32];
        qzLocalizedFormat::Format(count, sizeof(count), "%i", "", {int64_t(shown)});
        m_countText[p]->SetText(count);
        m_countText[p]->SetVisible(true);
        const int32_t before = m_shownScore[p];
        // Recomputed from the banked score each frame rather than added to, so frame rate and
        // skipping can't change the result. It may go below zero during the deaths count; HeightOf
        // then shows height 0.
        m_shownScore[p] = AddPoints(m_bankedScore[p], points, shown);
        SetPedestalHeight(p, HeightOf(m_shownScore[p], m_scoreScale), true);
        if (m_shownScore[p] != before) {
            // Lets one tick sound play per frame when both scores change together. Enemy ticks are
            // also spaced out by m_enemyTickTimer, which Update runs down.
            const bool first = !changed;
            changed = true;
            if (category == kCategory_Enemies && first && m_enemyTickTimer <= 0.0f) {
                m_enemyTickTimer = kEnemyTickGap;
                if (qzSoundScene* scene = TallyTheatre::Scene(0)) {
                    if (qzSoundEventHandle tick = scene->Play(kEnemyTick)) tick->SetPitch(kEnemyTickPitch);
                }
            } else if (category == kCategory_Deaths && first) {
                TallyTheatre::Play(kDeathTickA);
                TallyTheatre::Play(kDeathTickB);
            } else if (category == kCategory_Gold && !TallyTheatre::IsPlaying(kGoldRun)) {
                TallyTheatre::Play(kGoldRun);
            }
        }
        if (!done && !m_countRunSound[p]) {
            m_countRunSound[p] = true;
            TallyTheatre::Play(kRunSound);
        }
        if (done && !m_countDoneSound[p]) {
            m_countDoneSound[p] = true;
            TallyTheatre::Play(kDoneSound);
        }
        allDone = allDone && done;
    }
    if (!allDone) return;
    // Waits for a frame in which no score moved, so the running sound isn't cut while the last
    // step is still being shown.
    if (!changed) StopRunningSounds();
    // Keeps the category on screen for at least 1 s from entry. Two zero values, for instance, are
    // done as soon as the 0.4 s pause is over and would otherwise flash past.
    if (t >= kCountMinTime || skip) {
        for (int32_t p = 0; p < m_playerCount; ++p) {
            // The floor of zero means deaths can't leave a debt for the next category: 600 banked
            // and one death give 0, not -600.
            m_bankedScore[p] = std::max(0, AddPoints(m_bankedScore[p], points, values[p]));
        }
        StopRunningSounds();
        m_stateMachine.RequestState(kState_Result);
    }
}

// The gold count's running sound ends on its closing chime.
void TallyMenuEnv::StopRunningSounds() {
    qzSoundScene* scene = TallyTheatre::Scene(0);
    if (!scene) return;
    // UpdateCount may call this on several frames in a row; testing for the running sound means
    // the chime is played only when there was one to end.
    if (scene->IsPlaying(kGoldRun)) {
        scene->Stop(kGoldRun);
        scene->Play(kGoldDone);
    }
    scene->Stop(kStopAlso);
}

void TallyMenuEnv::UpdateResult() {
    const qzStateMachine& machine = m_stateMachine;
    const float t = machine.GetStateTime();
    const int32_t category = m_currentCategory;
    // After the last category the curtains begin to widen and the trumpeters appear, ahead of the
    // winner state.
    if (category == kTallyCategoryCount - 1) {
        if (t > kWideningStart) {
            m_curtainTween.Advance(m_frameDt);
            PlaceCurtains(kCurtainOpenX + kCurtainWideX * m_curtainTween.m_value);
        }
        if (machine.HasStateTimeCrossed(kTrumpeterTime)) SpawnTrumpeters();
    }
    // Acts once, when the state time passes this mark, so the poses and sounds aren't restarted
    // every frame.
    if (machine.HasStateTimeCrossed(kInputDelay)) {
        if (category != kCategory_Deaths) TallyTheatre::Play(kBestSound);
        const uint32_t v0 = GetCategoryValue(category, 0), v1 = GetCategoryValue(category, 1);
        for (int32_t p = 0; p < m_playerCount; ++p) {
            const uint32_t value = p == 0 ? v0 : v1;
            // Compares each player with the other, and equal values make both best. For deaths
            // this marks the player with the most: with 3 and 0, player 0 plays the hit and player
            // 1 presents; with 1 and 1, both are hit.
            const bool best = value >= (p == 0 ? v1 : v0);
            if (category == kCategory_Deaths) {
                if (best && value > 0) {
                    m_players[p]->Play("getHit", -1, 1.0f);
                    TallyTheatre::Play(kHitSoundA);
                    TallyTheatre::Play(kHitSoundB);
                }
                if (value == 0) {
                    TallyTheatre::Play(kBestSound);
                    m_players[p]->Play("presentItem", 1, 1.0f);
                }
            } else if (best) {
                m_players[p]->Play("presentItem", 1, 1.0f);
            }
        }
    }
    if (t > kResultTime || (m_skip && t > kInputDelay)) {
        ++m_currentCategory;
        // The index has already moved on, so passing the last category leads to the winner instead
        // of another count.
        m_stateMachine.RequestState(m_currentCategory >= kTallyCategoryCount ? kState_Winner : kState_Count);
    }
}

void TallyMenuEnv::EnterWinner() {
    // Covers a press that ended the last result before its 1.25 s mark.
    SpawnTrumpeters();
    TallyTheatre::Play(kWinnerSound);
    // On a tie m_winner is 0 as well, so m_tie has to be checked before m_winner is used to tell
    // the players apart.
    m_winner = m_bankedScore[1] > m_bankedScore[0] ? 1 : 0;
    m_tie = m_bankedScore[1] == m_bankedScore[0];
    const char* winnerText = m_strings.Get("stageTally_Winner");
    const char* playerText = m_strings.Get("menu_player_short");
    // The two texts are joined first, then the joined text takes the player numbers.
    char joined[kFormatSize], banner[kFormatSize];
    if (m_tie) {
        qzLocalizedFormat::Format(joined, sizeof(joined), "%s\n%s %s", "", {winnerText, playerText, playerText});
        qzLocalizedFormat::Format(banner, sizeof(banner), joined, "stageTally_Winner", {int32_t(1), int32_t(2)});
        m_infoText->SetColour(kTieColour);
    } else {
        qzLocalizedFormat::Format(joined, sizeof(joined), "%s %s", "", {winnerText, playerText});
        qzLocalizedFormat::Format(banner, sizeof(banner), joined, "stageTally_Winner", {m_winner + 1});
        m_infoText->SetColour(PlayerUtil::GetPlayerColour(m_winner));
    }
    TallyTheatre::StartLinear(m_sinkTween, kSinkTime);
    m_infoText->SetText(banner);
    for (int32_t p = 0; p < m_playerCount; ++p) {
        m_countText[p]->SetVisible(false);
        if (m_tie || p == m_winner) {
            m_players[p]->Play("celebrate", -1, 1.0f);
            continue;
        }
        m_loserOffset[p] = p == 0 ? qzVec3(0.8f, -0.15f, 0.0f) : qzVec3(-0.8f, -0.15f, 0.0f);
        // SetPedestalHeight writes only the figure's y, so the sideways part of the offset has to
        // be added here. The y part isn't counted twice, because that method works y out anew from
        // the stored offset.
        m_players[p]->m_position = m_players[p]->m_position + m_loserOffset[p];
        m_players[p]->Play("death", 1, 1.0f);
    }
}

void TallyMenuEnv::UpdateWinner() {
    const qzStateMachine& machine = m_stateMachine;
    const float t = machine.GetStateTime();
    // Carries on the tween started by the result state; restarting it would make the curtains jump
    // back. After a full result it has run about 1 of its 1.5 s, so x goes on from roughly 15.7 to
    // 16.8.
    m_curtainTween.Advance(m_frameDt);
    PlaceCurtains(kCurtainOpenX + kCurtainWideX * m_curtainTween.m_value);
    if (machine.HasStateTimeCrossed(1.0f)) TallyTheatre::Play(kDoneSound);
    if (machine.HasStateTimeCrossed(kTrumpeterTime)) TallyTheatre::Play(kRunSound);
    if (t > 1.0f && !m_tie) {
        m_sinkTween.Advance(m_frameDt);
        const int32_t loser = 1 - m_winner;
        // The tween gives the whole distance sunk so far, so the stored height must stay as the
        // starting point. From 0.5 the loser ends at -1.5, which puts y at -20.9.
        SetPedestalHeight(loser, m_pedestalHeight[loser] - 2.0f * m_sinkTween.m_value, false);
    }
    if (!qzWorldManager::IsStatePending() && ((t > kWinnerSkipTime && m_skip) || t > kWinnerShowTime)) Leave();
}
