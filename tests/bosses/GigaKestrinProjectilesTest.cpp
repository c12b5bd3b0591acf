/*
 * Tests the giant's shots and flames one at a time on a plain stage, with no giant spawned. Most
 * tests hang an entity on the stage's root, advance it with Step and then read its state, velocity
 * or listing. Hits are fed in by hand through GetHitResponse and OnDamaged, and their outcome is
 * read a step later. The flames that ride get a single rail piece, so that landing, riding and
 * running off the end can each be seen.
 */
#include "bosses/GigaKestrinProjectiles.h"

#include <gtest/gtest.h>

#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzGigaKestrinBanks.h"
#include "fixture/qzRailBanks.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"

namespace giga_kestrin_projectiles_test {

// A view 40 x 24 around the origin.
class GigaKestrinProjectilesTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kGrindRailBank, fixture::GrindRailRecipe());
        for (const auto& bank : fixture::GigaKestrinBanks()) WriteBank(bank.first, bank.second);
        WriteBank("effects/flipSpak.anb", fixture::DemoSparkBank({"flip"}));  // a broken shot's spark
        BuildStage(fixture::LevelDesc{});
    }
    template <typename T>
    T* Add(T* entity) {
        qzEntity::AddChild(m_env->GetRootEntity(), entity);
        return entity;
    }
    // A straight piece of the giant's track, 3.2 long, starting at the point given.
    GrindRail* Rail(const qzVec3& at, int32_t lane = 0) {
        // The two marks match those on pieces the giant lays itself, and they are set before any
        // step runs.
        auto* rail = Add(new GrindRail(m_env.get(), nullptr, at, GrindRail::kUnitScale, 0, 0));
        rail->m_bossLaid = true;
        rail->m_lane = lane;
        return rail;
    }
    static HitInfo Hit(int32_t attackKind) {
        HitInfo hit;
        hit.desc.attackKind = attackKind;
        return hit;
    }
};

TEST_F(GigaKestrinProjectilesTest, ALanternIsBattedBackOnlyByATouchOrASlash) {
    const struct {
        int32_t attackKind;
        qzVec3 velocity;
        int32_t state;
        // A bat turns both parts of the velocity round, with x also cut to three quarters and kept
        // at 10 or more. So -20 becomes 15, while 20 would become -15 and is raised to 10.
        qzVec3 after;
    } cases[] = {
        {27, qzVec3(20.0f, 5.0f, 0.0f), GigaKestrinShot::kFlying, qzVec3(20.0f, 5.0f, 0.0f)},  // a dash only sounds
        {1, qzVec3(20.0f, 5.0f, 0.0f), GigaKestrinShot::kBatted, qzVec3(10.0f, -5.0f, 0.0f)},  // -15 held at 10
        {26, qzVec3(-20.0f, -5.0f, 0.0f), GigaKestrinShot::kBatted, qzVec3(15.0f, 5.0f, 0.0f)},
    };
    for (const auto& c : cases) {
        auto* shot = Add(new GigaKestrinShot(m_env.get(), qzVec3(), c.velocity, GigaKestrinShot::kLantern));
        Step(1);
        ASSERT_EQ(shot->GetState(), GigaKestrinShot::kFlying);
        // The step above may have changed the velocity, so it is set again to make the expected
        // numbers exact.
        shot->m_velocity = c.velocity;
        HitInfo hit = Hit(c.attackKind);
        ASSERT_NE(shot->GetHitResponse(hit), 0u);
        shot->OnDamaged(hit);
        Step(1);
        EXPECT_EQ(shot->GetState(), c.state) << c.attackKind;
        EXPECT_FALSE(shot->IsDead());
        EXPECT_NEAR(shot->m_velocity.x, c.after.x, 1e-4f) << c.attackKind;
        EXPECT_NEAR(shot->m_velocity.y, c.after.y, 1e-4f) << c.attackKind;
        // A lantern that has been batted back no longer attacks, while one merely dashed into
        // still does.
        EXPECT_EQ(shot->m_combat.GetAttackMask(), c.state == GigaKestrinShot::kFlying ? 1u : 0u) << c.attackKind;
        shot->Kill();
        Step(1);
    }
}

TEST_F(GigaKestrinProjectilesTest, AChestBulletIgnoresSkipsAndDownStrikesAndBreaksOnAnythingElse) {
    auto* bullet = Add(new GigaKestrinShot(m_env.get(), qzVec3(), qzVec3(-5.0f, 0.0f, 0.0f),
                                           GigaKestrinShot::kChestBullet));
    auto* lantern = Add(new GigaKestrinShot(m_env.get(), qzVec3(), qzVec3(-5.0f, 0.0f, 0.0f),
                                            GigaKestrinShot::kLantern));
    Step(1);
    // The lantern is the control: of these three kinds it ignores only 29, so the bullet's zeros
    // for 28 and 4 come from its own kind.
    for (int32_t kind : {28, 4, 29}) {
        EXPECT_EQ(bullet->GetHitResponse(Hit(kind)), 0u) << kind;
        EXPECT_EQ(lantern->GetHitResponse(Hit(kind)), kind == 29 ? 0u : uint32_t(kHitDamage)) << kind;
    }
    HitInfo hit = Hit(1);
    bullet->OnDamaged(hit);
    Step(1);
    EXPECT_FALSE(IsListed(bullet));
}

