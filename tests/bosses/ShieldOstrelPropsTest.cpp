// The shield-bearer's thrown shields and the ceiling blocks of its arena.
#include <gtest/gtest.h>

#include <cmath>

#include "bosses/BossDeathFlash.h"
#include "bosses/BossFixture.h"
#include "bosses/ShieldOstrelBossBlock.h"
#include "bosses/ShieldOstrelShields.h"
#include "fixture/qzShieldOstrelBossBanks.h"
#include "objects/ItemPickup.h"
#include "qzGameCamera.h"

namespace shield_ostrel_props_test {

// The room runs from 0 to kRight and from 0 to kTop, so the camera at (32, 18) sits in its middle
// and the side walls begin at x 0 and x 64.
constexpr float kRight = 64.0f, kTop = 36.0f;

// Flies thrown shields in one wide room and reads their fields frame by frame. SetUp leaves the
// camera's rectangle in view, and the tests place their shields relative to Centre and the edges
// of view rather than at fixed x positions. Objects go under the root entity through Add, after
// which Frames steps them.
class ShieldOstrelPropsTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        Campaign(2);
        for (const auto& bank : fixture::ShieldOstrelBossBanks()) WriteBank(bank.first, bank.second);
        // One wide room on a floor at y 0 with walls beyond its sides; the view sits in its middle.
        LoadKitArena({},
                     {enemy_fixture::Solid(-20.0f, -4.0f, kRight + 20.0f, 0.0f),
                      enemy_fixture::Solid(-24.0f, -4.0f, 0.0f, 60.0f), enemy_fixture::Solid(kRight, -4.0f, kRight + 4.0f, 60.0f)},
                     {enemy_fixture::Solid(0.0f, 0.0f, kRight, kTop)}, qzVec3(32.0f, 18.0f, 0.0f));
        // One frame passes before the view is copied, so that the rectangle belongs to a camera
        // that has been updated. The copy is not refreshed later, so the tests count on a still
        // camera.
        Frames(1);
        view = m_env->m_camera->GetViewRect();
    }
    template <typename T>
    T* Add(T* object) {
        qzEntity::AddChild(m_env->GetRootEntity(), object);
        return object;
    }
    // A plain entity standing in for the thrower the shield steers to.
    qzEntity* Thrower(const qzVec3& at) {
        qzEntity* thrower = Add(new qzEntity(m_env.get(), nullptr));
        thrower->SetPosition(at);
        return thrower;
    }
    BigShield* Big(const qzVec3& at, const qzVec3& velocity, qzEntity* thrower = nullptr) {
        auto* shield = Add(new BigShield(m_env.get(), at, velocity));
        shield->SetThrower(thrower);
        return shield;
    }
    float Centre() const { return view.m_centre.x; }
    qzBox view;
};

// The speed falls by 0.8 * 20 = 16 a second, so half a second leaves 20 * (1 - 0.4) = 12. The
// shield then stops, hovers and homes to the thrower 10 behind its start.
TEST_F(ShieldOstrelPropsTest, AStraightThrowSlowsHoversAndComesBackRampingToItsLaunchSpeed) {
    qzEntity* thrower = Thrower(qzVec3(Centre() - 20.0f, 18.0f, 0.0f));
    BigShield* shield = Big(qzVec3(Centre() - 10.0f, 18.0f, 0.0f), qzVec3(20.0f, 0.0f, 0.0f), thrower);
    Frames(30);  // half a second out
    EXPECT_NEAR(shield->m_velocity.x, 20.0f * (1.0f - 0.8f * 0.5f), 0.5f) << "it slows by 0.8 v a second";
    EXPECT_EQ(shield->m_flightMode, BigShield::kModeStraight);
    ASSERT_TRUE(RunUntil([&] { return shield->m_flightMode == BigShield::kModeHover; }, 60));
    int hoverFrames = 0;
    // The bound of 60 keeps a shield that stays in hover from hanging the test. The frame that
    // leaves hover is counted too, which the tolerance of 2.5 steps allows for, and its speed is
    // not held to 0.
    while (shield->m_flightMode == BigShield::kModeHover && hoverFrames < 60) {
        Frames(1);
        ++hoverFrames;
        if (shield->m_flightMode == BigShield::kModeHover) {
            EXPECT_FLOAT_EQ(qzVec3Length(shield->m_velocity), 0.0f);
        }
    }
    EXPECT_NEAR(hoverFrames * enemy_fixture::kStep, 0.1f, 2.5f * enemy_fixture::kStep) << "it hovers 0.1 s";
    ASSERT_EQ(shield->m_flightMode, BigShield::kModeHomeBack);
    float fastest = 0.0f;
    bool rampOk = true;
    float last = 0.0f;
    // The wait's condition also takes the samples. At 100 a second the speed may gain 100/60,
    // about 1.67, from one frame to the next, so 20 is reached in some 12 frames, and a drop in
    // speed clears rampOk as well.
    ASSERT_TRUE(RunUntil([&] {
        const float speed = qzVec3Length(shield->m_velocity);
        if (speed + 1e-3f < last) rampOk = false;
        if (speed > last + 100.0f * enemy_fixture::kStep + 1e-3f) rampOk = false;
        last = speed;
        fastest = std::fmax(fastest, speed);
        return shield->GetState() == BigShield::kStateCaught || shield->IsDead();
    }, 600));
    EXPECT_TRUE(rampOk) << "the return ramps at 100 a second";
    EXPECT_LE(fastest, 20.0f + 1e-3f) << "never beyond the launch speed";
    EXPECT_GT(fastest, 19.0f);
}

