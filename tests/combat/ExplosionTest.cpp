/*
 * Checks single explosions and the static spawners that lay out groups of them. A single blast is
 * built with Make, hung under the root entity and advanced with Run, while a Target counts the
 * damage it takes. The spawner tests read the explosions straight after spawning, before an update
 * can change their delays. Attack ids tie the two halves together: blasts that share an id strike
 * a target once between them, so the number of distinct ids tells how often a group can hurt it.
 */
#include "combat/Explosion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "combat/BlastFixture.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"

namespace {
class ExplosionTest : public BlastFixture {
protected:
    // The half flag halves the damage, from 2 to 1 for kind 0. The blast goes under the root
    // entity, where Explosions finds it and where marked children are deleted.
    Explosion* Make(int32_t kind, bool damaging, float delay = 0.0f, bool half = false, const qzVec3& at = qzVec3()) {
        Explosion* e = new Explosion(m_env.get(), at, kind, damaging, delay, half, -1);
        qzEntity::AddChild(m_env->GetRootEntity(), e);
        return e;
    }
    // The session is a singleton that outlives the test, so name codes switched on here would
    // change the bomb damage in later tests if they were not reset.
    void TearDown() override {
        SessionManager::Get()->Reset();
        BlastFixture::TearDown();
    }
};
}  // namespace

TEST_F(ExplosionTest, KindTableAndMasks) {
    EXPECT_EQ(Explosion::kKindCount, 24);
    EXPECT_STREQ(Explosion::kKinds[4].sequence, "bombExplodeCascade");
    EXPECT_STREQ(Explosion::kKinds[14].bank, "objects/lightningBall.anb");
    EXPECT_STREQ(Explosion::kKinds[23].sequence, "burst2");
    // The sampled kinds include both sides of each change seen here: 3 and 6 share mask 13, which
    // is 15 without bit 2, 7 and 19 share 30, and 20 is back at 15.
    const struct { int32_t kind; uint32_t mask; } masks[] = {{0, 15}, {3, 13}, {6, 13}, {7, 30}, {19, 30}, {20, 15}, {23, 15}};
    for (const auto& row : masks) EXPECT_EQ(Explosion::AttackMaskOfKind(row.kind), row.mask) << row.kind;
    EXPECT_FLOAT_EQ(Make(5, false)->m_pAnim->m_localOffset.z, Explosion::kDeepDepth);
    EXPECT_FLOAT_EQ(Make(6, false)->m_pAnim->m_localOffset.z, Explosion::kDepth);
}

TEST_F(ExplosionTest, KindOutOfBoundIsFatal) {
    // Valid kinds run from 0 to 23, so 24 is the first one out of range. The death test runs the
    // statement in a child process, which leaves this test's environment intact.
    EXPECT_DEATH(Make(24, true), "Explosion type out of bound");
}

TEST_F(ExplosionTest, ABlastWhoseBankIsMissingIsLeftOut) {
    // The bank is removed before the blast is made. The target stands on the very spot, so a blast
    // that was merely invisible would still be caught by the damage count.
    std::filesystem::remove(m_folder->GetPath() + "/" + Explosion::kKinds[3].bank);
    Target target(m_env.get(), qzVec3());
    Explosion* e = Make(3, true);
    EXPECT_TRUE(e->IsDead());
    Run(10);
    EXPECT_EQ(target.listener.Count("damaged"), 0);
    EXPECT_FALSE(Make(0, true)->IsDead()) << "another kind still plays";
}

TEST_F(ExplosionTest, DelayedBlastIsHiddenAndHarmlessThenStrikesOnce) {
    Target target(m_env.get(), qzVec3());
    Explosion* e = Make(0, true, 0.2f);
    // One step fewer than the delay holds, so that rounding in the division or the countdown
    // cannot let the blast appear during the last checked frame.
    const int hidden = int(0.2f / kStep) - 1;
    for (int i = 0; i < hidden; ++i) {
        Run(1);
        EXPECT_FALSE(e->m_pAnim->m_visible);
        EXPECT_EQ(target.listener.Count("damaged"), 0) << "frame " << i;
    }
    Run(33);  // the rest of the delay and the whole animation (0.5 s)
    EXPECT_EQ(target.listener.Count("damaged"), 1) << "the re-hit time outlasts the animation";
    EXPECT_TRUE(Explosions().empty()) << "gone once played";
}

