/*
 * Checks the bridge segment, the ball and the statue that slides and leaves bridges behind it,
 * each on its own and at the end together with a walking hero. Segments are driven by moving their
 * two ends, balls by a mode, a velocity and an age, and the statue by handing it hits through
 * OnDamaged. The stage is stepped between these, and the tests read positions, lives, states and
 * the number of live objects. A piece of bridge is 1.6 long, and the expected widths and distances
 * follow from that.
 */
#include "bosses/RainbowBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bosses/BossFixture.h"
#include "combat/CombatShape.h"
#include "fixture/qzRainbowBanks.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"

namespace rainbow_bridge_test {

using Segment = RainbowBridgeSegment;
using Ball = RainbowBall;
using Statue = RainbowBridge;
constexpr float kFloor = 0.0f, kLeftWall = -30.0f, kRightWall = 30.0f;

class RainbowBridgeTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        for (const auto& bank : fixture::RainbowBanks()) WriteBank(bank.first.c_str(), bank.second);
        // One unbroken floor between two walls at x -30 and 30. The test that needs a gap loads
        // its own arena over this one.
        LoadKitArena({},
                     {enemy_fixture::Solid(-60.0f, -4.0f, 60.0f, kFloor), enemy_fixture::Solid(-64.0f, -4.0f, kLeftWall, 60.0f),
                      enemy_fixture::Solid(kRightWall, -4.0f, 64.0f, 60.0f)},
                     {enemy_fixture::Solid(kLeftWall, kFloor, kRightWall, 24.0f)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    Segment* NewSegment(float life) {
        auto* segment = new Segment(m_env.get(), nullptr);
        segment->ShortenLife(life);
        // One update is run by hand before the segment joins the stage, so the tests lay the ends
        // of a segment that has been stepped but has not yet been part of a frame.
        segment->Update(enemy_fixture::kStep);
        qzEntity::AddChild(m_env->GetRootEntity(), segment);
        return segment;
    }
    Ball* NewBall(int32_t mode, const qzVec3& at, const qzVec3& acceleration, const qzVec3& velocity) {
        auto* ball = new Ball(m_env.get(), at, mode, acceleration, velocity);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        return ball;
    }
    Statue* NewStatue(const qzVec3& at, const std::vector<std::pair<const char*, const char*>>& keys = {}) {
        auto* statue = new Statue(m_env.get(), MakeKeyedPoint(keys), at);
        qzEntity::AddChild(m_env->GetRootEntity(), statue);
        // One frame passes before a test reads the statue or hits it.
        Frames(1);
        return statue;
    }
    static HitInfo Strike(int32_t kind, float directionX, const qzVec3& origin = qzVec3()) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.origin = origin;
        hit.playerIndex = 0;
        return hit;
    }
    static int64_t Count(const enemy_fixture::StateTrace& trace, int32_t state) {
        return std::count(trace.states.begin(), trace.states.end(), state);
    }
    // Counts the pieces that show, over every slot. This is not the number laid: a piece that has
    // faded out drops from this count.
    static int32_t Pieces(const Segment* segment) {
        int32_t shown = 0;
        for (uint32_t i = 0; i < Segment::kMaxPieces; ++i) shown += segment->GetPiece(i)->m_visible ? 1 : 0;
        return shown;
    }
};

TEST_F(RainbowBridgeTest, ASegmentWhoseEndsStayCloseLaysNoPieceYetStandsThreeWideAndDiesWithItsLife) {
    Segment* segment = NewSegment(0.3f);
    segment->SetMinEnd(qzVec3(0.0f, 4.0f, 0.0f), false);
    // The ends stay less than half a piece apart, so none is laid. The body still takes its least
    // width of 3.2: from the left end at 0 that puts its centre at 1.6.
    for (float x : {0.3f, 0.6f, 0.75f}) segment->SetMaxEnd(qzVec3(x, 6.0f, 0.0f), true);
    EXPECT_EQ(segment->m_pieceCount, 0u);
    EXPECT_NEAR(segment->GetBody()->GetHalfExtents().x, 1.6f, 0.01f) << "grown from its left end, 3.2 wide";
    EXPECT_NEAR(segment->GetBody()->GetPosition().x, 1.6f, 1e-4f);
    // The mask starts at 1 so that the 0 expected below must have been written by GetFilter.
    uint32_t category = 0, mask = 1;
    segment->GetBody()->GetFilter(category, mask);
    EXPECT_EQ(category, Segment::kPlatformCategory);
    EXPECT_EQ(mask, 0u);
    // 0.3 s is 18 frames; the limit of 30 leaves time for the segment to be taken off the list.
    ASSERT_TRUE(RunUntil([&] { return !IsListed(segment); }, 30));
}

TEST_F(RainbowBridgeTest, ARelayoutFirstTeleportsThenMovesByVelocityAndAnUnchangedBoxChangesNothing) {
    Segment* segment = NewSegment(5.0f);
    // The first end is set with false and the second with true, so the box is laid out once, with
    // both ends in place. Laying it out after the first end would make the second a move and not
    // the first placing.
    segment->SetMaxEnd(qzVec3(10.0f, 6.0f, 0.0f), false);
    segment->SetMinEnd(qzVec3(6.0f, 4.0f, 0.0f), true);
    qzPhysicsCharacter* body = segment->GetBody();
    const qzVec3 placed = body->GetPosition();
    EXPECT_NEAR(placed.x, 8.0f, 1e-4f);
    // The ends span y 4 to 6. The body's centre is at 5.2 and its top at 6, so it is 0.8 high on
    // each side of its centre and hangs from the top of the box.
    EXPECT_NEAR(placed.y, 5.2f, 1e-4f) << "its top is the box's top";
    EXPECT_EQ(body->m_extraVelocity, qzVec3());

    segment->SetMinEnd(qzVec3(6.0f, 4.0f, 0.0f), true);
    EXPECT_EQ(body->m_extraVelocity, qzVec3()) << "the same box";
    EXPECT_EQ(body->GetPosition(), placed);

    segment->SetMinEnd(qzVec3(4.0f, 4.0f, 0.0f), true);
    EXPECT_EQ(body->GetPosition(), placed) << "moved, not placed";
    // The box now runs from 4 to 10, its centre going from 8 to 7. That shift of -1 is to be
    // covered in one step, which makes about -60 per second; no frame has run, so the body has not
    // moved yet.
    EXPECT_NEAR(body->m_extraVelocity.x, -1.0f / enemy_fixture::kStep, 1e-2f);
}

TEST_F(RainbowBridgeTest, AStandingCharacterIsCarriedAsTheSegmentMoves) {
    Segment* segment = NewSegment(5.0f);
    segment->SetMaxEnd(qzVec3(10.0f, 6.0f, 0.0f), false);
    segment->SetMinEnd(qzVec3(0.0f, 4.0f, 0.0f), true);
    Frames(1);
    auto* rider = new LevelObject("Rider", m_env.get(), nullptr, qzVec3(5.0f, 6.1f, 0.0f));
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, qzVec3(5.0f, 6.05f, 0.0f),
                                                               qzVec3(0.5f, 0.5f, 0.5f), rider, 1.0f, 0, true);
    body->SetFilter(8, 3);
    body->m_carriable = 1;
    rider->AttachPhysics(body);
    qzEntity::AddChild(m_env->GetRootEntity(), rider);
    // Lets the rider settle on the segment, so that its fall is not taken for part of the ride.
    Frames(10);
    const float before = rider->GetPosition().x;
    // Both ends move 0.1 a frame, which keeps the width at 10. After 30 frames the rider should
    // have gone 3.0 along with the segment.
    for (int i = 1; i <= 30; ++i) {
        segment->SetMinEnd(qzVec3(0.1f * float(i), 4.0f, 0.0f), true);
        segment->SetMaxEnd(qzVec3(10.0f + 0.1f * float(i), 6.0f, 0.0f), true);
        Frames(1);
    }
    EXPECT_NEAR(rider->GetPosition().x - before, 3.0f, 0.3f);
}

