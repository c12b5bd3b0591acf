/*
 * Checks the flight of a ship's cannonball from its launch through rising and falling to its end,
 * whether it leaves the view, is cut in two or hands its fall to another object. Params gives a
 * standard shot that each test alters before Fire puts the ball under the root entity. Slash
 * offers a hit straight to the ball's GetHitResponse, which records a cut that shows in the state
 * after the next Step. Balls remove themselves, so the closing checks accept one that is dead or
 * no longer listed.
 */
#include "objects/ShipCannonball.h"

#include <gtest/gtest.h>

#include <string>

#include "combat/Bomb.h"
#include "fixture/qzAirshipBanks.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzHazardBanks.h"
#include "objects/Cannonball.h"
#include "objects/HeroStageFixture.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"

namespace ship_cannonball_test {

class ShipCannonballTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kAirshipBank, fixture::AirshipRecipe());
        WriteBank(fixture::kCannonballBank, fixture::CannonballRecipe());
        m_folder->Write(fixture::kDemoPoofBank, fixture::WriteAnb(fixture::DemoPoofBank()));
        WriteBank(fixture::kDemoBombBank, fixture::DemoBombBank());
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
    }
    // A shot as the ship gives it: rising at 20, falling at -16, dropping at (12, 14).
    static ShipCannonballParams Params() {
        // m_anchor is left at its default of zero, so the drop x is a place in the world and not
        // an offset from a hero.
        ShipCannonballParams p;
        p.m_start = qzVec3(4.0f, 2.0f, -3.0f);
        p.m_dropKind = 1;
        p.m_riseVelocity = qzVec3(0.0f, 20.0f, 0.0f);
        p.m_fallVelocity = qzVec3(0.0f, -16.0f, 0.0f);
        p.m_dropPosition = qzVec3(12.0f, 14.0f, 0.0f);
        p.m_riseTime = 0.5f;
        return p;
    }
    ShipCannonball* Fire(const ShipCannonballParams& params) {
        auto* ball = new ShipCannonball(m_env.get(), params);
        qzEntity::AddChild(m_env->GetRootEntity(), ball);
        return ball;
    }
    static uint32_t Slash(ShipCannonball* ball, float dx, float dy, int32_t kind = 26) {
        HitInfo slash;
        slash.desc.attackKind = kind;
        slash.desc.direction = qzVec3(dx, dy, 0.0f);
        // More than a question: an accepted cut is noted by this call itself, and a later one
        // changes the direction of the drift.
        return ball->GetHitResponse(slash);
    }
};

TEST_F(ShipCannonballTest, ItRisesForItsRiseTimeThenFallsStraightDownFromTheDropPositionAndEndsBelowTheView) {
    ShipCannonball* ball = Fire(Params());
    EXPECT_EQ(ball->m_combat.GetAttackMask(), 5u);
    EXPECT_EQ(ball->m_combat.m_pDefenseShape->m_teamMask, 4u);
    EXPECT_EQ(ball->m_combat.m_pAttackShape->m_shapeFlags & 0x10u, 0x10u);
    Step();
    EXPECT_EQ(ball->GetState(), ShipCannonball::kStateRising);
    EXPECT_NEAR(ball->m_pBody->GetLinearVelocity().y, 20.0f, 1e-4f);
    // 28 frames in all, 0.467 s of the 0.5 s rise; the next 4 make 0.533 s and the fall has begun.
    Step(27);
    EXPECT_EQ(ball->GetState(), ShipCannonball::kStateRising) << "0.47 s: still rising";
    Step(4);
    ASSERT_EQ(ball->GetState(), ShipCannonball::kStateFalling);
    EXPECT_TRUE(ball->m_pAnim->IsSequence("cannonballBig"));
    EXPECT_NEAR(ball->GetPosition().x, 12.0f, 1e-3f) << "a zero anchor keeps the ship's drop x";
    EXPECT_NEAR(ball->m_pBody->GetLinearVelocity().y, -16.0f, 1e-4f);
    // The view's bottom is at -12; the ball goes 5 below it.
    for (int i = 0; i < 300 && IsListed(ball) && !ball->IsDead(); ++i) Step();
    // IsListed comes first, so a ball already removed is not touched. From y 14 to -17 is 31
    // units, about 1.94 s or 116 frames at 16 a second, well inside the loop's 300.
    EXPECT_TRUE(!IsListed(ball) || ball->IsDead());
}

