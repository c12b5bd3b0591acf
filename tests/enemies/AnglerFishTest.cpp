/*
 * Takes a large fish through its whole course: hidden below its place, raised by a sprung chest,
 * following a scrolling camera, hovering, charging and dying. Place loads a new fish with the fake
 * chest it waits for, while PlaceBeaten loads one whose spawn point already holds the saved value
 * of a win. Force skips to a given state, so a test need not play through the earlier ones. The
 * fish, its chest and its scroller act on one another, and the tests check them from all three
 * sides. The save record is shared between tests, so TearDown resets the field that one of them
 * changes.
 */
#include "enemies/AnglerFish.h"

#include <gtest/gtest.h>

#include <vector>

#include "enemies/EnemyFixture.h"
#include "enemies/MiniAngler.h"
#include "fixture/qzChestBanks.h"
#include "fixture/qzDemoEnemyGymWriter.h"
#include "objects/CamAutoScroller.h"
#include "objects/Chest.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzSpawnPoint.h"

namespace angler_fish_test {

constexpr float kFishX = 0.0f, kFishY = 2.0f;

class AnglerFishTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        WriteBank(fixture::kDemoAnglerFishBank, fixture::DemoAnglerFishBank());
        WriteBank(fixture::kDemoRevealPoofBank, fixture::DemoRevealPoofBank());
        WriteBank(fixture::kDemoMiniAnglerBank, fixture::DemoMiniAnglerBank());
        // The chests need their own banks, since each level here holds a chest beside the fish.
        for (const auto& [path, recipe] : fixture::ChestBanks()) WriteBank(path.c_str(), recipe);
    }
    void TearDown() override {
        // The save manager is a singleton that outlives the test. Without this, the player type
        // set for the beaten fish would carry over into later tests.
        SaveManager::Get()->GetActiveRecord().uPlayerType = 0;
        EnemyFixture::TearDown();
    }
    // The fish hidden at its node with the fake chest "lure" it waits for at chestX (in view unless moved away).
    AnglerFish* Place(float chestX = 6.0f) {
        // The CHEST value has to match the node name given to the chest below, as this is how the
        // fish finds it.
        fixture::LevelNodeDesc fish = enemy_fixture::Node(OBJECTTYPE_ANGLER_FISH, kFishX, kFishY, {{"CHEST", "lure"}});
        fish.spawnKind = 3;
        fixture::LevelNodeDesc chest = enemy_fixture::Node(Chest::kObjectType, chestX, 0.0f, {{"FAKE", "1"}}, "lure");
        LoadLevel({fish, chest});
        Frames(1);
        return Objects<AnglerFish>(OBJECTTYPE_ANGLER_FISH).at(0);
    }
    // A fish beaten before (its point's saved value 1) that names "lure"; a fake chest named chestName at chestX.
    AnglerFish* PlaceBeaten(const char* chestName, float chestX) {
        fixture::LevelNodeDesc fish = enemy_fixture::Node(OBJECTTYPE_ANGLER_FISH, kFishX, kFishY, {{"CHEST", "lure"}});
        fixture::LevelNodeDesc chest = enemy_fixture::Node(Chest::kObjectType, chestX, 0.0f, {{"FAKE", "1"}}, chestName);
        LoadLevel({fish, chest});
        // The saved value has to be set after the level has made its points and before the first
        // frame builds the fish from them. Set any later, the fish would already have been built
        // as one not yet beaten.
        for (qzSpawnPoint* point : Points()) {
            if (point->m_objectType == OBJECTTYPE_ANGLER_FISH) point->m_objectValues[0] = 1.0f;
        }
        Frames(1);
        return Objects<AnglerFish>(OBJECTTYPE_ANGLER_FISH).at(0);
    }
    // Finds the chest through the name hash of its spawn point and skips chests without a point.
    // It returns null both before the chest has spawned and after it has gone, so callers must
    // check.
    Chest* Lure() const {
        for (Chest* chest : Objects<Chest>(Chest::kObjectType)) {
            if (chest->m_spawnPoint && chest->m_spawnPoint->m_nameHash == qzHashString("lure")) return chest;
        }
        return nullptr;
    }
    // Requests the state past the usual order and runs the one frame in which it is taken up. That
    // frame can also meet a condition for leaving the state, so such conditions must be set up
    // before the call.
    void Force(AnglerFish* fish, int32_t state) {
        fish->m_stateMachine.RequestState(state);
        Frames(1);
    }
    size_t Minis() const {
        size_t count = 0;
        // The cast yields null for any child of another type, so just the small fish add 1.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) { count += dynamic_cast<MiniAngler*>(child) ? 1 : 0; });
        return count;
    }
    static HitInfo Hit(int32_t kind, float directionX) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.attackKind = kind;
        hit.desc.direction = qzVec3(directionX, 0.0f, 0.0f);
        return hit;
    }
};

