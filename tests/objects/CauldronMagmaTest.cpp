/*
 * Drops globs of magma on a stage and checks the ways they end: below the view, on the ground or
 * on a lantern flame. Glob puts one in the air and Step lets it fall. In the first two tests the
 * loops step until the globs leave the entity list, and the sound counts then tell a landing from
 * a fall out of view.
 */
#include "objects/CauldronMagma.h"

#include <gtest/gtest.h>

#include "objects/TrapStageFixture.h"
#include "tables/ObjectType.h"
#include "qzPhysicsComponent.h"

namespace cauldron_magma_test {

class CauldronMagmaTest : public TrapStageFixture {
protected:
    void SetUp() override {
        TrapStageFixture::SetUp();
        WriteBank(fixture::kCauldronBank, fixture::CauldronRecipe());
        WriteBank(fixture::kMagmaParticlesBank, fixture::MagmaParticlesRecipe());
    }
    CauldronMagma* Glob(float x, float y) {
        auto* glob = new CauldronMagma(m_env.get(), qzVec3(x, y, 0.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), glob);
        return glob;
    }
};

TEST_F(CauldronMagmaTest, AGlobFallsAtTwentyFourAndGoesOnceItIsOneAndAHalfBelowTheView) {
    // No ground: the view (camera at y 5, 24 high) ends at y -7.
    CauldronMagma* glob = Glob(10.0f, 10.0f);
    EXPECT_EQ(Plays(CauldronMagma::kSoundPour), 1);
    Step(2);
    const float y0 = glob->GetPosition().y;
    Step(30);
    EXPECT_NEAR(y0 - glob->GetPosition().y, 12.0f, 0.1f) << "half a second at 24";
    float last = glob->GetPosition().y;
    for (int i = 0; i < 120 && IsListed(glob); ++i) {
        // Read before the update that may remove the glob, so the position is never taken from an
        // object that is gone.
        last = glob->GetPosition().y;
        Step();
    }
    EXPECT_FALSE(IsListed(glob));
    // The view ends at -7, so the limit is -7 - 1.5 = -8.5. One more update's fall of 24 / 60 =
    // 0.4 is added to the last height seen, and the glob may be at most two such steps past the
    // limit.
    EXPECT_LT(last - 0.4f, -8.5f);
    EXPECT_GT(last - 0.4f, -8.5f - 0.8f);
    EXPECT_EQ(Plays(CauldronMagma::kSoundLand), 0);
}

TEST_F(CauldronMagmaTest, GlobsLandingTogetherPlayOneLandingSound) {
    AddBox(qzVec3(10.0f, -1.0f, 0.0f), qzVec3(20.0f, 1.0f, 1.0f), 1);
    CauldronMagma* a = Glob(6.0f, 6.0f);
    CauldronMagma* b = Glob(10.0f, 6.0f);
    CauldronMagma* c = Glob(14.0f, 6.0f);
    for (int i = 0; i < 60 && (IsListed(a) || IsListed(b) || IsListed(c)); ++i) Step();
    EXPECT_FALSE(IsListed(a) || IsListed(b) || IsListed(c));
    EXPECT_EQ(Plays(CauldronMagma::kSoundLand), 1);
    EXPECT_EQ(Plays(CauldronMagma::kSoundPour), 1);
}

TEST_F(CauldronMagmaTest, ALanternFlameStopsIt) {
    CauldronMagma* glob = Glob(10.0f, 10.0f);
    Step();
    auto* flame = new LevelObject("LanternFlame", m_env.get(), nullptr, qzVec3(10.0f, 0.0f, 0.0f));
    flame->m_objectType = OBJECTTYPE_LANTERN_FLAME;
    CombatListener listener;
    CombatCore core(&listener);
    flame->AddComponent(&core, false);
    qzEntity::AddChild(m_env->GetRootEntity(), flame);
    // The two calls differ in bit 14 alone. Without it the glob goes on falling.
    glob->OnAttackLanded(&core, 0x1);
    Step();
    EXPECT_TRUE(IsListed(glob)) << "only a hit taken with 0x4001";
    glob->OnAttackLanded(&core, 0x4001);
    Step();
    EXPECT_FALSE(IsListed(glob));
    // The core is a local variable, so it must come off the flame, which stays on the stage,
    // before it is destroyed.
    flame->RemoveComponent(&core);
}

}  // namespace cauldron_magma_test
