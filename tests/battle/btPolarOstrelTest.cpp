/*
 * Tests the polar fighter's jump wind-up, dash, skid, kick and down thrust, and the snowballs it
 * kicks. SetUp places it at x = 20 with a digger at x = 70, which later serves as the foreign
 * fighter that meets a snowball. Most tests request a state through To, step the stage and watch
 * which state follows; where a collision would be hard to time, the handler is called directly.
 * Snowballs are either kicked by the fighter or built by the test and added to the root entity.
 * Positions, cooldowns and held buttons are reset between rows because the fighters are shared by
 * the whole test.
 */
#include "battle/BattleFixture.h"
#include "battle/btPolarOstrel.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace polar_fighter_test {

static_assert(btPolarOstrel::kHitCount == 4, "dig slash, down thrust, kick, dash");
static_assert(btPolarOstrel::kHits[btPolarOstrel::kHitDownThrust].flags == 0x42u, "the thrust's flags");
static_assert(btPolarOstrel::kHits[btPolarOstrel::kHitDash].stunTime == 0.25f, "the dash's hit stop");
static_assert(btPolarOstrelSnowball::kHit.attackKind == 2, "the snowball's strike");

class PolarFighterTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    // The two casts check that each entry yields its own class. If either fails, SetUp stops there
    // and the test body does not run, so both pointers can be used freely.
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattlePolarEntry, fixture::kBattleDiggerEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        polar = dynamic_cast<btPolarOstrel*>(Fighter(0));
        digger = dynamic_cast<btDigger*>(Fighter(1));
        ASSERT_NE(polar, nullptr) << "the factory builds the polar fighter for its character";
        ASSERT_NE(digger, nullptr) << "and the digger for its own";
        polar->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
        digger->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
        Settle(polar);
        Step();
    }
    // Includes one step, so the requested state has already run for a step when a test starts
    // counting.
    void To(int32_t state) {
        polar->m_stateMachine.RequestState(state);
        Step();
    }
    void FaceRight(btPolarOstrel* f) {
        if (f->IsFacingLeft()) f->FlipFacing();
    }
    int Snowballs() const { return Count<btPolarOstrelSnowball>(); }
    btPolarOstrelSnowball* FirstSnowball() const {
        btPolarOstrelSnowball* found = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* ball = dynamic_cast<btPolarOstrelSnowball*>(child); ball && !ball->IsDead() && !found) found = ball;
        });
        return found;
    }
    btPolarOstrel* polar = nullptr;
    btDigger* digger = nullptr;
};

TEST_F(PolarFighterTest, AJumpWindsUpATenthOfASecondFirst) {
    // A plain jump request is turned into the wind-up. To takes one step and the loop four more,
    // still short of the six steps that make 0.1 s; the two steps after that carry it over the
    // limit.
    To(Player::kStateJump);
    EXPECT_EQ(polar->GetState(), btPolarOstrel::kStateJumpWindUp);
    for (int i = 0; i < 4; ++i) Step();
    EXPECT_EQ(polar->GetState(), btPolarOstrel::kStateJumpWindUp);
    Step();
    Step();
    EXPECT_EQ(polar->GetState(), Player::kStateJump);
    EXPECT_GT(polar->GetVelocity().y, 0.0f);
}

TEST_F(PolarFighterTest, TheDashClimbsAStepWithRoomAboveAndCrashesIntoAWall) {
    // At x = 20 there is room and the fighter is lifted; at x = 1.9 it stands against the left
    // wall and must crash.
    for (const auto& [x, climbs] : {std::pair<float, bool>{20.0f, true}, {1.9f, false}}) {
        SCOPED_TRACE(x);
        polar->PlaceAt(qzVec3(x, kStand, 0.0f));
        Settle(polar);
        if (!polar->IsFacingLeft()) polar->FlipFacing();
        To(btPolarOstrel::kStateDash);
        // Cleared so that any upward move found afterwards comes from StepUpOrCrash. The two
        // checks also show that the outcomes exclude each other: a lift comes without a crash
        // request, and a crash request without a lift.
        polar->GetBody()->m_pendingMove = qzVec3();
        polar->StepUpOrCrash();
        EXPECT_EQ(polar->GetBody()->m_pendingMove.y > 0.0f, climbs);
        EXPECT_EQ(polar->m_stateMachine.m_requestPending && polar->m_stateMachine.m_requestedState ==
                                                                btPolarOstrel::kStateWallCrash,
                  !climbs);
        To(Player::kStateIdle);
    }
    // Dashing left into the wall crashes by itself, and the dash leaves the normal gravity.
    polar->PlaceAt(qzVec3(6.0f, kStand, 0.0f));
    Settle(polar);
    // Set away from the normal value beforehand, so the last check can pass only if leaving the
    // dash put the gravity back.
    polar->m_gravity = -50.0f;
    if (!polar->IsFacingLeft()) polar->FlipFacing();
    To(btPolarOstrel::kStateDash);
    for (int i = 0; i < 40 && polar->GetState() == btPolarOstrel::kStateDash; ++i) Step();
    EXPECT_EQ(polar->GetState(), btPolarOstrel::kStateWallCrash);
    EXPECT_EQ(polar->m_gravity, btPolarOstrel::kNormalGravity);
}

