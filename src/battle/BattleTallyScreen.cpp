/*
 * Runs the results screen after a battle as a chain of timed states: curtains open, a category is
 * counted up, its best players pose, and the winner is announced before the screen exits. The
 * constructor builds the sprites and texts for the playing slots up front, many of them hidden,
 * and the states then reveal and move them. Each frame Update stores the time step and the input,
 * and the state callbacks read both. Scores come from the shared battle session, while m_totals
 * carries finished categories forward so that pedestals keep rising from one count to the next.
 */
#include "battle/BattleTallyScreen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "bosses/KingTrumpeters.h"
#include "frontend/ConfirmButtons.h"
#include "frontend/TallyTheatre.h"
#include "hud/PaletteBlink.h"
#include "hud/TiledRectAnim.h"
#include "media/PaletteManager.h"
#include "player/PlayerLabel.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"

namespace {
constexpr uint32_t kTallyCentred = qzRenderObjectFont::kAlign_CentreX;
constexpr float kCurtainOpenX = 16.0f, kCurtainWidenX = 1.6f, kCurtainY = -9.2f, kCurtainZ = -20.0f;
constexpr float kCurtainTime = 1.5f, kLowerTime = 2.5f;
constexpr float kInputDelay = 0.25f;  // presses before this time in a state do nothing
// Seconds, except kCountRate, which is in points per second. The count runs at kCountRate or
// faster, so that the highest value is reached at most kCountLongest after the pause.
constexpr float kCountPause = 0.4f, kCountRate = 2.4f, kCountLongest = 3.0f, kCountMinTime = 1.0f;
// kResultTime also ends the curtain state. The opening is over by then: 0.25 of delay plus 1.5 of
// movement is 1.75, below 2.0.
constexpr float kResultTime = 2.0f, kWinnerPressTime = 2.5f, kStatsTime = 2.0f;
constexpr float kStatsBlinkStep = 0.2f;
constexpr uint32_t kTallyTextSize = 256;
constexpr int32_t kPanelStyle = 2, kPanelTiles = 4;
constexpr float kPanelStepTime = 1.0f / 120.0f;

// Indexed by category, as is kCountFormats, so both must keep the order of the category constants.
constexpr const char* kCategoryTitles[BattleTallyScreen::kTallyCategoryCount] = {
    "stageTally_KO", "stageTally_LivesRemaining", "stageTally_GoldCollected"};
// The count's prefix by category: hearts for lives, a gem for gems.
constexpr const char* kCountFormats[BattleTallyScreen::kTallyCategoryCount] = {
    "%s", "<b anim=HUD/HUD_battle.anb seq=heartIcon x=0.3 y=0.35></b>%s",
    "<b anim=HUD/HUD_battle.anb seq=gemIcon x=0.2 y=0.3></b>%s"};
// Indexed by stat number, so the order must match the kStat_ constants.
constexpr const char* kStatKeys[BattleTallyScreen::kStatCount] = {
    "battle_tally_stat_ko", "battle_tally_stat_deaths", "battle_tally_stat_damage", "battle_tally_stat_gems",
    "battle_tally_stat_food"};

uint32_t TallySlotColour(int32_t slot) {
    const int32_t display = BattleManager::GetPlayerDisplayIndex(slot);
    // The unsigned modulo keeps the index inside the table even for a negative display index.
    return BattleManager::kVersusColours[uint32_t(display) % BattleManager::kDisplaySlots];
}

// Halfway from the colour to white, byte by byte (alpha kept).
uint32_t HalfwayToWhite(uint32_t colour) {
    uint32_t out = colour & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const uint32_t c = (colour >> shift) & 0xFFu;
        // The average cannot leave its byte: 0x40 gives (64 + 255) / 2 = 159, or 0x9F, and 0xFF
        // stays 0xFF.
        out |= ((c + 0xFFu) / 2u) << shift;
    }
    return out;
}

// The buffer is taken as a reference to an array so that sizeof gives its full 256 bytes and not
// the size of a pointer.
void FormatTallyInt(char (&out)[kTallyTextSize], const char* format, int32_t value) {
    qzLocalizedFormat::Format(out, sizeof(out), format, "", {int64_t(value)});
}
}  // namespace

