/*
 * Drives the game camera through whole Update calls and checks the target, zoom and eye it ends up
 * with. A desired point comes from SetTarget, a focus or the centre of the active follow targets;
 * an update then applies the dead zone or the x transition, fits the view into the rooms and adds
 * the strongest shake. The setters prepare state that the next Update turns into a view, so a test
 * sets up first, updates and then reads. The sums start from a view of 40 x 24 units at zoom 1,
 * and a larger zoom shows more of the world.
 */
#include "qzGameCamera.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A follow target that stays where it is put. The camera is handed a pointer and looks at the
// target again in each update, as the SetActive calls made after adding show, so the object has to
// live as long as the camera is updated.
class FixedTarget : public qzCameraTarget {
public:
    explicit FixedTarget(const qzVec3& p) : position(p) {}
    qzVec3 GetPosition() const override { return position; }
    qzVec3 position;
};

// Takes the centre and half extents, so Box(0, 0, 30, 20) is 60 wide and 40 high. The half depth
// of 100 makes a box around z = 0 reach from -100 to 100.
qzBox Box(float cx, float cy, float hx, float hy) {
    qzBox box;
    box.Set(qzVec3(cx, cy, 0), hx, hy, 100.0f);
    return box;
}

}  // namespace

TEST(qzGameCamera, SetZoomClampsToTheLimits) {
    qzGameCamera camera;
    const struct {
        float asked, stored;
    } cases[] = {{10.0f, 4.0f}, {0.1f, 0.5f}, {2.5f, 2.5f}, {4.0f, 4.0f}, {0.5f, 0.5f}};
    // The limits are 0.5 and 4 by default. The clamp happens in SetZoom, so the zoom target shows
    // it at once, while GetZoom is read after an Update, for which a step of zero seconds is
    // enough.
    for (const auto& c : cases) {
        camera.SetZoom(c.asked);
        EXPECT_FLOAT_EQ(camera.GetZoomTarget(), c.stored) << "SetZoom(" << c.asked << ")";
        camera.Update(0.0f);
        EXPECT_FLOAT_EQ(camera.GetZoom(), c.stored) << "after Update, SetZoom(" << c.asked << ")";
    }
}

TEST(qzGameCamera, ResetRestoresTheDefaults) {
    qzGameCamera camera;
    camera.AddRoom(Box(0, 0, 50, 50), 1, false);
    camera.ToggleRooms();
    camera.AddShake(3.0f, -1.0f);
    camera.SetDeadZoneY(2.0f);
    camera.SetTarget(qzVec3(4, 4, 4));
    camera.Reset();
    EXPECT_EQ(camera.GetRoomCount(), 0u);
    EXPECT_FALSE(camera.AreRoomsToggled());
    EXPECT_EQ(camera.GetTarget(), qzVec3());
    EXPECT_FLOAT_EQ(camera.GetViewWidth(), 40.0f);
    EXPECT_FLOAT_EQ(camera.GetViewHeight(), 24.0f);
    EXPECT_FLOAT_EQ(camera.GetDeadZoneY(), 0.0f);
    EXPECT_FLOAT_EQ(camera.GetDistance(), 32.0f);
    EXPECT_TRUE(camera.IsOrthographic());
    EXPECT_TRUE(camera.IsFollowEnabled());
    // The shake was added with a negative time and would not run out by itself, so finding none
    // after an update shows that Reset dropped it.
    camera.Update(0.1f);
    EXPECT_EQ(camera.GetStrongestShake(), nullptr);
    EXPECT_EQ(camera.GetEye(), qzVec3(0, 0, -32));
}

TEST(qzGameCamera, WithoutRoomsTheViewIsNeverClamped) {
    qzGameCamera camera;
    camera.SetTarget(qzVec3(1000, -500, 0));
    camera.Update(0.1f);
    EXPECT_EQ(camera.GetTarget(), qzVec3(1000, -500, 0));
    EXPECT_FLOAT_EQ(camera.GetZoom(), 1.0f);
}

