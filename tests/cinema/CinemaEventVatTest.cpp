// The lost-city flyby of the alchemist and the crowned hero: the mole's lava column with its first volley, rocks
// in mirrored pairs, clones dropped about the mole (at dx 0 facing left), and the cap on the endless rain.
#include "cinema/CinemaEventVat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "bosses/LavaShot.h"
#include "bosses/MoleFlamingRock.h"
#include "cinema/VignetteFixture.h"
#include "combat/Debris.h"
#include "enemies/SlimeClone.h"
#include "fixture/qzAlchemistVignetteLevels.h"
#include "qzGameCamera.h"

namespace cinema_event_vat_test {

class CinemaEventVatTest : public VignetteFixture {
protected:
    CinemaEventVat* Build() {
        BuildFlyby(PLAYERTYPE_PLAGUE, fixture::VatStage());
        return Vignette<CinemaEventVat>();
    }
    // The cast is unchecked, so the name has to belong to an NPC of the stage.
    NPC* Named(const char* name) const { return static_cast<NPC*>(m_env->FindEntityByName(name)); }
};

}  // namespace cinema_event_vat_test

using namespace cinema_event_vat_test;

TEST_F(CinemaEventVatTest, TheColumnComesWithTheFirstVolleyThenClonesRainAboutTheMole) {
    CinemaEventVat* scene = Build();
    ASSERT_NE(scene, nullptr);
    Frame();
    NPC* mole = Named("mole");
    EXPECT_EQ(mole->m_sprite->m_localOffset.z, 2.0f);
    // Still in phase 0 here; the loop below then steps to the very frame in which the column
    // appears, so the checks after it see the scene before anything has moved on.
    Run(12.15f);
    EXPECT_EQ(scene->m_phase, 0);
    while (scene->m_phase < 2) Frame();
    const qzVec3 at = mole->GetPosition();
    ASSERT_NE(scene->m_lavaShot, nullptr);
    EXPECT_TRUE(scene->m_lavaShot->IsActive());
    EXPECT_EQ(scene->m_lavaShot->m_middleCount, 1);
    EXPECT_NEAR(scene->m_lavaShot->GetPosition().y, at.y + 1.8f, 1e-4f);
    EXPECT_TRUE(IsOn(mole, "lavaShotIdle"));
    EXPECT_TRUE(IsOn(Named("plague"), "vatCreate"));
    EXPECT_EQ(Named("plague")->m_sprite->GetSpeed(), 0.5f);

    const std::vector<MoleFlamingRock*> rocks = Made<MoleFlamingRock>();
    ASSERT_EQ(rocks.size(), 2u) << "the first volley flies with the column";
    // The two rocks of a pair differ only in the sign of their sideways speed. With the same
    // upward speed they stay level, one on each side of the mole.
    EXPECT_EQ(rocks[0]->m_velocity.x, -rocks[1]->m_velocity.x);
    EXPECT_EQ(rocks[0]->m_velocity.y, rocks[1]->m_velocity.y);
    EXPECT_EQ(rocks[0]->m_objectType, static_cast<uint32_t>(OBJECTTYPE_MOLE_OSTREL_PROJ));
    EXPECT_TRUE(Made<SlimeClone>().empty());
    Frames(5);
    EXPECT_NEAR(rocks[0]->GetPosition().x - at.x, at.x - rocks[1]->GetPosition().x, 1e-3f)
        << "the pair stays mirrored about the mole's x";

    Run(0.35f);
    EXPECT_TRUE(IsOn(Named("mona"), "surprised"));
    // Caught within a few frames of their making: they hop in from there, at most 22 up and 20 across a second.
    constexpr float kHopInFrames = 3.0f * 22.0f / 60.0f;
    // Five frames and 0.35 s have gone since the column, about 0.43 s. Up to 30 more reach 0.93 s,
    // enough for the drop at 0.8 s, and the loop stops on the frame that makes the clones.
    for (int i = 0; i < 30 && Made<SlimeClone>().empty(); ++i) Frame();
    const std::vector<SlimeClone*> clones = Made<SlimeClone>();
    ASSERT_EQ(clones.size(), 4u) << "the first drop 0.8 s after the column";
    for (size_t i = 0; i < clones.size(); ++i) {
        const qzVec3 c = clones[i]->GetPosition();
        EXPECT_TRUE(clones[i]->IsScriptedDrop());
        EXPECT_EQ(clones[i]->GetState(), SlimeClone::kStateHopIn);
        EXPECT_GE(c.y - at.y, 11.6f - 1e-4f);
        // Clones are dropped 11.6 to 13.2 above the mole and up to 8 to either side. The hop adds
        // at most 3 * 22 / 60 = 1.1 by the time they are seen, so the limits become 14.3 and 9.1.
        EXPECT_LE(c.y - at.y, 13.2f + kHopInFrames);
        EXPECT_LE(std::fabs(c.x - at.x), 8.0f + kHopInFrames);
        // A clone on the right faces right and one on the left faces left, away from the mole.
        // Written as "not to the right", the rule also covers a clone exactly above it.
        EXPECT_EQ(clones[i]->IsFacingLeft(), !(c.x > at.x)) << "clone " << i;
        EXPECT_EQ(i < 2, c.x >= at.x) << "two to the right, two to the left";
    }
    const std::vector<Debris*> goo = Made<Debris>();
    ASSERT_EQ(goo.size(), 4u);
    EXPECT_EQ(goo[0]->m_gravity, 0.0f);
    EXPECT_LE(goo[0]->m_lifetime, 0.4f);
    Run(0.5f);
    EXPECT_TRUE(IsOn(Named("mona"), "laugh"));
    Run(0.8f);
    EXPECT_TRUE(IsOn(Named("plague"), "drinking"));
}

