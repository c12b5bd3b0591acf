/*
 * Runs a boss fight's driven machine, its thrown weapons and its travelling arena one frame at a
 * time and checks positions, timers and states after each step. The tests often write health,
 * timers and counters straight into the boss, so that one rule can be checked without playing up
 * to it. The first fixture builds a closed room and brings a machine or a riding boss to a known
 * state. The arena fixtures build on it and mostly call the boss's update methods by hand, with a
 * fixed step. A requested state takes effect in the next frame, so a request is followed by at
 * least one frame before its result is read.
 */
#include "bosses/TinkerOstrelMobileGear.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TinkerOstrelArenaFloor.h"
#include "bosses/TinkerOstrelGearMissile.h"
#include "bosses/TinkerOstrelPlatformMissile.h"
#include "bosses/TinkerOstrelWrench.h"
#include "objects/Platter.h"
#include "qzSpawnPoint.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "fixture/qzTinkerOstrelBanks.h"
#include "player/Player.h"
#include "qzAnimComponent.h"
#include "qzFixtureFilter.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"

namespace tinker_ostrel_gear_test {

using B = TinkerOstrelBoss;
using G = TinkerOstrelMobileGear;
// Inner edges of the room: the wall faces stand at -20 and 20 and the view is 24 high, measured
// from the floor at 0.
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;
constexpr float kStand = 1.25f;

// Shared set-up for all tests here. The helpers return plain pointers to entities hung under the
// root entity, so the tests never delete them.
class TinkerOstrelGearTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        Campaign(2);
        for (const auto& bank : fixture::TinkerOstrelBanks()) WriteBank(bank.first, bank.second);
        Arena();
    }
    // One room the view's size with its floor at 0, and a ceiling at ceiling when above 0.
    void Arena(float ceiling = 0.0f) {
        // The floor runs on beneath both walls and the walls start at the floor's underside, so
        // the lower corners have no gap. The walls reach 40, well above the view's top at 24, so
        // nothing thrown upward leaves over them.
        std::vector<fixture::LevelRectDesc> solids = {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f),
                                                      enemy_fixture::Solid(-44.0f, -4.0f, kLeft, 40.0f),
                                                      enemy_fixture::Solid(kRight, -4.0f, 44.0f, 40.0f)};
        // The ceiling is 4 thick and spans wall to wall. Passing 0 leaves the room open at the
        // top.
        if (ceiling > 0.0f) solids.push_back(enemy_fixture::Solid(kLeft, ceiling, kRight, ceiling + 4.0f));
        // The view rectangle is 40 by 24 and the point (0, 12) is its middle.
        LoadKitArena({}, solids, {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    G* Machine(const qzVec3& at = qzVec3(0.0f, 1.4f, 0.0f), float facing = 1.0f) {
        auto* gear = new G(m_env.get(), at, facing);
        qzEntity::AddChild(m_env->GetRootEntity(), gear);
        return gear;
    }
    // A machine unpacked on the floor, then driven (its column moves in states 2 and 3).
    G* Driven() {
        G* gear = Machine();
        // ASSERT_TRUE works only in functions that return void, so a failed wait is recorded here
        // and the test goes on with the machine as it is. The limit is 120 frames, two seconds.
        EXPECT_TRUE(RunUntil([&] { return gear->GetState() == G::kStateParked; }, 120));
        gear->RequestState(G::kStateDriven);
        Frames(1);
        return gear;
    }
    // The null second argument stands where the retry test passes a spawn point, so a boss made
    // here has no stored record to start from.
    B* Boss(const qzVec3& at = qzVec3(4.0f, kStand, 0.0f)) {
        auto* boss = new B(m_env.get(), nullptr, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss of the arena variant seated in its driven war machine.
    B* Riding() {
        // The hero is placed to the left of the boss, -12 against 4. Later tests depend on that
        // side when they make the boss face left.
        AddBossPlayer(qzVec3(-12.0f, kStand, 0.0f));
        B* boss = Boss();
        boss->RequestState(B::kStateActStart);
        // Returns as soon as the boss is seated, which is before it starts to drive. Tests that
        // need the driving state wait for it themselves.
        EXPECT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSeated; }, 240));
        return boss;
    }
    // Counts what is really shown, so that it can be compared with the machine's own segment
    // count.
    static int32_t VisibleSegments(const G* gear) {
        int32_t shown = 0;
        for (const qzAnimComponent* segment : gear->m_ratchetSegments) shown += segment->m_visible ? 1 : 0;
        return shown;
    }
};

// ---- The machine ----

