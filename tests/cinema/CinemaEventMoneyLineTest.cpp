// The reaper's Iron Whale flyby: three shuffles of the queue, the sack thrown at the front NPC, and the walk away.
#include "cinema/CinemaEventMoneyLine.h"

#include <gtest/gtest.h>

#include <vector>

#include "cinema/VignetteFixture.h"
#include "fixture/qzReaperVignetteLevels.h"
#include "objects/CoinSack.h"

namespace cinema_event_money_line_test {

class CinemaEventMoneyLineTest : public VignetteFixture {
protected:
    // Two of the queue, "manny", the front NPC, and the thrower, whose sacks land 3 right of where the front ends its shuffles.
    CinemaEventMoneyLine* Build() {
        BuildFlyby(PLAYERTYPE_VOROZER, fixture::MoneyLineStage());
        return Vignette<CinemaEventMoneyLine>();
    }
    int32_t State(const CinemaEventMoneyLine* scene) const { return scene->m_stateMachine.GetState(); }
};

}  // namespace cinema_event_money_line_test

using namespace cinema_event_money_line_test;

TEST_F(CinemaEventMoneyLineTest, DelaysAreSharesOfTheLastScaledToTwoPointTwo) {
    const struct {
        std::vector<float> delays;
        std::vector<float> expected;
    } rows[] = {
        {{0.2f}, {2.2f}},                        // one NPC
        {{0.0f}, {2.2f}},                        // a last delay of zero: the share is 1
        {{-0.1f, 0.0f}, {2.2f, 2.2f}},           // no division by zero, whatever came before
        {{0.1f, 0.2f, 0.4f}, {0.55f, 1.1f, 2.2f}},
        {{0.2f, -0.1f}, {0.0f, 2.2f}},           // a negative last flips the share, clamped to 0
        {{0.6f, 0.3f}, {2.2f, 2.2f}},            // above the last: clamped to 1
    };
    for (const auto& row : rows) {
        std::vector<float> delays = row.delays;
        CinemaEventMoneyLine::NormaliseDelays(delays.data(), int32_t(delays.size()));
        for (size_t i = 0; i < delays.size(); ++i) EXPECT_NEAR(delays[i], row.expected[i], 1e-5f) << "row of " << delays.size();
    }
}

TEST_F(CinemaEventMoneyLineTest, ThreeShufflesThenTheNewestSackSendsTheFrontAway) {
    CinemaEventMoneyLine* scene = Build();
    ASSERT_NE(scene, nullptr);
    NPC* front = Npc("moneyFront");
    const float frontX = front->GetPosition().x;
    std::vector<int32_t> order;
    std::vector<CoinSack*> sacks;
    int frame = 0;
    for (; frame < 60 * 40 && State(scene) != CinemaEventMoneyLine::kState_Leave; ++frame) {
        Frame();
        if (order.empty() || order.back() != State(scene)) order.push_back(State(scene));
        if (CoinSack* sack = static_cast<CoinSack*>(scene->m_sack.Get())) {
            if (sacks.empty() || sacks.back() != sack) sacks.push_back(sack);
        }
    }
    ASSERT_EQ(State(scene), CinemaEventMoneyLine::kState_Leave);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 1, 2, 1, 2, 1, 3, 4})) << "the gathering passes on in its first frame";
    EXPECT_EQ(scene->m_shuffleCount, 3);
    EXPECT_EQ(scene->m_lineCount, 3);
    EXPECT_NEAR(front->GetPosition().x, frontX + 7.2f, 1e-4f);
    // Only the newest sack is tracked and removed; the earlier ones fly on.
    ASSERT_GE(sacks.size(), 2u);
    EXPECT_EQ(scene->m_sack.Get(), nullptr);
    const std::vector<CoinSack*> live = Made<CoinSack>();
    EXPECT_EQ(live.size(), sacks.size() - 1);
    for (CoinSack* sack : live) EXPECT_NE(sack, sacks.back());
    EXPECT_TRUE(IsOn(front, "walkCoins"));
    EXPECT_TRUE(front->IsFacingLeft());

    // 29.6 to the left, linear over 5 s after 0.25 s.
    const float leaveX = front->GetPosition().x;
    Run(0.25f + 2.5f);
    EXPECT_NEAR(front->GetPosition().x, leaveX - 14.8f, 0.6f);
    Run(3.0f);
    EXPECT_NEAR(front->GetPosition().x, leaveX - 29.6f, 1e-3f);
    EXPECT_TRUE(IsOn(front, "walkCoins")) << "the walk leaves the front's look alone";
    EXPECT_TRUE(IsOn(Npc("treasure"), "typing"));
    EXPECT_GT(Npc("moneyLine")->GetPosition().x, -12.0f + 7.2f) << "the rest follow to the right";
}

TEST_F(CinemaEventMoneyLineTest, MannyWearsTheShadowKidUnlessTheCurioWasDonated) {
    for (const bool donated : {false, true}) {
        SCOPED_TRACE(donated ? "donated" : "not donated");
        SaveManager::Get()->GetActiveRecord().uDonation = donated ? 0x40u : 0xBFu;
        Build();
        Frame();
        EXPECT_EQ(Npc("manny")->m_sprite->HasSequence("handOut"), donated);
        EXPECT_TRUE(Npc("moneyLine")->m_sprite->HasSequence("handOut"));
    }
}
