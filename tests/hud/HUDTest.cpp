// The stage HUD: its mode and border, the gold count-up, magic, the boss bar, item popups, health bags, the
// clocks, the minigame counter, the co-op revive prompt, the arena gems and the border's language label.
#include "hud/HUD.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cards/ChallengeRunner.h"
#include "hud/ButtonTagScope.h"
#include "hud/HealthHUD.h"
#include "hud/HudTables.h"
#include "hud/ItemInfoPopup.h"
#include "hud/InterfaceRig.h"
#include "heroes/PlagueOstrel.h"
#include "heroes/VorozerOstrel.h"
#include "hud/MeterHUD.h"
#include "hud/PauseMenu.h"
#include "player/Player.h"
#include "player/PlayerFixture.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzAnimInstanced.h"
#include "qzConsole.h"
#include "qzGameCamera.h"
#include "qzPlatform.h"
#include "qzRenderPass.h"
#include "qzVertexBuffer.h"
#include "qzWorldManager.h"

namespace hud_test {

// The plain base Player at the origin with unit scale, for tests that need a player but no
// particular hero. Tests that need a hero's own arcana or relic costs build the real hero class
// instead.
class HudTestPlayer : public Player {
public:
    HudTestPlayer(tqEnv* env, int32_t index) : Player("HudTestPlayer", env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), index) {}
};

// Owns an environment, a player and at most one HUD. The tests write to the player, the save
// record or the session, run frames with Step, and then read the HUD's fields directly.
class HUDTest : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        qzConsole::Init();
        // The session, the active record and the world state are global and may hold what an
        // earlier test left, so they are set before the environment and the player are built.
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        m_env = std::make_unique<tqEnv>(kGameStateMode_Stage);
        m_player = std::make_unique<HudTestPlayer>(m_env.get(), 0);
        // One pip stands for two health, so a maximum of 8 gives four pips. The co-op test counts
        // on that.
        m_player->m_combat.m_maxHealth = m_player->m_combat.m_health = 8.0f;
        MinigameScore::s_current = MinigameScore();
    }
    void TearDown() override {
        // The HUD refers to the player and the player to the environment, so they go in that
        // order, and all three go while the console and the rig are still up.
        m_hud.reset();
        m_player.reset();
        m_env.reset();
        MinigameScore::s_current = MinigameScore();
        qzWorldManager::s_currentState = 0;
        qzConsole::Shutdown();
        InterfaceRig::TearDown();
    }
    // The mode is a request: with kHudModeTolvin the HUD resolves the mode from the hero, while a
    // co-op request stands. The returned reference is valid until the next Make or the reset in
    // TearDown.
    HUD& Make(int32_t mode, int32_t index = 0) {
        m_hud = std::make_unique<HUD>(m_player.get(), mode, true, index);
        return *m_hud;
    }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) m_hud->Update(kStep);
    }
    static std::string Text(const qzTextComponent& text) {
        // The render object may have no text yet, and a std::string must not be built from a null
        // pointer.
        const char* s = text.m_renderObject.GetText();
        return s ? s : "";
    }
    // The depth of a quad of the HUD's pip batch (hidden quads sit far behind).
    float QuadDepth(uint32_t quad) const {
        const float* vertices = static_cast<const float*>(m_hud->m_pipAnim->GetVertexBuffer()->GetBuffer());
        // Each quad takes 20 floats, and the depth is the third float of its first vertex, so quad
        // 3 is read at float 62.
        return vertices[quad * 20 + 2];
    }
    std::unique_ptr<tqEnv> m_env;
    std::unique_ptr<HudTestPlayer> m_player;
    std::unique_ptr<HUD> m_hud;
};

