/*
 * Checks how a thrown clod answers strikes, flies, homes in on a target and ends. The strike tests
 * build a clod with Clod, pass a hit from Strike through its combat component with Receive, and
 * then read the velocity, masks and hit description left behind. Movement is tested either with
 * Step, which lets physics run, or with a direct Update, which shows the clod's own logic without
 * gravity mixed in. The clod's kind, spin flag and lifetime decide which behaviour applies.
 */
#include "combat/DirtProjectile.h"

#include <gtest/gtest.h>

#include "combat/AnimEffect.h"
#include "combat/HitSpark.h"
#include "player/Player.h"
#include "tables/GameState.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "ThrownFixture.h"

namespace {
class Striker : public Player {
public:
    Striker(tqEnv* env, int32_t index) : Player("Striker", env, nullptr, qzVec3(), kUnitScale, index) {}
};

class DirtProjectileTest : public ThrownFixture {
protected:
    // A lifetime of 0 means the clod has none and does not time out, so a test must pass a
    // positive value to see it expire.
    DirtProjectile* Clod(bool spin, int32_t kind, float lifetime = 0.0f, const qzVec3& at = qzVec3(0.0f, 5.0f, 0.0f)) {
        return Add(new DirtProjectile(m_env.get(), at, spin, kind, lifetime));
    }
    // A playerIndex of -1 is a strike with no player behind it; a clod batted that way keeps the
    // player index it already had.
    static HitInfo Strike(int32_t attackKind, int32_t playerIndex = -1) {
        HitInfo hit;
        hit.desc.attackKind = attackKind;
        hit.playerIndex = playerIndex;
        return hit;
    }
    // The combat pipeline's answer: the response and, for a blocked strike, the blocked call.
    static uint32_t Receive(DirtProjectile* clod, HitInfo hit) { return clod->m_combat.ReceiveHit(0, hit); }
};
}  // namespace

TEST_F(DirtProjectileTest, ResponseDependsOnAttackKindClodKindAndStriker) {
    struct Case {
        int32_t clodKind;
        int32_t attackKind;
        int32_t playerIndex;
        uint32_t response;
    };
    // Attack kind 5 gets 0x102 from clod kinds 0 and 2 alike, with or without a player. Attack
    // kind 1 gets 0x2 only in the row that joins clod kind 2 with a player: the same strike with
    // index -1, or against kinds 0 and 1, gets 0.
    const Case cases[] = {
        {0, 2, -1, 0x2},  {0, 5, -1, 0x102}, {2, 5, 0, 0x102}, {2, 28, 0, 0}, {2, 38, 1, 0},
        {0, 1, 0, 0},     {2, 1, -1, 0},     {2, 1, 0, 0x2},   {2, 4, 0, 0},  {1, 1, 3, 0},
    };
    for (const Case& c : cases) {
        DirtProjectile* clod = Clod(false, c.clodKind);
        EXPECT_EQ(clod->GetHitResponse(Strike(c.attackKind, c.playerIndex)), c.response)
            << "clod kind " << c.clodKind << ", attack kind " << c.attackKind << ", player " << c.playerIndex;
    }
}

TEST_F(DirtProjectileTest, BattingWithoutSpinSendsItStraightUpOnTheSameSide) {
    DirtProjectile* clod = Clod(false, 0);
    clod->SetVelocity(-12.0f, 6.0f, 0.0f);
    EXPECT_FLOAT_EQ(clod->m_combat.GetAttackHitInfo().desc.direction.x, 1.2f) << "knock-back x = 0.1 |vx|";
    // Without spin the old velocity is replaced, not reflected: (-12, 6) becomes (0, 34). The clod
    // also keeps its player index of -1 although player 0 struck it.
    Receive(clod, Strike(5, 0));
    EXPECT_EQ(clod->GetBody()->GetVelocity(), qzVec3(0.0f, 34.0f, 0.0f));
    EXPECT_EQ(clod->m_combat.GetAttackMask(), 1u) << "it keeps its side";
    EXPECT_EQ(clod->m_combat.GetAttackHitInfo().desc.flags & DirtProjectile::kFlagDeflected, 0u);
    EXPECT_EQ(clod->m_combat.GetAttackPlayerIndex(), -1);
    EXPECT_FALSE(clod->IsDead());
}

