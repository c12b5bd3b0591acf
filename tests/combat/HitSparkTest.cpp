/*
 * Checks which sparks a hit produces, where they appear and how long they live. HitSparkEffects
 * receives a response and a hit through OnHit and adds HitSpark entities under the root entity,
 * where Sparks collects them. Some sparks are placed from the hit's origin and others from the
 * owner's sprite, so the fixture keeps the two far apart, at (2, 3) and (10, 20). The timing test
 * then updates sparks by hand until they die.
 */
#include "combat/HitSpark.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "combat/CombatListener.h"
#include "combat/HitEffectHook.h"
#include "fixture/qzAnbWriter.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzRandom.h"
#include "support/qzRenderTestEnv.h"

namespace {
// Every spark bank the tests reach, each sequence two frames of 0.1 s.
class HitSparkTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        Write("effects/battleSpaks.anb", {"small", "Default", "large"});
        Write("playerPlague/miniExplosions.anb", {"mini1", "mini2"});
        Write("effects/toadFX.anb", {"spak"});
        Write("effects/railForm.anb", {"top", "bottom"});
        m_env = std::make_unique<qzEnv>();
        // The bank has to be on disk and the device created before the sprite component loads it.
        m_anim.SetAnb("effects/toadFX.anb");
        m_anim.m_position = qzVec3(10.0f, 20.0f, 0.0f);
        m_anim.m_localOffset = qzVec3(0.0f, 1.0f, 0.0f);
    }
    void TearDown() override {
        m_env.reset();  // sprite sets go before the device
        m_animOwner.reset();
        qzRenderTestEnv::TearDown();
    }
    void Write(const char* path, std::vector<const char*> sequences) {
        fixture::AnbRecipe recipe;
        recipe.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        for (const char* name : sequences) recipe.sequences.push_back({name, {{0, 0.1f, {}}, {0, 0.1f, {}}}, {}});
        m_folder->Write(path, fixture::WriteAnb(recipe));
    }
    std::vector<HitSpark*> Sparks() const {
        std::vector<HitSpark*> sparks;
        // The cast is unchecked, so nothing but sparks may be added under the root entity in these
        // tests.
        m_env->GetRootEntity()->GetChildren().ForEach(
            [&sparks](qzEntity* child) { sparks.push_back(static_cast<HitSpark*>(child)); });
        return sparks;
    }
    static HitInfo Hit(int32_t hitType, int32_t attackKind = 1) {
        HitInfo hit;
        hit.desc.hitType = hitType;
        hit.desc.attackKind = attackKind;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.origin = qzVec3(2.0f, 3.0f, 0.0f);
        return hit;
    }

    std::unique_ptr<qzEnv> m_env;
    std::unique_ptr<qzAnimComponent> m_animOwner = std::make_unique<qzAnimComponent>(nullptr);
    // The reference is bound from the pointer above and relies on that member being declared
    // first. The component sits in a pointer so that TearDown can destroy it before the device;
    // the reference must not be used after that.
    qzAnimComponent& m_anim = *m_animOwner;
};
}  // namespace

TEST_F(HitSparkTest, VersusSparkNeedsASourceAndLeansTowardsTheAttacker) {
    HitSparkEffects effects(m_env.get(), &m_anim);
    effects.m_bVersusSparks = 1;
    HitInfo hit = Hit(8);
    hit.playerIndex = 1;
    effects.OnHit(kHitDamage, hit);
    EXPECT_TRUE(Sparks().empty()) << "a versus hit without a source shows nothing, not even the type-8 sparks";

    qzEntity source(m_env.get(), nullptr);
    // The spark is placed 15 percent of the way from the sprite to the hit's origin and then
    // lowered by 1: x is 10 - 1.2 = 8.8 and y is 20 - 2.55 - 1 = 16.45.
    hit.desc.source = &source;
    hit.desc.direction.x = -1.0f;
    effects.OnHit(kHitDamage, hit);
    ASSERT_EQ(Sparks().size(), 1u);
    HitSpark* spark = Sparks()[0];
    EXPECT_EQ(spark->m_kind, 10);
    EXPECT_FLOAT_EQ(spark->GetPosition().x, 10.0f + (2.0f - 10.0f) * 0.15f);
    EXPECT_FLOAT_EQ(spark->GetPosition().y, 20.0f + (3.0f - 20.0f) * 0.15f - 1.0f);
    EXPECT_TRUE(spark->IsFacingRight()) << "mirrored back, so drawn unmirrored";
}