// Throws one shield per row and looks at it after a single frame. The one slower than 10 hovers at
// once; the others either fly on unbraked or brake at three times their launch speed, 3 * 20 = 60
// a second.
TEST_F(ShieldOstrelPropsTest, ATurnBackThrowHoversWhenSlowOrTurnsBackLeavingTheView) {
    const struct {
        const char* name;
        qzVec3 at;
        qzVec3 velocity;
        // A right-going shield with -1 starts 1 past its point and turns at once. The rows at 100
        // and -100 put the point far ahead, so that the edge of the view is the sole reason left
        // to turn.
        float turnBackFromX;  // the turn-back point, from the start's x
        bool hoversAtOnce, turnsBack;
    } rows[] = {
        {"slower than 10", qzVec3(0.0f, 18.0f, 0.0f), qzVec3(9.0f, 0.0f, 0.0f), 20.0f, true, false},
        {"inside the view, short of its point", qzVec3(0.0f, 18.0f, 0.0f), qzVec3(20.0f, 0.0f, 0.0f), 20.0f, false, false},
        {"past its point", qzVec3(0.0f, 18.0f, 0.0f), qzVec3(20.0f, 0.0f, 0.0f), -1.0f, false, true},
        {"out past the right edge", qzVec3(0.0f, 18.0f, 0.0f), qzVec3(20.0f, 0.0f, 0.0f), 100.0f, false, true},
        {"out past the left edge", qzVec3(0.0f, 18.0f, 0.0f), qzVec3(-20.0f, 0.0f, 0.0f), -100.0f, false, true},
        {"near the bottom", qzVec3(0.0f, 0.0f, 0.0f), qzVec3(20.0f, 0.0f, 0.0f), 100.0f, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qzVec3 at = row.at;
        // The start is picked from words in the row's name, so renaming a row can move its shield:
        // "right" and "left" start 0.5 outside that edge, the others at the centre.
        at.x += std::string(row.name).find("right") != std::string::npos  ? view.GetMax().x + 0.5f
                : std::string(row.name).find("left") != std::string::npos ? view.GetMin().x - 0.5f
                                                                           : Centre();
        if (std::string(row.name).find("bottom") != std::string::npos) at.y = view.GetMin().y + 2.0f;
        BigShield* shield = Big(at, row.velocity);
        shield->m_turnBackX = at.x + row.turnBackFromX;
        Frames(1);
        EXPECT_EQ(shield->m_flightMode == BigShield::kModeHover, row.hoversAtOnce);
        if (!row.hoversAtOnce) {
            // Signed against the flight, so that braking comes out positive both ways: a shield
            // thrown left at -20 has an acceleration of +60.
            const float braking = -shield->m_acceleration.x * (row.velocity.x > 0.0f ? 1.0f : -1.0f);
            EXPECT_NEAR(braking, row.turnsBack ? 3.0f * 20.0f : 0.0f, 1e-3f);
        }
        shield->Kill();
        Frames(1);
    }
}

TEST_F(ShieldOstrelPropsTest, TheSwoopReturnComesFromBelowTheHandByItsDistance) {
    const struct {
        float dx, dirY, drop;
    } rows[] = {{20.0f, 0.0f, 8.0f}, {12.8f, 0.5f, 8.0f}, {6.4f, 0.0f, 4.0f}, {20.0f, -0.5f, -8.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dx);
        const qzVec3 hand(Centre() - 10.0f, 18.0f, 0.0f);
        qzEntity* thrower = Thrower(hand);
        BigShield* shield = Big(hand + qzVec3(row.dx, 0.0f, 0.0f), qzVec3(10.0f, 10.0f * row.dirY, 0.0f), thrower);
        shield->m_swoopReturn = true;
        shield->m_flightMode = BigShield::kModeHomeBack;
        shield->m_speed = 10.0f;
        Frames(1);
        const qzVec3 v = shield->m_velocity, at = shield->GetPosition();
        // The heading points from where the shield moved from at the aim point below the hand.
        const float aimY = hand.y - row.drop;
        const float expected = std::atan2(aimY - (at.y - v.y * enemy_fixture::kStep), hand.x - (at.x - v.x * enemy_fixture::kStep));
        EXPECT_NEAR(std::atan2(v.y, v.x), expected, 0.02f);
        shield->Kill();
        thrower->Kill();
        Frames(1);
    }
}

// The arc is fixed by its end point and its sag: 24 to the right in 60 frames, with the lowest
// point at 10 - 1.6 = 8.4. The way back mirrors it and peaks at 10 + 1.6 = 11.6.
TEST_F(ShieldOstrelPropsTest, AnArcDipsOnTheWayOutLandsAtOneSecondAndRisesOnTheWayBack) {
    const qzVec3 start(Centre() - 12.0f, 10.0f, 0.0f), land(Centre() + 12.0f, 10.0f, 0.0f);
    qzEntity* thrower = Thrower(start);
    BigShield* shield = Big(start, qzVec3(22.0f, 15.0f, 0.0f), thrower);
    shield->ThrowArc(land.x, land.y, land.z, -1.6f);
    float lowest = start.y, frames = 0;
    while (frames < 60) {
        Frames(1);
        ++frames;
        lowest = std::fmin(lowest, shield->GetPosition().y);
    }
    EXPECT_NEAR(shield->GetPosition().x, land.x, 1e-3f) << "landed at one second";
    EXPECT_NEAR(shield->GetPosition().y, land.y, 1e-3f);
    EXPECT_NEAR(lowest, start.y - 1.6f, 0.05f) << "it dipped to the midpoint line less 1.6";
    EXPECT_EQ(shield->m_flightMode, BigShield::kModeArcOut);
    Frames(1);
    EXPECT_EQ(shield->m_flightMode, BigShield::kModeArcBack);
    float highest = land.y;
    // Thirty frames take it to about the middle of the way back, where the peak lies.
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        highest = std::fmax(highest, shield->GetPosition().y);
    }
    EXPECT_NEAR(highest, land.y + 1.6f, 0.05f) << "back over the midpoint line plus 1.6";
}