TEST_F(DirtProjectileTest, SpinningClodFliesBackFasterAgainstItsFormerSide) {
    DirtProjectile* clod = Clod(true, 0, 0.5f);
    clod->SetVelocity(-12.0f, 6.0f, 0.0f);
    // With spin both components change sign and only the horizontal speed grows by 1: (-12, 6)
    // turns to (12, -6) and then to (13, -6). The next strike turns that into (-14, 6), so
    // repeated batting keeps speeding the clod up sideways while the vertical speed stays at 6.
    Receive(clod, Strike(5, 1));
    EXPECT_EQ(clod->GetBody()->GetVelocity(), qzVec3(13.0f, -6.0f, 0.0f)) << "reflected, 1 unit per second faster";
    EXPECT_EQ(clod->m_combat.GetAttackMask(), 2u) << "it now strikes its thrower's side";
    EXPECT_NE(clod->m_combat.GetAttackHitInfo().desc.flags & DirtProjectile::kFlagDeflected, 0u);
    EXPECT_EQ(clod->m_combat.GetAttackPlayerIndex(), 1);
    EXPECT_FLOAT_EQ(clod->m_lifetime, 1.5f) << "a short lifetime is raised to 1.5 s";

    Receive(clod, Strike(5, -1));
    EXPECT_EQ(clod->GetBody()->GetVelocity(), qzVec3(-14.0f, 6.0f, 0.0f));
    EXPECT_EQ(clod->m_combat.GetAttackMask(), 1u) << "batted again, it changes sides again";
    EXPECT_EQ(clod->m_combat.GetAttackPlayerIndex(), 1) << "no striker: the player index stays";

    DirtProjectile* both = Clod(true, 0);
    // Swapping exchanges bits 1 and 2, so a mask of 3 holds the same two bits afterwards.
    both->m_combat.SetAttackMask(3);
    Receive(both, Strike(5, -1));
    EXPECT_EQ(both->m_combat.GetAttackMask(), 3u) << "a mask with both sides keeps them";
    EXPECT_FLOAT_EQ(both->m_lifetime, 0.0f) << "no lifetime: none is given";
}

TEST_F(DirtProjectileTest, InBattleABattedClodStrikesTheStrikersOpponents) {
    m_env->m_mode = kGameStateMode_Battle;
    Striker striker(m_env.get(), 1);
    // The mask starts at 1 and swaps to 2. Removing the striker's defense mask 0x2 leaves 0, and
    // adding its attack mask 0x18 gives the expected 0x18. These masks are chosen so that a
    // missing step would show in the result.
    striker.m_defenseMask = 0x2;
    striker.m_attackHitMask = 0x18;
    m_env->m_pPlayer[1] = &striker;
    DirtProjectile* clod = Clod(true, 0);
    Receive(clod, Strike(5, 1));
    EXPECT_EQ(clod->m_combat.GetAttackMask(), 0x18u) << "swapped to 2, less the striker's side, plus its targets";

    DirtProjectile* unowned = Clod(true, 0);
    Receive(unowned, Strike(5, 3));
    EXPECT_EQ(unowned->m_combat.GetAttackMask(), 2u) << "no hero at that index: only the sides swap";
    // The striker lives on this test's stack while the environment lives until TearDown, so the
    // pointer must be cleared before the striker goes out of scope.
    m_env->m_pPlayer[1] = nullptr;
}

TEST_F(DirtProjectileTest, VersusClodStruckByAPlayerIsDestroyed) {
    DirtProjectile* clod = Clod(false, DirtProjectile::kKindVersus);
    EXPECT_EQ(Receive(clod, Strike(1, 2)), uint32_t(kHitBlocked));
    EXPECT_TRUE(clod->IsDead());
    DirtProjectile* boss = Clod(false, DirtProjectile::kKindBoss);
    // Attack kind 2 is used here because the response table above shows it being answered even
    // without a player; being answered alone must not destroy this clod.
    Receive(boss, Strike(2, 2));
    EXPECT_FALSE(boss->IsDead()) << "only the versus clod breaks on a player's strike";
}

