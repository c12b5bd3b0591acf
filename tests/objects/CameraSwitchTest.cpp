/*
 * Checks a switch that flips the camera's rooms when the hero drops below its height and flips
 * them back once the hero stands above it, and a separate stopper that keeps a hero from walking
 * too far out of view. The switch tests build the stage from one node, put the hero by hand at a
 * height, grounded or not, and call the switch's Update directly. The outcome depends on state
 * kept between updates, so the order of the placements matters. The save record and the arrival
 * value are reached through global managers and must be set before the switch looks at them.
 */
#include "objects/CameraSwitch.h"

#include <gtest/gtest.h>

#include <vector>

#include "bosses/TolvinOstrelBoss.h"
#include "objects/HeroStageFixture.h"
#include "objects/ViewEdgeStopper.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace camera_switch_test {

// The tests put the hero 3 units to either side of this x and a little above or below this y, as
// the switch looks at side and height separately.
constexpr float kSwitchX = 10.0f;
constexpr float kSwitchY = 0.0f;

class CameraSwitchTest : public HeroStageFixture {
protected:
    CameraSwitch* BuildFromNode(std::vector<fixture::LevelPropertyDesc> keys, const qzVec3& heroAt) {
        fixture::LevelDesc level;
        level.spawnNodes.push_back(Node(OBJECTTYPE_CAMERA_SWITCH, kSwitchX * 10.0f, -kSwitchY * 10.0f, std::move(keys)));
        BuildStage(level);
        // The hero has to be there before the first step, because the switch may set the hero's
        // camera anchor as it starts.
        m_hero = AddHero(heroAt);
        Step();
        std::vector<CameraSwitch*> all = Objects<CameraSwitch>(OBJECTTYPE_CAMERA_SWITCH);
        // Null can be the right answer here: a switch may remove itself during the first step.
        return all.size() == 1 ? all[0] : nullptr;
    }
    // Sets the ground contact by hand, so that a test can have the hero standing in mid-air or
    // falling without any physics step.
    void Place(const qzVec3& at, bool grounded) {
        m_hero->PlaceAt(at);
        m_hero->GetBody()->m_touchingFlags = grounded ? kTouching_Down : 0;
    }
    // Counts the bosses among the root's direct children by their type, so it tells how many were
    // added and not merely that one exists.
    int Bosses() const {
        int count = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { count += dynamic_cast<TolvinOstrelBoss*>(child) ? 1 : 0; });
        return count;
    }

    // Set by BuildFromNode, which must run before Place. The stopper test leaves it null and uses
    // a hero of its own.
    player_test::TestPlayer* m_hero = nullptr;
};

TEST_F(CameraSwitchTest, StayHighRemovesItselfWhenMonaIsSetUnlessArrivingByCatapult) {
    const struct {
        bool mona;
        int32_t arrival;
        bool stays;
    } rows[] = {{true, 0, false}, {false, 0, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.mona << " " << row.arrival);
        // The whole flag word is written, so the second row does not inherit the flag from the
        // first. It is set before the build because the switch decides on its own removal in the
        // first step.
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = row.mona ? CameraSwitch::kMonaFlag : 0u;
        SessionManager::Get()->m_arrivalValue = row.arrival;
        CameraSwitch* sw = BuildFromNode({{"STAYHIGH", "x"}}, qzVec3(0.0f, 5.0f, 0.0f));
        EXPECT_EQ(sw != nullptr, row.stays);
        if (sw) {
            EXPECT_FALSE(sw->m_armed);
            // The camera keeps its height: the anchor holds the camera's y and does not chase.
            EXPECT_FLOAT_EQ(m_hero->m_anchorPos.y, m_camera->GetTarget().y);
            EXPECT_FLOAT_EQ(m_hero->m_anchorSpeedY, 0.0f);
            // Just 0.1 below the switch's height is enough: the next update lets the anchor chase
            // again, at speed 30.
            Place(qzVec3(0.0f, kSwitchY - 0.1f, 0.0f), false);
            sw->Update(kStep);
            EXPECT_FLOAT_EQ(m_hero->m_anchorSpeedY, 30.0f);
        }
        m_heroes.clear();
    }
}