TEST(qzGameCamera, NearestRoomClampsATargetOutsideAllRooms) {
    qzGameCamera camera;
    camera.AddRoom(Box(0, 0, 30, 20), 1, false);
    camera.AddRoom(Box(200, 0, 30, 20), 2, false);
    camera.SetTarget(qzVec3(120, 50, 0));
    camera.Update(0.1f);
    // Room 2 is nearer (50 away against 90): the view's left edge meets its left edge, the top its top.
    EXPECT_FLOAT_EQ(camera.GetTarget().x, 190.0f);
    EXPECT_FLOAT_EQ(camera.GetTarget().y, 8.0f);
}

TEST(qzGameCamera, NarrowRoomZoomsInUntilTheViewShowsItsWidth) {
    qzGameCamera camera;
    camera.AddRoom(Box(100, 0, 10, 12), 1, false);
    camera.SetTarget(qzVec3(103, 0, 0));
    camera.Update(0.1f);
    // The room is 20 wide and the view 40 at zoom 1, so 20 / 40 = 0.5. The view then fills the
    // width exactly, which leaves x = 100 as the one place it fits and pulls the target back from
    // 103.
    EXPECT_FLOAT_EQ(camera.GetZoom(), 0.5f);
    EXPECT_FLOAT_EQ(camera.GetTarget().x, 100.0f);
    EXPECT_FLOAT_EQ(camera.GetViewRect().m_halfExtents.x, 10.0f);
}

TEST(qzGameCamera, AlignBottomMeetsTheBottomOfALowRoom) {
    // A room 10 high cannot fill a 24-high view even at the minimum zoom (12 high).
    for (const bool align : {false, true}) {
        qzGameCamera camera;
        camera.AddRoom(Box(0, 0, 40, 5), 1, false);
        if (align) camera.SetAlignFlags(qzGameCamera::kAlignBottom);
        camera.SetTarget(qzVec3(0, 3, 0));
        camera.Update(0.1f);
        EXPECT_FLOAT_EQ(camera.GetZoom(), 0.5f);
        // At zoom 0.5 the view reaches 6 up and down and the room spans -5 to 5. Aligned, the
        // bottoms meet at 1 - 6 = -5; otherwise the tops meet at -1 + 6 = 5.
        EXPECT_FLOAT_EQ(camera.GetTarget().y, align ? 1.0f : -1.0f) << (align ? "aligned" : "not aligned");
    }
}

TEST(qzGameCamera, TopAllowanceLetsTheViewRiseAboveTheRoom) {
    qzGameCamera camera;
    camera.AddRoom(Box(0, 0, 40, 24), 1, false);
    camera.SetTopAllowance(5.0f);
    camera.SetTarget(qzVec3(0, 30, 0));
    camera.Update(0.1f);
    // This gives 17, so the view's top edge is at 29, five above the room's top at 24.
    EXPECT_FLOAT_EQ(camera.GetTarget().y, 24.0f - 12.0f + 5.0f);
}

TEST(qzGameCamera, LockedBoundsAreNotFitted) {
    qzGameCamera camera;
    camera.AddRoom(Box(0, 0, 30, 20), 1, false);
    // Without the lock this room would pull the target to (10, 8): 30 - 20 across and 20 - 12 up.
    camera.SetBoundsLocked(true);
    camera.SetTarget(qzVec3(120, 50, 0));
    camera.Update(0.1f);
    EXPECT_EQ(camera.GetTarget(), qzVec3(120, 50, 0));
}

