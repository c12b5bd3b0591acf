/*
 * Checks an orb that bounces and rests when left alone, rises and bursts into four light waves
 * when struck from the ground, and is driven down by a kind 4 strike in the air. Strike() sends a
 * hit through the orb's combat component, after which the tests step the world at 60 frames per
 * second and read the body's velocity and the projectiles present. Gravity is 64 units per second
 * squared, which the expected times and tolerances are derived from.
 */
#include "objects/GhostOrb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "combat/Projectile.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzGooGasBanks.h"
#include "objects/StageObjectFixture.h"
#include "qzPhysicsCharacter.h"

namespace ghost_orb_test {

constexpr float kFloorTop = -6.0f;

class GhostOrbTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kGhostOrbBank, fixture::GhostOrbRecipe());
        WriteBank(fixture::kLightWaveBank, fixture::LightWaveRecipe());
        WriteBank("effects/flipSpak.anb", fixture::DemoSparkBank({"flip"}));  // the strikes spark
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        // The box is centred 2 units below kFloorTop with a half height of 2, so its top lies
        // exactly at kFloorTop. It reaches from x -50 to 70.
        AddStaticBox(qzVec3(10.0f, kFloorTop - 2.0f, 0.0f), qzVec3(60.0f, 2.0f, 1.0f));
    }
    GhostOrb* Orb(const qzVec3& at, float scaleX = 1.0f) {
        auto* orb = new GhostOrb(m_env.get(), nullptr, at, qzVec3(scaleX, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), orb);
        return orb;
    }
    std::vector<Projectile*> Waves() const { return Objects<Projectile>(Projectile::kObjectType); }
    // The hit's origin lies one unit to the left of the orb, whatever directionX says. An orb
    // pushed away from the origin therefore moves right.
    static void Strike(GhostOrb* orb, int32_t kind, int32_t player = 0, float directionX = 1.0f) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        hit.origin = orb->GetPosition() - qzVec3(1.0f, 0.0f, 0.0f);
        hit.playerIndex = player;
        orb->m_combat.ReceiveHit(0, hit);
    }
    float Vy(const GhostOrb* orb) const { return orb->GetBody()->GetVelocity().y; }
};

TEST_F(GhostOrbTest, AnOrbNeverStruckBouncesTwiceThenRestsWithNoWave) {
    // The orb's radius is 0.8, so it starts 0.05 above the floor and lands almost at once with the
    // speed it is given.
    GhostOrb* orb = Orb(qzVec3(10.0f, kFloorTop + 0.85f, 0.0f));
    orb->GetBody()->SetVelocity(0.0f, -20.0f, 0.0f);
    std::vector<float> landings, bounces;
    float last = Vy(orb);
    for (int frame = 0; frame < 240; ++frame) {
        Step();
        const float v = Vy(orb);
        // A bounce is a change from falling to rising between two frames. A landing that ends at
        // rest has v equal to 0 and is not recorded, so the two entries are true bounces.
        if (last < 0.0f && v > 0.0f) {
            landings.push_back(last);
            bounces.push_back(v);
        }
        last = v;
        ASSERT_TRUE(Waves().empty()) << frame;
    }
    ASSERT_EQ(bounces.size(), 2u);
    // Gravity adds about 1.07 per frame, so two frames give 2.13, just inside the tolerance.
    EXPECT_NEAR(landings[0], -20.0f, 2.2f) << "a frame or two of gravity on its fall at 20";
    EXPECT_NEAR(bounces[0], -0.5f * landings[0], 1e-3f) << "half its landing speed";
    EXPECT_NEAR(bounces[1], -0.5f * landings[1], 1e-3f);
    EXPECT_EQ(orb->GetBody()->GetVelocity().x, 0.0f);
    EXPECT_EQ(Vy(orb), 0.0f) << "still after its second bounce";
}

