/*
 * Builds a catapult from a level node in a chosen game state and follows it from idle through
 * loading and firing to the stage switch it asks for. Where it sends the heroes depends on values
 * held outside the stage: the current game state, the save slot's player type and flag words, and
 * the session's arrival value. These have to be set before Build, which makes a new stage and runs
 * one update. LoadHero then provides the touch that starts a launch, and the FramesUntil helpers
 * measure how long each phase lasts.
 */
#include "objects/CatapultWarp.h"

#include <gtest/gtest.h>

#include "fixture/qzTownGateBanks.h"
#include "objects/HeroStageFixture.h"
#include "objects/Stander.h"
#include "save/SaveSlotFields.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzLevel.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"
#include "support/qzStateRequest.h"

namespace catapult_warp_test {

const qzVec3 kNode(10.0f, 5.0f, 0.0f);
// The states asked of a flung hero. 56 is expected in the row with hero type 1 and 53 in the
// others.
constexpr int32_t kFlungFar = 53, kFlungAlchemist = 56;

class CatapultWarpTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kCatapultBank, fixture::CatapultRecipe());
        // Without these flags a catapult in the village or at the armorer's removes itself, so
        // they are the default for every test here. The one test about the flags overwrites them.
        SaveSlotFields::StoryFlags(Slot()) = CatapultWarp::kTownsOpen;
    }
    void TearDown() override {
        // The pending switch is static and outlives the stage. Left in place, it would still be
        // pending when the next test starts.
        DropStateRequest();
        HeroStageFixture::TearDown();
    }
    static SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }
    // The catapult a node at kNode builds in the game state, or null when it removed itself.
    CatapultWarp* Build(int32_t gameState, bool scholar = false, float scaleX = 1.0f,
                        std::vector<fixture::LevelLayerDesc> layers = {}) {
        DropStateRequest();
        // Set before the stage is built, because the catapult already decides during its first
        // update whether it may stand here.
        qzWorldManager::s_currentState = gameState;
        fixture::LevelDesc level;
        level.layers = std::move(layers);
        std::vector<fixture::LevelPropertyDesc> keys;
        if (scholar) keys.push_back({"SCHOLAR", "1"});
        // Units become level pixels with y turned over, so (10, 5) is placed at (100, -50).
        level.spawnNodes.push_back(Node(OBJECTTYPE_CATAPULT_WARP, kNode.x * 10.0f, -kNode.y * 10.0f, keys, 3));
        level.spawnNodes.back().scaleX = scaleX;
        BuildStage(level, kNode);
        m_env->m_culling = 0;
        Step();
        const std::vector<CatapultWarp*> found = Objects<CatapultWarp>(OBJECTTYPE_CATAPULT_WARP);
        // Any count other than one gives null, so a catapult built twice fails the test just like
        // a missing one.
        return found.size() == 1 ? found[0] : nullptr;
    }
    // A hero standing in the basket: its box lands on the floor, and the hero's ground record is the floor.
    player_test::TestPlayer* LoadHero(CatapultWarp* catapult) {
        const qzVec3 floor = catapult->m_platform->GetPosition();
        // The platform's position is its centre, so half its height is added to get the surface on
        // which things stand.
        const float top = floor.y + catapult->m_platform->GetHalfExtents().y;
        // This object's box falls the last bit onto the floor and makes the contact. The hero
        // itself is only recorded as standing there, which is what gets it bound and flung.
        qzEntity::AddChild(m_env->GetRootEntity(),
                           new stage_object_test::Stander(m_env.get(), qzVec3(floor.x, top + 0.81f, 0.0f)));
        player_test::TestPlayer* hero = AddHero(qzVec3(floor.x, top + 2.0f, 0.0f));
        hero->m_groundComp = catapult->m_platform;
        return hero;
    }
    // Frames until the catapult leaves its state, at most max.
    int FramesUntilLeaving(CatapultWarp* catapult, int max) {
        const int32_t state = catapult->GetState();
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            if (catapult->GetState() != state) return frame;
        }
        return -1;
    }
    // A switch already pending would be reported as frame 1, which is why Build drops old requests
    // first.
    int FramesUntilSwitch(int max) {
        for (int frame = 1; frame <= max; ++frame) {
            Step();
            if (qzWorldManager::IsStatePending()) return frame;
        }
        return -1;
    }
};