// The low two bits of the answer carry the result: 0x1 for a hit that lands, 0x2 for a blocked
// one, and neither when it is ignored.
TEST_F(AnglerFishTest, HitsAreBlockedUntilItHasHoveredThenTheBreakerIsTurnedByDirection) {
    AnglerFish* fish = Place();
    const HitInfo plain = Hit(1, 1.0f);
    EXPECT_EQ(fish->GetHitResponse(plain) & 0x3u, 0x2u) << "hidden";
    Chest* lure = Lure();
    ASSERT_NE(lure, nullptr);
    // Springs the chest by its flag instead of having a player open it.
    lure->m_sprung = true;
    Frames(2);
    ASSERT_EQ(fish->GetState(), AnglerFish::kStateRising);
    EXPECT_EQ(fish->GetHitResponse(plain), 0u) << "the first half second of the rise";
    // With the frames above this makes just over 30, more than the half second in which hits are
    // ignored, while the fish is still on its way up.
    Frames(30);
    EXPECT_EQ(fish->GetHitResponse(plain) & 0x3u, 0x2u) << "rising";
    fish->m_pScroller->m_velocity = qzVec3(5.0f, 0.0f, 0.0f);  // following ends once the scroll stops
    Force(fish, AnglerFish::kStateFollowing);
    EXPECT_EQ(fish->GetHitResponse(plain) & 0x3u, 0x2u) << "following";

    // Entering the hover clears m_guarded, and going back to following does not set it again. The
    // same hit that was blocked above therefore lands below.
    Force(fish, AnglerFish::kStateNormal);
    EXPECT_FALSE(fish->m_guarded);
    Force(fish, AnglerFish::kStateFollowing);
    EXPECT_EQ(fish->GetHitResponse(plain) & 0x3u, 0x1u) << "once hovered, it stays open";
    struct Row {
        int32_t kind;
        float directionX;
        bool facingLeft;
        uint32_t response;
    };
    // A kind 27 hit is blocked when it travels the way the fish faces, and gets 0x41 when it
    // travels against it. Facing right, 1 gives 0x2 while -1 and 0 give 0x41; facing left, the
    // signs swap. Kind 4 gets 0x42 even in the direction that blocks kind 27.
    const Row rows[] = {{27, 1.0f, false, 0x2u},  {27, -1.0f, false, 0x41u}, {27, 0.0f, false, 0x41u},
                        {27, -1.0f, true, 0x2u},  {27, 1.0f, true, 0x41u},   {4, 1.0f, false, 0x42u}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.kind << " " << row.directionX << " " << row.facingLeft);
        // One fish serves all rows and keeps its facing from the row before, so it is flipped only
        // when the row wants the other side.
        if (row.facingLeft != fish->IsFacingLeft()) fish->FlipFacing();
        // The mask keeps the bits 0x1, 0x2 and 0x40 and leaves any others out of the comparison.
        EXPECT_EQ(fish->GetHitResponse(Hit(row.kind, row.directionX)) & 0x43u, row.response);
    }
}

TEST_F(AnglerFishTest, TheSprungChestRaisesTheFishFromBelowAndStartsTheScroll) {
    AnglerFish* fish = Place();
    CamAutoScroller* scroller = fish->m_pScroller;
    ASSERT_NE(scroller, nullptr);
    EXPECT_FLOAT_EQ(scroller->m_velocity.x, 0.0f) << "the camera holds still";
    // It hides 16 units straight below its home, which puts it at y -14 for a node at y 2.
    EXPECT_NEAR(fish->GetPosition().y, fish->m_homePos.y - 16.0f, 1e-4f);
    Frames(30);
    EXPECT_EQ(fish->GetState(), AnglerFish::kStateHidden) << "the chest is not sprung";
    Lure()->m_sprung = true;
    Frames(2);
    ASSERT_EQ(fish->GetState(), AnglerFish::kStateRising);
    Frames(2);
    EXPECT_EQ(Lure(), nullptr) << "the lure's chest goes as the fish rises";
    // Together with the frames above this passes 120 frames, the two seconds after which the
    // scroller starts to move.
    Frames(120);
    EXPECT_FLOAT_EQ(scroller->m_velocity.x, 5.0f) << "two seconds in, the scroll starts";
    Frames(60);
    EXPECT_EQ(fish->GetState(), AnglerFish::kStateFollowing);
    EXPECT_NEAR(fish->GetPosition().y, fish->m_homePos.y, 1e-3f);
    EXPECT_NEAR(fish->GetPosition().x, fish->m_homePos.x, 1.0f) << "within the rise shake";
}