TEST_F(RainbowBridgeTest, PiecesFadeInPerLengthUpToSixteenAndAFadingSegmentKeepsFading) {
    Segment* segment = NewSegment(5.0f);
    segment->SetMinEnd(qzVec3(0.0f, 4.0f, 0.0f), false);
    // The end advances half a piece at a time to 32, room for 20 pieces, but only 16 are laid,
    // which cover 25.6. The box is not capped and reaches a half width of 16.
    for (int i = 1; i <= 40; ++i) segment->SetMaxEnd(qzVec3(0.8f * float(i), 6.0f, 0.0f), true);
    EXPECT_EQ(segment->m_pieceCount, Segment::kMaxPieces);
    EXPECT_EQ(Pieces(segment), 16);
    EXPECT_NEAR(segment->GetBody()->GetHalfExtents().x, 16.0f, 0.01f) << "the box grows on past 25.6";
    EXPECT_NEAR(segment->GetPiece(15)->m_position.x, 0.8f + 1.6f * 15.0f, 1e-4f);

    Frames(30);  // the pieces stand
    segment->ShortenLife(0.0f);
    Frames(1);
    // Asking for more life once the fade has begun must not bring the segment back.
    segment->ShortenLife(4.0f);
    EXPECT_LE(segment->m_life, 0.0f) << "fading, the life stays";
    // The first piece laid goes first, and the platform shortens from the starting end.
    ASSERT_TRUE(RunUntil([&] { return !segment->GetPiece(0)->m_visible; }, 60));
    EXPECT_TRUE(segment->GetPiece(15)->m_visible);
    // The first piece has gone, and the starting end has moved on by its length.
    EXPECT_NEAR(segment->m_minEnd.x, 1.6f, 1e-4f);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(segment); }, 60 * 5));
}

