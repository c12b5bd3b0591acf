/*
 * Follows a flying thief that wakes for a card, grabs it and carries it out of view, or pesters
 * the player when the card is lost. Place loads a level with the thief, AddCard and AddPlayer add
 * what it reacts to, and FramesUntil runs the level to the state under test. A test must bring in
 * both a card and a player to get the thief going. Cards and thief may be deleted while frames
 * run, so their pointers are followed only as long as they are known to exist.
 */
#include "enemies/CardBalloon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "objects/ItemPickup.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace card_balloon_test {

// The item number given to pickups made by AddCard; the thief takes these for cards.
constexpr int32_t kCardItem = 166;

class CardBalloonTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoItemThiefBank, fixture::DemoItemThiefBank());
    }
    // The thief at (x, y) over a floor at y -1 from x -40 to 40; the view shows x -20..20 and y -12..12.
    CardBalloon* Place(float x, float y, std::vector<fixture::LevelPropertyDesc> keys = {}) {
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_CARD_BALLOON, x, y, std::move(keys));
        node.spawnKind = 3;
        LoadLevel({node}, {enemy_fixture::Solid(-40.0f, -2.0f, 40.0f, -1.0f)});
        Frames(1);
        return Objects<CardBalloon>(OBJECTTYPE_CARD_BALLOON).at(0);
    }
    ItemPickup* AddCard(const qzVec3& at) {
        auto* card = new ItemPickup(m_env.get(), nullptr, at, kCardItem);
        qzEntity::AddChild(m_env->GetRootEntity(), card);
        return card;
    }
    // Frames until the thief is in the state, at most limit; the frames run.
    int FramesUntil(CardBalloon* thief, int32_t state, int limit = 600) {
        // Gives 0 and runs nothing if the thief is already in the state, and gives limit if the
        // state was not reached, so callers check the state or compare the count with the limit.
        int frames = 0;
        while (thief->GetState() != state && frames < limit) Frames(1), ++frames;
        return frames;
    }
    // The damage is small enough for the thief to live through two taps, as the shiver test needs.
    // The direction points to the right so that a sideways push on a dropped card would show.
    static HitInfo Tap() {
        HitInfo hit;
        hit.desc.damage = 0.5f;
        hit.desc.attackKind = 1;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        return hit;
    }
};

TEST_F(CardBalloonTest, ItSleepsWithoutACardAndWakesAfterHalfASecondWithACardAndThePlayerInRange) {
    struct Row {
        std::vector<fixture::LevelPropertyDesc> keys;
        float playerX;
        bool wakes;
    };
    // The thief stands at x 0; RANGE_X is in tiles of 1.6.
    const Row rows[] = {{{}, 30.0f, true},
                        {{{"RANGE_X", "0"}}, 30.0f, true},
                        {{{"RANGE_X", "5"}}, 7.0f, true},
                        {{{"RANGE_X", "5"}}, 9.0f, false},
                        {{{"RANGE_Y", "1"}}, 0.0f, false}};
    // Five tiles are 8.0 units, so a player at 7 wakes the thief and one at 9 does not. A RANGE_X
    // of 0 acts like no key and sets no limit at 30. With RANGE_Y 1 the reach is 1.6 in height,
    // while the player stands 8 below.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.playerX << " " << (row.keys.empty() ? "" : row.keys[0].name));
        CardBalloon* thief = Place(0.0f, 8.0f, row.keys);
        AddPlayer(qzVec3(row.playerX, 0.0f, 0.0f));
        // 90 frames are far more than the half second of waiting, which shows that the wait does
        // not start before there is a card.
        Frames(90);
        EXPECT_EQ(thief->GetState(), CardBalloon::kStateSleeping) << "no card";
        AddCard(qzVec3(-6.0f, 0.0f, 0.0f));
        const int frames = FramesUntil(thief, CardBalloon::kStateWaking, 120);
        if (row.wakes) EXPECT_NEAR(frames, 31, 1);
        else EXPECT_EQ(thief->GetState(), CardBalloon::kStateSleeping);
    }
}

TEST_F(CardBalloonTest, OnlyTheFirstEightCardsCountAndACarriedCardNever) {
    CardBalloon* thief = Place(0.0f, 8.0f);
    std::vector<ItemPickup*> cards;
    // The cards stand at x -18 to -11, so the eighth is the nearest of them to the thief at x 0.
    for (int i = 0; i < 8; ++i) cards.push_back(AddCard(qzVec3(-18.0f + float(i), 0.0f, 0.0f)));
    ItemPickup* ninth = AddCard(qzVec3(0.0f, 7.0f, 0.0f));  // the nearest, but ninth
    Frames(1);
    EXPECT_EQ(thief->FindNearestCard(), cards[7]);
    cards[7]->RequestState(Pickup::kStateCarried);
    Frames(1);
    // The carried card still takes up one of the eight places: the answer moves to the seventh
    // card at x -12, and the ninth does not move up.
    EXPECT_EQ(thief->FindNearestCard(), cards[6]);
    EXPECT_NE(thief->FindNearestCard(), ninth);
}