BattleTallyScreen::BattleTallyScreen() {
    m_stateMachine.m_listener = this;
    AddComponent(&m_stateMachine, false);
    BattleSession& session = BattleManager::s_session;
    BattleManager::LoadCharacterEntries(session);
    m_strings.Bind(TallyTheatre::kStrings);

    m_currentCategory = session.IsGemBattle() ? kCategory_Gems : kCategory_KOs;
    TallyTheatre::ClearToBlack();

    const qzVec3 c = Centre();
    m_roof = AddSprite("roof", qzVec3(c.x, c.y, c.z + 20.0f), 20.0f);
    m_stage = AddSprite("stage", qzVec3(0.0f, -0.4f, 0.5f), 0.25f);
    for (int32_t i = 0; i < 4; ++i) {
        m_curtains[i] = AddSprite("curtain", qzVec3(0.0f, kCurtainY, kCurtainZ), 0.0f);
        m_curtains[i]->m_scale.x = i == 1 ? 1.0f : -1.0f;  // curtain 1 is the left one
    }
    m_title = AddText(m_strings.Get("stageTally_Results"), kTitleColour, kTallyCentred,
                      qzVec3(c.x, c.y + 11.5f, c.z + 15.0f), true);
    m_resultText = AddText("", kResultColour, kTallyCentred, qzVec3(c.x, c.y + 5.0f, c.z - 0.5f), false);
    m_resultText->m_renderObject.m_extraSpacing = 0.2f;

    // Music that is already playing is left to run on, not restarted.
    if (qzSoundScene* music = TallyTheatre::Scene(kMusicScene); music && !music->IsPlaying(kMusic)) music->Play(kMusic);

    int32_t count = 0;
    // The slots must be settled before anything is built, because the loops below choose slots by
    // IsPlaying and load the character that is resolved here.
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (!session.IsPlaying(slot)) continue;
        BattleManager::ResolveRandomCharacter(session, slot);
        ++count;
    }
    // Reached without a battle: two players of the first entry.
    if (count == 0) {
        const int32_t defaults[kSlots] = {0, 0, -1, -1};
        std::copy(defaults, defaults + kSlots, session.nPlayerCharacter);
        count = 2;
    }
    m_playerCount = uint8_t(std::min(count, kSlots));

    // The highest first-category value becomes the full height of a pedestal. It stays the divisor
    // for later categories too. Negative values count as 0.
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        m_firstValue[slot] = std::max(0, GetCategoryValue(m_currentCategory, slot));
        m_bestFirstValue = std::max(m_bestFirstValue, m_firstValue[slot]);
    }
    PaletteManager* palettes = PaletteManager::GetIfExists();
    char text[kTallyTextSize];
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        // Slots skipped here get no fighter. Later methods test m_fighters[slot] and then use the
        // slot's other objects without checking them, so a slot must get all of these objects or
        // none.
        if (!session.IsPlaying(slot)) continue;
        const float x = ColumnX(slot);
        m_countTexts[slot] = AddText("", kDefaultColour, kTallyCentred, qzVec3(c.x + x, c.y + 8.8f, c.z - 2.0f), false);
        float lineY = -4.8f;
        for (int32_t stat = 0; stat < kStatCount; ++stat) {
            // lineY moves only for rows that are built, so a hidden stat leaves no gap. In stock
            // mode the rows sit at -4.8, -5.8 and -6.8, and food takes -7.8 in place of gems.
            if (!ShowsStat(stat)) continue;
            BuildStatLine(slot, stat, lineY);
            lineY -= 1.0f;
        }
        auto* frame = new TiledRectAnim(kPanelStyle, false);
        frame->m_stepTime = kPanelStepTime;
        frame->SetRenderPass(qzRenderPass::Get(qzRenderPass::kPass_Screen));
        frame->Build(kPanelTiles, kPanelTiles);
        frame->m_position = qzVec3(x - 3.2f, -5.4f, -5.0f);
        frame->SetVisible(false);
        AddComponent(frame, true);
        m_panelFrames[slot] = frame;
        PlayerLabel* label = PlayerUtil::CreatePlayerLabel(1, &m_strings, x, -4.2f, -4.5f);
        label->m_playerIndex = slot;
        qzEntity::AddChild(GetRootEntity(), label);
        PlayerUtil::ShowPlayerLabel(false, slot, label);
        m_playerLabels[slot] = label;

        // Sequence names count from 1, so display index 0 uses P1Flag and P1Pedestal. Slots that
        // share a display index get the same art.
        const int32_t colourIndex = 1 + BattleManager::GetPlayerDisplayIndex(slot);
        char flag[32], pedestal[32];
        snprintf(flag, sizeof(flag), "P%dFlag", colourIndex);
        snprintf(pedestal, sizeof(pedestal), "P%dPedestal", colourIndex);
        m_flags[slot] = AddSprite(flag, qzVec3(x, 7.2f, 0.0f), 0.0f);
        m_pedestals[slot] = AddSprite(pedestal, qzVec3(x, -9.4f, 0.0f), 0.0f);

        const char* bank = "";
        int32_t palette = -1;
        BattleManager::GetPlayerCharacterEntry(session, slot, &bank, &palette, nullptr, false);
        auto* fighter = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        fighter->SetAnb(bank, palettes && palette >= 0 ? palettes->GetPalette(palette, true) : nullptr);
        fighter->Play("idle", -1, 1.0f);
        fighter->m_position = qzVec3(x, -9.0f, 0.0f);
        AddComponent(fighter, true);
        m_fighters[slot] = fighter;

        qzLocalizedFormat::Format(text, sizeof(text), m_strings.Get("menu_player_short"), "menu_player_short",
                                  {slot + 1});
        m_names[slot] = AddText(text, kDefaultColour, kTallyCentred, qzVec3(x, -9.9f, 0.0f), true);
        // Comes after the fighter, flag and pedestal exist, since SetPedestal moves all three. It
        // replaces the heights given to them above.
        SetPedestal(slot, 0.0f, true);
    }
    m_stateMachine.RequestState(kState_Curtains);
}

