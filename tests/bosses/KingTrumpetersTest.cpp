// The trumpeter heralds outside the credits: the bank each game state gives them, and a herald's whole visit to
// a stage on the stage-object fixture.
#include <gtest/gtest.h>

#include <utility>

#include "bosses/KingTrumpeters.h"
#include "fixture/qzAnbWriter.h"
#include "objects/StageObjectFixture.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"

namespace king_trumpeters_test {

TEST(KingTrumpetersBankTest, TheTalliesAndTheCreditsHaveTheirOwnBanks) {
    const std::pair<int32_t, const char*> cases[] = {
        {GAMESTATE_BATTLE_TALLY, "battle/trumpet.anb"},
        {GAMESTATE_MENU_STAGE_TALLY, "menus/trumpet.anb"},
        {GAMESTATE_MENU_CREDITS, "menus/trumpet.anb"},
        {GAMESTATE_PLAINS, "enemies/kingOstrelTrumpet.anb"},
        {GAMESTATE_CINEMA_ENDING_CORONATION, "enemies/kingOstrelTrumpet.anb"},
    };
    for (const auto& [state, bank] : cases) EXPECT_STREQ(KingTrumpeters::BankFor(state), bank) << state;
}

using KingTrumpetersTest = StageObjectFixture;

// The heralds under the root (what they blow out lives on after them).
uint32_t CountChildren(const qzEntity* root) {
    uint32_t count = 0;
    root->GetChildren().ForEach([&](qzEntity* e) { count += dynamic_cast<KingTrumpeters*>(e) != nullptr; });
    return count;
}

// Outside the credits a herald comes once: it waits its delay, slides in to its place, settles, sounds the horn
// (index 1), blows for a second, slides back out and is gone.
TEST_F(KingTrumpetersTest, InAStageAHeraldComesOnceAndIsGoneAfterItsSlideOut) {
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(2, 2, 0xffffffffu)};
    for (const char* name : {"intro", "settle", "idle", "Outro"}) bank.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
    WriteBank(KingTrumpeters::kStageBank, bank);
    BuildStage(fixture::LevelDesc{});
    const uint32_t before = CountChildren(m_env->GetRootEntity());
    // The right group's nearest herald: 10 out and down when hidden, 0.7 out and down at its place.
    auto* herald = new KingTrumpeters(m_env.get(), qzVec3(17.0f, 2.0f, 0.0f), false, 1, 0.1f);
    qzEntity::AddChild(m_env->GetRootEntity(), herald);
    EXPECT_EQ(herald->m_cullMode, 0);
    EXPECT_TRUE(herald->IsFacingLeft());
    EXPECT_NEAR(herald->GetPosition().x, 27.0f, 1e-4f);
    EXPECT_NEAR(herald->GetPosition().y, -8.0f, 1e-4f);

    int frames = 0;
    for (; herald->GetState() != KingTrumpeters::kTrumpeterFanfare && frames < 120; ++frames) Step();
    // 0.1 s of wait, the 0.4 s slide and the 0.1 s settle.
    EXPECT_NEAR(float(frames) * kStep, 0.6f, 4.0f * kStep);
    EXPECT_NEAR(herald->GetPosition().x, 17.7f, 1e-4f);
    EXPECT_NEAR(herald->GetPosition().y, 1.3f, 1e-4f);
    EXPECT_EQ(Plays(KingTrumpeters::kHornSound), 1);

    frames = 0;
    for (; herald->GetState() == KingTrumpeters::kTrumpeterFanfare && frames < 120; ++frames) Step();
    EXPECT_NEAR(float(frames) * kStep, 1.0f, 2.0f * kStep) << "the fanfare";
    ASSERT_EQ(herald->GetState(), KingTrumpeters::kTrumpeterOutro);
    EXPECT_TRUE(herald->GetAnim()->IsSequence("Outro"));
    Step(30);
    EXPECT_EQ(CountChildren(m_env->GetRootEntity()), before) << "removed once out of sight";
    EXPECT_EQ(Plays(KingTrumpeters::kHornSound), 1);
}

}  // namespace king_trumpeters_test
