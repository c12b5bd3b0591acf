/*
 * Checks a flying fighter's glide, chained shots, charged air dashes and bobbing sprite, together
 * with the energy ball she fires. SetUp starts a fight and stands her far from the other fighter.
 * Aloft lifts her into a fall for the dashes, and Ball finds a shot among the children of the root
 * entity. Some tests go through the pad or forced inputs, others set counters and call handlers
 * directly, and all of them read the result after stepping the world, save for the ball's answer
 * to a blow, which is immediate.
 */
#include <cmath>

#include "battle/BattleFixture.h"
#include "battle/btEnchantress.h"
#include "media/PaletteAnimComponent.h"
#include "player/PlayerStateTable.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

namespace enchantress_fighter_test {

static_assert(btEnchantress::kHitCount == 1, "the dash");
static_assert(btEnchantress::kHits[btEnchantress::kHitDash].force == 42.0f, "the dash's force");
static_assert(btEnchantressEnergyBall::kHit.flags == 0x2000u && btEnchantressEnergyBall::kHit.attackKind == 2,
              "the ball's strike");

class EnchantressFighterTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattleEnchantressEntry, fixture::kBattleGenericEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        witch = dynamic_cast<btEnchantress*>(Fighter(0));
        ASSERT_NE(witch, nullptr) << "the factory builds the enchantress for her character";
        witch->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
        Fighter(1)->PlaceAt(qzVec3(70.0f, kStand, 0.0f));
        Settle(witch);
        Step();
    }
    // Puts her twelve units above standing height and in the fall state, without settling her, so
    // the air moves can start from here.
    void Aloft() {
        witch->PlaceAt(qzVec3(20.0f, kStand + 12.0f, 0.0f));
        witch->m_stateMachine.RequestState(Player::kStateFall);
        Step();
    }
    // Returns a live ball, or null when there is none. If several are alive, the last one in child
    // order wins; dead ones still in the list are skipped. The caller doesn't own the result.
    btEnchantressEnergyBall* Ball() const {
        btEnchantressEnergyBall* found = nullptr;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* ball = dynamic_cast<btEnchantressEnergyBall*>(child); ball && !ball->IsDead()) found = ball;
        });
        return found;
    }
    btEnchantress* witch = nullptr;
};

TEST_F(EnchantressFighterTest, HoldingJumpWhileFallingGlidesSlowlyWithTheFallSpedUp) {
    // Jump and keep the button down into the fall.
    for (int i = 0; i < 180 && witch->GetState() != Player::kStateFall; ++i) PadStep(0, {player_test::kA});
    // The button stays down from the jump into the fall, since the glide needs it held while
    // falling.
    ASSERT_EQ(witch->GetState(), Player::kStateFall);
    witch->m_airJumps = 2;  // her air jumps spent
    for (int i = 0; i < 30; ++i) PadStep(0, {player_test::kA});
    ASSERT_EQ(witch->GetState(), Player::kStateFall);
    // Falling speeds are negative, so being at or above the limit means falling no faster than it.
    // The 0.01 allows for rounding.
    EXPECT_GE(witch->GetVelocity().y, btEnchantress::kGlideFall - 0.01f);
    EXPECT_FLOAT_EQ(witch->GetAnim()->GetSpeed(), btEnchantress::kGlideAnimSpeed);
    for (int i = 0; i < 20; ++i) PadStep(0, {});
    EXPECT_LT(witch->GetVelocity().y, btEnchantress::kGlideFall) << "let go, she falls";
    EXPECT_FLOAT_EQ(witch->GetAnim()->GetSpeed(), 1.0f);
}

