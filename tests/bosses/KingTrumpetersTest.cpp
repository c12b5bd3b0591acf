// The trumpeter heralds outside the credits: the bank each game state gives them, and a herald's whole visit to
// a stage on the stage-object fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "bosses/KingTrumpeters.h"
#include "bosses/TrumpetCard.h"
#include "enemies/FlyingRat.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzKingCourtBanks.h"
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

// A fanfare of six: every herald's own burst as it enters its fanfare.
class KingTrumpetersBurstTest : public KingTrumpetersTest {
protected:
    void SetUp() override {
        KingTrumpetersTest::SetUp();
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(2, 2, 0xffffffffu)};
        for (const char* name : {"intro", "settle", "idle", "Outro"}) bank.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
        WriteBank(KingTrumpeters::kStageBank, bank);
        WriteBank(fixture::kTrumpetCardBank, fixture::TrumpetCardBank());
        WriteBank(fixture::kDemoFlyingRatBank, fixture::DemoFlyingRatBank());
        BuildStage(fixture::LevelDesc{});
        m_env->m_culling = 0;
        KingTrumpeters::s_burstCounter = 0;
    }
    template <typename T>
    std::vector<T*> Under() const {
        std::vector<T*> found;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
            if (auto* t = dynamic_cast<T*>(e); t && !e->IsDead()) found.push_back(t);
        });
        return found;
    }
    // Steps until every herald has blown; per herald, in the order they blew, its index and the objects of type T
    // that appeared that frame.
    template <typename T>
    std::vector<std::pair<uint32_t, std::vector<T*>>> Fanfare(int32_t kind) {
        KingTrumpeters* group[KingTrumpeters::kGroupSize];
        KingTrumpeters::SpawnGroup(m_env.get(), group);
        for (KingTrumpeters* herald : group) herald->m_burstKind = kind;
        std::vector<std::pair<uint32_t, std::vector<T*>>> bursts;
        bool blown[KingTrumpeters::kGroupSize] = {};
        for (int frame = 0; frame < 120 && bursts.size() < 6u; ++frame) {
            const std::vector<T*> before = Under<T>();
            Step();
            std::vector<T*> fresh;
            for (T* t : Under<T>()) {
                if (std::find(before.begin(), before.end(), t) == before.end()) fresh.push_back(t);
            }
            // Heralds of one index blow in the same frame: what appeared goes to the herald on its side.
            for (int i = 0; i < KingTrumpeters::kGroupSize; ++i) {
                if (blown[i] || group[i]->GetState() != KingTrumpeters::kTrumpeterFanfare) continue;
                blown[i] = true;
                std::vector<T*> own;
                for (T* t : fresh) {
                    if (IsLeft(t) == (group[i]->m_fromLeft != 0)) own.push_back(t);
                }
                bursts.push_back({group[i]->m_index, own});
                if (bursts.size() == 1u) {
                    std::copy(std::begin(KingTrumpeters::s_burstSlotOrder), std::end(KingTrumpeters::s_burstSlotOrder),
                              m_firstOrder);
                }
            }
        }
        return bursts;
    }
    static bool IsLeft(const TrumpetCard* card) { return card->m_fromLeft != 0; }
    static bool IsLeft(const FlyingRat* rat) { return rat->GetPosition().x < 0.0f; }
    int32_t m_firstOrder[KingTrumpeters::kSlotCount] = {};
};

// Cards: the first herald to blow shuffles the three slots, the other five reuse them, so herald k of either group
// gives its one slotted card the same delay; each herald blows four to six cards.
TEST_F(KingTrumpetersBurstTest, SixHeraldsShareOneShuffleAndEachBlowsFourToSixCards) {
    const auto bursts = Fanfare<TrumpetCard>(KingTrumpeters::kBurstCards);
    ASSERT_EQ(bursts.size(), 6u);
    EXPECT_EQ(KingTrumpeters::s_burstCounter, 0) << "six entries wrap the counter";
    EXPECT_TRUE(std::equal(std::begin(m_firstOrder), std::end(m_firstOrder), KingTrumpeters::s_burstSlotOrder))
        << "shuffled once";
    std::map<uint32_t, std::vector<float>> delays;
    for (const auto& [index, cards] : bursts) {
        SCOPED_TRACE(index);
        EXPECT_GE(cards.size(), 4u);
        EXPECT_LE(cards.size(), 6u);
        int slotted = 0;
        for (TrumpetCard* card : cards) {
            if (card->m_loose) continue;
            ++slotted;
            delays[index].push_back(card->m_delay);
        }
        EXPECT_EQ(slotted, 1);
    }
    std::vector<float> seen;
    for (const auto& [index, pair] : delays) {
        ASSERT_EQ(pair.size(), 2u);
        EXPECT_FLOAT_EQ(pair[0], pair[1]) << "herald " << index << " of both groups";
        EXPECT_FLOAT_EQ(pair[0], 0.6f * float(KingTrumpeters::s_burstSlotOrder[index - 1]));
        seen.push_back(pair[0]);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.6f, 1.2f}));
}

// Rats: the heralds with index 1 and 3 of both groups launch one each, toward the middle.
TEST_F(KingTrumpetersBurstTest, AFanfareOfRatsLaunchesFourFromTheOuterAndInnerHeralds) {
    const auto bursts = Fanfare<FlyingRat>(KingTrumpeters::kBurstRats);
    ASSERT_EQ(bursts.size(), 6u);
    size_t rats = 0;
    for (const auto& [index, launched] : bursts) {
        EXPECT_EQ(launched.size(), index == 2 ? 0u : 1u) << index;
        rats += launched.size();
        for (FlyingRat* rat : launched) EXPECT_EQ(rat->m_objectType, uint32_t(KingTrumpeters::kFlyingRatType));
    }
    EXPECT_EQ(rats, 4u);
}

}  // namespace king_trumpeters_test
