/*
 * Puts plague essence orbs through their numbered states on a small test stage and checks where
 * they fly, how long states last, and what happens to the hero, the lights, the sounds and other
 * orbs. A test builds the stage, adds a hero where one is needed, places an orb, sets the orb's
 * fields and then requests a state. A request takes effect on a following step, so fields that
 * steer a state are written before that step. The fixture's helpers then step the environment
 * until a state or time is reached and record the path for comparison with expected positions and
 * durations.
 */
#include "objects/PlagueEssence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "bosses/BossDeathFlash.h"
#include "combat/Debris.h"
#include "combat/SparkleComponent.h"
#include "fixture/qzEssenceBanks.h"
#include "objects/HeroStageFixture.h"
#include "player/Player.h"
#include "save/SessionManager.h"
#include "stage/tqWorld.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace plague_essence_test {

// Adds the essence sprite banks and the lab level to the hero stage. Building the stage is left to
// the tests, because one of them has to create a world first and others pass a camera or need a
// fresh stage per table row.
class PlagueEssenceTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        for (const auto& bank : fixture::EssenceBanks()) WriteBank(bank.first.c_str(), bank.second);
    }
    void TearDown() override {
        // One test leaves the time scale changed on purpose, so it is put back to 1 before the
        // base class tears down. The world goes last, mirroring the order in which it was made
        // before the stage; where no world was made, the reset does nothing.
        m_env->m_timeScale = 1.0f;
        HeroStageFixture::TearDown();
        m_world.reset();
    }
    // May be called more than once in a test: the loops over table rows do so to start from a
    // fresh stage. The default camera centre matters to the boss defeat test, whose orb is drawn
    // towards it.
    void BuildLab(const qzVec3& cameraAt = qzVec3(20.0f, 10.0f, 0.0f)) {
        BuildStage(fixture::EssenceLabLevel(), cameraAt);
        const fixture::LayerFileDesc layers = fixture::EssenceLabLayers();
        LoadLayers(layers);
        m_env->m_culling = 0;
    }
    // The orb is handed to the root entity, and the returned pointer is merely borrowed. It must
    // not be used after the orb has been killed, detached or has left the stage by itself.
    PlagueEssence* Orb(const qzVec3& at, uint32_t type, qzEntity* source = nullptr) {
        auto* orb = new PlagueEssence(m_env.get(), at, source, type);
        qzEntity::AddChild(m_env->GetRootEntity(), orb);
        return orb;
    }
    // Steps until the orb is in the state (at most frames steps); the state time is then that of its entry frame.
    bool RunTo(PlagueEssence* orb, int32_t state, int frames) {
        // The state is tested before stepping, so an orb already in the wanted state is not moved
        // at all.
        for (int i = 0; i < frames; ++i) {
            if (orb->GetState() == state) return true;
            Step();
        }
        // Catches an orb that arrives on the very last permitted step, which the loop leaves
        // untested.
        return orb->GetState() == state;
    }
    // Writes the hero's state and time directly instead of playing the victory, so a test can
    // place the time just on either side of a threshold. Callers set the hero back to idle when
    // done.
    static void Celebrate(Player* hero, float seconds) {
        hero->m_stateMachine.m_state = Player::kStateVictory;
        hero->m_stateMachine.m_timeInState = seconds;
    }
    // The states the orb entered, in order, and for each the time the state before it reached and the place it
    // left that state from.
    struct Chain {
        std::vector<int32_t> states;
        // Index i holds the time of the state before states[i]. For a chain of 31, 32, 33 started
        // in state 30, lasted[0] is the time of 30 and lasted[1] that of 31; leftFrom is indexed
        // the same way.
        std::vector<float> lasted;
        std::vector<qzVec3> leftFrom;
    };
    // Steps until the orb is in state last (at most frames steps), calling eachStep after every step.
    Chain RunChain(PlagueEssence* orb, int32_t last, int frames, const std::function<void()>& eachStep = nullptr) {
        Chain chain;
        for (int i = 0; i < frames && orb->GetState() != last; ++i) {
            // State, time and place are sampled before the step, because entering the next state
            // restarts the time. The recorded time is therefore that of the last step in the old
            // state, which is why callers allow a tolerance of about a step.
            const int32_t before = orb->GetState();
            const float time = orb->m_stateMachine.GetStateTime();
            const qzVec3 at = orb->GetPosition();
            Step();
            if (eachStep) eachStep();
            // A change is recognised by a different state number, so two changes within one step
            // would be recorded as one, and a state entered again from itself not at all.
            if (orb->GetState() == before) continue;
            chain.states.push_back(orb->GetState());
            chain.lasted.push_back(time);
            chain.leftFrom.push_back(at);
        }
        return chain;
    }
    // Steps until the time in the current state has passed seconds.
    void RunFor(PlagueEssence* orb, float seconds) {
        const int32_t state = orb->GetState();
        // Also stops when the orb changes state or after 1200 steps, so a caller that depends on
        // the state has to check it afterwards.
        for (int i = 0; i < 1200 && orb->GetState() == state && orb->m_stateMachine.GetStateTime() < seconds; ++i) Step();
    }
    // The lowest and highest y over frames steps.
    std::pair<float, float> YRange(PlagueEssence* orb, int frames) {
        // The start values lie far outside the stage, so the first step replaces both. The range
        // is the full bob only if the frames cover a whole period; the callers use 240 or 300.
        float low = 1e9f, high = -1e9f;
        for (int i = 0; i < frames; ++i) {
            Step();
            low = std::min(low, orb->GetPosition().y);
            high = std::max(high, orb->GetPosition().y);
        }
        return {low, high};
    }
    std::vector<Debris*> DrawSparks(const PlagueEssence* orb) const {
        std::vector<Debris*> out;
        // Keeps living homing debris aimed at this very orb, so pieces heading for something else,
        // or dead but still listed, do not count.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* piece = dynamic_cast<Debris*>(child);
            if (piece && !piece->IsDead() && piece->m_type == Debris::kTypeHoming && piece->m_pHomingTarget == orb) {
                out.push_back(piece);
            }
        });
        return out;
    }
    // Leaves out z, since depth is checked separately where it matters.
    static float Distance2D(const qzVec3& a, const qzVec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

    // The lab's "essence_enter" point (pixel (300, 100), y down).
    static constexpr float kEnterX = 30.0f, kEnterY = -10.0f;
    std::unique_ptr<tqWorld> m_world;
};