TEST_F(TinkerOstrelGearTest, AThrownMachineStopsRisingAtTheCeilingAndUnpacksOnlyOnTheGroundAfterATenth) {
    // No ceiling, one in its arc, and one pressing it to the floor from the start.
    for (float ceiling : {0.0f, 2.3f, 1.45f}) {
        // The box starts centred at 1.4 with a half height near 0.6, so its top is at about 2.0.
        // That is 0.3 below the ceiling at 2.3 and already beyond the one at 1.45.
        Arena(ceiling);
        G* gear = Machine();
        bool touchedCeiling = false;
        // A negative leftAt means the machine is still in its thrown state. If it never leaves
        // within 180 frames, the value stays at -1 and the assertion after the loop stops the
        // test.
        float leftAt = -1.0f, time = 0.0f;
        // The packed box's centre stands about 0.7 above the floor (0.6 and the skins) once it lies there.
        float lastY = 0.0f;
        bool groundedWhenLeaving = false;
        for (int i = 0; i < 180 && leftAt < 0.0f; ++i) {
            // The touch flag is read before the step, because the machine can answer a contact
            // only in the frame after it. The velocity is then checked after that step.
            const bool wasUp = (gear->m_pCharacter->m_touchingFlags & kTouching_Up) != 0;
            // The height is also taken before the step. Once the state has changed the machine may
            // use its unpacked shape, whose centre can't be compared with the packed box's.
            lastY = gear->m_pCharacter->GetPosition().y;
            Frames(1);
            time += 1.0f / 60.0f;
            if (gear->GetState() != G::kStateThrown) {
                leftAt = time;
                // The resting height of about 0.7 plus a little slack. A machine that unpacked in
                // mid-air would have a higher last position.
                groundedWhenLeaving = lastY < 0.72f;
                break;
            }
            if (wasUp) {
                touchedCeiling = true;
                EXPECT_LE(gear->m_pCharacter->m_velocity.y, 0.0f) << "ceiling " << ceiling;
            }
        }
        // Without a ceiling no upward touch may be seen, and with one it must be, which proves
        // that the velocity check in the loop really ran for those two rows.
        EXPECT_EQ(touchedCeiling, ceiling > 0.0f) << "ceiling " << ceiling;
        ASSERT_GT(leftAt, 0.0f) << "ceiling " << ceiling;
        EXPECT_GE(leftAt, 0.1f) << "ceiling " << ceiling;
        EXPECT_TRUE(groundedWhenLeaving) << "ceiling " << ceiling << " y " << lastY << " t " << leftAt;
        Frames(2);
        EXPECT_EQ(gear->GetState(), G::kStateParked);
        // Unpacking swaps the collision shape: the unpacked fixture becomes the primary one, and a
        // zero mask makes the packed one collide with nothing.
        EXPECT_EQ(gear->m_pCharacter->m_primaryShape.Get(), gear->m_unpackedFixture);
        EXPECT_EQ(qzFixtureGetFilter(gear->m_packedFixture).m_maskBits, 0u);
    }
}

TEST_F(TinkerOstrelGearTest, TheRatchetColumnTakesOneBarPiecePerLengthAndNeverMoreThanSeven) {
    G* gear = Driven();
    // The rows fit one piece for each full 1.6 of lift and one more for the rest, with sixteen
    // frames to a piece. A lift of 5.0 is three full lengths and 0.2 over, an eighth of a length,
    // so 4 pieces with the last on frame 2. At exactly 1.6 a second piece appears on frame 0.
    // Asking for 12 is cut to kMaxLift, where the count stays at 7 and the last piece shows frame
    // 15.
    const struct {
        float asked, lift;
        uint32_t pieces;
        uint32_t lastFrame;
    } rows[] = {{0.8f, 0.8f, 1, 8}, {1.6f, 1.6f, 2, 0}, {5.0f, 5.0f, 4, 2}, {9.6f, 9.6f, 7, 0}, {12.0f, G::kMaxLift, 7, 15}};
    for (const auto& row : rows) {
        gear->RaiseRatchet(row.asked, 0.05f);
        // The raise takes 0.05 s, three frames, so six leave room for it to finish.
        Frames(6);
        ASSERT_NEAR(gear->Lift(), row.lift, 1e-4f) << "asked " << row.asked;
        EXPECT_EQ(gear->m_segmentCount, row.pieces) << "h " << row.lift;
        EXPECT_EQ(VisibleSegments(gear), int32_t(row.pieces)) << "h " << row.lift;
        // The last visible piece is at index pieces - 1. It alone shows the part length, through
        // its animation frame.
        EXPECT_EQ(gear->m_ratchetSegments[row.pieces - 1]->GetFrameIndex(), row.lastFrame) << "h " << row.lift;
        EXPECT_TRUE(gear->m_pTopAnim->m_visible);
        EXPECT_EQ(gear->m_ratchetCore.GetAttackMask(), 1u);
        EXPECT_EQ(gear->m_pRatchetBody->GetCategoryBits(), 0x10004u);
        // A half extent is half the lift. The strike box must match closely, while the physics
        // body is allowed 0.01 of difference.
        EXPECT_NEAR(gear->m_pRatchetBox->m_halfExtents.y, row.lift * 0.5f, 1e-4f);
        EXPECT_NEAR(gear->m_pRatchetBody->GetHalfExtents().y, row.lift * 0.5f, 0.01f) << "the column's body grows too";
    }

    // Lowered to 0: the top, the pieces, the body and the strike all go in the frame the lift arrives.
    gear->RaiseRatchet(0.0f, 0.5f);
    // Shows that at least one frame with the column still up was seen. Without it the checks
    // inside the wait could be skipped and the test would still pass.
    bool sawUp = false;
    ASSERT_TRUE(RunUntil([&] {
        if (gear->Lift() > 0.0f) {
            sawUp = true;
            EXPECT_TRUE(gear->m_pTopAnim->m_visible);
            EXPECT_EQ(gear->m_ratchetCore.GetAttackMask(), 1u);
        }
        return gear->Lift() == 0.0f;
    }, 60));
    EXPECT_TRUE(sawUp);
    EXPECT_FALSE(gear->m_pTopAnim->m_visible);
    EXPECT_EQ(VisibleSegments(gear), 0);
    EXPECT_EQ(gear->m_ratchetCore.GetAttackMask(), 0u);
    EXPECT_EQ(gear->m_pRatchetBody->GetCategoryBits(), 0u);
    // The outline keeps a sliver of height instead of turning inside out.
    EXPECT_EQ(gear->m_ratchetBoxSize, qzVec3(0.4f, 0.0f, 5.0f));
    EXPECT_GT(gear->m_pRatchetBody->GetHalfExtents().y, 0.0f);
}