TEST_F(ExplosionTest, PlayerBombDamageFollowsTheNameCodes) {
    SessionManager* session = SessionManager::Get();
    session->m_nameCodesActive = 1;
    // The codes are set before the bomb is made, since its damage is read right after
    // construction. Doubling and quadrupling the plain blast's 2 gives the expected 16, while the
    // plain blast stays at 2 with the same codes active.
    session->SetNameCode(Explosion::kNameCodeDoubleBomb, true);
    session->SetNameCode(Explosion::kNameCodeQuadBomb, true);
    Explosion* bomb = Make(7, true);
    Explosion* plain = Make(0, true);
    const HitDesc& desc = bomb->m_combat.GetAttackHitInfo().desc;
    EXPECT_FLOAT_EQ(desc.damage, 16.0f);
    EXPECT_EQ(desc.attackKind, 20) << "the alchemist's bomb";
    // The mask 30 has no bit 1 to lose and already contains 0x12, so the expression comes to 30
    // again.
    EXPECT_EQ(bomb->m_combat.GetAttackMask(), (30u & ~1u) | 0x12u);
    EXPECT_FLOAT_EQ(plain->m_combat.GetAttackHitInfo().desc.damage, 2.0f);
    EXPECT_FLOAT_EQ(Make(0, true, 0.0f, true)->m_combat.GetAttackHitInfo().desc.damage, 1.0f);
}

TEST_F(ExplosionTest, KnockbackIgnoresFacing) {
    Explosion* e = Make(0, true);
    e->FaceLeft();
    // The blast faces left, so applying the facing to this value would turn -3 into 3. Two updates
    // show that the fixed push is not overwritten later either.
    e->SetKnockback(-3.0f);
    Run(2);
    EXPECT_EQ(e->m_combat.GetAttackHitInfo().desc.direction, qzVec3(-3.0f, 0.0f, 0.0f));
    Explosion* synced = Make(0, true);
    synced->FaceLeft();
    Run(1);
    EXPECT_FLOAT_EQ(synced->m_combat.GetAttackHitInfo().desc.direction.x, -0.25f) << "without it the push follows the facing";
}

TEST_F(ExplosionTest, BlinkingTogglesEveryFrame) {
    Explosion* e = Make(0, false);
    // The visibility after one update is compared with that after the next, so the test does not
    // depend on which state the blinking begins with.
    e->m_blinkTimer = Explosion::kBlinkInterval;
    Run(1);
    const bool first = e->m_pAnim->m_visible;
    Run(1);
    EXPECT_NE(e->m_pAnim->m_visible, first);
}

// Each spawner: how many explosions, their delays in creation order, how many attack ids they use, and
// whether they strike.
TEST_F(ExplosionTest, SpawnerLayouts) {
    const float f = 1.0f / 60.0f;
    struct Row {
        const char* name;
        std::function<void(qzEnv*)> spawn;
        size_t count;
        std::vector<float> delays;  // of the first explosions, in creation order
        size_t attackIds;           // 0: harmless
    };
    const qzVec3 p(1.0f, 2.0f, 0.0f);
    // Delays are listed in creation order, which is not always firing order: the bomb cross
    // creates its undelayed blast last, after four at 2, 4, 6 and 8 frames. That blast has an
    // attack id of its own and the four share another, which makes two. The damaging card burst
    // has nine ids for nine blasts, so each can strike separately.
    const Row rows[] = {
        {"bomb cross", [&](qzEnv* e) { Explosion::SpawnBombCross(e, p, true, true, 0, false); }, 5,
         {2 * f, 4 * f, 6 * f, 8 * f, 0.0f}, 2},
        {"alchemist", [&](qzEnv* e) { Explosion::SpawnForAlchemist(e, p, 2, qzVec3()); }, 5,
         {0.2333f, 1.0f / 30, 1.0f / 6, 0.1f, 0.0f}, 0},
        {"fish", [&](qzEnv* e) { Explosion::SpawnForFish(e, p, 4, 0, false); }, 4, {0.0f, f, 2 * f, 3 * f}, 1},
        {"barrel", [&](qzEnv* e) { Explosion::SpawnBarrelExplosion(e, p, 0, true, 0); }, 7,
         {1.0f / 30, 1.0f / 30 + 4 * f, 1.0f / 30 + 8 * f, 1.0f / 30, 1.0f / 30 + 4 * f, 1.0f / 30 + 8 * f, 0.0f}, 1},
        {"component ring", [&](qzEnv* e) { Explosion::SpawnComponentRing(e, p); }, 9, {1.0f / 30, f + 1.0f / 30}, 1},
        {"player burst", [&](qzEnv* e) { Explosion::SpawnPlayerBurst(e, p, 0, 0, 1.0f, qzVec3()); }, 21,
         {0.0f, 0.25f, 0.5f, 1.0f / 15, 0.0f, 1.0f / 30}, 3},
        {"map burst", [&](qzEnv* e) { Explosion::SpawnMapBurst(e, p); }, 5, {14 * f, 28 * f, 42 * f, 56 * f, 70 * f}, 0},
        {"map burst large", [&](qzEnv* e) { Explosion::SpawnMapBurstLarge(e, p); }, 8,
         {1.0f / 30, 8 * f + 1.0f / 30}, 0},
        {"delayed", [&](qzEnv* e) { Explosion::SpawnDelayed(e, p, 0, 2, 0); }, 9, {2 * f, 4 * f, 2 * f, 4 * f}, 2},
        {"delayed, none", [&](qzEnv* e) { Explosion::SpawnDelayed(e, p, 0, 2 | Explosion::kNoDelayedCross, 0); }, 0, {}, 0},
        {"card burst", [&](qzEnv* e) { Explosion::SpawnCardBurst(e, p, 3.0f, 3.0f, true, true); }, 9, {}, 9},
        {"card burst, harmless", [&](qzEnv* e) { Explosion::SpawnCardBurst(e, p, 3.0f, 3.0f, false, false); }, 9, {}, 0},
    };
    for (const Row& row : rows) {
        // Kill only marks the children, and DeleteMarkedChildren removes them. Without both calls
        // the explosions of the previous row would be counted in this one.
        m_env->GetRootEntity()->GetChildren().ForEach([](qzEntity* child) { child->Kill(); });
        m_env->GetRootEntity()->DeleteMarkedChildren();
        row.spawn(m_env.get());
        const std::vector<Explosion*> made = Explosions();
        ASSERT_EQ(made.size(), row.count) << row.name;
        // Only the delays listed are compared, so a row may give a prefix or nothing. The card
        // bursts give none because their order is shuffled. The size assertion above keeps the
        // index in range.
        for (size_t i = 0; i < row.delays.size(); ++i) EXPECT_NEAR(made[i]->m_delay, row.delays[i], 1e-4f) << row.name << " #" << i;
        std::set<uint32_t> ids;
        for (Explosion* e : made) {
            // Harmless blasts are left out, so a count of 0 means that nothing in the group
            // strikes.
            if (e->m_bDamaging) ids.insert(e->m_combat.GetAttackHitInfo().attackId);
        }
        EXPECT_EQ(ids.size(), row.attackIds) << row.name;
    }
}