TEST_F(PolarFighterTest, ASkidEndsInARunAnIdleOrASkidJump) {
    const struct {
        bool jump;
        int held;  // pad button held after the turn, -1 none
        int32_t end;
    } rows[] = {{false, player_test::kLeft, Player::kStateRun},
                {false, -1, Player::kStateIdle},
                {true, player_test::kA, Player::kStateJump}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.end);
        polar->PlaceAt(qzVec3(30.0f, kStand, 0.0f));
        Settle(polar);
        FaceRight(polar);
        To(btPolarOstrel::kStateDash);
        // A step with nothing held comes first, so the button in the next step counts as newly
        // pressed.
        PadStep(0, {});
        // Turned against the dash (or a jump pressed in it): the skid.
        PadStep(0, {row.jump ? player_test::kA : player_test::kLeft});
        ASSERT_EQ(polar->GetState(), btPolarOstrel::kStateSkid);
        EXPECT_EQ(polar->m_skidJump, row.jump ? 1 : 0);
        float t = 0.0f;
        while (polar->GetState() == btPolarOstrel::kStateSkid && t < 1.0f) {
            if (row.held >= 0) PadStep(0, {row.held});
            else PadStep(0, {});
            t += kStep;
        }
        // A jump goes through its wind-up first, so the wind-up is accepted as the jump this row
        // expects.
        const int32_t end = polar->GetState() == btPolarOstrel::kStateJumpWindUp ? Player::kStateJump
                                                                                 : polar->GetState();
        EXPECT_EQ(end, row.end);
        // A jump pressed in the dash is still buffered when the skid allows jumping again.
        EXPECT_GE(t, row.jump ? 0.1f : 0.3f);
        EXPECT_LE(t, row.jump ? 0.25f : 0.35f);
        To(Player::kStateIdle);
        PadStep(0, {});
    }
}

TEST_F(PolarFighterTest, AtMostThreeSnowballsAndNoKickForHalfASecondAfterOne) {
    FaceRight(polar);
    for (int kick = 0; kick < 4; ++kick) {
        SCOPED_TRACE(kick);
        // Cleared by hand so the four kicks can follow each other; the cooldown itself is checked
        // after the loop.
        polar->m_kickCooldown = 0.0f;
        polar->StartSpecialMove(BattleFighter::kMoveSpecial);
        Step();
        ASSERT_EQ(polar->GetState(), btPolarOstrel::kStateKick);
        for (int i = 0; i < 30 && polar->GetState() == btPolarOstrel::kStateKick; ++i) {
            Step();
        }
        // The expected counts are 1, 2, 3 and 3: the fourth kick still happens but does not raise
        // the number above the limit.
        EXPECT_EQ(Snowballs(), std::min(kick + 1, btPolarOstrel::kMaxSnowballs));
        // Kept in place so that none rolls away.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* ball = dynamic_cast<btPolarOstrelSnowball*>(child)) ball->m_rollX = 0.0f;
        });
    }
    // The cooldown has already run down a little while the kick was finishing, so the check asks
    // for more than 0.4 s and not the full half second.
    EXPECT_GT(polar->m_kickCooldown, 0.4f);
    polar->StartSpecialMove(BattleFighter::kMoveSpecial);
    EXPECT_FALSE(polar->m_stateMachine.m_requestPending) << "no kick in the cooldown";
}

