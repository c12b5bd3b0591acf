/*
 * Checks one-shot and looping animation effects: their kind table, start delay, end of play,
 * drift, mirroring, blinking and the way a splash settles on water. The fixture makes an effect
 * from its kind number and adds it under the root entity. The tests then mostly update the effect
 * itself in fixed steps and read its position, its animation or whether it has died. The last test
 * needs no stage and checks a vector helper.
 */
#include "combat/AnimEffect.h"

#include <gtest/gtest.h>

#include <memory>

#include "combat/EffectsFixture.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsWorld.h"

namespace {
constexpr float kStep = 0.05f;

class AnimEffectTest : public EffectsFixture {
protected:
    AnimEffect* Kind(int32_t kind, const qzVec3& position = qzVec3()) {
        AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env.get(), position, kind);
        qzEntity::AddChild(m_env->GetRootEntity(), effect);
        return effect;
    }
};
}  // namespace

// Spot-checks single fields in scattered rows, so a row added, dropped or moved shows up. A play
// count of -1 means forever, which the test of kind 27 below relies on.
TEST_F(AnimEffectTest, KindTableHasEveryRow) {
    EXPECT_EQ(AnimEffect::kKindCount, 30);
    EXPECT_STREQ(AnimEffect::kKinds[1].bank, "effects/splash.anb");
    EXPECT_FLOAT_EQ(AnimEffect::kKinds[1].depth, 0.9f);
    EXPECT_EQ(AnimEffect::kKinds[6].palette, 132);
    EXPECT_EQ(AnimEffect::kKinds[16].plays, 2);
    EXPECT_EQ(AnimEffect::kKinds[27].plays, -1);
    EXPECT_STREQ(AnimEffect::kKinds[29].sequence, "dissipate");
}

TEST_F(AnimEffectTest, DelayHidesAndFreezesThenPlaysAtNormalSpeed) {
    struct Row {
        int32_t kind;  // -1: from a bank and a sequence
        float delay;
        float speed;   // once playing
    };
    // Kind 20 runs at speed 2 when it starts at once, but at 1 after a delay: the end of the delay
    // sets normal speed over the kind's own.
    for (const Row& row : {Row{-1, 0.5f, 1.0f}, Row{20, 0.0f, 2.0f}, Row{20, 0.5f, 1.0f}}) {
        AnimEffect* effect = row.kind < 0 ? new AnimEffect(m_env.get(), qzVec3(), "effects/poofs.anb", "omniPoof", nullptr)
                                          : Kind(row.kind);
        if (row.kind < 0) qzEntity::AddChild(m_env->GetRootEntity(), effect);
        effect->m_delay = row.delay;
        // For a 0.5 s delay this is 10 - 1 = 9 steps, which stop at 0.45 s with the effect still
        // hidden. Without a delay it is -1 and the loop is skipped.
        const int frozen = int(row.delay / kStep) - 1;
        for (int i = 0; i < frozen; ++i) {
            effect->Update(kStep);
            EXPECT_FALSE(effect->m_pAnim->m_visible) << row.kind;
            EXPECT_EQ(effect->m_pAnim->GetFrameIndex(), 0u) << row.kind;
        }
        // Two steps carry a delayed effect from 0.45 s past the end of its delay; an undelayed one
        // needs a single update.
        Run(effect, kStep, row.delay > 0.0f ? 2 : 1);
        EXPECT_TRUE(effect->m_pAnim->m_visible) << row.kind;
        EXPECT_FLOAT_EQ(effect->m_pAnim->GetSpeed(), row.speed) << row.kind;
        EXPECT_LE(effect->m_pAnim->GetFrameIndex(), 2u) << "plays from its first frame";
    }
}

TEST_F(AnimEffectTest, OnePlayEndsTheEffectButAForeverKindStays) {
    AnimEffect* poof = Kind(0);
    AnimEffect* locket = Kind(27);
    // Forty steps make 2 s, longer than one play of kind 0. Its pointer is still read after it has
    // died.
    for (int i = 0; i < 40; ++i) {
        poof->Update(kStep);
        locket->Update(kStep);
    }
    EXPECT_TRUE(poof->IsDead());
    EXPECT_FALSE(locket->IsDead());
}

