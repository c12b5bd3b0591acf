/*
 * Drives a thrown ball through its charging, active and bursting states and checks what each state
 * allows. Calls such as Launch, OnAttackLanded and OnKilled ask for a change, and a following
 * Update carries it out, which is why the tests run a frame before they look at the state. Masks,
 * sounds and the burst's child entities are read as evidence of the state reached. Name codes live
 * in the shared session, so the fixture sets and restores them around each test.
 */
#include "combat/MagicBall.h"

#include <gtest/gtest.h>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "ThrownFixture.h"

namespace {
// The least concrete ball: the base with a 0.5-unit box body (or a character).
struct TestBall : MagicBall {
    TestBall(qzEnv* env, const qzVec3& at, const qzVec3& direction, int32_t kind, bool character = false)
        : MagicBall(env, at, direction, kind) {
        Init(ThrownFixture::kBallBank, character, qzVec3(0.5f, 0.5f, 0.5f));
    }
};

// Sets up balls at the origin and steps them frame by frame. The session outlives a test, so its
// name code switch is saved in SetUp and put back in TearDown.
class MagicBallTest : public ThrownFixture {
protected:
    // Name codes take effect whatever an earlier suite left them as.
    void SetUp() override {
        ThrownFixture::SetUp();
        m_codesActive = SessionManager::Get()->m_nameCodesActive;
        SessionManager::Get()->m_nameCodesActive = 1;
    }
    void TearDown() override {
        // Clearing code 208 here rather than in the test that sets it means it is undone even when
        // that test stops early at a failed assertion.
        SessionManager::Get()->SetNameCode(208, false);
        SessionManager::Get()->m_nameCodesActive = m_codesActive;
        ThrownFixture::TearDown();
    }
    uint8_t m_codesActive = 1;
    TestBall* Ball(int32_t kind, const qzVec3& direction = qzVec3(10.0f, 0.0f, 0.0f), bool character = false) {
        return Add(new TestBall(m_env.get(), qzVec3(0.0f, 0.0f, 0.0f), direction, kind, character));
    }
    static HitInfo Strike(int32_t attackKind) {
        HitInfo hit;
        hit.desc.attackKind = attackKind;
        return hit;
    }
    // Runs the ball's own update (its state machine) without stepping the environment.
    static void Run(MagicBall* ball, int frames, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) ball->Update(dt);
    }
};
}  // namespace

TEST_F(MagicBallTest, ChargingBallIsHitOnlyByAttackKinds2And6) {
    TestBall* ball = Ball(1);
    // A new ball needs one update before it is in the charging state.
    Run(ball, 1);
    ASSERT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateCharging);
    struct Case {
        int32_t attackKind;
        uint32_t charging, active;
    };
    // Kinds 2 and 6 hit in both states and kind 4 in neither; 0, 1 and 7 begin to count once the
    // ball is active.
    const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 1}, {4, 0, 0}, {6, 1, 1}, {7, 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(ball->GetHitResponse(Strike(c.attackKind)), c.charging) << "charging, attack kind " << c.attackKind;
    }
    ball->Launch();
    Run(ball, 1);
    ASSERT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateActive);
    for (const Case& c : cases) {
        EXPECT_EQ(ball->GetHitResponse(Strike(c.attackKind)), c.active) << "active, attack kind " << c.attackKind;
    }
}

