// The Iron Whale flyby: the walk-offs and the thrown sack, the alchemist's bomb, one exclamation mark and the
// shake after it.
#include "cinema/CinemaEventFishing.h"

#include <gtest/gtest.h>

#include "cinema/VignetteFixture.h"
#include "objects/CoinSack.h"

namespace cinema_event_fishing_test {

// Each test builds a flyby stage with a named cast, steps frames and then reads the scene's
// members, the characters and the CoinSack objects that were made. Build has to run first, since
// it creates the stage that the frame helpers and the lookup by name work on. The campaign decides
// what is thrown: a bomb for PLAYERTYPE_PLAGUE, coins for the two others tested. Where a moment
// matters, the test notes scene->m_total in the first frame that shows the event.
class CinemaEventFishingTest : public VignetteFixture {
protected:
    CinemaEventFishing* Build(int32_t campaign, std::vector<Actor> cast) {
        BuildFlyby(GAMESTATE_CINEMA_ENDING_FLYBY_IW, campaign, cast);
        return Vignette<CinemaEventFishing>();
    }
    // The exclamation sprites the character carries.
    static int Marks(const NPC* npc) {
        int marks = 0;
        // The cast gives null for components of another type, which are passed over. Visibility is
        // not asked, so a mark that is still hidden counts too.
        for (const qzListNode<qzComponent>* node = npc->GetComponents().GetHead(); node; node = node->next) {
            const auto* anim = dynamic_cast<const qzAnimComponent*>(node->owner);
            if (anim && anim->IsAnb("objects/fishingRod.anb")) ++marks;
        }
        return marks;
    }
};

}  // namespace cinema_event_fishing_test

using namespace cinema_event_fishing_test;

TEST_F(CinemaEventFishingTest, TheSearchMakesOneExclamationMark) {
    // No "fish" yet: the search repeats every frame.
    CinemaEventFishing* scene = Build(PLAYERTYPE_PLAGUE, {{"bag", 2.0f, 0.0f}, {"treasure", 6.0f, 0.0f}});
    Frames(30);
    EXPECT_EQ(scene->m_fish, nullptr);
    EXPECT_EQ(Marks(Npc("treasure")), 1);
    ASSERT_NE(scene->m_pExclamation, nullptr);
    EXPECT_FALSE(scene->m_pExclamation->m_visible);
}

TEST_F(CinemaEventFishingTest, TheAlchemistsBombFliesOnceAndTheShakeComesLongAfterTheMark) {
    CinemaEventFishing* scene = Build(PLAYERTYPE_PLAGUE, {{"bag", 2.0f, 0.0f},
                                                         {"plague", 6.0f, 0.0f},
                                                         {"mona", -8.0f, 0.0f},
                                                         {"treasure", 10.0f, 0.0f}});
    // A negative value means not seen yet, so each moment is taken once, from the first frame that
    // shows it.
    float markAt = -1.0f, shakeAt = -1.0f;
    // The shake is due at about 15.0 + 15.5 = 30.5 s, so 32 s leaves room for a late one to be
    // recorded.
    while (scene->m_total < 32.0f) {
        Frame();
        if (markAt < 0.0f && scene->m_pExclamation->m_visible) markAt = scene->m_total;
        if (shakeAt < 0.0f && scene->m_phase == CinemaEventFishing::kLastAlchemistPhase) shakeAt = scene->m_total;
        // Checked in every early frame, because the count after the loop could not tell a throw
        // that came too soon.
        if (scene->m_total < 12.25f) {
            EXPECT_TRUE(Made<CoinSack>().empty());
        }
    }
    EXPECT_EQ(scene->m_fish, Npc("plague"));
    EXPECT_NEAR(markAt, 15.0f, 2.0f * kStep);
    EXPECT_NEAR(shakeAt - markAt, 15.5f, 2.0f * kStep);
    ASSERT_EQ(Made<CoinSack>().size(), 1u);
    const CoinSack* bomb = Made<CoinSack>()[0];
    EXPECT_EQ(bomb->m_kind, CoinSack::kKind_Bomb);
    EXPECT_EQ(bomb->m_velocity.x, 22.0f);
    EXPECT_TRUE(Npc("bag")->IsWalkingOff());
    EXPECT_LT(Npc("plague")->GetWalkOffSpeed(), 0.0f);
    EXPECT_EQ(Npc("plague")->m_walkSequence, std::string("runLoop"));
    EXPECT_TRUE(Npc("mona")->IsFacingLeft());
}

TEST_F(CinemaEventFishingTest, OtherCampaignsThrowCoinsAfterTheWalkOffs) {
    for (int32_t campaign : {PLAYERTYPE_TOLVIN, PLAYERTYPE_KING}) {
        SCOPED_TRACE(campaign);
        CinemaEventFishing* scene = Build(campaign, {{"bag", 2.0f, 0.0f}, {"fish", 6.0f, 0.0f}});
        // 10.9 s falls between the two walk-offs; the further 2 s, to 12.9 s, take in the second
        // one and the throw.
        Run(10.9f);
        EXPECT_TRUE(Npc("bag")->IsWalkingOff());
        EXPECT_FALSE(Npc("fish")->IsWalkingOff());
        Run(2.0f);
        EXPECT_TRUE(Npc("fish")->IsWalkingOff());
        ASSERT_EQ(Made<CoinSack>().size(), 1u);
        EXPECT_EQ(Made<CoinSack>()[0]->m_kind, CoinSack::kKind_Coins);
        EXPECT_EQ(scene->m_phase, CinemaEventFishing::kLastPhase);
        // Removes this campaign's stage before the next Build, so that the count of one sack
        // applies to a single campaign.
        DeleteStage();
    }
}