TEST_F(CatapultWarpTest, AHeroInTheBasketIsFlungAndTheOtherTownFollows1Point2SecondsAfterFiring) {
    // An arrival of 0 in a row means that the catapult sets no value of its own, and the check at
    // the end then expects the 1 left by the fling.
    const struct {
        int32_t from;
        uint32_t heroType;
        int32_t to;
        int32_t arrival;
        int32_t flung;
    } rows[] = {
        {GAMESTATE_VILLAGE, 0, GAMESTATE_ARMORER, 0, kFlungFar},
        {GAMESTATE_ARMORER, 0, GAMESTATE_VILLAGE, 0, kFlungFar},
        {GAMESTATE_CATAPULT, 1, GAMESTATE_ARMORER, CatapultWarp::kCatapultArrival, kFlungAlchemist},
        {GAMESTATE_CATAPULT, 0, GAMESTATE_VILLAGE, 0, kFlungFar},
        {GAMESTATE_PLAINS, 0, GAMESTATE_VILLAGE, 0, kFlungFar},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "from " << row.from << ", hero type " << row.heroType);
        Slot().uPlayerType = row.heroType;
        SessionManager::Get()->m_arrivalValue = 0;
        // The sound counts below are exact, so each row has to start from none.
        m_sounds->Clear();
        CatapultWarp* catapult = Build(row.from);
        ASSERT_NE(catapult, nullptr);
        EXPECT_EQ(catapult->m_platform->GetCategoryBits(), CatapultWarp::kPlatformCategory);
        player_test::TestPlayer* hero = LoadHero(catapult);
        const int loaded = FramesUntilLeaving(catapult, 30);
        ASSERT_GT(loaded, 0) << "the hero's touch loads it";
        ASSERT_EQ(catapult->GetState(), CatapultWarp::kState_Loading);
        EXPECT_EQ(Plays(CatapultWarp::kSoundLoad), 1);
        EXPECT_EQ(hero->m_pContactObject, catapult) << "bound in the basket";
        EXPECT_EQ(hero->m_inputEnabled, 0);
        // 0.43 seconds is 25.8 updates, which rounds to 26.
        EXPECT_NEAR(FramesUntilLeaving(catapult, 60), 26, 1) << "0.43 s of loading";
        ASSERT_EQ(catapult->GetState(), CatapultWarp::kState_Firing);
        EXPECT_EQ(Plays(CatapultWarp::kSoundFire), 1);
        EXPECT_EQ(hero->m_stateMachine.m_requestedState, row.flung);
        // The floor loses its category on firing, so it no longer holds what it is about to throw.
        EXPECT_EQ(catapult->m_platform->GetCategoryBits(), 0u) << "the basket lets go";
        // 1.2 seconds after firing is 72 updates.
        EXPECT_NEAR(FramesUntilSwitch(100), 72, 1);
        EXPECT_EQ(qzWorldManager::s_pendingState, row.to);
        EXPECT_EQ(SessionManager::Get()->m_arrivalValue, row.arrival == 0 ? 1 : row.arrival)
            << "a fling marks the arrival as 1 unless the catapult says 5";
        // The next row builds a new stage and must not start with this row's hero.
        m_heroes.clear();
    }
}