TEST_F(DirtProjectileTest, VersusClodFallsNoFasterThan34) {
    DirtProjectile* clod = Clod(false, DirtProjectile::kKindVersus);
    clod->SetVelocity(5.0f, -20.0f, 0.0f);
    // Half a second at a gravity of 64 would take the fall from -20 to -52 without a limit.
    // Gravity is added after the clod has limited its speed, so the body may read up to one
    // frame's worth, about 1.07, beyond -34.
    Step(30);
    const qzVec3 v = clod->GetBody()->GetVelocity();
    EXPECT_GE(v.y, -34.0f - 64.0f / 60.0f) << "held at -34 before each step";
    EXPECT_FLOAT_EQ(v.x, 5.0f);
    // The speed goes straight to the body and Update runs without a physics step, so the limit
    // shows as exactly -34 with no gravity on top.
    clod->GetBody()->SetVelocity(5.0f, -50.0f, 0.0f);
    clod->Update(kFrame);
    EXPECT_EQ(clod->GetBody()->GetVelocity(), qzVec3(5.0f, -34.0f, 0.0f));

    DirtProjectile* boss = Clod(false, DirtProjectile::kKindBoss);
    boss->GetBody()->SetVelocity(5.0f, -50.0f, 0.0f);
    boss->Update(kFrame);
    EXPECT_FLOAT_EQ(boss->GetBody()->GetVelocity().y, -50.0f) << "the boss's dirt has no limit";
}

TEST_F(DirtProjectileTest, HomingGoalLiesOnTheNearSideWithinTheSpread) {
    qzEntity* target = Add(new qzEntity(m_env.get(), nullptr));
    target->SetPosition(qzVec3(10.0f, 5.0f, 0.0f));
    // The goal is picked at random, so twenty clods are tried, coming from the left and the right
    // in turn.
    for (int i = 0; i < 20; ++i) {
        const bool fromRight = i % 2 == 1;
        DirtProjectile* clod = Clod(false, 0, 0.0f, qzVec3(fromRight ? 20.0f : 0.0f, 5.0f, 0.0f));
        // With a spread of 2 the goal lies between 1 and 2 units from the target on the side the
        // clod comes from. For the target at x = 10, a clod from x = 0 aims at x between 8 and 9,
        // and one from x = 20 at x between 11 and 12. The height may differ by up to 2 either way.
        clod->StartHoming(target, 2.0f);
        const qzVec3 offset = clod->m_targetOffset;
        if (fromRight) {
            EXPECT_GE(offset.x, 1.0f);
            EXPECT_LE(offset.x, 2.0f);
        } else {
            EXPECT_GE(offset.x, -2.0f);
            EXPECT_LE(offset.x, -1.0f);
        }
        EXPECT_GE(offset.y, -2.0f);
        EXPECT_LE(offset.y, 2.0f);
        EXPECT_FLOAT_EQ(clod->m_pAnim->m_localOffset.z, -5.02f);
        clod->Kill();
    }
}

TEST_F(DirtProjectileTest, HomingClodArrivesOnceAndSticksToItsTarget) {
    StartSound();
    qzEntity* target = Add(new qzEntity(m_env.get(), nullptr));
    target->SetPosition(qzVec3(10.0f, 8.0f, 0.0f));
    DirtProjectile* clod = Clod(false, 0, 0.0f, qzVec3(0.0f, 5.0f, 0.0f));
    clod->StartHoming(target, 2.0f);
    const qzVec3 offset = clod->m_targetOffset;
    int frames = 0;
    // The limit of 120 frames turns a clod that never arrives into a failed assertion instead of
    // an endless loop.
    while (!clod->m_bArrived && frames < 120) {
        Step();
        ++frames;
    }
    ASSERT_TRUE(clod->m_bArrived);
    EXPECT_GT(frames, 20) << "the speed ramps up from 0 over 1/3 s";
    EXPECT_EQ(CountSounds(clod->m_sound, DirtProjectile::kSoundArrive), 1);
    // Arrival is noticed within 0.4 of the goal, and one frame of travel at 36 units per second is
    // allowed on top.
    EXPECT_LE(qzVec3Distance(clod->GetPosition(), target->GetPosition() + offset), 0.4f + 36.0f * kFrame);

    // Once arrived, the clod keeps its offset from the target even when the target jumps, and the
    // arrival sound must not play again.
    target->SetPosition(qzVec3(-3.0f, 1.0f, 0.0f));
    Step(2);
    EXPECT_LT(qzVec3Distance(clod->GetPosition(), target->GetPosition() + offset), 1e-4f) << "it rides along";
    EXPECT_EQ(clod->GetBody()->GetVelocity(), qzVec3());
    EXPECT_EQ(CountSounds(clod->m_sound, DirtProjectile::kSoundArrive), 1);

    clod->SetVelocity(3.0f, 0.0f, 0.0f);
    EXPECT_EQ(clod->GetTarget(), nullptr) << "a new velocity frees it";
    EXPECT_FALSE(clod->m_bArrived);

    clod->StartHoming(target, 2.0f);
    // Kill only marks the target; DeleteMarkedChildren destroys it. The clod still has it as its
    // goal at that moment and has to let go of it by the next frame.
    target->Kill();
    m_env->GetRootEntity()->DeleteMarkedChildren();
    Step();
    EXPECT_EQ(clod->GetTarget(), nullptr) << "a deleted target leaves the clod in free flight";
}

