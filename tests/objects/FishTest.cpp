/*
 * Checks how a fishing spot's level keys and the hero in the save choose a catch, what object that
 * catch becomes, and how it behaves while rising, hanging, resting or being collected. Tests
 * create a Spot from key texts, let ParseCatchKind pick the kind and hand it to SpawnCatch,
 * usually through Catch, then advance frames with Run. The active save record is shared state:
 * hero type, relic bits, chalice contents and the count of fished spots must be set before the
 * call that reads them. A catch also writes back to its spot, so a test that reuses a spot sets
 * m_gameFlag to 1 again.
 */
#include "objects/Fish.h"

#include <gtest/gtest.h>

#include "enemies/LavaFish.h"
#include "objects/FishingFixture.h"
#include "objects/HookComponent.h"
#include "objects/ItemPickup.h"
#include "objects/TreasurePickup.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "support/qzUnlockWatch.h"

namespace fish_test {
using fishing_fixture::FishingFixture;
using fishing_fixture::Keys;
using fishing_fixture::Spot;

class FishTest : public FishingFixture {
protected:
    // Spawns without a hook, with the second position 6 above the first. The kind is passed on as
    // given and not read from the spot, so a test can pair a spot with any kind or pass no spot at
    // all.
    qzEntity* Catch(qzSpawnPoint* spot, int32_t kind, const qzVec3& at = qzVec3(0.0f, 0.0f, 0.0f)) {
        return Fish::SpawnCatch(m_env.get(), spot, at, at + qzVec3(0.0f, 6.0f, 0.0f), 1.0f, nullptr, kind, 0);
    }
};

TEST_F(FishTest, SongWinsOverEveryKeyAndHealthPotionIsGoldenOutsideTheAlchemistsCampaign) {
    // The rows fix the order of precedence. SONG counts by its presence, even with an empty text.
    // PLQ_FISH replaces FISH for hero 1 only, and a name it does not know falls back to FISH.
    // Names are case-sensitive, so "Large" gives no catch.
    const struct {
        Keys keys;
        uint32_t hero;
        int32_t kind;
    } cases[] = {
        {{{"FISH", "large"}, {"SONG", "1"}, {"PLQ_FISH", "trash"}}, 1, Fish::kCatch_SongScroll},
        {{{"FISH", "large"}, {"SONG", ""}}, 0, Fish::kCatch_SongScroll},
        {{{"FISH", "healthPotion"}}, 0, Fish::kCatch_Golden},
        {{{"FISH", "healthPotion"}}, 1, Fish::kCatch_HealthPotion},
        {{{"FISH", "large"}, {"PLQ_FISH", "trash"}}, 1, Fish::kCatch_Trash},
        {{{"FISH", "large"}, {"PLQ_FISH", "trash"}}, 0, Fish::kCatch_Large},
        {{{"FISH", "large"}, {"PLQ_FISH", "nothing"}}, 1, Fish::kCatch_Large},
        {{{"FISH", "Large"}}, 0, Fish::kCatch_None},
        {{}, 0, Fish::kCatch_None},
    };
    for (const auto& c : cases) {
        // The same keys can give different kinds for the two heroes, so the hero type has to be in
        // the save before the keys are parsed.
        Save().uPlayerType = c.hero;
        Spot& spot = NewSpot(c.keys);
        EXPECT_EQ(Fish::ParseCatchKind(&spot.point), c.kind) << "hero " << c.hero << ", " << c.keys.size() << " keys";
    }
}

TEST_F(FishTest, AHealthPotionSpotGivesTheArmouredHeroAGoldenFishAndTheAlchemistAPotion) {
    Spot& spot = NewSpot(Keys{{"FISH", "healthPotion"}});
    Save().uPlayerType = 0;
    qzEntity* golden = Catch(&spot.point, Fish::ParseCatchKind(&spot.point));
    ASSERT_EQ(std::string(static_cast<LevelObject*>(golden)->GetClassName()), "Fish");
    EXPECT_EQ(static_cast<Fish*>(golden)->m_kind, Fish::kCatch_Golden);
    EXPECT_EQ(static_cast<Fish*>(golden)->m_collectSound, 287);

    Save().uPlayerType = 1;
    // The first catch cleared the flag. Setting it to 1 lets the second catch start from a spot
    // that has not been fished out.
    spot.point.m_gameFlag = 1;
    qzEntity* potion = Catch(&spot.point, Fish::ParseCatchKind(&spot.point));
    // The type is checked before the unchecked cast below reads m_itemType, since this same spot
    // gave a Fish a moment ago.
    ASSERT_NE(dynamic_cast<ItemPickup*>(potion), nullptr);
    EXPECT_EQ(static_cast<ItemPickup*>(potion)->m_itemType, 62);
}

TEST_F(FishTest, EachKindComesUpAsItsObject) {
    // An item of 0 marks kinds that do not become an ItemPickup, so the loop skips the item check
    // for them.
    const struct {
        int32_t kind;
        const char* className;
        int32_t item;
    } cases[] = {
        {Fish::kCatch_Small, "Fish", 0},          {Fish::kCatch_Trash, "Fish", 0},
        {Fish::kCatch_Diamond, "TreasurePickup", 0}, {Fish::kCatch_Lava, "LavaFish", 0},
        {Fish::kCatch_MagicLarge, "ItemPickup", 5},  {Fish::kCatch_SongScroll, "ItemPickup", 29},
        {Fish::kCatch_PlagueCoin, "ItemPickup", 58},
    };
    for (const auto& c : cases) {
        qzEntity* caught = Catch(nullptr, c.kind);
        ASSERT_NE(caught, nullptr) << c.kind;
        EXPECT_EQ(std::string(static_cast<LevelObject*>(caught)->GetClassName()), c.className) << c.kind;
        // SpawnCatch attaches the object to the root itself, whereas a Fish made with new has to
        // be added by the test.
        EXPECT_EQ(caught->GetParent(), m_env->GetRootEntity());
        if (c.item) {
            EXPECT_EQ(static_cast<ItemPickup*>(caught)->m_itemType, c.item) << c.kind;
        }
        if (c.kind == Fish::kCatch_Diamond) {
            EXPECT_EQ(static_cast<TreasurePickup*>(caught)->m_kind, 5);
        }
    }
}

TEST_F(FishTest, ACatchOnAHookHangsThereAndPickupsMeetNothingWhileTheyHang) {
    // A plain LevelObject stands in for the fishing line. Its sensor is the hook, and the catches
    // must report this object as their line.
    auto* line = new LevelObject("Line", m_env.get(), nullptr, qzVec3(0.0f, 5.0f, 0.0f));
    line->m_objectType = 189;
    qzPhysicsComponent* hook = qzPhysicsUtils::CreateSensorBox(m_env->m_physicsWorld, qzVec3(0.0f, 5.0f, 0.0f),
                                                               qzVec3(0.2f, 0.2f, 0.0f), line);
    hook->SetFilter(0x2000, 0);
    line->AddComponent(hook, true);
    qzEntity::AddChild(m_env->GetRootEntity(), line);
    // The catches get zero positions and no spot, so a height of 5 afterwards can only come from
    // the hook. The direction of -1 for this fish is what m_faceLeft checks; the other two get 1.
    auto* fish = static_cast<Pickup*>(
        Fish::SpawnCatch(m_env.get(), nullptr, qzVec3(), qzVec3(), -1.0f, hook, Fish::kCatch_Medium, 0));
    auto* jar = static_cast<Pickup*>(
        Fish::SpawnCatch(m_env.get(), nullptr, qzVec3(), qzVec3(), 1.0f, hook, Fish::kCatch_MagicSmall, 0));
    auto* lavaFish = static_cast<LavaFish*>(
        Fish::SpawnCatch(m_env.get(), nullptr, qzVec3(), qzVec3(), 1.0f, hook, Fish::kCatch_Lava, 0));
    Run(3);
    for (Pickup* pickup : {fish, jar}) {
        EXPECT_EQ(pickup->GetState(), Pickup::kStateHooked);
        EXPECT_EQ(pickup->m_pHook->GetLine(), line);
        EXPECT_NEAR(pickup->GetPosition().y, 5.0f, 1e-4f);
    }
    EXPECT_TRUE(fish->m_pHook->m_faceLeft);
    EXPECT_EQ(jar->m_pPhysics->GetMaskBits(), 0u) << "an item catch meets nothing while it hangs";
    // The lava fish has its own hooked state, so it is checked apart from the two pickups in the
    // loop.
    EXPECT_EQ(lavaFish->GetState(), LavaFish::kStateHooked);
    EXPECT_EQ(lavaFish->m_pHook->GetLine(), line);
}

TEST_F(FishTest, TrashIsNeverCollectedAndVanishesOneSecondAfterLanding) {
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    auto* trash = new Fish(m_env.get(), Fish::kCatch_Trash, qzVec3(0.0f, 2.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), trash);
    EXPECT_FALSE(trash->m_pPhysics->GetMaskBits() & Pickup::kPlayerCategory) << "players pass through it";
    EXPECT_FALSE(trash->OnCollected(nullptr));
    int landed = -1, gone = -1;
    // Records the first frame at rest and the first frame gone. The loop ends as soon as the trash
    // is gone, so its pointer is not used in later frames.
    for (int frame = 1; frame <= 300 && gone < 0; ++frame) {
        Run(1);
        if (landed < 0 && trash->GetState() == Pickup::kStateRest) landed = frame;
        if (trash->GetState() == Pickup::kStateGone) gone = frame;
    }
    ASSERT_GT(landed, 0);
    EXPECT_NEAR(gone - landed, 60, 2) << "1 s after landing";
}

// Out of water a resting fish leaps away at a landing once 6 s have passed; one that never lands goes at 12 s.
TEST_F(FishTest, ARestingFishLeapsAwayFromTheGroundAfterSixSecondsAndAtTwelveWithoutLanding) {
    AddFloor(qzVec3(0.0f, -1.0f, 0.0f), qzVec3(20.0f, 0.5f, 1.0f));
    auto* grounded = new Fish(m_env.get(), Fish::kCatch_Small, qzVec3(0.0f, 2.0f, 0.0f));
    // Starts far to the side of the floor and so never lands. The rest state is requested by hand
    // because there is no landing to bring it about.
    auto* aloft = new Fish(m_env.get(), Fish::kCatch_Small, qzVec3(60.0f, 2.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), grounded);
    qzEntity::AddChild(m_env->GetRootEntity(), aloft);
    aloft->RequestState(Pickup::kStateRest);
    int rested = -1, leapt = -1, aloftLeapt = -1;
    // The extreme start values make sure that the first sample replaces them.
    float groundY = 1e9f, peakY = -1e9f, leapY = 0.0f;
    // 900 frames are 15 s, which leaves room beyond the 12 s limit. The loop ends early once both
    // fish have leapt.
    for (int frame = 1; frame <= 900 && (leapt < 0 || aloftLeapt < 0); ++frame) {
        Run(1);
        const float y = grounded->GetPosition().y;
        if (rested < 0 && grounded->GetState() == Pickup::kStateRest) rested = frame;
        if (rested > 0 && leapt < 0) {
            groundY = std::fmin(groundY, y);
            // Heights before frame 121 are left out so that the initial drop from y = 2 cannot
            // pass for a hop.
            if (frame > 120) peakY = std::fmax(peakY, y);
        }
        if (leapt < 0 && grounded->GetState() == Fish::kStateLeaping) {
            leapt = frame;
            leapY = y;
        }
        if (aloftLeapt < 0 && aloft->GetState() == Fish::kStateLeaping) aloftLeapt = frame;
    }
    ASSERT_GT(rested, 0);
    ASSERT_GT(leapt, 0);
    // Only a lower bound, 358 frames: after 6 s the fish still has to wait for its next landing,
    // and that depends on the hop it is in.
    EXPECT_GE(leapt - rested, 6 * 60 - 2);
    ASSERT_GT(peakY - groundY, 1.0f) << "it hops while it rests";
    EXPECT_LT(leapY - groundY, 0.5f) << "the leap starts from the ground, not from the top of a hop";
    // Counted from frame 0, since the rest state was requested before the first frame: 12 * 60 =
    // 720.
    EXPECT_NEAR(aloftLeapt, 12 * 60, 3) << "a fish that never lands leaves at 12 s";
}

TEST_F(FishTest, FishRewardsByKind) {
    const struct {
        int32_t kind;
        bool collected;
    } cases[] = {{Fish::kCatch_IchorHealthMagic, false}, {Fish::kCatch_IchorCelerity, false},
                 {Fish::kCatch_Trash, false},            {Fish::kCatch_Diamond, true},
                 {Fish::kCatch_None, true}};
    for (const auto& c : cases) {
        // Built directly on the stack, so even the diamond kind is a Fish here, although
        // SpawnCatch would make a TreasurePickup of it.
        Fish fish(m_env.get(), c.kind, qzVec3());
        EXPECT_EQ(fish.OnCollected(nullptr), c.collected) << c.kind;
    }
}

TEST_F(FishTest, AnIchorCaughtWithoutAnEmptyChaliceRestoresTheSpotsCatch) {
    Spot& spot = NewSpot(Keys{{"FISH", "ichorCelerity"}});
    // Bits 11 and 12 stand for the two chalices and a content of 0 means empty. In the second row
    // slot 1 holds 0, but bit 12 is not set, so that slot does not count as an empty chalice. Only
    // the last row owns a chalice that can be filled.
    const struct {
        uint32_t relics;
        uint32_t contents[2];
        bool restored;
    } cases[] = {{0u, {0, 0}, true}, {1u << 11, {2, 0}, true}, {(1u << 11) | (1u << 12), {1, 3}, true},
                 {(1u << 11) | (1u << 12), {1, 0}, false}};
    for (const auto& c : cases) {
        // Overwrites the whole field, keeping just the rod and the row's relics, so nothing
        // carries over from the row before.
        Save().uSubWeaponCollected = (1u << 9) | c.relics;
        Save().rChaliceContents[0] = c.contents[0];
        Save().rChaliceContents[1] = c.contents[1];
        spot.point.m_gameFlag = 1;
        auto* ichor = static_cast<Fish*>(Catch(&spot.point, Fish::kCatch_IchorCelerity));
        EXPECT_EQ(spot.point.m_gameFlag, 0) << "fished out";
        // Nobody collects the ichor; the test waits up to 240 frames, 4 s, for it to leap. The
        // spot's flag is only compared after that, because a restored catch sets it back to 1.
        for (int frame = 0; frame < 240 && ichor->GetState() != Fish::kStateLeaping; ++frame) Run(1);
        ASSERT_EQ(ichor->GetState(), Fish::kStateLeaping) << "the talk ends and the ichor leaps away";
        EXPECT_EQ(spot.point.m_gameFlag, c.restored ? 1 : 0) << "relics " << c.relics;
        EXPECT_EQ(ichor->m_fillChalice, !c.restored);
        if (!c.restored) {
            EXPECT_EQ(Save().rChaliceContents[1], 3u) << "the empty chalice holds celerity";
        }
        // Removes the ichor and runs a frame so that the next row starts without it.
        ichor->Kill();
        Run(1);
    }
}

TEST_F(FishTest, TheFifthFirstTimeCatchUnlocksTheAchievementOnceAndTheCounterStopsAt255) {
    qzUnlockWatch unlocks(8);
    Save().uFishingSpotsFished = 0;
    // Catches are given the address of a spot's point, and the point refers to the spot's own
    // property list. Separate allocations keep both in place while the vector grows.
    std::vector<std::unique_ptr<Spot>> spots;
    for (int i = 0; i < 7; ++i) spots.push_back(std::make_unique<Spot>(Keys{{"FISH", "small"}}));
    spots[2]->point.m_objectCount = 2;  // touched twice: no first-time catch
    // Spot 2 does not count, so after i = 4 the spots 0, 1, 3 and 4 make four. The fifth comes at
    // i = 5 and unlocks, and i = 6 raises the counter to 6 without a second unlock.
    for (int i = 0; i < 7; ++i) {
        Catch(&spots[i]->point, Fish::kCatch_Small);
        if (i == 4) {
            EXPECT_TRUE(qzUnlockWatch::Unlocked().empty()) << "four first-time catches so far";
        }
    }
    EXPECT_EQ(Save().uFishingSpotsFished, 6u);
    ASSERT_EQ(qzUnlockWatch::Unlocked().size(), 1u);
    EXPECT_EQ(qzUnlockWatch::Unlocked()[0], 2u);

    // Starts one below the cap: the first catch brings the counter to 255 and the second leaves it
    // there.
    Save().uFishingSpotsFished = 254;
    Spot& more = NewSpot(Keys{{"FISH", "small"}});
    Catch(&more.point, Fish::kCatch_Small);
    more.point.m_gameFlag = 1;
    Catch(&more.point, Fish::kCatch_Small);
    EXPECT_EQ(Save().uFishingSpotsFished, 255u);
}

TEST_F(FishTest, AHealthFishConsumesItsNodeAndOtherCatchesClearTheRespawnByte) {
    Spot& health = NewSpot(Keys{{"FISH", "health"}});
    // Set to spawned first, so that the change to gone can only come from the catch.
    health.point.m_record.m_state = kSpawnState_Spawned;
    Catch(&health.point, Fish::kCatch_Health);
    EXPECT_EQ(health.point.m_record.m_state, uint32_t(kSpawnState_Gone));
    EXPECT_EQ(health.point.m_record.m_kind, 13u);
    EXPECT_EQ(health.point.m_entity, nullptr);
    Spot& small = NewSpot(Keys{{"FISH", "small"}});
    Catch(&small.point, Fish::kCatch_Small);
    EXPECT_EQ(small.point.m_gameFlag, 0);
}

TEST_F(FishTest, HeightAndHangShapeTheRiseFromTheSpot) {
    Spot& spot = NewSpot(Keys{{"FISH", "small"}, {"HEIGHT", "3"}, {"HANG", "0.5"}}, qzVec3(10.0f, 4.0f, 0.0f));
    // The start of y = -20 is far from the node, so the x of 9.2 shows that the node's position is
    // used instead: 10 - 0.8.
    auto* fish = static_cast<Fish*>(
        Fish::SpawnCatch(m_env.get(), &spot.point, qzVec3(0.0f, -20.0f, 0.0f), qzVec3(), 1.0f, nullptr, 0, 0));
    EXPECT_NEAR(fish->GetPosition().x, 9.2f, 1e-4f) << "placed at the node, 0.8 left";
    // HEIGHT counts in steps of 1.6, so 3 adds 4.8 and the target is 4 - 0.8 - 2 + 4.8 = 6.
    EXPECT_NEAR(fish->m_riseTargetY, 4.0f - 0.8f - 2.0f + 3.0f * 1.6f, 1e-4f);
    EXPECT_FLOAT_EQ(fish->m_riseDelay, 0.5f);
    EXPECT_FLOAT_EQ(fish->m_launchVelocity.x, 0.0f) << "a hang above 0 rises straight";
    EXPECT_FLOAT_EQ(fish->m_launchVelocity.y, 32.0f);
}

}  // namespace fish_test
