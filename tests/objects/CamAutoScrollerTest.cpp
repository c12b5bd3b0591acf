/*
 * Checks a camera that moves by itself at a set speed, and what follows from that: markers that
 * change the speed, view edges that push the hero, a pit below the view, waits, shakes, crushing
 * and the way back to normal following. Build makes a stage from level nodes, runs one step and
 * hands back the scroller, so measurements start after a first update has run. Tests then either
 * call Step to run the whole stage or call Update on one object to keep the rest still. Expected
 * distances come from 60 updates a second, so 5 units per second is 5/60 an update. The scroller
 * that GetCurrent returns is shared state, which the hero's edge pusher depends on as well.
 */
#include "objects/CamAutoScroller.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture/qzLayerWriter.h"
#include "objects/HeroStageFixture.h"
#include "objects/MovingRoom.h"
#include "objects/ScrollEdgePusher.h"
#include "tables/ObjectType.h"
#include "qzCameraTarget.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace cam_auto_scroller_test {

constexpr int32_t kPitDeathState = 19;  // the hero fell into a pit
constexpr int32_t kIntroState = 29;     // the hero's spawn intro: it is busy

// A point the camera follows.
struct FixedTarget : qzCameraTarget {
    explicit FixedTarget(const qzVec3& at) : at(at) {}
    qzVec3 GetPosition() const override { return at; }
    qzVec3 at;
};

// The helpers return null on failure instead of asserting, because gtest's ASSERT macros work only
// in functions that return void. Each test asserts the result before using it.
class CamAutoScrollerTest : public HeroStageFixture {
protected:
    // The scroller under the camera's start with its keys, and extra nodes (markers); the camera starts at cameraAt.
    CamAutoScroller* Build(std::vector<fixture::LevelPropertyDesc> keys,
                           std::vector<fixture::LevelNodeDesc> extra = {}, const qzVec3& cameraAt = qzVec3()) {
        fixture::LevelDesc level;
        // Nodes are placed in tenths of a world unit, so a camera at x 219 needs a node at 2190.
        // Only x follows the camera; the node's y stays 0.
        level.spawnNodes.push_back(Node(OBJECTTYPE_CAMAUTOSCROLLER, cameraAt.x * 10.0f, 0, std::move(keys)));
        for (fixture::LevelNodeDesc& node : extra) level.spawnNodes.push_back(std::move(node));
        BuildStage(level, cameraAt);
        // The scroller appears in the object list only after a step, and that same step already
        // runs its first update.
        Step();
        std::vector<CamAutoScroller*> all = Objects<CamAutoScroller>(OBJECTTYPE_CAMAUTOSCROLLER);
        // Anything but exactly one scroller gives null, so a stray second one fails the test as
        // well.
        return all.size() == 1 ? all[0] : nullptr;
    }
    // A named marker node at world (x, y).
    static fixture::LevelNodeDesc Marker(const char* name, float x, float y,
                                         std::vector<fixture::LevelPropertyDesc> keys = {}) {
        // Node y runs downwards, world y upwards: a marker at world y -6 gets node y 60.
        fixture::LevelNodeDesc node = Node(OBJECTTYPE_MARKER, x * 10.0f, -y * 10.0f, std::move(keys));
        node.name = name;
        return node;
    }
    float CameraX() const { return m_camera->GetTarget().x; }
    float CameraY() const { return m_camera->GetTarget().y; }
    // Rising at 10 units per second with the moving room "crusher" at the origin to crush.
    CamAutoScroller* BuildCrush() {
        // The name is what ties the room to the scroller's CRUSH key, so the two strings must
        // match.
        fixture::LevelNodeDesc crusher = Node(OBJECTTYPE_MOVING_ROOM, 0, 0, {{"LAYER", "none"}});
        crusher.name = "crusher";
        CamAutoScroller* scroller = Build({{"VEL_X", "0"}, {"VEL_Y", "10"}, {"CRUSH", "crusher"}}, {crusher});
        // The kit's outdoor layers have none of the background names: missing ones are skipped.
        LoadLayers(fixture::OutdoorLayers(2, [](uint32_t, uint32_t) { return -1; }));
        return scroller;
    }
    // The first moving room of the stage.
    MovingRoom* Room() const {
        std::vector<MovingRoom*> rooms = Objects<MovingRoom>(OBJECTTYPE_MOVING_ROOM);
        return rooms.empty() ? nullptr : rooms[0];
    }
};

