/*
 * Drives the boss through its fight, defeat and cameo on a small stage built in memory, and checks
 * its states, bolts, hit responses and save flags. The fixture writes the asset banks, builds the
 * stage and adds the boss to the root entity; a test then either steps frames until a state is
 * reached or writes the boss's members and calls one decision method directly. A state request
 * stays pending until an update takes it, so the direct tests read the request while the stepped
 * ones read the state. Save records, session records, light colours and options are shared by the
 * whole process, so tests set the values they depend on beforehand.
 */
#include "bosses/ZubazBoss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/ZubazWhip.h"
#include "combat/FollowPositionComponent.h"
#include "combat/Projectile.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzTowerHubBanks.h"
#include "fixture/qzZubazBanks.h"
#include "media/ControllerLight.h"
#include "objects/GemSpawn.h"
#include "objects/TowerWindow.h"
#include "objects/TreasurePickup.h"
#include "player/Player.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "support/qzUnlockWatch.h"
#include "towns/MirrorAcolyteNPC.h"
#include "qzNotificationQueue.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

namespace zubaz_boss_test {

using B = ZubazBoss;
// The body's centre stands 1.6 above its feet.
const qzVec3 kHome(6.0f, 1.65f, 0.0f);
// The two x values mirror each other about 0, and the marker tests use this: from any point at x
// 12 or beyond, neither marker is ahead of a boss facing right, and both are 8 from x 0.
const qzVec3 kMarkerLeft(-8.0f, 16.0f, 0.0f), kMarkerRight(8.0f, 16.0f, 0.0f);

// Holds what the tests share: a stage that can be rebuilt in the middle of a test, ways to get a
// boss with or without its fight running, and readers for its bolts and its next state.
class ZubazBossTest : public BossFixture {
protected:
    // The banks are written before the stage is built and before any boss exists. Tests that need
    // other conditions change them afterwards and call Arena again.
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::ZubazBanks()) WriteBank(bank.first.c_str(), bank.second);
        WriteBank(fixture::kDemoGemsBank, fixture::DemoGemsBank());
        // The save record outlives a single test. A leftover intro bit would make the next boss
        // skip its intro, so the flags start at zero.
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = 0;
        Campaign(0);
        Arena();
    }
    // One 40 x 24 room from (-20, 0) on a floor at y 0, walled at its sides, the whip markers high on both sides.
    void Arena(bool markers = true) {
        // Some tests call this once per table row, so the traces and players kept for the previous
        // stage are dropped before a new stage replaces it.
        m_traces.clear();
        m_players.clear();
        fixture::LevelDesc desc;
        if (markers) {
            // Each point carries the name the boss looks for, so kMarkerPoints[0] goes with the
            // left marker and [1] with the right one. Without them a test can watch ordinary hops
            // with no whip jump in the way.
            desc.namedPoints = {enemy_fixture::Node(0, kMarkerLeft.x, kMarkerLeft.y, {}, B::kMarkerPoints[0]),
                                enemy_fixture::Node(0, kMarkerRight.x, kMarkerRight.y, {}, B::kMarkerPoints[1])};
        }
        // The room spans x -20 to 20, but the walls below reach in to -18.4 and 18.4, which leaves
        // 36.8 of open floor.
        fixture::LevelRectDesc room = enemy_fixture::Solid(-20.0f, 0.0f, 20.0f, 24.0f);
        room.roomId = 1;
        desc.layers = {{"collision_hard1", 0x1, 0x2,
                        {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f), enemy_fixture::Solid(-44.0f, -4.0f, -18.4f, 40.0f),
                         enemy_fixture::Solid(18.4f, -4.0f, 44.0f, 40.0f)}},
                       {"cameraRooms", 0, 0x4, {room}}};
        BuildStage(desc, qzVec3(0.0f, 12.0f, 0.0f));
        m_env->m_culling = 0;
    }
    // Each call adds one more boss to the current stage and leaves it in its starting state. The
    // root entity holds it, so the pointer is of no use after the stage is rebuilt.
    B* Build(const qzVec3& at = kHome) {
        auto* boss = new B(m_env.get(), nullptr, at);
        qzEntity::AddChild(m_env->GetRootEntity(), boss);
        return boss;
    }
    // A boss in its fight, standing at home, its first run's timer long.
    B* Fighting() {
        // The fight start is requested directly, which passes over the waiting, charge and music
        // states. Two frames let the request be taken and the boss move on.
        B* boss = Build();
        boss->RequestState(B::kStateFightStart);
        Frames(2);
        // A run whose timer has ended makes the boss hop even when the hero is far off. At 100 s
        // it cannot end within a test, unless the test sets the timer itself.
        boss->m_actionTimer = 100.0f;
        return boss;
    }
    // The hit always pushes toward +x and does 1 damage. The height goes into the origin, since
    // one kind of hit is judged by how far above the boss it comes from.
    static HitInfo Hit(int32_t kind, float y) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.origin = qzVec3(0.0f, y, 0.0f);
        return hit;
    }
    std::vector<Projectile*> Bolts() const { return Live<Projectile>(); }
    // Bolts returns a vector of its own, so removing the bolts from the stage does not disturb
    // this loop.
    void ClearBolts() {
        for (Projectile* bolt : Bolts()) bolt->DetachAndDelete();
    }
    // The state the boss asks for next, or its state when it asks for none.
    static int32_t Next(const B* boss) {
        // A pending request outranks the current state, because a method called between frames can
        // only leave a request. With none pending, the state itself is the answer, which lets a
        // test also check that nothing was asked for.
        return boss->m_stateMachine.m_requestPending ? boss->m_stateMachine.m_requestedState : boss->GetState();
    }
};

// The second boss is built after the two-player flag is raised, so the two bosses on the stage
// differ only in that flag.
TEST_F(ZubazBossTest, HealthIsTwentyOrFortyInMultiplayer) {
    EXPECT_FLOAT_EQ(Build()->m_combat.m_maxHealth, B::kHealth);
    m_env->m_bTwoPlayer = 1;
    EXPECT_FLOAT_EQ(Build()->m_combat.m_maxHealth, B::kMultiplayerHealth);
}

// The fight music shows the bar at its intro rate value; the fight start moves that value to 1.0 and leaves the bar's
// fill speed alone.
TEST_F(ZubazBossTest, TheFightStartSetsTheBossBarsRateValue) {
    AddBossPlayer(qzVec3(-6.0f, 0.05f, 0.0f));
    B* boss = Build();
    boss->RequestState(B::kStateFightMusic);
    // The condition stays false through both the music and the fight start state, and turns true
    // in the first state after them.
    ExpectBarRateFromIntroToFight([&] { return boss->GetState() != B::kStateFightMusic && boss->GetState() != B::kStateFightStart; });
}

