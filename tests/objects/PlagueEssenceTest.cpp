#include "objects/PlagueEssence.h"

#include <gtest/gtest.h>

#include <vector>

#include "bosses/BossDeathFlash.h"
#include "fixture/qzEssenceBanks.h"
#include "objects/HeroStageFixture.h"
#include "player/Player.h"
#include "qzAnimComponent.h"

namespace plague_essence_test {

class PlagueEssenceTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        for (const auto& bank : fixture::EssenceBanks()) WriteBank(bank.first.c_str(), bank.second);
    }
    void TearDown() override {
        m_env->m_timeScale = 1.0f;
        HeroStageFixture::TearDown();
    }
    void BuildLab(const qzVec3& cameraAt = qzVec3(20.0f, 10.0f, 0.0f)) {
        BuildStage(fixture::EssenceLabLevel(), cameraAt);
        const fixture::LayerFileDesc layers = fixture::EssenceLabLayers();
        LoadLayers(layers);
        m_env->m_culling = 0;
    }
    PlagueEssence* Orb(const qzVec3& at, uint32_t type, qzEntity* source = nullptr) {
        auto* orb = new PlagueEssence(m_env.get(), at, source, type);
        qzEntity::AddChild(m_env->GetRootEntity(), orb);
        return orb;
    }
    // Steps until the orb is in the state (at most frames steps); the state time is then that of its entry frame.
    bool RunTo(PlagueEssence* orb, int32_t state, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (orb->GetState() == state) return true;
            Step();
        }
        return orb->GetState() == state;
    }
    static void Celebrate(Player* hero, float seconds) {
        hero->m_stateMachine.m_state = Player::kStateVictory;
        hero->m_stateMachine.m_timeInState = seconds;
    }
};

