/*
 * Checks a caster whose school decides its palette, its readying time and how its ball flies. An
 * attack press enters the readying state with a ball in hand; from there the cast throws the ball,
 * an interruption makes it fizzle, and a second press trades it for an aura. SetUp puts the caster
 * on the ground with an opponent to its right, and Ready brings it to the point where the ball is
 * held. The tests then step the world until the state changes and look at what became of the ball.
 */
#include "battle/BattleFixture.h"
#include "battle/btCaster.h"
#include "combat/Debris.h"
#include "combat/Projectile.h"
#include "enemies/FireBall.h"
#include "player/PlayerStateTable.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

#include <cmath>

namespace caster_fighter_test {

static_assert(btCaster::kHitCount == 2, "aura, readying");
static_assert(btCaster::kHits[btCaster::kHitAura].attackKind == 5, "the aura sends back");
static_assert(btCaster::kSchools[btCaster::kSchoolDark].palette == 416, "the dark school's palette");
static_assert(btCaster::kSchools[btCaster::kSchoolGear].readyTime == 0.96666664f, "the gear school readies longest");

class CasterFighterTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    // The opponent is placed 36 units to the right and 6 higher, so a ball aimed at it has to turn
    // away from a level flight to the right.
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattleCasterEntry, fixture::kBattleGenericEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        caster = dynamic_cast<btCaster*>(Fighter(0));
        ASSERT_NE(caster, nullptr) << "the factory builds the caster for its character";
        caster->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
        Fighter(1)->PlaceAt(qzVec3(56.0f, kStand + 6.0f, 0.0f));
        Settle(caster);
        Step();
    }
    // Leaves the caster readying with a ball in hand. The press queues the state and the Step
    // enters it, so HeldBall is read after that.
    void Ready() {
        caster->StartSpecialMove(BattleFighter::kMoveAttack);
        Step();
        ASSERT_EQ(caster->GetState(), btCaster::kStateReady);
        ASSERT_NE(caster->HeldBall(), nullptr);
    }
    btCaster* caster = nullptr;
};

TEST_F(CasterFighterTest, ThePaletteChoosesTheSchoolAndAnyOtherIsFire) {
    // 416 and 13 select the dark and gear schools. 10, 0 and 601 all end at fire, which shows that
    // an unlisted palette falls back to it.
    for (const auto& [palette, school] : {std::pair<int32_t, int32_t>{416, btCaster::kSchoolDark},
                                          {13, btCaster::kSchoolGear}, {10, btCaster::kSchoolFire},
                                          {0, btCaster::kSchoolFire}, {601, btCaster::kSchoolFire}}) {
        EXPECT_EQ(btCaster::SchoolOfPalette(palette), school) << palette;
    }
}

TEST_F(CasterFighterTest, TheSpecialCyclesTheSchoolsAtMostOnceAFifteenthWithASparkleInTheNewPalette) {
    caster->m_school = btCaster::kSchoolFire;
    // Starting from fire, the presses go to dark, to gear and back to fire, so the cycle closes.
    const int32_t expected[] = {btCaster::kSchoolDark, btCaster::kSchoolGear, btCaster::kSchoolFire};
    for (int32_t school : expected) {
        const int before = Count<Debris>();
        caster->StartSpecialMove(BattleFighter::kMoveSpecial);
        EXPECT_EQ(caster->m_school, school);
        EXPECT_EQ(caster->m_paletteId, btCaster::kSchools[school].palette);
        EXPECT_GT(Count<Debris>(), before) << "a sparkle burst";
        // Pressed again with no step in between, so no time has passed and the school must stay.
        caster->StartSpecialMove(BattleFighter::kMoveSpecial);
        EXPECT_EQ(caster->m_school, school) << "a second press inside 1/15 s changes nothing";
        // Five steps of 1/60 s are about 0.083 s, just past the 1/15 s (0.067 s) wait, so the next
        // row's press is accepted.
        for (int i = 0; i < 5; ++i) Step();
    }
}