TEST_F(CardBalloonTest, ItGrabsTheCardItReachesFliesOffAndLeavesTheViewWithIt) {
    CardBalloon* thief = Place(0.0f, 4.0f, {{"WAIT_TIME", "0"}});
    // The player stands to the left of both thief and card, and the thief is expected to make off
    // to the right.
    AddPlayer(qzVec3(-10.0f, 0.0f, 0.0f));
    ItemPickup* card = AddCard(qzVec3(6.0f, 0.0f, 0.0f));
    FramesUntil(thief, CardBalloon::kStateGrabbing);
    ASSERT_EQ(thief->GetState(), CardBalloon::kStateGrabbing);
    Frames(1);
    EXPECT_EQ(card->GetState(), Pickup::kStateCarried);
    EXPECT_EQ(card->m_pFollowTarget, thief);
    const int held = FramesUntil(thief, CardBalloon::kStateEscaping);
    EXPECT_NEAR(held, 30, 2) << "half a second";
    EXPECT_NEAR(card->GetPosition().y, thief->GetPosition().y - 1.8f, 0.05f);
    EXPECT_FALSE(thief->IsFacingLeft());
    // These are kept as bare addresses for IsListed. Once an entity has left the list, its pointer
    // must not be followed.
    const qzEntity* thiefAt = thief;
    const qzEntity* cardAt = card;
    float lastX = thief->GetPosition().x;
    for (int frame = 0; frame < 600 && IsListed(thiefAt); ++frame) {
        // The position is read before the frame runs, as the thief may be deleted in it; lastX
        // thus ends as its last known place.
        lastX = thief->GetPosition().x;
        Frames(1);
    }
    EXPECT_FALSE(IsListed(thiefAt));
    // The card may go one frame later than the thief.
    Frames(1);
    EXPECT_FALSE(IsListed(cardAt)) << "the card goes with it";
    // The edge at 20 plus 3 is 23; half a unit is allowed because lastX comes from before the
    // removing frame.
    EXPECT_GT(lastX, 20.0f + 3.0f - 0.5f) << "3 beyond the view's right edge";
}

TEST_F(CardBalloonTest, AHitOnTheCarrierPopsTheCardUpElsewhereItOnlyShivers) {
    CardBalloon* thief = Place(0.0f, 4.0f, {{"WAIT_TIME", "0"}});
    AddPlayer(qzVec3(-10.0f, 0.0f, 0.0f));
    ItemPickup* card = AddCard(qzVec3(6.0f, 0.0f, 0.0f));
    FramesUntil(thief, CardBalloon::kStateFlyToCard);
    HitInfo tap = Tap();
    thief->OnDamaged(tap);
    Frames(1);
    EXPECT_EQ(thief->GetState(), CardBalloon::kStateShivering);
    EXPECT_FLOAT_EQ(card->m_launchVelocity.y, 0.0f) << "not carried: nothing to drop";
    FramesUntil(thief, CardBalloon::kStateEscaping);
    ASSERT_EQ(thief->GetState(), CardBalloon::kStateEscaping) << "after the shiver it went for the card again";
    Frames(5);
    // A new hit is built so that the second blow starts from the same values as the first.
    tap = Tap();
    thief->OnDamaged(tap);
    Frames(1);
    EXPECT_EQ(card->GetState(), Pickup::kStateLaunched);
    EXPECT_EQ(card->m_pFollowTarget, nullptr);
    EXPECT_FLOAT_EQ(card->m_launchVelocity.y, 5.0f);
    // The tap was directed to the right, yet the card goes straight up.
    EXPECT_FLOAT_EQ(card->m_launchVelocity.x, 0.0f);
    EXPECT_EQ(thief->GetState(), CardBalloon::kStateShivering);
}

TEST_F(CardBalloonTest, ACardTakenByAnotherCarrierIsForgottenAndTheThiefPestersThePlayer) {
    CardBalloon* thief = Place(0.0f, 4.0f, {{"WAIT_TIME", "0"}});
    AddPlayer(qzVec3(-10.0f, 0.0f, 0.0f));
    // The card is 16 units away, which leaves time to take it from the thief while it is still
    // flying there.
    ItemPickup* card = AddCard(qzVec3(16.0f, 0.0f, 0.0f));
    FramesUntil(thief, CardBalloon::kStateFlyToCard);
    // The card becomes carried without the thief as its carrier, as if someone else had picked it
    // up.
    card->RequestState(Pickup::kStateCarried);
    Frames(2);
    EXPECT_EQ(thief->m_cardRef.Get(), nullptr);
    EXPECT_EQ(FramesUntil(thief, CardBalloon::kStatePestering, 120) < 120, true);
    // Read as soon as pestering begins, so this is the first waypoint. Offsets are measured from
    // the player, hence a negative x lies to the left of him, on the side away from the thief.
    const qzVec3 waypointOffset = thief->m_waypointOffset;
    EXPECT_LE(std::fabs(waypointOffset.x), 6.0f);
    EXPECT_LE(std::fabs(waypointOffset.y), 6.0f);
    EXPECT_FALSE(thief->m_farSide) << "the first waypoint lay beyond the player";
    EXPECT_LT(waypointOffset.x, 0.0f) << "beyond the player, who is left of the thief";
}

}  // namespace card_balloon_test
