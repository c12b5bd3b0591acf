// The clockwork-tower flyby of the alchemist and the crowned hero: the pillars' crash to one height, the tinker's
// hop back and its panic run, and the two riders carried up.
#include "cinema/CinemaEventTippingSpin.h"

#include <gtest/gtest.h>

#include "cinema/VignetteFixture.h"
#include "fixture/qzAlchemistVignetteLevels.h"
#include "objects/TransitionPillar.h"

namespace cinema_event_tipping_spin_test {

// The stage is built inside each test, not in SetUp, so the vignette pointer has to be checked by
// the test that uses it.
class CinemaEventTippingSpinTest : public VignetteFixture {
protected:
    CinemaEventTippingSpin* Build() {
        BuildFlyby(PLAYERTYPE_PLAGUE, fixture::TippingSpinStage());
        return Vignette<CinemaEventTippingSpin>();
    }
    qzEntity* Named(const char* name) const { return m_env->FindEntityByName(name); }
};

}  // namespace cinema_event_tipping_spin_test

using namespace cinema_event_tipping_spin_test;

TEST_F(CinemaEventTippingSpinTest, TheSecondTipBringsAllSixPillarsToOneHeight) {
    CinemaEventTippingSpin* scene = Build();
    ASSERT_NE(scene, nullptr);
    Frame();
    const float tinkerX = Named("tinker")->GetPosition().x;
    const float tinkerY = Named("tinker")->GetPosition().y;
    // The pillars are laid out from the view, not from fixed points: the first stands 2.4 left of
    // the view's left edge about the tinker, each next one 8 further right, and all hang 3.2 above
    // its top edge.
    const qzBox view = m_camera->GetViewRect();
    float created[CinemaEventTippingSpin::kPillarCount] = {};
    for (int32_t i = 0; i < CinemaEventTippingSpin::kPillarCount; ++i) {
        ASSERT_NE(scene->m_pillars[i], nullptr);
        created[i] = scene->m_pillars[i]->m_startPos.y;
        EXPECT_NEAR(scene->m_pillars[i]->m_startPos.x, tinkerX - view.m_halfExtents.x - 2.4f + 8.0f * float(i), 1e-4f);
        EXPECT_NEAR(created[i], tinkerY + view.m_halfExtents.y + 3.2f, 1e-4f);
        EXPECT_EQ(scene->m_pillars[i]->m_cullMode, 0);
    }
    Run(0.5f);
    for (int32_t i = 0; i < CinemaEventTippingSpin::kPillarCount; ++i) {
        // Each pillar drops by its own amount from kPillarDrop in the first tip, so the heights
        // differ after it.
        EXPECT_NEAR(scene->m_pillars[i]->GetPosition().y, created[i] + CinemaEventTippingSpin::kPillarDrop[i], 1e-4f)
            << "uneven after the first tip: pillar " << i;
    }
    // This brings the clock to about 12.6 s, after the second tip has settled and before the
    // pillars start to rise at 13 s.
    Run(10.5f + 1.6f);
    for (int32_t i = 0; i < CinemaEventTippingSpin::kPillarCount; ++i) {
        // All pillars were created at the same height, so the first one's serves for all. The
        // second tip has to even out the different first drops: every pillar ends 16.8 below its
        // start.
        EXPECT_NEAR(scene->m_pillars[i]->GetPosition().y, created[0] - 16.8f, 1e-4f) << "pillar " << i;
    }
}

TEST_F(CinemaEventTippingSpinTest, TheTinkerHopsBackLandsThenRunsWithoutEverLandingAgain) {
    CinemaEventTippingSpin* scene = Build();
    Frame();
    auto* tinker = static_cast<NPC*>(Named("tinker"));
    const qzVec3 home = tinker->GetPosition();
    Run(11.05f);
    ASSERT_EQ(scene->m_phase, 1);
    EXPECT_TRUE(IsOn(tinker, "surpriseJumpBack"));
    EXPECT_GT(tinker->GetPosition().y, home.y);
    EXPECT_LT(tinker->GetPosition().x, home.x) << "facing right it hops to the left";
    Run(0.5f);
    // The height is compared exactly: the landing must put the tinker back on its old y, not
    // merely near it. A remainder would stay for the rest of the scene.
    EXPECT_EQ(tinker->GetPosition().y, home.y);
    EXPECT_EQ(scene->m_velocity.x, 0.0f);
    EXPECT_TRUE(IsOn(tinker, "move"));

    Run(2.0f);  // past 13 s: the pillars rise and the tinker panics
    ASSERT_EQ(scene->m_phase, 3);
    EXPECT_TRUE(scene->m_running);
    // The rider and its sequence name are handed to the pillar together, so the checks go in
    // pairs.
    EXPECT_EQ(scene->m_pillars[CinemaEventTippingSpin::kMonaPillar]->m_seqRider, Named("mona"));
    EXPECT_EQ(scene->m_pillars[CinemaEventTippingSpin::kMonaPillar]->m_seqRiderName, "laughTurn");
    EXPECT_EQ(scene->m_pillars[CinemaEventTippingSpin::kPlaguePillar]->m_seqRider, Named("plague"));
    EXPECT_EQ(scene->m_pillars[CinemaEventTippingSpin::kPlaguePillar]->m_seqRiderName, "tippingSpin");
    const float startX = tinker->GetPosition().x;
    bool moved = false;
    for (int i = 0; i < 120; ++i) {
        Frame();
        // The run may take a frame or more to show in the position, so moving is asked of the
        // whole two seconds and not of each frame.
        moved = moved || tinker->GetPosition().x != startX;
        EXPECT_EQ(tinker->GetPosition().y, home.y);
        EXPECT_TRUE(IsOn(tinker, "run")) << "it never lands to play \"move\" again";
    }
    EXPECT_TRUE(moved);
}

TEST_F(CinemaEventTippingSpinTest, MonaAndTheAlchemistWalkToTheirPillars) {
    CinemaEventTippingSpin* scene = Build();
    // Just short of 13 s: the walks are over, but the pillars have not begun to rise with their
    // riders.
    Run(12.95f);
    ASSERT_EQ(scene->m_phase, 2);
    const float monaPillar = scene->m_pillars[CinemaEventTippingSpin::kMonaPillar]->GetPosition().x;
    const float plaguePillar = scene->m_pillars[CinemaEventTippingSpin::kPlaguePillar]->GetPosition().x;
    EXPECT_GE(Named("mona")->GetPosition().x, monaPillar);
    // Mona comes from the right and must not step past her pillar. She stops within one frame's
    // walk of it, 8 / 60 or about 0.13 units. The alchemist comes from the left, so for him the
    // sign is turned round.
    EXPECT_LT(Named("mona")->GetPosition().x, monaPillar + 8.0f / 60.0f + 1e-4f);
    EXPECT_LE(Named("plague")->GetPosition().x, plaguePillar);
    EXPECT_TRUE(IsOn(static_cast<NPC*>(Named("mona")), "idle"));
}