TEST_F(MagicBallTest, LaunchedBallFliesWithItsMasksAndBurstsWithSoundAndPoof) {
    StartSound();
    // The direction has length 10 and doubles as the velocity: the ball flies at (-6, 8), while
    // its attack direction is the same vector scaled to length 1, (-0.6, 0.8).
    TestBall* ball = Ball(0, qzVec3(-6.0f, 8.0f, 0.0f));
    EXPECT_TRUE(ball->IsFacingLeft());
    Run(ball, 1);
    EXPECT_TRUE(ball->m_pAnim->IsSequence("magicCharge"));
    EXPECT_EQ(CountSounds(ball->m_sound, MagicBall::kSoundCharge), 1);
    ball->Launch();
    Run(ball, 1);
    EXPECT_TRUE(ball->m_pAnim->IsSequence("magicActive"));
    EXPECT_EQ(CountSounds(ball->m_sound, MagicBall::kSoundCharge), 0) << "leaving the charge stops its sound";
    EXPECT_EQ(CountSounds(ball->m_sound, MagicBall::kSoundActive), 1);
    EXPECT_EQ(ball->m_combat.GetAttackMask(), MagicBall::kAttackMaskEnemy);
    EXPECT_EQ(ball->m_combat.GetDefenseMask(), MagicBall::kDefenseMask);
    const qzVec3 v = ball->m_pPhysics->GetLinearVelocity();
    EXPECT_FLOAT_EQ(v.x, -6.0f);
    EXPECT_FLOAT_EQ(v.y, 8.0f);
    EXPECT_FLOAT_EQ(ball->m_combat.GetAttackHitInfo().desc.direction.x, -0.6f);
    EXPECT_FLOAT_EQ(ball->m_combat.GetAttackHitInfo().desc.direction.y, 0.8f);

    // A landed attack asks for the burst; the next update bursts the ball and ends it.
    ball->OnAttackLanded(nullptr, kHitDamage);
    EXPECT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateActive);
    Run(ball, 1);
    EXPECT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateBursting);
    EXPECT_EQ(CountSounds(ball->m_sound, MagicBall::kSoundBurst), 1);
    EXPECT_EQ(ChildrenOf<AnimEffect>().size(), 1u);
    // The burst clears the attack mask, so the ball cannot strike again in the update that ends
    // it.
    EXPECT_EQ(ball->m_combat.GetAttackMask(), 0u);
    EXPECT_EQ(ball->m_pAnim->m_localOffset, qzVec3());
    EXPECT_TRUE(ball->IsDead());
}

TEST_F(MagicBallTest, SilentKindMakesNoSoundAndBurstsIntoDebris) {
    StartSound();
    TestBall* ball = Ball(MagicBall::kKindSilent);
    Run(ball, 1);
    ball->Launch();
    Run(ball, 1);
    // Fizzle on an active ball must leave no request behind; otherwise the following update would
    // change the state.
    ball->Fizzle();
    Run(ball, 1);
    EXPECT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateActive) << "only a charging ball fizzles";
    HitInfo hit;
    ball->OnKilled(hit);
    Run(ball, 1);
    EXPECT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateBursting);
    // Counted at the end, this covers the charge, the flight and the burst together.
    EXPECT_EQ(CountAllSounds(ball->m_sound), 0);
    EXPECT_TRUE(ChildrenOf<AnimEffect>().empty()) << "no poof";
    EXPECT_EQ(ChildrenOf<Debris>().size(), 4u);
}

