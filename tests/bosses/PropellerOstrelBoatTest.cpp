/*
 * Steps a cannon-firing airship through its states and checks its timing, its shots and its paths.
 * A ship from Boat has no level node, starts hidden and is run through SetFiring and StartSinking.
 * A ship built from a level node patrols by itself, or waits for a cue in the fly-by ending, and
 * takes its settings from the node's keys. State requests are followed by a Step before the state
 * is read. Tests with level nodes build the stage again, which replaces the environment the
 * earlier ships lived in.
 */
#include "bosses/PropellerOstrelBoat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixture/qzAirshipBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzHazardBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/ShipCannonball.h"
#include "support/qzLogCapture.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace propeller_ostrel_boat_test {

class PropellerOstrelBoatTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // All banks are written before the stage is built, so ships and shots find their data from
        // the first step on.
        WriteBank(fixture::kAirshipBank, fixture::AirshipRecipe());
        WriteBank(fixture::kCannonballBank, fixture::CannonballRecipe());
        WriteBank(fixture::kDemoBombBank, fixture::DemoBombBank());
        WriteBank(fixture::kDemoExplosionBank, fixture::DemoExplosionBank());
        m_folder->Write(fixture::kDemoPoofBank, fixture::WriteAnb(fixture::DemoPoofBank()));
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        // Culling is off so that a ship far from the camera keeps updating. The setting belongs to
        // this environment, so tests that build another stage and run it for long set it again.
        m_env->m_culling = 0;
    }
    // A ship as the boss makes it: no node, hidden at first.
    PropellerOstrelBoat* Boat(const qzVec3& home = qzVec3(10.0f, 8.0f, 0.0f)) {
        auto* ship = new PropellerOstrelBoat(m_env.get(), nullptr, home, 0);
        qzEntity::AddChild(m_env->GetRootEntity(), ship);
        return ship;
    }
    // Gathers the live shots in the order of the root's children. The volley test takes the last
    // one as the newest; dead shots can still be listed, so they are left out.
    std::vector<ShipCannonball*> Shots() const {
        std::vector<ShipCannonball*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // Not every child is a level object: ask the type itself.
            if (auto* shot = dynamic_cast<ShipCannonball*>(child); shot && !child->IsDead()) out.push_back(shot);
        });
        return out;
    }
};

TEST_F(PropellerOstrelBoatTest, SetFiringWhileFiringIsOffRequestsHoveringAndResetsTheDelayAndCounters) {
    PropellerOstrelBoat* ship = Boat();
    Step();
    ASSERT_EQ(ship->GetState(), PropellerOstrelBoat::kStateHidden);
    // Values other than zero, so that the reset below can be seen.
    ship->m_volleyCount = 3;
    ship->m_altIndex = 1;
    ship->SetFiring(false, 1.25f);
    Step();
    EXPECT_EQ(ship->GetState(), PropellerOstrelBoat::kStateHovering);
    EXPECT_FLOAT_EQ(ship->m_fireDelay, 1.25f);
    EXPECT_EQ(ship->m_volleyCount, 0u);
    EXPECT_EQ(ship->m_altIndex, 0u);
    EXPECT_FALSE(ship->m_firing);
    // Two seconds is longer than the 1.25 s delay, so a ship that was firing would have left
    // hovering by now.
    Step(120);
    EXPECT_EQ(ship->GetState(), PropellerOstrelBoat::kStateHovering) << "not firing";

    // Firing on: a second call changes nothing but the flag.
    ship->SetFiring(true, 0.5f);
    // A count of 2 and a new delay of 9 would both show it if the second call started the firing
    // over.
    ship->m_volleyCount = 2;
    ship->SetFiring(true, 9.0f);
    EXPECT_FLOAT_EQ(ship->m_fireDelay, 0.5f);
    EXPECT_EQ(ship->m_volleyCount, 2u);
}

