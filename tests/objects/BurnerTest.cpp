/*
 * Tests Burner, whose flame goes through off, intro, burning and outro, driven by the stage clock,
 * by someone standing on it or by a valve. The keys on its spawn point choose what drives it. Most
 * tests build the burner directly on such a point, while the one that rides a platform comes from
 * level nodes. The tests then step the stage, or update it with uneven times, and read the state.
 * Its hits, its place after a rebuild and its ride on a moving platform are checked as well.
 */
#include "objects/Burner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fixture/qzTrapBanks.h"
#include "objects/MovingPlatform.h"
#include "objects/PathMotionComponent.h"
#include "objects/SwitchStageFixture.h"
#include "objects/Valve.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzHashString.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzSpawnPoint.h"
#include "qzSplineComponent.h"

namespace burner_test {

const qzVec3 kNode(10.0f, 5.0f, 0.0f);

// A character on the heroes' category that gravity pulls onto what is under it.
struct Stander : LevelObject {
    Stander(tqEnv* env, const qzVec3& feet) : LevelObject("Stander", env, nullptr, feet) {
        body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, feet, qzVec3(0.4f, 0.8f, 0.0f), this, 1.0f, 0, false);
        body->SetFilter(0x8, 0x8ae7);
        AttachPhysics(body);
    }
    qzPhysicsCharacter* body;
};

class BurnerTest : public SwitchStageFixture {
protected:
    void SetUp() override {
        SwitchStageFixture::SetUp();
        WriteBank(fixture::kBurnerBank, fixture::BurnerRecipe());
    }
    // A burner built directly on a node holding the keys, t seconds into the stage.
    Burner* Build(std::vector<std::pair<const char*, const char*>> keys, float t = 0.0f,
                  std::vector<fixture::LevelNodeDesc> nodes = {}) {
        // The keys and the point are members because the point refers to m_keys by raw pointer and
        // must outlast this call. The clock is set before the constructor runs, as the burner
        // takes its phase from it there: the timed test reads m_carry before the first step.
        BuildSwitchStage(std::move(nodes));
        m_keys.clear();
        for (const auto& [name, value] : keys) m_keys.push_back({qzHashString(name), value});
        m_point = std::make_unique<qzSpawnPoint>();
        m_point->m_properties = m_keys.data();
        m_point->m_propertyCount = uint32_t(m_keys.size());
        m_env->m_totalTime = t;
        auto* burner = new Burner(m_env.get(), m_point.get(), kNode, 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), burner);
        return burner;
    }
    // Steps until the state changes; the frames it took, or -1 after max frames.
    static int FramesUntilLeaving(Burner* burner, int32_t state, int max, BurnerTest* test) {
        for (int frame = 1; frame <= max; ++frame) {
            test->Step();
            if (burner->GetState() != state) return frame;
        }
        return -1;
    }
    // Stands at the burner's own x, not the node's: the block lies to the left of its node, so the
    // node's x is its right-hand edge.
    Stander* StandOn(const Burner* burner) {
        // The block's top is its node's height; it spans the 3.2 units left of its node.
        auto* stander = new Stander(m_env.get(), qzVec3(burner->GetPosition().x, kNode.y + 0.01f, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), stander);
        return stander;
    }

    std::vector<qzLevelProperty> m_keys;
    std::unique_ptr<qzSpawnPoint> m_point;
};