TEST_F(ShieldOstrelPropsTest, WithoutItsThrowerAShieldKeepsItsCourse) {
    qzEntity* thrower = Thrower(qzVec3(Centre() - 10.0f, 18.0f, 0.0f));
    BigShield* homing = Big(qzVec3(Centre(), 18.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), thrower);
    homing->m_flightMode = BigShield::kModeHomeBack;
    homing->m_speed = 10.0f;
    BigShield* arcing = Big(qzVec3(Centre(), 10.0f, 0.0f), qzVec3(10.0f, 0.0f, 0.0f), thrower);
    arcing->ThrowArc(Centre() + 8.0f, 10.0f, 0.0f, -1.6f);
    // Two frames give the homing shield a heading while the thrower still lives. The 70 frames
    // after its death outlast the arc's one second, so a shield that could still turn back would
    // have done so.
    Frames(2);
    const qzVec3 heading = homing->m_velocity;
    thrower->Kill();
    Frames(70);
    EXPECT_EQ(homing->m_velocity, heading);
    EXPECT_EQ(arcing->m_flightMode, BigShield::kModeArcOut) << "it rests where it landed";
    EXPECT_NEAR(arcing->GetPosition().x, Centre() + 8.0f, 1e-3f);
}

// The direction is scaled by 16: 0.9 and 0.7 become 14.4 and 11.2. A turn flips the sign of one
// axis of m_direction, which is why the waits below look at signs.
TEST_F(ShieldOstrelPropsTest, TheSmallShieldFliesDiagonallyBouncesAndIsTurnedByABlowFromAhead) {
    auto* shield = Add(new SmallShield(m_env.get(), nullptr, qzVec3(Centre(), 18.0f, 0.0f), qzVec3(0.9f, 0.7f, 0.0f)));
    Frames(2);
    const qzVec3 v = shield->m_pBody->GetLinearVelocity();
    EXPECT_NEAR(v.x, 14.4f, 1e-3f);
    EXPECT_NEAR(v.y, 11.2f, 1e-3f);
    // Open air: it turns 4.2 inside the view's top.
    ASSERT_TRUE(RunUntil([&] { return shield->m_direction.y < 0.0f; }, 120));
    EXPECT_NEAR(shield->GetPosition().y, view.GetMax().y - 4.2f, 0.5f);
    // The right wall turns it, facing and all.
    ASSERT_TRUE(RunUntil([&] { return shield->m_direction.x < 0.0f; }, 600));
    EXPECT_GT(shield->GetPosition().x, kRight - 1.0f);
    EXPECT_TRUE(shield->IsFacingLeft());

    const struct {
        const char* name;
        float fromX, fromY;
        bool flipsX, flipsY;
    } blows[] = {{"from ahead", -1.0f, 0.0f, true, false}, {"from behind", 1.0f, 0.0f, false, false},
                 {"from below while falling", 0.0f, -1.0f, false, true}};
    for (const auto& blow : blows) {
        SCOPED_TRACE(blow.name);
        // Reset for each blow, so that all three meet a shield heading down and left. An origin 1
        // to the left is then ahead and turns x; the same blow from the right turns nothing.
        shield->m_direction = qzVec3(-0.9f, -0.7f, 0.0f);
        HitInfo hit;
        hit.origin = shield->GetPosition() + qzVec3(blow.fromX, blow.fromY, 0.0f);
        EXPECT_EQ(shield->GetHitResponse(hit), uint32_t(kHitBlocked));
        shield->OnBlocked(hit);
        EXPECT_EQ(shield->m_direction.x > 0.0f, blow.flipsX);
        EXPECT_EQ(shield->m_direction.y > 0.0f, blow.flipsY);
    }
}