TEST_F(CinemaEventVatTest, ACloneDroppedStraightAboveTheMoleFacesLeft) {
    CinemaEventVat* scene = Build();
    Frame();
    const struct {
        float dx;
        bool left;
    } rows[] = {{0.0f, true}, {-0.0f, true}, {-3.0f, true}, {0.01f, false}, {5.0f, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dx);
        // The drop is called directly, since the rain would hardly give a dx of exactly 0. Minus
        // zero is not greater than zero either, so it must face left as well.
        scene->DropClone(row.dx, 12.0f);
        ASSERT_FALSE(Made<SlimeClone>().empty());
        // Clones of the earlier rows are still in the list; the one just dropped is at its back.
        EXPECT_EQ(Made<SlimeClone>().back()->IsFacingLeft(), row.left);
    }
}

TEST_F(CinemaEventVatTest, TheEndlessRainKeepsAtMostSixteenOfEachAlive) {
    CinemaEventVat* scene = Build();
    size_t mostClones = 0, mostRocks = 0;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        Frame();
        mostClones = std::max(mostClones, Made<SlimeClone>().size());
        mostRocks = std::max(mostRocks, Made<MoleFlamingRock>().size());
    }
    ASSERT_EQ(scene->m_phase, 2);
    // No clone leaves during the 1800 frames, so their number climbs to the cap and stays there,
    // and equality can be asked for. Rocks come and go, so for them only the upper limit is
    // certain.
    EXPECT_EQ(mostClones, static_cast<size_t>(CinemaEventVat::kMaxLive)) << "the clones here never leave by themselves";
    EXPECT_LE(mostRocks, static_cast<size_t>(CinemaEventVat::kMaxLive));
    // Once a clone is gone, the next drop fills its place.
    Made<SlimeClone>().front()->Kill();
    // One second is enough for another drop. The first drop made four clones, but with 15 left
    // alive there is room for one, so the count must come back to exactly the cap.
    Run(1.0f);
    EXPECT_EQ(Made<SlimeClone>().size(), static_cast<size_t>(CinemaEventVat::kMaxLive));
}
