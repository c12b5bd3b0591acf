// What the heralds' trumpets blow out: playing cards and confetti pieces, from their outward flight to the strike
// that makes them vanish.
#include "bosses/TrumpetCard.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "bosses/Confetti.h"
#include "combat/AnimEffect.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzKingCourtBanks.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"

namespace trumpet_card_test {

using Maker = std::function<TrumpetBlown*(qzEnv*, const qzVec3&, const qzVec3&, float, bool)>;

TrumpetBlown* MakeCard(qzEnv* env, const qzVec3& spawn, const qzVec3& target, float delay, bool loose) {
    return new TrumpetCard(env, spawn, target, true, delay, loose);
}
TrumpetBlown* MakeConfetti(qzEnv* env, const qzVec3& spawn, const qzVec3& target, float delay, bool loose) {
    return new Confetti(env, spawn, target, true, delay, loose);
}

class TrumpetCardTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kTrumpetCardBank, fixture::TrumpetCardBank());
        WriteBank(fixture::kStageConfettiBank, fixture::ConfettiBank());
        WriteBank(fixture::kDemoPoofBank, fixture::StillsBank({"omniPoof"}));
        BuildStage(fixture::LevelDesc{});
        m_env->m_culling = 0;
    }
    template <typename T>
    T* Add(T* object) {
        qzEntity::AddChild(m_env->GetRootEntity(), object);
        return object;
    }
    // Steps until the object is gone (dead, or already deleted by the stage: m_gone, and it is not touched again)
    // or the state is reached; the frames taken, -1 when neither within max. m_lastSeen is its position before the
    // last step.
    int StepUntil(TrumpetBlown* object, int32_t state, int max = 400) {
        qzEntityRef watch;
        qzEntityRef::Set(&watch, object);
        m_gone = false;
        for (int frame = 1; frame <= max; ++frame) {
            m_lastSeen = object->GetPosition();
            Step();
            if (!watch.Get() || object->IsDead()) {
                m_gone = true;
                qzEntityRef::Set(&watch, nullptr);
                return frame;
            }
            if (object->GetState() == state) {
                qzEntityRef::Set(&watch, nullptr);
                return frame;
            }
        }
        qzEntityRef::Set(&watch, nullptr);
        return -1;
    }
    bool m_gone = false;
    qzVec3 m_lastSeen;
    int CountPoofs() const {
        int count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) { count += dynamic_cast<AnimEffect*>(e) != nullptr; });
        return count;
    }
};

// Loose ones are gone at the end of their 0.6 s outward flight; the others show up at their target, armed.
TEST_F(TrumpetCardTest, LooseOnesVanishAfterTheirOutwardFlightAndTheOthersShowUpAtTheirTarget) {
    const struct {
        const char* name;
        Maker make;
        bool loose;
    } rows[] = {{"card", MakeCard, false}, {"loose card", MakeCard, true},
                {"confetti", MakeConfetti, false}, {"loose confetti", MakeConfetti, true}};
    const qzVec3 target(5.0f, 10.0f, 0.0f);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TrumpetBlown* object = Add(row.make(m_env.get(), qzVec3(), target, 0.0f, row.loose));
        const int frames = StepUntil(object, 1);
        EXPECT_NEAR(float(frames) * kStep, 0.6f, 2.5f * kStep);
        EXPECT_EQ(m_gone, row.loose);
        if (!row.loose) {
            EXPECT_NEAR(object->GetPosition().x, target.x, 0.5f);
            EXPECT_EQ(object->m_combat.GetAttackMask(), TrumpetBlown::kHitsPlayers);
            object->Kill();
        }
        Step();
    }
}

