// The village-of-death flyby: the hover, the ball toy, three dashes of which two can strike, the summon and the
// townsfolk's cue.
#include "cinema/CinemaEventMonaJazzHands.h"

#include <gtest/gtest.h>

#include "cinema/VignetteFixture.h"
#include "combat/CombatCore.h"
#include "fixture/qzTownToyBanks.h"
#include "objects/BallToy.h"

namespace cinema_event_mona_jazz_hands_test {

// Builds the townsfolk flyby with a ball toy bank and follows it on the scene's own clock, looping
// until its time passes each mark. Before the marks the tests check that nothing has happened yet,
// and after them that the ball, the dashes or the townsfolk's sequences have begun. The ball toy
// bank is written before the level is built.
class CinemaEventMonaJazzHandsTest : public VignetteFixture {
protected:
    CinemaEventMonaJazzHands* Build() {
        WriteBank(fixture::kBallToyBank, fixture::BallToyRecipe());
        BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_DV, PLAYERTYPE_TOLVIN,
                   {{"tq", 10.0f, 4.0f}, {"mona", -6.0f, 0.0f}, {"ss", -8.0f, 0.0f}, {"gs", -10.0f, 0.0f}});
        return Vignette<CinemaEventMonaJazzHands>();
    }
};

}  // namespace cinema_event_mona_jazz_hands_test

using namespace cinema_event_mona_jazz_hands_test;

TEST_F(CinemaEventMonaJazzHandsTest, TheBallComesBeforeTheDashesAndOnlyTwoStrikesCanHit) {
    CinemaEventMonaJazzHands* scene = Build();
    ASSERT_NE(scene, nullptr);
    NPC* tq = Npc("tq");
    Frames(2);
    ASSERT_TRUE(scene->m_started);
    while (scene->m_time <= 8.2f) {
        // Checked before each step, so the ball may first appear in the frame that carries the
        // time past 8.2 s.
        EXPECT_TRUE(Made<BallToy>().empty());
        Frame();
    }
    // The frame after 8.2 s: the ball and nothing else.
    std::vector<BallToy*> balls = Made<BallToy>();
    ASSERT_EQ(balls.size(), 1u);
    // Read in the frame the ball is made, before later updates can change its velocity.
    EXPECT_EQ(balls[0]->m_velocity.y, 18.0f);
    EXPECT_NEAR(balls[0]->GetPosition().x, scene->m_from.x - 17.6f, 1e-4f);
    EXPECT_EQ(balls[0]->m_cullMode, 0);
    const float hoverX = tq->GetPosition().x;
    while (scene->m_time <= 9.0f) Frame();
    EXPECT_NEAR(tq->GetPosition().x, hoverX, 1e-3f) << "no dash before 9 s";

    // Each strike: whether the attack shape is live as the "attack" begins.
    std::vector<bool> strikes;
    // An attack lasts many frames; remembering the last one records a strike just once, as the
    // sequence begins.
    bool wasAttacking = false;
    while (scene->m_time < 20.0f) {
        Frame();
        const bool attacking = IsOn(tq, "attack");
        if (attacking && !wasAttacking) strikes.push_back(scene->m_pCombat->m_pAttackShape->m_bActive != 0);
        wasAttacking = attacking;
    }
    // The third dash still shows the attack, but its shape is not live and so it cannot hit.
    EXPECT_EQ(strikes, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(scene->m_dashCount, 3);
    EXPECT_TRUE(IsOn(tq, "summonClosed"));
    EXPECT_EQ(Made<BallToy>().size(), 1u);
    // Three dashes of 19.2 that alternate leave one to the left: -19.2 + 19.2 - 19.2 = -19.2.
    EXPECT_NEAR(tq->GetPosition().x, hoverX - 19.2f, 1e-3f) << "left, right, left";
    const HitInfo& hit = scene->m_pCombat->GetAttackHitInfoConst();
    EXPECT_EQ(hit.desc.hitType, 5);
    EXPECT_EQ(hit.desc.damage, 1.0f);
}

TEST_F(CinemaEventMonaJazzHandsTest, TheTownsfolkStartAt13AndAHalfSeconds) {
    CinemaEventMonaJazzHands* scene = Build();
    while (scene->m_time <= 13.4f) Frame();
    EXPECT_TRUE(IsOn(Npc("mona"), "idle"));
    // From just past 13.4 s to about 13.6 s, which steps over the cue at 13.5 s.
    Run(0.2f);
    EXPECT_TRUE(IsOn(Npc("mona"), "write"));
    EXPECT_TRUE(IsOn(Npc("ss"), "laugh"));
    EXPECT_TRUE(IsOn(Npc("gs"), "jazzHands"));
}