TEST_F(PropellerOstrelBoatTest, AlternatingVolleysStopAfterTheFifthAndEachVolleysShotsLeaveOnFourFramesInARow) {
    PropellerOstrelBoat* ship = Boat();
    Step();
    ship->SetFiring(true, 0.0f);
    int volleys = 0;
    int previous = ship->GetState();
    bool checkedShots = false;
    for (int i = 0; i < 60 * 18; ++i) {
        // Counted before the step, so a larger number afterwards means that this very step fired.
        const size_t before = Shots().size();
        Step();
        // Counts entries into the volley state, not frames spent in it, by comparing with the
        // state of the step before.
        if (ship->GetState() == PropellerOstrelBoat::kStateVolley && previous != PropellerOstrelBoat::kStateVolley) {
            ++volleys;
        }
        previous = ship->GetState();
        if (checkedShots || ship->GetState() != PropellerOstrelBoat::kStateVolley || Shots().size() == before) continue;
        // The first frame of the first volley that fired: then one shot a frame for three more frames.
        checkedShots = true;
        // The newest shot is the volley's first. The steps below add three more, and the fifth
        // frame must add none.
        std::vector<ShipCannonball*> fired = {Shots().back()};
        for (int k = 1; k < 5; ++k) {
            const size_t count = Shots().size();
            // These steps bypass the outer loop's bookkeeping. The previous state stays at volley
            // meanwhile, so the same volley is not counted twice.
            Step();
            if (k < 4) {
                ASSERT_EQ(Shots().size(), count + 1) << "shot " << k;
                fired.push_back(Shots().back());
            } else {
                EXPECT_EQ(Shots().size(), count) << "four shots a volley";
            }
        }
        // Shot k leaves from "ball k+1" of the attack's first frame: -1.2 + 1.2 k from the ship.
        for (int k = 0; k < 4; ++k) {
            // Gives -1.2, 0, 1.2 and 2.4. The stored start is compared because the shots
            // themselves have flown on by now.
            EXPECT_NEAR(fired[k]->m_params.m_start.x - ship->m_home.x, -1.2f + 1.2f * float(k), 1e-3f) << k;
            EXPECT_EQ(fired[k]->m_params.m_dropKind, 0) << "alternating volleys drop bombs";
        }
        // Alternation 0 offsets, rise times less 0.2.
        EXPECT_NEAR(fired[0]->m_params.m_dropPosition.x, ship->m_home.x - 12.0f, 1e-3f);
        EXPECT_NEAR(fired[3]->m_params.m_dropPosition.x, ship->m_home.x + 12.0f, 1e-3f);
        // That is 1.5 - 0.2 for the first shot and 2.6 - 0.2 for the last.
        EXPECT_NEAR(fired[0]->m_params.m_riseTime, 1.3f, 1e-4f);
        EXPECT_NEAR(fired[3]->m_params.m_riseTime, 2.4f, 1e-4f);
    }
    // Without this the test could pass with the shot checks never reached.
    EXPECT_TRUE(checkedShots);
    EXPECT_EQ(volleys, 5);
    // The counter runs past the five volleys actually fired, so it is no measure of how many there
    // were.
    EXPECT_GE(ship->m_volleyCount, 6u);
    EXPECT_EQ(ship->GetState(), PropellerOstrelBoat::kStateHovering);
    // Five volleys of four shots, with one sound for each shot.
    EXPECT_EQ(Plays(PropellerOstrelBoat::kSoundShot), 20);
}