TEST_F(TinkerOstrelGearTest, TheMachineStrikesOnlyWithTheBossAndNeverTakesDamage) {
    // Without a live boss it keeps its own switch and facing.
    G* alone = Driven();
    // The machine looks to the live boss through this static pointer, so the first part of the
    // test holds only while no boss exists.
    ASSERT_EQ(B::s_pInstance, nullptr);
    EXPECT_EQ(alone->m_bodyCore.m_pAttackShape->m_bActive, 1);
    EXPECT_TRUE(alone->IsFacingRight());

    B* boss = Boss();  // faces left, its attack off
    // Both the boss's facing and its attack switch now differ from the machine's, which faces
    // right with its attack on. Any copying therefore shows up in the checks below.
    boss->m_combat.SetAttackActive(false);
    for (int32_t state : {G::kStateDriven, G::kStateOpened}) {
        alone->RequestState(state);
        Frames(2);
        EXPECT_EQ(alone->m_bodyCore.m_pAttackShape->m_bActive, 0) << "state " << state;
        EXPECT_TRUE(alone->IsFacingLeft()) << "state " << state;
    }
    boss->m_combat.SetAttackActive(true);
    Frames(1);
    EXPECT_EQ(alone->m_bodyCore.m_pAttackShape->m_bActive, 1);
    EXPECT_EQ(alone->m_bodyCore.m_pAttackShape->m_hitInfo.attackId, boss->m_combat.m_pAttackShape->m_hitInfo.attackId)
        << "one strike between them within the re-hit time";

    HitInfo hit;
    hit.desc.damage = 3.0f;
    hit.desc.attackKind = 2;
    // Damage is held off in two ways: the response flags are 0, and AdjustDamage brings the amount
    // from 3 down to 0. The health is checked to still be 5.
    EXPECT_EQ(alone->GetHitResponse(hit), 0u);
    alone->AdjustDamage(hit);
    EXPECT_EQ(hit.desc.damage, 0.0f);
    EXPECT_EQ(alone->m_bodyCore.m_health, 5.0f);

    // OnDamaged drives a parked machine; a driven one asks for nothing.
    alone->RequestState(G::kStateParked);
    Frames(1);
    alone->OnDamaged(hit);
    // Read before the next frame, while the request is still waiting to be carried out.
    EXPECT_EQ(alone->m_stateMachine.m_requestedState, G::kStateDriven);
    Frames(1);
    // The flag is compared with its own earlier value, so the test shows that the second hit
    // changes nothing without relying on what the flag holds between requests.
    const uint8_t pending = alone->m_stateMachine.m_requestPending;
    alone->OnDamaged(hit);
    EXPECT_EQ(alone->m_stateMachine.m_requestPending, pending);
    Frames(1);
    EXPECT_EQ(alone->GetState(), G::kStateDriven);
}

// ---- The war-machine act ----

TEST_F(TinkerOstrelGearTest, TheActThrowsOutTheMachineAndTheTinkerRidesItsSeat) {
    B* boss = Riding();
    G* gear = boss->MobileGear();
    ASSERT_NE(gear, nullptr);
    EXPECT_EQ(gear->GetState(), G::kStateDriven);
    EXPECT_TRUE(boss->m_riding);
    EXPECT_EQ(boss->m_pBody->GetMaskBits(), 0u) << "its body collides with nothing while it rides";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDrive; }, 60));
    // Half a second of driving, so that the machine has picked up speed before the rider's place
    // and the velocity are measured.
    Frames(30);
    // The rider's expected place is the machine's rider position plus the boss's own ride offset.
    // The 0.6 margin leaves room for movement while the machine drives.
    const qzVec3 seat = gear->GetRiderPosition() + qzVec3(boss->m_rideOffset.x, boss->m_rideOffset.y, 0.0f);
    EXPECT_NEAR(boss->GetPosition().x, seat.x, 0.6f);
    EXPECT_NEAR(boss->GetPosition().y, seat.y, 0.6f);
    EXPECT_GT(std::fabs(gear->VelocityX()), 1.0f) << "the boss drives it";
}

TEST_F(TinkerOstrelGearTest, TheBoomerangWaitsForItsCooldownAndAVolleyHoldsItOff) {
    B* boss = Riding();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDrive; }, 60));
    boss->m_volleyTimer = 0.0f;
    // Half a second is 30 frames. After 20 frames no wrench may exist, and the wait that follows
    // allows 30 more, which takes it past the end of the cooldown.
    boss->m_wrenchCooldown = 0.5f;
    qzEntityRef::Set(&boss->m_wrench, nullptr);
    Frames(20);
    EXPECT_EQ(boss->Wrench(), nullptr) << "the cooldown has not run out";
    ASSERT_TRUE(RunUntil([&] { return boss->Wrench() != nullptr; }, 30));

    // A volley holds the boomerang back, and leaves a 2.5 s cooldown.
    qzEntityRef::Set(&boss->m_wrench, nullptr);
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.2f;  // low: the volley never waits
    // Both raises are marked as done. Otherwise health at 20 % could start a ratchet raise in the
    // middle of the volley.
    boss->m_ratchetAt70 = boss->m_ratchetAt30 = true;
    boss->m_volleyCount = 0;
    // Shorter than one frame of about 0.0167 s, so the volley's first step comes due in the very
    // next frame. A count of 0 means a volley has begun, and a negative one means none is running.
    boss->m_volleyTimer = 0.01f;
    Frames(2);
    // The cooldown is set far out of reach for as long as the volley lasts, and the volley's end
    // replaces it with the real 2.5 s.
    EXPECT_EQ(boss->m_wrenchCooldown, 1000.0f);
    ASSERT_TRUE(RunUntil([&] { return boss->m_volleyCount < 0; }, 600));
    EXPECT_EQ(boss->m_wrenchCooldown, 2.5f);
    EXPECT_EQ(boss->m_volleyCharge, 1.0f) << "at 35 % or below the next volley comes sooner";
}

