/*
 * Drives a player's sparkle trail one emission period at a time and checks the angle, position and
 * number of sparkles it leaves in the scene. The fixture hangs a plain entity under the root as
 * the owner; each test sets m_active, moves or holds the owner, then calls Update. Results are
 * read from two sides: the trail's own fields, and the Debris pieces under the root, whose
 * velocities are turned back into angles.
 */
#include "player/PlayerTrail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../combat/EffectsFixture.h"
#include "qzAnimComponent.h"
#include "qzMath.h"

namespace {
constexpr float kStep = PlayerTrail::kEmitPeriod;

class PlayerTrailTest : public EffectsFixture {
protected:
    void SetUp() override {
        EffectsFixture::SetUp();
        m_owner = new qzEntity(m_env.get(), nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), m_owner);
        m_trail = std::make_unique<PlayerTrail>(m_owner);
    }
    void TearDown() override {
        m_trail.reset();
        EffectsFixture::TearDown();
    }
    // The trail's sparkles, in emission order (the owner is the root's other child).
    std::vector<Debris*> Sparkles() const {
        std::vector<Debris*> out;
        for (Debris* piece : Pieces()) {
            if (static_cast<qzEntity*>(piece) != m_owner) out.push_back(piece);
        }
        return out;
    }
    // The angle each sparkle was sent along: it leaves along (sin angle, cos angle).
    std::vector<float> ParticleAngles() const {
        std::vector<float> angles;
        // Angles count from +y towards +x, hence x as the first argument: a velocity of (-1, 0)
        // gives -pi/2 and (0, 1) gives 0.
        for (const Debris* piece : Sparkles()) angles.push_back(std::atan2(piece->m_velocity.x, piece->m_velocity.y));
        return angles;
    }
    // m_angle grows past a full turn while atan2 stays within half a turn either way, so
    // differences are folded to their nearest equivalent around zero before they are compared.
    static float Wrap(float a) { return std::remainder(a, 2.0f * kPi); }

    qzEntity* m_owner = nullptr;
    std::unique_ptr<PlayerTrail> m_trail;
};

TEST_F(PlayerTrailTest, StandingOwnerMakesTheAngleDriftTwentyToTwentyFiveRadiansASecond) {
    m_trail->Update(kStep);
    EXPECT_TRUE(ParticleAngles().empty()) << "off until its owner switches it on";
    m_trail->m_active = 1;
    // Replays the trail's random draws. This holds while the trail's generator starts from seed 1
    // and draws drift, jitter and speed in this order; the unused speed draw below keeps the two
    // in step.
    qzRandom expected(1);
    float angle = 0.0f;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const float before = m_trail->m_angle;
        const float drift = expected.Range(20.0f, 25.0f);
        const float jitter = expected.Range(-0.25f, 0.25f);
        expected.Range(3.5f, 6.5f);  // the sparkle's speed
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
    m_trail->m_colour = 7;  // a palette row
    m_owner->SetPosition(qzVec3(1.0f, 0.0f, 0.0f));
    m_trail->Update(kStep);
    EXPECT_FLOAT_EQ(m_trail->m_angle, -kPi / 2.0f);
    // Moving right: the sparkle starts 1.6 (scale 0.6 + 1) behind the owner and flies left, give or take the
    // jitter of at most 0.25 radians.
    ASSERT_EQ(Sparkles().size(), 1u);
    const Debris* behind = Sparkles()[0];
    EXPECT_EQ(behind->m_type, 28);
    // The slowest sparkle at the widest jitter still moves left at 3.5 * cos(0.25), about 3.39.
    EXPECT_LT(behind->m_velocity.x, -3.5f * std::cos(0.25f));
    EXPECT_LE(std::fabs(behind->m_velocity.y), std::fabs(behind->m_velocity.x) * std::tan(0.25f));
    // The jitter swings the starting offset too, so x may miss -0.6 by 1.6 * (1 - 0.969), about
    // 0.05.
    EXPECT_NEAR(behind->GetPosition().x, 1.0f - 1.6f, 1.6f * (1.0f - std::cos(0.25f)) + 1e-4f);
    EXPECT_FLOAT_EQ(behind->m_pAnim->m_sprite.m_paletteRow, 7.0f);

    m_owner->SetPosition(qzVec3(1.0f, 2.0f, 0.0f));
    m_trail->Update(kStep);
    EXPECT_NEAR(m_trail->m_angle, 0.0f, 1e-6f) << "moving up";
    EXPECT_EQ(m_trail->m_lastPos, qzVec3(1.0f, 2.0f, 0.0f));
    ASSERT_EQ(Sparkles().size(), 2u);
    const Debris* below = Sparkles()[1];
    EXPECT_GT(below->m_velocity.y, 3.5f * std::cos(0.25f)) << "the angle 0 leaves along +y";
    EXPECT_GT(below->GetPosition().y, 2.0f);
}

TEST_F(PlayerTrailTest, SpinSendsTwoParticlesHalfATurnApart) {
    m_trail->m_active = 1;
    // Three and a half periods: 0.125, 0.075 and 0.025 are left after the first three updates,
    // which send two sparkles each, and the fourth runs it out and sends one, so 2 + 2 + 2 + 1 =
    // 7.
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