TEST_F(RainbowBridgeTest, ABallTurnsAlongItsArcOnlyUnderDownwardAcceleration) {
    const struct {
        const char* what;
        qzVec3 acceleration;
        bool turns;
    } rows[] = {{"no acceleration", qzVec3(), false}, {"falling", qzVec3(0.0f, -40.0f, 0.0f), true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Ball* ball = NewBall(Ball::kModeBall, qzVec3(0.0f, 10.0f, 0.0f), row.acceleration, qzVec3(20.0f, 5.0f, 0.0f));
        EXPECT_TRUE(ball->m_pAnim->IsSequence("ballAngle"));
        EXPECT_FLOAT_EQ(ball->m_pAnim->m_rotation, 0.0f);
        // The velocity is set by hand to point steeply down. The rotation goes in steps and not by
        // the exact heading: about 14 degrees up gives 0, and about 57 degrees down gives a full
        // quarter turn.
        ball->m_velocity = qzVec3(20.0f, -30.0f, 0.0f);
        Frames(1);
        EXPECT_FLOAT_EQ(ball->m_pAnim->m_rotation, row.turns ? -3.14159265f / 2.0f : 0.0f);
        ball->Kill();
    }
}

TEST_F(RainbowBridgeTest, APoppableBallBurstsOnlyYoungAndOnlyToItsAttackKinds) {
    const struct {
        const char* what;
        uint8_t poppable;
        float age;
        int32_t kind;
        bool bursts;
    } rows[] = {
        {"young, kind 26", 1, 0.2f, 26, true}, {"young, kind 34", 1, 0.0f, 34, true},
        {"half a second old", 1, 0.5f, 27, false}, {"another kind", 1, 0.2f, 2, false},
        {"not poppable", 0, 0.2f, 33, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Ball* ball = NewBall(Ball::kModeBall, qzVec3(0.0f, 10.0f, 0.0f), qzVec3(), qzVec3(20.0f, 0.0f, 0.0f));
        ball->m_poppable = row.poppable;
        // Set by hand with no frame run afterwards, so the ball is asked at exactly this age. Half
        // a second is already too old.
        ball->m_age = row.age;
        // Asking for the response is what sets off the burst, so this has to come before the two
        // checks below.
        EXPECT_EQ(ball->GetHitResponse(Strike(row.kind, 1.0f)), 0u) << "it takes no damage";
        EXPECT_EQ(ball->IsBursting(), row.bursts);
        EXPECT_EQ(ball->m_velocity == qzVec3(), row.bursts);
        ball->Kill();
    }
}

TEST_F(RainbowBridgeTest, ABurstingBallStopsAndHurtsUntilItsBurstEnds) {
    Ball* ball = NewBall(Ball::kModeBall, qzVec3(0.0f, 10.0f, 0.0f), qzVec3(0.0f, -40.0f, 0.0f), qzVec3(20.0f, 5.0f, 0.0f));
    // Called without a target: the landing alone starts the burst.
    ball->OnAttackLanded(nullptr, 1);
    const qzVec3 at = ball->GetPosition();
    // At its old speed of 20 the ball would have gone about 0.67 in these two frames.
    Frames(2);
    EXPECT_TRUE(ball->IsBursting());
    EXPECT_NEAR(ball->GetPosition().x, at.x, 1e-4f) << "stopped";
    EXPECT_EQ(ball->m_combat.m_pAttackShape->m_bActive, 1);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(ball); }, 60));

    // The same call on the other mode must not start a burst.
    Ball* cluster = NewBall(Ball::kModeCluster, qzVec3(0.0f, 10.0f, 0.0f), qzVec3(), qzVec3(10.0f, 0.0f, 0.0f));
    cluster->OnAttackLanded(nullptr, 1);
    EXPECT_FALSE(cluster->IsBursting()) << "a cluster flies on";
    cluster->Kill();
}