// The rows write the state straight into the state machine and run no frames, so no entering or
// leaving code interferes and only the response is tested. Kind 12 gets its own response even in
// the power-up and while hits are ignored. Kind 4 is turned away on the run and idling but not in
// the strike or a jump. Kind 19 is also judged by height: 3.1 above the boss's centre gets
// through, 3.25 does not.
TEST_F(ZubazBossTest, HitsAreBlockedByStateKindAndHeight) {
    B* boss = Fighting();
    const float y = boss->GetPosition().y;
    const struct {
        const char* what;
        int32_t state;
        int32_t kind;
        float aboveOrigin;
        bool combatFlag;
        uint32_t response;  // 0: the Enemy rules answer (a damaging hit)
    } rows[] = {
        {"the power-up", B::kStatePowerUp, 2, 0.0f, false, B::kPowerUpResponse},
        {"defeated", B::kStateDown, 5, 0.0f, false, B::kPowerUpResponse},
        {"its lightning in the power-up", B::kStatePowerUp, 12, 0.0f, false, B::kLightningResponse},
        {"its lightning", B::kStateWhipStrike, 12, 0.0f, false, B::kLightningResponse},
        {"its lightning while dying", B::kStateDying, 12, 0.0f, true, B::kLightningResponse},
        {"kind 4 on the run", B::kStateRun, 4, 0.0f, false, B::kLowKindResponse},
        {"kind 4 idling", B::kStateIdle, 4, 0.0f, false, B::kLowKindResponse},
        {"kind 4 in the strike", B::kStateWhipStrike, 4, 0.0f, false, 0},
        {"kind 4 in a jump", B::kStateJump, 4, 0.0f, false, 0},
        {"kind 19 high on the run", B::kStateRun, 19, 3.25f, false, B::kHighKindResponse},
        {"kind 19 high idling", B::kStateIdle, 19, 3.3f, false, B::kHighKindResponse},
        {"kind 19 low on the run", B::kStateRun, 19, 3.1f, false, 0},
        {"kind 19 high in a fall", B::kStateFall, 19, 3.25f, false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        boss->m_stateMachine.m_state = row.state;
        // Raised only in the dying row, to show that the boss answers its own lightning before the
        // ignore flag has a say.
        boss->m_combat.m_bIgnoreHits = row.combatFlag ? 1 : 0;
        const uint32_t response = boss->GetHitResponse(Hit(row.kind, y + row.aboveOrigin));
        if (row.response) {
            EXPECT_EQ(response, row.response);
        } else {
            // The base class is asked with the same hit in the same state. The second check is
            // needed because two zero answers would also be equal, though the hit would then do
            // nothing.
            EXPECT_EQ(response, boss->Enemy::GetHitResponse(Hit(row.kind, y + row.aboveOrigin)));
            EXPECT_NE(response, 0u);
        }
    }
}

// The half is inclusive: 10.5 of 20 asks for nothing, 10 of 20 does. A maximum of 0 asks as well,
// whatever the health. The lightning timer doubles as the powered mark: -1 means not yet powered,
// and any value above 0, even 0.0001, stops a second power-up.
TEST_F(ZubazBossTest, ItPowersUpOnceAtHalfHealthOrWithNoMaximum) {
    B* boss = Fighting();
    const struct {
        const char* what;
        float health, max, lightning;
        bool asks;
    } rows[] = {
        {"above half", 10.5f, 20.0f, -1.0f, false},
        {"at half", 10.0f, 20.0f, -1.0f, true},
        {"no maximum", 5.0f, 0.0f, -1.0f, true},
        {"already powered", 1.0f, 20.0f, 0.0001f, false},
        {"already powered, lightning counting", 1.0f, 20.0f, 1.5f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // No frame runs between rows, so nothing takes the request away. Left standing, the one
        // from the row at half health would show up in the rows after it.
        boss->m_stateMachine.m_requestPending = 0;
        boss->m_combat.m_health = row.health;
        boss->m_combat.m_maxHealth = row.max;
        boss->m_lightningTimer = row.lightning;
        boss->TryPowerUp();
        EXPECT_EQ(Next(boss) == B::kStatePowerUp, row.asks);
    }
}

// The boss faces left, so a negative x offset is in front. The reach ends between 6.4 and 6.5, and
// the height allowed is lopsided: 2.4 below the boss still counts, 1.7 above does not. Types 152
// and 195 are dodged, 151 is not.
TEST_F(ZubazBossTest, OnlyAShotInFrontAndCloseMakesItJump) {
    B* boss = Fighting();
    boss->FaceLeft();
    const qzVec3 at = boss->GetPosition();
    const struct {
        const char* what;
        uint32_t type;
        qzVec3 offset;
        bool jumps;
    } rows[] = {
        {"in front", 152, qzVec3(-3.0f, 0.0f, 0.0f), true},
        {"a bomb in front, low", 195, qzVec3(-6.4f, -2.4f, 0.0f), true},
        {"behind", 152, qzVec3(3.0f, 0.0f, 0.0f), false},
        {"too far", 152, qzVec3(-6.5f, 0.0f, 0.0f), false},
        {"too high", 152, qzVec3(-3.0f, 1.7f, 0.0f), false},
        {"not a dodged type", 151, qzVec3(-3.0f, 0.0f, 0.0f), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A bare entity is enough for a shot, because the dodge is decided from an object's type
        // and position, with no projectile behaviour involved.
        auto* shot = new qzEntity(m_env.get(), nullptr);
        shot->m_objectType = row.type;
        shot->SetPosition(at + row.offset);
        qzEntity::AddChild(m_env->GetRootEntity(), shot);
        boss->m_stateMachine.m_requestPending = 0;
        EXPECT_EQ(boss->TryDodge(), row.jumps);
        if (row.jumps) {
            // The return value, the jump mode and the request have to agree: the jump state reads
            // the mode to know which jump to make.
            EXPECT_EQ(boss->m_jumpMode, B::kJumpDodge);
            EXPECT_EQ(Next(boss), B::kStateJump);
        }
        // Taken away at once, or a shot in front would still be there to set off the rows that
        // expect no jump.
        shot->DetachAndDelete();
    }
}

// Ahead and near are measured along x alone. From x -12 facing right the markers are 4 and 20
// ahead, so marker 1 wins. In the tie both stand 4 ahead, and marker 2 is picked although it hangs
// 4 higher. With neither ahead, the boss's own position stops counting: from x 10 the marker at -2
// beats the one at 5, as it is closer to 0.
TEST_F(ZubazBossTest, TheMarkerPickedFollowsFacingDistanceAndTheLastPivot) {
    B* boss = Fighting();
    const struct {
        const char* what;
        qzVec3 one, two;
        float x;
        bool left;
        qzVec3 pivot;
        int32_t picked;  // 0 marker 1, 1 marker 2
    } rows[] = {
        {"both ahead: the nearer", kMarkerLeft, kMarkerRight, -12.0f, false, qzVec3(), 0},
        {"both ahead, a tie: marker 2", qzVec3(4.0f, 16.0f, 0.0f), qzVec3(4.0f, 20.0f, 0.0f), 0.0f, false, qzVec3(), 1},
        {"only marker 1 ahead", kMarkerLeft, kMarkerRight, 0.0f, true, qzVec3(), 0},
        {"only marker 2 ahead", kMarkerLeft, kMarkerRight, 0.0f, false, qzVec3(), 1},
        {"neither ahead, no swing yet: the one nearer x 0", qzVec3(-2.0f, 16.0f, 0.0f), qzVec3(5.0f, 16.0f, 0.0f), 10.0f,
         false, qzVec3(), 0},
        {"neither ahead, no swing yet, a tie: marker 1", kMarkerLeft, kMarkerRight, 12.0f, false, qzVec3(), 0},
        {"neither ahead: the nearer to the last pivot", kMarkerLeft, kMarkerRight, 12.0f, false, kMarkerRight, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        boss->SetPosition(qzVec3(row.x, kHome.y, 0.0f));
        if (row.left) boss->FaceLeft();
        else boss->FaceRight();
        // A zero pivot means that no swing has happened yet. The comparison then runs from x 0,
        // which is where the last two rows part: the same markers and position give marker 1 with
        // a zero pivot and marker 2 with the right one.
        boss->m_pivot = row.pivot;
        boss->m_whipMarkers[0] = row.one;
        boss->m_whipMarkers[1] = row.two;
        const qzVec3 picked = boss->PickWhipMarker();
        const qzVec3& expected = row.picked == 0 ? row.one : row.two;
        EXPECT_EQ(picked.x, expected.x);
        EXPECT_EQ(picked.y, expected.y);
    }
}

// Both ends of the range belong to it: 8.0 and 9.6 ahead jump, 7.9 and 9.7 do not. In the last row
// the boss stands at x -8.5, so a marker at the origin would be 8.5 ahead and in range; it is
// refused because the zero vector stands for a marker the stage lacks.
TEST_F(ZubazBossTest, AWhipJumpNeedsAMarkerEightToNinePointSixAheadAndNeverTheZeroVector) {
    B* boss = Fighting();
    const struct {
        const char* what;
        qzVec3 marker;
        float x;
        bool jumps;
    } rows[] = {
        {"8.0 ahead", qzVec3(8.0f, 16.0f, 0.0f), 0.0f, true},
        {"9.6 ahead", qzVec3(9.6f, 16.0f, 0.0f), 0.0f, true},
        {"7.9 ahead", qzVec3(7.9f, 16.0f, 0.0f), 0.0f, false},
        {"9.7 ahead", qzVec3(9.7f, 16.0f, 0.0f), 0.0f, false},
        {"a missing marker at 8.5", qzVec3(), -8.5f, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        boss->m_stateMachine.m_requestPending = 0;
        // A mode other than the whip's is put in first, so the last check can tell a mode set by
        // this call from one left by the row before.
        boss->m_jumpMode = B::kJumpBack;
        boss->SetPosition(qzVec3(row.x, kHome.y, 0.0f));
        boss->FaceRight();
        boss->m_whipMarkers[0] = row.marker;
        // Both slots get the same point, so it makes no difference which of the two the boss
        // picks.
        boss->m_whipMarkers[1] = row.marker;
        boss->TryWhipJump();
        EXPECT_EQ(Next(boss) == B::kStateJump, row.jumps);
        EXPECT_EQ(boss->m_jumpMode == B::kJumpWhip, row.jumps);
    }
}

// The number of visible segments follows the distance from hand to anchor: 2.0 shows segments 1 to
// 4, 4.7 shows 1 to 10, and the swing radius shows 1 to 11. Segment 0 stays hidden throughout. The
// flip depends on height alone, and an anchor level with the hand is already treated as below it.
TEST_F(ZubazBossTest, TheWhipShowsItsSegmentsByLengthAndFlipsBelowTheHand) {
    B* boss = Build(qzVec3(0.0f, 0.05f, 0.0f));
    boss->FaceRight();
    ZubazWhip* whip = boss->m_whip;
    whip->Request(ZubazWhip::kStateShown);
    // The whip is updated by itself while the boss stands still, so the hand position worked out
    // next holds for all the rows. This first update takes the request to show it.
    whip->Update(1.0f / 60.0f);
    const qzVec3 hand = boss->GetPosition() + whip->m_handOffset;
    const struct {
        const char* what;
        qzVec3 anchor;
        uint32_t shown;  // segments 1 to shown - 1 are visible
        float scaleY;
    } rows[] = {
        {"at the swing radius", hand + qzVec3(0.0f, B::kSwingRadius, 0.0f), 12, 1.0f},
        {"2.0 long", hand + qzVec3(0.0f, 2.0f, 0.0f), 5, 1.0f},
        {"4.7 long", hand + qzVec3(4.7f, 0.1f, 0.0f), 11, 1.0f},
        {"level with the hand counts as below", hand + qzVec3(-6.0f, 0.0f, 0.0f), 12, -1.0f},
        {"below the hand", hand + qzVec3(1.0f, -7.0f, 0.0f), 12, -1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The anchor is put at the hand's own depth, so the length of the rope comes from x and y
        // only. The update then moves it to the whip's drawing depth, which is checked below.
        whip->m_anchor = qzVec3(row.anchor.x, row.anchor.y, whip->m_handOffset.z + boss->GetPosition().z);
        whip->Update(1.0f / 60.0f);
        for (uint32_t i = 0; i < ZubazWhip::kSegmentCount; ++i) {
            // The upper bound is exclusive, so a row with 12 expects segment 11 to be the last one
            // visible. The scale is checked on the hidden segments too.
            EXPECT_EQ(whip->m_segments[i]->m_visible != 0, i > 0 && i < row.shown) << "segment " << i;
            EXPECT_EQ(whip->m_segments[i]->m_scale.y, row.scaleY);
        }
        EXPECT_EQ(whip->m_anchor.z, ZubazWhip::kDepth);
        EXPECT_TRUE(whip->m_hook->m_visible);
    }
}

// The swing is cut short by a request from outside and not by its own release, so the clean-up has
// to come from leaving the state, whatever the reason.
TEST_F(ZubazBossTest, LeavingTheSwingHidesTheWhipAndRestoresWeightAndCollisions) {
    AddBossPlayer(qzVec3(-14.0f, 0.05f, 0.0f));
    B* boss = Fighting();
    boss->SetPosition(qzVec3(6.0f, 10.0f, 0.0f));
    // From x 6 facing right only the right marker is ahead, 2 away, which settles the pivot
    // checked below.
    boss->FaceRight();
    boss->RequestState(B::kStateWhipGrab);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSwing; }, 60));
    EXPECT_EQ(boss->m_pivot.x, kMarkerRight.x);
    EXPECT_EQ(boss->m_whip->GetState(), ZubazWhip::kStateShown);
    EXPECT_EQ(boss->m_grabCount, 1);
    boss->RequestState(B::kStateRun);
    Frames(1);
    EXPECT_EQ(boss->m_whip->GetState(), ZubazWhip::kStateHidden);
    // The zeroed anchor shows that the whip has let go of its point, and not merely been hidden
    // with the old one kept.
    EXPECT_EQ(boss->m_whip->m_anchor.x, 0.0f);
    EXPECT_EQ(boss->m_whip->m_anchor.y, 0.0f);
    EXPECT_FALSE(boss->m_whip->m_hook->m_visible);
    uint32_t category = 0, mask = 0;
    boss->m_pBody->GetFilter(category, mask);
    EXPECT_EQ(mask, B::kSwingEndMask);
}

// Three parts on one boss: a full swing that ends in the drop attack, a third grab that leads
// straight to another, and single swing updates with the counters set by hand.
TEST_F(ZubazBossTest, TheSwingLetsGoOnlyAfterTwoSequenceChangesAndEveryThirdGrabGrabsAgain) {
    AddBossPlayer(qzVec3(-14.0f, 0.05f, 0.0f));
    B* boss = Fighting();
    boss->SetPosition(qzVec3(6.0f, 10.0f, 0.0f));
    boss->FaceRight();
    enemy_fixture::StateTrace& trace = Trace(boss);
    boss->RequestState(B::kStateWhipGrab);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSnapRise; }, 60 * 10));
    // The count is only bounded from below, since the swing may have to pass more turning points
    // before one falls on the side the boss faces.
    EXPECT_GE(boss->m_swingCount, 2);
    EXPECT_EQ(boss->m_grabCount, 1);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateSnapRise; }, 60 * 3));
    EXPECT_EQ(boss->GetState(), B::kStateDropAttack);

    // The third grab: out of the rise the boss grabs again at once, its count starting over.
    boss->m_grabCount = 2;
    // The drop has taken the boss away from the marker, so it is put back where the grab worked
    // the first time. The count of 2 set above becomes 3 with this grab.
    boss->SetPosition(qzVec3(6.0f, 10.0f, 0.0f));
    boss->RequestState(B::kStateWhipGrab);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSnapRise; }, 60 * 10));
    EXPECT_EQ(boss->m_grabCount, 3);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateSnapRise; }, 60 * 3));
    EXPECT_EQ(boss->GetState(), B::kStateWhipGrab);
    EXPECT_EQ(boss->m_grabCount, 0);
    (void)trace;

    // At a turning point on the side it faces the boss lets go only once the swing has changed its sequence twice.
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateSwing; }, 60));
    // The boss is in the swing state here and no frame runs in the loop, so each call to
    // UpdateSwing is judged alone. Even the release asked for on the second pass is only read as a
    // request.
    for (uint8_t changes : {uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE(int(changes));
        boss->m_stateMachine.m_requestPending = 0;
        boss->m_grabCount = 1;
        boss->m_swingCount = changes;
        boss->m_swingDir = 1.0f;
        boss->m_swingSpeed = 1.0f;
        boss->FaceLeft();
        // The rope leans well past 40 degrees with the pivot up to the right.
        boss->SetPosition(boss->m_pivot + qzVec3(-6.0f, -4.0f, 0.0f));
        // The rope goes 6 across and 4 up, about 56 degrees from the vertical. Moving in direction
        // 1 the swing is past its limit and turns to -1; with one change counted the boss stays on
        // the rope, with two it asks for the rise.
        boss->UpdateSwing();
        EXPECT_EQ(Next(boss) == B::kStateSnapRise, changes >= 2);
        EXPECT_EQ(boss->m_swingDir, -1.0f) << "it turns either way";
    }
}