TEST_F(CamAutoScrollerTest, WithoutKeysItScrollsRightAtFiveUnitsPerSecond) {
    CamAutoScroller* scroller = Build({});
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(CamAutoScroller::GetCurrent(), scroller);
    EXPECT_FALSE(m_camera->IsFollowEnabled());
    // Taken after Build's step, so it is one update along: 5/60, about 0.083.
    const float start = CameraX();
    EXPECT_NEAR(start, 5.0f / 60.0f, 1e-4f);  // the first update already moved it
    Step(60);
    EXPECT_NEAR(CameraX() - start, 5.0f, 1e-3f);
    EXPECT_NEAR(scroller->m_effectiveVelocity.x, 5.0f, 1e-3f);
    EXPECT_TRUE(scroller->m_leftEdgeSolid);
    EXPECT_TRUE(scroller->m_rightEdgeSolid);
}

TEST_F(CamAutoScrollerTest, MarkersChangeTheVelocityAndOneWithoutVelXStopsTheScroll) {
    // The MARKER keys hold node names, and their numbers give the order in which the scroll passes
    // them.
    CamAutoScroller* scroller = Build({{"MARKER1", "slow"}, {"MARKER2", "stop"}},
                                      {Marker("slow", 5.0f, 0.0f, {{"VEL_X", "2"}, {"WAIT_TIME", "0.5"}}),
                                       Marker("stop", 8.0f, 0.0f)});
    ASSERT_NE(scroller, nullptr);
    ASSERT_EQ(scroller->m_markerCount, 2);
    // At 5/60 an update, x = 5 is reached after about 60 updates. Build made one, so these 62 end
    // some three updates into the pause.
    Step(62);  // passes x = 5: velocity 2 after a pause of 0.5 s
    EXPECT_EQ(scroller->m_nextMarker, 1);
    EXPECT_FLOAT_EQ(scroller->m_velocity.x, 2.0f);
    const float paused = CameraX();
    // The pause of 0.5 s is 30 updates; about 3 are gone, so 25 more still end inside it.
    Step(25);
    EXPECT_FLOAT_EQ(CameraX(), paused);
    // Enough for the last few updates of the pause and the 3 units from 5 to 8, which take 1.5 s
    // or 90 updates at speed 2.
    Step(120);
    EXPECT_EQ(scroller->m_nextMarker, 2);
    EXPECT_FLOAT_EQ(scroller->m_velocity.x, 0.0f);
    const float stopped = CameraX();
    // An update at speed 2 covers 0.033, so the stop may overshoot the marker by up to that much.
    EXPECT_NEAR(stopped, 8.0f, 0.05f);
    Step(30);
    EXPECT_FLOAT_EQ(CameraX(), stopped);
}

TEST_F(CamAutoScrollerTest, RoomBoundsEndingTheScrollOpenTheRightEdgeOnly) {
    // The room ends at x = 240: a view 40 wide stops at 220.
    CamAutoScroller* scroller = Build({}, {}, qzVec3(219.0f, 0.0f, 0.0f));
    ASSERT_NE(scroller, nullptr);
    // Unhindered, 30 updates would add 2.5 and end beyond 221, so the camera must have been
    // stopped at 220.
    Step(30);
    EXPECT_FLOAT_EQ(CameraX(), 220.0f);
    // The effective velocity is what the camera really moved, not the speed asked for, so it drops
    // to 0 at the room's end.
    EXPECT_NEAR(scroller->m_effectiveVelocity.x, 0.0f, 1e-3f);
    EXPECT_FALSE(scroller->m_rightEdgeSolid);
    EXPECT_TRUE(scroller->m_leftEdgeSolid);
}