TEST_F(HitSparkTest, HitTypeEightMakesThreeDelayedSparksWithRandomJitter) {
    HitSparkEffects effects(m_env.get(), &m_anim);
    // The sideways jitter depends on whether a random draw is even or odd, so the seed is set
    // right before the hit to fix the draws. Here the first two sparks are shifted by -0.4 to x =
    // 3.0 and the third stays at 3.4.
    g_random.Seed(1);  // draws 575746804 (even), then 519702369 (odd)
    effects.OnHit(kHitDamage, Hit(8));
    const std::vector<HitSpark*> sparks = Sparks();
    ASSERT_EQ(sparks.size(), 3u);
    const float expected[3][4] = {{2.0f + 1.4f - 0.4f, 6.0f, 5, 0.0f},
                                  {2.0f + 1.4f - 0.4f, 6.4f, 6, 2.0f / 60.0f},
                                  {2.0f + 1.4f, 7.2f, 5, 4.0f / 60.0f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(sparks[i]->GetPosition().x, expected[i][0]) << "spark " << i;
        EXPECT_FLOAT_EQ(sparks[i]->GetPosition().y, expected[i][1]) << "spark " << i;
        EXPECT_EQ(sparks[i]->m_kind, int32_t(expected[i][2])) << "spark " << i;
        EXPECT_FLOAT_EQ(sparks[i]->m_delay, expected[i][3]) << "spark " << i;
    }
}

TEST_F(HitSparkTest, ToadSparkForDamagedOrBlockedButNotKillingHits) {
    HitSparkEffects effects(m_env.get(), &m_anim);
    effects.OnHit(kHitBlocked, Hit(5));
    ASSERT_EQ(Sparks().size(), 1u);
    EXPECT_EQ(Sparks()[0]->m_kind, 3);
    EXPECT_FLOAT_EQ(Sparks()[0]->GetPosition().y, 20.4f);
    // Damage alone would make a spark, but the lethal bit suppresses it. A response that holds
    // only kHitSurvives is neither damage nor a block and makes none either.
    effects.OnHit(kHitDamage | kHitLethal, Hit(5));
    effects.OnHit(kHitSurvives, Hit(5));
    EXPECT_EQ(Sparks().size(), 1u);
    HitSparkEffects withoutAnim(m_env.get(), nullptr);
    withoutAnim.OnHit(kHitDamage, Hit(5));
    EXPECT_EQ(Sparks().size(), 1u) << "a spark placed at the owner's sprite needs the sprite";
}

TEST_F(HitSparkTest, DelayedSparkWaitsHiddenThenPlaysOnceAndDies) {
    // Steps of 0.03 s: the sequence runs 0.2 s, so 7 steps of animation and one more to notice its end.
    auto stepsToDie = [](HitSpark* spark) {
        int steps = 0;
        // The limit ends the loop if a spark never dies, and the count of 100 then fails the
        // comparison.
        while (!spark->IsDead() && steps < 100) {
            spark->Update(0.03f);
            ++steps;
        }
        return steps;
    };
    HitSpark* spark = new HitSpark(m_env.get(), qzVec3(), 1.0f, 5, 0.05f);
    qzEntity::AddChild(m_env->GetRootEntity(), spark);
    EXPECT_EQ(spark->m_pAnim->m_visible, 0);
    spark->Update(0.03f);
    // Two updates make 0.06 s and use up the 0.05 s delay. The 0.01 s left over is not passed on
    // to the animation, so its frame time is still 0.
    spark->Update(0.03f);
    EXPECT_EQ(spark->m_pAnim->GetFrameTime(), 0.0f) << "stands still while the delay runs";
    EXPECT_EQ(stepsToDie(spark), 8);
    EXPECT_EQ(spark->m_pAnim->m_visible, 1);

    HitSpark* fast = new HitSpark(m_env.get(), qzVec3(), -1.0f, 12, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), fast);
    EXPECT_TRUE(fast->IsFacingLeft());
    // Each step advances the animation by 0.045 s, so four steps reach only 0.18 s and the fifth
    // passes the 0.2 s length.
    EXPECT_EQ(stepsToDie(fast), 6) << "kind 12 plays at 1.5 times the speed: 5 steps and one more";
}

// Kinds are used as indices into this table, so the samples at both ends and in between would
// catch rows that were moved.
TEST(HitSparkKindsTest, TableHoldsFourteenKinds) {
    EXPECT_EQ(HitSpark::kKindCount, 14);
    EXPECT_STREQ(HitSpark::kKinds[0].sequence, "flip");
    EXPECT_STREQ(HitSpark::kKinds[7].bank, "effects/downThrustSpak.anb");
    EXPECT_STREQ(HitSpark::kKinds[10].sequence, "Default");
    EXPECT_STREQ(HitSpark::kKinds[13].bank, "effects/railForm.anb");
    EXPECT_STREQ(HitSpark::kKinds[13].sequence, "bottom");
}