TEST_F(AnglerFishTest, ALureChestRemovedFirstIsLookedUpAgainAndNeverTouched) {
    AnglerFish* fish = Place();
    Frames(2);
    Chest* lure = Lure();
    ASSERT_NE(lure, nullptr);
    // The fish must already hold this chest, or the null check after the kill would prove nothing.
    ASSERT_EQ(fish->m_chestEntity.Get(), lure);
    lure->Kill();
    // The kill takes effect in the frame run here, after which the chest is neither listed nor
    // reachable through the fish's handle.
    Frames(1);
    ASSERT_EQ(Lure(), nullptr);
    EXPECT_EQ(fish->m_chestEntity.Get(), nullptr);
    Frames(30);
    EXPECT_EQ(fish->GetState(), AnglerFish::kStateHidden) << "no chest to spring";
}

TEST_F(AnglerFishTest, ThreeTongueFlicksComeBetweenChargesAndEachSpitsOneSmallFish) {
    AnglerFish* fish = Place();
    Force(fish, AnglerFish::kStateNormal);
    std::vector<int32_t> states = {fish->GetState()};
    std::vector<size_t> minisAtFlickEnd;
    // Records changes of state until eleven have been seen, or gives up after 1200 frames, which
    // is 20 seconds.
    for (int frame = 0; frame < 1200 && states.size() < 11; ++frame) {
        Frames(1);
        // The small fish swim off and puff away once out of view: they are held at the angler to be counted.
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* mini = dynamic_cast<MiniAngler*>(child)) mini->SetPosition(fish->GetPosition());
        });
        if (fish->GetState() == states.back()) continue;
        // This has to come before the new state is appended, while states.back() is still the
        // state just left. The count is thus taken in the frame that ends each flick.
        if (states.back() == AnglerFish::kStateTongueFlick) minisAtFlickEnd.push_back(Minis());
        states.push_back(fish->GetState());
    }
    // State 1 is the hover and 20 the tongue flick. After the third flick the charge runs through
    // 21, 22 and 23 and then returns to the hover.
    const std::vector<int32_t> expected = {1, 20, 1, 20, 1, 20, 1, 21, 22, 23, 1};
    EXPECT_EQ(states, expected);
    // The count is back at zero, so the next charge again has to wait for three flicks.
    EXPECT_EQ(fish->m_flickCount, 0);
    EXPECT_TRUE(fish->IsFacingLeft()) << "it turns after the charge";
    // The spitting frame lasts several updates: it spits once as it is entered.
    EXPECT_EQ(minisAtFlickEnd, (std::vector<size_t>{1, 2, 3}));
}

TEST_F(AnglerFishTest, ABiteSlowsTheScrollToAQuarterAndBackOnlyWhileFollowing) {
    AnglerFish* fish = Place();
    Force(fish, AnglerFish::kStateNormal);
    // A landed attack sets the timer to 2 seconds. It counts down while the fish follows, so half
    // a second of hovering leaves it untouched.
    fish->OnAttackLanded(nullptr, 0);
    Frames(30);
    EXPECT_FLOAT_EQ(fish->m_biteTimer, 2.0f) << "hovering: the timer waits";

    CamAutoScroller* scroller = fish->m_pScroller;
    scroller->m_velocity = qzVec3(5.0f, 0.0f, 0.0f);  // following ends once the scroll stops
    Force(fish, AnglerFish::kStateFollowing);
    std::vector<float> velocity;
    for (int frame = 0; frame < 150; ++frame) {
        // Following may be broken by a spawn flick, which is accepted as well. Any other state
        // ends the sampling early, and the size check below then reports it.
        if (fish->GetState() != AnglerFish::kStateFollowing && fish->GetState() != AnglerFish::kStateSpawnFlick) break;
        Frames(1);
        velocity.push_back(scroller->m_velocity.x);
    }
    ASSERT_EQ(velocity.size(), 150u);
    // Entry i is taken after i + 1 frames, so 25 is at about 0.43 s, 50 at 0.85 s, 100 at 1.68 s
    // and 110 at 1.85 s. The speed falls between 0.5 and 0.75 s to a quarter of 5, which is 1.25,
    // and climbs again from about 1.75 s.
    EXPECT_FLOAT_EQ(velocity[25], 5.0f) << "full for half a second";
    EXPECT_FLOAT_EQ(velocity[50], 1.25f) << "down within a quarter";
    EXPECT_FLOAT_EQ(velocity[100], 1.25f);
    EXPECT_GT(velocity[110], 1.25f) << "back in the last quarter";
    EXPECT_GT(velocity[149], 4.5f);
    EXPECT_FLOAT_EQ(fish->m_biteTimer, 0.0f);
}