TEST_F(MagicBallTest, APlayersSilentBallDropsItsDebrisDepthBy095WhileItStaysPositive) {
    struct Row {
        bool playerSide;
        float drawnAt, debrisDepth;  // the sparkle pieces' depth offset from where they are made
    };
    // The drop applies if the result stays above 0: 2.0 - 0.95 = 1.05 is used, but 0.5 - 0.95 =
    // -0.45 is not, so 0.5 stands. A ball that is not on the player's side keeps its 2.0.
    const Row rows[] = {{false, 2.0f, 2.0f}, {true, 2.0f, 1.05f}, {true, 0.5f, 0.5f}};
    float made = 0.0f;  // a piece's own depth with no offset
    {
        // Spawns one set of pieces with no offset to learn their base depth, so that the rows
        // below can subtract it and compare the offset alone.
        Debris::SpawnSparkleCross(m_env.get(), qzVec3(), 0.0f, 0.0f, nullptr, false);
        made = ChildrenOf<Debris>()[0]->GetDepth();
        for (Debris* piece : ChildrenOf<Debris>()) piece->Kill();
        // Kill marks the pieces and this call removes them. Left in place, they would break the
        // count of four in the first row.
        m_env->GetRootEntity()->DeleteMarkedChildren();
    }
    for (const Row& row : rows) {
        TestBall* ball = Ball(MagicBall::kKindSilent);
        ball->m_bPlayerSide = row.playerSide;
        Run(ball, 1);
        ball->Launch();
        Run(ball, 1);
        // Stored after the last update before the kill, so this is the depth the burst reads.
        ball->m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, row.drawnAt));
        HitInfo hit;
        ball->OnKilled(hit);
        Run(ball, 1);
        const std::vector<Debris*> pieces = ChildrenOf<Debris>();
        ASSERT_EQ(pieces.size(), 4u);
        for (Debris* piece : pieces) {
            EXPECT_NEAR(piece->GetDepth() - made, row.debrisDepth, 1e-5f) << row.playerSide << " at " << row.drawnAt;
            piece->Kill();
        }
        // Ball and pieces are cleared before the next row, which again expects exactly four
        // pieces.
        ball->Kill();
        m_env->GetRootEntity()->DeleteMarkedChildren();
    }
}

TEST_F(MagicBallTest, ActiveBallPassesThroughEverythingForTwoFifteenthsOfASecond) {
    TestBall* ball = Ball(1);
    ball->Launch();
    Run(ball, 1);  // enters the active state
    EXPECT_EQ(ball->m_pPhysics->GetMaskBits(), 0u);
    // The limit is 8/60 s. Seven updates after the one that enters the state are still under it,
    // and nine are past it. The exact eighth is not checked, since summed floats could land on
    // either side.
    Run(ball, 7);  // 7/60 s of the 8/60
    EXPECT_EQ(ball->m_pPhysics->GetMaskBits(), 0u);
    Run(ball, 2);
    EXPECT_EQ(ball->m_pPhysics->GetMaskBits(), MagicBall::kSolidMask);
    EXPECT_EQ(ball->m_pPhysics->GetCategoryBits(), 0u);
}

TEST_F(MagicBallTest, JapaneseTextPlaysTheOtherActiveSound) {
    StartSound();
    // This ball is launched before the code is set and plays sound 450; one launched with code 208
    // on plays 455 instead.
    TestBall* english = Ball(1);
    english->Launch();
    Run(english, 1);
    EXPECT_EQ(CountSounds(english->m_sound, 450), 1);
    EXPECT_EQ(CountSounds(english->m_sound, 455), 0);

    SessionManager::Get()->SetNameCode(208, true);
    TestBall* japanese = Ball(1);
    japanese->Launch();
    Run(japanese, 1);
    EXPECT_EQ(CountSounds(japanese->m_sound, 455), 1);
    EXPECT_EQ(CountSounds(japanese->m_sound, 450), 0);

    // Code 208 is still on here, so the silence comes from the distance of 500 units and not from
    // the choice of sound.
    TestBall* far = Add(new TestBall(m_env.get(), qzVec3(500.0f, 0.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f), 1));
    far->Launch();
    Run(far, 1);
    EXPECT_EQ(CountAllSounds(far->m_sound), 0) << "out of view it is silent";
}

