/*
 * Drives a pillar through its stand, sink, down, rise and shatter states and compares its height
 * with m_basePosition. A test requests a state, steps the environment so that the pillar enters
 * it, and then reads position, sprite offset or health. The sink and rise requests work on the
 * pillar's state machine, so a check made before a step would still see the previous state. Rows
 * that need a fresh start rebuild the environment and create a new pillar.
 */
#include <gtest/gtest.h>

#include <vector>

#include "bosses/BossFixture.h"
#include "bosses/GigaEnchantressBoss.h"
#include "combat/AnimEffect.h"
#include "objects/Stander.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace giga_pillar_test {

constexpr float kSunk = GigaPillar::kSunkDepth;

class GigaPillarTest : public BossFixture {
protected:
    // Hangs the new pillar under the root entity and returns it before a step has run, so the
    // caller's first request decides the first state it is seen in.
    GigaPillar* Pillar(const qzVec3& at = qzVec3(0.0f, -4.0f, 0.0f)) {
        auto* pillar = new GigaPillar(m_env.get(), at);
        qzEntity::AddChild(m_env->GetRootEntity(), pillar);
        return pillar;
    }
    // Reports a timeout without ending the test, so the checks that follow still run. The default
    // of 200 frames is a little over three seconds at 60 frames a second.
    void RunToState(GigaPillar* pillar, int32_t state, int maxFrames = 200) {
        EXPECT_TRUE(RunUntil([&] { return pillar->GetState() == state; }, maxFrames));
    }
    // The attack kind is fixed at 2, so that damage and flags are the two things that differ
    // between rows.
    static HitInfo Hit(float damage, uint32_t flags) {
        HitInfo hit;
        hit.desc.damage = damage;
        hit.desc.flags = flags;
        hit.desc.attackKind = 2;
        return hit;
    }
};

TEST_F(GigaPillarTest, ARiseStartsWhereItStandsOnlyFromStandElseFromBelowTheBase) {
    struct Row {
        const char* what;
        bool standFirst;
        bool sinkFirst;
        // Expected distance below m_basePosition.y on the first frame of the rise, before the
        // tween has moved the pillar.
        float startBelowBase;
    } rows[] = {{"from stand", true, false, 0.0f}, {"a new pillar", false, false, kSunk}, {"after a sink", true, true, kSunk}};
    for (const Row& row : rows) {
        RebuildEnv();
        GigaPillar* pillar = Pillar();
        const qzVec3 base = pillar->m_basePosition;
        if (row.standFirst) {
            pillar->RequestState(GigaPillar::kStateStand);
            // The step makes stand the current state, so the later rise request really leaves from
            // it.
            Step();
        }
        if (row.sinkFirst) {
            pillar->RequestState(GigaPillar::kStateSink);
            RunToState(pillar, GigaPillar::kStateDown);
        }
        pillar->RequestState(GigaPillar::kStateRise);
        Step();
        // The height checks below mean nothing outside the rise, so a wrong state ends the test
        // here.
        ASSERT_EQ(pillar->GetState(), GigaPillar::kStateRise) << row.what;
        // The first step moves by the tween's value from before its advance: none.
        EXPECT_NEAR(pillar->GetPosition().y, base.y - row.startBelowBase, 1e-3f) << row.what;
        // The jitter is applied to the sprite's local offset and not to the entity, which is why
        // the height can be checked to 1e-3 on the same frame.
        EXPECT_NE(pillar->m_pAnim->m_localOffset.x, pillar->m_baseSpriteOffset.x) << row.what << ": it jitters";
        RunToState(pillar, GigaPillar::kStateStand);
        EXPECT_NEAR(pillar->GetPosition().y, base.y, 0.01f) << row.what;
        // Compared exactly: the stored offset has to be put back, since a small leftover of the
        // jitter would leave the sprite shifted.
        EXPECT_EQ(pillar->m_pAnim->m_localOffset.x, pillar->m_baseSpriteOffset.x) << row.what;
        Step(5);
        EXPECT_NEAR(pillar->GetPosition().y, base.y, 0.01f) << row.what << ": it stays once up";
    }
}

// Odd pillars have a base 1.6 higher and a rise offset of -1.6, which cancel on the way back up.
// Index 3 has its base at -9.6 + 1.6 = -8.0 and rises to -8.0 - 1.6 = -9.6, level with index 0.
TEST_F(GigaPillarTest, AStaggeredRowThatSinksAndRisesComesBackLevel) {
    GigaPillar::SpawnRowIn(m_env.get(), false, true);
    std::vector<GigaPillar*> row = Objects<GigaPillar>(OBJECTTYPE_GIGA_PILLAR);
    ASSERT_EQ(row.size(), 9u);
    const float bottom = -12.0f + 2.4f;  // the view's bottom edge is at -12
    for (int32_t i = 0; i < 9; ++i) {
        const bool odd = (i & 1) != 0;
        EXPECT_EQ(row[i]->m_index, i);
        EXPECT_NEAR(row[i]->m_basePosition.x, -20.0f + 4.8f * float(i), 1e-4f);
        EXPECT_NEAR(row[i]->m_basePosition.y, bottom + (odd ? 1.6f : 0.0f), 1e-4f) << i;
        EXPECT_EQ(row[i]->m_riseOffset, odd ? -1.6f : 0.0f) << i;
        row[i]->RequestState(GigaPillar::kStateSink);
    }
    EXPECT_TRUE(RunUntil([&] { return row[8]->GetState() == GigaPillar::kStateDown; }, 200));
    for (GigaPillar* pillar : row) pillar->RequestState(GigaPillar::kStateRise);
    // Waits for the last pillar alone; another one lagging behind would show up in the comparison
    // of the nine tops below.
    EXPECT_TRUE(RunUntil([&] { return row[8]->GetState() == GigaPillar::kStateStand; }, 200));
    for (GigaPillar* pillar : row) EXPECT_NEAR(pillar->GetTopPosition().y, row[0]->GetTopPosition().y, 0.01f);
    EXPECT_NEAR(row[0]->GetTopPosition().y, bottom + 6.4f, 0.01f);
}