TEST_F(GhostOrbTest, AStruckOrbRisesAndBurstsOnceAtTheTopIntoFourWavesCountedAsTheStrikersHits) {
    GhostOrb* orb = Orb(qzVec3(10.0f, kFloorTop + 0.8f, 0.0f));
    // Lets the orb come to rest on the floor, so that the strike meets it grounded.
    Step(30);
    EXPECT_EQ(orb->GetHitResponse(HitInfo()), 0u) << "plain hits pass it by";
    Strike(orb, 5, 1);
    EXPECT_FLOAT_EQ(Vy(orb), 28.0f);
    EXPECT_EQ(Plays(GhostOrb::kSoundStruck), 1);
    int frame = 0;
    while (Waves().empty() && frame < 60) Step(), ++frame;
    const std::vector<Projectile*> waves = Waves();
    ASSERT_EQ(waves.size(), 4u);
    // 28 / 64 is 0.4375 s, or about 26 frames until the rise ends.
    EXPECT_NEAR(frame, 26, 2) << "28 / 64 s up";
    const qzVec3 centre = orb->GetBody()->GetPosition();
    // In the order the waves are created: right, left, up, down. The tolerance of 0.5 is smaller
    // than the offset of 0.6, so a wave left at the centre or sent the wrong way fails.
    const qzVec3 dirs[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const Projectile* wave = waves[i];
        EXPECT_NEAR(qzVec3Length(wave->m_pPhysics->GetPosition() - centre - dirs[i] * 0.6f), 0.0f, 0.5f);
        EXPECT_EQ(wave->m_combat.GetAttackPlayerIndex(), 1) << "player 2's hit";
        EXPECT_EQ(wave->m_combat.GetAttackMask(), GhostOrb::kStruckBy) << "it hurts enemies";
        EXPECT_FLOAT_EQ(wave->m_lifetime, 0.2f);
    }
    EXPECT_EQ(Plays(GhostOrb::kSoundWave), 1);
    const float y = orb->GetPosition().y;
    // Six frames are 0.1 s, halfway through the hold.
    Step(6);
    EXPECT_EQ(orb->GetBody()->GetVelocity().x, 0.0f);
    EXPECT_NEAR(orb->GetPosition().y, y, 0.1f) << "held still for 0.2 s, but for the gravity of each step";
    // Two more seconds let the orb drop and land again, where a second burst would add to the
    // sound count.
    for (int i = 0; i < 120; ++i) Step();
    EXPECT_EQ(Plays(GhostOrb::kSoundWave), 1) << "one burst per strike";
}

TEST_F(GhostOrbTest, AKindFourStrikeInTheAirBeforeAnyBounceDrivesItDownWithNoWave) {
    GhostOrb* orb = Orb(qzVec3(10.0f, 4.0f, 0.0f));
    Step(3);
    ASSERT_FALSE(orb->GetBody()->IsGrounded());
    HitInfo probe;
    probe.desc.attackKind = 4;
    // Asks for the answer first without striking; the orb must still be airborne and without a
    // bounce for this response.
    EXPECT_EQ(orb->GetHitResponse(probe), 0x41u);
    Strike(orb, 4);
    EXPECT_FLOAT_EQ(Vy(orb), -14.0f);
    EXPECT_FLOAT_EQ(orb->GetBody()->GetVelocity().x, 4.0f) << "away from the hit's origin on its left";
    // From y 4 the orb reaches the floor in well under a second, so these two seconds also cover
    // its landing and what follows.
    for (int i = 0; i < 120; ++i) {
        Step();
        ASSERT_TRUE(Waves().empty());
    }
}

TEST_F(GhostOrbTest, AnOrbTurnsAtTheCameraRoomsEdge) {
    // The stage's one room ends at x 240.
    GhostOrb* orb = Orb(qzVec3(236.0f, 2.0f, 0.0f));
    // The leading edge starts at 236.8 and has 3.2 units to go. At 8 per second that takes 0.4 s,
    // so the turn falls well within the 60 frames.
    orb->GetBody()->SetVelocity(8.0f, 0.0f, 0.0f);
    float furthest = 0.0f;
    for (int i = 0; i < 60; ++i) {
        Step();
        furthest = std::max(furthest, orb->GetBody()->GetPosition().x);
    }
    EXPECT_LT(orb->GetBody()->GetVelocity().x, 0.0f);
    EXPECT_LE(furthest + 0.8f, 240.5f) << "its leading edge stays in the room";
}

}  // namespace ghost_orb_test
