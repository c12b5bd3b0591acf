/*
 * Checks one battle fighter's charge, casts, down thrust, dig slash, dirt chain, laugh and wall
 * contact. SetUp fills a two-fighter roster, runs the stage to the fight and keeps a typed pointer
 * to fighter 0, which the tests share. They drive it by requesting states, forcing inputs or
 * calling its handlers directly, then advance the world with Step and read back state, animation,
 * velocity and projectile counts. A requested state is taken up in the following Step, so a
 * request and its check are separated by one. Rows of a table run on the same fighter, which is
 * why they bring it back to idle in between.
 */
#include <algorithm>

#include "battle/BattleFixture.h"
#include "battle/btBlackOstrel.h"
#include "combat/DirtProjectile.h"
#include "objects/SilhouetteComponent.h"
#include "combat/Projectile.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"

namespace black_fighter_test {

// These hold at compile time, so a changed attack table stops the build instead of failing a test
// at run time.
static_assert(btBlackOstrel::kHitCount == 3, "dig slash, down thrust, ball");
static_assert(btBlackOstrel::kHits[btBlackOstrel::kHitDigSlash].rehitTime == 3.0f, "the dig slash's re-hit time");
static_assert(btBlackOstrel::kHits[btBlackOstrel::kHitBall].flags == 0x3002u, "the ball's flags");

class BlackFighterTest : public BattleFixture {
protected:
    static constexpr int32_t kGeneric = fixture::kBattleGenericEntry;
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    // The roster has to be filled before StartStage, and the fighters are fetched after ToFight.
    // The assertion at the cast is fatal, and googletest skips a test's body when SetUp fails
    // fatally, so the tests use rival without checking it again.
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattleRivalEntry, kGeneric});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        rival = dynamic_cast<btBlackOstrel*>(Fighter(0));
        ASSERT_NE(rival, nullptr) << "the factory builds the rival for its character";
        Fighter(1)->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
        Settle(rival);
        Step();
    }
    // RequestState just queues the change; the Step carries it out, so the fighter is idle when
    // this returns.
    void Idle() {
        rival->m_stateMachine.RequestState(Player::kStateIdle);
        Step();
    }
    btBlackOstrel* rival = nullptr;
};

TEST_F(BlackFighterTest, AChargeReleasedWithUpLeapsBackOtherwiseItStandsAndAShortOneStartsNothing) {
    // The first two rows sit either side of the threshold: 0.79 is refused and leaves the idle
    // running, while exactly 0.8 is accepted. The last two differ in the up input alone, which
    // picks the leap over the standing cast.
    const struct {
        float hold;
        bool up;
        bool started;
        int32_t state;
    } rows[] = {{0.79f, false, false, Player::kStateIdle},
                {0.8f, false, true, btBlackOstrel::kStateDarkWave},
                {0.8f, true, true, btBlackOstrel::kStateLeapCast}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.hold);
        SCOPED_TRACE(row.up);
        Idle();
        // Up is forced before the release and stays so through the Step that starts the state,
        // then it is cleared so that it can't leak into the waiting loop or the next row.
        rival->m_forcedInput[Player::kForcedUp] = row.up ? 1 : 0;
        EXPECT_EQ(rival->TryChargeAttack(row.hold), row.started);
        Step();
        rival->m_forcedInput[Player::kForcedUp] = 0;
        EXPECT_EQ(rival->GetState(), row.state);
        if (row.state == btBlackOstrel::kStateLeapCast) {
            EXPECT_NE(rival->m_stateFlags & kStateFlagInvulnerable, 0u) << "invulnerable for its first part";
            EXPECT_FALSE(rival->m_proximity.IsListed()) << "fighters do not push it in its leap";
        }
        // Lets the cast run out, for at most 90 steps. The refused row is idle already and skips
        // the loop. Once the leap is over the fighter must be back in the proximity list, or
        // others would pass through it from then on.
        for (int i = 0; i < 90 && rival->GetState() != Player::kStateIdle; ++i) Step();
        EXPECT_TRUE(rival->m_proximity.IsListed());
    }
    // Held in idle the charge shows; let go it is the idle again.
    Idle();
    rival->m_chargeTimer = 0.9f;
    rival->m_forcedInput[Player::kForcedButtonBHeld] = 1;
    Step();
    EXPECT_TRUE(rival->GetAnim()->IsSequence("charge"));
    rival->m_forcedInput[Player::kForcedButtonBHeld] = 0;
    rival->m_chargeTimer = 0.0f;
    rival->m_isReady = 0;  // no release into a cast here
    Step();
    rival->m_isReady = 1;
    EXPECT_TRUE(rival->GetAnim()->IsSequence("idle"));
}