// The flag is hexadecimal 0x10. The last row adds 0x2 and a damage of 1000 to show that neither
// another flag nor a large amount changes the outcome.
TEST_F(GigaPillarTest, OnlyAHitWithFlag10SinksItAndNoDamageKillsIt) {
    struct Row {
        float damage;
        uint32_t flags;
        uint32_t answer;
    } rows[] = {{1.0f, 0x0, 0u}, {1.0f, 0x2, 0u}, {0.5f, 0x10, kHitDamage}, {1000.0f, 0x12, kHitDamage}};
    for (const Row& row : rows) {
        RebuildEnv();
        GigaPillar* pillar = Pillar();
        pillar->RequestState(GigaPillar::kStateStand);
        Step();
        HitInfo hit = Hit(row.damage, row.flags);
        EXPECT_EQ(pillar->m_combat.ReceiveHit(0, hit) & kHitDamage, row.answer) << row.flags;
        Step();
        EXPECT_EQ(pillar->GetState(), row.answer ? GigaPillar::kStateSink : GigaPillar::kStateStand) << row.flags;
        // Health stays at 1 even after 1000 damage: an accepted hit is answered by sinking and
        // takes nothing off.
        EXPECT_EQ(pillar->m_combat.m_health, 1.0f) << row.flags;
        EXPECT_FALSE(pillar->IsDead());
    }
}

TEST_F(GigaPillarTest, ASunkPillarRisesOnlyAfterMoreThanFiftySeconds) {
    GigaPillar* pillar = Pillar();
    pillar->RequestState(GigaPillar::kStateDown);
    Step();
    ASSERT_EQ(pillar->GetState(), GigaPillar::kStateDown);
    // Down was requested directly, with no sink before it, so entering the state must itself place
    // the pillar at the sunk depth.
    EXPECT_NEAR(pillar->GetPosition().y, pillar->m_basePosition.y - kSunk, 1e-4f);
    while (pillar->m_stateMachine.GetStateTime() + kStep <= GigaPillar::kDownTime) Step();
    // The loop stops when one more step would pass kDownTime, so the limit is not yet exceeded
    // here. The two steps below carry the time past it and leave room for the rise to be entered.
    EXPECT_EQ(pillar->GetState(), GigaPillar::kStateDown);
    Step(2);
    EXPECT_EQ(pillar->GetState(), GigaPillar::kStateRise);
}

TEST_F(GigaPillarTest, AHeroStandingOnARisingPillarRidesUpWithIt) {
    GigaPillar* pillar = Pillar();
    pillar->RequestState(GigaPillar::kStateSink);
    RunToState(pillar, GigaPillar::kStateDown);
    const qzVec3 top = pillar->GetTopPosition();
    // The hero's centre rests 0.8 above the surface it stands on, so starting at 0.85 lets it drop
    // the last 0.05 and become grounded.
    auto* hero = new stage_object_test::Stander(m_env.get(), top + qzVec3(0.0f, 0.85f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), hero);
    EXPECT_TRUE(RunUntil([&] { return hero->body->IsGrounded(); }, 60));
    Step(5);
    EXPECT_NEAR(pillar->GetPosition().y, pillar->m_basePosition.y - kSunk, 1e-4f) << "a sunk pillar stays put";
    pillar->RequestState(GigaPillar::kStateRise);
    // Enters the rise, whose first step does not move the pillar; the frame by frame comparison
    // starts after it.
    Step();
    for (int frame = 0; frame < 40; ++frame) {
        const float before = pillar->GetPosition().y;
        const float heroBefore = hero->GetPosition().y;
        Step();
        EXPECT_NEAR(hero->GetPosition().y - heroBefore, pillar->GetPosition().y - before, 2e-3f) << frame;
    }
    // Bounds the summed error: 40 frames each off by 2e-3 would pass the loop yet add up to 0.08,
    // which fails here.
    EXPECT_NEAR(hero->GetPosition().y - 0.8f, pillar->GetTopPosition().y, 0.05f);
}

TEST_F(GigaPillarTest, AShatterHidesItSpawnsSixteenDelayedShardsAndRemovesIt) {
    WriteBank("effects/moneyPoof.anb", fixture::StillsBank({"small", "big"}));
    GigaPillar* pillar = Pillar();
    pillar->RequestState(GigaPillar::kStateShatter);
    Step();
    EXPECT_FALSE(IsListed(pillar));
    int shards = 0;
    // The shards are children of the root and not of the pillar, so they outlast its removal. They
    // are counted right after the step that made them, while their delays of up to 0.25 s may
    // still be running.
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        auto* effect = dynamic_cast<AnimEffect*>(child);
        if (!effect) return;
        ++shards;
        EXPECT_EQ(effect->m_pAnim->m_sprite.m_depthBias, -1.5f);
        EXPECT_LE(effect->m_delay, 0.25f);
    });
    EXPECT_EQ(shards, 16);
}

}  // namespace giga_pillar_test