TEST_F(PropellerOstrelBoatTest, LeavingGlidesToAtLeast26PastTheCameraAndTheShipGoesUnlessKept) {
    const struct {
        float homeX;
        // The end is 26 past the ship's home or the camera at x 10, whichever is further right.
        // Home -30 gives 10 + 26 = 36, home 20 gives 46 and home 12 gives 38. The first row's
        // glide is 66 units long and takes 4 s; the other two cover 26 in 3 s.
        float endX;
        float seconds;
        bool keep;
    } rows[] = {{-30.0f, 36.0f, 4.0f, false}, {20.0f, 46.0f, 3.0f, true}, {12.0f, 38.0f, 3.0f, false}};
    for (const auto& row : rows) {
        PropellerOstrelBoat* ship = Boat(qzVec3(row.homeX, 8.0f, 0.0f));
        ship->m_keepAfterLeaving = row.keep;
        ship->SetFiring(false, 2.0f);
        // Brings the ship out of hiding, so the leaving starts from a ship already in place.
        Step(2);
        ship->StartSinking();
        Step();
        ASSERT_EQ(ship->GetState(), PropellerOstrelBoat::kStateLeaving);
        EXPECT_NEAR(ship->m_glideEnd.x, row.endX, 0.5f) << row.homeX;
        EXPECT_FLOAT_EQ(ship->m_glideTween.m_duration, row.seconds) << row.homeX;
        // A ship that goes is deleted by the update that marks it: follow it by reference.
        const qzEntityRef ref(ship);
        // Copied now, since the ship may no longer exist when the loop is over.
        const float endX = ship->m_glideEnd.x;
        float lastX = ship->GetPosition().x;
        // Three frames beyond the glide's length let it finish. The reference is asked again after
        // each step because that step may have deleted the ship.
        for (int i = 0; i < int(row.seconds * 60.0f) + 3 && ref.Get(); ++i) {
            Step();
            if (ref.Get()) lastX = ship->GetPosition().x;
        }
        EXPECT_NEAR(lastX, endX, 0.2f) << row.homeX;
        EXPECT_EQ(ref.Get() == nullptr, !row.keep) << row.homeX;
        if (ref.Get()) {
            // A kept ship has to be removed by hand, or it would still be there in the next row.
            ship->Kill();
            Step();
        }
    }
}

TEST_F(PropellerOstrelBoatTest, TheBobSwingsFourTenthsAroundHomeAndTurnsWithoutAJump) {
    PropellerOstrelBoat* ship = Boat();
    ship->SetFiring(false, 2.0f);
    Step(2);
    // The starting values lie outside the swing on the wrong side, so the first sample replaces
    // both extremes.
    float lowest = 1.0f, highest = -1.0f, largestStep = 0.0f;
    float last = ship->GetPosition().y;
    int turns = 0;
    bool reverse = ship->m_bobReverse;
    for (int i = 0; i < 60 * 5; ++i) {
        Step();
        const float y = ship->GetPosition().y;
        // Measured on the ship's real position rather than on the offset, so a jump at a turn
        // shows up however it comes about.
        largestStep = std::max(largestStep, std::fabs(y - last));
        last = y;
        lowest = std::min(lowest, ship->m_bobOffset);
        highest = std::max(highest, ship->m_bobOffset);
        if (ship->m_bobReverse != reverse) ++turns, reverse = ship->m_bobReverse;
    }
    // Five seconds hold three full swings of 1.4 s, with 0.8 s left over.
    EXPECT_GE(turns, 3) << "1.4 s each way";
    EXPECT_NEAR(lowest, -0.4f, 0.01f);
    EXPECT_NEAR(highest, 0.4f, 0.01f);
    // The steepest step of a sine in-out over 1.4 s is 0.8 x pi / 2 / 1.4 / 60, about 0.015.
    EXPECT_LT(largestStep, 0.02f);
}

TEST_F(PropellerOstrelBoatTest, AShotCountThatIsNoNumberKeepsTheDefaultAndAHugeOneIsHeldToTheShotPoints) {
    const struct {
        const char* count;
        // In C++, turning a float that is NaN or out of range into an int is undefined, so such
        // text must be dealt with before the conversion. NaN keeps the default, which equals the
        // maximum; 1e20 is held to that maximum and -1e20 to 0.
        int32_t shots;
    } rows[] = {{"nan", PropellerOstrelBoat::kMaxShots}, {"1e20", PropellerOstrelBoat::kMaxShots}, {"-1e20", 0}};
    for (const auto& row : rows) {
        fixture::LevelDesc level;
        level.spawnNodes = {Node(OBJECTTYPE_BG_PROPELLER_SHIP, 100.0f, -100.0f, {{"SHOT_COUNT", row.count}}, 3)};
        BuildStage(level, qzVec3(10.0f, 0.0f, 0.0f));
        Step();
        const auto ships = Objects<PropellerOstrelBoat>(OBJECTTYPE_BG_PROPELLER_SHIP);
        ASSERT_EQ(ships.size(), 1u) << row.count;
        EXPECT_EQ(ships[0]->m_shotCount, row.shots) << row.count;
    }
}