TEST_F(BurnerTest, ATimedBurnerTakesItsPhaseFromTheStageClock) {
    // One cycle is 1 s off, 0.3 s intro, 1 s burning and 0.2 s outro, 2.5 s in all. At 1.5 s the
    // burner is 1.5 - 1.3 = 0.2 s into burning; at 2.4 it is 0.1 s into the outro that began at
    // 2.3; 3.0 is 0.5 s into the second cycle.
    const struct {
        float builtAt;
        int32_t state;
        float carry;
        const char* sequence;
    } rows[] = {
        {0.5f, Burner::kState_Off, 0.5f, "idle"},       {1.1f, Burner::kState_Intro, 0.1f, "loop"},
        {1.5f, Burner::kState_Burning, 0.2f, "loop"},  {2.4f, Burner::kState_Outro, 0.1f, "idle"},
        {2.5f, Burner::kState_Off, 0.0f, "idle"},       {3.0f, Burner::kState_Off, 0.5f, "idle"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.builtAt);
        Burner* burner = Build({{"TIMEOFF", "1"}, {"TIMEON", "1"}}, row.builtAt);
        EXPECT_NEAR(burner->m_carry, row.carry, 1e-5f);
        EXPECT_NEAR(burner->m_startPhase, row.carry, 1e-5f);
        // The constructor works out the phase; this first step enters the state and uses the phase
        // up.
        Step();
        EXPECT_EQ(burner->GetState(), row.state);
        EXPECT_TRUE(burner->m_anim->IsSequence(row.sequence)) << "shown at once";
        EXPECT_EQ(burner->m_startPhase, 0.0f) << "spent by the first entry";
    }
    // With a phase offset the clock is shifted by it.
    Burner* burner = Build({{"TIMEOFF", "1"}, {"TIMEON", "1"}, {"TIMEOFFSET", "1"}}, 0.5f);
    // Without the offset, 0.5 s falls in the off time, as the first row above shows.
    Step();
    EXPECT_EQ(burner->GetState(), Burner::kState_Burning);
}

TEST_F(BurnerTest, ALongRunningCycleChangesStateAtExactMultiplesOfItsLength) {
    Burner* burner = Build({{"TIMEOFF", "1"}, {"TIMEON", "1"}});
    std::vector<double> ignitions;
    int32_t last = burner->GetState();
    // Uneven frame steps: the carried time keeps each change on the cycle.
    const float steps[] = {1.0f / 60.0f, 1.0f / 30.0f, 1.0f / 45.0f};
    double clock = m_env->m_totalTime;
    // Thirteen ignitions take 1 + 12 x 2.5 = 31 s, about 1290 frames at these steps, so the limit
    // of 3000 just ends the loop for a burner that stops firing.
    for (int frame = 0; frame < 3000 && ignitions.size() < 13; ++frame) {
        const float dt = steps[frame % 3];
        m_env->Update(dt);
        clock += dt;
        if (burner->GetState() == Burner::kState_Intro && last != Burner::kState_Intro) ignitions.push_back(clock);
        last = burner->GetState();
    }
    ASSERT_EQ(ignitions.size(), 13u);
    // A cycle has four state changes. If the time past the end of a state were dropped, each
    // change could lose part of a frame and the delay would pile up over the cycles; the carry
    // keeps it within one step. The longest step is 1/30 s, and 0.001 allows for rounding.
    for (size_t i = 1; i < ignitions.size(); ++i) {
        // Each change lands within one frame step after its exact time, never later.
        const double exact = 1.0 + 2.5 * double(i);
        EXPECT_GE(ignitions[i], exact - 1e-3) << "cycle " << i;
        EXPECT_LT(ignitions[i], exact + 1.0 / 30.0 + 1e-3) << "cycle " << i;
    }
}