BattleTallyScreen::~BattleTallyScreen() {
    if (qzSoundScene* music = TallyTheatre::Scene(kMusicScene)) music->StopAll(true);
    TallyTheatre::ClearToBlack();
    // Done here in the body, while members such as the state machine and the strings are still
    // alive; they are destroyed only after the body ends.
    DestroyComponents();
}

qzVec3 BattleTallyScreen::Centre() const {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device ? device->GetBorderOffset() : qzVec3();
}

bool BattleTallyScreen::ShowsStat(int32_t stat) {
    return !(stat == kStat_Gems && BattleManager::s_session.nBattleMode == BattleSession::kBattleModeStock);
}

qzAnimComponent* BattleTallyScreen::AddSprite(const char* sequence, const qzVec3& position, float drawOrder) {
    auto* sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    sprite->SetAnb(kBank);
    sprite->Play(sequence, -1, 1.0f);
    sprite->m_position = position;
    sprite->GetSprite().m_sortValue = drawOrder;
    AddComponent(sprite, true);
    return sprite;
}

qzTextComponent* BattleTallyScreen::AddText(const char* text, uint32_t colour, uint32_t alignment,
                                            const qzVec3& position, bool visible) {
    return TallyTheatre::AddText(*this, text, colour, alignment, position, visible);
}

// Adds up the category over all playing slots that have the same display index as this slot, so
// teammates each get the team's sum. With 2 and 3 KOs on one team, both slots return 5. Lives are
// what is left of the stock, so they fall below zero if deaths exceed it.
int32_t BattleTallyScreen::GetCategoryValue(int32_t category, int32_t slot) const {
    const BattleSession& s = BattleManager::s_session;
    const int32_t display = BattleManager::GetPlayerDisplayIndex(slot);
    int32_t sum = 0;
    for (int32_t other = 0; other < kSlots; ++other) {
        if (!s.IsPlaying(other) || BattleManager::GetPlayerDisplayIndex(other) != display) continue;
        switch (category) {
            case kCategory_KOs: sum += s.nKOs[other]; break;
            case kCategory_Lives: sum += s.nStockCount - s.nDeaths[other]; break;
            case kCategory_Gems: sum += s.nGems[other]; break;
            default: break;
        }
    }
    return sum;
}

// Gives the slot's own number, not the team sum that GetCategoryValue makes. Damage is halved with
// whole-number division, so a stored 7 is shown as 3.
int32_t BattleTallyScreen::GetStatValue(int32_t stat, int32_t slot) {
    const BattleSession& s = BattleManager::s_session;
    switch (stat) {
        case kStat_KOs: return s.nKOs[slot];
        case kStat_Deaths: return s.nDeaths[slot];
        case kStat_Damage: return s.nDamage[slot] / 2;
        case kStat_Gems: return s.nGems[slot];
        case kStat_Food: return s.nFood[slot];
        default: return 0;
    }
}