TEST_F(PlagueEssenceTest, ABossDefeatOrbHidesUntilReleasedThenLeavesTheBossAndWaitsForTheHerosCelebration) {
    BuildLab();
    Player* hero = AddHero(qzVec3(20.0f, 0.0f, 0.0f));
    auto* boss = new qzEntity(m_env.get(), nullptr);
    boss->SetPosition(qzVec3(26.0f, 2.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    PlagueEssence* orb = Orb(boss->GetPosition(), OBJECTTYPE_KING_OSTREL_BOSS, boss);
    orb->RequestState(1);
    m_env->m_timeScale = 0.5f;
    Step(30);
    EXPECT_EQ(orb->GetState(), 1);
    EXPECT_FALSE(orb->m_sprite->m_visible) << "held until released";

    // What Enemy::ReleaseEssence does.
    orb->m_released = 1;
    orb->m_releaseTimer = PlagueEssence::kReleaseTime;
    const float released = orb->m_stateMachine.GetStateTime();
    while (m_env->m_timeScale != 1.0f && orb->m_stateMachine.GetStateTime() < released + 2.0f) Step();
    // The timer is tested before it counts down, so the change may come a step late.
    EXPECT_NEAR(orb->m_stateMachine.GetStateTime() - released, 0.5f + 0.5f * kStep, 0.5f * kStep + 0.001f)
        << "the time scale is back after 0.5 s";
    EXPECT_FALSE(hero->InputOn());
    float lastHeld = orb->m_stateMachine.GetStateTime();
    for (int i = 0; i < 60 && orb->GetState() == 1; ++i) {
        lastHeld = orb->m_stateMachine.GetStateTime();
        Step();
    }
    ASSERT_EQ(orb->GetState(), 2);
    EXPECT_NEAR(lastHeld - released, 0.75f, kStep + 0.001f) << "state 2 follows 0.75 s after the release";
    EXPECT_TRUE(orb->m_sprite->m_visible);
    EXPECT_TRUE(orb->m_sprite->IsSequence("flameidle"));
    EXPECT_EQ(Plays(97), 1);
    EXPECT_EQ(Plays(221), 1);
    // Drawn out of the boss towards the view's centre, 1.6 higher, in 3 s.
    EXPECT_NEAR(orb->m_from.x, 26.0f, 1e-4f);
    EXPECT_NEAR(orb->m_to.x, 20.0f, 1e-4f);
    EXPECT_NEAR(orb->m_to.y, 11.6f, 1e-4f);
    ASSERT_TRUE(RunTo(orb, 3, 200));
    EXPECT_NEAR(orb->GetPosition().x, 20.0f, 1e-3f);

    // State 3 waits a second, then for more than 2.5 s of the hero's victory.
    Celebrate(hero, 2.5f);
    Step(70);
    EXPECT_EQ(orb->GetState(), 3) << "2.5 s of victory is not enough";
    Celebrate(hero, 2.51f);
    Step(2);
    EXPECT_EQ(orb->GetState(), 4);
    hero->m_stateMachine.m_state = Player::kStateIdle;
}

TEST_F(PlagueEssenceTest, StateThreeEnteredFromTheFlightOverTheHeroBobsForEver) {
    BuildLab();
    Player* hero = AddHero(qzVec3(20.0f, 0.0f, 0.0f));
    PlagueEssence* orb = Orb(qzVec3(26.0f, 8.0f, 0.0f), OBJECTTYPE_MOLE_OSTREL_BOSS);
    orb->RequestState(PlagueEssence::kStateDelayOver);
    ASSERT_TRUE(RunTo(orb, 3, 300));
    // 0.8 ahead of the hero turned to the orb (it stands to the right), 3.52 up.
    const qzVec3 over = hero->GetPosition() + qzVec3(0.8f, 3.52f, 0.0f);
    EXPECT_NEAR(orb->GetPosition().x, over.x, 1e-3f);
    EXPECT_NEAR(orb->GetPosition().y, over.y, 1e-3f);
    Celebrate(hero, 10.0f);
    float low = 100.0f, high = -100.0f;
    for (int i = 0; i < 600; ++i) {
        Step();
        low = std::min(low, orb->GetPosition().y);
        high = std::max(high, orb->GetPosition().y);
    }
    EXPECT_EQ(orb->GetState(), 3);
    EXPECT_NEAR(high, over.y + 0.3f, 0.01f);
    EXPECT_NEAR(low, over.y - 0.3f, 0.01f);
    hero->m_stateMachine.m_state = Player::kStateIdle;
}

TEST_F(PlagueEssenceTest, TheFlashTogglesSevenTimesAtGrowingGapsAndASourceDeletedFirstIsSkipped) {
    BuildLab();
    AddHero(qzVec3(20.0f, 0.0f, 0.0f));
    auto* boss = new qzEntity(m_env.get(), nullptr);
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    PlagueEssence* orb = Orb(qzVec3(22.0f, 8.0f, 0.0f), OBJECTTYPE_KING_OSTREL_BOSS, boss);
    boss->Kill();
    Step();
    ASSERT_EQ(orb->m_source.Get(), nullptr);
    BossDeathFlash flash;
    BossDeathFlash::s_current = &flash;
    BossDeathFlash::s_active = true;
    orb->RequestState(5);
    constexpr float kDt = 0.001f;
    std::vector<float> toggles;
    bool on = BossDeathFlash::s_active;
    for (int i = 0; i < 1200 && orb->GetState() != 6; ++i) {
        m_env->Update(kDt);
        if (orb->GetState() == 5 && BossDeathFlash::s_active != on) {
            on = BossDeathFlash::s_active;
            toggles.push_back(orb->m_stateMachine.GetStateTime());
        }
    }
    EXPECT_EQ(orb->GetState(), 6) << "after 1.0 s";
    ASSERT_EQ(toggles.size(), 7u);
    // The timer is tested before it counts down: each expiry comes up to two steps after its interval.
    const float gaps[] = {0.025f, 0.025f, 0.0375f, 0.0375f, 0.05625f, 0.05625f, 0.084375f};
    for (size_t i = 0; i < 7; ++i) {
        const float gap = toggles[i] - (i == 0 ? 0.0f : toggles[i - 1]);
        EXPECT_GE(gap, gaps[i] - 0.1f * kDt) << "toggle " << i;
        EXPECT_LE(gap, gaps[i] + 2.5f * kDt) << "toggle " << i;
    }
    EXPECT_GE(orb->m_flashCount, 8) << "the eighth expiry toggled nothing";
    EXPECT_EQ(Plays(247), 1) << "the fanfare's sound at 0.25 s";
}

TEST_F(PlagueEssenceTest, TheAbsorptionRunsEveryPipeOrSkipsToTheBottleAtHighSpeed) {
    const struct {
        float speed;
        std::vector<int32_t> chain;
        float pause;
    } rows[] = {
        {1.0f, {22, 26, 23, 26, 24, 26, 25, 26, 27, 28}, 0.5f},
        {2.0f, {22, 26, 27, 28}, 0.25f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.speed);
        BuildLab();
        PlagueEssence* orb = Orb(qzVec3(30.0f, 10.0f, 0.0f), OBJECTTYPE_KING_OSTREL_BOSS);
        orb->m_speed = row.speed;
        orb->RequestState(22);
        std::vector<int32_t> chain;
        for (int i = 0; i < 1200 && orb->GetState() != 28; ++i) {
            const int32_t before = orb->GetState();
            const float t = orb->m_stateMachine.GetStateTime();
            Step();
            if (orb->GetState() == before) continue;
            chain.push_back(orb->GetState());
            if (before == 26) {
                EXPECT_NEAR(t, row.pause, 1.5f * kStep) << "pause before " << orb->GetState();
            }
        }
        EXPECT_EQ(chain, row.chain);
        // Bottled: slot 0 of the display, at depth 13.
        const qzVec3 slot = orb->EssenceSlotPoint(OBJECTTYPE_KING_OSTREL_BOSS, -1);
        EXPECT_NEAR(orb->m_base.x, slot.x, 1e-3f);
        EXPECT_FLOAT_EQ(orb->m_base.z, 13.0f);
        EXPECT_EQ(orb->m_cullMode, 0);
    }
}

TEST_F(PlagueEssenceTest, TheBottleSoundsPlayOnlyWhileTheBottleIsInView) {
    // The display's slot 0 lies at (31.7, 22); a view of 40 x 24 around (20, 15) holds it, one around (100, 15) not.
    const struct {
        qzVec3 camera;
        int plays;
    } rows[] = {{{20.0f, 15.0f, 0.0f}, 1}, {{100.0f, 15.0f, 0.0f}, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.plays);
        BuildLab(row.camera);
        const int entry = Plays(373), loop = Plays(569), late = Plays(247);
        PlagueEssence* orb = Orb(qzVec3(30.0f, 10.0f, 0.0f), OBJECTTYPE_KING_OSTREL_BOSS);
        orb->RequestState(22);
        Step(2);
        EXPECT_EQ(Plays(373) - entry, row.plays);
        EXPECT_EQ(Plays(569) - loop, row.plays) << "the absorption loop";
        EXPECT_EQ(Plays(247), late);
        Step(12);
        EXPECT_EQ(Plays(247) - late, 1) << "not tied to the bottle";
    }
}

TEST_F(PlagueEssenceTest, BottleSlotsFormTwoRowsOfFourAndLeaveTheShelfOneByOne) {
    BuildLab();
    PlagueEssence* probe = Orb(qzVec3(), OBJECTTYPE_KING_OSTREL_BOSS);
    // "essence_machine_idle" at (60, 0) plus (-28.3, 22); "essence_machine" at (40, 0) plus (-25.8, 23).
    const qzVec3 slot0 = probe->EssenceSlotPoint(OBJECTTYPE_KING_OSTREL_BOSS, -1);
    EXPECT_NEAR(slot0.x, 31.7f, 1e-4f);
    EXPECT_NEAR(slot0.y, 22.0f, 1e-4f);
    const qzVec3 machine = probe->EssenceMachinePoint();
    EXPECT_NEAR(machine.x, 14.2f, 1e-4f);
    EXPECT_NEAR(machine.y, 23.0f, 1e-4f);
    const struct {
        uint32_t type;
        float dx, dy;
    } slots[] = {{OBJECTTYPE_PROPELLER_OSTREL_BOSS, 7.5f, 0.0f},  {OBJECTTYPE_VOROZER_OSTREL_BOSS, 0.0f, -3.0f},
                 {OBJECTTYPE_POLAR_OSTREL_BOSS, 7.5f, -3.0f},     {OBJECTTYPE_ENCHANTRESS_BOSS, 0.0f, 0.0f},
                 {OBJECTTYPE_PLAYER, 0.0f, 0.0f}};
    for (const auto& slot : slots) {
        const qzVec3 p = probe->EssenceSlotPoint(slot.type, -1);
        EXPECT_NEAR(p.x - slot0.x, slot.dx, 1e-4f) << slot.type;
        EXPECT_NEAR(p.y - slot0.y, slot.dy, 1e-4f) << slot.type;
    }
    EXPECT_EQ(PlagueEssence::EssenceColour(OBJECTTYPE_PLAYER), 0xffffffffu);
    EXPECT_EQ(PlagueEssence::EssencePalette(OBJECTTYPE_PLAYER), -1);
    EXPECT_EQ(PlagueEssence::EssencePalette(OBJECTTYPE_POLAR_OSTREL_BOSS), 263);
    EXPECT_EQ(PlagueEssence::BottlePalette(OBJECTTYPE_TOLVIN_OSTREL_BOSS), 275);

    // State 29: each orb waits 1.0 s plus 0.25 s a slot before it pours into the machine.
    const struct {
        uint32_t type;
        float leaves;
    } orbs[] = {{OBJECTTYPE_KING_OSTREL_BOSS, 1.0f}, {OBJECTTYPE_POLAR_OSTREL_BOSS, 2.75f}};
    for (const auto& row : orbs) {
        SCOPED_TRACE(row.leaves);
        const int departs = Plays(321), arrivals = Plays(438);
        PlagueEssence* orb = Orb(qzVec3(30.0f, 20.0f, 0.0f), row.type);
        orb->RequestState(29);
        Step();
        const qzVec3 start = orb->GetPosition();
        float left = -1.0f;
        for (int i = 0; i < 300 && left < 0.0f; ++i) {
            Step();
            if (orb->GetPosition().x != start.x) left = orb->m_stateMachine.GetStateTime();
        }
        EXPECT_NEAR(left, row.leaves, 1.5f * kStep);
        EXPECT_EQ(Plays(321) - departs, 1);
        Step(80);
        EXPECT_NEAR(orb->GetPosition().x, machine.x, 1e-3f) << "arrived";
        EXPECT_EQ(Plays(438) - arrivals, 1);
        orb->Kill();
        Step();
    }
}

TEST_F(PlagueEssenceTest, TheSerumCyclesTheEightBossColoursUnlessPurified) {
    BuildLab();
    ControllerLight::SetAll(0xff000000u);
    PlagueEssence* orb = Orb(qzVec3(20.0f, 10.0f, 0.0f), OBJECTTYPE_ENCHANTRESS_BOSS);
    orb->BecomeSerum(false);
    EXPECT_TRUE(orb->m_sprite->IsAnb(PlagueEssence::kSerumBank));
    EXPECT_TRUE(orb->m_sprite->IsSequence("Default"));
    // The eight bosses in slot order, then the king again; each colour holds 0.2 s (a step more when the
    // frames do not add up to it exactly).
    const uint32_t order[] = {0xff003cc8u, 0xff0010acu, 0xfffcc038u, 0xff00c800u, 0xff0000f8u,
                              0xff142d2du, 0xff00461eu, 0xffa07328u, 0xff003cc8u};
    std::vector<uint32_t> seen;
    std::vector<int> frames;
    for (int i = 1; i <= 130; ++i) {
        Step();
        if (seen.empty() || seen.back() != LightColour()) {
            seen.push_back(LightColour());
            frames.push_back(i);
        }
    }
    ASSERT_GE(seen.size(), 9u);
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(seen[i], ControllerLight::FilterColour(order[i])) << i;
    EXPECT_EQ(frames[0], 1) << "the first colour at once";
    EXPECT_GE(frames[1] - frames[0], 12);
    EXPECT_LE(frames[1] - frames[0], 13);

    orb->BecomeSerum(true);
    EXPECT_TRUE(orb->m_sprite->IsSequence("purified"));
    const uint32_t before = LightColour();
    Step(30);
    EXPECT_EQ(LightColour(), before) << "purified stops the cycle";
}

}  // namespace plague_essence_test