TEST_F(PlagueEssenceTest, ABossDefeatOrbHidesUntilReleasedThenLeavesTheBossAndWaitsForTheHerosCelebration) {
    // The world comes first: its own environment is the current one until the stage's is built.
    m_world = std::make_unique<tqWorld>(nullptr, 0);
    BuildLab();
    Player* hero = AddHero(qzVec3(20.0f, 0.0f, 0.0f));
    hero->SetInputEnabled(true);
    // Input and menu are both on at this point, so finding them off after the release proves that
    // the orb caused it.
    ASSERT_TRUE(m_world->m_bMenuAllowed);
    auto* boss = new qzEntity(m_env.get(), nullptr);
    boss->SetPosition(qzVec3(26.0f, 2.0f, 0.0f));
    // An 8 x 8 pixel frame: 0.8 x 0.8 units.
    auto* bossSprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    bossSprite->SetAnb(PlagueEssence::kBank);
    bossSprite->Play("essenceOrb", -1, 1.0f);
    bossSprite->SetParent(&boss->m_transform, qzRenderComponent::kSync_Position);
    boss->AddComponent(bossSprite, true);
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    PlagueEssence* orb = Orb(boss->GetPosition(), OBJECTTYPE_KING_OSTREL_BOSS, boss);
    orb->RequestState(1);
    // The orb has to bring this back to 1 after its release. Until then it stays hidden in state
    // 1, however long it is stepped.
    m_env->m_timeScale = 0.5f;
    Step(30);
    EXPECT_EQ(orb->GetState(), 1);
    EXPECT_FALSE(orb->m_sprite->m_visible) << "held until released";

    // What Enemy::ReleaseEssence does.
    orb->m_released = 1;
    orb->m_releaseTimer = PlagueEssence::kReleaseTime;
    // State 1 has already run for 30 steps, so the times below are measured from this reading and
    // not from the state's entry. The wait that follows gives up after 2 s.
    const float released = orb->m_stateMachine.GetStateTime();
    while (m_env->m_timeScale != 1.0f && orb->m_stateMachine.GetStateTime() < released + 2.0f) Step();
    // The timer is tested before it counts down, so the change may come a step late.
    EXPECT_NEAR(orb->m_stateMachine.GetStateTime() - released, 0.5f + 0.5f * kStep, 0.5f * kStep + 0.001f)
        << "the time scale is back after 0.5 s";
    EXPECT_FALSE(hero->InputOn());
    EXPECT_FALSE(m_world->m_bMenuAllowed) << "the world's flag follows the hero's input";
    // Sampled before each step, because the state time restarts once state 2 begins. The last
    // value kept is thus the final time in state 1.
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
    // The view's centre is the lab's default camera point (20, 10), so the target is x = 20 and y
    // = 10 + 1.6 = 11.6.
    EXPECT_NEAR(orb->m_to.x, 20.0f, 1e-4f);
    EXPECT_NEAR(orb->m_to.y, 11.6f, 1e-4f);
    // The draw sparks start within half the boss's frame around the point the orb left.
    Step(30);
    const std::vector<Debris*> sparks = DrawSparks(orb);
    // Without this lower bound the loop below would pass on an empty list.
    ASSERT_GE(sparks.size(), 4u);
    for (const Debris* spark : sparks) {
        // For these homing pieces m_velocity holds a start point, not a speed, hence the
        // comparison with a position. Half of the 0.8 unit frame gives the limit of 0.4.
        EXPECT_LE(std::fabs(spark->m_velocity.x - orb->m_from.x), 0.4f + 1e-4f);
        EXPECT_LE(std::fabs(spark->m_velocity.y - orb->m_from.y), 0.4f + 1e-4f);
    }
    ASSERT_TRUE(RunTo(orb, 3, 200));
    EXPECT_NEAR(orb->GetPosition().x, 20.0f, 1e-3f);

    // State 3 waits a second, then for more than 2.5 s of the hero's victory.
    Celebrate(hero, 2.5f);
    // Enough steps to get past the orb's own wait of a second, so the hero's victory time is what
    // still holds it. The limit is strict: 2.5 keeps it in state 3 and 2.51 lets it go.
    Step(70);
    EXPECT_EQ(orb->GetState(), 3) << "2.5 s of victory is not enough";
    Celebrate(hero, 2.51f);
    Step(2);
    EXPECT_EQ(orb->GetState(), 4);
    hero->m_stateMachine.m_state = Player::kStateIdle;
}