TEST_F(PropellerOstrelBoatTest, WithMarkersALevelShipLeavesPatrolOnlyWhileTheHeroIsInAMarkerArea) {
    // The marker at world (30, 20): its area spans x 19.6 to 40.4 and reaches 83.2 below it.
    fixture::LevelDesc level;
    level.namedPoints = {Node(0, 300.0f, -200.0f)};
    level.namedPoints[0].name = "m1";
    // Node coordinates are ten times the world's, with y turned over: the marker's 300, -200 is
    // world (30, 20), and by the same rule the ship sits at (10, 10).
    level.spawnNodes = {Node(OBJECTTYPE_BG_PROPELLER_SHIP, 100.0f, -100.0f, {{"MARKER_1", "m1"}}, 3)};
    BuildStage(level, qzVec3(10.0f, 0.0f, 0.0f));
    m_env->m_culling = 0;
    player_test::TestPlayer* hero = AddHero(qzVec3(0.0f, 0.0f, 0.0f));
    Step();
    const auto ships = Objects<PropellerOstrelBoat>(OBJECTTYPE_BG_PROPELLER_SHIP);
    ASSERT_EQ(ships.size(), 1u);
    PropellerOstrelBoat* ship = ships[0];
    EXPECT_EQ(ship->m_markerCount, 1);
    EXPECT_FLOAT_EQ(ship->m_timeMin, 2.5f);
    bool patrolled = true;
    // Four seconds outlast a pause of about 2.5 s, so the ship had time to leave if the hero's
    // place did not matter.
    for (int i = 0; i < 60 * 4; ++i) {
        Step();
        patrolled = patrolled && ship->GetState() == PropellerOstrelBoat::kStatePatrol;
    }
    EXPECT_TRUE(patrolled) << "the hero stands outside the area";
    // Inside the area but 2 off its centre, so a target of 30 can only be the centre and not the
    // hero.
    hero->SetPosition(qzVec3(28.0f, 0.0f, 0.0f));
    int reached = -1;
    for (int i = 0; i < 60 * 4 && reached < 0; ++i) {
        Step();
        if (ship->GetState() == PropellerOstrelBoat::kStateApproach) reached = i;
    }
    EXPECT_GE(reached, 0) << "the hero in the area";
    EXPECT_FLOAT_EQ(ship->m_target.x, 30.0f) << "aimed at the area's centre";
}

TEST_F(PropellerOstrelBoatTest, WithoutMarkersALevelShipApproachesAfterEveryWaitAndItsShotsFollowTheHero) {
    fixture::LevelDesc level;
    level.spawnNodes = {Node(OBJECTTYPE_BG_PROPELLER_SHIP, 100.0f, -100.0f, {}, 3)};
    BuildStage(level, qzVec3(10.0f, 0.0f, 0.0f));
    m_env->m_culling = 0;
    AddHero(qzVec3(0.0f, 0.0f, 0.0f));
    Step();
    const auto ships = Objects<PropellerOstrelBoat>(OBJECTTYPE_BG_PROPELLER_SHIP);
    ASSERT_EQ(ships.size(), 1u);
    PropellerOstrelBoat* ship = ships[0];
    EXPECT_EQ(ship->GetState(), PropellerOstrelBoat::kStatePatrol);
    bool fired = false;
    // The wait without markers is 4 to 6 s, which leaves at least 3 s for the approach and the
    // first shot.
    for (int i = 0; i < 60 * 9 && !fired; ++i) {
        Step();
        fired = !Shots().empty();
    }
    // Has to stop the test here, as front() on an empty vector is undefined.
    ASSERT_TRUE(fired);
    ShipCannonball* shot = Shots().front();
    EXPECT_FALSE(shot->m_bigSprite) << "a level ship's drop is a level cannonball";
    // The alternating volleys of a ship from Boat use kind 0 instead.
    EXPECT_EQ(shot->m_params.m_dropKind, 1);
    EXPECT_FALSE(shot->m_params.m_anchor.x == 0.0f && shot->m_params.m_anchor.y == 0.0f) << "anchored";
    // The usual 1.5 scaled by 0.75, less 0.2, is 0.925 s.
    EXPECT_NEAR(shot->m_params.m_riseTime, 1.5f * 0.75f - 0.2f, 1e-4f);
}