// Creates one hidden label and number, and makes them blink if no other playing slot beats this
// one. With deaths of 2, 2 and 3, the first two slots are both best. The loop stops at the first
// slot that does better.
void BattleTallyScreen::BuildStatLine(int32_t slot, int32_t stat, float y) {
    const BattleSession& s = BattleManager::s_session;
    const float x = ColumnX(slot);
    const qzVec3 c = Centre();
    const int32_t value = GetStatValue(stat, slot);
    // Ties count as best; deaths are best when fewest.
    bool best = true;
    for (int32_t other = 0; other < kSlots && best; ++other) {
        if (other == slot || !s.IsPlaying(other)) continue;
        const int32_t theirs = GetStatValue(stat, other);
        best = stat == kStat_Deaths ? theirs >= value : theirs <= value;
    }
    m_bestFlags[slot][stat] = best ? 1 : 0;
    char text[kTallyTextSize];
    FormatTallyInt(text, "%i", value);
    qzTextComponent* label = AddText(m_strings.Get(kStatKeys[stat]), kDefaultColour, 0,
                                     qzVec3(x - 2.5f, y, c.z - 6.0f), false);
    qzTextComponent* number = AddText(text, kDefaultColour, 0, qzVec3(x + 2.6f, y, c.z - 6.0f), false);
    m_statLabels[slot][stat] = label;
    m_statValues[slot][stat] = number;
    if (!best) return;
    const uint32_t colour = TallySlotColour(slot);
    for (qzTextComponent* line : {label, number}) {
        line->SetColour(colour);
        // Each of the two lines gets its own heap array, because the blink goes on using it after
        // this call and is marked as its owner. Sharing one array would give it two owners.
        auto* colours = new uint32_t[3]{colour, HalfwayToWhite(colour), 0xFFFFFFFFu};
        auto* blink = new PaletteBlink(line);
        blink->m_colours = colours;
        blink->m_ownsColours = true;
        blink->m_colourCount = 3;
        blink->m_stepTime = kStatsBlinkStep;
        AddComponent(blink, true);
    }
}

// Turns a fraction into heights for the pedestal, flag and fighter. Fraction 0 gives h = -9.0 and
// fraction 1 gives h = -2.4. With store false the pieces move but m_pedestalFraction keeps its
// value, which UpdateWinner needs as a fixed starting point. Fractions below 0 are allowed and
// sink the pedestal further.
void BattleTallyScreen::SetPedestal(int32_t slot, float fraction, bool store) {
    if (!m_fighters[slot]) return;
    if (store) m_pedestalFraction[slot] = fraction;
    const float x = ColumnX(slot);
    const float h = fraction * 6.6f - 9.0f;
    m_fighters[slot]->m_position.y = h - 0.2f + m_fallDrop[slot];
    m_pedestals[slot]->m_position.y = h - 2.0f;
    m_flags[slot]->m_position = qzVec3(x + 0.1f, h - 2.2f, m_flags[slot]->m_position.z);
}

void BattleTallyScreen::Exit() {
    // A change already under way is left alone, so repeated calls do not request a second one.
    if (qzWorldManager::IsStatePending()) return;
    qzWorldManager::SetTransition(new qzTransitionEffect(kTransitionType, kTransitionTime, 0.0f),
                                  new qzTransitionEffect(kTransitionType, kTransitionTime, 0.0f), kSetupState);
}

void BattleTallyScreen::Update(float dt) {
    // Both the time step and the press must be set before the base update, as the state callbacks
    // take no arguments and read these members.
    m_frameDt = dt;
    ReadInput();
    qzEnv::Update(dt);
}

void BattleTallyScreen::ReadInput() {
    // Cleared each frame, so without an input system the states advance by their timers alone.
    m_press = false;
    qzInput* input = qzInput::GetIfExists();
    if (!input) return;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (!m_fighters[slot]) continue;
        const qzController* controller = input->GetPlayerController(uint32_t(slot));
        if (!controller) continue;
        // Held buttons count, not only the press of this frame.
        if (controller->GetActionHeldByName(ConfirmButtons::GetConfirmButtonName()) != 0.0f ||
            controller->GetActionHeldByName("start") != 0.0f) {
            // The loop goes on after a press is found, because every player's down button still
            // has to be handled below.
            m_press = true;
        }
        const bool held = controller->GetActionHeldByName("down") != 0.0f;
        TallyTheatre::FollowDown(m_fighters[slot], held);
    }
}

