/*
 * Checks the dragon whelp's three ways of flying, its fire and its answers to hits, and then the
 * rock it fires as an object of its own. Place loads a level with one whelp whose keys choose the
 * behaviour and type; a player is added afterwards where aiming needs one. The tests step frames
 * and watch positions, states and the rocks under the root entity, and some request a state
 * directly to reach one moment of the swoop. The swoop counter is static, so it carries over from
 * whelp to whelp and from test to test.
 */
#include "enemies/DragonWhelp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/FlamingRock.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"

namespace dragon_whelp_test {

// The banks are written in SetUp, before Place loads a level. A test may call Place several times;
// it then works with the newly returned whelp and leaves the earlier pointer alone.
class DragonWhelpTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoDragonWhelpBank, fixture::DemoDragonWhelpBank());
        WriteBank(fixture::kDemoDragonWhelpIceBank, fixture::DemoDragonWhelpIceBank());
        WriteBank(fixture::kDemoFlamingRockBank, fixture::DemoFlamingRockBank());
    }
    // A whelp placed at its node (x, y); the view shows x -20..20 and y -12..12.
    DragonWhelp* Place(float x, float y, std::vector<fixture::LevelPropertyDesc> keys = {}, bool left = false) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_DRAGON_WHELP, x, y, std::move(keys));
        node.spawnKind = 3;
        if (left) node.scaleX = -1.0f;
        LoadLevel({node});
        Frames(1);
        return Objects<DragonWhelp>(OBJECTTYPE_DRAGON_WHELP).at(0);
    }
    // Looks only at the root entity's direct children and skips dead ones, so a rock that is dying
    // but still listed does not count as a shot in flight.
    std::vector<FlamingRock*> Rocks() const {
        std::vector<FlamingRock*> out;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* rock = dynamic_cast<FlamingRock*>(child)) {
                if (!child->IsDead()) out.push_back(rock);
            }
        });
        return out;
    }
    // Puts a rock into the level without a whelp. The root entity's list holds it from here on, so
    // a test that lets it die asks IsListed before reading it again.
    FlamingRock* AddRock(const qzVec3& at, const qzVec3& velocity) {
        auto* rock = new FlamingRock(m_env.get(), at, velocity);
        qzEntity::AddChild(m_env->GetRootEntity(), rock);
        return rock;
    }
};

TEST_F(DragonWhelpTest, WithoutABehaviourItFliesStraightFromTheViewsLeftEdgeOrFromItsPlaceWhenFacingLeft) {
    DragonWhelp* right = Place(5.0f, 4.0f);
    EXPECT_EQ(right->m_behavior, DragonWhelp::kBehaviorStraight);
    // The default speed is 9 a second, or 0.15 in one frame, so 0.16 allows for that single step
    // and no more.
    const float start = right->GetPosition().x;
    // At most one frame has run: the whelp started at the left edge (target x 0 minus half of 40).
    EXPECT_NEAR(start, -20.0f, 0.16f);
    Frames(60);
    EXPECT_NEAR(right->GetPosition().x - start, 9.0f, 1e-3f);
    EXPECT_NEAR(right->GetPosition().y, 4.0f, 1e-4f);

    DragonWhelp* left = Place(5.0f, 4.0f, {{"VEL", "3"}}, true);
    // Facing left it starts at its node's x of 5, not at a view edge. VEL 3 gives 0.05 a frame,
    // just inside the 0.06.
    EXPECT_NEAR(left->GetPosition().x, 5.0f, 0.06f);
    const float leftStart = left->GetPosition().x;
    Frames(60);
    EXPECT_NEAR(left->GetPosition().x - leftStart, -3.0f, 1e-3f);
}