TEST_F(DirtProjectileTest, LifetimePoofAndAnsweredAttacksEndTheClod) {
    DirtProjectile* timed = Clod(true, 0, 0.24f);
    // Fourteen frames last 0.233 s, just short of the 0.24 s lifetime, and the fifteenth passes
    // it.
    Step(14);
    EXPECT_FALSE(timed->IsDead());
    EXPECT_NEAR(timed->m_spinAngle, 14 * kFrame, 1e-5f) << "the spin angle grows by the frame time";
    EXPECT_FLOAT_EQ(timed->m_pAnim->m_rotation, timed->m_spinAngle);
    timed->Update(kFrame);
    EXPECT_TRUE(timed->IsDead());
    EXPECT_EQ(ChildrenOf<AnimEffect>().size(), 1u);

    DirtProjectile* poofed = Clod(false, 0, 0.0f, qzVec3(3.0f, 4.0f, 0.0f));
    // Both bits are set to show that the poof wins over the blocked answer: one more AnimEffect
    // appears, 0.4 above the clod, and no HitSpark.
    poofed->OnAttackLanded(nullptr, DirtProjectile::kResponsePoof | kHitBlocked);
    EXPECT_TRUE(poofed->IsDead());
    ASSERT_EQ(ChildrenOf<AnimEffect>().size(), 2u);
    EXPECT_EQ(ChildrenOf<AnimEffect>()[1]->GetPosition(), qzVec3(3.0f, 4.4f, 0.0f));
    EXPECT_TRUE(ChildrenOf<HitSpark>().empty()) << "a poof makes no spark";

    DirtProjectile* sparked = Clod(false, 0, 0.0f, qzVec3(3.0f, 4.0f, 0.0f));
    sparked->OnAttackLanded(nullptr, kHitDamage);
    EXPECT_FALSE(sparked->IsDead()) << "a damaging hit leaves it flying";
    // A blocked attack ends the clod with a spark 0.6 above it. The second call below meets a clod
    // that is already dead and must add nothing.
    sparked->OnAttackLanded(nullptr, kHitBlocked);
    EXPECT_TRUE(sparked->IsDead());
    ASSERT_EQ(ChildrenOf<HitSpark>().size(), 1u);
    EXPECT_EQ(ChildrenOf<HitSpark>()[0]->m_kind, 1);
    EXPECT_EQ(ChildrenOf<HitSpark>()[0]->GetPosition(), qzVec3(3.0f, 4.6f, 0.0f));
    sparked->OnAttackLanded(nullptr, kHitBlocked);
    EXPECT_EQ(ChildrenOf<HitSpark>().size(), 1u) << "a dead clod sparks once";
}

TEST_F(DirtProjectileTest, KindsPickTheirBankAttackAndBody) {
    struct Case {
        int32_t kind;
        uint32_t row;
        const char* sequence;
        float force;
        int32_t attackKind;
    };
    // Kinds 0 and 2 share a sequence name but take it from different banks, and only kind 2 has a
    // force and an attack kind other than 0.
    const Case cases[] = {{0, 17, "dangerDirt", 0.0f, 0}, {1, 83, "boomerangParticles", 0.0f, 0},
                          {2, 19, "dangerDirt", 20.0f, 1}};
    for (const Case& c : cases) {
        DirtProjectile* clod = Clod(false, c.kind);
        EXPECT_TRUE(clod->m_pAnim->IsAnb(BodySwap::GetAnimBankPath(0, c.row))) << "kind " << c.kind;
        EXPECT_TRUE(clod->m_pAnim->IsSequence(c.sequence)) << "kind " << c.kind;
        const HitDesc& desc = clod->m_combat.GetAttackHitInfo().desc;
        EXPECT_FLOAT_EQ(desc.force, c.force) << "kind " << c.kind;
        EXPECT_EQ(desc.attackKind, c.attackKind) << "kind " << c.kind;
        EXPECT_EQ(clod->m_combat.GetDefenseMask(), 4u);
        EXPECT_EQ(clod->m_combat.GetAttackMask(), 1u);
        EXPECT_EQ(clod->GetBody()->GetMaskBits(), 0u) << "it touches nothing";
        EXPECT_EQ(clod->GetBody()->m_gravity, qzVec3(0.0f, -64.0f, 0.0f));
        EXPECT_EQ(clod->m_objectType, 317u);
    }
}