void BattleTallyScreen::PlaceCurtains(float x) {
    // Curtain 1 mirrors the others, so a growing x parts them to both sides.
    for (int32_t i = 0; i < 4; ++i) m_curtains[i]->m_position = qzVec3(i == 1 ? -x : x, kCurtainY, kCurtainZ);
}

void BattleTallyScreen::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kState_Curtains: TallyTheatre::StartLinear(m_curtainTween, kCurtainTime); break;
        case kState_Count: EnterCount(); break;
        // Restarts the tween for the winner state: UpdateResult does not advance it, and
        // UpdateWinner uses it to widen the curtains.
        case kState_Result: TallyTheatre::StartLinear(m_curtainTween, kCurtainTime); break;
        case kState_Winner: EnterWinner(); break;
        default: break;
    }
}

void BattleTallyScreen::OnStateUpdate() {
    switch (m_stateMachine.GetState()) {
        case kState_Curtains: UpdateCurtains(); break;
        case kState_Count: UpdateCount(); break;
        case kState_Result: UpdateResult(); break;
        case kState_Winner: UpdateWinner(); break;
        default: break;
    }
}

void BattleTallyScreen::UpdateCurtains() {
    const float t = m_stateMachine.GetStateTime();
    if (t > kInputDelay) {
        m_curtainTween.Advance(m_frameDt);
        PlaceCurtains(kCurtainOpenX * m_curtainTween.m_value);
    }
    // Held buttons set m_press, so the delay keeps one long press from skipping a state the moment
    // it starts. With a button held down, this state still lasts a little over 0.25 seconds.
    if (t >= kResultTime || (m_press && t > kInputDelay)) m_stateMachine.RequestState(kState_Count);
}

void BattleTallyScreen::EnterCount() {
    // Snaps the curtains fully open, since a press may have ended the opening halfway.
    PlaceCurtains(kCurtainOpenX);
    QZ_ASSERT(m_currentCategory < kTallyCategoryCount && "m_currentCategory < kTallyCategoryCount");
    // Guards the table lookups below where the assert does not stop the program, and goes straight
    // to the winner.
    if (m_currentCategory >= kTallyCategoryCount) {
        m_stateMachine.RequestState(kState_Winner);
        return;
    }
    m_shownCount = 0.0f;
    // These flags let the start and finish sounds play once per slot in each category.
    for (int32_t slot = 0; slot < kSlots; ++slot) m_countStarted[slot] = m_countFinished[slot] = 0;
    m_resultText->SetVisible(true);
    m_resultText->SetText(m_strings.Get(kCategoryTitles[m_currentCategory]));
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (!m_fighters[slot]) continue;
        m_fighters[slot]->Play("idle", -1, 1.0f);
        // Hides the numbers of the previous category until UpdateCount writes new ones after the
        // pause.
        m_countTexts[slot]->SetVisible(false);
    }
}