TEST(HUDRules, TheModeFollowsTheHeroNewGamePlusAndThePaletteOverride) {
    struct Case {
        uint32_t type;
        bool gamePlus, override;
        int32_t mode;
    };
    // Only type 2 reacts to the two flags. New game plus gives it a mode of its own, and the
    // palette override sends it back to kHudModeTolvin with or without new game plus.
    const Case cases[] = {
        {0, false, false, kHudModeTolvin},          {0, true, true, kHudModeTolvin},
        {1, false, false, kHudModePlague},          {1, true, true, kHudModePlague},
        {2, false, false, kHudModeVorozer},         {2, true, false, kHudModeVorozerGamePlus},
        {2, true, true, kHudModeTolvin},            {2, false, true, kHudModeTolvin},
        {3, false, false, kHudModeKing},            {3, true, false, kHudModeKing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HUD::ResolveMode(kHudModeTolvin, c.type, c.gamePlus, c.override), c.mode)
            << "type " << c.type << " plus " << c.gamePlus << " override " << c.override;
    }
    EXPECT_EQ(HUD::ResolveMode(kHudModeCoop, 1, false, false), kHudModeCoop) << "a requested mode stands";
    EXPECT_STREQ(HUD::BorderBank(kHudModeCoop, true), "HUD/HUD_border_coop.anb");
    EXPECT_STREQ(HUD::BorderBank(kHudModeCoop, false), "HUD/HUD_border5_3.anb");
    EXPECT_STREQ(HUD::BorderBank(kHudModeTolvin, true), "HUD/HUD_border.anb");
}

TEST(HUDRules, GoldCountsInFallingStepsAndShowsADropAtOnce) {
    // From 0 to 12345: 1111 while the gap is above 10000, then 111 above 1000, 11 above 100, 1 above 0.
    std::vector<uint32_t> steps;
    uint32_t shown = 0;
    // The limit of 1000 steps ends the loop even if the count never reaches its target, so a
    // broken step shows up as a failed check and not as a hang.
    while (shown != 12345u && steps.size() < 1000) {
        const uint32_t next = HUD::StepGold(shown, 12345u, false);
        steps.push_back(next - shown);
        shown = next;
    }
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0], 1111u);
    EXPECT_EQ(steps[1], 1111u) << "gap 11234";
    EXPECT_EQ(steps[2], 1111u) << "gap 10123";
    // Three steps of 1111 leave 12345 - 3333 = 9012, no longer above 10000, so the step falls to
    // 111.
    EXPECT_EQ(steps[3], 111u) << "gap 9012";
    // The limits are exclusive: a gap of exactly 100 moves by 1, while the gap of 150 on the next
    // line moves by 11.
    EXPECT_EQ(HUD::StepGold(900, 1000, false), 901u);
    EXPECT_EQ(HUD::StepGold(850, 1000, false), 861u);
    EXPECT_EQ(HUD::StepGold(5000, 100, false), 100u) << "a drop shows at once";
    EXPECT_EQ(HUD::StepGold(0, 777, true), 777u) << "the first update snaps";
}

TEST(HUDRules, TheBossBarIsPlacedAndSizedByStateAndHero) {
    struct Case {
        int32_t state;
        uint32_t type;
        bool challengeBar;
        float dx;
        uint8_t maximum;
    };
    // State 13 leaves the default place and size only when the challenge bar is asked for. In
    // state 11, type 2 has its own offset and maximum, and the other listed heroes share 3.7 and
    // 12.
    const Case cases[] = {
        {13, 0, true, 2.8f, 14},  {13, 0, false, 0.0f, 20}, {11, 0, false, 3.7f, 12}, {11, 1, false, 3.7f, 12},
        {11, 3, false, 3.7f, 12}, {11, 2, false, 1.8f, 16}, {12, 2, false, 0.0f, 20},
    };
    for (const Case& c : cases) {
        const HUD::BossBar bar = HUD::ChooseBossBar(c.state, c.type, c.challengeBar);
        EXPECT_FLOAT_EQ(bar.dx, c.dx) << "state " << c.state << " type " << c.type;
        EXPECT_EQ(bar.maximum, c.maximum) << "state " << c.state << " type " << c.type;
    }
}

TEST(HUDRules, TheClockShowsWholeMinutesAndSeconds) {
    struct Case {
        float seconds;
        const char* text;
    };
    // Seconds are cut, not rounded, so 59.99 stays at 0:59 and never shows 0:60. A negative time
    // reads as zero.
    const Case cases[] = {{75.5f, "1:15"}, {0.4f, "0:00"}, {-3.0f, "0:00"}, {180.0f, "3:00"}, {59.99f, "0:59"}};
    for (const Case& c : cases) {
        char text[16];
        HUD::FormatClock(c.seconds, text, sizeof(text));
        EXPECT_STREQ(text, c.text) << c.seconds;
    }
}

