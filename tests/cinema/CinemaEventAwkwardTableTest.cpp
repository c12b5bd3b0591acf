// The flying-machine flyby of the alchemist and the crowned hero: the guest and the table turn awkward once the
// guest is in view and 13 s have passed, whichever comes last.
#include "cinema/CinemaEventAwkwardTable.h"

#include <gtest/gtest.h>

#include "cinema/VignetteFixture.h"
#include "fixture/qzAlchemistVignetteLevels.h"

namespace cinema_event_awkward_table_test {

class CinemaEventAwkwardTableTest : public VignetteFixture {
protected:
    // The kit's stage: the guest at the origin, the table beside it.
    CinemaEventAwkwardTable* Build(bool withTable = true) {
        fixture::VignetteStage stage = fixture::AwkwardTableStage();
        if (!withTable) RemoveNode(stage, "table");
        BuildFlyby(PLAYERTYPE_PLAGUE, stage);
        return Vignette<CinemaEventAwkwardTable>();
    }
};

}  // namespace cinema_event_awkward_table_test

using namespace cinema_event_awkward_table_test;

TEST_F(CinemaEventAwkwardTableTest, InViewItWaitsForThirteenSeconds) {
    CinemaEventAwkwardTable* scene = Build();
    ASSERT_NE(scene, nullptr);
    Run(12.9f);
    EXPECT_FALSE(scene->m_started);
    EXPECT_TRUE(IsOn(Npc("pq"), "idle"));
    Run(0.2f);
    EXPECT_TRUE(scene->m_started);
    EXPECT_TRUE(IsOn(Npc("pq"), "awkward"));
    EXPECT_TRUE(IsOn(Npc("table"), "awkward"));
    EXPECT_LT(scene->m_time, 0.2f) << "the clock restarts when they start";
}

TEST_F(CinemaEventAwkwardTableTest, AfterThirteenSecondsItWaitsForTheView) {
    CinemaEventAwkwardTable* scene = Build();
    PlaceCamera(qzVec3(60.0f, 0.0f, 0.0f));
    Run(20.0f);
    EXPECT_FALSE(scene->m_started);
    EXPECT_TRUE(IsOn(Npc("table"), "idle"));
    PlaceCamera(qzVec3());
    Frame();
    EXPECT_TRUE(scene->m_started);
    EXPECT_TRUE(IsOn(Npc("table"), "awkward"));
}

TEST_F(CinemaEventAwkwardTableTest, WithoutTheTableTheGuestStartsAlone) {
    CinemaEventAwkwardTable* scene = Build(false);
    Run(14.0f);
    EXPECT_TRUE(scene->m_started);
    EXPECT_EQ(scene->m_table, nullptr);
    EXPECT_TRUE(IsOn(Npc("pq"), "awkward"));
}
