/*
 * Drops meteors onto a flat floor and follows them through their states: falling, then either
 * shattering at once or lying as a meteorite until a hit makes it burst. The last constructor
 * argument chooses between the two. Chunks are ordinary projectiles that the meteor holds in
 * numbered slots until it lets them go, so the tests watch both the slots and the projectiles on
 * the stage. A meteor removes itself when it is done, which is why IsListed is asked before its
 * pointer is used.
 */
#include "objects/Meteor.h"

#include <gtest/gtest.h>

#include <vector>

#include "combat/Projectile.h"
#include "fixture/qzDemoPlainsWriter.h"
#include "fixture/qzGooGasBanks.h"
#include "objects/StageObjectFixture.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzPhysicsCharacter.h"

namespace meteor_test {

constexpr float kFloorTop = -6.0f;

class MeteorTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        WriteBank(fixture::kMeteorBank, fixture::MeteorRecipe());
        WriteBank(fixture::kMeteoriteBank, fixture::MeteoriteRecipe());
        WriteBank(fixture::kDemoExplosionBank, fixture::DemoExplosionBank());
        BuildStage(fixture::LevelDesc{}, qzVec3(50.0f, 0.0f, 0.0f));
        m_env->m_culling = 0;
        // The box is centred 2 below the floor line with a half height of 2, which puts its top
        // exactly at kFloorTop.
        AddStaticBox(qzVec3(50.0f, kFloorTop - 2.0f, 0.0f), qzVec3(150.0f, 2.0f, 1.0f));
    }
    Meteor* Drop(float x, float directionX, bool becomesMeteorite) {
        auto* meteor = new Meteor(m_env.get(), qzVec3(x, 0.0f, 0.0f), qzVec3(directionX, -1.0f, 0.0f), becomesMeteorite);
        qzEntity::AddChild(m_env->GetRootEntity(), meteor);
        return meteor;
    }
    bool RunUntilState(Meteor* meteor, int32_t state, int budget) {
        // IsListed comes first in both conditions, because a meteor that has left the stage may no
        // longer be read.
        for (int i = 0; i < budget && IsListed(meteor) && meteor->GetState() != state; ++i) Step();
        return IsListed(meteor) && meteor->GetState() == state;
    }
    std::vector<Projectile*> Chunks() const { return Objects<Projectile>(Projectile::kObjectType); }
    static HitInfo Hit(int32_t kind, uint32_t flags = 0) {
        HitInfo hit;
        hit.desc.attackKind = kind;
        hit.desc.flags = flags;
        hit.desc.damage = 5.0f;
        return hit;
    }
};

TEST_F(MeteorTest, AMeteorStartsBehindAndAboveTheViewAndStreaksInDiagonallyWhereNothingCanHitIt) {
    const struct {
        float directionX, startX, vx;
    } rows[] = {{1.0f, 32.0f, 38.0f}, {-1.0f, 68.0f, -38.0f}};
    const qzBox bounds = m_camera->GetBoundsAt(m_camera->GetTarget(), false);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.directionX);
        Meteor* meteor = Drop(50.0f, row.directionX, true);
        // The start lies 18 units from the given x, against the direction of flight: 50 becomes 32
        // when flying right and 68 when flying left. The height comes from the top of the view and
        // not from the y passed in. Equal speeds of 38 on both axes make the path a 45 degree
        // diagonal.
        EXPECT_FLOAT_EQ(meteor->GetBody()->GetPosition().x, row.startX);
        EXPECT_NEAR(meteor->GetBody()->GetPosition().y, bounds.m_centre.y + bounds.m_halfExtents.y + 1.2f, 0.01f);
        EXPECT_FLOAT_EQ(meteor->GetBody()->GetVelocity().x, row.vx);
        EXPECT_FLOAT_EQ(meteor->GetBody()->GetVelocity().y, -38.0f);
        Step();
        EXPECT_EQ(meteor->GetState(), Meteor::kState_Falling);
        EXPECT_EQ(meteor->GetHitResponse(Hit(4)), 0u);
        EXPECT_EQ(meteor->GetHitResponse(Hit(1)), 0u);
        // Removed before the next row drops its own meteor.
        meteor->Kill();
        Step();
    }
}