// Level data naming a point that is not there is logged; the ship keeps the markers before it.
TEST_F(PropellerOstrelBoatTest, AMarkerNamingNoPointStopsTheMarkersThere) {
    fixture::LevelDesc level;
    level.namedPoints = {Node(0, 300.0f, -200.0f)};
    level.namedPoints[0].name = "m1";
    level.spawnNodes = {Node(OBJECTTYPE_BG_PROPELLER_SHIP, 100.0f, -100.0f,
                             {{"MARKER_1", "m1"}, {"MARKER_2", "nowhere"}, {"MARKER_3", "m1"}}, 3)};
    // Capture starts before the stage is built, so a message logged while the node's keys are read
    // is not missed.
    qzLogCapture::Start();
    BuildStage(level, qzVec3(10.0f, 0.0f, 0.0f));
    Step();
    const std::string log = qzLogCapture::Stop();
    const auto ships = Objects<PropellerOstrelBoat>(OBJECTTYPE_BG_PROPELLER_SHIP);
    ASSERT_EQ(ships.size(), 1u);
    // MARKER_3 names a point that exists, yet the count stays at 1: reading ends at the first bad
    // name and does not skip over it.
    EXPECT_EQ(ships[0]->m_markerCount, 1);
    EXPECT_NE(log.find("MARKER_2 names no level point \"nowhere\""), std::string::npos) << log;
}

TEST_F(PropellerOstrelBoatTest, TheFlybyWaitsHiddenForItsCueThenForItsWaitThenDriftsAtItsVelocity) {
    // Set before the stage is built, because this is what makes the level ship start in the fly-by
    // instead of on patrol.
    qzWorldManager::s_currentState = GAMESTATE_CINEMA_ENDING_FLYBY_FM;
    fixture::LevelDesc level;
    level.spawnNodes = {Node(OBJECTTYPE_BG_PROPELLER_SHIP, 100.0f, -100.0f, {{"VEL_X", "0.5"}, {"WAIT", "0.5"}}, 3)};
    BuildStage(level, qzVec3(10.0f, 0.0f, 0.0f));
    m_env->m_culling = 0;
    Step();
    const auto ships = Objects<PropellerOstrelBoat>(OBJECTTYPE_BG_PROPELLER_SHIP);
    ASSERT_EQ(ships.size(), 1u);
    PropellerOstrelBoat* ship = ships[0];
    EXPECT_EQ(ship->GetState(), PropellerOstrelBoat::kStateFlyby);
    const qzVec3 start = ship->GetPosition();
    // Two seconds are four times the WAIT of 0.5 s, which shows that the wait does not begin until
    // the cue.
    Step(120);
    EXPECT_FALSE(ship->m_pAnim->m_visible) << "held for the cue";
    EXPECT_EQ(ship->GetPosition().x, start.x);
    PropellerOstrelBoat::ReleaseFlyby(m_env.get());
    // The wait ends at 30 frames: 29 are 0.483 s, and the two more below make 0.517 s.
    Step(29);
    EXPECT_FALSE(ship->m_pAnim->m_visible) << "0.48 s of its 0.5 s wait";
    Step(2);
    EXPECT_TRUE(ship->m_pAnim->m_visible);
    const float shown = ship->GetPosition().x;
    Step(10);
    // Ten frames at 0.5 a second come to 0.083 units, so the tolerance of 0.01 still tells moving
    // from standing still.
    EXPECT_NEAR(ship->GetPosition().x - shown, 10 * 0.5f / 60.0f, 0.01f) << "moving at its velocity";
    EXPECT_GT(ship->GetPosition().x, shown);
}