TEST_F(CamAutoScrollerTest, TheEdgesPushAHeroOnOrBeyondThemWhileSolid) {
    // Speed 0 keeps the view still, so the edge positions worked out below hold for the whole
    // test.
    CamAutoScroller* scroller = Build({{"VEL_X", "0"}});
    ASSERT_NE(scroller, nullptr);
    player_test::TestPlayer* hero = AddHero(qzVec3());
    qzPhysicsCharacter* body = hero->GetBody();
    const float half = body->GetHalfExtents().x;
    const float viewLeft = CameraX() - 20.0f;
    const float viewRight = CameraX() + 20.0f;
    // Set by hand to act as a scroll of 5. No Step follows in this test, so the scroller does not
    // work the value out anew.
    scroller->m_effectiveVelocity = qzVec3(5.0f, 0.0f, 0.0f);
    // The test uses the hero's box where the coming step puts it: walking 3 units/s moves it 0.05.
    const struct {
        // heroX is the hero's centre. Adding half to the left edge puts the left side of its box
        // exactly on that edge.
        float heroX, walk;
        bool leftSolid, rightSolid;
        bool pushedLeft, pushedRight;
        float velocityX;  // after the update
    } rows[] = {
        {viewLeft + half, 0.0f, true, true, true, false, 5.0f},            // exactly on the left edge
        {viewLeft + half + 0.01f, 0.0f, true, true, false, false, 0.0f},
        {viewLeft + half + 0.04f, -3.0f, true, true, true, false, 5.0f},   // walking out: the walk is dropped
        {viewLeft + half + 0.04f, 3.0f, true, true, false, false, 3.0f},
        {viewLeft + half - 0.5f, -3.0f, false, true, false, false, -3.0f},  // open edge
        {viewRight - half, 0.0f, true, true, false, true, 5.0f},           // exactly on the right edge
        {viewRight - half - 0.01f, 0.0f, true, true, false, false, 0.0f},
        {viewRight - half - 0.04f, 3.0f, true, true, false, true, 5.0f},
        {viewRight - half + 0.5f, 3.0f, true, false, false, false, 3.0f},  // open edge
    };
    // Take the rows 0.04 inside the left edge. Walking at -3 the coming step covers 0.05 and ends
    // 0.01 outside, so the hero is pushed; walking at 3 it ends 0.09 inside and is left alone.
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.heroX << " " << row.walk);
        hero->PlaceAt(qzVec3(row.heroX, 0.0f, 0.0f));
        body->SetVelocity(row.walk, 0.0f, 0.0f);
        hero->m_scrollEdgePusher.m_givenVelocityX = 0.0f;  // each row starts unpushed
        scroller->m_leftEdgeSolid = row.leftSolid;
        scroller->m_rightEdgeSolid = row.rightSolid;
        // With no time passed the expected push is the bare scroll speed of 5. The look ahead does
        // not depend on this argument: the walking rows still count a step of 0.05.
        hero->m_scrollEdgePusher.Update(0.0f);
        EXPECT_EQ(hero->m_scrollEdgePusher.m_pushedLeft, row.pushedLeft);
        EXPECT_EQ(hero->m_scrollEdgePusher.m_pushedRight, row.pushedRight);
        EXPECT_FLOAT_EQ(body->GetVelocity().x, row.velocityX);
    }
    // Beyond the edge by 0.6 at 60 updates a second: the push closes the gap in one update.
    hero->PlaceAt(qzVec3(viewLeft + half - 0.6f, 0.0f, 0.0f));
    body->SetVelocity(0.0f, 0.0f, 0.0f);
    scroller->m_leftEdgeSolid = true;
    hero->m_scrollEdgePusher.Update(kStep);
    // The scroll speed plus the gap spread over one update: 5 + 0.6 * 60 = 41.
    EXPECT_NEAR(body->GetVelocity().x, 5.0f + 0.6f * 60.0f, 1e-2f);
    // Only the scroll's share is recorded here; the 36 that close the gap are left out.
    EXPECT_FLOAT_EQ(hero->m_scrollEdgePusher.m_addedVelocity.x, 5.0f);
    // The push lasts one update: back inside the view, the hero keeps only its own velocity.
    hero->PlaceAt(qzVec3(CameraX(), 0.0f, 0.0f));
    // The body's velocity is not reset by the test, so it still holds about 41. The update itself
    // has to take the push back out to reach 0.
    hero->m_scrollEdgePusher.Update(kStep);
    EXPECT_NEAR(body->GetVelocity().x, 0.0f, 1e-3f);
}