TEST_F(EnchantressFighterTest, OnlyOneShotChainsAndTheFirstPlaysTheSecondFormOfItsSequence) {
    witch->StartSpecialMove(BattleFighter::kMoveAttack);
    Step();
    ASSERT_EQ(witch->GetState(), btEnchantress::kStateShot);
    bool cancelOpened = false;
    // The second form comes some steps into the shot, so the loop waits for it, then checks again
    // in case the limit of 40 ran out.
    for (int i = 0; i < 40 && !witch->GetAnim()->IsSequence("energyShotForward2"); ++i) Step();
    EXPECT_TRUE(witch->GetAnim()->IsSequence("energyShotForward2"));
    // Stops at the first step on which an attack is allowed, since the chained press has to come
    // while the shot state still runs.
    for (int i = 0; i < 20 && witch->GetState() == btEnchantress::kStateShot && !cancelOpened; ++i) {
        Step();
        cancelOpened = (witch->m_stateFlags & kStateFlagAttack) != 0;
    }
    EXPECT_TRUE(cancelOpened) << "the first shot may chain";
    ASSERT_NE(Ball(), nullptr) << "the shot left";
    EXPECT_GT(Ball()->m_pPhysics->GetLinearVelocity().x, 19.0f) << "straight ahead at 20";

    witch->StartSpecialMove(BattleFighter::kMoveAttack);  // the chained shot
    Step();
    ASSERT_EQ(witch->GetState(), btEnchantress::kStateShot);
    EXPECT_EQ(witch->m_shotChain, 1);
    cancelOpened = false;
    bool chainedForm = false;
    for (int i = 0; i < 60 && witch->GetState() == btEnchantress::kStateShot; ++i) {
        Step();
        // Leaves before reading the flags of the state that follows. An attack allowed there would
        // otherwise be taken for a third shot in the chain.
        if (witch->GetState() != btEnchantress::kStateShot) break;
        chainedForm = chainedForm || witch->GetAnim()->IsSequence("energyShotForward");
        cancelOpened = cancelOpened || (witch->m_stateFlags & kStateFlagAttack) != 0;
    }
    EXPECT_TRUE(chainedForm);
    EXPECT_FALSE(cancelOpened) << "no third shot";
}

TEST_F(EnchantressFighterTest, ThreeChargedDashesBeforeLandingAndAFourthChargeNeitherStartsNorGlows) {
    Aloft();
    for (int dash = 0; dash < 3; ++dash) {
        SCOPED_TRACE(dash);
        EXPECT_TRUE(witch->TryChargeAttack(0.8f));
        Step();
        ASSERT_EQ(witch->GetState(), btEnchantress::kStateDashWindUp);
        EXPECT_NE(witch->m_stateFlags & kStateFlagInvulnerable, 0u) << "winding up, she cannot be hurt";
        for (int i = 0; i < 60 && witch->GetState() != Player::kStateFall; ++i) Step();
        // Lifts her back up between dashes. Landing resets the count, so without this the three
        // might not add up.
        witch->PlaceAt(qzVec3(20.0f, kStand + 12.0f, 0.0f));
    }
    EXPECT_EQ(witch->m_airDashes, 3);
    EXPECT_FALSE(witch->TryChargeAttack(0.8f));
    // Sets a charge long enough to glow and holds the button. After a cancel, five steps of
    // counting up again from zero reach at most about 0.083, hence the 0.1 limit below.
    witch->m_chargeTimer = 1.0f;
    witch->m_forcedInput[Player::kForcedButtonBHeld] = 1;
    for (int i = 0; i < 5; ++i) Step();
    witch->m_forcedInput[Player::kForcedButtonBHeld] = 0;
    EXPECT_LT(witch->m_chargeTimer, 0.1f) << "the fourth charge is cancelled";
    ASSERT_NE(witch->m_paletteAnim, nullptr);
    EXPECT_NE(witch->m_paletteAnim->GetEffectId(), btEnchantress::kGlowEffect);
    Settle(witch);
    Step();
    EXPECT_EQ(witch->m_airDashes, 0) << "landing gives the dashes back";
}

