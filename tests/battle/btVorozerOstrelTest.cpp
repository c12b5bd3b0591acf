/*
 * Checks how the reaper chooses a target and what its slashes, wall climb, leap and knock-out do
 * in a battle against one generic fighter. Hang sets the reaper in the air near the victim, and
 * SearchFor shapes the victim's defence box and runs a single search. Some tests let whole steps
 * drive the state machine, others write the target, ground or touching fields and call one method
 * directly. A requested state is entered in a later step, so a Step stands between request and
 * check. A target outlives the search that found it by a short grace, so tests that need a fresh
 * answer clear it first.
 */
#include <cmath>

#include "battle/BattleFixture.h"
#include "battle/btVorozerOstrel.h"
#include "combat/AnimEffect.h"
#include "combat/CombatShape.h"
#include "player/PlayerStateTable.h"
#include "qzBox.h"
#include "support/qzLogCapture.h"
#include "tables/ObjectType.h"
#include "qzPhysicsCharacter.h"

namespace vorozer_fighter_test {

// Checked while compiling, so a change to these hit table values stops the build.
static_assert(btVorozerOstrel::kHitCount == 4, "standing slash, dash slash, wall climb, probe");
static_assert(btVorozerOstrel::kHits[btVorozerOstrel::kHitDash].attackKind == 27, "the dash slash's kind");
static_assert(btVorozerOstrel::kHits[btVorozerOstrel::kHitSlash].flags == 0x80u, "the standing slash's flags");
static_assert(btVorozerOstrel::kHits[btVorozerOstrel::kHitProbe].stunTime == 0.1333f, "the probe's hit stop");

class VorozerFighterTest : public BattleFixture {
protected:
    static constexpr int32_t kGeneric = fixture::kBattleGenericEntry;
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;  // a fighter's centre over the floor
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattleReaperEntry, kGeneric});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        reaper = dynamic_cast<btVorozerOstrel*>(Fighter(0));
        victim = Fighter(1);
        // This comes before Settle uses the pointer; a failure here also skips the test body.
        ASSERT_NE(reaper, nullptr) << "the factory builds the reaper for its character";
        Settle(reaper);
        Settle(victim);
    }
    // The reaper hangs in the air at x (floor + height), facing right; the victim stands `ahead` to its right.
    void Hang(float height, float ahead) {
        victim->PlaceAt(qzVec3(20.0f + ahead, kStand, 0.0f));
        Settle(victim);
        reaper->PlaceAt(qzVec3(20.0f, kStand + height, 0.0f));
        reaper->FaceRight();
        reaper->m_stateMachine.RequestState(Player::kStateFall);
        reaper->SetGravityY(0.0f);
        // Gravity and speed are cleared after the placing, so no earlier motion carries the reaper
        // off its height. Hang(6, 4) puts it at x 20, six above standing height, with the victim
        // on the floor at x 24.
        reaper->SetVelocity(qzVec3());
        Step(2);  // the victim's boxes follow it after the reaper's update
    }
    // The victim's defence box moved to centre c with half extents h; the reaper searches once.
    void SearchFor(const qzVec3& c, const qzVec3& h, float dt = kStep) {
        // The box is written directly and searched with no step between, because a step would move
        // it back to the victim. dt is the time by which this search ages a target that was lost.
        qzBox* box = victim->m_combat.m_pDefenseShape->m_boxes[0];
        ASSERT_NE(box, nullptr);
        box->m_centre = c;
        box->m_halfExtents = h;
        reaper->FindTarget(dt);
    }
    btVorozerOstrel* reaper = nullptr;
    BattleFighter* victim = nullptr;
};

