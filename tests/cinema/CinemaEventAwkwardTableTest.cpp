// The flying-machine flyby of the alchemist and the crowned hero: the guest and the table turn awkward once the
// guest is in view and 13 s have passed, whichever comes last.
#include "cinema/CinemaEventAwkwardTable.h"

#include <gtest/gtest.h>

#include "cinema/VignetteFixture.h"

namespace cinema_event_awkward_table_test {

class CinemaEventAwkwardTableTest : public VignetteFixture {
protected:
    void SetUp() override {
        VignetteFixture::SetUp();
        fixture::AnbRecipe bank = CastBank();
        bank.sequences.push_back(fixture::StillAnbSequence("awkward", 2));
        WriteBank(kCastBank, bank);
    }
    CinemaEventAwkwardTable* Build(float guestX, bool withTable = true) {
        std::vector<Actor> cast = {{"pq", guestX, 0.0f}};
        if (withTable) cast.push_back({"table", guestX + 2.0f, 0.0f});
        BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_FM, PLAYERTYPE_PLAGUE, cast);
        return Vignette<CinemaEventAwkwardTable>();
    }
};

}  // namespace cinema_event_awkward_table_test

using namespace cinema_event_awkward_table_test;

TEST_F(CinemaEventAwkwardTableTest, InViewItWaitsForThirteenSeconds) {
    CinemaEventAwkwardTable* scene = Build(0.0f);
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
    CinemaEventAwkwardTable* scene = Build(0.0f);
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
    CinemaEventAwkwardTable* scene = Build(0.0f, false);
    Run(14.0f);
    EXPECT_TRUE(scene->m_started);
    EXPECT_EQ(scene->m_table, nullptr);
    EXPECT_TRUE(IsOn(Npc("pq"), "awkward"));
}