TEST_F(TinkerOstrelGearTest, AVolleyWaitsAtEachGroupWhileTheMachineDrivesFastUnlessTheBossIsLow) {
    // Counts 0 and 3 are the starts of groups and are the ones that can be held; count 1 is inside
    // a group and runs on at any speed in these rows. Speed 8 holds a volley and 3 does not, and
    // -6 shows that direction doesn't matter. Health of 0.3 lifts the hold, while 0.31 does not.
    const struct {
        float ratio, vx;
        int32_t count;
        bool runs;
    } rows[] = {{0.8f, 8.0f, 0, false}, {0.8f, 8.0f, 3, false}, {0.8f, 8.0f, 1, true},
                {0.8f, 3.0f, 0, true},  {0.3f, 8.0f, 0, true},  {0.31f, -6.0f, 3, false}};
    B* boss = Riding();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDrive; }, 60));
    G* gear = boss->MobileGear();
    for (const auto& row : rows) {
        qzEntityRef::Set(&boss->m_wrench, nullptr);
        boss->m_combat.m_health = boss->m_combat.m_maxHealth * row.ratio;
        gear->SetVelocityX(row.vx);
        boss->m_volleyCount = row.count;
        // The update is called once by hand. A running volley takes a frame off the timer, and a
        // held one leaves it at exactly 0.3, too long for anything to come due in this step.
        boss->m_volleyTimer = 0.3f;
        boss->UpdateWrenchVolley();
        EXPECT_EQ(boss->m_volleyTimer < 0.3f, row.runs) << "ratio " << row.ratio << ", vx " << row.vx << ", wrench " << row.count;
    }
}

TEST_F(TinkerOstrelGearTest, ADrivingVolleyStartsBelowNinetyAndBetweenSixtyAndNinetyOnlyWhileSlow) {
    // At 95 % no volley starts even at rest. At 85 % it starts when standing but not at speed 9,
    // and at 50 % the speed no longer matters.
    const struct {
        float ratio, vx;
        bool starts;
    } rows[] = {{0.95f, 0.0f, false}, {0.85f, 0.0f, true}, {0.85f, 9.0f, false}, {0.5f, 9.0f, true}};
    B* boss = Riding();
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDrive; }, 60));
    G* gear = boss->MobileGear();
    for (const auto& row : rows) {
        // With both raises marked as done and the wrench cooldown far off, a volley is the one
        // attack left to start, so a positive charge can be read as its start.
        boss->m_ratchetAt70 = boss->m_ratchetAt30 = true;
        boss->m_combat.m_health = boss->m_combat.m_maxHealth * row.ratio;
        boss->m_volleyCount = -1;
        boss->m_volleyTimer = 0.0f;
        boss->m_volleyCharge = 0.0f;
        qzEntityRef::Set(&boss->m_wrench, nullptr);
        boss->m_wrenchCooldown = 100.0f;
        // Facing the hero, who stands to the left.
        boss->FaceLeft();
        // The boss faces left, so a forward speed is negative. The rows give it as a plain forward
        // speed.
        gear->SetVelocityX(-row.vx);
        boss->m_driveStep = 2;  // braking: no step flips the facing first
        boss->UpdateDrive();
        EXPECT_EQ(boss->m_volleyCharge > 0.0f, row.starts) << "ratio " << row.ratio << ", speed " << row.vx;
    }
}

TEST_F(TinkerOstrelGearTest, TheRaisesAtSeventyAndThirtyComeOnceEachAndOneHitCanTriggerBoth) {
    // A single hit from full health to 25 % sets both marks. Reaching 30 % also prepares a volley,
    // with count 0 and half a second on the timer, while passing 70 % alone leaves the count at
    // -1. The last row shows that exactly 30 % is enough.
    const struct {
        float from, to;
        bool at70, at30;
        float volleyTimer;
        int32_t volleyCount;
    } rows[] = {{1.0f, 0.65f, true, false, 0.0f, -1}, {1.0f, 0.25f, true, true, 0.5f, 0}, {0.65f, 0.3f, false, true, 0.5f, 0}};
    for (const auto& row : rows) {
        Arena();
        B* boss = Riding();
        // Stands in for the earlier hits: a boss that starts its row below 70 % has already used
        // up that raise.
        boss->m_ratchetAt70 = row.from < 0.7f;
        boss->m_combat.m_health = boss->m_combat.m_maxHealth * row.to;
        HitInfo hit;
        // The hit is empty and the health was lowered beforehand, so the raise follows from the
        // boss's health at that moment and not from the damage in the hit.
        boss->OnDamaged(hit);
        EXPECT_EQ(boss->m_ratchetAt70, true) << row.from << " -> " << row.to;
        EXPECT_EQ(boss->m_ratchetAt30, row.at30) << row.from << " -> " << row.to;
        EXPECT_EQ(boss->m_volleyTimer, row.volleyTimer) << row.from << " -> " << row.to;
        EXPECT_EQ(boss->m_volleyCount, row.volleyCount) << row.from << " -> " << row.to;
        Frames(1);
        EXPECT_EQ(boss->GetState(), B::kStateRatchetUp);
        // Once raised, a further hit at the same health raises nothing.
        boss->RequestState(B::kStateDrive);
        Frames(1);
        boss->OnDamaged(hit);
        Frames(1);
        EXPECT_EQ(boss->GetState(), B::kStateDrive) << row.from << " -> " << row.to;
    }
}