TEST_F(VorozerFighterTest, WithoutATargetEveryAttackInputGivesTheStandingSlashOnTheGroundAndInTheAir) {
    EXPECT_TRUE(reaper->QueryEnabled());
    EXPECT_EQ(reaper->m_playerType, btVorozerOstrel::kHeroType);
    const struct {
        const char* name;
        bool air;
        int32_t kind;
    } rows[] = {{"ground, attack", false, BattleFighter::kMoveAttack},
                {"ground, special", false, BattleFighter::kMoveSpecial},
                {"air, attack", true, BattleFighter::kMoveAttack},
                {"air, special", true, BattleFighter::kMoveSpecial}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.air) {
            // Thirty units ahead is out of reach, so the row starts without a target, as the
            // grounded rows do with the victim at x 50.
            Hang(6.0f, 30.0f);
        } else {
            victim->PlaceAt(qzVec3(50.0f, kStand, 0.0f));
            reaper->m_stateMachine.RequestState(Player::kStateIdle);
            Settle(reaper);
            Step();
        }
        ASSERT_FALSE(reaper->m_hasTarget);
        reaper->StartSpecialMove(row.kind);
        Step();
        EXPECT_EQ(reaper->GetState(), btVorozerOstrel::kStateSlash);
        // Ends the slash, so the next row cannot pass on a state left over from this one.
        reaper->m_stateMachine.RequestState(Player::kStateIdle);
        Step();
    }
    // A down press starts nothing.
    reaper->m_stateMachine.RequestState(Player::kStateIdle);
    Step();
    reaper->StartSpecialMove(BattleFighter::kMoveDown);
    // Looked at before any step, since a step would take up a pending request and hide it.
    EXPECT_FALSE(reaper->m_stateMachine.m_requestPending);

    // With a fighter in reach on the ground: still the slash, through the attack button.
    victim->PlaceAt(reaper->GetPosition() + qzVec3(3.0f, 0.0f, 0.0f));
    Settle(reaper);
    Step(2);
    // This goes through the pressed button and not StartSpecialMove, so the path from input to
    // move is covered too.
    Press(reaper, Player::kForcedButtonBPressed);
    EXPECT_EQ(reaper->GetState(), btVorozerOstrel::kStateSlash);
}