TEST_F(RainbowBridgeTest, AClusterOffScreenBurstsAtTwoSecondsIntoARingOfEight) {
    Ball* cluster = NewBall(Ball::kModeCluster, qzVec3(70.0f, 40.0f, 0.0f), qzVec3(), qzVec3(10.0f, 0.0f, 0.0f));
    // The cluster starts outside the view, which ends at x 30 and y 24, and flies farther away.
    // Just short of two seconds it must still be whole, and the limit of 20 more frames puts the
    // burst before about 2.25 s.
    Frames(int(1.9f * 60.0f));
    EXPECT_TRUE(IsListed(cluster));
    EXPECT_TRUE(Live<Ball>().size() == 1u);
    ASSERT_TRUE(RunUntil([&] { return !IsListed(cluster) || cluster->IsDead(); }, 20));
    // A further frame, after which just the eight new balls are counted and not the spent cluster.
    Frames(1);
    std::vector<Ball*> balls = Live<Ball>();
    ASSERT_EQ(balls.size(), 8u);
    // Eight balls are 45 degrees apart, so the third, two steps on from straight up, flies level
    // to the right at the full speed of 15.
    EXPECT_GT(balls[0]->m_velocity.y, 14.9f) << "the first flies straight up";
    EXPECT_NEAR(balls[2]->m_velocity.x, 15.0f, 1e-3f) << "then clockwise";
}