// The hero stands 24 to the left of the boss, most of the width of the floor, and the rise still
// ends in the drop attack.
TEST_F(ZubazBossTest, AHeroFarLeftOfTheRisingBossStillDrawsTheDrop) {
    AddBossPlayer(qzVec3(-16.0f, 0.05f, 0.0f));
    B* boss = Fighting();
    boss->SetPosition(qzVec3(8.0f, 10.0f, 0.0f));
    boss->RequestState(B::kStateSnapRise);
    Frames(1);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateSnapRise; }, 60 * 3));
    EXPECT_EQ(boss->GetState(), B::kStateDropAttack);
    // Whatever was fired earlier is cleared away, so the count after the landing is the landing's
    // own.
    ClearBolts();
    ASSERT_TRUE(RunUntil([&] { return boss->Showing("dropLand"); }, 60 * 3));
    const std::vector<Projectile*> bolts = Bolts();
    ASSERT_EQ(bolts.size(), 2u) << "the landing's two ground bolts, unpowered from the start";
    // The lifetime tells the two sorts of ground bolt apart: these start at about 45 s, while
    // those of the power-up last 0.1 s.
    EXPECT_GT(bolts[0]->m_lifetime, 44.9f);
}

// In the first mode a hero 9.0 away brings a backward hop and one 9.4 away a forward hop. At 15
// the boss runs on until its timer is out, then hops forward. In the second mode neither a hero at
// 4.0 nor an expired timer makes it hop.
TEST_F(ZubazBossTest, TheRunHopsByTheHerosDistanceAndTheSecondRunModeNeverHops) {
    const struct {
        const char* what;
        float heroDx;
        int32_t runMode;
        float timer;
        int32_t next;
        int32_t jumpMode;
    } rows[] = {
        {"within 9.2", 9.0f, 0, 100.0f, B::kStateJump, B::kJumpBack},
        {"9.2 to 9.6", 9.4f, 0, 100.0f, B::kStateJump, B::kJumpForward},
        {"far, the timer out", 15.0f, 0, 0.0f, B::kStateJump, B::kJumpForward},
        {"far", 15.0f, 0, 100.0f, B::kStateRun, B::kJumpBack},
        {"close, in the second mode", 4.0f, 1, 0.0f, B::kStateRun, B::kJumpBack},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The stage is rebuilt without markers, so any jump seen here comes from the hero's
        // distance or the timer and not from the whip.
        Arena(false);
        AddBossPlayer(kHome - qzVec3(row.heroDx, 0.0f, 0.0f));
        B* boss = Fighting();
        boss->m_runMode = row.runMode;
        boss->m_jumpMode = B::kJumpBack;
        boss->RequestState(B::kStateRun);
        Frames(1);
        // The timer is written after the run has been entered, so nothing done on entering can
        // replace the row's value.
        boss->m_actionTimer = row.timer;
        boss->m_stateMachine.m_timeInState = 0.8f;
        // Both times are set, so the next frame steps on from 0.8 s and not from the first moments
        // of the run.
        boss->m_stateMachine.m_prevTimeInState = 0.8f;
        // The hero is placed, not stepped: the gap stays while the boss runs one frame.
        boss->SetPosition(kHome);
        Frames(1);
        EXPECT_EQ(boss->GetState(), row.next);
        EXPECT_EQ(boss->m_jumpMode, row.jumpMode);
    }
}