TEST_F(MeteorTest, AShatterFlingsFourChunksFromSlotsZeroOneThreeAndFour) {
    Meteor* meteor = Drop(50.0f, 1.0f, false);
    ASSERT_TRUE(RunUntilState(meteor, Meteor::kState_Shattered, 240));
    EXPECT_EQ(Plays(Meteor::kSoundLand), 1);
    const std::vector<Projectile*> chunks = Chunks();
    ASSERT_EQ(chunks.size(), 4u);
    const float x = meteor->GetPosition().x;
    // Slots 0, 1, 3, 4: offsets 0, 1, -0, -1; frames 0, 1, 0, 1; thrown (+-5, 10 or 16).
    const struct {
        float dx, vx, vy;
        uint32_t frame;
    } rows[] = {{0.0f, 5.0f, 10.0f, 0}, {1.0f, 5.0f, 16.0f, 1}, {0.0f, -5.0f, 10.0f, 0}, {-1.0f, -5.0f, 16.0f, 1}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The tolerance takes in the little the chunks may already have flown: at a speed of 5
        // they cover about 0.08 a frame.
        EXPECT_NEAR(chunks[i]->GetPosition().x - x, rows[i].dx, 0.3f);
        EXPECT_EQ(chunks[i]->m_pAnim->GetFrameIndex(), rows[i].frame);
        EXPECT_EQ(chunks[i]->IsFacingLeft(), rows[i].vx < 0.0f);
    }
    // A shatter lets go of its chunks at once, so no slot may still hold one, whereas the burst
    // below keeps them for a while.
    for (uint32_t slot = 0; slot < Meteor::kChunkCount; ++slot) EXPECT_EQ(meteor->GetChunk(slot), nullptr);
    EXPECT_FALSE(meteor->m_anim->m_visible);
    for (int i = 0; i < 60 && IsListed(meteor); ++i) Step();
    EXPECT_FALSE(IsListed(meteor)) << "gone when its flash ends";
}

TEST_F(MeteorTest, AStruckMeteoriteBurstsAfterOnePointThreeSecondsAndAChunkThatGoesFirstEmptiesItsSlot) {
    Meteor* meteor = Drop(50.0f, 1.0f, true);
    ASSERT_TRUE(RunUntilState(meteor, Meteor::kState_Meteorite, 240));
    EXPECT_TRUE(meteor->m_anim->IsAnb(Meteor::kMeteoriteBank));
    EXPECT_EQ(meteor->GetHitResponse(Hit(4)), 0x42u);
    EXPECT_EQ(meteor->GetHitResponse(Hit(4, 0x1000)), 0xC1u);
    EXPECT_EQ(meteor->GetHitResponse(Hit(1)), 0x0Au);
    // Lets the flash run out before the meteorite is struck.
    Step(40);
    EXPECT_FALSE(meteor->m_flash.m_running) << "the flash is over";

    HitInfo hit = Hit(4, 0x1000);  // the one answer that damages
    meteor->m_combat.ReceiveHit(0, hit);
    ASSERT_TRUE(RunUntilState(meteor, Meteor::kState_Burst, 5));
    // Counts from the start of the burst, and goes on through both waits: 42 frames are 0.7 s and
    // 78 are 1.3 s.
    int frames = 0;
    while (Chunks().empty() && frames < 120) Step(), ++frames;
    EXPECT_NEAR(frames, 42, 1) << "the chunks come at 0.7 s";
    EXPECT_EQ(Plays(Meteor::kSoundWarn), 1);
    ASSERT_EQ(Chunks().size(), 6u);
    EXPECT_FALSE(meteor->m_anim->m_visible);

    // A chunk struck away while held: its slot lets go and is filled again.
    Projectile* lost = static_cast<Projectile*>(meteor->GetChunk(2));
    ASSERT_NE(lost, nullptr);
    lost->m_flags |= kEntityFlag_Dead;
    // These two steps are not added to frames, so the count at the burst reads about two low,
    // which the tolerance of 2 takes in.
    Step(2);
    ASSERT_NE(meteor->GetChunk(2), nullptr);
    EXPECT_TRUE(IsListed(meteor->GetChunk(2))) << "a live chunk, not the one that went";
    EXPECT_EQ(Chunks().size(), 6u);

    // Fetched while the meteor still exists, since its slots cannot be read once it has left. The
    // chunks outlive it, and their speeds are checked afterwards.
    Projectile* right = static_cast<Projectile*>(meteor->GetChunk(1));
    Projectile* left = static_cast<Projectile*>(meteor->GetChunk(4));
    while (IsListed(meteor) && frames < 120) Step(), ++frames;
    EXPECT_NEAR(frames, 78, 2) << "the burst at 1.3 s";
    EXPECT_EQ(Plays(Meteor::kSoundBurst1), 1);
    // The burst throws the two sides apart at equal speed: slot 1 flies right and slot 4 left, the
    // same sides as in the shatter.
    EXPECT_FLOAT_EQ(right->m_pPhysics->GetLinearVelocity().x, 39.5f);
    EXPECT_FLOAT_EQ(left->m_pPhysics->GetLinearVelocity().x, -39.5f);
}

}  // namespace meteor_test