TEST_F(PolarFighterTest, ASnowballBurstsOnItsSecondWallAndOutOfView) {
    // A ball out of view bursts too, so without the wider view the burst could come from the view
    // and not from the second wall.
    m_env->m_camera->SetViewSize(120.0f, 60.0f);  // the walls in view
    auto* ball = new btPolarOstrelSnowball(m_env.get(), qzVec3(4.0f, kStand, 0.0f), qzVec3(-16.0f, 0.0f, 0.0f), 20.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), ball);
    qzEntityRef held(ball);
    for (int i = 0; i < 20 && ball->m_wallHits == 0; ++i) Step();
    EXPECT_EQ(ball->m_wallHits, 1);
    EXPECT_GT(ball->m_rollX, 0.0f) << "the first wall turns it back";
    // Sent back to the left by hand, so it meets the same wall again and need not cross the whole
    // stage.
    ball->m_rollX = -16.0f;
    for (int i = 0; i < 20 && ball->GetState() != btPolarOstrelSnowball::kStateExplode; ++i) Step();
    EXPECT_EQ(ball->GetState(), btPolarOstrelSnowball::kStateExplode);

    auto* far = new btPolarOstrelSnowball(m_env.get(), qzVec3(30.0f, kStand, 0.0f), qzVec3(), 20.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), far);
    Step();
    // The ball starts in view and is then moved far out. Entity and body are moved together so
    // that they agree on the position in the next step.
    far->SetPosition(qzVec3(300.0f, kStand, 0.0f));
    far->GetBody()->SetPosition(qzVec3(300.0f, kStand, 0.0f));
    Step();
    Step();
    EXPECT_EQ(far->GetState(), btPolarOstrelSnowball::kStateExplode);
}

TEST_F(PolarFighterTest, ADashingForeignPolarFighterTakesTheSnowballOverAnyOtherTouchBurstsIt) {
    for (const bool dashing : {true, false}) {
        SCOPED_TRACE(dashing);
        auto* ball = new btPolarOstrelSnowball(m_env.get(), qzVec3(50.0f, kStand, 0.0f), qzVec3(), 20.0f);
        // With the polar fighter as owner, the digger counts as a stranger to this ball.
        qzEntityRef::Set(&ball->m_owner, polar);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        const int32_t state = dashing ? int32_t(btPolarOstrel::kStateDash) : int32_t(Player::kStateIdle);
        // The state is requested while the digger is still far away, so it is already dashing, or
        // idle, when it is put 0.8 units to the right of the resting ball and turned to face it.
        digger->m_stateMachine.RequestState(state);
        Step();
        Step();
        digger->PlaceAt(qzVec3(50.8f, kStand, 0.0f));
        if (!digger->IsFacingLeft()) digger->FlipFacing();
        Step();
        Step();
        if (dashing) {
            EXPECT_EQ(ball->Owner(), digger);
            EXPECT_EQ(ball->GetState(), btPolarOstrelSnowball::kStatePushed);
        } else {
            // The idle case calls the meeting directly and so does not depend on how the two
            // bodies happen to touch.
            ball->MeetForeignPolar(digger);
            Step();
            EXPECT_EQ(ball->GetState(), btPolarOstrelSnowball::kStateExplode);
        }
        ball->Kill();
        digger->m_stateMachine.RequestState(Player::kStateIdle);
        Step();
    }
}

TEST_F(PolarFighterTest, AThrustAnsweredWith0x80BouncesAt37AndStartsAgainThenTheGravityIsNormal) {
    // An unusual gravity, so the final check shows that the end of the thrust restored the normal
    // one.
    polar->m_gravity = -60.0f;
    To(btPolarOstrel::kStateDownThrust);
    Step();
    // The answer is passed in directly, without a real hit. The bounce is read before any step, as
    // gravity would already have lowered the 37.
    polar->OnAttackLanded(&digger->m_combat, 0x80u);
    EXPECT_FLOAT_EQ(polar->GetVelocity().y, 37.0f);
    Step();
    EXPECT_EQ(polar->GetState(), btPolarOstrel::kStateDownThrust);
    // Less than 0.05 s, or three steps, in the state shows a fresh entry; a thrust that had just
    // gone on would look the same by state alone.
    EXPECT_LT(polar->GetTimeInState(), 0.05f) << "entered again";
    for (int i = 0; i < 120 && polar->GetState() == btPolarOstrel::kStateDownThrust; ++i) Step();
    EXPECT_EQ(polar->m_gravity, btPolarOstrel::kNormalGravity);
}

}  // namespace polar_fighter_test