// ---- The ceiling blocks ----

class ShieldOstrelBlockTest : public ShieldOstrelPropsTest {
protected:
    ShieldOstrelBossBlock* Block(const qzVec3& at) {
        auto* block = new ShieldOstrelBossBlock(m_env.get(), at);
        block->Update(0.0f);
        return Add(block);
    }
    static bool Inert(const ShieldOstrelBossBlock* block) {
        return block->m_combat.GetAttackMask() == 0 && block->m_combat.GetDefenseMask() == 0 &&
               block->m_pBody->GetMaskBits() == 0;
    }
};

// A push lowers the block by one row of 1.6 and ends in 0.25 s of trembling, about 15 frames, then
// rest. Three pushes from y 30 reach 28.4, 26.8 and 25.2; the request repeated during the second
// push adds nothing.
TEST_F(ShieldOstrelBlockTest, APushLowersARowThenItTremblesAndRestsAndStaysInert) {
    const qzVec3 at(Centre(), 30.0f, 0.0f);
    ShieldOstrelBossBlock* block = Block(at);
    EXPECT_TRUE(Inert(block));
    block->Request(ShieldOstrelBossBlock::kStatePushed);
    ASSERT_TRUE(RunUntil([&] { return block->GetState() == ShieldOstrelBossBlock::kStateTrembling; }, 60));
    EXPECT_NEAR(block->GetPosition().y, at.y - 1.6f, 1e-4f) << "exactly one row lower";
    EXPECT_TRUE(Inert(block));
    int trembling = 0;
    while (block->GetState() == ShieldOstrelBossBlock::kStateTrembling && trembling < 60) {
        Frames(1);
        ++trembling;
    }
    EXPECT_NEAR(trembling * enemy_fixture::kStep, 0.25f, 2.5f * enemy_fixture::kStep);
    EXPECT_EQ(block->GetState(), ShieldOstrelBossBlock::kStateResting);
    EXPECT_TRUE(Inert(block));

    // Pushed again while moving it keeps its push; pushed while trembling it starts another from where it is.
    block->Request(ShieldOstrelBossBlock::kStatePushed);
    Frames(10);
    block->Request(ShieldOstrelBossBlock::kStatePushed);
    ASSERT_TRUE(RunUntil([&] { return block->GetState() == ShieldOstrelBossBlock::kStateTrembling; }, 60));
    EXPECT_NEAR(block->GetPosition().y, at.y - 3.2f, 1e-4f);
    Frames(3);
    block->Request(ShieldOstrelBossBlock::kStatePushed);
    ASSERT_TRUE(RunUntil([&] { return block->GetState() == ShieldOstrelBossBlock::kStateTrembling; }, 60));
    EXPECT_NEAR(block->GetPosition().y, at.y - 4.8f, 1e-4f);
}