TEST_F(PropellerOstrelBoatTest, PatrolPausesByItsMarkersAndAfterALaneHuntEveryPatrolPausesNearlyThreeSeconds) {
    const struct {
        bool marker;
        // Bounds of the patrol pause in seconds. A single marker shortens it from 4 to 6 s down to
        // little more than 2.5 s.
        float low, high;
    } rows[] = {{false, 4.0f, 6.0f}, {true, 2.5f, 2.6f}};
    for (const auto& row : rows) {
        fixture::LevelDesc level;
        level.namedPoints = {Node(0, 300.0f, -200.0f)};
        level.namedPoints[0].name = "m1";
        std::vector<fixture::LevelPropertyDesc> keys;
        if (row.marker) keys.push_back({"MARKER_1", "m1"});
        level.spawnNodes = {Node(OBJECTTYPE_BG_PROPELLER_SHIP, 100.0f, -100.0f, keys, 3)};
        // No hero: a stage rebuilt under one would leave it pointing at the old stage.
        BuildStage(level, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        Step();
        const auto ships = Objects<PropellerOstrelBoat>(OBJECTTYPE_BG_PROPELLER_SHIP);
        ASSERT_EQ(ships.size(), 1u);
        PropellerOstrelBoat* ship = ships[0];
        ASSERT_EQ(ship->GetState(), PropellerOstrelBoat::kStatePatrol);
        EXPECT_GE(ship->m_stateTimer, row.low) << row.marker;
        EXPECT_LE(ship->m_stateTimer, row.high) << row.marker;
        if (row.marker) {
            // A marker without RANGE keys: 10.4 to each side of (30, 20) and 83.2 below it.
            const qzBox& area = ship->m_markers[0];
            EXPECT_NEAR(area.m_centre.x - area.m_halfExtents.x, 19.6f, 1e-3f);
            EXPECT_NEAR(area.m_centre.x + area.m_halfExtents.x, 40.4f, 1e-3f);
            // The marker is the middle of the area's top edge, not its centre. With a half height
            // of 41.6 the centre lies at 20 - 41.6 = -21.6.
            EXPECT_NEAR(area.m_centre.y + area.m_halfExtents.y, 20.0f, 1e-3f);
            EXPECT_NEAR(area.m_centre.y - area.m_halfExtents.y, 20.0f - 83.2f, 1e-3f);
            // The lane hunt part below is run on the ship without markers alone.
            continue;
        }
        // Once it has hunted lanes, every later patrol pauses 2.8 to 3.0 s.
        ship->m_stateMachine.RequestState(PropellerOstrelBoat::kStateLaneHunt);
        Step();
        ASSERT_EQ(ship->GetState(), PropellerOstrelBoat::kStateLaneHunt);
        for (int i = 0; i < 20; ++i) {
            // The ship is hunting at first, so even turns ask for patrol and odd ones for the hunt
            // again. Each request therefore changes the state, and ten patrol pauses are sampled.
            ship->m_stateMachine.RequestState(i % 2 ? PropellerOstrelBoat::kStateLaneHunt : PropellerOstrelBoat::kStatePatrol);
            Step();
            // Checked after both kinds of turn, so the timer set on entering a lane hunt is held
            // to the same bounds.
            EXPECT_GE(ship->m_stateTimer, 2.8f) << i;
            EXPECT_LE(ship->m_stateTimer, 3.0f) << i;
        }
    }
}

}  // namespace propeller_ostrel_boat_test