TEST_F(DragonWhelpTest, APatrolWhelpDrawsItsEllipseInFiveSecondsFacingItsWay) {
    DragonWhelp* whelp = Place(0.0f, 4.0f, {{"BEHAVIOR", "PATROL"}});
    const qzVec3 home = whelp->m_home;
    EXPECT_NEAR(home.x, 0.0f, 1e-4f);
    float minX = 99, maxX = -99, minY = 99, maxY = -99;
    bool facedLeft = false, facedRight = false;
    const qzVec3 first = whelp->GetPosition();
    qzVec3 previous = first;
    // 300 frames are the five seconds of one full loop, so the extremes cover the whole ellipse
    // and the last position must meet the first.
    for (int i = 0; i < 300; ++i) {
        Frames(1);
        const qzVec3 at = whelp->GetPosition();
        minX = std::min(minX, at.x), maxX = std::max(maxX, at.x);
        minY = std::min(minY, at.y), maxY = std::max(maxY, at.y);
        // Facing is compared with the step just taken. A frame without movement in x, as may occur
        // at the ends of the ellipse, is held to neither side.
        if (at.x < previous.x) {
            facedLeft = true;
            EXPECT_TRUE(whelp->IsFacingLeft()) << i;
        }
        if (at.x > previous.x) {
            facedRight = true;
            EXPECT_FALSE(whelp->IsFacingLeft()) << i;
        }
        previous = at;
    }
    // The full extents are 16 by 1.6, so the whelp swings 8 to each side of home and 0.8 above and
    // below it.
    EXPECT_NEAR(maxX - minX, 16.0f, 0.01f);
    EXPECT_NEAR(maxY - minY, 1.6f, 0.01f);
    EXPECT_NEAR((maxX + minX) * 0.5f, home.x, 0.01f);
    EXPECT_NEAR((maxY + minY) * 0.5f, home.y, 0.01f);
    // Five seconds later it is back where it was.
    EXPECT_NEAR(whelp->GetPosition().x, first.x, 0.01f);
    EXPECT_NEAR(whelp->GetPosition().y, first.y, 0.01f);
    EXPECT_TRUE(facedLeft && facedRight);
}

TEST_F(DragonWhelpTest, APatrolLoopTimeOfZeroKeepsFiveSeconds) {
    DragonWhelp* whelp = Place(0.0f, 4.0f, {{"BEHAVIOR", "PATROL"}, {"TIME", "0"}});
    EXPECT_FLOAT_EQ(whelp->m_patrolTime, 5.0f);
    Frames(75);  // a quarter of the loop
    // 75 frames are 1.25 s, a quarter of 5 s. The loop begins at one end of its width, so by now x
    // has come back to home and y stands at its full 0.8 above.
    EXPECT_NEAR(whelp->GetPosition().x - whelp->m_home.x, 0.0f, 0.1f);
    EXPECT_NEAR(whelp->GetPosition().y - whelp->m_home.y, 0.8f, 0.01f);
}

TEST_F(DragonWhelpTest, OnlyAPositiveFireTimeMakesAGreenWhelpFireOnItsTimer) {
    struct Row {
        const char* fireTime;  // null: no key
        bool fires;
    };
    // NaN compares false with every number, so a rule phrased as a refusal of times at or below 0
    // would let it through; only a check for a time above 0 turns it down.
    const Row rows[] = {{nullptr, false}, {"0", false}, {"-1", false}, {"nan", false}, {"0.5", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fireTime ? row.fireTime : "no key");
        // A patrol of zero width and height keeps the whelp at its home, so the player stays in
        // the same place relative to it in each row.
        std::vector<fixture::LevelPropertyDesc> keys = {{"BEHAVIOR", "PATROL"}, {"PATROL_X", "0"}, {"PATROL_Y", "0"}};
        if (row.fireTime) keys.push_back({"FIRE_TIME", row.fireTime});
        Place(0.0f, 4.0f, keys);
        AddPlayer(qzVec3(6.0f, 0.0f, 0.0f));
        // 1.5 s, three times the 0.5 s fire time of the one row that must shoot.
        Frames(90);
        EXPECT_EQ(!Rocks().empty(), row.fires);
    }
}

TEST_F(DragonWhelpTest, UnderFireInRangeItFiresOnlyFromAboveThePlayer) {
    struct Row {
        float playerY;
        bool fires;
    };
    // The whelp at (0, 4) faces right and flies level; a rock fired now falls 1 per 1 forward, so a player at
    // height y is met 4 - y ahead, and the rule wants the player 3.2 beyond that.
    const Row rows[] = {{4.0f, false}, {6.0f, false}, {0.0f, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.playerY);
        DragonWhelp* whelp = Place(0.0f, 4.0f, {{"BEHAVIOR", "PATROL"}, {"PATROL_X", "0"}, {"PATROL_Y", "0"},
                                                {"FIRE_INRANGE", "1"}, {"FACING", "1"}});
        // For the row at height 0 this is 4 - 0 + 3.2 = 7.2 ahead, and for heights 4 and 6 it is
        // 3.2 and 1.2. The horizontal rule is met in all three rows, so only the height can keep
        // the whelp from firing.
        AddPlayer(qzVec3(4.0f - row.playerY + 3.2f, row.playerY, 0.0f));
        Frames(30);
        EXPECT_EQ(!Rocks().empty(), row.fires);
        EXPECT_FALSE(whelp->IsFacingLeft());
    }
}