TEST(qzGameCamera, BoundsAreTheOverrideTheUnionOrTheNearestRoom) {
    qzGameCamera camera;
    // With no rooms the box has no size at all, and an update leaves such a view unclamped.
    EXPECT_EQ(camera.GetBoundsAt(qzVec3(5, 5, 0), false).m_halfExtents, qzVec3());

    camera.AddRoom(Box(0, 0, 10, 10), 1, false);
    camera.AddRoom(Box(15, 0, 10, 10), 2, false);
    camera.AddRoom(Box(8, 0, 100, 100), 3, true);  // disabled: never counts
    // x = 7 lies in both enabled rooms, -10 to 10 and 5 to 25, so the result is their union, -10
    // to 25. A point outside both gets the nearer room alone, as the two checks at -50 and 60
    // show.
    const qzBox both = camera.GetBoundsAt(qzVec3(7, 0, 0), false);
    EXPECT_EQ(both.GetMin(), qzVec3(-10, -10, -100));
    EXPECT_EQ(both.GetMax(), qzVec3(25, 10, 100));
    EXPECT_EQ(camera.GetBoundsAt(qzVec3(-50, 0, 0), false).m_centre, qzVec3(0, 0, 0));
    EXPECT_EQ(camera.GetBoundsAt(qzVec3(60, 0, 0), false).m_centre, qzVec3(15, 0, 0));

    camera.SetOverrideBounds(Box(500, 500, 1, 1));
    camera.SetOverrideActive(true);
    EXPECT_EQ(camera.GetBoundsAt(qzVec3(7, 0, 0), false).m_centre, qzVec3(500, 500, 0));
    // Passing true looks past the active override to the rooms themselves.
    EXPECT_EQ(camera.GetBoundsAt(qzVec3(-50, 0, 0), true).m_centre, qzVec3(0, 0, 0));

    // Toggling turns each room's enabled state round, so rooms 1 and 2 drop out.
    camera.ToggleRooms();  // room 3 alone is enabled now
    EXPECT_EQ(camera.GetBoundsAt(qzVec3(7, 0, 0), true).m_centre, qzVec3(8, 0, 0));
}

TEST(qzGameCamera, RoomLookups) {
    qzGameCamera camera;
    camera.AddRoom(Box(0, 0, 10, 10), 7, true);
    camera.AddRoom(Box(30, 0, 10, 10), 8, false);
    EXPECT_EQ(camera.GetRoom(1).m_centre, qzVec3(30, 0, 0));
    // An index past the last room gives a box with half extents of -1, which no real room has
    // here.
    EXPECT_EQ(camera.GetRoom(2).m_halfExtents, qzVec3(-1, -1, -1));
    EXPECT_EQ(camera.FindRoomIndex(Box(30, 0, 10, 10)), 1u);
    // The extents have to match as well as the centre. No match gives 0, the same value as a match
    // with the first room.
    EXPECT_EQ(camera.FindRoomIndex(Box(30, 0, 10, 11)), 0u);
    EXPECT_EQ(camera.FindRoomAt(qzVec3(0, 0, 0)), nullptr);  // disabled
    ASSERT_NE(camera.FindRoomAt(qzVec3(35, 5, 0)), nullptr);
    EXPECT_EQ(camera.FindRoomAt(qzVec3(35, 5, 0))->m_centre, qzVec3(30, 0, 0));
}

TEST(qzGameCameraDeathTest, The129thRoomIsFatal) {
    qzGameCamera camera;
    for (uint32_t i = 0; i < qzGameCamera::kMaxRoomCount; ++i) camera.AddRoom(Box(i * 50.0f, 0, 10, 10), i, false);
    EXPECT_EQ(camera.GetRoomCount(), 128u);
    // The statement runs in a child process, which ends with code 255 and prints the failed
    // condition. The count is checked before the room is stored, so the 128 rooms above fit and
    // one more does not.
    EXPECT_EXIT(camera.AddRoom(Box(0, 0, 1, 1), 999, false), ::testing::ExitedWithCode(255),
                "m_boundsIndex < kMaxRoomCount");
}