// A hero within reach decides first: at 10 the boss strikes although the hop was a backward one.
// The hop's direction matters only when the hero is far, where forward leads to the run and
// backward to idling.
TEST_F(ZubazBossTest, LandingFromAHopStrikesNearAHeroElseRunsOrIdlesByTheHop) {
    const struct {
        const char* what;
        float heroDx;
        int32_t jumpMode;
        int32_t next;
    } rows[] = {
        {"near", 10.0f, B::kJumpBack, B::kStateWhipStrike},
        {"far after a forward hop", 30.0f, B::kJumpForward, B::kStateRun},
        {"far after a backward hop", 30.0f, B::kJumpBack, B::kStateIdle},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Arena(false);
        // With a distance of 30 the hero is placed at x -24, past the left wall's inner face at
        // -18.4. No spot between the walls is that far from home.
        AddBossPlayer(qzVec3(kHome.x - row.heroDx, kHome.y, 0.0f));
        B* boss = Fighting();
        // Starting 1.0 above home gives the boss a real fall, so the landing is what ends the
        // state.
        boss->SetPosition(kHome + qzVec3(0.0f, 1.0f, 0.0f));
        boss->m_jumpMode = row.jumpMode;
        boss->RequestState(B::kStateFall);
        Frames(1);
        ASSERT_TRUE(RunUntil([&] { return boss->GetState() != B::kStateFall; }, 60 * 2));
        EXPECT_EQ(boss->GetState(), row.next);
    }
}