TEST_F(EnchantressFighterTest, AStruckBallFliesBackFasterAgainstItsOwnersSideUnlessTheBlowBurstsIt) {
    // Attack kind 5 sends the ball back, while kind 2 bursts it. The rest of the hit is the same
    // for both.
    for (const auto& [kind, reflects] : {std::pair<int32_t, bool>{5, true}, {2, false}}) {
        SCOPED_TRACE(kind);
        // The ball starts to the right at 20 and gets its attack side from the fighter before
        // joining the world, so the change of sides can be seen afterwards.
        auto* ball = new btEnchantressEnergyBall(m_env.get(), witch, qzVec3(30.0f, kStand + 2.0f, 0.0f),
                                                 qzVec3(20.0f, 0.0f, 0.0f), witch->GetPosition());
        witch->ApplyAttackOwner(&ball->m_combat, false, false);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        Step();
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(-0.5f, 1.0f, 0.0f);
        hit.playerIndex = 1;
        ball->m_combat.ReceiveHit(0, hit);
        if (!reflects) {
            EXPECT_EQ(ball->m_state, btEnchantressEnergyBall::kStateBurst);
            // A burst ball has no new direction or side to check.
            continue;
        }
        EXPECT_EQ(ball->m_state, btEnchantressEnergyBall::kStateReflected);
        // The horizontal speed is reversed and raised by 15 percent: 20 becomes -23.
        EXPECT_NEAR(ball->m_pPhysics->GetLinearVelocity().x, -20.0f * 1.15f, 0.01f);
        // The masks of player 1, who struck, are compared bit by bit with the ball's: no bit of
        // the striker's defence may be in it, and every bit of the striker's attack must be.
        uint32_t defence = 0, attack = 0;
        ASSERT_TRUE(m_env->GetPlayerTeamMasks(1, defence, attack));
        EXPECT_EQ(ball->m_combat.GetAttackMask() & defence, 0u) << "it spares the striker";
        EXPECT_EQ(ball->m_combat.GetAttackMask() & attack, attack) << "and strikes the striker's foes";
        uint32_t ownDefence = 0, ownAttack = 0;
        ASSERT_TRUE(m_env->GetPlayerTeamMasks(0, ownDefence, ownAttack));
        EXPECT_NE(ball->m_combat.GetAttackMask() & ownDefence, 0u) << "its former owner among them";
        ball->Kill();
    }
}

TEST_F(EnchantressFighterTest, TheSpriteBobsATenthEachWayOverPointEightSecondsAndStopsWhileDead) {
    // Both extremes start beyond the bob's range on the wrong side, so the first offset read
    // replaces them. A hundred steps are about 1.67 s, long enough for two sweeps of 0.8 s and so
    // for both ends.
    float low = 1.0f, high = -1.0f;
    for (int i = 0; i < 100; ++i) {
        Step();
        low = std::min(low, witch->m_bobOffset);
        high = std::max(high, witch->m_bobOffset);
    }
    EXPECT_NEAR(low, -btEnchantress::kBob, 0.01f);
    EXPECT_NEAR(high, btEnchantress::kBob, 0.01f);
    // 0.8 s from one end to the other.
    witch->m_bobTween.Init(18, btEnchantress::kBobTime);
    // With the tween restarted and the direction flag cleared, the sweep runs from the low end to
    // the high one. One step and 47 more make 48, which at 1/60 s is 0.8 s.
    witch->m_bobDown = 0;
    Step();
    const float start = witch->m_bobOffset;
    for (int i = 0; i < 47; ++i) Step();
    EXPECT_LT(start, -0.09f);
    EXPECT_GT(witch->m_bobOffset, 0.09f);
    witch->m_stateMachine.RequestState(BattleFighter::kStateDeadBlink);
    Step();
    Step();
    // The offset must be exactly zero, not merely small. The first of the two steps takes up the
    // requested state.
    EXPECT_EQ(witch->m_bobOffset, 0.0f);
}

}  // namespace enchantress_fighter_test
