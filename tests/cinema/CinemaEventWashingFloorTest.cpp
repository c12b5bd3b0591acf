// The Zavodudov flyby: the washer's chore for the armoured and crowned heroes, the king's jump for the alchemist.
#include "cinema/CinemaEventWashingFloor.h"

#include <gtest/gtest.h>

#include "bosses/ShineSparkle.h"
#include "cinema/VignetteFixture.h"

namespace cinema_event_washing_floor_test {

// Plays the washing-floor vignette on a flyby stage and checks the script through m_phase, the
// actors' sequences and the sparkles made. Each test builds the stage for one campaign, advances
// it by Run in seconds or by Frame, then looks the actors up by name. The campaign decides who
// acts: for tolvin and king it is kq, for plague it is the king, who can be left out of the cast.
class CinemaEventWashingFloorTest : public VignetteFixture {
protected:
    CinemaEventWashingFloor* Build(int32_t campaign, bool withKing = true) {
        std::vector<Actor> cast = {{"kq", 2.0f, 0.0f}, {"mona", -4.0f, 0.0f}, {"plague", -6.0f, 0.0f}};
        if (withKing) cast.push_back({"king", 4.0f, 4.0f});
        BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_PR, campaign, cast);
        return Vignette<CinemaEventWashingFloor>();
    }
    int Sparkles() const { return static_cast<int>(Made<ShineSparkle>().size()); }
};

}  // namespace cinema_event_washing_floor_test

using namespace cinema_event_washing_floor_test;

TEST_F(CinemaEventWashingFloorTest, TheArmouredAndCrownedHeroesGetTheWashersScript) {
    for (int32_t campaign : {PLAYERTYPE_TOLVIN, PLAYERTYPE_KING}) {
        SCOPED_TRACE(campaign);
        CinemaEventWashingFloor* scene = Build(campaign);
        ASSERT_NE(scene, nullptr);
        const qzVec3 king = Npc("king")->GetPosition();
        // The first two runs straddle the ten-second mark: still idle at 9.9, on the outro at
        // about 10.1. The third looks at about 11.1.
        Run(9.9f);
        EXPECT_TRUE(IsOn(Npc("kq"), "idle"));
        Run(0.2f);
        EXPECT_TRUE(IsOn(Npc("kq"), "washingFloorOutro"));
        Run(1.0f);
        EXPECT_TRUE(IsOn(Npc("kq"), "shakeFist"));
        EXPECT_EQ(scene->m_phase, 2);
        EXPECT_EQ(Npc("king")->GetPosition().y, king.y) << "the king stays on his throne";
        // The stage goes before the next campaign builds its own, so scene must not be used past
        // this line.
        DeleteStage();
    }
}

TEST_F(CinemaEventWashingFloorTest, TheAlchemistSeesTheKingJumpDownDubAndClap) {
    CinemaEventWashingFloor* scene = Build(PLAYERTYPE_PLAGUE);
    NPC* king = Npc("king");
    // The landing is 2.4 below the spawn point and is compared for exact equality, so a king who
    // overshoots by part of a step fails.
    const float floor = king->m_spawnPoint->GetSpawnPosition().y - 2.4f;
    Run(8.6f);
    EXPECT_EQ(scene->m_phase, 1);
    EXPECT_TRUE(IsOn(king, "jumpDown"));
    while (scene->m_phase == 1) Frame();
    EXPECT_EQ(king->GetPosition().y, floor);
    EXPECT_TRUE(king->IsFacingLeft());
    Run(6.0f);
    EXPECT_EQ(scene->m_phase, 3);
    EXPECT_TRUE(IsOn(king, "clap"));
    EXPECT_TRUE(IsOn(Npc("mona"), "laugh"));
    EXPECT_TRUE(IsOn(Npc("plague"), "celebrate"));
    EXPECT_TRUE(Npc("plague")->IsFacingRight());
    EXPECT_FALSE(IsOn(Npc("kq"), "washingFloorOutro"));
    ASSERT_EQ(Sparkles(), 1) << "the clap loops forever: one sparkle";
}

TEST_F(CinemaEventWashingFloorTest, AnAlchemistsStageWithoutTheKingShowsNothing) {
    CinemaEventWashingFloor* scene = Build(PLAYERTYPE_PLAGUE, false);
    Run(20.0f);
    EXPECT_EQ(scene->m_phase, 0);
    EXPECT_EQ(Sparkles(), 0);
}