// The fish column rises 1.6 a step, every blast drawn at its caller's depth.
TEST_F(ExplosionTest, FishColumnRisesWithTheCallersDepth) {
    const qzVec3 p(1.0f, 2.0f, 0.0f);
    // The last argument shifts only the drawing depth here: its z of -0.3 is added to kDepth,
    // while the blasts stand at heights 2, 3.6 and 5.2.
    Explosion::SpawnForFish(m_env.get(), p, 3, 0, true, qzVec3(0.0f, 0.0f, -0.3f));
    const std::vector<Explosion*> made = Explosions();
    ASSERT_EQ(made.size(), 3u);
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_FLOAT_EQ(made[i]->GetPosition().y, p.y + 1.6f * float(i)) << i;
        EXPECT_FLOAT_EQ(made[i]->m_pAnim->m_localOffset.z, Explosion::kDepth - 0.3f) << i;
    }
}

// The first explosion of a cross strikes on its own; its followers (attack id 0) strike a target once
// between them.
TEST_F(ExplosionTest, CrossFollowersStrikeATargetOnceBesideTheFirstExplosion) {
    struct Row {
        const char* what;
        std::function<void(qzEnv*)> spawn;
        qzVec3 target;
        int hits;
    };
    const Row rows[] = {
        {"bomb cross, beside the first", [](qzEnv* e) { Explosion::SpawnBombCross(e, qzVec3(), true, true, -1, false); },
         qzVec3(1.0f, -1.0f, 0.0f), 2},
        {"bomb cross, away from the first", [](qzEnv* e) { Explosion::SpawnBombCross(e, qzVec3(), true, true, -1, false); },
         qzVec3(-1.5f, 0.0f, 0.0f), 1},
        {"delayed cross, beside the first", [](qzEnv* e) { Explosion::SpawnDelayed(e, qzVec3(), 0, 2, -1); },
         qzVec3(1.5f, 0.0f, 0.0f), 2},
        {"delayed cross, away from the first", [](qzEnv* e) { Explosion::SpawnDelayed(e, qzVec3(), 0, 2, -1); },
         qzVec3(-3.0f, 0.0f, 0.0f), 1},
    };
    for (const Row& row : rows) {
        Target target(m_env.get(), row.target);
        row.spawn(m_env.get());
        // Forty steps outlast the slowest blast, whose delay of 8 frames and animation of 0.5 s
        // take about 38, so no explosion is left to strike the next row's target.
        Run(40);
        EXPECT_EQ(target.listener.Count("damaged"), row.hits) << row.what;
    }
}

TEST_F(ExplosionTest, CardBurstOrderIsAShuffleOfNineSlots) {
    Explosion::SpawnCardBurst(m_env.get(), qzVec3(), 3.0f, 6.0f, false, false);
    std::set<int> slots;
    for (Explosion* e : Explosions()) {
        // Slot n waits n / 30 s, so multiplying by 30 gives the slot back, and rounding absorbs
        // the float error. A slot of 3, for example, is stored as a delay of 0.1 s.
        slots.insert(int(std::lround(e->m_delay * 30.0f)));
        EXPECT_EQ(e->m_kind, 22);
    }
    // A set ignores the random order yet still shows a repeated slot, because nine blasts could
    // then no longer fill all nine values.
    EXPECT_EQ(slots, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}