TEST(qzGameCamera, FollowsTheCentreOfTheActiveTargets) {
    qzGameCamera camera;
    FixedTarget a(qzVec3(0, 0, 0)), b(qzVec3(10, 4, 0)), off(qzVec3(500, 500, 0));
    // The offsets turn the point into a box from (-1, 0) to (1, 2) around the target; b has none
    // and counts as a point.
    a.SetOffsets(qzVec3(-1, 0, 0), qzVec3(1, 2, 0));
    off.SetActive(false);
    camera.AddFollowTarget(&a);
    camera.AddFollowTarget(&b);
    camera.AddFollowTarget(&off);
    camera.Update(0.1f);
    // Union of (-1, 0)-(1, 2) and the point (10, 4): (-1, 0)-(10, 4).
    EXPECT_EQ(camera.GetTarget(), qzVec3(4.5f, 2.0f, 0.0f));

    a.SetActive(false);
    b.SetActive(false);
    camera.Update(0.1f);
    // With all targets inactive the view returns to the origin and does not stay at (4.5, 2).
    EXPECT_EQ(camera.GetTarget(), qzVec3());

    camera.SetFollowEnabled(false);
    camera.SetTarget(qzVec3(3, 3, 0));
    // An active target must not pull the view while following is off, so the point from SetTarget
    // stands.
    a.SetActive(true);
    camera.Update(0.1f);
    EXPECT_EQ(camera.GetTarget(), qzVec3(3, 3, 0));
}

TEST(qzGameCamera, DeadZoneHoldsYUntilTheGapReachesIt) {
    const struct {
        float deadZone, desiredY, expectedY;
    } cases[] = {
        {2.0f, 1.5f, 0.0f},   // 1.5 below the desired point: stays
        {2.0f, 3.0f, 1.0f},   // 3 below: moves to 2 below
        {2.0f, -3.0f, -1.0f}, // 3 above: moves to 2 above
        {2.0f, 2.0f, 0.0f},   // exactly the dead zone: moves, and lands where it was
        {0.0f, 1.5f, 1.5f},   // no dead zone: follows exactly
    };
    for (const auto& c : cases) {
        qzGameCamera camera;
        FixedTarget target(qzVec3(0, c.desiredY, 0));
        camera.SetDeadZoneY(c.deadZone);
        camera.AddFollowTarget(&target);
        // Sets the y that the gap is measured from. A gap of 3 with a dead zone of 2 moves the
        // camera by 3 - 2 = 1.
        camera.SetTarget(qzVec3(0, 0, 0));
        camera.Update(0.1f);
        EXPECT_FLOAT_EQ(camera.GetTarget().y, c.expectedY) << "dead zone " << c.deadZone << ", desired y "
                                                           << c.desiredY;
    }
}

TEST(qzGameCamera, XTransitionGlidesThenSnapsAndEnds) {
    qzGameCamera camera;
    FixedTarget target(qzVec3(2.5f, 0, 0));
    camera.AddFollowTarget(&target);
    camera.SetTransitionSpeedX(10.0f);
    camera.SetTransitionActiveX(true);
    // Speed 10 for 0.1 s is one unit a frame. In the third frame only 0.5 is left, less than a
    // step, so x lands on 2.5 and the transition switches itself off.
    const float expected[] = {1.0f, 2.0f, 2.5f};
    for (float x : expected) {
        camera.Update(0.1f);
        EXPECT_NEAR(camera.GetTarget().x, x, 1e-6f);
    }
    EXPECT_FALSE(camera.IsTransitionActiveX());

    // Already on the desired x: the transition stays on.
    camera.SetTransitionActiveX(true);
    camera.Update(0.1f);
    // The flag goes off in the step that closes a gap; here there was no gap to close.
    EXPECT_TRUE(camera.IsTransitionActiveX());
    EXPECT_FLOAT_EQ(camera.GetTarget().x, 2.5f);
}