void BattleTallyScreen::UpdateCount() {
    const float t = m_stateMachine.GetStateTime();
    const bool press = m_press && t > kInputDelay;
    if (t < kCountPause && !press) return;
    const int32_t category = m_currentCategory;
    int32_t values[kSlots] = {};
    int32_t most = 0;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (!m_fighters[slot]) continue;
        values[slot] = GetCategoryValue(category, slot);
        most = std::max(most, values[slot]);
    }
    // A press can end the pause early, between 0.25 and 0.4 seconds, so the difference is kept
    // from going negative.
    const float elapsed = std::max(0.0f, t - kCountPause);
    // The faster of two speeds wins. With a highest value of 4 the count runs at 2.4 per second
    // and takes about 1.7 seconds; with 30 it runs at 10 per second and takes 3.
    m_shownCount = std::max(elapsed * kCountRate, float(most) * elapsed / kCountLongest);

    bool moved = false, allDone = true;
    char number[kTallyTextSize], text[kTallyTextSize];
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (!m_fighters[slot]) continue;
        const int32_t value = values[slot];
        // A press finishes all slots at once. Otherwise the count is cut to a whole number: with a
        // value of 5 and a count of 4.8, 4 is shown and the slot is not done.
        const bool done = float(value) <= m_shownCount || press;
        const int32_t shown = done ? value : int32_t(m_shownCount);
        FormatTallyInt(number, "%i", shown);
        qzLocalizedFormat::Format(text, sizeof(text), kCountFormats[category], "", {number});
        m_countTexts[slot]->SetText(text);
        m_countTexts[slot]->SetVisible(true);
        // Finished categories plus the running count, measured against the best first value. If
        // that is 5, a player with 2 KOs stands at 0.4, and 3 lives then lift the pedestal to 1.0.
        // More points cannot raise it further. If nobody scored in the first category, the
        // fraction is 1 for everyone.
        const int32_t numerator = std::clamp(m_totals[slot] + shown, 0, kMaxCount);
        const float fraction =
            m_bestFirstValue > 0 ? std::clamp(float(numerator) / float(m_bestFirstValue), 0.0f, 1.0f) : 1.0f;
        // Compared before SetPedestal stores the new fraction; afterwards the two would always
        // match.
        if (fraction != m_pedestalFraction[slot]) moved = true;
        SetPedestal(slot, fraction, true);
        // A slot whose value is 0 is done at once, so it plays only the finish sound.
        if (!done && !m_countStarted[slot]) {
            m_countStarted[slot] = 1;
            TallyTheatre::Play(kRunSound);
        }
        if (done && !m_countFinished[slot]) {
            m_countFinished[slot] = 1;
            TallyTheatre::Play(kDoneSound);
        }
        allDone = allDone && done;
    }
    if (moved) {
        TallyTheatre::Play(kMoveSoundA);
        TallyTheatre::Play(kMoveSoundB);
    }
    // Even when all values are 0, the state lasts until kCountMinTime unless someone presses.
    if (!allDone || (t < kCountMinTime && !press)) return;
    // Added only once the count is over. Adding on every frame would count the same points again
    // and again.
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (m_fighters[slot]) m_totals[slot] += std::max(0, values[slot]);
    }
    if (qzSoundScene* scene = TallyTheatre::Scene(0)) {
        scene->Stop(kLoopA);
        scene->Stop(kLoopB);
        scene->Play(kCountEnd);
    }
    m_stateMachine.RequestState(kState_Result);
}

void BattleTallyScreen::UpdateResult() {
    const float t = m_stateMachine.GetStateTime();
    if (m_stateMachine.HasStateTimeCrossed(kInputDelay)) {
        if (m_currentCategory != kCategory_KOs) TallyTheatre::Play(kBestSound);
        // Starting from 0 means that nobody poses if all values are negative, while a tie, even at
        // 0, makes all tied players pose.
        int32_t best = 0;
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            if (m_fighters[slot]) best = std::max(best, GetCategoryValue(m_currentCategory, slot));
        }
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            if (m_fighters[slot] && GetCategoryValue(m_currentCategory, slot) == best) {
                m_fighters[slot]->Play("presentItem", 1, 1.0f);
            }
        }
    }
    if (!(t > kResultTime || (m_press && t > kInputDelay))) return;
    ++m_currentCategory;
    const bool stock = BattleManager::s_session.nBattleMode == BattleSession::kBattleModeStock;
    // Only stock mode counts a second category: KOs at index 0 lead to lives at index 1, and then
    // to the winner. Other modes show one category.
    m_stateMachine.RequestState(stock && m_currentCategory < 2 ? kState_Count : kState_Winner);
}