// Reaches state 3 by the flight over the hero and not out of a boss. The same state then ignores a
// victory that would have moved the first test's orb on to state 4.
TEST_F(PlagueEssenceTest, StateThreeEnteredFromTheFlightOverTheHeroBobsForEver) {
    BuildLab();
    Player* hero = AddHero(qzVec3(20.0f, 0.0f, 0.0f));
    PlagueEssence* orb = Orb(qzVec3(26.0f, 8.0f, 0.0f), OBJECTTYPE_MOLE_OSTREL_BOSS);
    SessionManager::Get()->m_pendingBossReward = 300;
    const uint32_t money = hero->GetMoney();
    orb->RequestState(PlagueEssence::kStateDelayOver);
    Step();
    // Stops just short of the second after which the reward is paid; the three steps further down
    // carry the orb across it.
    RunFor(orb, 0.98f);
    EXPECT_EQ(hero->GetMoney(), money) << "the boss's reward waits a second";
    Step(3);
    EXPECT_EQ(hero->GetMoney(), money + 300);
    EXPECT_EQ(SessionManager::Get()->m_pendingBossReward, 0u) << "paid once";
    ASSERT_TRUE(RunTo(orb, 3, 300));
    // 0.8 ahead of the hero turned to the orb (it stands to the right), 3.52 up.
    const qzVec3 over = hero->GetPosition() + qzVec3(0.8f, 3.52f, 0.0f);
    EXPECT_NEAR(orb->GetPosition().x, over.x, 1e-3f);
    EXPECT_NEAR(orb->GetPosition().y, over.y, 1e-3f);
    // Four times the 2.5 s that releases an orb drawn out of a boss, so staying in state 3 is not
    // a matter of waiting longer.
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

TEST_F(PlagueEssenceTest, TheEnchantressOrbRisesGlidesOrbitsAndCloseIntoARingThatOutlivesItsLeader) {
    BuildLab();
    // The hero's y is read back from the placed hero instead of being taken as 0, so the expected
    // height follows wherever AddHero puts it.
    const float above = AddHero(qzVec3(20.0f, 0.0f, 0.0f))->GetPosition().y + 10.4f;
    PlagueEssence* orb = Orb(qzVec3(24.0f, 2.0f, 0.0f), OBJECTTYPE_ENCHANTRESS_BOSS);
    orb->RequestState(9);
    Step();
    ASSERT_EQ(orb->GetState(), 9);
    EXPECT_EQ(Plays(297), 1);
    RunFor(orb, 0.7f);
    // The orb starts at y = 2, so 2 + 6.4 = 8.4. At 0.7 s the rise is over, but state 9 lasts
    // until 2 s.
    EXPECT_NEAR(orb->GetPosition().y, 8.4f, 1e-3f) << "a rise of 6.4 in 0.6 s";
    EXPECT_EQ(Plays(232), 1);
    EXPECT_EQ(orb->GetState(), 9);
    const Chain rise = RunChain(orb, 10, 120);
    ASSERT_EQ(orb->GetState(), 10);
    EXPECT_NEAR(rise.lasted.back(), 2.0f, kStep + 1e-3f);
    // To 10.4 above the hero's y in 5 s, and it stays there.
    RunFor(orb, 2.5f);
    // With the hero at y = 0 the flight runs from 8.4 to 10.4, so 2.5 s of its 5 s should find it
    // near 9.4.
    EXPECT_NEAR(orb->GetPosition().y, (8.4f + above) * 0.5f, 0.05f) << "halfway at half time";
    RunFor(orb, 5.5f);
    EXPECT_NEAR(orb->GetPosition().y, above, 1e-3f);
    EXPECT_NEAR(orb->GetPosition().x, 24.0f, 1e-3f);
    EXPECT_EQ(orb->GetState(), 10);
    EXPECT_EQ(Plays(163), 1);

    // 11 glides to its base in 3.5 s; 12 bobs there.
    orb->m_base = qzVec3(30.0f, 6.0f, 0.0f);
    // The base is set before the request because the glide of state 11 ends there. States 12 to 17
    // then bob, orbit and ring around the same point.
    orb->RequestState(11);
    Step();
    ASSERT_TRUE(orb->m_sprite->IsSequence("flameidle"));
    RunFor(orb, 3.4f);
    EXPECT_EQ(orb->GetState(), 11);
    ASSERT_TRUE(RunTo(orb, 12, 10));
    EXPECT_NEAR(Distance2D(orb->GetPosition(), qzVec3(30.0f, 6.0f, 0.0f)), 0.0f, 1e-3f);
    const auto bob = YRange(orb, 300);
    EXPECT_NEAR(bob.first, 5.7f, 0.01f);
    EXPECT_NEAR(bob.second, 6.3f, 0.01f);

    // 13 hops into 14, an orbit of 3.5 around the base.
    orb->RequestState(13);
    ASSERT_TRUE(RunTo(orb, 14, 20));
    // The radius is checked a second into the orbit rather than at its entry, directly after the
    // hop.
    RunFor(orb, 1.0f);
    float lastAngle = 0.0f;
    for (int i = 0; i < 3; ++i) {
        Step();
        const qzVec3 d = orb->GetPosition() - orb->m_base;
        EXPECT_NEAR(Distance2D(orb->GetPosition(), orb->m_base), 3.5f, 1e-3f);
        // With x as the first argument the angle is measured from the upward axis. The test asks
        // no more than that it changes, so the first pass has nothing to compare with and just
        // stores it.
        const float angle = std::atan2(d.x, d.y);
        if (i > 0) {
            EXPECT_NE(angle, lastAngle) << "it goes round";
        }
        lastAngle = angle;
    }

    // 15 with the ring flag moves on to 17; a second orb copies its phase one ninth of the ring further.
    PlagueEssence* follower = Orb(qzVec3(30.0f, 8.0f, 0.0f), OBJECTTYPE_ENCHANTRESS_BOSS);
    // Leader, slot and base are all given before the follower enters state 17. The test copies the
    // base itself, so both orbs can be measured from one centre and the follower still has it when
    // the leader is gone.
    follower->SetRingLeader(orb);
    follower->m_ringSlot = 1;
    follower->m_base = orb->m_base;
    // Set before state 15 is entered, because this flag is what sends the orb on to the ring.
    orb->m_joinRing = 1;
    orb->RequestState(15);
    ASSERT_TRUE(RunTo(orb, 17, 20));
    follower->RequestState(17);
    Step(120);  // past the ring's opening (1.1 s) and closing (0.4 s)
    for (PlagueEssence* ringed : {orb, follower}) {
        EXPECT_NEAR(Distance2D(ringed->GetPosition(), orb->m_base), 1.0f, 1e-3f) << "closed to a fifth of 5.0";
    }
    // The phases are equal although the slots differ, so the ninth of a turn between the orbs is
    // not part of m_ringPhase.
    EXPECT_FLOAT_EQ(follower->m_ringPhase, orb->m_ringPhase);

    // The leader goes first: the follower keeps turning on its own.
    orb->DetachAndDelete();
    // From here on orb must not be used. The follower's link to its leader has to read null
    // instead of pointing at a deleted object.
    Step();
    EXPECT_EQ(follower->GetRingLeader(), nullptr);
    const float phase = follower->m_ringPhase;
    Step();
    EXPECT_GT(follower->m_ringPhase, phase);

    // 18 throws it 30 units on toward its base, then hides it.
    const qzVec3 from = follower->GetPosition();
    // The closed ring has a radius of 1, so the distance divided by is not zero. The throw of 30
    // units passes through the base and ends 29 units beyond it.
    qzVec3 toward = follower->m_base - from;
    toward = toward * (1.0f / Distance2D(follower->m_base, from));
    follower->RequestState(18);
    Step(40);
    EXPECT_NEAR(Distance2D(follower->GetPosition(), from + toward * 30.0f), 0.0f, 1e-2f);
    EXPECT_FALSE(follower->m_sprite->m_visible);
}

TEST_F(PlagueEssenceTest, AnOrbSentToAPointVanishesIntoASparkle) {
    BuildLab();
    PlagueEssence* orb = Orb(qzVec3(24.0f, 2.0f, 0.0f), OBJECTTYPE_KING_OSTREL_BOSS);
    // The target is written before the request, as state 7 flies to whatever m_to holds.
    orb->m_to = qzVec3(14.0f, 6.0f, 0.0f);
    orb->RequestState(7);
    Step();
    RunFor(orb, 0.7f);
    EXPECT_EQ(orb->GetState(), 7) << "a flight of 0.75 s";
    ASSERT_TRUE(RunTo(orb, 8, 10));
    EXPECT_NEAR(Distance2D(orb->GetPosition(), orb->m_to), 0.0f, 1e-3f);
    EXPECT_FALSE(orb->m_sprite->m_visible);
    // The sprite is hidden but the orb stays on the stage, carrying the sparkle as a component of
    // its own.
    EXPECT_NE(orb->FindComponent<SparkleComponent>(), nullptr);
    Step(60);
    EXPECT_EQ(orb->GetState(), 8) << "until its owner moves it on";
}

TEST_F(PlagueEssenceTest, ADeliveredEssenceFliesToTheMachinesEntranceThenLiftsInOrWaits) {
    const struct {
        uint8_t wait;
        // Starts with 19 because the request takes effect on the first step inside RunChain. So
        // lasted[1] is the time of 19 and lasted[2] that of 20, while lasted[0] belongs to the
        // state before the request.
        std::vector<int32_t> chain;
    } rows[] = {{0, {19, 20, 22}}, {1, {19, 21}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.wait);
        BuildLab();
        PlagueEssence* orb = Orb(qzVec3(20.8f, 3.36f, 0.0f), OBJECTTYPE_MOLE_OSTREL_BOSS);
        orb->m_waitAtEntrance = row.wait;
        orb->RequestState(19);
        const Chain chain = RunChain(orb, row.chain.back(), 400);
        ASSERT_EQ(chain.states, row.chain);
        // 2.5 s to "essence_enter" + (0.8, 0.5).
        EXPECT_NEAR(chain.lasted[1], 2.5f, 1.5f * kStep);
        EXPECT_NEAR(chain.leftFrom[1].x, kEnterX + 0.8f, 1e-3f);
        EXPECT_NEAR(chain.leftFrom[1].y, kEnterY + 0.5f, 1e-3f);
        if (row.wait) {
            const auto bob = YRange(orb, 300);
            EXPECT_EQ(orb->GetState(), 21) << "waits for its owner";
            // The waiting orb bobs by 0.3 around the point it arrived at, 0.5 above the entrance,
            // which gives 0.2 and 0.8.
            EXPECT_NEAR(bob.first, kEnterY + 0.2f, 0.01f);
            EXPECT_NEAR(bob.second, kEnterY + 0.8f, 0.01f);
        } else {
            EXPECT_NEAR(chain.lasted[2], 0.6f, 1.5f * kStep);
            // 22 follows the lift's tween to its end: 0.8 above the entrance, at depth 11.
            Step(20);
            // The arrival height of 0.5 plus the lift of 0.8 gives 1.3 above the entrance, or y =
            // -8.7.
            EXPECT_NEAR(orb->GetPosition().y, kEnterY + 1.3f, 1e-3f);
            EXPECT_FLOAT_EQ(orb->GetPosition().z, 11.0f);
        }
    }
}

TEST_F(PlagueEssenceTest, TheFinaleExpelsABottledFlameThatFliesToTheHero) {
    BuildLab();
    Player* hero = AddHero(qzVec3(20.0f, 0.0f, 0.0f));
    PlagueEssence* orb = Orb(qzVec3(31.7f, 22.0f, 13.0f), OBJECTTYPE_KING_OSTREL_BOSS);
    orb->RequestState(30);
    Step();
    EXPECT_FALSE(orb->m_sprite->m_visible);
    // Merely a start value: the callback reads the colour again on the first step in state 31, so
    // changes made before that are not taken for the start of the cycle.
    uint32_t lights = LightColour();
    float lightsChanged = -1.0f;
    bool out = false;
    // The callback runs after each step and looks at state 31 alone. Its first call there checks
    // the exit from the machine, and later calls note the time of the first colour change.
    const Chain chain = RunChain(orb, 33, 600, [&] {
        if (orb->GetState() != 31) return;
        if (!out) {
            // Out of the machine: "essence_enter" + (0, 1.5) at depth 8, as the bottled flame.
            out = true;
            EXPECT_NEAR(orb->m_from.x, kEnterX, 1e-3f);
            EXPECT_NEAR(orb->m_from.y, kEnterY + 1.5f, 1e-3f);
            EXPECT_FLOAT_EQ(orb->m_from.z, 8.0f);
            EXPECT_TRUE(orb->m_sprite->m_visible);
            EXPECT_TRUE(orb->m_sprite->IsAnb(PlagueEssence::kBottleBank));
            lights = LightColour();
        } else if (lightsChanged < 0.0f && LightColour() != lights) {
            lightsChanged = orb->m_stateMachine.GetStateTime();
        }
    });
    // State 30 is not listed, as the single step before the chain had already entered it. Its time
    // is nevertheless found in lasted[0].
    ASSERT_EQ(chain.states, (std::vector<int32_t>{31, 32, 33}));
    EXPECT_NEAR(chain.lasted[0], 2.0f, 1.5f * kStep);
    EXPECT_NEAR(chain.lasted[1], 2.0f, 1.5f * kStep);
    EXPECT_NEAR(chain.lasted[2], 2.5f, 1.5f * kStep);
    EXPECT_NEAR(chain.leftFrom[1].x, kEnterX + 0.8f, 1e-3f) << "31 ends 0.8 right of the entrance, 2 below";
    EXPECT_NEAR(chain.leftFrom[1].y, kEnterY - 2.0f, 1e-3f);
    // 32 ends 0.8 in front of the hero turned to the flask (it lies to the right), 2.88 up.
    EXPECT_NEAR(chain.leftFrom[2].x, hero->GetPosition().x + 0.8f, 1e-3f);
    EXPECT_NEAR(chain.leftFrom[2].y, hero->GetPosition().y + 2.88f, 1e-3f);
    EXPECT_GT(lightsChanged, 0.5f) << "the colour cycle starts after 0.5 s";
    EXPECT_LT(lightsChanged, 0.5f + 2.5f * kStep);
    for (const int32_t sound : {173, 431, 172, 186, 180}) EXPECT_EQ(Plays(sound), 1) << sound;
    // 33 bobs at depth 8, cycling the colours.
    EXPECT_FLOAT_EQ(orb->m_base.z, 8.0f);
    const uint32_t before = LightColour();
    const auto bob = YRange(orb, 240);
    // A bob of 0.3 to either side makes 0.6 from lowest to highest.
    EXPECT_NEAR(bob.second - bob.first, 0.6f, 0.01f);
    EXPECT_NE(LightColour(), before);
    EXPECT_EQ(orb->GetState(), 33);
}

TEST_F(PlagueEssenceTest, SerumFlaskGiantAlchemistAndCampFireOrbsHoverAtTheirDepthsAndTheLastOneEnds) {
    BuildLab();
    Player* hero = AddHero(qzVec3(20.0f, 0.0f, 0.0f));
    PlagueEssence* flask = Orb(qzVec3(18.0f, 4.0f, 0.0f), OBJECTTYPE_ENCHANTRESS_BOSS);
    flask->RequestState(34);
    PlagueEssence* fire = Orb(qzVec3(10.0f, 4.0f, 0.0f), OBJECTTYPE_ENCHANTRESS_BOSS);
    fire->RequestState(39);
    PlagueEssence* giant = Orb(qzVec3(26.0f, 8.0f, 0.0f), OBJECTTYPE_POLAR_OSTREL_BOSS);
    giant->RequestState(35);
    // One step enters all three requested states. The depths checked below come from those states,
    // since the orbs were all placed at z = 0.
    Step();
    EXPECT_TRUE(flask->m_sprite->IsAnb(PlagueEssence::kBottleBank));
    EXPECT_EQ(flask->m_cullMode, 0);
    EXPECT_FLOAT_EQ(flask->m_base.z, 8.0f);
    EXPECT_FLOAT_EQ(fire->m_sprite->m_localOffset.z, -3.0f);
    EXPECT_FLOAT_EQ(giant->m_base.z, 11.0f);
    EXPECT_FLOAT_EQ(giant->m_sprite->m_localOffset.z, -1.0f);

    // 35 hovers 1 s, 36 flies 3.3 s to 0.8 behind and 3.52 above the hero, 37 hovers there at depth 11.
    const Chain flight = RunChain(giant, 37, 400);
    ASSERT_EQ(flight.states, (std::vector<int32_t>{36, 37}));
    EXPECT_NEAR(flight.lasted[0], 1.0f, 1.5f * kStep);
    EXPECT_NEAR(flight.lasted[1], 3.3f, 1.5f * kStep);
    // The orb lies to the right of the hero, so behind him means x = 20 - 0.8 = 19.2. The flight
    // over the hero in the other test ends on the near side, at 20.8.
    EXPECT_NEAR(giant->m_base.x, hero->GetPosition().x - 0.8f, 1e-3f);
    EXPECT_NEAR(giant->m_base.y, hero->GetPosition().y + 3.52f, 1e-3f);
    EXPECT_FLOAT_EQ(giant->m_base.z, 11.0f);

    // The owners' orbs stay put, bobbing.
    for (PlagueEssence* orb : {flask, fire, giant}) {
        // The bob moves the orb but not m_base, so the base can be read once and used as the
        // middle of the range.
        const qzVec3 base = orb->m_base;
        const auto bob = YRange(orb, 300);
        EXPECT_NEAR(bob.first, base.y - 0.3f, 0.01f);
        EXPECT_NEAR(bob.second, base.y + 0.3f, 0.01f);
    }
    EXPECT_EQ(flask->GetState(), 34);
    EXPECT_EQ(fire->GetState(), 39);
    EXPECT_EQ(giant->GetState(), 37);

    // 38: the hero gets the sparkle and the orb leaves the stage.
    EXPECT_EQ(hero->FindComponent<SparkleComponent>(), nullptr);
    // The raw pointer becomes useless once state 38 removes the orb, so its departure is observed
    // through a reference that then reads null.
    qzEntityRef watch(giant);
    giant->RequestState(38);
    Step(2);
    EXPECT_EQ(watch.Get(), nullptr) << "gone";
    EXPECT_NE(hero->FindComponent<SparkleComponent>(), nullptr);
}

TEST_F(PlagueEssenceTest, TheFlashTogglesSevenTimesAtGrowingGapsAndASourceDeletedFirstIsSkipped) {
    BuildLab();
    AddHero(qzVec3(20.0f, 0.0f, 0.0f));
    auto* boss = new qzEntity(m_env.get(), nullptr);
    qzEntity::AddChild(m_env->GetRootEntity(), boss);
    PlagueEssence* orb = Orb(qzVec3(22.0f, 8.0f, 0.0f), OBJECTTYPE_KING_OSTREL_BOSS, boss);
    // Killing the boss and stepping once empties the orb's source, so state 5 has to run without
    // one.
    boss->Kill();
    Step();
    ASSERT_EQ(orb->m_source.Get(), nullptr);
    // The flash of another boss, still running: the orb switches it by Start.
    auto* flashOwner = new qzEntity(m_env.get(), nullptr);
    qzEntity::AddChild(m_env->GetRootEntity(), flashOwner);
    BossDeathFlash flash;
    flash.m_owner = flashOwner;
    flash.Start(true);
    flash.Update(kStep);
    ASSERT_EQ(BossDeathFlash::s_current, &flash);
    orb->RequestState(5);
    // The shortest gap is 0.025 s, too close to the normal step to be measured with it. The
    // environment is therefore updated directly in steps of a millisecond, at most 4000 of them
    // for a state of 1 s.
    constexpr float kDt = 0.001f;
    std::vector<float> toggles;
    // Read after the flash has been started and updated, so that the first difference seen is a
    // toggle made by the orb.
    bool on = flash.m_on;
    for (int i = 0; i < 4000 && orb->GetState() != 6; ++i) {
        m_env->Update(kDt);
        if (orb->GetState() == 5 && flash.m_on != on) {
            on = flash.m_on;
            toggles.push_back(orb->m_stateMachine.GetStateTime());
        }
    }
    EXPECT_EQ(orb->GetState(), 6) << "after 1.0 s";
    ASSERT_EQ(toggles.size(), 7u);
    // The timer is tested before it counts down: each expiry comes up to two steps after its interval.
    const float gaps[] = {0.025f, 0.025f, 0.0375f, 0.0375f, 0.05625f, 0.05625f, 0.084375f};
    // The gap grows by half after every second toggle: 0.025, 0.0375, 0.05625, 0.084375. The seven
    // add up to about 0.32 s, so the flash is finished long before the state ends.
    for (size_t i = 0; i < 7; ++i) {
        // The state time starts at the entry of state 5, so the first gap is measured from 0.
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
        // The time state 26 holds between two stages, divided by the speed: 0.5 s at speed 1 and
        // 0.5 / 2 = 0.25 s at speed 2. The faster run also leaves out the pipes of 23, 24 and 25.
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
        const Chain chain = RunChain(orb, 28, 1200);
        EXPECT_EQ(chain.states, row.chain);
        for (size_t i = 1; i < chain.states.size(); ++i) {
            // As lasted[i] is the time of states[i - 1], a pause is recognised by the state before
            // and named after the one that follows it.
            if (chain.states[i - 1] == 26) {
                EXPECT_NEAR(chain.lasted[i], row.pause, 1.5f * kStep) << "pause before " << chain.states[i];
            }
        }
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
        // The first view spans x from 0 to 40 and y from 3 to 27, which includes the slot. The
        // second spans x from 80 to 120 and misses it.
        qzVec3 camera;
        int plays;
    } rows[] = {{{20.0f, 15.0f, 0.0f}, 1}, {{100.0f, 15.0f, 0.0f}, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.plays);
        BuildLab(row.camera);
        // Later checks use the difference from these counts, so a row does not depend on what was
        // played before it.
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
    // Serves only to call the point functions, which are members; it is never sent into a state.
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
        // Offsets from slot 0. The end of a row lies 7.5 to the right and the second row 3 lower.
        // The enchantress and the player have no slot of their own here and fall back to slot 0.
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
        // The king has slot 0 and waits 1 s. The polar boss is last in the second row, slot 7, and
        // waits 1 + 7 * 0.25 = 2.75 s.
        float leaves;
    } orbs[] = {{OBJECTTYPE_KING_OSTREL_BOSS, 1.0f}, {OBJECTTYPE_POLAR_OSTREL_BOSS, 2.75f}};
    for (const auto& row : orbs) {
        SCOPED_TRACE(row.leaves);
        const int departs = Plays(321), arrivals = Plays(438);
        PlagueEssence* orb = Orb(qzVec3(30.0f, 20.0f, 0.0f), row.type);
        orb->RequestState(29);
        Step();
        // Taken after the entry step, so any placement done on entering the state is not mistaken
        // for the departure.
        const qzVec3 start = orb->GetPosition();
        float left = -1.0f;
        for (int i = 0; i < 300 && left < 0.0f; ++i) {
            Step();
            // An exact comparison works because x does not move at all while the orb waits.
            if (orb->GetPosition().x != start.x) left = orb->m_stateMachine.GetStateTime();
        }
        EXPECT_NEAR(left, row.leaves, 1.5f * kStep);
        EXPECT_EQ(Plays(321) - departs, 1);
        Step(80);
        EXPECT_NEAR(orb->GetPosition().x, machine.x, 1e-3f) << "arrived";
        EXPECT_EQ(Plays(438) - arrivals, 1);
        // Both rows share one stage, so the first orb is removed before the next is placed.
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
    // Steps are counted from 1, so frames[k] is the step on which colour k first showed. Nine
    // colours need eight changes of at most 13 steps, about 105 steps, which leaves room within
    // 130.
    for (int i = 1; i <= 130; ++i) {
        Step();
        // Only changes are stored, so this relies on neighbouring colours still differing after
        // the light's filter.
        if (seen.empty() || seen.back() != LightColour()) {
            seen.push_back(LightColour());
            frames.push_back(i);
        }
    }
    ASSERT_GE(seen.size(), 9u);
    // The light reports the filtered colour, so the expected values go through the same filter.
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(seen[i], ControllerLight::FilterColour(order[i])) << i;
    EXPECT_EQ(frames[0], 1) << "the first colour at once";
    EXPECT_GE(frames[1] - frames[0], 12);
    EXPECT_LE(frames[1] - frames[0], 13);

    orb->BecomeSerum(true);
    EXPECT_TRUE(orb->m_sprite->IsSequence("purified"));
    const uint32_t before = LightColour();
    // More than twice the 12 or 13 steps a colour holds, so a cycle still running would have
    // changed the light.
    Step(30);
    EXPECT_EQ(LightColour(), before) << "purified stops the cycle";
}

}  // namespace plague_essence_test