TEST_F(CatapultWarpTest, ABrokenScholarCatapultWaitsForItsRepairThenFliesItsFixedRoute) {
    Slot().uPlayerType = 0;
    CatapultWarp* catapult = Build(GAMESTATE_VILLAGE, true);
    ASSERT_NE(catapult, nullptr);
    EXPECT_TRUE(catapult->IsBroken());
    EXPECT_TRUE(catapult->m_anim->IsSequence("broken"));
    EXPECT_EQ(catapult->m_platform->GetCategoryBits(), 0u);
    // The flag is cleared by hand afterwards, since a broken catapult never starts the launch that
    // would use it up.
    catapult->m_showLaunch = true;  // not even a show moves it
    Step(30);
    EXPECT_EQ(catapult->GetState(), CatapultWarp::kState_Idle);
    catapult->m_showLaunch = false;

    // Both flights start in the village, so the saved bits choose the route and not the game
    // state. With no bit set it goes to the armorer and sets the first. With the first set it goes
    // to the village and adds the second.
    const struct {
        uint32_t before, after;
        int32_t to, arrival;
    } flights[] = {
        {0, CatapultWarp::kFirstFlightBit, GAMESTATE_ARMORER, 1},
        {CatapultWarp::kFirstFlightBit, CatapultWarp::kFirstFlightBit | CatapultWarp::kSecondFlightBit,
         GAMESTATE_VILLAGE, CatapultWarp::kCatapultArrival},
    };
    for (const auto& flight : flights) {
        SCOPED_TRACE(flight.before);
        SaveSlotFields::SecondFlagWord(Slot()) = flight.before;
        catapult = Build(GAMESTATE_VILLAGE, true);
        ASSERT_NE(catapult, nullptr);
        if (flight.before == 0) {
            ASSERT_TRUE(catapult->IsBroken());
            // The repair gives the floor its category back and so has to come before LoadHero,
            // which relies on the floor being touched.
            catapult->SetRepaired();
            EXPECT_EQ(catapult->m_platform->GetCategoryBits(), CatapultWarp::kPlatformCategory);
        } else {
            // No repair call is needed on the second pass, because the first flight's bit in the
            // save already builds it repaired.
            EXPECT_EQ(catapult->m_scholarMode, CatapultWarp::kScholar_Repaired) << "built once flown";
        }
        LoadHero(catapult);
        // The limit of 200 covers the touch, about 26 updates of loading and 72 of firing.
        ASSERT_GT(FramesUntilSwitch(200), 0);
        EXPECT_EQ(qzWorldManager::s_pendingState, flight.to);
        EXPECT_EQ(SaveSlotFields::SecondFlagWord(Slot()), flight.after);
        EXPECT_EQ(SessionManager::Get()->m_arrivalValue, flight.arrival);
        m_heroes.clear();
    }
}

TEST_F(CatapultWarpTest, AShowLaunchFiresWithoutHeroesAndRetractsInPlaceOfASwitch) {
    CatapultWarp* catapult = Build(GAMESTATE_VILLAGE);
    ASSERT_NE(catapult, nullptr);
    // The hero stands 8 units away and touches nothing. Only its ground record points at the
    // catapult, which would be enough to have it taken along in a normal launch.
    player_test::TestPlayer* hero = AddHero(kNode + qzVec3(8.0f, 0.0f, 0.0f));
    hero->m_groundComp = catapult->m_platform;  // even one on the floor stays
    catapult->m_showLaunch = true;
    int frames = 0;
    bool fired = false, retracted = false;
    // The catapult is idle at the start too, so the loop waits until it has been seen retracting
    // before idle counts as the end.
    while (frames < 300 && !(retracted && catapult->GetState() == CatapultWarp::kState_Idle)) {
        Step(), ++frames;
        fired = fired || catapult->GetState() == CatapultWarp::kState_Firing;
        retracted = retracted || catapult->GetState() == CatapultWarp::kState_Retracting;
    }
    EXPECT_TRUE(fired);
    EXPECT_TRUE(retracted);
    EXPECT_EQ(catapult->GetState(), CatapultWarp::kState_Idle);
    EXPECT_FALSE(catapult->m_showLaunch);
    EXPECT_FALSE(qzWorldManager::IsStatePending()) << "no stage switch";
    EXPECT_EQ(hero->m_pContactObject, nullptr) << "nobody bound";
    EXPECT_NE(hero->m_stateMachine.m_requestedState, kFlungFar) << "nobody flung";
    EXPECT_EQ(catapult->m_platform->GetCategoryBits(), CatapultWarp::kPlatformCategory) << "ready again";
}

