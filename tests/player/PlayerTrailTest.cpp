#include "player/PlayerTrail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../combat/EffectsFixture.h"
#include "qzParticleEffect.h"
#include "qzParticleSystem.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kStep = PlayerTrail::kEmitPeriod;

class PlayerTrailTest : public EffectsFixture {
protected:
    void SetUp() override {
        EffectsFixture::SetUp();
        fixture::AnbRecipe particle;
        particle.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        particle.sequences = {{"sparkle", {{0, 0.1f, {}}}, {}}};
        m_folder->Write("effects/pickupSparkleParticle.anb", fixture::WriteAnb(particle));
        m_owner = new qzEntity(m_env.get(), nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), m_owner);
        m_trail = std::make_unique<PlayerTrail>(m_owner);
    }
    void TearDown() override {
        m_trail.reset();
        EffectsFixture::TearDown();
    }
    // The direction each particle leaves in, in emission order.
    std::vector<float> ParticleAngles() const {
        std::vector<float> angles;
        m_env->GetParticleSystem()->m_effects.ForEach([&angles](qzParticleEffect* effect) {
            for (const qzParticleModule& m : effect->GetEmitter()->m_desc.m_modules) {
                if (m.m_type != kParticleNode_RandomVelocity) continue;
                const qzVec3 v = m.m_values[0].EvalVector(0.0f);
                angles.push_back(std::atan2(v.y, v.x));
            }
        });
        return angles;
    }
    static float Wrap(float a) { return std::remainder(a, 2.0f * kPi); }

    qzEntity* m_owner = nullptr;
    std::unique_ptr<PlayerTrail> m_trail;
};

TEST_F(PlayerTrailTest, StandingOwnerMakesTheAngleDriftTwentyToTwentyFiveRadiansASecond) {
    m_trail->Update(kStep);
    EXPECT_TRUE(ParticleAngles().empty()) << "off until its owner switches it on";
    m_trail->m_active = 1;
    qzRandom expected(1);
    float angle = 0.0f;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const float before = m_trail->m_angle;
        const float drift = expected.Range(20.0f, 25.0f);
        const float jitter = expected.Range(-0.25f, 0.25f);
        m_trail->Update(kStep);
        angle += drift * kStep;
        EXPECT_FLOAT_EQ(m_trail->m_angle, angle);
        const float rate = (m_trail->m_angle - before) / kStep;
        EXPECT_GE(rate, 20.0f);
        EXPECT_LE(rate, 25.0f);
        const std::vector<float> angles = ParticleAngles();
        ASSERT_EQ(angles.size(), size_t(i + 1)) << "one particle each 0.05 s";
        EXPECT_NEAR(Wrap(angles.back() - (angle + jitter)), 0.0f, 1e-4f);
    }
    m_trail->Update(kStep / 2.0f);
    EXPECT_EQ(ParticleAngles().size(), 10u) << "nothing between emissions";
}

TEST_F(PlayerTrailTest, MovingOwnerPointsTheTrailAgainstTheMotion) {
    m_trail->m_active = 1;
    m_owner->SetPosition(qzVec3(1.0f, 0.0f, 0.0f));
    m_trail->Update(kStep);
    EXPECT_FLOAT_EQ(m_trail->m_angle, -kPi / 2.0f);
    m_owner->SetPosition(qzVec3(1.0f, 2.0f, 0.0f));
    m_trail->Update(kStep);
    EXPECT_NEAR(m_trail->m_angle, 0.0f, 1e-6f) << "moving up";
    EXPECT_EQ(m_trail->m_lastPos, qzVec3(1.0f, 2.0f, 0.0f));
}

TEST_F(PlayerTrailTest, SpinSendsTwoParticlesHalfATurnApart) {
    m_trail->m_active = 1;
    m_trail->m_spinTimer = 0.175f;
    m_trail->Update(kStep);
    EXPECT_FLOAT_EQ(m_trail->m_angle, PlayerTrail::kSpinSpeed * kStep);
    const std::vector<float> angles = ParticleAngles();
    ASSERT_EQ(angles.size(), 2u);
    EXPECT_NEAR(std::fabs(Wrap(angles[0] - angles[1])), kPi, 1e-4f);
    EXPECT_NEAR(Wrap(angles[1] - m_trail->m_angle), 0.0f, 1e-4f) << "no jitter while spinning";
    for (int i = 0; i < 3; ++i) m_trail->Update(kStep);
    EXPECT_EQ(ParticleAngles().size(), 7u) << "spin over after 0.175 s: one particle again";
}
}  // namespace