// Three quiet seconds come first, since the timer of an unpowered boss is below zero and does not
// run. A tiny positive value then runs out within one frame, drops one bolt and starts again at 2
// s.
TEST_F(ZubazBossTest, NoLightningFallsBeforeThePowerUpNorOnceItIsDying) {
    B* boss = Fighting();
    ClearBolts();
    Frames(60 * 3);
    EXPECT_TRUE(Bolts().empty());
    boss->m_lightningTimer = 0.0001f;
    Frames(1);
    ASSERT_EQ(Bolts().size(), 1u);
    Projectile* bolt = Bolts().front();
    EXPECT_FLOAT_EQ(boss->m_lightningTimer, 2.0f);
    EXPECT_FLOAT_EQ(bolt->m_startVelocity.y, -64.0f);
    EXPECT_NE(bolt->FindComponent<FollowPositionComponent>(), nullptr) << "it keeps to the boss's x";
    // Dying: a bolt on its way still bursts on it, but no new one falls.
    ClearBolts();
    // Dying is represented by the flag alone; the state is still one of the fight. The timer is
    // again about to run out, so ten frames without a bolt show that the flag holds it back.
    boss->m_combat.m_bIgnoreHits = 1;
    boss->m_lightningTimer = 0.0001f;
    Frames(10);
    EXPECT_TRUE(Bolts().empty());
    HitInfo bolt12 = Hit(12, boss->GetPosition().y);
    EXPECT_EQ(boss->GetHitResponse(bolt12), B::kLightningResponse);
    // Asking for the response has no effect of its own here. The scatter comes from OnBlocked, so
    // the test makes both calls in the order of a real hit.
    boss->OnBlocked(bolt12);
    EXPECT_EQ(Bolts().size(), 4u) << "the scatter";
}

// Both states throw four bolts at the same speeds, 32 across and 28 up or down, but they last 30 s
// in the fight and 0.25 s in the power-up. The scatter also starts a fade that brings the
// controller lights back from black.
TEST_F(ZubazBossTest, TheScatterIsShortInThePowerUpAndItsLightFadesInFromBlack) {
    B* boss = Fighting();
    const uint32_t base = 0xff4080c0u;
    ControllerLight::SetDefault(base);
    for (int32_t state : {int32_t(B::kStateRun), int32_t(B::kStatePowerUp)}) {
        SCOPED_TRACE(state);
        ClearBolts();
        boss->m_stateMachine.m_state = state;
        boss->ScatterLightning();
        const std::vector<Projectile*> bolts = Bolts();
        ASSERT_EQ(bolts.size(), 4u);
        for (Projectile* bolt : bolts) {
            EXPECT_FLOAT_EQ(bolt->m_lifetime, state == B::kStatePowerUp ? 0.25f : 30.0f);
            EXPECT_FLOAT_EQ(std::fabs(bolt->m_startVelocity.x), 32.0f);
            EXPECT_FLOAT_EQ(std::fabs(bolt->m_startVelocity.y), 28.0f);
            EXPECT_EQ(bolt->m_transform.m_scale.y < 0.0f, bolt->m_startVelocity.y > 0.0f) << "rising bolts mirrored";
        }
    }
    EXPECT_FLOAT_EQ(boss->m_flashTimer, B::kFlashFade);
    EXPECT_EQ(B::FadedLight(base, 0.4f), 0xff000000u) << "black at the start";
    // Halfway through the 0.4 s each colour channel is halved, 40 to 20, 80 to 40 and c0 to 60 in
    // hex, while the top byte stays ff.
    EXPECT_EQ(B::FadedLight(base, 0.2f), 0xff204060u);
    // The loop left the power-up state written in by hand. The boss goes back to the run before
    // frames are stepped, so the power-up itself does not play.
    boss->m_stateMachine.m_state = B::kStateRun;
    ControllerLight::SetAll(0xff000000u);
    // 30 frames are half a second, longer than the fade. The lights were set to black just before,
    // so finding the default colour proves that the boss wrote it.
    Frames(30);
    EXPECT_LE(boss->m_flashTimer, 0.0f);
    EXPECT_EQ(ControllerLight::GetChannelColour(0), base) << "every light back on the default";
}