TEST_F(HUDTest, TheFirstUpdateSnapsToTheMoneyAndLaterRisesCountUp) {
    m_player->m_money = 500;
    HUD& hud = Make(kHudModeTolvin);
    Step();
    EXPECT_EQ(hud.m_shownGold, 500u);
    EXPECT_EQ(Text(hud.m_goldText), "500");
    // The gap is 12845 - 500 = 12345, above 10000, so one frame adds 1111 and the shown gold
    // becomes 1611.
    m_player->m_money = 12845;
    Step();
    EXPECT_EQ(hud.m_shownGold, 1611u);
    // 20 is below the 1611 on show, and a fall is not counted down.
    m_player->m_money = 20;
    Step();
    EXPECT_EQ(Text(hud.m_goldText), "20");
}

TEST_F(HUDTest, MagicShowsAtMostTwoHundredInTheFullColourWhenFull) {
    struct Case {
        uint8_t magic, maximum;
        const char* text;
        uint32_t colour;
    };
    // Full means that the magic equals its maximum, compared before the cap of 200 is applied: 250
    // of 255 also reads 200 but keeps the ordinary colour.
    const Case cases[] = {{200, 200, "200", HUD::kFullColour},
                          {250, 255, "200", HUD::kTextColour},
                          {30, 60, "30", HUD::kTextColour}};
    HUD& hud = Make(kHudModeTolvin);
    for (const Case& c : cases) {
        m_player->m_magic = c.magic;
        m_player->m_maxMagic = c.maximum;
        Step();
        EXPECT_EQ(Text(hud.m_magicText), c.text) << int(c.magic);
        EXPECT_EQ(hud.m_magicText.m_renderObject.m_colour, c.colour) << int(c.magic);
    }
}

TEST_F(HUDTest, ABossBoundToTheBarCountsItsRefillSoundFromTheShownValue) {
    HUD& hud = Make(kHudModeTolvin);
    ASSERT_NE(hud.m_pBossHealth, nullptr);
    // The shown value differs from the boss's 20 on purpose. The mark has to start at 6, where the
    // bar stands, so that the refill is counted from there.
    hud.m_pBossHealth->m_shownValue = 6.0f;
    float boss = 20.0f;
    hud.SetBossHealth(&boss);
    EXPECT_EQ(hud.m_pBossHealth->m_soundMark, 6);
    // The bar keeps the address of the boss's health and not a copy of its value.
    EXPECT_EQ(hud.m_pBossHealth->m_pSource, &boss);
    EXPECT_EQ(hud.m_pBossHealth->m_pipCount, 10) << "the bar keeps its size";
}

TEST_F(HUDTest, ASecondItemPopupWhileOneIsOpenIsIgnoredAndAFinishedOneIsDeleted) {
    HUD& hud = Make(kHudModeTolvin);
    hud.ShowItemInfo(40, false, 0, 0.5f);
    // The open popup must keep its item and its delay, so this call has to change nothing at all.
    hud.ShowItemInfo(41, true, 0, 0.0f);
    ASSERT_NE(hud.m_pItemInfo, nullptr);
    EXPECT_EQ(hud.m_pItemInfo->m_itemType, 40);
    EXPECT_FLOAT_EQ(hud.m_pItemInfo->m_delay, 0.5f);
    EXPECT_EQ(hud.FindComponent<ItemInfoPopup>(), hud.m_pItemInfo) << "the HUD updates and owns it";

    // Setting the state by hand skips the popup's animation. The next update must both delete the
    // component and clear the pointer, since ShowItemInfo does nothing while a popup is open.
    hud.m_pItemInfo->m_state = ItemInfoPopup::kState_Finished;
    hud.Update(kStep);
    EXPECT_EQ(hud.m_pItemInfo, nullptr);
    EXPECT_EQ(hud.FindComponent<ItemInfoPopup>(), nullptr);
    hud.ShowItemInfo(41, true, 0, 0.0f);
    ASSERT_NE(hud.m_pItemInfo, nullptr);
    EXPECT_EQ(hud.m_pItemInfo->m_itemType, 41);
    // The second argument asks for the fast variant, which takes kFastDelay in place of the 0.0
    // passed in.
    EXPECT_FLOAT_EQ(hud.m_pItemInfo->m_delay, ItemInfoPopup::kFastDelay);
}

