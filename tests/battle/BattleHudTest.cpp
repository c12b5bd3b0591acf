// The players' panels of a versus battle on the kit's battle stage: one per playing slot at its place and in its
// colour, the team gems rolling up, the lives and their hiding at sudden death, the respawn countdown.
#include "battle/BattleHud.h"

#include <string>
#include <vector>

#include "battle/BattleFixture.h"
#include "hud/HealthHUD.h"
#include "hud/HudTables.h"
#include "qzAnimComponent.h"
#include "qzRenderDevice.h"
#include "qzTextComponent.h"

namespace battle_hud_test {

// The panels are read straight out of the running manager, so a test starts a stage first and then
// looks at what the panels' own components hold.
class BattleHudTest : public BattleFixture {
protected:
    // Goes through the current manager at each call, so it follows a restarted stage; null for a
    // slot that got no panel.
    BattleHud* Panel(int32_t slot) const { return Manager()->m_huds[slot]; }
    static std::string Shown(const qzTextComponent* text) { return text->m_renderObject.GetText(); }
};

TEST_F(BattleHudTest, EachPlayingSlotGetsAPanelAtItsPlaceInItsColourOrItsTeamsColour) {
    const int32_t g = fixture::kBattleGenericEntry;
    struct Case {
        std::vector<int32_t> teams;
        uint32_t colours[4];
        int32_t styles[4];
    };
    // Indexed by slot without teams and by team with them: under teams {0, 1, 1, 0} slot 2 takes
    // c[1] and slot 3 takes c[0].
    const uint32_t* c = BattleManager::kVersusColours;
    // Fill turns the empty list into team 0 for everybody, which counts as no teams. The bar style
    // is 5 plus the same index as the colour, so slot 2 on team 1 has style 6.
    const Case cases[] = {
        {{}, {c[0], c[1], c[2], c[3]}, {5, 6, 7, 8}},
        {{0, 1, 1, 0}, {c[0], c[1], c[1], c[0]}, {5, 6, 6, 5}},
    };
    // Neighbours are 10.8 apart on each side, with a wider gap of 16.4 between slots 1 and 2.
    const float x0[4] = {-19.8f, -9.0f, 7.4f, 18.2f};
    for (int32_t slot = 0; slot < 4; ++slot) EXPECT_NEAR(BattleHud::OriginX(slot), x0[slot], 1e-4f);
    const float y0 = BattleHud::OriginY(qzRenderDevice::Get()->GetBaseRenderHeight());
    for (const Case& row : cases) {
        Fill({g, g, g, g}, row.teams);
        StartStage();
        ASSERT_NE(Manager()->m_hudFrame, nullptr);
        EXPECT_TRUE(Manager()->m_hudFrame->IsSequence("BorderBlank"));
        for (int32_t slot = 0; slot < 4; ++slot) {
            BattleHud* panel = Panel(slot);
            ASSERT_NE(panel, nullptr) << "slot " << slot;
            EXPECT_EQ(Shown(panel->m_label), "P" + std::to_string(slot + 1));
            EXPECT_NEAR(panel->m_label->m_position.x, x0[slot] - 0.8f, 1e-4f);
            EXPECT_NEAR(panel->m_label->m_position.y, y0, 1e-4f);
            EXPECT_EQ(panel->m_label->m_renderObject.m_colour, row.colours[slot]) << "slot " << slot;
            ASSERT_NE(panel->m_healthBar, nullptr);
            EXPECT_EQ(panel->m_healthBar->m_style, row.styles[slot]) << HudTables::kPipStyles[row.styles[slot]];
            // Compares addresses: the bar must watch the fighter's own health, not another slot's
            // that happens to hold the same value.
            EXPECT_EQ(panel->m_healthBar->m_pSource, &Fighter(slot)->m_combat.m_health);
        }
    }
    // A point nobody plays gets a stand-in fighter but no panel.
    Fill({g, g});
    StartStage();
    EXPECT_NE(Panel(1), nullptr);
    EXPECT_EQ(Panel(2), nullptr);
    EXPECT_EQ(Panel(3), nullptr);
}

TEST_F(BattleHudTest, TeamGemsRollUpBySteps) {
    // 0 to 250: steps of 11 while the gap is above 100, then 1 a frame; a drop shows at once.
    int32_t shown = 0;
    // The loop ends only when the shown number lands on 250 exactly, which the closing steps of
    // one make sure of.
    std::vector<int32_t> seen;
    while (shown != 250) seen.push_back(shown = BattleHud::StepGems(shown, 250));
    EXPECT_EQ(seen[0], 11);
    EXPECT_EQ(seen[1], 22);
    // After 13 steps the number is 143 and the gap 107, still above 100, so a 14th step of 11
    // follows; the other 96 frames add one each.
    EXPECT_EQ(seen[13], 154);  // the last step of 11: the gap left is 96
    EXPECT_EQ(seen[14], 155);
    EXPECT_EQ(seen.size(), 14u + 96u);
    EXPECT_EQ(BattleHud::StepGems(250, 7), 7);
    // The step grows with the gap, so large sums do not take thousands of frames: 11, 111 and 1111
    // for gaps of 250, 5000 and 20000.
    EXPECT_EQ(BattleHud::StepGems(0, 20000), 1111);
    EXPECT_EQ(BattleHud::StepGems(0, 5000), 111);

    // The goal lies above the 250 gems given below, so the round stays on while the number rolls.
    GemBattle(300, 2.0f);
    StartStage();
    ToFight();
    Fighter(0)->AddMoney(250, false, false, false, false);
    // The fighter has all 250 at once; only the panel's number lags, by one StepGems a frame.
    Step();
    EXPECT_EQ(Shown(Panel(0)->m_gemText), "11");
    Step();
    EXPECT_EQ(Shown(Panel(0)->m_gemText), "22");
    EXPECT_TRUE(Panel(0)->m_gemText->IsVisible());
    EXPECT_NE(Panel(0)->m_gemIcon, nullptr);
}

TEST_F(BattleHudTest, LivesShowWhatIsLeftAndHideAtSuddenDeath) {
    const int32_t g = fixture::kBattleGenericEntry;
    Fill({g, g});
    Session().nBattleMode = BattleSession::kBattleModeStock;
    Session().nStockCount = 3;
    StartStage();
    ToFight();
    BattleHud* panel = Panel(0);
    // Outside gem battles the icon is not made at all, while the gem text exists and is merely
    // hidden.
    EXPECT_EQ(panel->m_gemIcon, nullptr);
    EXPECT_FALSE(panel->m_gemText->IsVisible());
    // The field counts up, so the panel shows the stock less the deaths: 3 - 1 gives "x2".
    Fighter(0)->m_battleLives = 1;  // deaths so far
    Step();
    EXPECT_EQ(Shown(panel->m_livesText), "x2");
    EXPECT_TRUE(panel->m_livesText->IsVisible());
    const float y0 = BattleHud::OriginY(qzRenderDevice::Get()->GetBaseRenderHeight());
    EXPECT_NEAR(panel->m_livesText->m_position.x, BattleHud::OriginX(0) - 0.8f, 1e-4f);
    EXPECT_NEAR(panel->m_livesText->m_position.y, y0 - 0.85f, 1e-4f);
    // Set by hand to spare the test a tie at time up; the panel picks it up at the next step.
    Manager()->m_suddenDeath = 1;
    Step();
    EXPECT_FALSE(panel->m_livesText->IsVisible());
}

TEST_F(BattleHudTest, TheCountdownShowsTheWholeSecondsLeftPlusOneUpToFour) {
    const int32_t g = fixture::kBattleGenericEntry;
    Fill({g, g});
    Session().nBattleMode = BattleSession::kBattleModeStock;
    Session().nStockCount = 3;
    StartStage();
    ToFight();
    BattleFighter* fighter = Fighter(0);
    Settle(fighter);
    // Timers left from the start of the round must not keep the hit from landing.
    fighter->m_hurtTimer = fighter->m_invincibleTimer = 0.0f;
    // Far more damage than the fighter's health, so one hit knocks it out; with a stock of three
    // it still has lives to return with.
    Hit(fighter, 100.0f, 1);
    // The panel reads the time left before the fighter's own update of the same frame.
    float left = fighter->GetRespawnTimeLeft();
    std::vector<std::string> shownTexts;
    // Eight seconds run well past the respawn, so the hidden text after the return is covered too.
    for (int i = 0; i < 60 * 8; ++i) {
        Step();
        const bool shown = Panel(0)->m_countdownText->IsVisible();
        EXPECT_EQ(shown, left > 0.0f && left <= 4.0f) << "with " << left << " s left";
        if (shown) {
            const std::string text = Shown(Panel(0)->m_countdownText);
            EXPECT_EQ(text, std::to_string(int32_t(left) + 1));
            // Keeps a text only when it changes, which leaves the order of the numbers without
            // their frame counts.
            if (shownTexts.empty() || shownTexts.back() != text) shownTexts.push_back(text);
        }
        left = fighter->GetRespawnTimeLeft();
    }
    // The fighters' respawn delay starts under three seconds: 3, 2, 1, then hidden from the return on.
    EXPECT_EQ(shownTexts, (std::vector<std::string>{"3", "2", "1"}));
    EXPECT_FALSE(Panel(0)->m_countdownText->IsVisible());
}

TEST_F(BattleHudTest, AnImage240PixelsHighLowersThePanelsAndTheFrame) {
    // 240 * 0.05 is 12, less 1.6 and the extra 1.6 of the low image gives 8.8; for 288 it is 14.4
    // - 1.6 = 12.8.
    EXPECT_NEAR(BattleHud::OriginY(240), 240 * 0.05f - 1.6000004f - 1.6f, 1e-5f);
    EXPECT_NEAR(BattleHud::OriginY(288), 288 * 0.05f - 1.6000004f, 1e-5f);
    const int32_t g = fixture::kBattleGenericEntry;
    Fill({g, g});
    StartStage();
    const int32_t height = qzRenderDevice::Get()->GetBaseRenderHeight();
    const qzAnimComponent* frame = Manager()->m_hudFrame;
    ASSERT_NE(frame, nullptr);
    // The frame is placed from the device's own height, so the expectation branches on it: 8.16 at
    // 240, 12.06 at 288.
    EXPECT_NEAR(frame->m_position.y, float(height) * 0.05f - 2.34f - (height == 240 ? 1.5f : 0.0f), 1e-4f);
    EXPECT_FLOAT_EQ(frame->m_scale.y, height == 240 ? 1.1f : 1.0f);
}

}  // namespace battle_hud_test