TEST_F(BurnerTest, AStepOnBurnerFiresAfterItsStandTimeOrAtOnceWhenLeft) {
    {
        Burner* burner = Build({});
        Step();
        ASSERT_EQ(burner->GetState(), Burner::kState_Off);
        StandOn(burner);
        // Counts the frames until the stander has landed and its time on the block runs; the bound
        // of 60 keeps a failure from looping forever.
        int frames = 0;
        while (burner->m_standTime == 0.0f && frames < 60) Step(), ++frames;
        ASSERT_GT(burner->m_standTime, 0.0f) << "stood on";
        const int fired = FramesUntilLeaving(burner, Burner::kState_Off, 120, this);
        EXPECT_NEAR(fired, 30, 1) << "0.5 s of standing";
        EXPECT_EQ(burner->GetState(), Burner::kState_Intro);
        EXPECT_EQ(Plays(Burner::kFireSound), 1) << "in view";
    }
    const struct {
        int32_t hero;
        int delayFrames;  // from stepping off to the intro
    } rows[] = {{PLAYERTYPE_TOLVIN, 0}, {PLAYERTYPE_VOROZER, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hero);
        SaveManager::Get()->GetActiveRecord().uPlayerType = row.hero;
        Burner* burner = Build({});
        Stander* stander = StandOn(burner);
        int frames = 0;
        while (burner->m_standTime < 0.2f && frames < 60) Step(), ++frames;
        // About 0.2 s of standing is short of the 0.5 s that would fire the burner anyway, so what
        // follows comes from stepping off.
        ASSERT_EQ(burner->GetState(), Burner::kState_Off);
        stander->SetPosition(qzVec3(40.0f, 20.0f, 0.0f));
        Step(2);
        if (row.delayFrames == 0) {
            EXPECT_EQ(burner->GetState(), Burner::kState_Intro) << "at once";
        } else {
            EXPECT_EQ(burner->GetState(), Burner::kState_Delay);
            // 0.064 s is 3.84 frames, so the delay ends on about the fourth.
            const int more = FramesUntilLeaving(burner, Burner::kState_Delay, 30, this);
            EXPECT_NEAR(more, row.delayFrames, 1) << "0.064 s later";
            EXPECT_EQ(burner->GetState(), Burner::kState_Intro);
        }
    }
}

TEST_F(BurnerTest, AValveBurnerBurnsWhileTheValveRestsAndGoesOutWhileItTurns) {
    fixture::LevelNodeDesc valveNode = WorldNode(OBJECTTYPE_VALVE, 20.0f, 5.0f);
    valveNode.name = "burner_valve";
    Burner* burner = Build({{"VALVE", "burner_valve"}}, 0.0f, {valveNode});
    // With the valve at rest the burner is already burning after its first step, without an intro.
    Step();
    EXPECT_EQ(burner->GetState(), Burner::kState_Burning);
    ASSERT_NE(burner->m_valve.Get(), nullptr);
    auto* valve = static_cast<Valve*>(burner->m_valve.Get());
    // Writes a turn into the valve by hand. The burner goes out while some of it remains and
    // lights again once m_remaining is set to 0 below.
    valve->m_rate = 1.0f;
    valve->m_remaining = valve->m_peak = 10.0f;
    valve->m_decrease = 0.0f;
    Step();
    EXPECT_EQ(burner->GetState(), Burner::kState_Outro);
    // 15 frames are 0.25 s, just past the 0.2 s outro; likewise the 20 below are 0.33 s, just past
    // the 0.3 s intro.
    Step(15);
    EXPECT_EQ(burner->GetState(), Burner::kState_Off) << "0.2 s of outro";
    valve->m_remaining = 0.0f;
    Step();
    EXPECT_EQ(burner->GetState(), Burner::kState_Intro);
    Step(20);
    EXPECT_EQ(burner->GetState(), Burner::kState_Burning) << "0.3 s of intro";
}

TEST_F(BurnerTest, OnlyTheLoopCarriesTheFlameAndTheBlockIsNeverHurt) {
    Burner* burner = Build({{"TIMEOFF", "1"}, {"TIMEON", "1"}}, 1.5f);
    Step();
    EXPECT_EQ(burner->m_combat.GetAttackMask(), 1u) << "it strikes heroes";
    // The strike gets no response, and AdjustDamage also takes its damage down to 0.
    HitInfo hit = Strike(1);
    EXPECT_EQ(burner->GetHitResponse(hit), 0u);
    burner->AdjustDamage(hit);
    EXPECT_EQ(hit.desc.damage, 0.0f);
    EXPECT_NEAR(burner->m_combat.GetAttackHitInfo().desc.rehitTime, 0.4f, 1e-6f);
    // The rehit time is checked right after Build, so the player type has to be in the record
    // before it.
    SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_KING;
    burner = Build({{"TIMEOFF", "1"}, {"TIMEON", "1"}});
    EXPECT_NEAR(burner->m_combat.GetAttackHitInfo().desc.rehitTime, 1.0f, 1e-6f) << "the crowned hero's campaign";
}