TEST_F(HUDTest, TheAlchemistsHealthBagsShowTheirCountAndTheFullLook) {
    struct Case {
        uint32_t bags;
        bool visible;
        uint32_t frame;
    };
    // The frame is the count less one, so 3 bags give frame 2. Frame 10 is the full look, given
    // when the count equals the capacity, here 5. A count of 12 is over the capacity and shows
    // frame 9, the last of the counting frames.
    const Case cases[] = {{12, true, 9}, {0, false, 0}, {5, true, 10}, {3, true, 2}};
    m_player->m_playerType = 1;
    HUD& hud = Make(kHudModeTolvin);
    ASSERT_EQ(hud.m_mode, kHudModePlague);
    ASSERT_NE(hud.m_pHealthBagAnim, nullptr);
    for (const Case& c : cases) {
        SaveManager::Get()->GetActiveRecord().uPlayerPotion = c.bags;
        hud.UpdateHealthBags(true);
        EXPECT_EQ(hud.m_pHealthBagAnim->m_visible != 0, c.visible) << c.bags;
        // With no bags the anim is hidden, so its frame does not matter.
        if (c.visible) {
            EXPECT_EQ(hud.m_pHealthBagAnim->GetFrameIndex(), c.frame) << c.bags;
        }
    }
    // Five bags are now half of the capacity, so they go back to the counting frame, 5 - 1 = 4.
    SaveManager::Get()->GetActiveRecord().uMealsToServe = 1;  // capacity 10: five bags are not full
    SaveManager::Get()->GetActiveRecord().uPlayerPotion = 5;
    hud.UpdateHealthBags(true);
    EXPECT_EQ(hud.m_pHealthBagAnim->GetFrameIndex(), 4u);
}

TEST_F(HUDTest, TheMagicMeterLooksShortWhenTheArcanaOrRelicCostsMoreThanItHolds) {
    struct Case {
        uint8_t magic;
        uint8_t overheated;
        int32_t look;
    };
    // The equipped vat costs 60.
    const Case alchemistCases[] = {{59, 0, 1}, {60, 0, 1}, {61, 0, 0}, {100, 1, 2}};
    SaveManager::Get()->GetActiveRecord().rPlayerEquipment[4] = 93;
    // Both heroes are whole: their banks and a camera.
    player_test::WritePlagueFiles(*m_folder);
    qzGameCamera camera;
    // The camera must be in the environment before the heroes are constructed with that
    // environment.
    m_env->m_camera = &camera;
    PlagueOstrel alchemist(m_env.get(), nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    alchemist.m_combat.m_maxHealth = alchemist.m_combat.m_health = 8.0f;
    alchemist.m_maxMagic = 100;
    {
        // The inner block ends this HUD before the reaper's is built, so the two never exist side
        // by side.
        HUD hud(&alchemist, kHudModeTolvin, true, 0);
        ASSERT_EQ(hud.m_mode, kHudModePlague);
        ASSERT_NE(hud.m_pMeter, nullptr);
        for (const Case& c : alchemistCases) {
            alchemist.m_magic = c.magic;
            alchemist.m_bMagicExhausted = c.overheated;
            hud.Update(kStep);
            EXPECT_EQ(hud.m_pMeter->m_look, c.look) << int(c.magic) << " overheated " << int(c.overheated);
        }
    }
    // The reaper's relic of slot 13 costs 10 darkness.
    VorozerOstrel reaper(m_env.get(), nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), 0);
    reaper.m_combat.m_maxHealth = reaper.m_combat.m_health = 8.0f;
    reaper.m_maxMagic = 40;
    reaper.m_subWeapon = 13;
    HUD hud(&reaper, kHudModeTolvin, true, 0);
    ASSERT_EQ(hud.m_mode, kHudModeVorozer);
    ASSERT_NE(hud.m_pMeter, nullptr);
    // Unlike the alchemist's, the reaper's meter is normal when it holds exactly the cost: 10
    // darkness is enough and 9 is short. The two comparisons must not be merged into one.
    for (const Case& c : {Case{9, 0, 1}, Case{10, 0, 0}}) {
        reaper.m_magic = c.magic;
        hud.Update(kStep);
        EXPECT_EQ(hud.m_pMeter->m_look, c.look) << int(c.magic);
    }
}