TEST_F(DragonWhelpTest, AFireWhelpSlowsToAStopAndFiresDownwardInFront) {
    DragonWhelp* whelp = Place(0.0f, 4.0f, {{"TYPE", "FIRE"}, {"VEL", "6"}});
    int frame = 0;
    while (whelp->GetState() != DragonWhelp::kStateFire && frame < 120) Frames(1), ++frame;
    ASSERT_EQ(whelp->GetState(), DragonWhelp::kStateFire);
    // 0.6 s at 60 frames a second is 36 frames. The cap of 120 in the loop keeps a whelp that
    // never fires from hanging the run.
    EXPECT_NEAR(frame, 36, 1) << "0.6 s of cruising";
    int firedAfter = 0;
    while (Rocks().empty() && firedAfter < 60) Frames(1), ++firedAfter;
    ASSERT_EQ(Rocks().size(), 1u);
    // 0.3 s is 18 frames, with a frame and a half of slack for where the stop falls within a
    // frame.
    EXPECT_NEAR(firedAfter / 60.0f, 0.3f, 1.5f / 60.0f) << "once the flight has stopped";
    // Equal parts forward and down: this is the slope of 1 per 1 that the range rule above aims
    // along.
    EXPECT_FLOAT_EQ(Rocks()[0]->m_velocity.x, 5.0f);
    EXPECT_FLOAT_EQ(Rocks()[0]->m_velocity.y, -5.0f);
}

TEST_F(DragonWhelpTest, TypesChangeTheHitResponse) {
    HitInfo hit;
    hit.desc.damage = 0.5f;
    // Builds a fresh whelp of the given type and returns two answers to the same hit: the whelp's
    // own, and that of the Enemy base, reached by the qualified call that bypasses the override.
    // The checks can then state just the bits a type changes.
    auto responses = [&](const char* type, int32_t kind, float dirY) {
        DragonWhelp* whelp = Place(0.0f, 4.0f, {{"TYPE", type}, {"BEHAVIOR", "PATROL"}});
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(1.0f, dirY, 0.0f);
        return std::make_pair(whelp->GetHitResponse(hit), whelp->Enemy::GetHitResponse(hit));
    };
    auto [electric, electricBase] = responses("ELECTRIC", 1, 0.0f);
    EXPECT_EQ(electric, 0u);
    EXPECT_NE(electricBase & 0x1u, 0u) << "an ordinary enemy would take it";
    EXPECT_EQ(responses("ELECTRIC", 5, 0.0f).first, 0u);
    auto [ice4, ice4Base] = responses("ICE", 4, 0.0f);
    // Ice clears bit 0x1 and sets 0x6, leaving the rest of the base answer: a base of 0x45 would
    // become 0x46.
    EXPECT_EQ(ice4, (ice4Base & ~0x1u) | 0x6u);
    EXPECT_EQ(ice4 & 0x1u, 0u) << "no damage from kind 4";
    auto [iceDown, iceDownBase] = responses("ICE", 27, -1.0f);
    // For kind 27 the sign of the direction's y decides. Downward, the damage bit 0x1 and 0x40000
    // are cleared and 0x4A is set, so 0x45 would become 0x4E; upward, the base answer is kept and
    // 0x40000 is added.
    EXPECT_EQ(iceDown, (iceDownBase & ~0x40001u) | 0x4Au);
    auto [iceUp, iceUpBase] = responses("ICE", 27, 1.0f);
    EXPECT_EQ(iceUp, iceUpBase | 0x40000u);
    auto [green4, green4Base] = responses("GREEN", 4, 0.0f);
    EXPECT_EQ(green4, green4Base) << "kind 4 outside the swoop";
}

TEST_F(DragonWhelpTest, DuringAHitShakeItHangsStillInEveryBehaviour) {
    for (const char* behavior : {"PATROL", "STRAIGHT", "SWOOP"}) {
        SCOPED_TRACE(behavior);
        DragonWhelp* whelp = Place(0.0f, 4.0f, {{"BEHAVIOR", behavior}});
        AddPlayer(qzVec3(8.0f, -4.0f, 0.0f));
        Frames(20);
        // 0.5 s is 30 frames, and the 21 run below stay inside it. The positions are then compared
        // exactly, since a shaking whelp must not drift at all.
        whelp->StartHitShake(0.5f);
        Frames(1);  // a patrol whelp takes the place its loop reached in the frame before
        const qzVec3 at = whelp->GetPosition();
        Frames(20);
        EXPECT_EQ(whelp->GetPosition().x, at.x);
        EXPECT_EQ(whelp->GetPosition().y, at.y);
    }
}