TEST_F(RainbowBridgeTest, SpawnDistancesAreInPiecesAndBadOnesKeepTheDefaults) {
    const struct {
        const char* what;
        const char* value;
        float distance;
    } rows[] = {{"three pieces", "3", 4.8f}, {"negative", "-2", 9.6f}, {"unreadable", "far", 9.6f}, {"empty", "", 9.6f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The key counts pieces, the default is a distance: "3" gives 3 times 1.6 = 4.8, while the
        // fallback of 9.6 comes back as it is and is not multiplied.
        EXPECT_FLOAT_EQ(Statue::ReadPieces(MakeKeyedPoint({{"DISTANCE", row.value}}), "DISTANCE", 9.6f), row.distance);
    }
    EXPECT_FLOAT_EQ(Statue::ReadPieces(MakeKeyedPoint({}), "DISTANCE", 9.6f), 9.6f);
}

TEST_F(RainbowBridgeTest, APushSlidesTheDefaultDistanceAndLeavesABridgeThatLastsItsLife) {
    Statue* statue = NewStatue(qzVec3(0.0f, 8.0f, 0.0f));
    EXPECT_FLOAT_EQ(statue->m_life, 1.3f);
    const float startX = statue->GetPosition().x;
    HitInfo push = Strike(5, 1.0f);
    // Asking for a response does not move the statue; the slide starts with OnDamaged below.
    EXPECT_EQ(statue->GetHitResponse(push), 0x121u);
    EXPECT_EQ(statue->GetHitResponse(Strike(2, 1.0f)), 0x41u);
    statue->OnDamaged(push);
    Frames(1);
    EXPECT_EQ(statue->GetState(), Statue::kStateSlide);
    // Only the floating deck carries a hero on it; the pusher always does.
    EXPECT_EQ(statue->m_deckBody->m_carrier, 0);
    EXPECT_EQ(statue->m_pusherBody->m_carrier, 1);
    ASSERT_EQ(Live<Segment>().size(), 1u);
    Segment* bridge = Live<Segment>()[0];
    ASSERT_TRUE(RunUntil([&] { return statue->GetState() == Statue::kStateFloat; }, 120));
    EXPECT_EQ(statue->m_deckBody->m_carrier, 1);
    // The default distance of 9.6 is six pieces.
    EXPECT_NEAR(statue->GetPosition().x - startX, 9.6f, 0.4f);
    EXPECT_GT(bridge->m_pieceCount, 4u);
    // Its life began with the slide.
    EXPECT_LT(bridge->m_life, 1.3f - 0.5f);
    // Waits for the life to run out and not for the segment to leave the list, because the pointer
    // is read on each try and a spent segment still stays for its fade.
    ASSERT_TRUE(RunUntil([&] { return bridge->m_life <= 0.0f; }, 60));
}

TEST_F(RainbowBridgeTest, APushWhileSlidingStartsANewSlideAndTheOldBridgeKeepsItsLife) {
    Statue* statue = NewStatue(qzVec3(0.0f, 8.0f, 0.0f), {{"LIFE", "3"}});
    HitInfo push = Strike(5, 1.0f);
    statue->OnDamaged(push);
    Frames(20);
    ASSERT_EQ(Live<Segment>().size(), 1u);
    Segment* first = Live<Segment>()[0];
    // Opened during the first slide, so the trace starts with that slide and its second entry is
    // the new one.
    auto& trace = Trace(statue);
    statue->OnDamaged(push);
    Frames(1);
    EXPECT_EQ(trace.states, (std::vector<int32_t>{Statue::kStateSlide, Statue::kStateSlide})) << "the slide is entered again";
    ASSERT_EQ(Live<Segment>().size(), 2u);
    // Twenty frames before the second push and one after it: 3 - 21/60 = 2.65. The new push
    // neither renews nor cuts this life.
    EXPECT_NEAR(first->m_life, 3.0f - 21.0f * enemy_fixture::kStep, 0.02f);
    EXPECT_NEAR(Live<Segment>()[1]->m_life, 3.0f, 0.05f);
}

TEST_F(RainbowBridgeTest, APushAgainstAWallMakesNoBridgeAndShakes) {
    // The statue's centre is 2.5 from the wall, which leaves it too little room to slide.
    Statue* statue = NewStatue(qzVec3(kRightWall - 2.5f, 8.0f, 0.0f));
    HitInfo push = Strike(5, 1.0f);
    statue->OnDamaged(push);
    ASSERT_TRUE(RunUntil([&] { return statue->m_shakeTimer > 0.0f; }, 6)) << "within 0.1 s";
    EXPECT_NEAR(statue->m_shakeTimer, 0.2f, 0.02f);
    // The bridges are counted two frames after the shake begins, when none may be left.
    Frames(2);
    EXPECT_TRUE(Live<Segment>().empty());
}

TEST_F(RainbowBridgeTest, ADownwardStrikeFadesEveryBridgeAndOverNearFloorOnlyBumps) {
    Statue* statue = NewStatue(qzVec3(0.0f, 8.0f, 0.0f), {{"LIFE", "5"}});
    // Pushes to either side leave two bridges live at once, each with most of its 5 s to go, so
    // that only the strike can bring both lives down to zero.
    HitInfo right = Strike(5, 1.0f), left = Strike(5, -1.0f);
    statue->OnDamaged(right);
    Frames(10);
    statue->OnDamaged(left);
    Frames(10);
    ASSERT_EQ(Live<Segment>().size(), 2u);
    const float startY = statue->GetPosition().y;
    HitInfo down = Strike(4, 0.0f);
    statue->OnDamaged(down);
    Frames(1);
    for (Segment* segment : Live<Segment>()) EXPECT_LE(segment->m_life, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return statue->GetState() == Statue::kStateFloat; }, 180));
    EXPECT_LT(statue->GetPosition().y, startY - 3.0f);
    EXPECT_LT(statue->GetPosition().y, startY - 3.0f) << "fell with room to spare";

    // Set down just over the floor, a strike only bumps it.
    Statue* low = NewStatue(qzVec3(10.0f, 1.2f + 1.0f, 0.0f));
    const float lowY = low->GetPosition().y;
    auto& trace = Trace(low);
    low->OnDamaged(down);
    // The trace begins with the floating state, so its last entry would match at once; asking for
    // more than one entry waits until the statue has left that state and come back.
    ASSERT_TRUE(RunUntil([&] { return trace.states.size() > 1 && trace.states.back() == Statue::kStateFloat; }, 120));
    EXPECT_EQ(Count(trace, Statue::kStateBumpDown), 1);
    EXPECT_EQ(Count(trace, Statue::kStateBumpUp), 1);
    EXPECT_EQ(Count(trace, Statue::kStateFall), 0);
    EXPECT_NEAR(low->GetPosition().y, lowY, 0.25f);
}


// The statue's defence takes the heroes' strikes: a hero's attack team reaches it, an enemy's does not.
TEST_F(RainbowBridgeTest, AHerosStrikeReachesTheStatue) {
    Statue* statue = NewStatue(qzVec3(0.0f, 6.0f, 0.0f));
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(-6.0f, kFloor + 0.05f, 0.0f));
    // The hero's attack mask is brought up to date before it is read below.
    hero->UpdateHitMask();
    EXPECT_NE(statue->m_combat.GetDefenseMask() & hero->m_combat.GetAttackMask(), 0u);
    constexpr uint32_t kEnemyTeam = 1;
    EXPECT_EQ(statue->m_combat.GetDefenseMask() & kEnemyTeam, 0u);
}