TEST(qzGameCamera, StrongestShakeMovesTheCameraAndTheWeakerTakesOver) {
    qzGameCamera camera;
    qzCameraShake* weak = camera.AddShake(2.0f, 10.0f);
    qzCameraShake* strong = camera.AddShake(5.0f, 0.45f);  // five frames of 0.1 s
    float largest = 0.0f;
    for (int frame = 0; frame < 5; ++frame) {
        camera.Update(0.1f);
        // The fifth update brings the time to 0.5 s, past 0.45, and the strong shake still leads
        // in it. It gives way in the update after its time has run out.
        EXPECT_EQ(camera.GetStrongestShake(), strong) << "frame " << frame;
        const qzVec3& t = camera.GetTarget();
        // The bound is 0.05 units for each unit of strength: 5 x 0.05 = 0.25 here and 2 x 0.05 =
        // 0.1 for the weaker shake below.
        EXPECT_LE(std::fabs(t.x), 0.25f) << "frame " << frame;
        EXPECT_LE(std::fabs(t.y), 0.25f) << "frame " << frame;
        EXPECT_EQ(t, camera.GetShakeOffset());
        // The layers read the recorded target less the shake: the unshaken centre.
        EXPECT_EQ(camera.GetRecordedTarget() - camera.GetShakeOffset(), qzVec3());
        largest = std::fmax(largest, std::fmax(std::fabs(t.x), std::fabs(t.y)));
    }
    // Without this a camera that never shook would pass the limits above.
    EXPECT_GT(largest, 0.0f);
    // These 50 frames add 5 s, so the weak shake ends at 5.5 s of its 10 and is still running.
    for (int frame = 0; frame < 50; ++frame) {
        camera.Update(0.1f);
        EXPECT_EQ(camera.GetStrongestShake(), weak) << "frame " << frame;
        EXPECT_LE(std::fabs(camera.GetTarget().x), 0.1f) << "frame " << frame;
        EXPECT_LE(std::fabs(camera.GetTarget().y), 0.1f) << "frame " << frame;
    }
}

TEST(qzGameCamera, EqualShakesLeaveTheFirstInCharge) {
    qzGameCamera camera;
    qzCameraShake* first = camera.AddShake(4.0f, 1.0f);
    camera.AddShake(4.0f, 1.0f);
    camera.Update(0.1f);
    // On a tie the earlier shake keeps the lead.
    EXPECT_EQ(camera.GetStrongestShake(), first);
    EXPECT_EQ(camera.GetShakeOffset(), first->GetOffset());
}

TEST(qzGameCamera, UntilClearedShakeLastsUntilClearShakes) {
    qzGameCamera camera;
    qzCameraShake* shake = camera.AddShake(3.0f, -1.0f);
    EXPECT_TRUE(shake->IsUntilCleared());
    for (int frame = 0; frame < 100; ++frame) camera.Update(1.0f);
    EXPECT_EQ(camera.GetStrongestShake(), shake);
    camera.ClearShakes();
    // The strongest shake is forgotten at once, without waiting for an update.
    EXPECT_EQ(camera.GetStrongestShake(), nullptr);
    camera.Update(0.1f);
    EXPECT_EQ(camera.GetTarget(), qzVec3());
    EXPECT_EQ(camera.GetEye(), qzVec3(0, 0, -32));
}