TEST_F(AnimEffectTest, SplashSettlesOnWaterAndStaysPutWithout) {
    // No water exists yet when this one runs, so it must keep its height.
    AnimEffect* dry = Kind(AnimEffect::kKindSplash, qzVec3(3.0f, 4.0f, 0.0f));
    Run(dry, kStep, 3);
    EXPECT_EQ(dry->GetPosition(), qzVec3(3.0f, 4.0f, 0.0f));

    qzPhysicsComponent water(m_env->m_physicsWorld);
    qzBodyDef def;
    def.position = qzVec3(20.0f, 2.0f, 0.0f);
    water.CreateBody(def);
    // The box reaches 1.5 above and below the body's centre at y = 2, so its top is at 3.5. It
    // spans x from 15 to 25, which takes in the splash at 21.
    water.AddBox(qzVec3(5.0f, 1.5f, 0.0f), 1, nullptr, 0.0f, 1.0f, AnimEffect::kWaterCategory, 0xFFFFFFFFu);
    AnimEffect* wet = Kind(AnimEffect::kKindSplash, qzVec3(21.0f, 4.0f, 0.0f));
    wet->Update(kStep);
    EXPECT_NEAR(wet->GetPosition().y, 3.5f, 0.01f) << "the top of the water body";
    EXPECT_FLOAT_EQ(wet->GetPosition().x, 21.0f);
    // The water body is a local that is destroyed when this test ends, before the fixture's stage;
    // the splash is removed while it still exists.
    wet->DetachAndDelete();
}

TEST_F(AnimEffectTest, DriftingKindsMoveAtTheirSpeeds) {
    struct Row {
        int32_t kind;
        float speed;
    };
    for (const Row& row : {Row{25, 3.0f}, Row{26, -2.0f}, Row{0, 0.0f}}) {
        AnimEffect* effect = Kind(row.kind);
        // Four steps are 0.2 s, so kind 25 rises 0.6, kind 26 sinks 0.4 and kind 0 stays where it
        // is.
        Run(effect, kStep, 4);
        EXPECT_NEAR(effect->GetPosition().y, row.speed * 0.2f, 1e-5f) << row.kind;
    }
    AnimEffect* flames = Kind(AnimEffect::kKindFlames);
    // The flames' speed is not one fixed value here, so the test checks its range and then
    // measures the drift against the effect's own speed.
    EXPECT_GE(flames->m_riseSpeed, 0.05f);
    EXPECT_LE(flames->m_riseSpeed, 5.0f);
    Run(flames, kStep, 4);
    EXPECT_NEAR(flames->GetPosition().y, flames->m_riseSpeed * 0.2f, 1e-5f);
}

TEST_F(AnimEffectTest, FaceLeftMirrorsTheEntityOrOnlyAnUnfollowedAnimation) {
    AnimEffect* followed = Kind(0);
    followed->FaceLeft();
    EXPECT_TRUE(followed->IsFacingLeft());

    AnimEffect* own = Kind(0);
    // With only its position synced, the animation would not pick up a mirrored entity scale, so
    // FaceLeft has to flip the animation's own x scale and leave the entity alone.
    own->m_pAnim->m_syncFlags = qzRenderComponent::kSync_Position;
    own->FaceLeft();
    EXPECT_FALSE(own->IsFacingLeft());
    EXPECT_EQ(own->m_pAnim->m_scale.x, -1.0f);
    EXPECT_EQ(own->m_pAnim->m_scale.y, 1.0f);
}

TEST_F(AnimEffectTest, BlinkTogglesEveryThirtiethOfASecond) {
    AnimEffect* effect = Kind(27);
    effect->m_blink = true;
    // The first update hides the animation at once. A further 0.03 s is short of 1/30 s, so it
    // stays hidden; the next 0.01 s makes 0.04 s and shows it again.
    effect->Update(0.01f);
    EXPECT_FALSE(effect->m_pAnim->m_visible);
    effect->Update(0.03f);
    EXPECT_FALSE(effect->m_pAnim->m_visible);
    effect->Update(0.01f);
    EXPECT_TRUE(effect->m_pAnim->m_visible);
}

TEST(AnimEffectHelpers, MulComponents) {
    qzVec3 out;
    EXPECT_EQ(qzVec3MulComponents(out, qzVec3(1.0f, -2.0f, 3.0f), qzVec3(4.0f, 5.0f, -6.0f)), qzVec3(4.0f, -10.0f, -18.0f));
}