TEST_F(TinkerOstrelGearTest, TheRaisedTinkerDrivesOffUntilHitThenChargesIntoAWallAndLowersTheColumn) {
    B* boss = Riding();
    G* gear = boss->MobileGear();
    boss->m_combat.m_health = boss->m_combat.m_maxHealth * 0.65f;
    HitInfo hit;
    boss->OnDamaged(hit);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDriveOff; }, 120));
    // The raise for this attack goes to 9.6, the height of six full bar lengths of 1.6.
    EXPECT_NEAR(gear->Lift(), 9.6f, 1e-3f);
    // The raise at 70 % is already used, so this second hit starts no new one and instead ends the
    // drive away from the hero.
    boss->OnDamaged(hit);
    Frames(1);
    EXPECT_EQ(boss->GetState(), B::kStateRatchetCharge) << "a hit ends the drive at once";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCrash; }, 300)) << "the charge meets a wall";
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDrive; }, 180));
    // The column may still be on its way down when driving resumes, so the test asks only that it
    // is lower than at its full height.
    EXPECT_LT(gear->Lift(), 9.6f) << "lowering since 1.5 s into the crash";
}

}  // namespace tinker_ostrel_gear_test

namespace tinker_ostrel_gear_test {

// The travelling arena's machinery, driven directly a frame at a time.
class TinkerOstrelArenaTest : public TinkerOstrelGearTest {
protected:
    static constexpr float kStep = 1.0f / 60.0f;
    B* Still() {
        B* boss = Boss();
        // No frame has run for this boss yet, so the step and the view box that the directly
        // called methods read are filled in by hand.
        boss->m_frameDt = kStep;
        boss->m_arenaBox = m_camera->GetViewRect();
        return boss;
    }
    // The tests rely on the list being in laying order, with the first block at the front and the
    // newest at the back.
    std::vector<TinkerOstrelArenaFloor*> Blocks() const { return Live<TinkerOstrelArenaFloor>(); }
};

TEST_F(TinkerOstrelArenaTest, FloorBlocksFollowThePhaseTable) {
    B* boss = Still();
    boss->m_nextFloorX = 30.0f;
    // Sixteen blocks are two rounds of a pattern that repeats every eight.
    for (int32_t i = 0; i < 16; ++i) boss->LayFloorBlock();
    const std::vector<TinkerOstrelArenaFloor*> blocks = Blocks();
    ASSERT_EQ(blocks.size(), 16u);
    EXPECT_EQ(blocks[0]->m_rowsAbove, 2) << "the first block";
    // The gap is measured to the following block, so the loop ends one short of the last. Blocks
    // 3, 5, 11 and 13 touch their neighbour, and the others leave at least 3.2. Blocks 3, 7 and 11
    // are the tall ones with five rows.
    for (size_t i = 0; i + 1 < blocks.size(); ++i) {
        const float gap = blocks[i + 1]->m_leftEdge.x - blocks[i]->m_rightEdge.x;
        const bool flush = i % 8 == 3 || i % 8 == 5;
        if (flush) {
            EXPECT_NEAR(gap, 0.0f, 1e-3f) << "block " << i;
        } else {
            EXPECT_GE(gap, 3.2f - 1e-3f) << "block " << i;
        }
        if (i % 4 == 3) {
            EXPECT_EQ(blocks[i]->m_rowsAbove, 5) << "block " << i;
        }
        EXPECT_LE(blocks[i]->m_columns, 4) << "block " << i;
    }
    // Every phase's first block is low.
    for (int32_t phase = 1; phase <= 4; ++phase) {
        B* other = Still();
        other->m_variantPhase = phase;
        // Each phase starts at its own place, from 200 to 800, so its block lies apart from the
        // rest and can be recognised by its left edge.
        other->m_nextFloorX = 200.0f * float(phase);
        other->LayFloorBlock();
        EXPECT_EQ(Blocks().back()->m_rowsAbove, 2) << "phase " << phase;
        EXPECT_EQ(Blocks().back()->m_leftEdge.x, 200.0f * float(phase));
    }
}

TEST_F(TinkerOstrelArenaTest, TheTravelLaysOneBlockAheadOrTwoWhenTheViewOutranTheFloor) {
    B* boss = Still();
    const float viewRight = boss->m_arenaBox.m_centre.x + boss->m_arenaBox.m_halfExtents.x;
    boss->SetArenaSpeed(-7.0f);
    ASSERT_EQ(Blocks().size(), 1u) << "the first block is due at once";
    // The block goes 8 beyond the view's right edge, plus the distance covered in this one frame.
    // With that edge at 20 and a speed of 7, this is 20 + 8 + 0.117.
    EXPECT_NEAR(Blocks()[0]->m_leftEdge.x, viewRight + 8.0f + 7.0f * kStep, 1e-3f);
    boss->SetArenaSpeed(-7.0f);
    EXPECT_EQ(Blocks().size(), 1u) << "the next waits for its gap";
    // Makes the next block due while its place is still 4 inside the view. That block alone
    // wouldn't cover the space ahead, so the same call lays a second one and the total goes from 1
    // to 3.
    boss->m_floorDistance = boss->m_floorGap;
    boss->m_nextFloorX = viewRight - 4.0f;
    boss->SetArenaSpeed(-7.0f);
    EXPECT_EQ(Blocks().size(), 3u);
    for (tqEnv* env : {m_env.get()}) EXPECT_EQ(env->m_scrollVelocity, qzVec3(-7.0f, 0.0f, 0.0f));
}

TEST_F(TinkerOstrelArenaTest, AfterAThousandUnitsTheLevelShiftsBackAndTheBossKeepsUp) {
    B* boss = Still();
    boss->AddArenaWalls(tqEnv::kWall_Left, 0.0f, 500.0f, 0.0f);
    qzPhysicsCharacter* wall = boss->m_arenaWalls[0];
    ASSERT_NE(wall, nullptr);
    // A frame's travel goes to the wall as velocity; with no step it is placed.
    boss->SetArenaSpeed(-6.0f);
    // The arena's speed of -6 reaches the wall with the opposite sign, because the wall has to
    // keep up with the travelling view.
    EXPECT_FLOAT_EQ(wall->m_extraVelocity.x, 6.0f);
    wall->m_extraVelocity = qzVec3();
    const float wallX = wall->GetPosition().x;
    // With a step of 0 there is no travel to turn into velocity, so the wall gets none and stays
    // where it was.
    boss->m_frameDt = 0.0f;
    boss->SetArenaSpeed(-6.0f);
    EXPECT_EQ(wall->m_extraVelocity.x, 0.0f);
    EXPECT_EQ(wall->GetPosition().x, wallX);
    boss->m_frameDt = kStep;

    boss->m_frameHome = qzVec3(50.0f, 2.0f, 0.0f);
    boss->m_machineTarget = qzVec3(60.0f, 9.0f, 0.0f);
    boss->m_nextFloorX = 70.0f;
    // Just over the 1000 at which the level is moved back. The shift is 900, and the distance
    // counter starts again from 0.
    boss->m_scrollOdometer = 1000.5f;
    boss->SetArenaSpeed(-6.0f);
    EXPECT_EQ(m_env->m_worldShift, qzVec3(-900.0f, 0.0f, 0.0f));
    EXPECT_EQ(boss->m_scrollOdometer, 0.0f);
    // Taken after the shift has been asked for but before the frame that applies it. SetArenaSpeed
    // may itself move some of these values, so they can't be read any earlier.
    const float home = boss->m_frameHome.x, wallBefore = wall->GetPosition().x, bossX = boss->GetPosition().x;
    const float floorX = boss->m_nextFloorX;
    Frames(1);
    // Values that may also move during the frame get a margin of 0.5. Those that are only shifted
    // must match closely: the target goes from 60 to -840.
    EXPECT_NEAR(boss->m_frameHome.x, home - 900.0f, 0.5f);
    EXPECT_NEAR(boss->m_machineTarget.x, 60.0f - 900.0f, 1e-3f);
    EXPECT_NEAR(boss->m_nextFloorX, floorX - 900.0f, 1e-3f);
    EXPECT_NEAR(wall->GetPosition().x, wallBefore - 900.0f, 0.5f);
    EXPECT_NEAR(boss->GetPosition().x, bossX - 900.0f, 0.5f);
}

TEST_F(TinkerOstrelArenaTest, ASwoopWithItsDropDivesBelowTheTargetThenRisesBackEasingIn) {
    B* boss = Still();
    G* gear = Machine(qzVec3(0.0f, 10.0f, 0.0f));
    // UpdateHover moves the machine that the boss refers to, so a machine made by the test has to
    // be attached first.
    qzEntityRef::Set(&boss->m_mobileGear, gear);
    boss->StartHover();
    boss->m_machineFrom = qzVec3(0.0f, 10.0f, 0.0f);
    boss->m_machineTarget = qzVec3(10.0f, 10.0f, 0.0f);
    // Both tweens run from 0 to 1 and act as fractions of the way from m_machineFrom to
    // m_machineTarget. The vertical one is shorter, 0.72 s against 1.8 s, so the dive is over
    // while the sideways swoop goes on. The type code is the curve times four plus the easing
    // direction.
    for (auto [tween, duration] : {std::make_pair(&boss->m_swoopTweenX, 1.8f), std::make_pair(&boss->m_swoopTweenY, 0.72f)}) {
        tween->m_start = 0.0f;
        tween->m_change = 1.0f;
        tween->Init(qzTween::kQuad * 4 + qzTween::kOut, duration);
    }
    boss->m_swoopDrop = true;
    float lowest = 100.0f;
    int32_t frames = 0;
    // The drop flag is cleared when the dive reaches its end, so the frame count gives the dive's
    // length. The limit of 120 keeps a dive that never ends from hanging the test.
    while (boss->m_swoopDrop && frames < 120) {
        boss->UpdateHover();
        lowest = std::min(lowest, gear->m_pCharacter->GetPosition().y);
        ++frames;
    }
    EXPECT_NEAR(lowest, 10.0f - 9.6f, 0.45f) << "down to 9.6 below, give or take the bob";
    EXPECT_NEAR(float(frames) / 60.0f, 0.72f, 0.03f);
    // Half way up the rise has covered a quarter: it eases in.
    for (int32_t i = 0; i < 22; ++i) boss->UpdateHover();
    // After 22 of about 43 frames an eased-in rise has covered some 26 % of 9.6 and stands near
    // 2.9. The limit is about 3.7, while an even rise would already be near 5.3.
    EXPECT_LT(gear->m_pCharacter->GetPosition().y, 0.4f + 0.3f * 9.6f + 0.45f);
    for (int32_t i = 0; i < 22; ++i) boss->UpdateHover();
    EXPECT_NEAR(gear->m_pCharacter->GetPosition().y, 10.0f, 0.45f) << "back at the hover height after 0.72 s";
}

TEST_F(TinkerOstrelArenaTest, TheArenaRampsThenCruisesAndEachPhaseBrakesBurstsAndSettles) {
    // The crowned hero's arena cruises half a unit slower in every phase.
    for (const auto& [campaign, slower] : {std::make_pair(2u, 0.0f), std::make_pair(3u, 0.5f)}) {
        SCOPED_TRACE(::testing::Message() << "campaign " << campaign);
        Campaign(campaign);
        B* boss = Still();
        boss->m_speedFrom = 0.0f;
        boss->m_speedTo = -7.0f;
        boss->m_speedTween.m_start = 0.0f;
        boss->m_speedTween.m_change = 1.0f;
        boss->m_speedTween.Init(qzTween::kLinear, 4.0f);
        const auto run = [&](float seconds) {
            // Adding 0.5 rounds to the nearest whole frame, so a product just under a whole number
            // doesn't lose one. For 2 s that gives 120 frames.
            for (int32_t i = 0; i < int32_t(seconds * 60.0f + 0.5f); ++i) boss->UpdateArenaRun();
            return boss->m_arenaSpeed;
        };
        EXPECT_NEAR(run(2.0f), -3.5f, 0.1f) << "half way up the 4 s ramp";
        EXPECT_NEAR(run(2.0f), -7.0f, 0.1f);
        // Once the ramp has reached -7, the arena eases by itself to the cruise speed of the
        // phase, -5.5 or, for the slower campaign, -5.0.
        EXPECT_NEAR(run(3.1f), -5.5f + slower, 0.1f) << "settled at phase 0's cruise";
        EXPECT_NEAR(run(2.0f), -5.5f + slower, 0.1f) << "and stays there";

        // Health falls from 60 % to 20 % between the last two rows, so the phase goes straight
        // from 2 to 4.
        const struct {
            float health;
            int32_t phase;
            float cruise;
        } rows[] = {{0.85f, 1, -6.0f}, {0.6f, 2, -6.5f}, {0.2f, 4, -7.0f}};
        boss->m_machineAct = boss->m_fightRunning = true;
        for (const auto& row : rows) {
            boss->m_combat.m_health = boss->m_combat.m_maxHealth * row.health;
            // The phase is checked once for each row. After that, repeated calls of UpdateArenaRun
            // carry the speed through braking to -0.5, the burst at -10 and the new cruise.
            boss->CheckArenaPhase();
            EXPECT_EQ(boss->m_variantPhase, row.phase);
            EXPECT_NEAR(run(1.25f), -0.5f, 0.1f) << "braked, phase " << row.phase;
            EXPECT_NEAR(run(1.05f), -10.0f, 0.1f) << "the burst (eased in, a frame behind), phase " << row.phase;
            EXPECT_NEAR(run(3.05f), row.cruise + slower, 0.1f) << "settled, phase " << row.phase;
            EXPECT_TRUE(boss->m_swoopDrop) << "the war machine swoops";
        }
        // Fast in an odd phase, hits carry the extra flag.
        boss->m_variantPhase = 1;
        boss->m_arenaSpeed = -6.0f;
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = 2;
        EXPECT_NE(boss->GetHitResponse(hit) & 0x100000u, 0u);
        // The boss is removed before the next campaign's pass makes its own.
        boss->Kill();
        Frames(1);
    }
}

TEST_F(TinkerOstrelArenaTest, InTheArenaBattleTheMachineFiresOnlyWhileTheArenaRunsFasterThanFive) {
    // The limit itself counts as fast enough: nothing is fired at 4.9, but at exactly 5.0 the
    // machine shoots.
    const struct {
        float speed;
        bool fires;
    } rows[] = {{-4.9f, false}, {-5.0f, true}, {-6.5f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "speed " << row.speed);
        B* boss = Still();
        boss->m_machineAct = boss->m_fightRunning = true;
        boss->m_variantPhase = 3;
        boss->RequestState(B::kStateArenaBattle);
        Frames(1);
        // Held at the row's speed: in an odd phase a finished tween toward a cruise is never restarted.
        boss->m_speedFrom = boss->m_speedTo = row.speed;
        // The room isn't loaded again between rows, so shots left from an earlier one are counted
        // first and taken off the later total.
        const size_t before = Live<TinkerOstrelGearMissile>().size() + Live<TinkerOstrelPlatformMissile>().size();
        Frames(60 * 4);
        EXPECT_NEAR(boss->m_arenaSpeed, row.speed, 1e-4f);
        const size_t shots = Live<TinkerOstrelGearMissile>().size() + Live<TinkerOstrelPlatformMissile>().size() - before;
        EXPECT_EQ(shots > 0, row.fires) << shots << " shots";
        boss->Kill();
        Frames(1);
    }
}

TEST_F(TinkerOstrelArenaTest, ARetryStartsAtTheArenaSkipsThePlatterAndRestoresHealthAfterOneSecond) {
    // The first row is a first attempt and the second a retry. A retry has no platter, a shorter
    // swoop of 1.4 s instead of 2.25 s, and its health back after 1 s instead of 2 s.
    const struct {
        float secondAct;
        float swoop, healthAt;
        size_t platters;
    } rows[] = {{0.0f, 2.25f, 2.0f, 1}, {1.0f, 1.4f, 1.0f, 0}};
    for (const auto& row : rows) {
        Arena();
        AddBossPlayer(qzVec3(-12.0f, kStand, 0.0f));
        qzSpawnPoint* point = MakeKeyedPoint({});
        point->m_objectValues[B::kRecordSecondAct] = row.secondAct;
        auto* boss = new B(m_env.get(), point, qzVec3(4.0f, kStand, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        // Only the first attempt begins with a machine already in the fight. On a retry the test
        // attaches none, and the boss still has to reach the arena.
        if (row.secondAct < 1.0f) {
            G* gear = Machine(qzVec3(8.0f, 1.4f, 0.0f));
            qzEntityRef::Set(&boss->m_mobileGear, gear);
        }
        boss->m_combat.m_health = 0.0f;
        boss->RequestState(B::kStateSecondAct);
        Frames(2);
        EXPECT_EQ(Live<Platter>().size(), row.platters) << "second act " << row.secondAct;
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateArenaRise; }, 600)) << "second act " << row.secondAct;
        EXPECT_EQ(boss->m_swoopTweenX.m_duration, row.swoop);
        EXPECT_TRUE(boss->m_nonLethal);
        HitInfo lethal;
        lethal.desc.damage = 100.0f;
        lethal.desc.attackKind = 2;
        // A killing blow is reported while the health is still 0, and the non-lethal flag has to
        // keep the boss in its rising state.
        boss->OnKilled(lethal);
        Frames(1);
        EXPECT_EQ(boss->GetState(), B::kStateArenaRise) << "no death before the health returns";
        EXPECT_EQ(boss->m_combat.m_health, 0.0f);
        // The boss has already spent one frame in the state when the wait returns. For a refill at
        // 1 s that leaves about 59 frames. The health must still be 0 after about 57 and full four
        // frames later.
        const float entered = 1.0f / 60.0f;
        Frames(int32_t((row.healthAt - entered) * 60.0f) - 2);
        EXPECT_EQ(boss->m_combat.m_health, 0.0f) << "second act " << row.secondAct;
        Frames(4);
        EXPECT_EQ(boss->m_combat.m_health, B::kMachineHealth) << "second act " << row.secondAct;
        EXPECT_FALSE(boss->m_nonLethal);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateArenaBattle; }, 600));
        // By the time the battle starts, the spawn point's record says that the second act was
        // reached. A boss made later from the same point would begin as in the second row.
        EXPECT_EQ(point->m_objectValues[B::kRecordSecondAct], 1.0f);
        EXPECT_LT(boss->m_arenaSpeed, 0.0f) << "the arena travels";
    }
}