TEST(qzGameCamera, ViewTests) {
    qzGameCamera camera;
    camera.SetTarget(qzVec3(10, 0, 0));
    camera.SetZoom(2.0f);
    camera.Update(0.0f);
    // Zoom 2: the view reaches 40 units left and right and 24 up and down.
    EXPECT_TRUE(camera.IsPointInView(qzVec3(50, 24, 99), 0.0f));
    EXPECT_FALSE(camera.IsPointInView(qzVec3(50.1f, 0, 0), 0.0f));
    EXPECT_TRUE(camera.IsPointInViewMargins(qzVec3(51, 0, 0), 1.0f, 0.0f));
    // The second margin belongs to y: the limit is 24 + 0.5 = 24.5, and 25 is beyond it.
    EXPECT_FALSE(camera.IsPointInViewMargins(qzVec3(10, 25, 0), 1.0f, 0.5f));
    // The last argument scales the half width and the one before it is added unscaled: 10 + 40 x
    // 0.5 + 0 = 30, and 31 is beyond. With a margin of 1 the limit is 31 itself, which does not
    // count as beyond.
    EXPECT_TRUE(camera.IsRightOfView(qzVec3(31, 0, 0), 0.0f, 0.5f));
    EXPECT_FALSE(camera.IsRightOfView(qzVec3(31, 0, 0), 1.0f, 0.5f));
    EXPECT_TRUE(camera.IsLeftOfView(qzVec3(-30.5f, 0, 0), 0.0f, 1.0f));
    // A negative margin pulls the limit inwards: 24 - 1.5 = 22.5, so 23 is already above.
    EXPECT_TRUE(camera.IsAboveView(qzVec3(0, 23, 0), -1.5f, 1.0f));
    EXPECT_TRUE(camera.IsBelowView(qzVec3(0, -25, 0), 0.0f, 1.0f));
    EXPECT_FALSE(camera.IsBelowView(qzVec3(0, -24, 0), 0.0f, 1.0f));

    // Boxes: the view spans x -30..50 and y -24..24.
    EXPECT_TRUE(camera.IsRectInView(qzVec3(52, 0, 0), 2.0f, 0.0f));
    EXPECT_FALSE(camera.IsRectInView(qzVec3(52.1f, 0, 0), 2.0f, 0.0f));
    // A negative half extent asks for the centre to be that far inside.
    EXPECT_TRUE(camera.IsRectInView(qzVec3(49, 0, 0), -1.0f, -1.0f));
    EXPECT_FALSE(camera.IsRectInView(qzVec3(49.5f, 0, 0), -1.0f, -1.0f));
    // The box's own half height and the margin add up: 24 + 1 + 2 = 27 just reaches the centre,
    // while 24 + 1 + 1.5 = 26.5 does not.
    EXPECT_TRUE(camera.IsRectInView(Box(10, 27, 1, 1), 2.0f));
    EXPECT_FALSE(camera.IsRectInView(Box(10, 27, 1, 1), 1.5f));
}

TEST(qzGameCamera, TargetsCentreIsWhatTheFollowStepWouldAimAt) {
    qzGameCamera camera;
    camera.SetZoomLimits(1.0f, 2.0f);
    camera.SetZoom(3.0f);
    camera.SetTarget(qzVec3(7, 7, 0));
    FixedTarget a(qzVec3(0, 0, 0)), b(qzVec3(10, 4, 0));
    camera.AddFollowTarget(&a);
    camera.AddFollowTarget(&b);
    qzVec3 centre;
    float zoom = 0.0f;
    camera.GetTargetsCentre(centre, zoom);
    EXPECT_EQ(centre, qzVec3(5, 2, 0));
    // SetZoom(3) was clamped to the upper limit of 2, and no update is needed for the query to see
    // it.
    EXPECT_EQ(zoom, 2.0f);
    // Read only: the camera has not moved.
    EXPECT_EQ(camera.GetTarget(), qzVec3(7, 7, 0));

    camera.SetFollowEnabled(false);
    camera.GetTargetsCentre(centre, zoom);
    EXPECT_EQ(centre, qzVec3(7, 7, 0));
}

TEST(qzGameCamera, AFocusLeadsTheViewOnlyWhileNoFollowTargetDoes) {
    qzGameCamera camera;
    camera.SetFocus(qzVec3(12, -3, 0));
    camera.Update(0.1f);
    EXPECT_EQ(camera.GetTarget(), qzVec3(12, -3, 0));
    FixedTarget hero(qzVec3(-5, 2, 0));
    camera.AddFollowTarget(&hero);
    camera.Update(0.1f);
    EXPECT_EQ(camera.GetTarget(), qzVec3(-5, 2, 0)) << "a followed target takes the focus' place";
    // The hero has to go first, or it could move the view in place of the focus. If Reset kept the
    // focus, the next update would go to (12, -3).
    camera.ClearFollowTargets();
    camera.Reset();
    camera.SetTarget(qzVec3(1, 1, 0));
    camera.Update(0.1f);
    EXPECT_EQ(camera.GetTarget(), qzVec3(1, 1, 0)) << "Reset forgets the focus";
}