TEST_F(CamAutoScrollerTest, WaitMovingRoomHoldsEverythingWhileNoRoomMoves) {
    CamAutoScroller* scroller = Build({{"WAIT_MOVINGROOM", "x"}});
    ASSERT_NE(scroller, nullptr);
    // At x -25 the hero is well outside the left edge at -20, where a running scroller would push
    // it.
    player_test::TestPlayer* hero = AddHero(qzVec3(-25.0f, 0.0f, 0.0f));
    Step(10);
    EXPECT_TRUE(scroller->m_waitMovingRoom);
    // While waiting, the scroller does not count as current, so the pusher finds no edges to push
    // with.
    EXPECT_EQ(CamAutoScroller::GetCurrent(), nullptr);
    EXPECT_FLOAT_EQ(CameraX(), 0.0f);
    hero->m_scrollEdgePusher.Update(kStep);
    EXPECT_FALSE(hero->m_scrollEdgePusher.m_pushedLeft);
}

TEST_F(CamAutoScrollerTest, SafeScreenTakesTheNearestMarkerInViewByHeightOnly) {
    // The view spans x -20..20 and y -12..12 (the scroller holds still with VEL_X 0).
    CamAutoScroller* scroller =
        Build({{"VEL_X", "0"}, {"SAFESCREEN", "x"}, {"SAFEMARKER1", "far"}, {"SAFEMARKER2", "wide"},
               {"SAFEMARKER3", "low"}, {"SAFEMARKER4", "out"}},
              {Marker("far", 15.0f, 6.0f), Marker("wide", -18.0f, 4.5f), Marker("low", 0.0f, -6.0f),
               Marker("out", 30.0f, 1.0f)});
    ASSERT_NE(scroller, nullptr);
    ASSERT_EQ(scroller->m_safeMarkerCount, 4);
    qzVec3 out;
    // y 1: "out" is nearest in height but outside the view; "wide" beats "low" in height though far across.
    CamAutoScroller::SafeSpawnPosition(out, qzVec3(0.0f, 1.0f, 0.0f));
    // Slots follow the key numbers from 0, so slot 1 is SAFEMARKER2. From y 1 the heights differ
    // by 5 for "far", 3.5 for "wide" and 7 for "low".
    const qzSpawnPoint* wide = scroller->m_safeMarkers[1];
    EXPECT_FLOAT_EQ(out.x, wide->m_record.m_x);
    EXPECT_FLOAT_EQ(out.y, wide->m_record.m_y + 1.40075f);
    // The record holds world units: the node was written at x -180 and reads back as -18.
    EXPECT_FLOAT_EQ(wide->m_record.m_x, -18.0f);
    // Moved away, no marker is in view: the position comes back unchanged.
    PlaceCamera(qzVec3(100.0f, 0.0f, 0.0f));
    // The view now covers x 80 to 120, and the rightmost marker stands at 30. As out still holds
    // the first call's result, reading 1 and 2 proves that it was written again.
    CamAutoScroller::SafeSpawnPosition(out, qzVec3(1.0f, 2.0f, 0.0f));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 2.0f);
}