// The whole power-up is played once for each value of the screen effect option. The option changes
// the time between flashes, 0.1 s or 0.2 s, but not the number of bolts.
TEST_F(ZubazBossTest, ThePowerUpDropsSixPoweredGroundBoltPairsAndFlashesAtTheOptionsRate) {
    for (uint32_t reduced : {0u, 1u}) {
        SCOPED_TRACE(reduced);
        const uint32_t saved = SaveData::GetGlobalBlock().uScreenEffectType;
        SaveData::GetGlobalBlock().uScreenEffectType = reduced;
        Arena();
        AddBossPlayer(qzVec3(-10.0f, 0.05f, 0.0f));
        B* boss = Fighting();
        // 10 of 20 is exactly half, so the next frame starts the power-up without a hit being
        // needed.
        boss->m_combat.m_health = 10.0f;
        ClearBolts();
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStatePowerUp) << "at half health";
        EXPECT_EQ(boss->GetHitResponse(Hit(2, 1.0f)), B::kPowerUpResponse);
        uint8_t phase = boss->m_flashPhase;
        float firstChange = -1.0f, secondChange = -1.0f;
        int32_t powered = 0;
        // Written into a bolt's descId once it has been counted. A bolt lives for several frames,
        // and without the mark it would be counted again on each of them.
        constexpr int32_t kCounted = -77;
        // The condition doubles as a probe: it runs after each frame to count bolts and time the
        // flashes, and ends the run once the state is left.
        ASSERT_TRUE(RunUntil([&] {
            // A powered bolt lives 0.1 s: one with more than 0.075 left was made this frame.
            for (Projectile* bolt : Bolts()) {
                // The speed of 34 across singles out the power-up's ground bolts; the scatter's
                // bolts travel at 32 and are passed over.
                if (std::fabs(bolt->m_startVelocity.x) != 34.0f || bolt->m_descId == kCounted) continue;
                bolt->m_descId = kCounted;
                EXPECT_LE(bolt->m_lifetime, 0.1f);
                ++powered;
            }
            if (boss->GetState() == B::kStatePowerUp && boss->m_flashPhase != phase) {
                phase = boss->m_flashPhase;
                const float t = boss->m_stateMachine.GetStateTime();
                // Phase changes up to 0.85 s are ignored. The first one after that and the next
                // are kept, so changes at 0.9 and 1.0 would give an interval of 0.1.
                if (t > 0.85f && firstChange < 0.0f) firstChange = t;
                else if (firstChange > 0.0f && secondChange < 0.0f) secondChange = t;
            }
            return boss->GetState() != B::kStatePowerUp;
        }, 60 * 6));
        EXPECT_EQ(powered, 12) << "six pairs";
        // The margin of 0.02 s is a little more than one frame, as a change can only be seen at
        // the end of a frame.
        EXPECT_NEAR(secondChange - firstChange, reduced ? 0.2f : 0.1f, 0.02f);
        EXPECT_GT(boss->m_lightningTimer, 0.0f) << "the lightning has started";
        SaveData::GetGlobalBlock().uScreenEffectType = saved;
    }
}

TEST_F(ZubazBossTest, ASecondVisitSkipsTheChargeAndLineAndAWonStagePaysNothing) {
    // The bit has to be in the record before the boss is built, because m_skipIntro is already
    // expected right after construction.
    SaveManager::Get()->GetActiveRecord().uDialogueFlags = B::kIntroSeenBit;
    AddBossPlayer(qzVec3(-10.0f, 0.05f, 0.0f));
    B* boss = Build();
    EXPECT_TRUE(boss->m_skipIntro);
    enemy_fixture::StateTrace& trace = Trace(boss);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateFightMusic; }, 60 * 5));
    EXPECT_FALSE(Talking());
    EXPECT_FALSE(boss->Showing("powerUpIntroCharge"));
    EXPECT_EQ(trace.From(B::kStateWaiting), (std::vector<int32_t>{B::kStateWaiting, B::kStateCharge, B::kStateFightMusic}));
    ASSERT_EQ(trace.times.size(), trace.states.size());
    // States and times run in parallel, so the entry after the charge holds the moment the charge
    // ended. If the charge were absent, the index would equal the size and the next assertion
    // would stop the test before reading past the end.
    const size_t charge = size_t(std::find(trace.states.begin(), trace.states.end(), B::kStateCharge) - trace.states.begin());
    ASSERT_LT(charge + 1, trace.times.size());
    EXPECT_NEAR(trace.times[charge + 1] - trace.times[charge], 1.0f, 0.05f) << "28 passes to 29 after 1.0 s";
}

// SetUp cleared the dialogue flags, so it is the stage mode and not the save record that skips the
// intro here. The new environment comes without a stage, so Arena builds one again.
TEST_F(ZubazBossTest, StageModeThreeSkipsTheIntroLine) {
    RebuildEnv(3);
    Arena();
    EXPECT_TRUE(Build()->m_skipIntro);
}

// The scene is played to its end with and without the acolyte. All six lines must be spoken and
// both save bits set in either case; the return of the hero's controls is checked only when the
// acolyte is there to do it.
TEST_F(ZubazBossTest, TheCameoHoldsTheHeroesFromTheBurstUntilTheAcolyteTakesTheSceneBack) {
    for (bool withAcolyte : {true, false}) {
        SCOPED_TRACE(withAcolyte ? "with the acolyte" : "without the acolyte");
        Arena();
        std::vector<TestDialogueRow> rows;
        for (const char* line : B::kCameoLines) rows.emplace_back(std::string("DEF_") + line);
        LoadDialogue(rows);
        // The first pass sets the intro and cameo bits, so they are cleared for the second to
        // start from the same point.
        SaveManager::Get()->GetActiveRecord().uDialogueFlags = 0;
        boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-6.0f, kHome.y, 0.0f));
        MirrorAcolyteNPC* acolyte = nullptr;
        if (withAcolyte) {
            acolyte = new MirrorAcolyteNPC(m_env.get(), nullptr, qzVec3(-12.0f, kHome.y, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), 0);
            acolyte->m_objectType = OBJECTTYPE_MIRROR_NPC;
            qzEntity::AddChild(m_env->GetRootEntity(), acolyte);
        }
        B* boss = Build(qzVec3(-2.0f, 10.0f, 0.0f));
        // The boss deletes itself at the end of the scene. The reference becomes null then, which
        // tells the loop when the plain pointer may no longer be used.
        qzEntityRef alive(boss);
        boss->RequestState(B::kStateHidden);
        Frames(1);
        bool inputDuringCameo = false, cameoByteSeen = false;
        int32_t lines = 0;
        for (int i = 0; i < 60 * 60 && alive.Get(); ++i) {
            // The state is read before the frame and the effects after it, so the checks below
            // concern a state that was already active when the frame began.
            const int32_t state = boss->GetState();
            Frames(1);
            if (!alive.Get()) break;
            // The comparison relies on the order of the state values: the burst and the states
            // numbered after it are those in which the hero must have no control.
            if (state >= B::kStateBurstIn && hero->InputOn()) inputDuringCameo = true;
            if (state == B::kStateWindowLanding) {
                EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f) << "the slow motion ends with the burst";
                if (acolyte && acolyte->m_cameo == 1) cameoByteSeen = true;
            }
            if (Talking()) {
                // Each line is skipped in the frame it is seen, so one frame of talking counts as
                // one line.
                ++lines;
                DialogueManager::Get().SkipToEnd();
            }
        }
        EXPECT_EQ(alive.Get(), nullptr) << "the boss removed itself";
        EXPECT_FALSE(inputDuringCameo);
        EXPECT_EQ(lines, 6);
        const uint32_t flags = SaveManager::Get()->GetActiveRecord().uDialogueFlags;
        EXPECT_EQ(flags & (B::kIntroSeenBit | B::kCameoSeenBit), B::kIntroSeenBit | B::kCameoSeenBit);
        if (withAcolyte) {
            EXPECT_TRUE(cameoByteSeen);
            EXPECT_EQ(acolyte->m_cameo, 0);
            EXPECT_EQ(acolyte->m_cameoDone, 1);
            EXPECT_TRUE(hero->InputOn()) << "given back by the acolyte";
        }
        DialogueManager::Get().Close();
        // Cleared so that the next pass loads its rows again for the stage it builds.
        m_dialogueLoaded = false;
    }
}