TEST_F(BurnerTest, ARebuiltBurnerStandsWhereItStoodForEitherForm) {
    for (const char* form : {"", "S"}) {
        std::vector<std::pair<const char*, const char*>> keys = {{"TIMEOFF", "1"}};
        if (*form) keys.push_back({form, "1"});
        Burner* first = Build(keys);
        const qzVec3 stood = first->GetPosition();
        // stood is a copy, so first need not be read once it is flagged dead and stepped. The
        // second burner is given kNode again, yet must stand where the first stood: a shift from
        // the node must not be added twice.
        first->m_flags |= kEntityFlag_Dead;
        Step();
        // Culled and built again on the same point, which remembers the place.
        auto* again = new Burner(m_env.get(), m_point.get(), kNode, 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), again);
        EXPECT_NEAR(again->GetPosition().x, stood.x, 1e-4f) << (*form ? "small form" : "block");
        EXPECT_NEAR(again->GetPosition().y, stood.y, 1e-4f) << (*form ? "small form" : "block");
    }
}

TEST_F(BurnerTest, OnAMovingPlatformItKeepsItsOffsetAlongThePathAndOverTheLoop) {
    fixture::AnbRecipe platformBank;
    platformBank.images = {fixture::SolidAnbImage(32, 8, 0xff808080u)};
    platformBank.sequences = {{"Default", {{0, 0.1f, {{"world_collision", fixture::kAnbProperty_Rect, {0, 0, 16, 4, 0}}}}}, {}}};
    WriteBank(MovingPlatform::kBank, platformBank);
    fixture::LevelNodeDesc platformNode =
        WorldNode(OBJECTTYPE_MOVING_PLATFORM, 10.0f, 6.0f, {{"PATH", "track"}, {"TIME", "2"}});
    // Names tie the level together: the burner's PLATFORM key finds lift, and the platform's PATH
    // key finds track.
    platformNode.name = "lift";
    platformNode.scaleX = 32.0f;
    platformNode.scaleY = 8.0f;
    fixture::LevelNodeDesc burnerNode = WorldNode(OBJECTTYPE_BURNER, 13.0f, 10.0f, {{"PLATFORM", "lift"}, {"S", "1"}});
    fixture::LevelDesc level;
    level.spawnNodes = {platformNode, burnerNode};
    level.paths = {fixture::StraightSpline("track", {{10, 5, 0}, {22, 5, 0}}, 1.0f)};
    for (const auto& bank : fixture::SwitchBanks()) WriteBank(bank.first.c_str(), bank.second);
    BuildStage(level, qzVec3(16.0f, 5.0f, 0.0f));
    m_env->m_culling = 0;
    Step();
    const auto platforms = Objects<MovingPlatform>(OBJECTTYPE_MOVING_PLATFORM);
    const auto burners = Objects<Burner>(OBJECTTYPE_BURNER);
    ASSERT_EQ(platforms.size(), 1u);
    ASSERT_EQ(burners.size(), 1u);
    MovingPlatform* platform = platforms[0];
    Burner* burner = burners[0];
    ASSERT_EQ(burner->m_platform.Get(), platform);
    // The burner heads for the platform's place before the platform's own step: it trails by at most that step
    // (12 units in 2 s: 0.1 a frame) and never drifts, not even over the loop's jump back to the start.
    const qzVec3 offset = burner->m_platformOffset;
    int jumps = 0;
    // 150 frames are 2.5 s and a run takes 2 s, so the platform jumps back once; the next jump
    // would come at 4 s.
    for (int frame = 0; frame < 150; ++frame) {
        Step();
        const qzVec3 gap = burner->GetPosition() - platform->GetPosition();
        // The gap lies between offset.x - 0.1, a full frame behind, and offset.x, hence a middle
        // value 0.05 lower with 0.05 allowed to each side.
        EXPECT_NEAR(gap.x, offset.x - 0.05f, 0.05f + 1e-3f) << "frame " << frame;
        EXPECT_NEAR(gap.y, offset.y, 1e-3f) << "frame " << frame;
        jumps += platform->GetPathMotion()->m_follower->m_jumped ? 1 : 0;
    }
    EXPECT_EQ(jumps, 1) << "over one loop";
}

}  // namespace burner_test