TEST_F(VorozerFighterTest, TheTargetsTopDecidesUpOrDownAndALostTargetIsKeptForAThirtiethOfASecond) {
    Hang(6.0f, 4.0f);
    const qzVec3 centre = reaper->Centre();
    const qzVec3 half(0.5f, 0.5f, 0.5f);
    // The dividing line lies 0.8 below the reaper's centre. A top exactly on it counts as below,
    // and a top 0.5 over the centre counts as above.
    const struct {
        const char* name;
        float top;  // relative to the centre
        bool above;
    } rows[] = {{"exactly 0.8 below", -0.8f, false}, {"level", 0.5f, true},
                {"well below", -3.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The box's centre is set half a height under the wanted top: for a top at -0.8 it goes to
        // -1.3, and the half extent of 0.5 brings the top back to -0.8.
        SearchFor(qzVec3(centre.x + 3.0f, centre.y + row.top - half.y, 0.0f), half);
        ASSERT_TRUE(reaper->m_hasTarget);
        EXPECT_FALSE(reaper->m_targetKept);
        EXPECT_EQ(reaper->IsTargetAbove(), row.above);
    }
    // A top counts when higher than the line, a bare point (no top) when at least as high.
    const struct {
        float top, pointY;
        bool above;
    } lines[] = {{-0.79f, -5.0f, true}, {-0.8f, 5.0f, false}, {0.0f, -0.8f, true}, {0.0f, -0.81f, false}};
    for (const auto& line : lines) {
        // A stored top of exactly 0 stands for no top, and only then does the point decide. In the
        // second row a point 5 above changes nothing, because the top at -0.8 has already answered
        // below.
        reaper->m_targetTop = line.top == 0.0f ? 0.0f : centre.y + line.top;
        reaper->m_targetPoint = qzVec3(centre.x + 2.0f, centre.y + line.pointY, 0.0f);
        EXPECT_EQ(reaper->IsTargetAbove(), line.above) << line.top << " " << line.pointY;
    }

    // Lost: kept for 1/30 s, then gone.
    SearchFor(qzVec3(centre.x + 2.0f, centre.y, 0.0f), half);
    ASSERT_TRUE(reaper->m_hasTarget);
    const qzVec3 far(centre.x + 40.0f, centre.y, 0.0f);
    // Each search that finds nothing spends one step of the grace: 1/60 s, then 2/60 s, which is
    // still within 1/30 s, and the third goes past it. m_targetKept tells such a held-over target
    // from a fresh one.
    SearchFor(far, half);
    EXPECT_TRUE(reaper->m_hasTarget);
    EXPECT_TRUE(reaper->m_targetKept);
    SearchFor(far, half);
    EXPECT_TRUE(reaper->m_hasTarget) << "two steps of 1/60 s are within the grace";
    SearchFor(far, half);
    EXPECT_FALSE(reaper->m_hasTarget);
}

TEST_F(VorozerFighterTest, ANonBoxPrimitiveIsSkippedWithItsLogLine) {
    Hang(6.0f, 4.0f);
    const qzVec3 centre = reaper->Centre();
    qzBox* box = victim->m_combat.m_pDefenseShape->m_boxes[0];
    ASSERT_NE(box, nullptr);
    const uint32_t kind = box->m_kind;
    box->m_kind = 2;
    // Cleared so that a target found during Hang's steps is not taken for a find of this search.
    reaper->m_hasTarget = 0;
    qzLogCapture::Start();
    SearchFor(qzVec3(centre.x + 2.0f, centre.y, 0.0f), qzVec3(0.5f, 0.5f, 0.5f));
    const std::string log = qzLogCapture::Stop();
    // Put back before the checks, so the victim's box is an ordinary one again for whatever steps
    // follow.
    box->m_kind = kind;
    EXPECT_FALSE(reaper->m_hasTarget);
    EXPECT_NE(log.find("Warning! Can't Dash slash Target because non-AABB Collision\n"), std::string::npos);
}

TEST_F(VorozerFighterTest, ADashSlashReboundsOffALivingFighterAndKeepsGoingThroughAFinishingBlow) {
    for (const bool lethal : {false, true}) {
        SCOPED_TRACE(lethal ? "lethal" : "not lethal");
        // The first row's hit may leave these timers running, and the second dash has to connect.
        // Health of 2 is finished by one dash, while 8 survives it.
        victim->m_hurtTimer = 0.0f;
        victim->m_invincibleTimer = 0.0f;
        victim->m_combat.m_health = lethal ? 2.0f : 8.0f;
        Hang(4.0f, 3.0f);
        ASSERT_TRUE(reaper->m_hasTarget);
        reaper->StartSpecialMove(BattleFighter::kMoveAttack);
        Step();
        ASSERT_EQ(reaper->GetState(), btVorozerOstrel::kStateDashSlash);
        // The direction is not of unit length: 1 across and 0.75 down make 1.25. The victim stands
        // 3 across and 4 down, so it is not simply the line between the two fighters either.
        EXPECT_FLOAT_EQ(reaper->m_dashDir.x, 1.0f);
        EXPECT_FLOAT_EQ(reaper->m_dashDir.y, -0.75f) << "the victim stands below";
        const float health = victim->m_combat.m_health;
        int32_t after = -1;
        for (int i = 0; i < 30 && victim->m_combat.m_health == health; ++i) Step();
        ASSERT_LT(victim->m_combat.m_health, health) << "the dash connects";
        // The state is read one step after the health drops, which gives the reaper time to
        // rebound or to keep dashing.
        Step();
        after = reaper->GetState();
        if (lethal) EXPECT_EQ(after, btVorozerOstrel::kStateDashSlash);
        else EXPECT_EQ(after, btVorozerOstrel::kStateRebound);
        Step(90);
        if (lethal) {
            // A finished victim is given up to 400 steps to be alive again.
            for (int i = 0; i < 400 && victim->IsDead(); ++i) Step();
        }
    }
}

TEST_F(VorozerFighterTest, ACeilingEndsTheDashRisingWithAPushThatDecays) {
    victim->PlaceAt(qzVec3(60.0f, kStand, 0.0f));
    Hang(6.0f, 40.0f);
    // The target is written by hand, as the real victim is 40 units off. The zero top makes the
    // point decide, and being 3 above the centre it sends the dash upward. A grace of one second
    // keeps searches that find nothing from dropping it during the few steps here.
    reaper->m_hasTarget = 1;
    reaper->m_targetTop = 0.0f;
    reaper->m_targetPoint = reaper->Centre() + qzVec3(4.0f, 3.0f, 0.0f);
    reaper->m_targetGrace = 1.0f;
    reaper->m_stateMachine.RequestState(btVorozerOstrel::kStateDashSlash);
    Step();
    ASSERT_EQ(reaper->GetState(), btVorozerOstrel::kStateDashSlash);
    EXPECT_FLOAT_EQ(reaper->m_dashDir.y, 0.75f);
    Step(4);
    // The stage has no ceiling in reach: the body reports one.
    reaper->GetBody()->m_touchingFlags |= kTouching_Up;
    // Called directly, so no physics step comes between the flag and the code that reads it.
    reaper->OnStateUpdate();
    EXPECT_FLOAT_EQ(reaper->GetVelocity().y, 8.0f);
    EXPECT_FLOAT_EQ(reaper->m_wallPush, 12.5f);
    EXPECT_FALSE(reaper->m_hasTarget);
    Step();
    ASSERT_EQ(reaper->GetState(), Player::kStateFall);
    const float before = reaper->m_wallPush;
    Step(6);
    // Six steps are 0.1 s, so the push has to shrink by 0.65.
    EXPECT_NEAR(before - reaper->m_wallPush, 6.5f * 6.0f * kStep, 1e-3f) << "6.5 a second";
}

// The pit's left edge is a wall 4 high (floor top down to the room's bottom) facing right into the pit.
TEST_F(VorozerFighterTest, AWallHeldTowardIsClimbedAndItsTopEndsInASpinningLeap) {
    victim->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
    const float wallX = fixture::kBattlePitLeft;
    const float half = reaper->GetBody()->GetHalfExtents().x;
    // The gap to the wall is 0.05, and 1.5 below the floor's top leaves wall above and below the
    // reaper.
    const qzVec3 start(wallX + half + 0.05f, fixture::kBattleFloorY - 1.5f, 0.0f);
    reaper->PlaceAt(start);
    reaper->FaceLeft();
    reaper->m_stateMachine.RequestState(Player::kStateFall);
    // The fall is entered first and gravity cleared afterwards, so entering the state cannot undo
    // the clearing.
    Step();
    reaper->SetGravityY(0.0f);
    reaper->SetVelocity(qzVec3());
    // Not held toward: no grab.
    Step(4);
    EXPECT_EQ(reaper->GetState(), Player::kStateFall);
    reaper->PlaceAt(start);
    // Left stays held through the climb and the leap: it makes the grab, and later steers the
    // reaper over the wall's top onto the floor. It is let go only after the landing.
    reaper->m_forcedInput[Player::kForcedLeft] = 1;
    int steps = 0;
    for (; steps < 30 && reaper->GetState() != btVorozerOstrel::kStateWallClimb; ++steps) Step();
    ASSERT_EQ(reaper->GetState(), btVorozerOstrel::kStateWallClimb) << "falling against the wall with it held";
    EXPECT_EQ(reaper->m_climbCount, 1);
    EXPECT_FLOAT_EQ(reaper->m_wallPush, 15.0f) << "the push points away from the wall";
    const float startY = reaper->Centre().y;
    Step(3);
    EXPECT_GT(reaper->Centre().y, startY) << "climbing";
    EXPECT_FLOAT_EQ(reaper->GetVelocity().y, btVorozerOstrel::kClimbSpeed);
    // Over the wall's top the hands find nothing: the climb ends and the leap follows.
    for (steps = 0; steps < 60 && reaper->GetState() == btVorozerOstrel::kStateWallClimb; ++steps) Step();
    ASSERT_EQ(reaper->GetState(), btVorozerOstrel::kStateSpinLeap);
    EXPECT_GT(reaper->Centre().y - reaper->GetBody()->GetHalfExtents().y, fixture::kBattleFloorY - 0.5f)
        << "the feet reached the wall's top";
    Step(3);
    EXPECT_GT(reaper->GetVelocity().y, 20.0f) << "the leap rises";
    EXPECT_TRUE(reaper->GetAnim()->IsSequence("spin"));
    // Steered on over the top, it lands on the floor.
    for (steps = 0; steps < 200 && !reaper->IsGrounded(); ++steps) Step();
    reaper->m_forcedInput[Player::kForcedLeft] = 0;
    Step(2);
    EXPECT_TRUE(reaper->IsGrounded());
    EXPECT_LT(reaper->Centre().x, wallX);
    EXPECT_EQ(reaper->m_climbCount, 0) << "standing again clears the climbs";
}

TEST_F(VorozerFighterTest, AJumpOffTheClimbKicksAwayAndATargetBesideTheWallIsRefused) {
    victim->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
    Settle(victim);
    // The room's right wall.
    const float half = reaper->GetBody()->GetHalfExtents().x;
    // The wall's face is at x 79, so the reaper's right side starts 0.2 short of it.
    reaper->PlaceAt(qzVec3(79.0f - half - 0.2f, kStand + 2.0f, 0.0f));
    reaper->FaceRight();
    reaper->m_stateMachine.RequestState(Player::kStateFall);
    reaper->m_forcedInput[Player::kForcedRight] = 1;
    for (int i = 0; i < 30 && reaper->GetState() != btVorozerOstrel::kStateWallClimb; ++i) Step();
    ASSERT_EQ(reaper->GetState(), btVorozerOstrel::kStateWallClimb);
    // The climb goes on with the direction let go; holding toward the wall was needed to start it.
    reaper->m_forcedInput[Player::kForcedRight] = 0;
    Step(2);
    // Looking back from the wall (the search reversed), a fighter right beside the climber is no target; one
    // farther out is.
    const qzVec3 centre = reaper->Centre();
    reaper->m_forcedInput[Player::kForcedLeft] = 1;
    // The boxes are 0.5 to each side: at -0.5 the box reaches from -1 to the climber's own centre
    // and is refused, at -3 it lies between -3.5 and -2.5 and is taken.
    const struct {
        float ahead;
        bool target;
    } rows[] = {{-0.5f, false}, {-3.0f, true}};
    for (const auto& row : rows) {
        reaper->m_hasTarget = 0;
        // Without this, a target from an earlier search could be kept by its grace and pass for a
        // new find.
        reaper->m_targetGrace = 0.0f;
        SearchFor(qzVec3(centre.x + row.ahead, centre.y - 2.0f, 0.0f), qzVec3(0.5f, 0.5f, 0.5f));
        EXPECT_EQ(bool(reaper->m_hasTarget), row.target) << row.ahead;
    }
    // No direction and no target are left when jump is pressed, so the movement away from the wall
    // is the kick's own.
    reaper->m_forcedInput[Player::kForcedLeft] = 0;
    reaper->m_hasTarget = 0;
    reaper->m_targetGrace = 0.0f;
    Press(reaper, Player::kForcedButtonA);
    ASSERT_EQ(reaper->GetState(), Player::kStateJump);
    EXPECT_TRUE(reaper->IsFacingLeft()) << "the kick turns away from the wall";
    EXPECT_GT(reaper->GetVelocity().y, 25.0f);
    const float x = reaper->Centre().x;
    // Six steps are 0.1 s, so more than 1.2 units means an average above 12 a second.
    Step(6);
    EXPECT_LT(reaper->Centre().x, x - 1.2f) << "the push carries the kick away";
    EXPECT_EQ(reaper->m_climbCount, 0);
}

TEST_F(VorozerFighterTest, AWallBetweenTheReaperAndAFighterHidesTheTarget) {
    // The victim stands on the floor left of the pit; the reaper hangs over the pit facing it, below the floor's
    // top (the pit's wall between them) or above it.
    victim->PlaceAt(qzVec3(fixture::kBattlePitLeft - 3.0f, kStand, 0.0f));
    Settle(victim);
    const struct {
        const char* name;
        float y;
        bool target;
    } rows[] = {{"behind the pit's wall", fixture::kBattleFloorY - 2.5f, false},
                {"over the floor's top", fixture::kBattleFloorY + 3.0f, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both rows keep the same 5 units between the fighters across the pit's edge, so only the
        // height decides whether the wall is in the way.
        reaper->PlaceAt(qzVec3(fixture::kBattlePitLeft + 2.0f, row.y, 0.0f));
        reaper->FaceLeft();
        reaper->m_stateMachine.RequestState(Player::kStateFall);
        reaper->SetGravityY(0.0f);
        reaper->SetVelocity(qzVec3());
        Step(2);
        // The two steps above may have searched already, so the answer is cleared and a single
        // search made from the settled place.
        reaper->m_hasTarget = 0;
        reaper->m_targetGrace = 0.0f;
        reaper->FindTarget(kStep);
        EXPECT_EQ(bool(reaper->m_hasTarget), row.target);
    }
}

TEST_F(VorozerFighterTest, TheAirSequenceAimsAtAFreshTargetOnly) {
    Hang(4.0f, 3.0f);
    ASSERT_TRUE(reaper->m_hasTarget);
    EXPECT_TRUE(reaper->GetAnim()->IsSequence("dashSlashAimDownFall"));
    // A kept target has no aim of its own: the plain fall plays though the target is still held.
    // The argument picks the sequence, 1 for falling and 0 for rising.
    reaper->m_targetKept = 1;
    reaper->PlayAirSequence(1);
    EXPECT_TRUE(reaper->GetAnim()->IsSequence("fall"));
    reaper->m_targetKept = 0;
    // A top one above the centre lies over the 0.8 line, so the upward aim is chosen.
    reaper->m_targetTop = reaper->Centre().y + 1.0f;
    reaper->PlayAirSequence(0);
    EXPECT_TRUE(reaper->GetAnim()->IsSequence("dashSlashAimUpRise"));
    reaper->PlayAnim("spin", -1, 1.0f, true);
    reaper->PlayAirSequence(1);
    EXPECT_TRUE(reaper->GetAnim()->IsSequence("spin")) << "a spin plays on";
}

TEST_F(VorozerFighterTest, KnockedOutTheCloakFliesOffOnceAsTheBodyDrops) {
    // With both timers at zero nothing stands in the way of the hit, and its response must not be
    // 0. The damage of 100 makes sure of the knock-out.
    reaper->m_hurtTimer = 0.0f;
    reaper->m_invincibleTimer = 0.0f;
    const int before = Count<AnimEffect>();
    ASSERT_NE(Hit(reaper, 100.0f, 1), 0u);
    Step();
    ASSERT_EQ(reaper->GetState(), BattleFighter::kStateKnockedOut);
    EXPECT_EQ(Count<AnimEffect>(), before) << "not while it is flung up";
    int steps = 0;
    for (; steps < 120 && !reaper->GetAnim()->IsSequence("deathFall"); ++steps) Step();
    ASSERT_TRUE(reaper->GetAnim()->IsSequence("deathFall"));
    EXPECT_LE(reaper->GetVelocity().y, 2.0f);
    EXPECT_EQ(Count<AnimEffect>(), before + 1);
    Step(5);
    // Only an upper bound, because the cloak's effect may have ended within the five steps; a
    // second one would break it.
    EXPECT_LE(Count<AnimEffect>(), before + 1) << "once";
}

TEST_F(VorozerFighterTest, ATakeOffFromBreakableGroundThrowsUpDustBelowIt) {
    const struct {
        uint32_t floor;
        int32_t ground;
        float grace;
        int sparks;
    } cases[] = {
        {0u, 0, 0.1f, 0},
        {btVorozerOstrel::kBreakableFloor, 0, 0.1f, 1},
        {btVorozerOstrel::kBreakableFloor, OBJECTTYPE_PLAGUE_BLOCK, 0.1f, 0},  // plague blocks keep their own rule
        {0u, OBJECTTYPE_SECRET_PF_DIRT, 0.1f, 1},
        {btVorozerOstrel::kBreakableFloor, 0, 0.0f, 0},  // the floor left too long ago
    };
    // Counts live effects under the root whose height is within 0.01 of the dust's; their x is not
    // looked at.
    const auto sparksAt = [&](float feetY) {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            auto* effect = dynamic_cast<AnimEffect*>(child);
            n += effect && !effect->IsDead() && std::fabs(effect->GetPosition().y - feetY) < 0.01f;
        });
        return n;
    };
    for (const auto& c : cases) {
        const float feetY = reaper->GetPosition().y - btVorozerOstrel::kJumpSparkDrop;
        // Dust from an earlier case may still be playing, so each case compares the count before
        // and after.
        const int before = sparksAt(feetY);
        reaper->m_groundFlags = c.floor;
        reaper->m_groundTypeInteract = c.ground;
        reaper->m_groundGrace = c.grace;
        // Called straight after the ground fields are written, so no step can replace them with
        // the real floor's values. Either the floor flag or the dirt type is enough for dust,
        // provided the grace has not run out.
        reaper->SpawnJumpSpark();
        EXPECT_EQ(sparksAt(feetY) - before, c.sparks) << c.floor << " " << c.ground << " " << c.grace;
    }
}

}  // namespace vorozer_fighter_test