TEST_F(BlackFighterTest, TheChargeGlowsWithItsOwnEffectThroughTheControlStep) {
    ASSERT_NE(rival->m_paletteAnim, nullptr);
    Idle();
    rival->m_isReady = 0;  // the charge is only held here, never released into a cast
    // 0.5 is too short to glow and 0.9 is enough, but the same 0.9 stays dark while the
    // ignore-hits byte is set. The last row drops the charge to zero to see the glow stay off.
    const struct {
        float charge;
        uint8_t stateByte;
        bool glow;
    } rows[] = {{0.5f, 0, false}, {0.9f, 0, true}, {0.9f, 1, false}, {0.0f, 0, false}};
    for (const auto& row : rows) {
        rival->m_chargeTimer = row.charge;
        rival->m_combat.m_bIgnoreHits = row.stateByte;
        // Called directly with a zero time step instead of through Step, so no elapsed time is
        // added to the charge the row has just set.
        rival->UpdateControl(0.0f);
        // Both sides are booleans: a row without glow accepts whatever other effect is present, as
        // long as it isn't this one.
        EXPECT_EQ(rival->m_paletteAnim->GetEffectId() == btBlackOstrel::kGlowEffect, row.glow)
            << row.charge << " " << int(row.stateByte);
    }
    rival->m_combat.m_bIgnoreHits = 0;
    rival->m_isReady = 1;
}

TEST_F(BlackFighterTest, EachCastFiresExactlyOneBallOnTheMarkedFrame) {
    for (const int32_t cast : {btBlackOstrel::kStateDarkWave, btBlackOstrel::kStateHopCast,
                               btBlackOstrel::kStateLeapCast}) {
        SCOPED_TRACE(cast);
        Idle();
        const int before = Count<Projectile>();
        rival->m_stateMachine.RequestState(cast);
        Step();
        int fired = 0;
        for (int i = 0; i < 90 && rival->GetState() == cast; ++i) {
            // Frame and sequence are read before the Step. When a ball then appears, they describe
            // what was showing just before the step that fired it, which is frame 1 of the cast.
            const uint32_t frame = rival->GetAnim()->GetFrameIndex();
            const bool casting = rival->GetAnim()->IsSequence("darkWave");
            Step();
            // The limit rises with each ball found, so a second one would bring fired to 2 and
            // fail the count after the loop.
            if (Count<Projectile>() > before + fired) {
                ++fired;
                EXPECT_TRUE(casting);
                EXPECT_EQ(frame, 1u) << "fired the step before the marked frame shows";
            }
        }
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(rival->m_shotCount, 1);
        // Waits for the ball to disappear. One left over could end during the next cast, lower the
        // count and hide the new ball.
        for (int i = 0; i < 120 && Count<Projectile>() > before; ++i) Step();
    }
}

TEST_F(BlackFighterTest, ADownThrustBouncesByTheResponseUnlessRepelled) {
    // The response bits choose the height of the bounce: 0x40 gives 37, 0x20 or 0x02 gives 24 and
    // 0x10 gives 12. 0x440 is 0x40 with 0x400 added, and the extra bit cancels the bounce that
    // 0x40 alone would give.
    const struct {
        uint32_t flags;
        float rise;  // 0: no bounce
    } rows[] = {{0x40, 37.0f}, {0x20, 24.0f}, {0x02, 24.0f}, {0x10, 12.0f}, {0x440, 0.0f}, {0x01, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.flags);
        // The thrust is entered from a fall, eight units above standing height, so the fighter is
        // in the air when the state starts.
        rival->PlaceAt(qzVec3(20.0f, kStand + 8.0f, 0.0f));
        rival->m_stateMachine.RequestState(Player::kStateFall);
        Step();
        rival->m_stateMachine.RequestState(btBlackOstrel::kStateDownThrust);
        Step();
        ASSERT_EQ(rival->GetState(), btBlackOstrel::kStateDownThrust);
        // A known downward speed makes both outcomes visible: a bounce replaces -36 with the row's
        // rise, and no bounce leaves -36 untouched.
        rival->SetVelocity(qzVec3(0.0f, -36.0f, 0.0f));
        rival->OnAttackLanded(nullptr, row.flags);
        EXPECT_FLOAT_EQ(rival->GetVelocity().y, row.rise == 0.0f ? -36.0f : row.rise);
        Idle();
        Settle(rival);
    }
}

TEST_F(BlackFighterTest, AGroundDigSlashThatLandsWithHitStopFreezesAndCannotBeJumpCancelled) {
    for (const float stop : {1.0f / 12.0f, 0.0f}) {
        SCOPED_TRACE(stop);
        Idle();
        rival->StartSpecialMove(BattleFighter::kMoveAttack);
        Step();
        ASSERT_EQ(rival->GetState(), btBlackOstrel::kStateDigSlash);
        // The stop is written into the attack's own hit data before the landing is reported,
        // because OnAttackLanded takes it from there. The run speed is set to 5 so that a zero
        // afterwards shows that it was cleared.
        rival->m_combat.GetAttackHitInfo().desc.stunTime = stop;
        rival->m_runSpeed = 5.0f;
        rival->OnAttackLanded(nullptr, 1);
        EXPECT_EQ((rival->m_stateFlags & kStateFlagJump) != 0, stop == 0.0f);
        if (stop > 0.0f) {
            EXPECT_FLOAT_EQ(rival->m_runSpeed, 0.0f);
            // The frame time is pushed back below zero to lengthen the frame: with a stop of 1/12
            // s it becomes 0.05 - 0.0833 = -0.0333.
            EXPECT_NEAR(0.05f - rival->GetAnim()->GetFrameTime(), stop, 1e-4f) << "the frame holds that long";
        }
        for (int i = 0; i < 60 && rival->GetState() != Player::kStateIdle; ++i) Step();
    }
}