// The arena's travel in a world of several environments: the world's own stage, a second stage and an
// environment of another kind beside the boss's stage. The world outlives the boss's stage, which goes first.
class TinkerOstrelArenaWorldTest : public TinkerOstrelArenaTest {
protected:
    void SetUp() override {
        TinkerOstrelArenaTest::SetUp();
        // The world is built after the boss's stage from the base set-up, which is why the room is
        // loaded a second time at the end.
        m_world = std::make_unique<tqWorld>(nullptr, 0);
        m_secondStage = new tqEnv(0);
        m_world->AddEnv(m_secondStage);
        // A plain qzEnv is not a tqEnv, so the travel has to pass over it while it goes through
        // the world's environments.
        m_world->AddEnv(new qzEnv());
        // Built again after the world's environments, the boss's stage is the current one.
        Arena();
    }
    void TearDown() override {
        // The base goes first because the boss's stage must be gone before the world. After the
        // reset m_secondStage no longer points to a live stage.
        TinkerOstrelArenaTest::TearDown();
        m_world.reset();
    }
    std::unique_ptr<tqWorld> m_world;
    tqEnv* m_secondStage = nullptr;
};

TEST_F(TinkerOstrelArenaWorldTest, TheScrollValuesReachEveryStageEnvironmentOfTheWorld) {
    const struct {
        const char* name;
        tqEnv* env;
    } rows[] = {{"the boss's own stage", m_env.get()}, {"the world's stage", m_world->m_pEnv}, {"a second stage", m_secondStage}};
    for (const auto& row : rows) {
        ASSERT_NE(row.env, nullptr) << row.name;
        // The values are checked to be zero beforehand, so that what is found after the boss has
        // set its speed can only have come from this run.
        EXPECT_EQ(row.env->m_scrollFlags, 0u) << row.name;
        EXPECT_EQ(row.env->m_scrollVelocity, qzVec3()) << row.name;
    }
    B* boss = Still();
    boss->RequestState(B::kStateArenaStart);
    Frames(1);
    ASSERT_EQ(boss->GetState(), B::kStateArenaStart);
    boss->SetArenaSpeed(-6.5f);
    for (const auto& row : rows) {
        EXPECT_EQ(row.env->m_scrollFlags, 1u) << row.name;
        EXPECT_EQ(row.env->m_scrollVelocity, qzVec3(-6.5f, 0.0f, 0.0f)) << row.name;
    }
}

}  // namespace tinker_ostrel_gear_test