// The rail runs from x -4 to -0.8 at y -2, and the flame starts 2 above it, half a unit in from
// its left end. The frame limits of both loops only keep a failure from running on for ever.
TEST_F(GigaKestrinProjectilesTest, AFingerFlameLandsRunsAlongTheRailAndFallsOffItsEndAtItsBaseSpeed) {
    GrindRail* rail = Rail(qzVec3(-4.0f, -2.0f, 0.0f));
    auto* flame = Add(new FingerFlame(m_env.get(), qzVec3(-3.5f, 0.0f, 0.0f), qzVec3(0.0f, -6.0f, 0.0f),
                                      qzVec3(8.0f, 0.0f, 0.0f)));
    bool rode = false;
    for (int frame = 0; frame < 120 && !rode; ++frame) {
        Step(1);
        rode = flame->GetState() == FingerFlame::kRiding;
    }
    ASSERT_TRUE(rode);
    EXPECT_EQ(flame->GetRail(), rail);
    EXPECT_EQ(rail->m_riders.GetSize(), 1u);
    float lastX = flame->GetPosition().x;
    bool fell = false;
    for (int frame = 0; frame < 600 && !fell; ++frame) {
        Step(1);
        fell = flame->GetState() == FingerFlame::kFlying;
        // The frame in which it falls is left out, so lastX covers riding only. Standing still
        // would pass, going back would not.
        if (!fell) {
            EXPECT_GE(flame->GetPosition().x, lastX);
            lastX = flame->GetPosition().x;
        }
    }
    ASSERT_TRUE(fell);
    EXPECT_GT(flame->GetPosition().x, -1.0f);  // near the rail's far end
    // Leaving must clear both sides of the link, the flame's rail and the rail's list of riders.
    EXPECT_EQ(flame->GetRail(), nullptr);
    EXPECT_TRUE(rail->m_riders.IsEmpty());
    EXPECT_EQ(flame->m_acceleration.y, FingerFlame::kGravity);
    EXPECT_NEAR(flame->m_velocity.x, 8.0f, 1e-4f);
}

TEST_F(GigaKestrinProjectilesTest, ARailAndItsRiderForgetEachOtherWhicheverDiesFirst) {
    for (bool railFirst : {true, false}) {
        GrindRail* rail = Rail(qzVec3(-4.0f, -2.0f, 0.0f));
        // This flame is never added to the stage, so the test owns it and can delete the pair in
        // either order. A link left behind would point the survivor at freed memory.
        auto* flame = new FingerFlame(m_env.get(), qzVec3(-3.5f, -2.0f, 0.0f), qzVec3(), qzVec3(8.0f, 0.0f, 0.0f));
        flame->m_rider.Join(rail);
        ASSERT_EQ(rail->m_riders.GetSize(), 1u);
        if (railFirst) {
            delete rail;
            EXPECT_EQ(flame->GetRail(), nullptr);
            delete flame;
        } else {
            delete flame;
            EXPECT_TRUE(rail->m_riders.IsEmpty());
            delete rail;
        }
    }
}

TEST_F(GigaKestrinProjectilesTest, ARedemptionFlameShowsOnceItsDelayHasPassed) {
    const struct {
        float delay;
        // At 60 steps a second a delay of 0.1 s hides the flame for 6 steps and the seventh shows
        // it; with no delay the first step does.
        int framesHidden;
    } cases[] = {{0.0f, 0}, {0.1f, 6}};
    for (const auto& c : cases) {
        auto* flame = Add(new RedemptionFlame(m_env.get(), qzVec3(), qzVec3(), qzVec3(8.0f, -8.0f, 0.0f), c.delay,
                                              1.0f, 0.0f));
        for (int frame = 0; frame < c.framesHidden; ++frame) {
            Step(1);
            EXPECT_EQ(flame->GetState(), RedemptionFlame::kWaiting) << c.delay;
            EXPECT_FALSE(flame->m_pAnim->m_visible) << c.delay;
        }
        Step(1);
        EXPECT_EQ(flame->GetState(), RedemptionFlame::kRising) << c.delay;
        EXPECT_TRUE(flame->m_pAnim->m_visible) << c.delay;
        flame->Kill();
        Step(1);
    }
}

TEST_F(GigaKestrinProjectilesTest, ARedemptionFlameFliesToItsPlaceAndRestsThere) {
    const qzVec3 end(8.0f, -8.0f, 0.0f);
    auto* flame = Add(new RedemptionFlame(m_env.get(), qzVec3(), qzVec3(), end, 0.0f, 0.5f, 0.0f));
    // The flight takes 1.2 s, or 72 steps, so the 90 steps run here leave a margin in which the
    // flame must stay put.
    Step(60);  // 0.5 s rising, 0.7 s flying
    Step(30);
    EXPECT_EQ(flame->GetState(), RedemptionFlame::kResting);
    EXPECT_NEAR(flame->GetPosition().x, end.x, 1e-3f);
    EXPECT_NEAR(flame->GetPosition().y, end.y, 1e-3f);
    flame->RequestState(RedemptionFlame::kDissipating);
    Step(2);
    EXPECT_FALSE(IsListed(flame));
}

}  // namespace giga_kestrin_projectiles_test