TEST_F(HUDTest, AMaximumAboveTwentyKeepsThePipsAtTwenty) {
    // At two health a pip this would need 65 pips. The cap of 20 health leaves ten, and raising
    // the maximum while the HUD runs must not add more.
    m_player->m_combat.m_maxHealth = m_player->m_combat.m_health = 130.0f;  // the reaper's new game plus
    HUD& hud = Make(kHudModeTolvin);
    ASSERT_NE(hud.m_pPlayerHealth, nullptr);
    EXPECT_EQ(hud.m_pPlayerHealth->m_pipCount, 10);
    m_player->m_combat.m_maxHealth = 169.0f;
    Step();
    EXPECT_EQ(hud.m_pPlayerHealth->m_pipCount, 10);
}

TEST_F(HUDTest, ChallengeAndProfileClocks) {
    HUD& hud = Make(kHudModeTolvin);
    // A default runner has no time limit, so neither the icon nor the text is added to the HUD,
    // and SetClockText leaves the text empty.
    ChallengeRunner unlimited;
    hud.CreateTimeClock(&unlimited);
    EXPECT_EQ(hud.m_pClockAnim, nullptr) << "no limit, no clock";
    EXPECT_EQ(hud.m_clockText.GetOwner(), nullptr);
    hud.SetClockText(kStep);
    EXPECT_EQ(Text(hud.m_clockText), "");

    ChallengeRunner runner(0, 100.0f);
    // 100 - 24.5 leaves 75.5 s, shown as 1:15. The later 130 s is past the limit, and the negative
    // rest reads as 0:00.
    runner.m_elapsed = 24.5f;
    hud.CreateTimeClock(&runner);
    ASSERT_NE(hud.m_pClockAnim, nullptr);
    EXPECT_FALSE(hud.m_pClockAnim->m_visible) << "the icon stays hidden";
    hud.SetClockText(kStep);
    EXPECT_EQ(Text(hud.m_clockText), "1:15");
    runner.m_elapsed = 130.0f;
    hud.SetClockText(kStep);
    EXPECT_EQ(Text(hud.m_clockText), "0:00");

    // The stage's countdown option also creates the profile clock: the text is listed once.
    const uint32_t before = hud.GetComponents().GetSize();
    // Without a runner the clock falls back to the profile's limit. CreateProfileClock keeps that
    // limit in the session, not in the HUD.
    hud.m_pChallengeRunner = nullptr;
    hud.CreateProfileClock(180.0f);
    EXPECT_EQ(hud.GetComponents().GetSize(), before + 1) << "the new icon only";
    hud.SetClockText(kStep);
    EXPECT_EQ(Text(hud.m_clockText), "3:00");
    EXPECT_FLOAT_EQ(SessionManager::Get()->m_clockLimit, 180.0f);
}

TEST_F(HUDTest, TheMinigameCounterCapsAtNineNineNineAndBlinksFourTimes) {
    HUD& hud = Make(kHudModeTolvin);
    MinigameScore::s_current = {1500, 1, 1};
    std::vector<bool> visible;
    // Four toggles 42 frames apart end at about frame 168, so 200 frames cover the whole blink and
    // some steady frames after it.
    for (int frame = 0; frame < 200; ++frame) {
        Step();
        visible.push_back(hud.m_minigameText.IsVisible());
    }
    EXPECT_EQ(Text(hud.m_minigameText), "999");
    // On at once, then off, on, off 0.7 s (42 frames) apart, then on for good.
    std::vector<int> toggles;
    for (size_t i = 1; i < visible.size(); ++i) {
        if (visible[i] != visible[i - 1]) toggles.push_back(int(i));
    }
    EXPECT_TRUE(visible[0]);
    ASSERT_EQ(toggles.size(), 4u);
    EXPECT_NEAR(toggles[0], 42, 1);
    EXPECT_NEAR(toggles[1] - toggles[0], 42, 1);
    EXPECT_NEAR(toggles[2] - toggles[1], 42, 1);
    EXPECT_TRUE(visible.back());

    // Stopping the game blinks the counter again, but this time with a fifth change. An odd number
    // of changes from shown ends hidden.
    MinigameScore::s_current.m_running = 0;
    int changes = 0;
    bool last = true;
    for (int frame = 0; frame < 200; ++frame) {
        Step();
        changes += hud.m_minigameText.IsVisible() != last;
        last = hud.m_minigameText.IsVisible();
    }
    EXPECT_EQ(changes, 5) << "four toggles from shown (off, on, off, on), then hidden for good";
    EXPECT_FALSE(last) << "ends hidden";
}