TEST_F(CamAutoScrollerTest, PitDropsAHeroFarBelowTheViewEvenWhenStanding) {
    // The view's bottom edge is at y -12: 5.6 below it is -17.6.
    const struct {
        float y;
        bool falls;
    } rows[] = {{-17.7f, true}, {-17.5f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.y);
        CamAutoScroller* scroller = Build({{"VEL_X", "0"}, {"PIT", "x"}});
        ASSERT_NE(scroller, nullptr);
        ASSERT_NE(scroller->m_pitBody, nullptr);
        player_test::TestPlayer* hero = AddHero(qzVec3(0.0f, row.y, 0.0f));
        hero->PlaceAt(qzVec3(0.0f, row.y, 0.0f));
        // Marks the hero as standing on ground, to show that being grounded does not spare it.
        hero->GetBody()->m_touchingFlags = kTouching_Down;
        // A direct update instead of Step, so the hero is judged at the height it was put at.
        scroller->Update(kStep);
        // A requested state is taken up only when the state machine updates; zero time is enough
        // for that.
        hero->m_stateMachine.Update(0.0f);
        EXPECT_EQ(hero->GetState() == kPitDeathState, row.falls);
        // The pit body hangs 8.8 below the view's bottom edge, here at y -20.8.
        EXPECT_NEAR(scroller->m_pitBody->GetPosition().y, -12.0f - 8.8f, 1e-3f);
        m_heroes.clear();
    }
}

TEST_F(CamAutoScrollerTest, TheDestructorClearsTheCurrentScroller) {
    CamAutoScroller* scroller = Build({});
    ASSERT_EQ(CamAutoScroller::GetCurrent(), scroller);
    // Kill alone does not remove the scroller; the next step does, and its destructor then clears
    // the current one.
    scroller->Kill();
    Step();
    EXPECT_EQ(CamAutoScroller::GetCurrent(), nullptr);
}

TEST_F(CamAutoScrollerTest, WaitMovingRoomEndsAsTheRoomMovesVerticallyAndTheScrollStartsThatUpdate) {
    fixture::LevelNodeDesc room = Node(OBJECTTYPE_MOVING_ROOM, 0, 0, {{"LAYER", "none"}});
    CamAutoScroller* scroller = Build({{"WAIT_MOVINGROOM", "x"}, {"WAIT_TIME", "5"}}, {room});
    ASSERT_NE(scroller, nullptr);
    ASSERT_NE(Room(), nullptr);
    Step(5);
    ASSERT_EQ(CamAutoScroller::GetCurrent(), nullptr);
    // Only the scroller is updated from here on, so the room's own update cannot replace this
    // velocity before it is read.
    Room()->m_velocity = qzVec3(3.0f, 0.0f, 0.0f);
    scroller->Update(kStep);
    EXPECT_EQ(CamAutoScroller::GetCurrent(), nullptr) << "a sideways move releases nothing";
    Room()->m_velocity = qzVec3(0.0f, 1.0f, 0.0f);
    // One update does three things: it ends the wait, makes the scroller current and moves the
    // camera by 5/60, although WAIT_TIME asked for 5 s.
    scroller->Update(kStep);
    EXPECT_FALSE(scroller->m_waitMovingRoom);
    EXPECT_EQ(CamAutoScroller::GetCurrent(), scroller);
    EXPECT_NEAR(CameraX(), 5.0f / 60.0f, 1e-4f) << "running at once, its pause not run out";
}

TEST_F(CamAutoScrollerTest, WaitIntroHoldsThePauseWhileAHeroIsBusy) {
    CamAutoScroller* scroller = Build({{"WAIT_INTRO", "x"}, {"WAIT_TIME", "0.5"}});
    ASSERT_NE(scroller, nullptr);
    player_test::TestPlayer* hero = AddHero(qzVec3());
    hero->m_stateMachine.RequestState(kIntroState);
    hero->m_stateMachine.Update(0.0f);
    ASSERT_TRUE(hero->IsInIntroState());
    const float start = CameraX();
    // Read after Build's step, which ran before there was a hero and so may already have used up
    // one update of the pause.
    const float pause = scroller->m_waitTime;
    // 60 updates are twice the pause of 0.5 s, so a pause that kept running would have ended and
    // moved the camera.
    for (int frame = 0; frame < 60; ++frame) scroller->Update(kStep);
    EXPECT_FLOAT_EQ(CameraX(), start) << "held";
    EXPECT_FLOAT_EQ(scroller->m_waitTime, pause) << "the pause does not run meanwhile";
    hero->m_stateMachine.RequestState(0);
    hero->m_stateMachine.Update(0.0f);
    // Counts the updates until the camera first moves. The limit of 120 ends the loop if it never
    // does.
    int frames = 0;
    while (CameraX() == start && frames < 120) scroller->Update(kStep), ++frames;
    EXPECT_NEAR(frames, 30, 1) << "then the rest of the pause";
}