// A blow takes nothing off either but makes it vanish, the card with a poof; a blowback is answered in kind.
TEST_F(TrumpetCardTest, AStruckCardOrPieceTakesNoDamageButVanishes) {
    const struct {
        const char* name;
        Maker make;
        int poofs;
    } rows[] = {{"card", MakeCard, 1}, {"confetti", MakeConfetti, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TrumpetBlown* object = Add(row.make(m_env.get(), qzVec3(), qzVec3(), 0.0f, false));
        ASSERT_GT(StepUntil(object, 1), 0);
        const int poofsBefore = CountPoofs();
        HitInfo blowback;
        blowback.desc.attackKind = 27;
        EXPECT_EQ(object->GetHitResponse(blowback), 0x40001u);
        HitInfo hit;
        hit.desc = HitRow(3.0f, 0.0f, 1.0f, 0.0f, 0, 1, 0.0f, 0.5f, 0);
        object->m_combat.ReceiveHit(0, hit);
        EXPECT_FLOAT_EQ(object->m_combat.m_health, 1.0f);
        EXPECT_TRUE(object->IsDead());
        EXPECT_EQ(CountPoofs() - poofsBefore, row.poofs);
        Step();
    }
}

// Whatever its delay a card flashes 2.6 s after it was blown, then darts the way of its arrow until it leaves the
// view.
TEST_F(TrumpetCardTest, ACardFlashesAfterTwoPointSixSecondsThenDartsTheWayOfItsArrowOutOfView) {
    const struct {
        int32_t suit;
        float delay;
    } rows[] = {{0, 0.0f}, {1, 1.2f}, {2, 0.4f}, {3, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.suit);
        // Shown at the top of the view, it drifts down 23 in its 2 s.
        auto* card = Add(new TrumpetCard(m_env.get(), qzVec3(), qzVec3(0.0f, 12.0f, 0.0f), true, row.delay, false));
        card->m_suit = row.suit;
        const int frames = StepUntil(card, TrumpetCard::kStateFlash);
        EXPECT_NEAR(float(frames) * kStep, 2.6f, 3.0f * kStep);
        EXPECT_TRUE(card->m_pAnim->IsSequence(TrumpetCard::ArrowOf(row.suit)));
        ASSERT_GT(StepUntil(card, TrumpetCard::kStateDart), 0);
        const qzVec3 from = card->GetPosition();
        Step(2);
        ASSERT_FALSE(card->IsDead());
        const qzVec3 moved = (card->GetPosition() - from) * (1.0f / (2.0f * kStep));
        const qzVec3 way = TrumpetCard::DirectionOf(row.suit) * TrumpetCard::kDartSpeed;
        EXPECT_NEAR(moved.x, way.x, 0.5f);
        EXPECT_NEAR(moved.y, way.y, 0.5f);
        EXPECT_GT(StepUntil(card, -1, 120), 0);
        EXPECT_TRUE(m_gone) << "out of the view";
        Step();
    }
}

// Knocked by the boss a card is harmless for 0.25 s, then dangerous while it falls out of view; re-arming it lists
// its combat core only once.
TEST_F(TrumpetCardTest, AKnockedCardIsHarmlessForAQuarterSecondThenFallsOutOfViewDangerous) {
    auto* card = Add(new TrumpetCard(m_env.get(), qzVec3(), qzVec3(0.0f, 8.0f, 0.0f), true, 0.0f, false));
    ASSERT_GT(StepUntil(card, TrumpetCard::kStateDescend), 0);
    card->Knock(qzVec3(6.0f, 10.0f, 0.0f));
    Step();
    ASSERT_EQ(card->GetState(), TrumpetCard::kStateKnocked);
    int cores = 0;
    for (auto* node = card->GetComponents().GetHead(); node && cores < 10; node = node->next) {
        cores += node->owner == &card->m_combat;
    }
    EXPECT_EQ(cores, 1);
    EXPECT_EQ(card->m_combat.GetAttackMask(), 0u);
    Step(12);
    EXPECT_EQ(card->m_combat.GetAttackMask(), 0u) << "0.22 s";
    Step(3);
    EXPECT_EQ(card->m_combat.GetAttackMask(), TrumpetBlown::kHitsPlayers) << "0.27 s";
    card->Knock(qzVec3());
    EXPECT_EQ(card->m_combat.GetAttackMask(), TrumpetBlown::kHitsPlayers) << "a second knock does not restart it";
    EXPECT_GT(StepUntil(card, -1, 200), 0);
    EXPECT_TRUE(m_gone) << "below the view";
    EXPECT_LT(m_lastSeen.y, -13.0f);
}

// A piece swings 7 sideways and drops 4 per 0.7 s swing, turning over at each end, and goes below the floor line.
TEST_F(TrumpetCardTest, ConfettiZigzagsDownSevenAcrossAndFourDownPerSwing) {
    auto* piece = Add(new Confetti(m_env.get(), qzVec3(), qzVec3(0.0f, 10.0f, 0.0f), true, 0.0f, false));
    ASSERT_GT(StepUntil(piece, Confetti::kStateSway), 0);
    const float side = piece->m_swayRight ? 1.0f : -1.0f;
    Step(42);
    EXPECT_NEAR(piece->GetPosition().x, 7.0f * side, 0.1f);
    EXPECT_NEAR(piece->GetPosition().y, 6.0f, 0.1f);
    Step(21);
    EXPECT_EQ(piece->m_pAnim->GetFrameIndex(), piece->m_swayRight ? 0u : 2u) << "swinging back";
    Step(21);
    EXPECT_NEAR(piece->GetPosition().x, 0.0f, 0.1f);
    EXPECT_NEAR(piece->GetPosition().y, 2.0f, 0.1f);
    EXPECT_GT(StepUntil(piece, -1, 600), 0);
    EXPECT_TRUE(m_gone);
    EXPECT_LT(m_lastSeen.y, -13.0f) << "the view's bottom less 2";
}

}  // namespace trumpet_card_test