TEST_F(HUDTest, ADownedCoopPlayersPromptBlinksAndThePipsComeBack) {
    SessionManager::Get()->m_multiplayer = 1;
    HUD& hud = Make(kHudModeCoop);
    const uint32_t colour = PlayerUtil::GetPlayerColour(0);
    ASSERT_NE(hud.m_pPlayerHealth, nullptr);
    m_player->m_stateMachine.m_state = HUD::kDownedState;
    m_player->m_reviveAvailable = 0;
    std::vector<uint32_t> colours;
    // 24 frames are 0.4 s, so a flip every 0.1 s gives three or four changes depending on where
    // the first one falls.
    for (int frame = 0; frame < 24; ++frame) {
        Step();
        colours.push_back(hud.m_reviveText.m_renderObject.m_colour);
    }
    EXPECT_TRUE(hud.m_reviveText.IsVisible());
    // While the player is down, the prompt takes the place of the magic text and the health pips.
    EXPECT_FALSE(hud.m_magicText.IsVisible());
    EXPECT_FALSE(hud.m_pPlayerHealth->m_pips[0].visible);
    int flips = 0;
    for (size_t i = 1; i < colours.size(); ++i) {
        flips += colours[i] != colours[i - 1];
        EXPECT_TRUE(colours[i] == colour || colours[i] == HUD::kGrey);
    }
    EXPECT_GE(flips, 3) << "every 0.1 s";
    EXPECT_LE(flips, 4);
    // Once a revive is available the prompt stops blinking and stays in the player's own colour.
    m_player->m_reviveAvailable = 1;
    Step();
    EXPECT_EQ(hud.m_reviveText.m_renderObject.m_colour, colour);

    m_player->m_stateMachine.m_state = Player::kStateIdle;
    Step();
    EXPECT_FALSE(hud.m_reviveText.IsVisible());
    EXPECT_TRUE(hud.m_magicText.IsVisible());
    // Only the four pips that belong to a maximum of 8 may come back. Showing every pip would also
    // bring up those the player does not have.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(hud.m_pPlayerHealth->m_pips[i].visible) << i;
    EXPECT_FALSE(hud.m_pPlayerHealth->m_pips[4].visible) << "beyond the maximum stays hidden";
    SessionManager::Get()->m_multiplayer = 0;
}

TEST_F(HUDTest, TheSecondCoopPlayersReviveTextShowsItsOwnButtonsAfterALanguageChangeToo) {
    ButtonTagScope tags;
    WriteMenuStrings({{"coop_revive", "Hold <b action=buttonA/>"}});
    // Index 1 is the second player, and the button tag in the prompt must carry that index so that
    // it shows that player's buttons and not the first player's.
    HUD& hud = Make(kHudModeCoop, 1);
    EXPECT_EQ(ButtonTagScope::TagPlayers(&hud.m_reviveText), std::vector<int32_t>{1});
    qzPlatform::Get().SetLanguage(kLanguage_French);
    // The text is laid out again while French is set. English comes back before the check without
    // another reload, so the tags checked are those of the reloaded text.
    hud.ReloadLanguage();
    qzPlatform::Get().SetLanguage(kLanguage_English);
    EXPECT_EQ(ButtonTagScope::TagPlayers(&hud.m_reviveText), std::vector<int32_t>{1}) << "laid out again";
}