TEST_F(MagicBallTest, TimeLimitsEndChargingAndActiveBalls) {
    TestBall* charging = Ball(1);
    // 599 updates make about 9.98 s and 601 about 10.02 s, one on each side of the 10 s limit.
    Run(charging, 599);
    EXPECT_FALSE(charging->IsDead());
    Run(charging, 2);
    EXPECT_TRUE(charging->IsDead()) << "never launched within 10 s";

    // A zero direction gives the ball no speed, yet the flight limit still runs: 295 updates are
    // about 4.92 s, 305 about 5.08 s.
    TestBall* active = Ball(1, qzVec3(0.0f, 0.0f, 0.0f));
    active->Launch();
    Run(active, 295);
    EXPECT_EQ(active->m_stateMachine.GetState(), MagicBall::kStateActive);
    Run(active, 10);
    EXPECT_TRUE(active->IsDead()) << "burst after 5 s of flight";

    // The ball above may have left its own poof among the children, so the check below counts from
    // here.
    const size_t poofs = ChildrenOf<AnimEffect>().size();
    TestBall* timed = Ball(MagicBall::kKindVersus);
    // A lifetime of 0.1 s is six frames: the ball is alive after five updates and dead after
    // seven.
    timed->m_lifetime = 0.1f;
    EXPECT_EQ(timed->m_combat.GetAttackMask(), MagicBall::kAttackMaskPlayerSide);
    timed->Launch();
    Run(timed, 5);
    EXPECT_FALSE(timed->IsDead());
    Run(timed, 2);
    EXPECT_TRUE(timed->IsDead()) << "its lifetime ran out";
    EXPECT_EQ(ChildrenOf<AnimEffect>().size(), poofs + 1) << "with a poof";
}

TEST_F(MagicBallTest, InstantKindsStartActiveOrBurstInsideGeometry) {
    StartSound();
    TestBall* free = Ball(MagicBall::kKindInstantA);
    EXPECT_EQ(free->m_cullMode, 4);
    // There is no Launch call: this kind goes active by itself at its first update.
    Run(free, 1);
    EXPECT_EQ(free->m_stateMachine.GetState(), MagicBall::kStateActive);
    EXPECT_EQ(free->m_combat.GetAttackMask(), MagicBall::kAttackMaskPlayerSide);
    EXPECT_EQ(free->m_combat.GetDefenseMask(), MagicBall::kDefenseMask);

    // The wall has to exist before the ball is made inside it. The pointer owns the wall and
    // destroys it when the test body ends, before TearDown takes the environment apart.
    std::unique_ptr<qzPhysicsComponent> wall(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(1.0f, 1.0f, 1.0f), qzVec3(10.0f, -1.0f, 0.0f), nullptr, 0.0f, 1, true));
    TestBall* stuck = Add(new TestBall(m_env.get(), qzVec3(10.0f, 0.0f, 0.0f), qzVec3(1.0f, 0.0f, 0.0f),
                                       MagicBall::kKindInstantB));
    // Checked before any update, so the active sound already starts while the ball is being
    // constructed, even though the ball then bursts.
    EXPECT_EQ(CountSounds(stuck->m_sound, MagicBall::kSoundActive), 1);
    Run(stuck, 1);
    EXPECT_EQ(stuck->m_stateMachine.GetState(), MagicBall::kStateBursting);
}

TEST_F(MagicBallTest, KilledBallIgnoresFurtherHitsAndBurstsOnce) {
    TestBall* ball = Ball(1, qzVec3(1.0f, 0.0f, 0.0f), true);
    ball->Launch();
    Run(ball, 1);
    HitInfo hit = Strike(1);
    // Health is lowered so that one default strike kills. Further hits are ignored at once, while
    // the burst itself waits for the next update.
    ball->m_combat.m_health = 0.5f;
    ball->m_combat.ReceiveHit(0, hit);
    EXPECT_EQ(ball->m_combat.m_bIgnoreHits, 1u);
    Run(ball, 1);
    EXPECT_EQ(ball->m_stateMachine.GetState(), MagicBall::kStateBursting);
    // Late callbacks can still arrive during the burst. They must leave no request pending, or the
    // ball would burst a second time.
    ball->OnKilled(hit);
    ball->OnAttackLanded(nullptr, kHitDamage);
    EXPECT_EQ(ball->m_stateMachine.m_requestPending, 0u) << "a bursting ball asks for nothing more";
}
