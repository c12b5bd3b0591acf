// The alchemy-lab flyby: nothing runs until "plague" is in view, then the cues, the transformation and its two
// bottles.
#include "cinema/CinemaEventMagicGal.h"

#include <gtest/gtest.h>

#include "bosses/PotionMasterBottle.h"
#include "cinema/VignetteFixture.h"
#include "fixture/qzRainbowBanks.h"

namespace cinema_event_magic_gal_test {

class CinemaEventMagicGalTest : public VignetteFixture {
protected:
    void SetUp() override {
        VignetteFixture::SetUp();
        // The bottles the master throws.
        for (const auto& bank : fixture::PotionMasterBanks()) WriteBank(bank.first.c_str(), bank.second);
    }
    // "plague" at x, the rest of the cast about the controller.
    CinemaEventMagicGal* Build(float plagueX) {
        BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_AL, PLAYERTYPE_TOLVIN,
                   {{"magicGal", -6.0f, 0.0f},
                    {"plague", plagueX, 0.0f},
                    {"potionMaster", 4.0f, 0.0f},
                    {"caprimage", -2.0f, 0.0f},
                    {"clone", 4.0f, 0.0f}});
        return Vignette<CinemaEventMagicGal>();
    }
};

}  // namespace cinema_event_magic_gal_test

using namespace cinema_event_magic_gal_test;

TEST_F(CinemaEventMagicGalTest, NothingRunsWhilePlagueIsOutOfView) {
    CinemaEventMagicGal* scene = Build(60.0f);
    Run(12.0f);
    EXPECT_TRUE(scene->m_started);
    EXPECT_EQ(scene->m_eatTimer, 2.5f);
    EXPECT_EQ(scene->m_transformTimer, 0.4f);
    EXPECT_EQ(scene->m_transformStep, 0);
    EXPECT_EQ(Plays(298) + Plays(353), 0);
    EXPECT_TRUE(IsOn(Npc("caprimage"), "idle"));
    EXPECT_FALSE(Npc("clone")->IsVisible());

    PlaceCamera(qzVec3(60.0f, 0.0f, 0.0f));  // the pan brings him in
    Run(3.0f);
    EXPECT_TRUE(IsOn(Npc("caprimage"), "eat"));
    EXPECT_EQ(Plays(298), 1);
    EXPECT_EQ(Plays(353), 1);
}

TEST_F(CinemaEventMagicGalTest, TheMasterTurnsIntoHisCloneThrowingTwoBottlesOnce) {
    CinemaEventMagicGal* scene = Build(0.0f);
    int bottlesAt = -1;
    int frame = 0;
    for (; frame < 60 * 10; ++frame) {
        Frame();
        if (bottlesAt < 0 && !Made<PotionMasterBottle>().empty()) {
            bottlesAt = frame;
            // Their throw, read as they appear: the bottles burst where they land.
            const std::vector<PotionMasterBottle*> bottles = Made<PotionMasterBottle>();
            ASSERT_EQ(bottles.size(), 2u);
            EXPECT_EQ(bottles[0]->GetVelocity().x + bottles[1]->GetVelocity().x, 0.0f);
            EXPECT_NEAR(bottles[0]->GetVelocity().y, 28.0f, 2.0f);
            EXPECT_EQ(scene->m_transformStep, 2);
            EXPECT_GE(scene->m_time, 0.1333334f);
            EXPECT_LT(scene->m_time - kStep, 0.1333334f) << "the frame the clock passes the mark";
        }
    }
    EXPECT_GE(bottlesAt, 0);
    EXPECT_EQ(scene->m_transformStep, 3);
    EXPECT_FALSE(Npc("potionMaster")->IsVisible());
    EXPECT_TRUE(Npc("clone")->IsVisible());
    EXPECT_TRUE(IsOn(Npc("clone"), "bow"));
    EXPECT_EQ(Plays(355), 1);
    EXPECT_EQ(Plays(356), 1);
    EXPECT_TRUE(IsOn(Npc("magicGal"), "bow"));
    // He looks left and right every 0.4 s from then on.
    const bool left = Npc("plague")->IsFacingLeft();
    Run(0.4f);
    EXPECT_NE(Npc("plague")->IsFacingLeft(), left);
}