TEST_F(ShipCannonballTest, ANegativeRiseTimeFallsOnTheFirstUpdateAndAnAnchorFollowsTheNearestHero) {
    ShipCannonballParams params = Params();
    // A rise time already below zero means there is no rise to wait for.
    params.m_riseTime = -0.2f;
    ShipCannonball* early = Fire(params);
    Step(2);
    EXPECT_EQ(early->GetState(), ShipCannonball::kStateFalling);

    AddHero(qzVec3(20.0f, 0.0f, 0.0f));
    params = Params();
    params.m_dropPosition.x = -3.0f;  // 3 left of the hero
    // A nonzero anchor changes the meaning of the drop x: it is now added to the hero's x.
    params.m_anchor = qzVec3(4.0f, 2.0f, 0.0f);
    ShipCannonball* anchored = Fire(params);
    Step(10);
    // The hero moves while the ball is still rising, so the result tells when his position is
    // read: 30 - 3 = 27 at the fall, where his place at launch would give 17.
    m_heroes[0]->SetPosition(qzVec3(30.0f, 0.0f, 0.0f));
    Step(30);
    ASSERT_EQ(anchored->GetState(), ShipCannonball::kStateFalling);
    EXPECT_NEAR(anchored->GetPosition().x, 27.0f, 1e-3f) << "the hero's x at the fall, less 3";
}

TEST_F(ShipCannonballTest, DropKindsWithoutTheBigSpriteHandTheFallToALevelCannonballOrABomb) {
    ShipCannonballParams params = Params();
    params.m_riseTime = 0.0f;
    ShipCannonball* ball = Fire(params);
    // With kind 1 the ball otherwise falls as itself, as the first test shows, so the flag is
    // cleared by hand before the first update, when the zero rise time starts the fall.
    ball->m_bigSprite = false;
    Step(3);
    EXPECT_TRUE(!IsListed(ball) || ball->IsDead());
    bool found = false;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        auto* level = dynamic_cast<LevelObject*>(child);
        if (level && !child->IsDead() && std::string(level->GetClassName()) == "Cannonball") {
            found = true;
            EXPECT_TRUE(static_cast<Cannonball*>(child)->m_dropMode);
            // The speed is the size of the fall velocity: -16 in y becomes 16.
            EXPECT_FLOAT_EQ(static_cast<Cannonball*>(child)->m_speed, 16.0f);
        }
    });
    EXPECT_TRUE(found) << "a level cannonball falls in its place";

    // Kind 0 gives way to a bomb with m_bigSprite left as the constructor set it.
    params.m_dropKind = 0;
    ShipCannonball* bombing = Fire(params);
    Step(3);
    EXPECT_TRUE(!IsListed(bombing) || bombing->IsDead());
    bool bomb = false;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (!child->IsDead() && dynamic_cast<Bomb*>(child)) {
            bomb = true;
            EXPECT_TRUE(static_cast<Bomb*>(child)->m_bContactBomb) << "a falling bomb";
        }
    });
    EXPECT_TRUE(bomb);
}