// The burst breaks the stage's windows, the first eight of them: a whole one shatters, a broken one is left as it
// is, and a ninth stays whole.
TEST_F(ZubazBossTest, TheBurstShattersTheFirstEightWindowsThatAreWhole) {
    // The windows need banks that SetUp does not write.
    for (const auto& [path, recipe] : fixture::HubProgressBanks()) WriteBank(path.c_str(), recipe);
    std::vector<TowerWindow*> windows;
    for (int i = 0; i < 9; ++i) {
        auto* window = new TowerWindow(m_env.get(), nullptr, qzVec3(-16.0f + 3.0f * float(i), 6.0f, 0.0f), 0);
        window->m_objectType = OBJECTTYPE_TOWER_WINDOW;
        qzEntity::AddChild(m_env->GetRootEntity(), window);
        window->Update(enemy_fixture::kStep);
        windows.push_back(window);
    }
    windows[1]->m_stateMachine.RequestState(TowerWindow::kStateBroken);
    // The update makes the window take the request, so it is already broken when the burst begins.
    // It still uses up one of the eight places: seven windows shatter and the ninth stays whole.
    windows[1]->Update(enemy_fixture::kStep);
    B* boss = Build(qzVec3(-2.0f, 10.0f, 0.0f));
    boss->RequestState(B::kStateBurstIn);
    Frames(1);
    ASSERT_EQ(boss->GetState(), B::kStateBurstIn);
    std::vector<int32_t> states;
    for (const TowerWindow* window : windows) states.push_back(window->m_stateMachine.GetState());
    constexpr int32_t kShatter = TowerWindow::kStateShattering;
    EXPECT_EQ(states, (std::vector<int32_t>{kShatter, TowerWindow::kStateBroken, kShatter, kShatter, kShatter, kShatter,
                                            kShatter, kShatter, TowerWindow::kStateWhole}));
}

// The cameo test sees the slow motion end in the normal course. Here the burst is interrupted
// after one frame, so the time scale must be put back by leaving the state.
TEST_F(ZubazBossTest, LeavingTheBurstEarlyEndsItsSlowMotion) {
    B* boss = Build(qzVec3(0.0f, 10.0f, 0.0f));
    boss->RequestState(B::kStateBurstIn);
    Frames(1);
    ASSERT_FLOAT_EQ(m_env->m_timeScale, 0.15f);
    boss->RequestState(B::kStateRun);
    Frames(1);
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
}

// The hit pushes toward +x in both passes, yet from x 10 the boss flies left and from -10 right.
// The side it stands on decides the flight, not the direction of the blow.
TEST_F(ZubazBossTest, BeatenItAlwaysFliesTowardTheCameraCentre) {
    for (float x : {10.0f, -10.0f}) {
        SCOPED_TRACE(x);
        Arena();
        B* boss = Fighting();
        boss->SetPosition(qzVec3(x, kHome.y, 0.0f));
        x < 0.0f ? boss->FaceLeft() : boss->FaceRight();
        HitInfo lethal = Hit(2, kHome.y);
        // 100 damage is far above the full health of 20, so this one hit takes the boss past the
        // power-up and into dying.
        lethal.desc.damage = 100.0f;
        boss->m_combat.ReceiveHit(0, lethal);
        Frames(1);
        ASSERT_EQ(boss->GetState(), B::kStateDying);
        EXPECT_EQ(boss->Velocity().x > 0.0f, x < 0.0f);
        EXPECT_EQ(boss->IsFacingLeft(), x < 0.0f) << "facing away from the centre";
        EXPECT_TRUE(boss->m_combat.GetStateFlag());
    }
}

// The gems start with a strike and not with the crying itself. A budget of eight drops is spent
// one each 0.2 s, and once it is gone a further strike only makes the boss shake.
TEST_F(ZubazBossTest, StruckWhileDownTheCryingBossDropsGemsForTwoSecondsEightTimesAtMost) {
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-4.0f, kHome.y, 0.0f));
    B* boss = Fighting();
    boss->RequestState(B::kStateCrying);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateDown; }, 60 * 3));
    Frames(60 * 3);
    EXPECT_EQ(GemMoney(), 0u) << "unstruck, it drops nothing";
    HitInfo strike = Hit(5, kHome.y);
    EXPECT_EQ(boss->GetHitResponse(strike), B::kPowerUpResponse);
    // The strike is answered as blocked and does no damage. This call is what sets the drops
    // going.
    boss->OnBlocked(strike);
    // The first drop goes to the boss's left (side -1), the second to its right.
    auto gems = [&] {
        std::vector<float> xs;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (dynamic_cast<TreasurePickup*>(child) && !child->IsDead()) xs.push_back(child->GetPosition().x);
        });
        return xs;
    };
    Frames(1);
    const std::vector<float> first = gems();
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(RunUntil([&] { return gems().size() > first.size(); }, 20));
    std::vector<float> second = gems();
    // New pickups come after the older ones in the list, so cutting off as many entries as the
    // first drop had leaves only the second drop. All of the first must then lie left of all of
    // the second.
    second.erase(second.begin(), second.begin() + std::ptrdiff_t(first.size()));
    EXPECT_LT(*std::max_element(first.begin(), first.end()), *std::min_element(second.begin(), second.end()));
    Frames(16);
    EXPECT_GT(GemMoney(), 0u);
    const uint8_t left = boss->m_gemDrops;
    // About 29 frames have passed since the strike, a little under half a second. Drops at 0, 0.2
    // and 0.4 s make three, and 8 less 3 leaves 5.
    EXPECT_EQ(left, 5) << "one drop each 0.2 s, the first at once";
    Frames(60 * 3);
    EXPECT_EQ(boss->m_gemDrops, 0) << "the rest within the 2 s";
    boss->OnBlocked(strike);
    Frames(60);
    EXPECT_EQ(boss->m_gemDrops, 0);
    EXPECT_FLOAT_EQ(boss->m_pAnim->m_speed, 2.0f) << "it still shakes";
    EXPECT_FALSE(m_env->m_bStageCompleteRequest);
    // The hero stood at x -4 all this time without ending the stage, so it is the move out of the
    // centre band that does it.
    hero->SetPosition(qzVec3(-19.0f, kHome.y, 0.0f));
    Frames(1);
    EXPECT_TRUE(m_env->m_bStageCompleteRequest) << "a hero leaving the centre band ends the stage";
}