TEST_F(HUDTest, AnArenaPlayerShowsOneGemPerTokenAndTheTimerNeverBelowZero) {
    m_env->m_arenaTime = -1.0f;
    m_player->m_tokenCount = 3;
    HUD& hud = Make(kHudModeArena);
    Step();
    EXPECT_EQ(Text(hud.m_timerText), "0.00");
    for (int i = 0; i < HUD::kGemCount; ++i) {
        EXPECT_EQ(hud.m_gemVisible[i], i < 3) << i;
        // The flag alone would not prove that the gem is drawn, so the depth in the vertex buffer
        // is checked too: a shown quad lies above kHiddenZ and a hidden one does not.
        EXPECT_EQ(QuadDepth(hud.m_gemQuad[i]) > qzAnimInstanced::kHiddenZ, i < 3) << i;
    }
    m_player->m_tokenCount = 9;
    // The timer is rounded to two decimals, unlike the clock above, which cuts. Step updates the
    // HUD and not the environment, so the time stands still between frames.
    m_env->m_arenaTime = 12.345f;
    Step();
    for (int i = 0; i < HUD::kGemCount; ++i) EXPECT_TRUE(hud.m_gemVisible[i]) << i;
    EXPECT_EQ(Text(hud.m_timerText), "12.35");
}

TEST_F(HUDTest, TheBorderShowsThePlatformLanguagesLabel) {
    const uint32_t saved = qzPlatform::Get().GetLanguage();
    HUD& hud = Make(kHudModeTolvin);
    ASSERT_NE(hud.m_pLanguageAnim, nullptr);
    // Indexed by the platform's language number. Languages 5 and 6 have no label of their own here
    // and show ENG.
    const char* labels[] = {"ENG", "FRA", "ITA", "GER", "SPA", "ENG", "ENG", "RUS", "BRP"};
    for (uint32_t language = 0; language < 9; ++language) {
        qzPlatform::Get().SetLanguage(language);
        hud.ReloadLanguage();
        EXPECT_EQ(hud.m_language, int32_t(language));
        EXPECT_TRUE(hud.m_pLanguageAnim->IsSequence(labels[language])) << language;
    }
    qzPlatform::Get().SetLanguage(saved);
}

// A scene clears every active player's display byte: the first player's HUD hides the HUD pass (every piece of
// every HUD draws there) until the byte is set again, while an open pause menu still shows, and a HUD going away
// leaves the pass shown for the next stage's.
TEST_F(HUDTest, ThePlayersDisplayByteHidesTheHudPassUnlessThePauseMenuIsOpen) {
    qzRenderPass* pass = HUD::Pass();
    // SetAllPlayersHudHidden reaches players through the environment's active list, so the test
    // player has to be entered there with its count.
    m_env->m_pActivePlayer[0] = m_player.get();
    m_env->m_activePlayerCount = 1;
    HUD& hud = Make(kHudModeTolvin);
    ASSERT_NE(hud.m_pPauseMenu, nullptr);
    Step();
    EXPECT_EQ(pass->m_shown, 1);
    // The argument is the value written to the display byte: false clears it and hides the HUD,
    // and true shows it again, whatever the function's name suggests.
    PlayerUtil::SetAllPlayersHudHidden(false);
    EXPECT_EQ(m_player->m_hudDisplay, 0);
    Step();
    EXPECT_EQ(pass->m_shown, 0);
    hud.m_pPauseMenu->m_stateMachine.m_state = PauseMenu::kState_Main;
    // FollowDisplayByte is called directly so that no full update runs and moves the pause menu on
    // from the state just set.
    hud.FollowDisplayByte();
    EXPECT_EQ(pass->m_shown, 1) << "the pause menu draws in the same pass";
    hud.m_pPauseMenu->m_stateMachine.m_state = PauseMenu::kState_Closed;
    hud.FollowDisplayByte();
    EXPECT_EQ(pass->m_shown, 0);
    PlayerUtil::SetAllPlayersHudHidden(true);
    Step();
    EXPECT_EQ(pass->m_shown, 1);
    PlayerUtil::SetAllPlayersHudHidden(false);
    Step();
    // The pass is shared and outlives the HUD. It is hidden at this point, so the destructor
    // itself must show it again.
    m_hud.reset();
    EXPECT_EQ(pass->m_shown, 1);
    // The player is destroyed in TearDown before the environment, so the active list must not keep
    // pointing at it.
    m_env->m_pActivePlayer[0] = nullptr;
    m_env->m_activePlayerCount = 0;
}

}  // namespace hud_test