TEST_F(DragonWhelpTest, SuccessiveSwoopsCycleTheFourAimsAndAWorldShiftMovesTargetAndHome) {
    DragonWhelp* whelp = Place(0.0f, 4.0f, {{"BEHAVIOR", "SWOOP"}});
    AddPlayer(qzVec3(10.0f, -2.0f, 0.0f));
    qzVec3 player;
    // The aims are measured from the position the whelp itself is given for the player, not from
    // the coordinates passed to AddPlayer.
    whelp->NearestPlayerPosition(player);
    // Relative to the player, for a whelp facing right; the counter is shared by every whelp.
    const qzVec3 aims[4] = {qzVec3(0, -2.4f, 0), qzVec3(30, 0, 0), qzVec3(0, -2.4f, 0), qzVec3(0, -2.4f, 0)};
    for (int i = 0; i < 5; ++i) {
        // Read before each swoop because earlier whelps have moved the shared counter on. It picks
        // the aim modulo 4: a count of 5 gives aims[1], 30 ahead at the player's height. Five
        // swoops go once round and repeat the first.
        const int32_t count = DragonWhelp::s_swoopCount;
        whelp->SetPosition(qzVec3(0.0f, 4.0f, 0.0f));
        whelp->m_stateMachine.RequestState(DragonWhelp::kStateSwoopDown);
        Frames(1);
        ASSERT_EQ(whelp->GetState(), DragonWhelp::kStateSwoopDown);
        EXPECT_EQ(DragonWhelp::s_swoopCount, count + 1);
        const qzVec3 aim = aims[count % 4];
        EXPECT_NEAR(whelp->m_swoopTarget.x, player.x + aim.x, 1e-4f) << i;
        EXPECT_NEAR(whelp->m_swoopTarget.y, player.y + aim.y, 1e-4f) << i;
        // Leaving for the hover makes the next request a new entry into the dive, which is where
        // the counter moves and the target is chosen.
        whelp->m_stateMachine.RequestState(DragonWhelp::kStateHover);
        Frames(1);
    }
    const qzVec3 target = whelp->m_swoopTarget, home = whelp->m_home;
    // One axis is checked on each point: the target must follow in x and the home in y. A point
    // left behind would send the whelp back to where the world was before the shift.
    whelp->Translate(qzVec3(-100.0f, 5.0f, 0.0f));
    EXPECT_FLOAT_EQ(whelp->m_swoopTarget.x, target.x - 100.0f);
    EXPECT_FLOAT_EQ(whelp->m_home.y, home.y + 5.0f);
}

TEST_F(DragonWhelpTest, AShotStartedOnTheLastFrameOfASwoopStateFiresAgainInTheNext) {
    DragonWhelp* whelp = Place(0.0f, 4.0f, {{"BEHAVIOR", "SWOOP"}});
    AddPlayer(qzVec3(10.0f, -2.0f, 0.0f));
    whelp->m_stateMachine.RequestState(DragonWhelp::kStateSwoopForward);
    Frames(1);
    ASSERT_EQ(whelp->GetState(), DragonWhelp::kStateSwoopForward);
    EXPECT_TRUE(Rocks().empty());
    // As UpdateShot leaves a shot it has just started in the frame the state ends.
    whelp->m_shooting = true;
    whelp->m_shotTimer = 0.0f;
    whelp->StartShotAnim();
    EXPECT_EQ(Rocks().size(), 1u);
    EXPECT_TRUE(whelp->m_pAnim->IsSequence("swoopForwardShoot"));
    whelp->m_stateMachine.RequestState(DragonWhelp::kStateSwoopUp);
    Frames(1);
    // m_shooting was still set with its timer at 0 when the state changed, so entering the climb
    // starts the shot over and adds a second rock to the one from StartShotAnim.
    EXPECT_EQ(Rocks().size(), 2u) << "the next state's entry fires again";
    EXPECT_TRUE(whelp->m_pAnim->IsSequence("swoopUpShoot"));
    // Half a second is enough for the shot to end; the flag must then be down and the shooting
    // sequences replaced.
    Frames(30);
    EXPECT_FALSE(whelp->m_shooting);
    EXPECT_FALSE(whelp->m_pAnim->IsSequence("swoopUpShoot") || whelp->m_pAnim->IsSequence("flyShoot"));
}