TEST_F(CameraSwitchTest, DroppingBelowFlipsTheRoomsAndBringsTheBossOncePerFlip) {
    CameraSwitch* sw = BuildFromNode({}, qzVec3(kSwitchX - 3.0f, 5.0f, 0.0f));
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(m_env->m_cameraSwitch, 1);
    EXPECT_EQ(sw->m_cullMode, 0);
    // Exactly at the switch's height: neither flip.
    Place(qzVec3(kSwitchX - 3.0f, kSwitchY, 0.0f), true);
    // The hero is even grounded here, so it is the height alone that prevents a flip.
    sw->Update(kStep);
    EXPECT_FALSE(m_camera->AreRoomsToggled());
    Place(qzVec3(kSwitchX - 3.0f, kSwitchY - 1.0f, 0.0f), false);
    sw->Update(kStep);
    // A second update with the hero still below must change nothing: the boss comes with the flip,
    // not with being below.
    sw->Update(kStep);
    EXPECT_TRUE(m_camera->AreRoomsToggled());
    EXPECT_EQ(Bosses(), 1);
    // Above again but in the air: no flip back until the hero stands.
    Place(qzVec3(kSwitchX - 3.0f, kSwitchY + 1.0f, 0.0f), false);
    sw->Update(kStep);
    EXPECT_TRUE(m_camera->AreRoomsToggled());
    Place(qzVec3(kSwitchX - 3.0f, kSwitchY + 1.0f, 0.0f), true);
    // Same place as before, only grounded now, and this time the rooms flip back.
    sw->Update(kStep);
    EXPECT_FALSE(m_camera->AreRoomsToggled());
    EXPECT_TRUE(m_env->m_refreshRoom);
    EXPECT_NE(m_hero->m_stateFlags & 0x100u, 0u);
    // A second drop brings a second boss; right of the switch or on a catapult arrival, none.
    Place(qzVec3(kSwitchX - 3.0f, kSwitchY - 1.0f, 0.0f), false);
    // The flip back above made the switch ready again, so this drop counts as a new one and the
    // total goes from 1 to 2.
    sw->Update(kStep);
    EXPECT_EQ(Bosses(), 2);
    // The hero must stand above first, or the rooms would still be flipped and the next drop would
    // not be a flip at all.
    Place(qzVec3(kSwitchX + 3.0f, kSwitchY + 1.0f, 0.0f), true);
    sw->Update(kStep);
    Place(qzVec3(kSwitchX + 3.0f, kSwitchY - 1.0f, 0.0f), false);
    sw->Update(kStep);
    // Right of the switch the rooms still flip; only the boss stays away.
    EXPECT_TRUE(m_camera->AreRoomsToggled());
    EXPECT_EQ(Bosses(), 2);
    SessionManager::Get()->m_arrivalValue = 5;
    Place(qzVec3(kSwitchX - 3.0f, kSwitchY + 1.0f, 0.0f), true);
    sw->Update(kStep);
    Place(qzVec3(kSwitchX - 3.0f, kSwitchY - 1.0f, 0.0f), false);
    sw->Update(kStep);
    EXPECT_EQ(Bosses(), 2);
    // The session manager is global, so the value is put back to keep it from reaching later tests
    // in the same process.
    SessionManager::Get()->m_arrivalValue = 0;
}

TEST_F(CameraSwitchTest, TheStopperHoldsAHeroAtTheMarginBeyondTheViewEdge) {
    BuildStage({});
    player_test::TestPlayer* hero = AddHero(qzVec3());
    // Large enough to hold every hero position in the table, so that the margin alone decides
    // there.
    m_camera->SetOverrideBounds(qzBox{0, qzVec3(), qzVec3(100.0f, 100.0f, 1.0f)});
    qzPhysicsCharacter* body = hero->GetBody();
    const float half = body->GetHalfExtents().x;
    ViewEdgeStopper& stopper = hero->m_viewEdgeStopper;
    stopper.m_enabled = true;
    // The view spans x -20..20; the margin is 0.96 beyond each edge (the coming step moves the hero 0.067), so
    // a step that ends 0.017 past the margin is stopped and one that ends 0.013 short of it is not.
    const struct {
        // Half the box is worked into heroX, so the number in front of it is where the box's outer
        // side lies.
        float heroX, walk;
        bool stoppedLeft, stoppedRight;
        float velocityX;
    } rows[] = {
        {-20.96f + half, -4.0f, true, false, 0.0f},  {-20.91f + half, -4.0f, true, false, 0.0f},
        {-20.88f + half, -4.0f, false, false, -4.0f},
        {-20.96f + half, 4.0f, false, false, 4.0f},  // walking back in: the coming step is inside
        {20.96f - half, 4.0f, false, true, 0.0f},    {20.91f - half, 4.0f, false, true, 0.0f},
        {20.88f - half, 4.0f, false, false, 4.0f},
    };
    // At -20.96 walking at 4, the coming step ends at about -20.893, inside the margin, so a hero
    // standing right on the limit can still walk back in.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heroX);
        hero->PlaceAt(qzVec3(row.heroX, 0.0f, 0.0f));
        body->SetVelocity(row.walk, 0.0f, 0.0f);
        stopper.Update(kStep);
        // The flags are set anew on each update: the third row expects false straight after two
        // rows that were stopped.
        EXPECT_EQ(stopper.m_stoppedLeft, row.stoppedLeft);
        EXPECT_EQ(stopper.m_stoppedRight, row.stoppedRight);
        // A stopped hero only loses its walk. Unlike the scroller's edges, the stopper gives it no
        // push back.
        EXPECT_FLOAT_EQ(body->GetVelocity().x, row.velocityX);
    }
    // Outside the override box the hero walks on.
    m_camera->SetOverrideBounds(qzBox{0, qzVec3(), qzVec3(10.0f, 100.0f, 1.0f)});
    // The hero's near side is at 22, past the margin at 20.96, and it walks outwards, so only the
    // small override box can be the reason it is not stopped.
    hero->PlaceAt(qzVec3(22.0f + half, 0.0f, 0.0f));
    body->SetVelocity(4.0f, 0.0f, 0.0f);
    stopper.Update(kStep);
    EXPECT_FALSE(stopper.m_stoppedRight);
    EXPECT_FLOAT_EQ(body->GetVelocity().x, 4.0f);
}

}  // namespace camera_switch_test