TEST_F(ShipCannonballTest, SlashesCutItInEitherFlightStateAndTheDirectionPicksTheHalvesAndTheirDrift) {
    // The halves depend on whether dx and dy agree in sign, not on which way the slash goes: (1,
    // 1) and (-1, -1) both give "cut01", unlike signs give "cut03", and a level slash gives
    // "cut02". Each pair of opposites is tried once while rising and once while falling.
    const struct {
        float dx, dy;
        const char* sequence;
        float driftX, driftY;  // signs of the first half's drift
        float riseTime;        // 10: cut while rising; 0: while falling
    } rows[] = {
        {1, 1, "cut01", 1, 1, 10},   {-1, -1, "cut01", 1, 1, 0}, {1, -1, "cut03", 1, -1, 10},
        {-1, 1, "cut03", 1, -1, 0},  {1, 0, "cut02", 1, 0, 10},  {-1, 0, "cut02", 1, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.dx << ", " << row.dy << " rise " << row.riseTime);
        ShipCannonballParams params = Params();
        params.m_riseTime = row.riseTime;
        ShipCannonball* ball = Fire(params);
        Step(3);
        ASSERT_EQ(ball->GetState(), row.riseTime > 0 ? ShipCannonball::kStateRising : ShipCannonball::kStateFalling);
        // Kinds 26 and 27 both cut; the rising rows use the first and the falling rows the second.
        EXPECT_EQ(Slash(ball, row.dx, row.dy, row.riseTime > 0 ? 26 : 27), 0x40001u);
        Step();
        ASSERT_EQ(ball->GetState(), ShipCannonball::kStateCut);
        EXPECT_TRUE(ball->m_pAnim->IsSequence(row.sequence));
        ASSERT_NE(ball->m_pSecondHalf, nullptr);
        EXPECT_TRUE(ball->m_pSecondHalf->IsSequence(row.sequence));
        const qzVec3 before = ball->GetPosition();
        Step(20);
        // The position is compared because the drift does not show in the body's y velocity, which
        // reads 0 even in the rows where the ball moves up or down.
        const qzVec3 moved = ball->GetPosition() - before;
        EXPECT_GT(moved.x * row.driftX, 0.0f);
        if (row.driftY == 0) EXPECT_NEAR(moved.y, 0.0f, 1e-4f);
        else EXPECT_GT(moved.y * row.driftY, 0.0f);
        EXPECT_NEAR(ball->m_pBody->GetLinearVelocity().y, 0.0f, 1e-4f) << "held still but for the drift";
        // 1 + 20 + 50 = 71 frames since the cut, past the 60 of a full second.
        Step(50);
        EXPECT_TRUE(!IsListed(ball) || ball->IsDead()) << "gone a second after the cut";
    }
}

TEST_F(ShipCannonballTest, ALaterCutTurnsTheDriftButKeepsTheHalvesAndOtherKindsCutNothing) {
    ShipCannonballParams params = Params();
    // Long enough to keep the ball rising through the whole test, so a change of state can only
    // come from a cut.
    params.m_riseTime = 10.0f;
    ShipCannonball* ball = Fire(params);
    Step();
    const struct {
        int32_t kind;
        uint32_t response;
    } others[] = {{4, 0x41u}, {28, 0x40001u}, {34, 0x2u}, {1, 0u}};
    // Kind 28 gets the same response as a cut, 0x40001, yet leaves the ball whole, so the response
    // alone does not tell that a cut happened.
    for (const auto& other : others) EXPECT_EQ(Slash(ball, 1, 1, other.kind), other.response) << other.kind;
    Step();
    EXPECT_EQ(ball->GetState(), ShipCannonball::kStateRising);

    Slash(ball, 1, 0);
    Step(5);
    ASSERT_EQ(ball->GetState(), ShipCannonball::kStateCut);
    // A second slash, 5 frames into the cut and well before the halves vanish. It changes the
    // drift from level to downward, but the sequence chosen by the first slash stays.
    Slash(ball, 1, -1, 27);
    Step();
    EXPECT_EQ(ball->GetState(), ShipCannonball::kStateCut);
    EXPECT_TRUE(ball->m_pAnim->IsSequence("cut02")) << "the halves keep their sprites";
    const qzVec3 before = ball->GetPosition();
    Step(10);
    EXPECT_LT(ball->GetPosition().y, before.y) << "now drifting along (1, -1)";
    // A vertical hit leaves the direction as it was.
    Slash(ball, 0, 1);
    // Still the value from (1, -1): with dx at 0 there is no sign to compare.
    EXPECT_EQ(ball->m_cutDirection, ShipCannonball::kCutOppositeSign);
}

}  // namespace ship_cannonball_test