// Beaten by the alchemist it waits, not crying, to be talked to (no other hero can); the talk's recruiting cue
// turns it under the two-step cover, and it stands recruited in its new look by the room's centre with the heroes
// beside it, then says its line, after which a hero leaving the centre band ends the stage.
TEST_F(ZubazBossTest, TheAlchemistTalksTheBeatenBossIntoJoiningHim) {
    // The first boss is met in the campaign set up by SetUp, where being down must not create a
    // talk. It is removed before the alchemist's campaign starts, so only one boss remains to
    // react to the cue.
    B* armoured = Fighting();
    armoured->RequestState(B::kStateDown);
    Frames(2);
    EXPECT_EQ(armoured->m_talk, nullptr) << "only the alchemist talks to it";
    armoured->DetachAndDelete();
    Frames(1);

    Campaign(1);
    // The middle row carries the cue that the boss waits for; the other two are plain lines.
    LoadDialogue({std::string("DEF_") + B::kTalkLine, {"DEF_Zubaz_Recruit", "Recruit"}, std::string("DEF_") + B::kTurnedLine});
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-4.0f, kHome.y, 0.0f));
    B* boss = Fighting();
    boss->RequestState(B::kStateDown);
    Frames(2);
    ASSERT_NE(boss->m_talk, nullptr);
    Frames(60);
    EXPECT_EQ(boss->GetState(), B::kStateDown) << "it waits to be talked to";
    EXPECT_FALSE(m_env->m_bStageCompleteRequest);
    // The talk is started by name instead of by walking the hero up to the boss, so the test
    // covers what the cue does and not how a hero opens the talk.
    ASSERT_TRUE(DialogueManager::Get().Start("Zubaz_Recruit", true));
    Frames(2);
    ASSERT_EQ(boss->GetState(), B::kStateRecruited);
    EXPECT_FALSE(hero->InputOn());
    DialogueManager::Get().SkipToEnd();
    int frames = 0;
    // The comma expression counts a frame each time the condition is tried, then gives the
    // comparison as its result.
    ASSERT_TRUE(RunUntil([&] { return ++frames, boss->GetState() == B::kStateTurned; }, 60 * 5));
    // The cover takes about two seconds, or 120 frames. The allowance of 2 matches the two frames
    // already run since the talk began.
    EXPECT_GE(frames, 2 * 60 - 2) << "turned once the cover has closed";
    EXPECT_TRUE(boss->m_pAnim->IsAnb(B::kRecruitedBank));
    // The boss stands 2 to the right of the centre facing left, and the hero is placed 2 to the
    // left of it, so the two end up 4 apart with the boss looking at the hero.
    EXPECT_NEAR(boss->GetPosition().x, boss->m_arenaCentre.x + 2.0f, 0.01f);
    EXPECT_TRUE(boss->IsFacingLeft());
    EXPECT_NE(SaveManager::Get()->GetActiveRecord().uDialogueFlags & B::kCameoSeenBit, 0u);
    ASSERT_TRUE(RunUntil([&] { return Talking(); }, 60 * 4)) << "its line";
    EXPECT_NEAR(hero->GetPosition().x, boss->m_arenaCentre.x - 2.0f, 0.01f) << "the heroes stand beside it";
    DialogueManager::Get().SkipToEnd();
    Frames(2);
    EXPECT_TRUE(hero->InputOn());
    EXPECT_FALSE(m_env->m_bStageCompleteRequest);
    hero->SetPosition(qzVec3(-19.0f, kHome.y, 0.0f));
    Frames(1);
    EXPECT_TRUE(m_env->m_bStageCompleteRequest);
}

TEST_F(ZubazBossTest, InStageModeThreeTheDefeatGoesOnWithoutItsLine) {
    RebuildEnv(3);
    Arena();
    // The defeat line is loaded, so the silence checked at the end comes from the stage mode and
    // not from a missing text.
    LoadDialogue({std::string("DEF_") + B::kDefeatLine});
    B* boss = Fighting();
    boss->m_victoryReady = true;
    boss->RequestState(B::kStateDefeatLine);
    ASSERT_TRUE(RunUntil([&] { return boss->GetState() == B::kStateCrying; }, 60 * 9));
    EXPECT_GE(boss->m_stateMachine.GetPreviousState(), B::kStateDefeatLine);
    EXPECT_FALSE(Talking());
}

// The boss reads an event byte of the first stage record when it is defeated. The byte holds 0 or
// 1, so it also serves as the expected number of unlocks; one, and not two, also shows that the
// second frame does not unlock it again.
TEST_F(ZubazBossTest, ADefeatByAGroundSparkUnlocksItsAchievement) {
    qzNotificationQueue* queue = qzNotificationQueue::Get();
    const uint8_t enabled = queue->m_enabled;
    // The queue is switched on for the test and put back to its former value at the end, since
    // other tests share it.
    queue->m_enabled = 1;
    for (uint8_t spark : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(spark));
        qzUnlockWatch watch(64);
        Arena();
        B* boss = Fighting();
        // Set after the stage is built and before the defeat is requested, so that the byte is in
        // place when the boss enters the state.
        SessionManager::Get()->m_stageRecords[0].m_eventBytes[2] = spark;
        boss->RequestState(B::kStateDefeatLine);
        Frames(2);
        const std::vector<uint32_t>& unlocked = qzUnlockWatch::Unlocked();
        EXPECT_EQ(std::count(unlocked.begin(), unlocked.end(), B::kGroundSparkAchievement), spark);
        // The session record outlives the stage, so the byte is cleared to keep this defeat from
        // counting elsewhere.
        SessionManager::Get()->m_stageRecords[0].m_eventBytes[2] = 0;
    }
    queue->m_enabled = enabled;
}

}  // namespace zubaz_boss_test