TEST_F(CamAutoScrollerTest, UndoShakeKeepsTheShakeOutOfTheScroll) {
    for (bool undo : {false, true}) {
        SCOPED_TRACE(undo);
        std::vector<fixture::LevelPropertyDesc> keys = {{"VEL_X", "0"}};
        if (undo) keys.push_back({"UNDO_SHAKE", "x"});
        CamAutoScroller* scroller = Build(keys);
        ASSERT_NE(scroller, nullptr);
        m_camera->AddShake(1.0f, -1.0f);
        // The offset is worked out by the camera's update, so it must run before the offset is
        // read.
        m_camera->Update(kStep);
        const qzVec3 shake = m_camera->GetShakeOffset();
        // Without a real offset both cases would expect 0 and the test would prove nothing.
        ASSERT_GT(std::abs(shake.x) + std::abs(shake.y), 0.0f);
        scroller->Update(kStep);
        if (undo) {
            EXPECT_FLOAT_EQ(CameraX(), 0.0f);
            EXPECT_FLOAT_EQ(CameraY(), 0.0f);
            EXPECT_FLOAT_EQ(m_camera->GetShakeOffset().x, 0.0f);
        } else {
            // Without the key the scroller takes the shaken view as its own position, so the
            // offset becomes part of the camera's target.
            EXPECT_FLOAT_EQ(CameraX(), shake.x);
            EXPECT_FLOAT_EQ(CameraY(), shake.y);
        }
        m_camera->ClearShakes();
    }
}

TEST_F(CamAutoScrollerTest, StayHighPinsTheViewUnderTheRoomTopForGood) {
    // The room's top is y 80: a camera above 80 - 9.6 is pinned at 80 - 8.8. An override box lets it stand there.
    const struct {
        float cameraY;
        bool pinned;
    } rows[] = {{75.0f, true}, {60.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cameraY);
        fixture::LevelDesc level;
        // Node (30, -700) is world (3, 70); the 3 is checked again after pinning.
        level.spawnNodes.push_back(Node(OBJECTTYPE_CAMAUTOSCROLLER, 30, -700, {{"STAYHIGH", "x"}}));
        BuildStage(level, qzVec3(0.0f, row.cameraY, 0.0f));
        qzBox box;
        // Held by the room, a view reaching 12 above its centre could not get higher than 80 - 12
        // = 68, so neither 75 nor the pinned height would be possible.
        box.Set(qzVec3(0.0f, 100.0f, 0.0f), 300.0f, 100.0f, 10.0f);
        m_camera->SetOverrideBounds(box);
        m_camera->SetOverrideActive(true);
        Step();
        std::vector<CamAutoScroller*> all = Objects<CamAutoScroller>(OBJECTTYPE_CAMAUTOSCROLLER);
        ASSERT_EQ(all.size(), 1u);
        CamAutoScroller* scroller = all[0];
        EXPECT_FALSE(scroller->m_pinnedHigh) << "only an update of no time pins it";
        // The limit is 80 - 9.6 = 70.4: a camera at 75 is above it and gets pinned at 71.2, one at
        // 60 is not.
        scroller->Update(0.0f);
        EXPECT_EQ(scroller->m_pinnedHigh, row.pinned);
        if (!row.pinned) continue;
        EXPECT_FLOAT_EQ(CameraY(), 80.0f - 8.8f);
        EXPECT_FLOAT_EQ(scroller->GetPosition().x, 3.0f) << "back at its node";
        EXPECT_FLOAT_EQ(scroller->m_effectiveVelocity.x, 0.0f);
        // Latched: the override gone, it stays pinned while the scroll goes on across.
        m_camera->SetOverrideActive(false);
        const float x = CameraX();
        scroller->Update(kStep);
        EXPECT_TRUE(scroller->m_pinnedHigh);
        // 71.2 is above the 68 that the room's bounds allow, so it is the pin that sets the height
        // now.
        EXPECT_FLOAT_EQ(CameraY(), 80.0f - 8.8f);
        EXPECT_NEAR(CameraX() - x, 5.0f / 60.0f, 1e-4f);
    }
}