void BattleTallyScreen::EnterWinner() {
    const qzVec3 c = Centre();
    if (!m_bTrumpetersMade) {
        m_bTrumpetersMade = 1;
        KingTrumpeters::SpawnGroup(this, m_trumpeters, 18.0f, c);
    }
    TallyTheatre::Play(kWinnerSound);

    const BattleSession& s = BattleManager::s_session;
    int32_t winners[kSlots] = {};
    int32_t winnerCount = 0;
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        // Slots without a fighter are passed over, so winners holds only players who are on the
        // stage.
        if (s.nWinner[slot] && m_fighters[slot]) winners[winnerCount++] = slot;
    }
    const char* winnerKey = m_strings.Get("stageTally_Winner");
    const char* playerKey = m_strings.Get("menu_player_short");
    char joined[kTallyTextSize], line[kTallyTextSize];
    if (winnerCount == 1) {
        // Formatted in two steps: joined is itself a format, and the second call puts the player
        // number into it. Slot 1 is shown as player 2.
        qzLocalizedFormat::Format(joined, sizeof(joined), "%s %s", "", {winnerKey, playerKey});
        qzLocalizedFormat::Format(line, sizeof(line), joined, "stageTally_Winner", {winners[0] + 1});
        m_resultText->SetColour(TallySlotColour(winners[0]));
    } else if (winnerCount == 0) {
        // A draw sets no colour, so the text keeps the one it was created with.
        qzLocalizedFormat::Format(line, sizeof(line), "%s\n", "", {m_strings.Get("battle_draw")});
    } else {
        std::string names = std::string(winnerKey) + " \n";
        char name[kTallyTextSize];
        for (int32_t i = 0; i < winnerCount; ++i) {
            qzLocalizedFormat::Format(name, sizeof(name), playerKey, "menu_player_short", {winners[i] + 1});
            names += std::string(name) + " ";
        }
        // The list of names can grow to any length, and snprintf cuts it to fit the line buffer.
        snprintf(line, sizeof(line), "%s", names.c_str());
        m_resultText->SetColour(kSeveralWinnersColour);
    }
    m_winnerSlot = winnerCount == 1 ? winners[0] : kNoWinner;
    m_resultText->SetText(line);
    m_resultText->SetVisible(true);

    for (int32_t slot = 0; slot < kSlots; ++slot) {
        qzAnimComponent* fighter = m_fighters[slot];
        if (!fighter) continue;
        if (s.nWinner[slot]) {
            fighter->Play("celebrate", -1, 1.0f);
            continue;
        }
        const float side = fighter->m_scale.x < 0.0f ? -1.0f : 1.0f;
        fighter->m_position = fighter->m_position + qzVec3(0.8f * side, -0.15f, 0.0f);
        // SetPedestal rewrites the fighter's y on each lowering step, so the drop is kept here to
        // be added again. It leaves x alone, so the sideways shift above needs no such record.
        m_fallDrop[slot] = -0.15f;
        fighter->Play("death", 1, 1.0f);
    }
    TallyTheatre::StartLinear(m_lowerTween, kLowerTime);
}

void BattleTallyScreen::ShowStatistics() {
    TallyTheatre::Play(kStatsSound);
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        if (!m_fighters[slot]) continue;
        for (int32_t stat = 0; stat < kStatCount; ++stat) {
            // Rows hidden by ShowsStat were never built, so their pointers are tested.
            if (m_statLabels[slot][stat]) m_statLabels[slot][stat]->SetVisible(true);
            if (m_statValues[slot][stat]) m_statValues[slot][stat]->SetVisible(true);
        }
        m_panelFrames[slot]->SetVisible(true);
        PlayerUtil::ShowPlayerLabel(true, slot, m_playerLabels[slot]);
    }
}

void BattleTallyScreen::UpdateWinner() {
    const float t = m_stateMachine.GetStateTime();
    if (m_stateMachine.HasStateTimeCrossed(kStatsTime)) ShowStatistics();
    m_curtainTween.Advance(m_frameDt);
    // Widens the opening from 16.0 to 17.6 as the tween goes from 0 to 1.
    PlaceCurtains(kCurtainWidenX * m_curtainTween.m_value + kCurtainOpenX);
    if (m_stateMachine.HasStateTimeCrossed(1.0f)) TallyTheatre::Play(kDoneSound);
    if (m_stateMachine.HasStateTimeCrossed(1.25f)) TallyTheatre::Play(kRunSound);
    if (t > 1.0f) {
        m_lowerTween.Advance(m_frameDt);
        const BattleSession& s = BattleManager::s_session;
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            if (s.nWinner[slot] || !m_pedestals[slot]) continue;
            // Each frame subtracts from the stored fraction and does not store the result;
            // otherwise the drops would add up from frame to frame. When the tween reaches 1, a
            // pedestal at 1.0 is drawn at -1.0, where h is -15.6.
            SetPedestal(slot, m_pedestalFraction[slot] - 2.0f * m_lowerTween.m_value, false);
        }
    }
    // Presses count only after 2.5 seconds, half a second after the statistics appear, so they
    // cannot be skipped unseen. Without a press the screen leaves after kLeaveTime.
    if (!qzWorldManager::IsStatePending() && ((t > kWinnerPressTime && m_press) || t > kLeaveTime)) Exit();
}