// A hero held walking right meets a gap wider than a jump: a statue floating at its near edge, pushed, slides over
// it and lays a bridge in its wake at its deck's height. He jumps onto the bridge from the near edge and walks it
// over the gap (the statue, floating up again, holds him back until it has risen over his head) to its end, over the
// far floor, where he drops.
TEST_F(RainbowBridgeTest, AHeroWalksOverAGapOnThePushedStatuesBridge) {
    using fixture::kStatueDeckHalfX;
    constexpr float kGapLeft = -6.0f, kGapRight = 4.0f, kDeckTop = 3.2f;
    // The left edge of the statue's deck is flush with the near edge of the gap, so the bridge
    // laid in its wake starts where the hero can jump onto it.
    constexpr float kStatueX = kGapLeft + kStatueDeckHalfX;
    // Takes the place of the arena from SetUp: the floor has a gap 10 wide, and the walls and the
    // view go on far below it, so a hero who misses really falls.
    LoadKitArena({},
                 {enemy_fixture::Solid(-60.0f, -4.0f, kGapLeft, kFloor), enemy_fixture::Solid(kGapRight, -4.0f, 60.0f, kFloor),
                  enemy_fixture::Solid(-64.0f, -40.0f, kLeftWall, 60.0f), enemy_fixture::Solid(kRightWall, -40.0f, 64.0f, 60.0f)},
                 {enemy_fixture::Solid(kLeftWall, -30.0f, kRightWall, 24.0f)}, qzVec3(0.0f, 12.0f, 0.0f));
    // A hop onto the bridge (the deck's height).
    constexpr int kHopFrames = 15;
    BindWalkRight();
    // The deck's top kDeckTop over the floor, the statue clear of the far floor as it slides; the bridge lasts 4 s.
    const float statueY = kDeckTop - fixture::kStatueDeckY - fixture::kStatueDeckHalfY;
    Statue* statue = NewStatue(qzVec3(kStatueX, statueY, 0.0f), {{"LIFE", "4"}});
    // The fixture leaves its heroes to the test: he is updated each frame before the stage.
    boss_fixture::BossPlayer* hero = AddBossPlayer(qzVec3(kGapLeft - 6.0f, kFloor + 0.05f, 0.0f));
    ASSERT_TRUE(RunUntil([&] {
        hero->Update(enemy_fixture::kStep);
        return hero->IsGrounded();
    }, 30));
    const float standing = hero->GetPosition().y;
    HitInfo push = Strike(5, 1.0f);
    statue->OnDamaged(push);
    float lowest = standing;
    int jumpFrames = 0;
    bool stoodOverTheGap = false;
    ASSERT_TRUE(RunUntil([&] {
        // The bridge is walked on at its high end's height: a jump from the near edge lands on it.
        WalkRightFrame(hero, kGapLeft - 1.5f, kHopFrames, jumpFrames);
        // The lowest point is kept over the whole walk, because a look at the end alone would not
        // show a dip into the gap.
        lowest = std::min(lowest, hero->GetPosition().y);
        const float x = hero->GetPosition().x;
        // Standing over the gap clear of the statue's deck: on the bridge.
        const bool clearOfDeck = x + 1.0f < statue->GetPosition().x - kStatueDeckHalfX;
        // Both edges of the gap are kept at a distance, so x has to lie between -5 and 2, where
        // just the bridge or the statue can hold him up; being clear of the deck rules out the
        // statue.
        if (hero->IsGrounded() && x > kGapLeft + 1.0f && x < kGapRight - 2.0f && clearOfDeck) stoodOverTheGap = true;
        return x > kGapRight + 1.0f && hero->IsGrounded();
    }, 60 * 5)) << "the hero stands at x " << hero->GetPosition().x << " y " << hero->GetPosition().y;
    // The jump was held for its full count, and no second one was begun.
    EXPECT_EQ(jumpFrames, kHopFrames) << "one hop";
    EXPECT_TRUE(stoodOverTheGap) << "he walked on the bridge";
    EXPECT_GT(lowest, standing - 0.5f) << "he never dropped into the gap";
    EXPECT_NEAR(hero->GetPosition().y, standing, 0.1f) << "on the far floor";
}

}  // namespace rainbow_bridge_test