TEST_F(CamAutoScrollerTest, CrushHidesTheBackgroundOnceAndKillsItsEntityWhenTheViewHasRisenPastIt) {
    CamAutoScroller* scroller = BuildCrush();
    ASSERT_NE(scroller, nullptr);
    MovingRoom* room = Room();
    ASSERT_NE(room, nullptr);
    Step();
    EXPECT_TRUE(scroller->m_crushStarted) << "the room's centre is not above the view";
    // The bias lies on the spawn manager, which outlives the scroller, so it has to be undone when
    // the scroller goes, as checked at the end.
    EXPECT_FLOAT_EQ(m_env->m_pSpawnManager->m_extentBias.y, -4.8f);
    // The room's centre is at y 0: the entity goes once the camera is 9.6 above it.
    int frames = 0;
    while (IsListed(room) && !room->IsDead() && frames < 120) Step(), ++frames;
    // At 10 units per second 9.6 takes about 58 updates, well within the loop's limit of 120.
    EXPECT_GE(CameraY(), 9.6f);
    // An update rises 10/60 = 1/6, so the entity must be gone within two updates of passing the
    // height.
    EXPECT_LT(CameraY(), 9.6f + 2.0f / 6.0f);
    // The name is emptied once the entity has been crushed, so no later update looks for it again.
    EXPECT_TRUE(scroller->m_crushName.empty());
    scroller->Kill();
    Step();
    EXPECT_FLOAT_EQ(m_env->m_pSpawnManager->m_extentBias.y, 0.0f) << "given back with the scroller";
}

TEST_F(CamAutoScrollerTest, ACrushEntityGoneFirstIsLookedUpAgainAndNeverTouched) {
    CamAutoScroller* scroller = BuildCrush();
    ASSERT_NE(scroller, nullptr);
    MovingRoom* room = Room();
    ASSERT_NE(room, nullptr);
    Step();
    ASSERT_EQ(scroller->m_crushEntity.Get(), room);
    room->Kill();  // as a room resetting its path removes itself
    Step();
    ASSERT_FALSE(IsListed(room));
    // The scroller refers to the entity through a handle that reads null once the room is gone, so
    // it never works with a stale pointer.
    EXPECT_EQ(scroller->m_crushEntity.Get(), nullptr);
    // 120 updates rise 20 units, about twice the 9.6 at which the crush would happen.
    Step(120);  // the view rises well past where the room stood
    EXPECT_GE(CameraY(), 9.6f);
    EXPECT_EQ(scroller->m_crushName, "crusher") << "nothing of that name is left to crush";
}

TEST_F(CamAutoScrollerTest, ExitModeTakesTheViewBackToItsTargetsAtTenUnitsPerSecondThenEnds) {
    CamAutoScroller* scroller = Build({{"VEL_X", "0"}});
    ASSERT_NE(scroller, nullptr);
    // The camera is given a pointer to this local object, so the targets must be cleared before
    // the test returns.
    FixedTarget target(qzVec3(-2.0f, 0.0f, 0.0f));
    m_camera->AddFollowTarget(&target);
    // A scroller starting up turns following off, so it is turned on again by hand here.
    m_camera->SetFollowEnabled(true);
    scroller->m_exit = true;
    // 6 updates at 10 units per second cover 1 unit, half the way to x -2.
    Step(6);
    EXPECT_NEAR(CameraX(), -1.0f, 1e-3f);
    EXPECT_TRUE(IsListed(scroller));
    // Arrival needs 6 more updates; the other two leave time for the scroller to be taken off the
    // list.
    Step(8);
    EXPECT_FALSE(IsListed(scroller)) << "arrived at x -2 and gone";
    EXPECT_FLOAT_EQ(CameraX(), -2.0f);
    EXPECT_TRUE(m_camera->IsFollowEnabled());
    m_camera->ClearFollowTargets();
}

}  // namespace cam_auto_scroller_test