TEST_F(DragonWhelpTest, ASwoopingWhelpDivesAtThePlayerAndClimbsBack) {
    DragonWhelp* whelp = Place(0.0f, 6.0f, {{"BEHAVIOR", "SWOOP"}});
    AddPlayer(qzVec3(12.0f, -2.0f, 0.0f));
    std::vector<int32_t> states;
    float lowest = 99.0f;
    for (int i = 0; i < 360; ++i) {
        Frames(1);
        // Only changes are recorded, so a state that lasts many frames appears once and the list
        // can be compared with the cycle.
        if (states.empty() || states.back() != whelp->GetState()) states.push_back(whelp->GetState());
        lowest = std::min(lowest, whelp->GetPosition().y);
    }
    const std::vector<int32_t> cycle = {DragonWhelp::kStateHover, DragonWhelp::kStateSwoopDown,
                                        DragonWhelp::kStateSwoopForward, DragonWhelp::kStateSwoopUp,
                                        DragonWhelp::kStateHover};
    // Must be an ASSERT: the next line steps five places into the list.
    ASSERT_GE(states.size(), cycle.size());
    EXPECT_EQ(std::vector<int32_t>(states.begin(), states.begin() + 5), cycle);
    qzVec3 player;
    whelp->NearestPlayerPosition(player);
    // Every aim lies at the player's height or below, and the dive ends within 1.5 of it.
    EXPECT_LE(lowest, player.y + 1.5f) << "it came down toward the player";
}

TEST_F(DragonWhelpTest, ARockTouchingAPlayerGoesAndOneBattedBackByKind5StrikesEnemiesUntilPastTheView) {
    FlamingRock* rock = AddRock(qzVec3(0, 0, 0), qzVec3(5, -5, 0));
    Frames(1);
    EXPECT_EQ(rock->m_combat.GetAttackMask(), 1u);
    EXPECT_EQ(rock->m_combat.GetDefenseMask(), 4u);
    rock->OnAttackLanded(nullptr, 1);
    Frames(1);
    EXPECT_FALSE(IsListed(rock));

    rock = AddRock(qzVec3(0, 0, 0), qzVec3(5, -5, 0));
    HitInfo hit;
    hit.desc.attackKind = 5;
    hit.desc.direction = qzVec3(-1, 0, 0);
    Frames(3);
    // Three frames after launch the hit must change nothing; five frames later the rock accepts a
    // hit of kind 5, while kind 4 is still refused.
    rock->OnDamaged(hit);
    EXPECT_FLOAT_EQ(rock->m_velocity.x, 5.0f) << "too early to be batted";
    Frames(5);
    EXPECT_EQ(rock->GetHitResponse(hit), 1u);
    hit.desc.attackKind = 4;
    EXPECT_EQ(rock->GetHitResponse(hit), 0u);
    hit.desc.attackKind = 5;
    rock->OnKilled(hit);
    // The hit's direction x of -1 gives the sign of the 20. With 20 up and -40 of acceleration the
    // rock climbs for 0.5 s, to 5 above where it was struck.
    EXPECT_FLOAT_EQ(rock->m_velocity.x, -20.0f);
    EXPECT_FLOAT_EQ(rock->m_velocity.y, 20.0f);
    EXPECT_FLOAT_EQ(rock->m_accel.y, -40.0f);
    Frames(1);
    EXPECT_EQ(rock->GetState(), FlamingRock::kStateBatted);
    // Once batted, its attack mask changes from 1 to 2, and a defense mask of 0 means nothing can
    // hit it a second time.
    EXPECT_EQ(rock->m_combat.GetAttackMask(), 2u);
    EXPECT_EQ(rock->m_combat.GetDefenseMask(), 0u);
    // It leaves past the view's left edge (x -20) once its box of half size 3 is out of view.
    int frames = 0;
    float lastX = 0.0f;
    while (IsListed(rock) && frames < 300) {
        // Kept from before each frame, since the rock may be gone after it. The edge is -20 - 3 =
        // -23, and at 20 a second one step is 0.33, so 0.7 leaves room for two.
        lastX = rock->GetPosition().x;
        Frames(1);
        ++frames;
    }
    EXPECT_FALSE(IsListed(rock));
    EXPECT_NEAR(lastX, -23.0f, 0.7f);
}

}  // namespace dragon_whelp_test
