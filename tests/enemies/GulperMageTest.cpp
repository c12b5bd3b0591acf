/*
 * Steps a mage through a small level one frame at a time and checks how it gathers orbs, casts
 * them and lets go of the rest when it dies. The tests start from Place, move on with Frames or
 * RunTo, then read the mage's state, its held orbs, the orbs' own fields and the count of sounds
 * played. A requested state is checked only after one more frame has run. Timings are counted in
 * frames, 60 to the second.
 */
#include "enemies/GulperMage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/OrbitProjectile.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "tables/ObjectType.h"

namespace gulper_mage_test {

constexpr float kPi = 3.14159265f;

class GulperMageTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        m_folder->Write(fixture::kDemoGulperMageBank, fixture::WriteAnb(fixture::DemoGulperMageBank()));
        m_folder->Write(fixture::kDemoGemsBank, fixture::WriteAnb(fixture::DemoGemsBank()));  // its loot
    }
    // Runs frame 1 itself, so a test that counts frames goes on from 2. The mage starts at height
    // 8, above a floor whose top is at 0, with the player to its right.
    GulperMage* Place() {
        LoadLevel({enemy_fixture::Node(OBJECTTYPE_GULPER_MAGE, 0, 8.0f)}, {enemy_fixture::Solid(-60, -2, 60, 0)});
        AddPlayer(qzVec3(4.0f, 1.0f, 0.0f));
        Frames(1);
        return Objects<GulperMage>(OBJECTTYPE_GULPER_MAGE).at(0);
    }
    std::vector<OrbitProjectile*> Orbs() const { return Objects<OrbitProjectile>(OrbitProjectile::kObjectType); }
    void RunTo(GulperMage* mage, int32_t state, int limit = 60 * 20) {
        // The state is tested before each step, so no frame runs if the mage is already there. The
        // default limit of 1200 frames is 20 seconds.
        for (int frame = 0; frame < limit && mage->GetState() != state; ++frame) Frames(1);
        ASSERT_EQ(mage->GetState(), state);
    }
};

TEST_F(GulperMageTest, TheFirstOrbComesAtAQuarterSecondThenOneEveryFiveTwelfthsFiveAtMost) {
    GulperMage* mage = Place();
    std::vector<int> madeAt;
    size_t seen = Orbs().size();
    // With the first orb at about frame 15 and gaps of 26, the fifth comes near 119. A sixth would
    // come near 145, so running to 150 also shows that the mage stops at five.
    for (int frame = 2; frame <= 150; ++frame) {
        Frames(1);
        const size_t now = Orbs().size();
        // Two orbs made in one frame are entered twice with the same number, which gives a gap of
        // 0 and fails the spacing check below.
        for (size_t i = seen; i < now; ++i) madeAt.push_back(frame);
        seen = now;
    }
    ASSERT_EQ(madeAt.size(), 5u);
    // 0.25 s is 15 frames (16 when the float sum falls short); 0.41667 s is a hair over 25 frames, so the
    // countdown, set afresh after each orb, runs out on the 26th.
    EXPECT_NEAR(madeAt[0], 15, 1);
    for (size_t i = 1; i < madeAt.size(); ++i) EXPECT_EQ(madeAt[i] - madeAt[i - 1], 26) << "orb " << i;
    EXPECT_EQ(mage->HeldOrbCount(), 5);
    EXPECT_FLOAT_EQ(mage->m_summonTimer, -1.0f);
    EXPECT_EQ(Plays(GulperMage::kSoundFirstOrb), 1);
    EXPECT_EQ(Plays(GulperMage::kSoundOrb), 5);
    for (OrbitProjectile* orb : Orbs()) {
        EXPECT_FLOAT_EQ(orb->m_angularSpeed, GulperMage::kGatherSpeed);
        const qzVec3 offset = orb->GetPosition() - orb->m_orbitCentre;
        EXPECT_NEAR(std::sqrt(offset.x * offset.x + offset.y * offset.y), OrbitProjectile::kEnergyBallRadius, 1e-3f);
    }
}