TEST_F(CasterFighterTest, OnlyTheCastThrowsTheHeldBallAnythingElseLetsItFizzle) {
    Ready();
    // The pointer is kept because HeldBall returns null once the ball has been thrown, and the
    // test still has to read the ball's state.
    MagicBall* ball = caster->HeldBall();
    for (int i = 0; i < 60 && caster->GetState() == btCaster::kStateReady; ++i) Step();
    EXPECT_EQ(caster->GetState(), btCaster::kStateCast) << "the fire school readies about a third of a second";
    EXPECT_EQ(caster->HeldBall(), nullptr);
    EXPECT_EQ(ball->m_stateMachine.m_state, MagicBall::kStateActive) << "thrown";
    for (int i = 0; i < 60 && caster->GetState() == btCaster::kStateCast; ++i) Step();

    Ready();
    ball = caster->HeldBall();
    // The reference tells whether the ball still exists, which is asserted before its state is
    // read through the plain pointer: fizzling is a state of a living ball, not its removal.
    qzEntityRef held(ball);
    caster->m_stateMachine.RequestState(BattleFighter::kStateHurt);
    Step();
    EXPECT_EQ(caster->HeldBall(), nullptr);
    ASSERT_NE(held.Get(), nullptr);
    EXPECT_EQ(ball->m_stateMachine.m_state, MagicBall::kStateBursting) << "a hit makes it fizzle";
}

TEST_F(CasterFighterTest, TheDarkBallSeeksAnOpponentElseAFloatingGemElseNothing) {
    BattleFighter* other = Fighter(1);
    auto* gem = new qzEntity(m_env.get(), nullptr);
    gem->m_objectType = OBJECTTYPE_FLOATING_GEM_PICKUP;
    gem->SetPosition(qzVec3(10.0f, kStand, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), gem);
    EXPECT_EQ(caster->FindTarget(caster->GetPosition()), other);
    // Sharing a team takes the other fighter out of the search, which lets the gem be found.
    // Killing the gem then leaves nothing, and a differing team index makes the fighter a target
    // again.
    other->m_teamIndex = caster->m_teamIndex;
    EXPECT_EQ(caster->FindTarget(caster->GetPosition()), gem) << "no opponent on another team";
    gem->Kill();
    EXPECT_EQ(caster->FindTarget(caster->GetPosition()), nullptr);
    other->m_teamIndex = caster->m_teamIndex + 1;

    // The cast turns the dark ball toward the opponent above and to the right.
    if (!caster->IsFacingLeft()) caster->FlipFacing();
    caster->m_school = btCaster::kSchoolDark;
    Ready();
    MagicBall* ball = caster->HeldBall();
    for (int i = 0; i < 90 && caster->GetState() == btCaster::kStateReady; ++i) Step();
    ASSERT_EQ(caster->GetState(), btCaster::kStateCast);
    // The caster was turned left before readying, so facing right now can come just from the turn
    // toward the target.
    EXPECT_FALSE(caster->IsFacingLeft()) << "it turns to its target";
    // The line is taken from the hand, where the ball is held, and not from the caster's position.
    const qzVec3 to = other->GetPosition() - caster->GetHandPoint();
    EXPECT_GT(ball->m_direction.x, 0.0f);
    // Comparing slopes ignores length, and opposite directions share a slope. The sign check above
    // settles the side, and the length check below settles the speed.
    EXPECT_NEAR(ball->m_direction.y / ball->m_direction.x, to.y / to.x, 0.05f) << "toward the opponent";
    EXPECT_NEAR(std::sqrt(ball->m_direction.x * ball->m_direction.x + ball->m_direction.y * ball->m_direction.y),
                btCaster::kSchools[btCaster::kSchoolDark].ballSpeed, 0.01f) << "at the school's speed";
}

TEST_F(CasterFighterTest, ASecondPressWhileReadyingDestroysTheBallAndBlastsTheAuraAfterATremble) {
    Ready();
    qzEntityRef held(caster->HeldBall());
    const int auras = Count<Projectile>();
    caster->StartSpecialMove(BattleFighter::kMoveAttack);
    Step();
    ASSERT_EQ(caster->GetState(), btCaster::kStateAura);
    // Destruction may show in two ways, as a cleared reference or as an entity still present but
    // marked dead, and either is accepted.
    EXPECT_TRUE(held.Get() == nullptr || held.Get()->IsDead()) << "the held ball is gone";
    EXPECT_NE(caster->m_stateFlags & kStateFlagInvulnerable, 0u) << "trembling, it cannot be hurt";
    EXPECT_EQ(Count<Projectile>(), auras);
    // Seven steps are about 0.117 s, enough to pass the 0.1 s tremble whatever the first step
    // contributed.
    for (int i = 0; i < 7; ++i) Step();
    EXPECT_EQ(Count<Projectile>(), auras + 1) << "the aura after 0.1 s";
    for (int i = 0; i < 40 && caster->GetState() == btCaster::kStateAura; ++i) Step();
    EXPECT_NE(caster->GetState(), btCaster::kStateAura);
}

}  // namespace caster_fighter_test