TEST_F(AnglerFishTest, ABeatenFishWaitsForItsChestToSpawnThenPutsItBackAndGoes) {
    // The chest's point at x 100 is far out of view, so the chest does not spawn and the fish has
    // nothing to replace yet.
    AnglerFish* fish = PlaceBeaten("lure", 100.0f);
    EXPECT_TRUE(fish->m_dormant);
    EXPECT_EQ(fish->m_pScroller, nullptr);
    Frames(3);
    EXPECT_TRUE(IsListed(fish)) << "the chest's point has not spawned";
    EXPECT_TRUE(Objects<Chest>(Chest::kObjectType).empty());
    // Moving the camera there lets the chest's point spawn, which is what the dormant fish waits
    // for.
    PlaceCamera(qzVec3(100.0f, 0.0f, 0.0f));
    Frames(3);
    EXPECT_FALSE(IsListed(fish));
    const std::vector<Chest*> chests = Objects<Chest>(Chest::kObjectType);
    // Exactly one chest means that the fake one was replaced, not joined by a second.
    ASSERT_EQ(chests.size(), 1u);
    EXPECT_EQ(chests[0]->m_spawnPoint->m_objectType, OBJECTTYPE_ANGLER_FISH) << "built from the fish's record";
    EXPECT_TRUE(chests[0]->m_released);
    EXPECT_NEAR(chests[0]->GetPosition().x, 100.0f, 0.1f);
}

TEST_F(AnglerFishTest, ABeatenFishOfTheLateHeroesRemovesTheFakeChestAndKeepsTheLeftWall) {
    // Has to be set before the level is placed, because the fish is built in the first frame run
    // by PlaceBeaten.
    SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_VOROZER;
    // The chest is called "fakechest" although the fish's key names "lure", so it has to be
    // removed without the help of that key.
    AnglerFish* fish = PlaceBeaten("fakechest", 6.0f);
    EXPECT_EQ(fish->m_pAnim, nullptr) << "a beaten fish builds no sprite";
    Frames(5);
    // Unlike the beaten fish in the test above, this one stays in the level in a state of its own
    // and is not dormant.
    ASSERT_TRUE(IsListed(fish));
    EXPECT_EQ(fish->GetState(), AnglerFish::kStateBeaten);
    EXPECT_FALSE(fish->m_dormant);
    EXPECT_NE(static_cast<tqEnv*>(m_env.get())->m_pWallLeft, nullptr);
    EXPECT_TRUE(Objects<Chest>(Chest::kObjectType).empty()) << "the fake chest is gone";
}

TEST_F(AnglerFishTest, AtTheEndOfItsDeathFlashItMarksItsPointAndThrowsTheChest) {
    AnglerFish* fish = Place();
    // The point is kept in a local because the fish is gone by the time the point is checked.
    qzSpawnPoint* point = fish->m_spawnPoint;
    Force(fish, AnglerFish::kStateNormal);
    Force(fish, Enemy::kStateDying);
    EXPECT_TRUE(fish->m_pScroller->m_hold);
    // With the frame run by Force this is about one second into the 2.5 s flash, so neither the
    // point nor the fish may have changed. The 120 frames further down bring it to about three
    // seconds, past the end.
    Frames(60);
    EXPECT_TRUE(IsListed(fish)) << "the flash lasts 2.5 s";
    EXPECT_EQ(point->m_objectValues[0], 0.0f);
    Frames(120);
    EXPECT_FALSE(IsListed(fish));
    EXPECT_EQ(point->m_objectValues[0], 1.0f);
    EXPECT_EQ(point->m_gameFlag, 1);
    bool thrown = false;
    // The fake chest may be listed too, so the search looks for a released chest that belongs to
    // the fish's own point.
    for (Chest* chest : Objects<Chest>(Chest::kObjectType)) thrown = thrown || (chest->m_spawnPoint == point && chest->m_released);
    EXPECT_TRUE(thrown);
}

}  // namespace angler_fish_test