TEST_F(GulperMageTest, ACastThrowsOnlyOrbsAtTheFrontOfTheirOrbitOnePerFrameAndTheRestStay) {
    GulperMage* mage = Place();
    RunTo(mage, GulperMage::kStateCast);
    EXPECT_EQ(Plays(GulperMage::kSoundCast), 1);
    const float expected = mage->IsFacingLeft() ? 7.0f : -7.0f;
    // One orb is held still at the back of its orbit: it never passes the front.
    OrbitProjectile* held = mage->HeldOrb(0);
    ASSERT_NE(held, nullptr);
    std::map<OrbitProjectile*, bool> launched;
    for (OrbitProjectile* orb : Orbs()) {
        EXPECT_FLOAT_EQ(orb->m_angularSpeed, expected);
        launched[orb] = false;
    }
    while (mage->GetState() == GulperMage::kStateCast) {
        // Both fields are set again before every step, so nothing the last frame did to them can
        // bring this orb round to the front.
        held->m_angularSpeed = 0.0f;
        held->m_orbitAngle = kPi;
        Frames(1);
        int thisFrame = 0;
        for (auto& [orb, was] : launched) {
            // Counts an orb only on the frame its launch is first seen, which is what makes the
            // limit of one throw per frame checkable.
            if (was || !orb->IsLaunched()) continue;
            was = true;
            ++thisFrame;
            EXPECT_GT(mage->m_stateMachine.GetStateTime(), 0.8f);
            // Wraps the running angle but keeps its sign: 6.4 becomes about 0.117 and passes,
            // while 6.2 is short of a full turn and stays 6.2.
            const float angle = std::fmod(orb->m_orbitAngle, 2.0f * kPi);
            EXPECT_LE(std::fabs(angle), 0.2f + 1e-5f) << "thrown off the front at " << angle;
            EXPECT_NEAR(std::hypot(orb->m_velocity.x, orb->m_velocity.y), 19.0f, 1e-3f);
        }
        EXPECT_LE(thisFrame, 1);
    }
    EXPECT_FALSE(held->IsLaunched());
    EXPECT_EQ(mage->HeldOrbCount(), 1);
    EXPECT_EQ(Plays(GulperMage::kSoundThrow), 4);
    // Its death throws what it still holds.
    mage->RequestState(Enemy::kStateDying);
    Frames(1);
    EXPECT_TRUE(held->IsLaunched());
    EXPECT_EQ(mage->HeldOrbCount(), 0);
    EXPECT_EQ(Plays(GulperMage::kSoundThrow), 4) << "a death throw is silent";
}

TEST_F(GulperMageTest, AThrownOrbFliesAtTheHeroAndIsGoneOnceFarOutOfView) {
    GulperMage* mage = Place();
    // Ten frames end before the first orb is due at about frame 15.
    RunTo(mage, GulperMage::kStateHover, 10);
    while (mage->HeldOrbCount() < 1) Frames(1);
    OrbitProjectile* orb = mage->HeldOrb(0);
    mage->RequestState(Enemy::kStateDying);
    Frames(1);
    ASSERT_TRUE(orb->IsLaunched());
    const qzVec3 from = orb->GetPosition();
    qzVec3 hero;
    mage->NearestPlayerPosition(hero);
    const qzVec3 to = hero + qzVec3(0.0f, 0.2f, 0.0f) - from;
    // The cross product of velocity and offset is near zero when the two lie on one line. The
    // target point is 0.2 above the hero's position.
    EXPECT_NEAR(orb->m_velocity.x * to.y - orb->m_velocity.y * to.x, 0.0f, 0.05f) << "aimed at the hero";
    EXPECT_EQ(orb->IsFlippedVertical(), orb->m_velocity.y > 0.0f);
    int frames = 0;
    // Only the pointer is looked up here; the orb itself is not read once it may be gone.
    while (IsListed(orb) && frames < 600) {
        Frames(1);
        ++frames;
    }
    EXPECT_LT(frames, 120) << "it leaves a 40 by 24 view within two seconds";
}

}  // namespace gulper_mage_test