TEST_F(ShieldOstrelBlockTest, AFallingBlockHurtsBurstsOnTheFloorAndAfterTheDefeatFallsSilentlyWithoutLoot) {
    // Shaken loose: armed, falling until the floor bursts it. Its jar comes one burst in twelve.
    int jars = 0;
    // 48 blocks at one jar in twelve give 4 on average, and the bounds of 1 to 11 leave room for
    // chance. Their x runs from 4 to 51, between the walls.
    for (int i = 0; i < 48; ++i) {
        ShieldOstrelBossBlock* block = Block(qzVec3(4.0f + float(i), 6.0f, 0.0f));
        block->Request(ShieldOstrelBossBlock::kStateFalling);
        Frames(1);
        EXPECT_EQ(block->m_combat.GetAttackMask(), 1u);
        EXPECT_EQ(block->m_combat.GetDefenseMask(), 4u);
        ASSERT_TRUE(RunUntil([&] { return block->IsDead() || block->GetState() >= ShieldOstrelBossBlock::kStateBurst; }, 120));
    }
    Frames(2);
    jars = int(Live<ItemPickup>().size());
    EXPECT_GT(jars, 0);
    EXPECT_LT(jars, 12);
    for (ItemPickup* jar : Live<ItemPickup>()) jar->Kill();
    Frames(1);

    // After the defeat: they wait their delay, fall without a sound and leave nothing.
    for (int i = 0; i < 24; ++i) {
        ShieldOstrelBossBlock* block = Block(qzVec3(4.0f + 2.0f * float(i), 6.0f, 0.0f));
        // 0.2 s is 12 frames, so after the 6 run below the blocks still have to be waiting.
        block->m_fallDelay = 0.2f;
        block->Request(ShieldOstrelBossBlock::kStateWaiting);
    }
    Frames(6);
    for (ShieldOstrelBossBlock* block : Live<ShieldOstrelBossBlock>()) EXPECT_EQ(block->GetState(), ShieldOstrelBossBlock::kStateWaiting);
    ASSERT_TRUE(RunUntil([&] { return Live<ShieldOstrelBossBlock>().empty(); }, 240));
    Frames(2);
    EXPECT_TRUE(Live<ItemPickup>().empty());
}

// The events are called by hand on a block high above the floor, so that the floor does not end
// its fall first. After 1 frame a contact or kill is ignored, after 8 it bursts the block; a
// landed blow bursts it at 1 already.
TEST_F(ShieldOstrelBlockTest, AFallEndsByAContactOrAKillOnlyAfterItsGraceButAtOnceByALandedBlow) {
    const struct {
        const char* name;
        int framesFalling;
        int how;  // 0 contact, 1 kill, 2 landed blow
        bool bursts;
    } rows[] = {{"contact at once", 1, 0, false}, {"contact later", 8, 0, true}, {"killed at once", 1, 1, false},
                {"killed later", 8, 1, true},     {"landed at once", 1, 2, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ShieldOstrelBossBlock* block = Block(qzVec3(Centre(), 30.0f, 0.0f));
        block->Request(ShieldOstrelBossBlock::kStateFalling);
        Frames(row.framesFalling);
        HitInfo hit;
        if (row.how == 0) block->OnContactBegin(qzContactInfo());
        else if (row.how == 1) block->OnKilled(hit);
        else block->OnAttackLanded(nullptr, kHitDamage);
        EXPECT_EQ(block->GetState() == ShieldOstrelBossBlock::kStateBurst, row.bursts);
        block->Kill();
        Frames(1);
    }
}

TEST_F(ShieldOstrelBlockTest, TheDeathFlashHidesTheBlocksWhileTheyKeepMoving) {
    ShieldOstrelBossBlock* block = Block(qzVec3(Centre(), 30.0f, 0.0f));
    block->Request(ShieldOstrelBossBlock::kStatePushed);
    // s_active is static and would outlast the test, so the results are copied and the flag is
    // cleared before the first expectation.
    BossDeathFlash::s_active = true;
    Frames(10);
    const bool hidden = !(block->m_pAnim->m_visible != 0);
    const float y = block->GetPosition().y;
    BossDeathFlash::s_active = false;
    EXPECT_TRUE(hidden);
    EXPECT_LT(y, 30.0f);
    Frames(1);
    EXPECT_TRUE((block->m_pAnim->m_visible != 0));
}

}  // namespace shield_ostrel_props_test