TEST_F(BlackFighterTest, ADirtChainThrowsAtMostThreeClods) {
    const int before = Count<DirtProjectile>();
    int thrown = 0;
    for (int press = 0; press < 4; ++press) {
        SCOPED_TRACE(press);
        // A further press counts once the state allows a special again, so the loop waits for that
        // flag before pressing.
        for (int i = 0; i < 60 && !(rival->m_stateFlags & kStateFlagRelic); ++i) Step();
        ASSERT_NE(rival->m_stateFlags & kStateFlagRelic, 0u) << "special allowed";
        rival->StartSpecialMove(BattleFighter::kMoveSpecial);
        Step();
        if (press == 3) {
            EXPECT_EQ(rival->m_shotCount, 0) << "the fourth press starts a new chain only from the idle";
            break;
        }
        ASSERT_EQ(rival->GetState(), btBlackOstrel::kStateDirtSlash);
        // Press 0 waits for a shot count of 1, press 1 for 2 and press 2 for 3. The world's clod
        // count must match at each stage.
        for (int i = 0; i < 40 && rival->m_shotCount <= press; ++i) Step();
        thrown = std::max(thrown, int(rival->m_shotCount));
        EXPECT_EQ(Count<DirtProjectile>() - before, thrown) << "one clod a slash";
    }
    m_env->GetRootEntity()->GetChildren().ForEach([](qzEntity* child) {
        if (dynamic_cast<DirtProjectile*>(child)) {
            EXPECT_NE(child->FindComponent<SilhouetteComponent>(), nullptr) << "a clod darkens under the lightning";
        }
    });
    EXPECT_EQ(thrown, 3);
}

TEST_F(BlackFighterTest, HoldingDownWhileIdleLaughsOnce) {
    Idle();
    // Remembers how many sounds were played so far, so that the count below covers just the two
    // seconds of holding down.
    const size_t from = m_sounds->Plays().size();
    for (int i = 0; i < 120; ++i) PadStep(0, {player_test::kDown});
    EXPECT_TRUE(rival->GetAnim()->IsSequence("laugh"));
    const auto plays = PlaysSince(from);
    EXPECT_EQ(std::count_if(plays.begin(), plays.end(),
                            [](const qzSoundRecorder::Play& p) { return p.eventId == btBlackOstrel::kSoundLaugh; }),
              1);
    PadStep(0, {});
}

TEST_F(BlackFighterTest, TheBackwardLeapsCastEndsAtAWallBehindItOnly) {
    // The fighter faces right in these rows, so a contact on the left is behind it, on the side it
    // leaps toward.
    const struct {
        const char* name;
        uint8_t touching;
        bool ends;
    } rows[] = {{"nothing", 0, false}, {"a wall ahead", kTouching_Right, false}, {"a wall behind", kTouching_Left, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        rival->PlaceAt(qzVec3(30.0f, kStand, 0.0f));
        rival->FaceRight();
        Settle(rival);
        Idle();
        rival->m_forcedInput[Player::kForcedUp] = 1;
        ASSERT_TRUE(rival->TryChargeAttack(0.8f));
        Step();
        rival->m_forcedInput[Player::kForcedUp] = 0;
        ASSERT_EQ(rival->GetState(), btBlackOstrel::kStateLeapCast);
        // The leap shows another sequence before the cast one; the wall matters here in the cast
        // part, while still airborne.
        for (int i = 0; i < 40 && !rival->GetAnim()->IsSequence("darkWave"); ++i) Step();
        ASSERT_TRUE(rival->GetAnim()->IsSequence("darkWave"));
        ASSERT_FALSE(rival->IsGrounded());
        // The contact is written by hand and the update called directly, so the flags are read
        // before a world step can change them. The outcome is therefore a pending request for the
        // fall, not yet a change of state.
        rival->GetBody()->m_touchingFlags = row.touching;
        rival->OnStateUpdate();
        EXPECT_EQ(rival->m_stateMachine.m_requestPending && rival->m_stateMachine.m_requestedState == Player::kStateFall,
                  row.ends);
        for (int i = 0; i < 120 && rival->GetState() != Player::kStateIdle; ++i) Step();
    }
}

}  // namespace black_fighter_test
