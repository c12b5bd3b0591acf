// The tinker boss's props: gear ball, gear missile, platform missile, thrown wrench and crumbling floor.
#include <gtest/gtest.h>

#include <cmath>

#include "bosses/BossFixture.h"
#include "bosses/TinkerOstrelArenaFloor.h"
#include "bosses/TinkerOstrelBoss.h"
#include "bosses/TinkerOstrelGearBall.h"
#include "bosses/TinkerOstrelGearMissile.h"
#include "bosses/TinkerOstrelPlatformMissile.h"
#include "bosses/TinkerOstrelWrench.h"
#include "combat/Explosion.h"
#include "fixture/qzTinkerOstrelBanks.h"
#include "qzAnimComponent.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsComponent.h"

namespace tinker_ostrel_props_test {

// These tests drive the tinker boss's props through their own calls and through simulated frames,
// then check velocity, state, hit answers and what is left in the world. The base fixture writes
// the animation banks and builds one walled room; each test adds props under the root entity, may
// strike them with a hand-made hit, and steps time. A frame is a sixtieth of a second, so frame
// counts are picked to land just before or just after a timer. Tests that outlast a prop hold an
// entity reference beside the raw pointer, because the reference turns null when the prop is
// removed.
constexpr float kLeft = -20.0f, kRight = 20.0f, kTop = 24.0f;

// Campaign number 0 is the starting hero here; a test that needs another one calls Campaign again,
// and must do so before the call whose result depends on the hero.
class TinkerOstrelPropsTest : public BossFixture {
protected:
    void SetUp() override {
        BossFixture::SetUp();
        Campaign(0);
        // The banks come before the room and the props, since the tests compare the sequences that
        // props pick by name.
        for (const auto& bank : fixture::TinkerOstrelBanks()) WriteBank(bank.first, bank.second);
        Arena();
    }
    // One room 40 x 24 on a floor at y 0, walls beyond its sides.
    void Arena() {
        // The wall faces stand at x -18.4 and 18.4, which is 1.6 inside the room's edges at -20
        // and 20, so a prop flying sideways meets a wall before it leaves the room.
        LoadKitArena({},
                     {enemy_fixture::Solid(-40.0f, -4.0f, 40.0f, 0.0f), enemy_fixture::Solid(-44.0f, -4.0f, kLeft + 1.6f, 40.0f),
                      enemy_fixture::Solid(kRight - 1.6f, -4.0f, 44.0f, 40.0f)},
                     {enemy_fixture::Solid(kLeft, 0.0f, kRight, kTop)}, qzVec3(0.0f, 12.0f, 0.0f));
    }
    // Puts the object in the entity tree and hands back the same pointer with its own type, so a
    // test can read members directly. The tree decides when the object goes away, so the pointer
    // must not be read after that.
    template <typename T>
    T* Add(T* object) {
        qzEntity::AddChild(m_env->GetRootEntity(), object);
        return object;
    }
    // A boss of the campaign's hero standing in the room, for the props that read it.
    TinkerOstrelBoss* Boss(const qzVec3& at = qzVec3(10.0f, 1.3f, 0.0f)) {
        return Add(new TinkerOstrelBoss(m_env.get(), nullptr, at));
    }
    // Builds a hit of damage 1. The kind picks how a prop answers, and the sign of directionX is
    // the way the blow pushes: 1 is to the right, -1 to the left.
    static HitInfo Strike(int32_t kind, float directionX) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
};

TEST_F(TinkerOstrelPropsTest, AGearBallBouncesAndIsBattedBackKeepingItsFuseThenBurstsIntoFour) {
    auto* ball = Add(new TinkerOstrelGearBall(m_env.get(), qzVec3(0.0f, 4.0f, 0.0f), qzVec3(-15.0f, 0.0f, 0.0f)));
    qzEntityRef alive(ball);
    Frames(2);
    // Asking for the response is separate from applying the hit: these three calls compare answers
    // by kind, and the bat further down goes through OnKilled.
    EXPECT_EQ(ball->GetHitResponse(Strike(26, 1.0f)), 0x41u);
    EXPECT_EQ(ball->GetHitResponse(Strike(4, 1.0f)), 0x8041u);
    EXPECT_EQ(ball->GetHitResponse(Strike(5, 1.0f)), 0u);
    // Read just before the bat with no frame in between, so the exact comparison below shows that
    // the hit itself leaves the fuse alone.
    const float fuse = ball->m_fuse;
    HitInfo bat = Strike(26, 1.0f);
    ball->OnKilled(bat);
    EXPECT_GT(ball->Velocity().x, 0.0f) << "batted back";
    EXPECT_EQ(ball->m_fuse, fuse) << "it keeps its fuse";
    EXPECT_EQ(ball->m_core.m_health, 1.0f) << "no hit destroys it";

    bool bounced = false;
    // The bounce is sampled on each frame while waiting for the flashing state, because the upward
    // speed above 20 is brief and would be missed by a single check at the end.
    ASSERT_TRUE(RunUntil([&] {
        if (alive.Get() && ball->Velocity().y > 20.0f) bounced = true;
        return alive.Get() && ball->GetState() == TinkerOstrelGearBall::kStateFlashing;
    }, 120));
    EXPECT_TRUE(bounced);
    ASSERT_TRUE(RunUntil([&] { return !alive.Get(); }, 120));
    EXPECT_EQ(Live<Explosion>().size(), 4u);
    for (Explosion* blast : Live<Explosion>()) EXPECT_TRUE(blast->m_bDamaging);
}

// Hero 3 has to be chosen before the boss is made, and both before the ball, whose constructor
// already sets the arena fuse checked below.
TEST_F(TinkerOstrelPropsTest, InTheArenaVariantAWallBurstsTheBallAtOnceHarmlessly) {
    Campaign(3);
    Boss();
    // The variant's ball meets only the travelling floor's tiles: a tall block of them stands as the wall.
    Add(new TinkerOstrelArenaFloor(m_env.get(), qzVec3(-8.0f, 0.0f, 0.0f), qzVec3(2.0f, 9.0f, 0.0f), nullptr));
    // The block spans x -8 to -6 and the ball starts at x -2 moving 30 a second to the left, so it
    // covers the gap of 4 in about 8 frames, well inside the 30 allowed.
    auto* ball = Add(new TinkerOstrelGearBall(m_env.get(), qzVec3(-2.0f, 8.0f, 0.0f), qzVec3(-30.0f, 0.0f, 0.0f)));
    qzEntityRef alive(ball);
    EXPECT_FLOAT_EQ(ball->m_fuse, TinkerOstrelGearBall::kArenaFuse);
    ASSERT_TRUE(RunUntil([&] { return !alive.Get(); }, 30)) << "the wall burst it before its fuse ran out";
    const auto blasts = Live<Explosion>();
    ASSERT_EQ(blasts.size(), 4u);
    for (Explosion* blast : blasts) EXPECT_FALSE(blast->m_bDamaging);
}

// Straight flight uses one sequence, turned a quarter circle for up or down, while diagonal flight
// has its own sequence and no rotation. Leftward flight is shown by mirroring the x scale. No
// frame runs here, so the picture must already be right when the constructor returns.
TEST_F(TinkerOstrelPropsTest, AGearMissileShowsItsFlightDirection) {
    const struct {
        qzVec3 velocity;
        const char* sequence;
        float rotation, scaleX;
    } rows[] = {{qzVec3(0.0f, 12.0f, 0.0f), "gearMissile", kPi / 2.0f, 1.0f},
                {qzVec3(0.0f, -15.0f, 0.0f), "gearMissile", -kPi / 2.0f, 1.0f},
                {qzVec3(6.0f, 6.0f, 0.0f), "gearMissileAngle", 0.0f, 1.0f},
                {qzVec3(-6.0f, 6.0f, 0.0f), "gearMissileAngle", 0.0f, -1.0f},
                {qzVec3(-12.0f, 0.0f, 0.0f), "gearMissile", 0.0f, -1.0f}};
    for (const auto& row : rows) {
        auto* missile = Add(new TinkerOstrelGearMissile(m_env.get(), qzVec3(0.0f, 10.0f, 0.0f), row.velocity));
        EXPECT_TRUE(missile->m_pAnim->IsSequence(row.sequence)) << row.sequence;
        EXPECT_FLOAT_EQ(missile->m_pAnim->m_rotation, row.rotation) << row.velocity.x << ", " << row.velocity.y;
        EXPECT_EQ(missile->m_transform.m_scale.x, row.scaleX) << row.velocity.x << ", " << row.velocity.y;
        missile->m_flags |= kEntityFlag_Dead;
    }
}

TEST_F(TinkerOstrelPropsTest, AReflectedMissileIsNotTurnedAgainWithinATenthOfASecond) {
    auto* missile = Add(new TinkerOstrelGearMissile(m_env.get(), qzVec3(5.0f, 10.0f, 0.0f), qzVec3(-12.0f, 0.0f, 0.0f)));
    Frames(10);
    HitInfo swing = Strike(26, 1.0f);
    // Turns the missile from -12 to 12 on x. The state is read one frame later, while the speed
    // after the last strike below is read at once.
    missile->OnKilled(swing);
    Frames(1);
    EXPECT_EQ(missile->GetState(), TinkerOstrelGearMissile::kStateReflected);
    EXPECT_EQ(missile->m_velocity.x, 12.0f);
    EXPECT_EQ(missile->m_core.GetAttackMask(), 2u) << "it now strikes enemies";
    HitInfo back = Strike(26, -1.0f);
    missile->OnKilled(back);
    EXPECT_EQ(missile->m_velocity.x, 12.0f) << "too soon after the first reflection";
    // Together with the frame above this makes 8 frames, or about 0.13 s since the first
    // reflection, which is past the tenth of a second during which a second one is refused.
    Frames(7);
    missile->OnKilled(back);
    EXPECT_EQ(missile->m_velocity.x, -12.0f);
}

TEST_F(TinkerOstrelPropsTest, AMissileKeptOffscreenStaysOutOfViewAndTheCrownedHerosDownStrikeDestroysIt) {
    // Both missiles start at y 40 while the room's top is 24, and two frames at 15 a second bring
    // them down by just 0.5, so they are still out of view when checked.
    auto* kept = Add(new TinkerOstrelGearMissile(m_env.get(), qzVec3(0.0f, 40.0f, 0.0f), qzVec3(0.0f, -15.0f, 0.0f)));
    kept->m_keepOffscreen = 2.0f;
    auto* plain = Add(new TinkerOstrelGearMissile(m_env.get(), qzVec3(2.0f, 40.0f, 0.0f), qzVec3(0.0f, -15.0f, 0.0f)));
    qzEntityRef keptAlive(kept), plainAlive(plain);
    Frames(2);
    EXPECT_EQ(keptAlive.Get(), kept);
    EXPECT_EQ(plainAlive.Get(), nullptr) << "out of view";

    EXPECT_EQ(kept->GetHitResponse(Strike(4, 1.0f)), 0u) << "the armoured hero's down strike passes";
    // The missile already exists when the hero changes, so its answer must follow the current hero
    // and not one remembered from its creation.
    Campaign(3);
    EXPECT_EQ(kept->GetHitResponse(Strike(4, 1.0f)), 0x41u);
    HitInfo down = Strike(4, 1.0f);
    kept->OnKilled(down);
    Frames(1);
    EXPECT_EQ(keptAlive.Get(), nullptr);
}

TEST_F(TinkerOstrelPropsTest, APlatformMissileWaitsItsDelayThenFliesLeft) {
    // The delay of 0.01 s is shorter than one frame, so a single frame is enough to replace the
    // starting speed of 5 to the right with the launch speed to the left.
    auto* missile = Add(new TinkerOstrelPlatformMissile(m_env.get(), qzVec3(0.0f, 10.0f, 0.0f), qzVec3(5.0f, 0.0f, 0.0f), 0.01f));
    EXPECT_EQ(missile->m_objectType, TinkerOstrelPlatformMissile::kObjectType);
    EXPECT_EQ(missile->Velocity().x, 5.0f);
    Frames(1);
    EXPECT_EQ(missile->Velocity().x, -TinkerOstrelPlatformMissile::kLaunchSpeed) << "launched leftward after the delay";

    // The limit lies at x 28. One frame at 15 a second moves a missile 0.25, so this one is still
    // beyond it at 28.25, and the other starts at 27, inside it.
    auto* far = Add(new TinkerOstrelPlatformMissile(m_env.get(), qzVec3(kRight + 8.5f, 10.0f, 0.0f), qzVec3(-15.0f, 0.0f, 0.0f), 0.6f));
    auto* near = Add(new TinkerOstrelPlatformMissile(m_env.get(), qzVec3(kRight + 7.0f, 10.0f, 0.0f), qzVec3(-15.0f, 0.0f, 0.0f), 0.6f));
    qzEntityRef farAlive(far), nearAlive(near);
    Frames(1);
    EXPECT_EQ(farAlive.Get(), nullptr) << "made more than 8 past the view's right edge";
    EXPECT_EQ(nearAlive.Get(), near);
}

TEST_F(TinkerOstrelPropsTest, AKnockedPlatformMissileFliesBackAtHalfSpeedAndExplodesAtItsNextContact) {
    auto* missile = Add(new TinkerOstrelPlatformMissile(m_env.get(), qzVec3(0.0f, 6.0f, 0.0f), qzVec3(-15.0f, -3.0f, 0.0f), 0.6f));
    qzEntityRef alive(missile);
    // Three frames are 0.05 s, so the first knock comes too early and changes nothing. Five more
    // make about 0.13 s, and the second knock is taken. The 0.6 s delay is still running, so the
    // launch does not disturb the speeds.
    Frames(3);
    EXPECT_EQ(missile->GetHitResponse(Strike(4, 1.0f)), 0u);
    HitInfo early = Strike(5, 1.0f);
    missile->OnKilled(early);
    EXPECT_EQ(missile->Velocity().x, -15.0f) << "within its first tenth of a second";
    Frames(5);
    HitInfo knock = Strike(5, 1.0f);
    missile->OnKilled(knock);
    Frames(1);
    EXPECT_EQ(missile->GetState(), TinkerOstrelPlatformMissile::kStateKnocked);
    // Half of the incoming 15, with the sign turned: -15 becomes 7.5.
    EXPECT_FLOAT_EQ(missile->Velocity().x, 7.5f);
    EXPECT_GT(missile->Velocity().y, 0.0f) << "its vertical speed reversed";
    // Back down onto the floor: its next contact explodes it.
    missile->m_pBody->SetVelocity(0.0f, -20.0f, 0.0f);
    ASSERT_TRUE(RunUntil([&] { return !alive.Get(); }, 60));
    EXPECT_EQ(Live<Explosion>().size(), 2u);
}

TEST_F(TinkerOstrelPropsTest, ABoomerangWrenchTurnsAfterThreeQuartersOfASecondAndIsCaughtByTheBoss) {
    TinkerOstrelBoss* boss = Boss(qzVec3(0.0f, 1.3f, 0.0f));
    boss->m_stateMachine.RequestState(TinkerOstrelBoss::kStateTinkering);
    auto* wrench = Add(new TinkerOstrelWrench(m_env.get(), boss->GetPosition(), qzVec3(24.0f, 0.0f, 0.0f),
                                              TinkerOstrelWrench::kModeBoomerang));
    qzEntityRef alive(wrench);
    // 44 frames are 0.733 s, just short of the turn at 0.75 s; the three after them bring it to
    // 0.783 s.
    Frames(44);
    EXPECT_GT(wrench->m_velocity.x, 0.0f) << "still outward before 0.75 s";
    Frames(3);
    EXPECT_EQ(wrench->m_mode, TinkerOstrelWrench::kModeReturning);
    EXPECT_LT(wrench->m_velocity.x, 0.0f) << "homing on the boss";
    bool caught = false;
    ASSERT_TRUE(RunUntil([&] {
        // The catch has to be seen in the frame where the wrench is in its gone state but not yet
        // removed. It counts as caught when the squared distance to the boss is under 2, about 1.4
        // units, so a wrench that vanishes elsewhere fails the test.
        if (alive.Get() && wrench->GetState() == TinkerOstrelWrench::kStateGone) {
            const qzVec3 d = wrench->GetPosition() - boss->GetPosition();
            caught = d.x * d.x + d.y * d.y < 1.0f + 1.0f;
        }
        return !alive.Get();
    }, 120));
    EXPECT_TRUE(caught);
}

TEST_F(TinkerOstrelPropsTest, ALobbedWrenchFallsAndMostStrikesClankOffIt) {
    auto* wrench = Add(new TinkerOstrelWrench(m_env.get(), qzVec3(0.0f, 10.0f, 0.0f), qzVec3(5.0f, 30.0f, 0.0f),
                                              TinkerOstrelWrench::kModeLobbed));
    Frames(30);
    // Half a second of a downward pull of 64 takes 32 off the starting 30, leaving -2: the wrench
    // has just passed its peak. The sideways speed stays untouched.
    EXPECT_NEAR(wrench->m_velocity.y, 30.0f - 64.0f * 0.5f, 0.01f);
    EXPECT_EQ(wrench->m_velocity.x, 5.0f);
    const struct {
        int32_t kind;
        uint32_t player, answer;
    } rows[] = {{11, 0, 0}, {5, 0, 0}, {28, 0, 0}, {4, 0, 0}, {4, 3, 2}, {2, 0, 2}, {26, 1, 2}};
    for (const auto& row : rows) {
        Campaign(row.player);
        EXPECT_EQ(wrench->GetHitResponse(Strike(row.kind, 1.0f)), row.answer) << "kind " << row.kind << ", hero " << row.player;
    }
}

class TinkerOstrelFloorTest : public TinkerOstrelPropsTest {
protected:
    // A block whose left edge is at x, reference far behind it unless given.
    TinkerOstrelArenaFloor* Block(float x, const qzVec3& size, qzEntity* limit) {
        // Where limit stands decides whether the block crumbles by itself: with the reference at 0
        // a block at -10 does, and with it at -60 a block at 0 does not.
        return Add(new TinkerOstrelArenaFloor(m_env.get(), qzVec3(x, 2.0f, 0.0f), size, limit));
    }
    // A plain entity is enough, since the tests use it for its position and its lifetime.
    qzEntity* Reference(float x) {
        auto* reference = Add(new qzEntity(m_env.get(), nullptr));
        reference->SetPosition(qzVec3(x, 0.0f, 0.0f));
        return reference;
    }
};

TEST_F(TinkerOstrelFloorTest, ABlockCrumblesOneColumnAFrameOnlyItsUpperRowsWhichStopBeingSolidATenthLater) {
    TinkerOstrelArenaFloor* floor = Block(-10.0f, qzVec3(4.0f, 2.0f, 0.0f), Reference(0.0f));
    ASSERT_EQ(floor->m_rows, 5);
    // The arguments are column, row, column count and row count, so this asks for the bottom right
    // tile of a block of 4 by 5.
    EXPECT_STREQ(TinkerOstrelArenaFloor::TileSequence(3, 4, 4, 5), "topRight") << "no lower-right piece";
    EXPECT_TRUE(floor->m_tileAnims[3][4]->IsSequence("topRight"));
    EXPECT_TRUE(floor->m_tileAnims[0][0]->IsSequence("topLeft"));
    EXPECT_TRUE(floor->m_tileAnims[1][4]->IsSequence("lowMiddle"));
    Frames(1);
    EXPECT_EQ(floor->Crumbled(), 1);
    Frames(1);
    EXPECT_EQ(floor->Crumbled(), 2) << "one column per frame";
    EXPECT_FALSE(floor->m_tileAnims[0][0]->m_visible);
    EXPECT_TRUE(floor->m_tileAnims[0][1]->m_visible) << "size y 2 crumbles row 0 only";
    EXPECT_TRUE(floor->IsTileSolid(0, 0)) << "still solid right after vanishing";
    // The first column vanished on frame 1. This is frame 6, 0.083 s later, and the tile still
    // holds; two frames on it is 0.117 s and the tile has let go.
    Frames(4);
    EXPECT_TRUE(floor->IsTileSolid(0, 0));
    Frames(2);
    EXPECT_FALSE(floor->IsTileSolid(0, 0)) << "0.1 s after it vanished";
    for (int32_t row = 1; row < 5; ++row) EXPECT_TRUE(floor->IsTileSolid(0, row)) << "row " << row;
}

TEST_F(TinkerOstrelFloorTest, ALowPlatformMissileCrumblesTheColumnUnderItsFrontAndAHighOneDoesNot) {
    qzEntity* reference = Reference(-60.0f);
    TinkerOstrelArenaFloor* floor = Block(0.0f, qzVec3(6.0f, 2.0f, 0.0f), reference);
    Frames(2);
    EXPECT_EQ(floor->Crumbled(), 0) << "the reference is far behind";
    const float band = floor->m_leftEdge.y;
    // With no speed and a delay of 5 s the missile hangs still over the first column, so height is
    // what differs between this one at 3 above the edge and the next at 1.5.
    auto* high = Add(new TinkerOstrelPlatformMissile(m_env.get(), qzVec3(0.5f, band + 3.0f, 0.0f), qzVec3(), 5.0f));
    Frames(2);
    EXPECT_EQ(floor->Crumbled(), 0);
    // The high missile is retired before the low one is added, so the crumbled column can be put
    // down to the low one.
    high->m_flags |= kEntityFlag_Dead;
    Add(new TinkerOstrelPlatformMissile(m_env.get(), qzVec3(0.5f, band + 1.5f, 0.0f), qzVec3(), 5.0f));
    Frames(1);
    EXPECT_EQ(floor->Crumbled(), 1);
    // The floor outlives its reference.
    reference->m_flags |= kEntityFlag_Dead;
    // The floor keeps updating after its reference is gone, and its own link to it must read null
    // rather than point at a removed entity.
    Frames(3);
    EXPECT_EQ(floor->m_limit.Get(), nullptr);
}

TEST_F(TinkerOstrelFloorTest, AnOversizedBlockIsCutToTheTileArrays) {
    // A size of 20 by 15 asks for more tiles than the fixed arrays hold, so both counts must stop
    // at their maximum.
    TinkerOstrelArenaFloor* floor = Block(-10.0f, qzVec3(20.0f, 15.0f, 0.0f), Reference(-60.0f));
    EXPECT_EQ(floor->m_columns, TinkerOstrelArenaFloor::kMaxColumns);
    EXPECT_EQ(floor->m_rows, TinkerOstrelArenaFloor::kMaxRows);
    // No check follows; these frames make the cut block go through its update, where a count
    // beyond the arrays would index past their end.
    Frames(2);
}

}  // namespace tinker_ostrel_props_test