TEST_F(CatapultWarpTest, ARequestFromAnotherObjectFiresAnIdleCatapultAsATouchWouldOnce) {
    CatapultWarp* catapult = Build(GAMESTATE_ARMORER);
    ASSERT_NE(catapult, nullptr);
    Step();
    EXPECT_EQ(catapult->GetState(), CatapultWarp::kState_Idle);
    // No hero is on this stage, so the request alone has to start the loading.
    catapult->m_fireRequest = true;
    ASSERT_GT(FramesUntilLeaving(catapult, 5), 0);
    EXPECT_EQ(catapult->GetState(), CatapultWarp::kState_Loading);
    EXPECT_FALSE(catapult->m_fireRequest) << "one request, one launch";
    EXPECT_EQ(Plays(CatapultWarp::kSoundLoad), 1);
    EXPECT_NEAR(FramesUntilLeaving(catapult, 60), 26, 1);
    EXPECT_EQ(catapult->GetState(), CatapultWarp::kState_Firing);
}

// Each town row that fails lacks one bit: 0xba has bit 0 clear and 0x3b has bit 7 clear. The extra
// bits in 0xff do no harm, and in the catapult's own state the flags are not needed at all.
TEST_F(CatapultWarpTest, WithoutBothTownsOpenTheTownCatapultIsNotThereAndTheArmorersLadderHides) {
    fixture::LevelLayerDesc ladder{"ladder_hidden", 0x1, 0x2, {{0, 0, 16, 160}}};
    const struct {
        int32_t state;
        uint32_t flags;
        bool stands;
    } rows[] = {
        {GAMESTATE_VILLAGE, 0xbb, true},  {GAMESTATE_VILLAGE, 0xba, false}, {GAMESTATE_ARMORER, 0x3b, false},
        {GAMESTATE_ARMORER, 0xff, true},  {GAMESTATE_CATAPULT, 0, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "state " << row.state << ", flags " << row.flags);
        SaveSlotFields::StoryFlags(Slot()) = row.flags;
        CatapultWarp* catapult = Build(row.state, false, 1.0f, {ladder});
        EXPECT_EQ(catapult != nullptr, row.stands);
        const qzSpawnPoint* point = Points()[0];
        // A catapult that may not stand also marks its spawn point, which outlasts the removed
        // object.
        EXPECT_EQ(point->m_record.m_kind == CatapultWarp::kSpawnKindNever, !row.stands);
        const qzLevel* level = m_env->GetLevel();
        const int32_t slot = level->FindCollisionLayer("ladder_hidden");
        ASSERT_GE(slot, 0);
        ASSERT_GT(level->m_collisionBodyCount[slot], 0);
        // The ladder goes only when the catapult is missing at the armorer's. In the village the
        // same missing catapult leaves the layer's category at 1.
        const bool hidden = !row.stands && row.state == GAMESTATE_ARMORER;
        EXPECT_EQ(level->m_pCollisionBodies[slot][0]->GetCategoryBits(), hidden ? 0u : 1u);
    }
}

TEST_F(CatapultWarpTest, ACatapultPlacedMirroredFacesLeftAndTurnsItsHeroesLeft) {
    CatapultWarp* catapult = Build(GAMESTATE_VILLAGE, false, -1.0f);
    ASSERT_NE(catapult, nullptr);
    EXPECT_TRUE(catapult->IsFacingLeft());
    player_test::TestPlayer* hero = LoadHero(catapult);
    // The hero faces right until the loading starts, so the turn to the left must come from the
    // catapult.
    ASSERT_FALSE(hero->IsFacingLeft());
    ASSERT_GT(FramesUntilLeaving(catapult, 30), 0);
    EXPECT_TRUE(hero->IsFacingLeft());
}

}  // namespace catapult_warp_test
