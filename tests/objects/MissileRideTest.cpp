/*
 * Places a launcher in the test stage, advances it in steps of 1/60 s and checks when it fires,
 * reloads and carries its torpedo. Launcher() builds one directly from spawn keys, while the path
 * test loads a whole level because the launcher needs a spline to follow. Strike() feeds a hit to
 * the combat part, and the tests then step before reading the state.
 */
#include "objects/MissileRide.h"

#include <gtest/gtest.h>

#include <string>

#include "objects/Torpedo.h"
#include "objects/TrapStageFixture.h"
#include "tables/ObjectType.h"

namespace missile_ride_test {

class MissileRideTest : public TrapStageFixture {
protected:
    // The clock must be set before the constructor runs: the tests read the phase and the presence
    // of a torpedo straight after this returns, before a single step.
    MissileRide* Launcher(const std::vector<std::pair<const char*, const char*>>& keys, float clock = 0.0f) {
        m_env->m_totalTime = clock;
        auto* launcher = new MissileRide(m_env.get(), Point(keys), qzVec3(10.0f, 5.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0.0f);
        qzEntity::AddChild(m_env->GetRootEntity(), launcher);
        return launcher;
    }
    static void Strike(MissileRide* launcher, int32_t kind) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        launcher->m_combat.ReceiveHit(0, hit);
    }
};

TEST_F(MissileRideTest, TheTimetableIsPhasedOnTheEnvironmentClock) {
    // On at 2 s, off 3 s. At clock 1 the phase is 1 of the off time: the first shot comes after 4 s.
    MissileRide* early = Launcher({{"TIMEON", "2"}, {"TIMEOFF", "3"}, {"TIMEOFFSET", "0"}}, 1.0f);
    ASSERT_NE(early->GetTorpedo(), nullptr);
    // The period is 2 + 3 = 5 s and the clock 1 s, so the phase is 1; less the 3 s off time that
    // gives -2. Counting up from -2 to the 2 s on time takes the 4 s checked below.
    EXPECT_FLOAT_EQ(early->m_timeOffset, -2.0f);
    Step(234);  // 3.9 s
    EXPECT_EQ(early->GetState(), MissileRide::kState_Loaded);
    // Brings the total to 246 steps or 4.1 s, so the two state checks enclose the shot at 4 s by
    // 0.1 s on each side.
    Step(12);
    EXPECT_EQ(early->GetState(), MissileRide::kState_Fire);
    EXPECT_EQ(early->GetTorpedo(), nullptr) << "the fired torpedo is let go";

    // At clock 4 the phase is past the off time: it starts empty and reloads at its first update.
    MissileRide* late = Launcher({{"TIMEON", "2"}, {"TIMEOFF", "3"}}, 4.0f);
    EXPECT_EQ(late->GetTorpedo(), nullptr);
    Step(3);
    EXPECT_EQ(late->GetState(), MissileRide::kState_Reload);
    EXPECT_NE(late->GetTorpedo(), nullptr);

    // Times that add up to no period leave the offset as the level gives it, never a phase of nothing.
    MissileRide* none = Launcher({{"TIMEON", "2"}, {"TIMEOFF", "-2"}, {"TIMEOFFSET", "0.5"}}, 4.0f);
    // The period here is 2 + -2 = 0, and a floating-point remainder by 0 is NaN, which equals
    // nothing and would fail this check.
    EXPECT_FLOAT_EQ(none->m_timeOffset, 0.5f);
    EXPECT_NE(none->GetTorpedo(), nullptr);
}

TEST_F(MissileRideTest, WithoutAnOnTimeOnlyAHitFiresItAndEachReloadPlaysItsSound) {
    MissileRide* launcher = Launcher({{"TIMEOFF", "1"}});
    // Kept from before the shot, because the launcher gives up a fired torpedo and GetTorpedo()
    // can no longer reach it.
    Torpedo* first = launcher->GetTorpedo();
    ASSERT_NE(first, nullptr);
    // Three seconds is three times the off time, enough to show that no timer fires it.
    Step(180);
    EXPECT_EQ(launcher->GetState(), MissileRide::kState_Loaded);
    Strike(launcher, 28);
    Step(2);
    EXPECT_EQ(launcher->GetState(), MissileRide::kState_Loaded) << "kind 28 is ignored";
    Strike(launcher, 1);
    Step(2);
    EXPECT_EQ(launcher->GetState(), MissileRide::kState_Fire);
    EXPECT_EQ(first->GetState(), Torpedo::kState_Flying);
    // The fire animation (0.3 s), 1 s empty, then the reload slides a new torpedo in over 0.5 s.
    Step(90);
    // 92 steps after the hit is 1.53 s: past 0.3 + 1 = 1.3 s, when the reload begins, and short of
    // 1.8 s, when the slide ends. The sound is therefore still due, and the next 40 steps pass the
    // end.
    EXPECT_EQ(launcher->GetState(), MissileRide::kState_Reload);
    EXPECT_EQ(Plays(MissileRide::kSoundReload), 0);
    Torpedo* second = launcher->GetTorpedo();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    Step(40);
    EXPECT_EQ(Plays(MissileRide::kSoundReload), 1);
    EXPECT_EQ(launcher->GetState(), MissileRide::kState_Loaded);
    EXPECT_NEAR(second->GetPosition().x, launcher->m_loadedPosition.x, 0.01f);
    EXPECT_NEAR(second->GetPosition().x - launcher->GetPosition().x, 1.6f, 0.01f);
}

TEST_F(MissileRideTest, AHittableKeyStopsHitsFromFiringIt) {
    MissileRide* launcher = Launcher({{"HITTABLE", ""}});
    Step();
    // Kind 1 fires a launcher without this key, as the test above shows, and with no on time set
    // nothing else could fire it.
    Strike(launcher, 1);
    Step(60);
    EXPECT_EQ(launcher->GetState(), MissileRide::kState_Loaded);
    ASSERT_NE(launcher->GetTorpedo(), nullptr);
    EXPECT_EQ(launcher->GetTorpedo()->GetState(), Torpedo::kState_Loaded);
}

TEST_F(MissileRideTest, OnAPathItCarriesItsLoadedTorpedoButNotAFiredOne) {
    fixture::LevelDesc level;
    fixture::LevelNodeDesc node = Node(OBJECTTYPE_MISSILE_RIDE, 100.0f, -50.0f,
                                       {{"PATH", "rise"}, {"TIME", "2"}, {"TYPE", "STOP"}, {"TIMEON", "1"}});
    level.spawnNodes = {node};
    level.paths = {fixture::StraightSpline("rise", {{0, 0, 0}, {0, 8, 0}}, 0.5f)};
    BuildStage(level, qzVec3(10.0f, 5.0f, 0.0f));
    m_env->m_culling = 0;
    Step();
    // The torpedo carries the launcher's type too.
    MissileRide* launcher = nullptr;
    for (LevelObject* object : Objects<LevelObject>(OBJECTTYPE_MISSILE_RIDE)) {
        // A cast to the wrong class would go unnoticed here, since static_cast checks nothing at
        // run time; the class name has to be compared first.
        if (std::string(object->GetClassName()) == "MissileRide") launcher = static_cast<MissileRide*>(object);
    }
    ASSERT_NE(launcher, nullptr);
    Torpedo* torpedo = launcher->GetTorpedo();
    ASSERT_NE(torpedo, nullptr);
    const float startY = launcher->GetPosition().y;
    const qzVec3 gap = torpedo->GetPosition() - launcher->GetPosition();
    Step(30);
    EXPECT_GT(launcher->GetPosition().y - startY, 1.0f) << "travelling";
    EXPECT_NEAR(torpedo->GetPosition().x - launcher->GetPosition().x, gap.x, 0.05f);
    // The path climbs 8 units in 2 s, about 0.067 a frame at an even pace, so a torpedo placed one
    // frame late still passes at 0.1.
    EXPECT_NEAR(torpedo->GetPosition().y - launcher->GetPosition().y, gap.y, 0.1f) << "within a frame's travel";
    Step(40);  // fired at 1 s
    ASSERT_EQ(launcher->GetTorpedo(), nullptr);
    ASSERT_TRUE(IsListed(torpedo));
    const float flightY = torpedo->GetPosition().y;
    Step(20);
    EXPECT_NEAR(torpedo->GetPosition().y, flightY, 0.01f) << "a fired torpedo keeps its height";
    // The gap was constant until the shot, so flightY - gap.y is the launcher's height when it let
    // the torpedo go.
    EXPECT_GT(launcher->GetPosition().y - (flightY - gap.y), 0.5f) << "the launcher went on rising";
}

}  // namespace missile_ride_test
