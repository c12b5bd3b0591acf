/*
 * Drives the common pickup behaviour through a small test pickup that accepts every collection and
 * records who it was given to. Some tests run whole frames with physics; others call Update
 * directly or enter a state by hand, so that one decision can be seen without physics moving the
 * body. Together they cover the collect delay, collision masks, expiry, the choice of player in a
 * versus battle, sprays, the magnet, conveyors, repeated collection and pickups that rise, hang on
 * a hook or meet a body that is no player.
 */
#include "objects/Pickup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "enemies/EnemyFixture.h"
#include "objects/HookComponent.h"
#include "objects/ItemPickup.h"
#include "save/SessionManager.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace pickup_test {

using enemy_fixture::kStep;
constexpr const char* kBank = "test/pickup.anb";

// A collectible of the test bank that takes whatever it is given and records to whom.
struct TestPickup : Pickup {
    TestPickup(tqEnv* env, qzSpawnPoint* point, const qzVec3& at) : Pickup("TestPickup", env, point, at) {
        // With 0.4 as the body's size, a pickup at y = 0.41 starts practically on the floor, whose
        // top is at 0.
        InitBody(kBank, "idle", 0.4f, 0.4f, 1.0f, -1, false, false);
    }
    bool OnCollected(Player* player) override {
        collectedBy.push_back(player);
        // True tells the base that the item was accepted, so a refusal never plays a part in these
        // tests.
        return true;
    }
    void OnStateEnter() override {
        // The mask is read before the base handler runs, because that handler sets the launched
        // state's own mask and would hide the one in force on entry.
        if (GetState() == kStateLaunched && m_pPhysics) maskOnLaunch = m_pPhysics->GetMaskBits();
        Pickup::OnStateEnter();
    }
    uint32_t Mask() const { return m_pPhysics->GetMaskBits(); }
    std::vector<Player*> collectedBy;
    uint32_t maskOnLaunch = 0;
};

class PickupTest : public EnemyFixture {
protected:
    void SetUp() override {
        EnemyFixture::SetUp();
        fixture::AnbRecipe bank;
        bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
        bank.sequences = {{"idle", {{0, 0.1f, {}}, {0, 0.1f, {}}}, {}},
                          {"absorb", {{0, 0.1f, {}}}, {}},
                          {"collectBurst", {{0, 0.1f, {}}}, {}}};
        m_folder->Write(kBank, fixture::WriteAnb(bank));
        // One level point the spawn pass leaves alone: the record of the level-placed pickups.
        fixture::LevelNodeDesc node = enemy_fixture::Node(OBJECTTYPE_MAGIC_SMALL, 0, 5);
        node.spawnKind = tqEnv::kSpawnMode_Removed;
        // A floor 80 units wide with its top at y = 0, on which drops can come to rest.
        LoadLevel({node}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    }
    // A pickup given a level point counts as placed and can be collected at once; without one it
    // is a drop, with a collect delay and an expiry.
    TestPickup* Make(const qzVec3& at, bool placed = false) {
        auto* pickup = new TestPickup(m_env.get(), placed ? Points()[0] : nullptr, at);
        qzEntity::AddChild(m_env->GetRootEntity(), pickup);
        return pickup;
    }
    // Requests the state and runs a zero-length update, so the state is entered immediately and
    // its time stays at 0.
    static void Enter(Pickup* pickup, int32_t state) {
        pickup->m_stateMachine.RequestState(state);
        pickup->m_stateMachine.Update(0.0f);
    }
};

TEST_F(PickupTest, ADropWaitsTwentyTwoFramesBeforeItCanBeCollectedAPlacedPickupNone) {
    TestPickup* placed = Make(qzVec3(5, 5, 0), true);
    EXPECT_TRUE(placed->IsCollectable());
    EXPECT_EQ(placed->Mask(), 0x2008u);
    EXPECT_EQ(placed->m_pPhysics->m_behaviourFlags, 0x402u) << "players' contacts are reported, then disabled";
    TestPickup* drop = Make(qzVec3(0, 5, 0));
    // 22 frames of 1/60 s: the drop must still refuse after frame 21 and accept after frame 22.
    EXPECT_FLOAT_EQ(drop->m_collectDelay, 0.36666667f);
    EXPECT_TRUE(drop->m_expires);
    for (int frame = 1; frame <= 21; ++frame) {
        Frames(1);
        ASSERT_FALSE(drop->IsCollectable()) << "frame " << frame;
        // Bit 0x8 of the mask lets players touch the pickup. It is held back during the delay and
        // added when the delay ends.
        ASSERT_FALSE(drop->Mask() & 0x8) << "players pass through while the delay runs, frame " << frame;
    }
    Frames(1);
    EXPECT_TRUE(drop->IsCollectable()) << "frame 22";
    EXPECT_TRUE(drop->Mask() & 0x8);
}

TEST_F(PickupTest, EachSituationSetsItsCollisionMask) {
    const struct {
        const char* what;
        int32_t state;  // -1: as built
        bool delay;
        uint32_t mask;
    } cases[] = {
        {"built, collect delay running", -1, true, 0xc0c7},   {"built, no delay", -1, false, 0xc0cf},
        {"launched, delay running", 1, true, 0xe0c7},          {"launched, no delay", 1, false, 0xe0cf},
        {"pulled", 14, false, 0x8},
        {"collect", 15, false, 0},                              {"shown as collected", 16, false, 0},
        {"gone", 17, false, 0},                                 {"carried", 21, false, 0},
        {"held before collect", 22, false, 0},
    };
    for (const auto& c : cases) {
        TestPickup* pickup = Make(qzVec3(0, 5, 0));
        // Clearing the delay adds bit 0x8, which is the whole difference between the paired rows:
        // 0xc0c7 becomes 0xc0cf, and 0xe0c7 becomes 0xe0cf.
        if (!c.delay) pickup->SetCollectDelay(0.0f);
        // Launch is called first to give the pickup its throw; Enter below then makes the state
        // change take effect without waiting for a frame.
        if (c.state == 1) pickup->Launch(qzVec3(0, 10, 0), false);
        if (c.state >= 0) Enter(pickup, c.state);
        EXPECT_EQ(pickup->Mask(), c.mask) << c.what;
        pickup->DetachAndDelete();
    }
    // Held by a fishing line 0x8081; a hook that lets go throws the pickup with 0xe2cf, and entering state 1
    // then sets its own mask.
    qzEntity line(m_env.get(), nullptr);
    line.m_objectType = OBJECTTYPE_FISHING_LINE;
    // The body is declared after its owner and is therefore destroyed first, so it never refers to
    // a dead entity.
    std::unique_ptr<qzPhysicsComponent> hook(
        qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.1f, 0.1f, 0.1f), qzVec3(0, 8, 0), &line, 0.0f, 0, false));
    TestPickup* pickup = Make(qzVec3(0, 5, 0));
    pickup->AttachToHook(hook.get(), 1.0f);
    // A zero-length update carries out the state change that the attachment asked for.
    pickup->m_stateMachine.Update(0.0f);
    EXPECT_EQ(pickup->GetState(), Pickup::kStateHooked);
    EXPECT_EQ(pickup->Mask(), 0x8081u) << "hooked";
    pickup->Update(kStep);
    EXPECT_EQ(pickup->GetState(), Pickup::kStateHooked) << "the line holds it";
    // Letting go does not change the pickup at once; its next Update notices the released hook and
    // launches it.
    pickup->m_pHook->Release();
    pickup->Update(kStep);
    // This is the mask seen on entry, recorded by the test pickup before the launched state
    // replaced it.
    EXPECT_EQ(pickup->maskOnLaunch, 0xe2cfu);
    EXPECT_EQ(pickup->GetState(), Pickup::kStateLaunched);
}

TEST_F(PickupTest, ARestingDropBlinksEveryThirdOfASecondFromSixSecondsAndIsGoneAtEight) {
    TestPickup* drop = Make(qzVec3(0, 0.41f, 0));
    std::vector<float> toggles;
    bool visible = true;
    float goneAt = -1.0f;
    for (int frame = 0; frame < 600 && goneAt < 0.0f; ++frame) {
        // The state time is kept from before the frame, because entering the gone state starts the
        // time anew. Adding one step gives the age at which the drop vanished.
        const float before = drop->m_stateMachine.GetStateTime();
        Frames(1);
        if (drop->GetState() == Pickup::kStateGone) {
            goneAt = before + kStep;
            break;
        }
        if ((drop->m_pAnim->m_visible != 0) != visible) {
            visible = !visible;
            toggles.push_back(drop->m_stateMachine.GetStateTime());
        }
    }
    // From 6 s, a toggle every third of a second gives 6, 6.33, 6.67, 7, 7.33 and 7.67; at 8 s the
    // drop is gone instead of toggling again.
    ASSERT_EQ(toggles.size(), 6u);
    EXPECT_NEAR(toggles[0], 6.0f, kStep);
    for (size_t i = 1; i < toggles.size(); ++i) EXPECT_NEAR(toggles[i] - toggles[i - 1], 1.0f / 3.0f, 1e-3f) << i;
    EXPECT_NEAR(goneAt, 8.0f, kStep);
}

TEST_F(PickupTest, InVersusThePlayerFurthestBehindTakesItTiesDrawnBySeed) {
    RebuildEnv(kGameStateMode_Battle);
    // The rebuilt environment needs a level of its own. This one has no nodes, so a placed pickup
    // could not be made here.
    LoadLevel({}, {enemy_fixture::Solid(-40, -2, 40, 0)});
    enemy_fixture::FixturePlayer* players[3];
    // The highest number is furthest behind, so players 1 and 2 tie at 2 and player 0 is out of
    // the draw.
    const int32_t standing[3] = {0, 2, 2};
    for (int32_t i = 0; i < 3; ++i) {
        players[i] = AddPlayer(qzVec3(0, 1, 0), i);
        players[i]->m_battleStanding = standing[i];
    }
    TestPickup* pickup = Make(qzVec3(0, 0.4f, 0));
    // Without a delay the very first update may collect, while all three players stand over the
    // pickup.
    pickup->SetCollectDelay(0.0f);
    // After Seed(1) the first draw is 575746804: even, the first of the two at 2.
    g_random.Seed(1);
    // The update follows the seeding directly, so the tie is settled by the first number drawn.
    pickup->Update(kStep);
    ASSERT_EQ(pickup->collectedBy.size(), 1u);
    EXPECT_EQ(pickup->collectedBy[0], players[1]);
    EXPECT_EQ(pickup->m_targetPlayer, players[1]);
    EXPECT_FALSE(pickup->m_silhouette.m_bEnabled) << "no lightning silhouette in a versus battle";
}

TEST_F(PickupTest, ARingReleasesItsPickupsInTurnAndNameCode156KeepsThemBouncing) {
    const struct {
        uint16_t count, index;
        // The base wait of 0.96666664 s is 58 frames. Index 2 waits 16 frames longer in a ring of
        // seven but 22 longer in a ring of six, so the delay depends on the count as well as the
        // index.
        float delay;
    } cases[] = {{7, 0, 0.96666664f}, {7, 2, 0.96666664f + 16.0f / 60.0f}, {6, 2, 0.96666664f + 22.0f / 60.0f}};
    for (const auto& c : cases) {
        TestPickup* pickup = Make(qzVec3(0, 5, 0));
        pickup->StartSpray(c.count, c.index, qzVec3(0, 5, 0));
        EXPECT_FLOAT_EQ(pickup->m_sprayDelay, c.delay) << c.count << " " << c.index;
        pickup->DetachAndDelete();
    }
    for (bool bounce : {false, true}) {
        SessionManager::Get()->SetNameCode(156, bounce);
        TestPickup* pickup = Make(qzVec3(0, 5, 0));
        pickup->StartSpray(7, 0, qzVec3(0, 5, 0));
        int frames = 0;
        // State -1 is the time before the first state is entered and counts as waiting. The limit
        // of 120 frames ends the loop if the spray never releases the pickup.
        while (frames < 120 && (pickup->GetState() == Pickup::kStateSpray || pickup->GetState() == -1)) {
            Frames(1);
            ++frames;
        }
        EXPECT_NEAR(frames, 58, 1) << "0.96666664 s";
        EXPECT_EQ(pickup->GetState(), bounce ? Pickup::kStateBounce : Pickup::kStateLaunched);
        pickup->DetachAndDelete();
    }
    // The session outlives this test's pickups, so the code set by the last pass is switched off
    // again.
    SessionManager::Get()->SetNameCode(156, false);
}

TEST_F(PickupTest, APickupDroppedByTheMagnetCannotBePulledAgainBeforeItsPop) {
    TestPickup* pickup = Make(qzVec3(0, 5, 0));
    pickup->SetCollectDelay(0.0f);
    // The pull has to come first: the shake blocks attraction only when it follows a pull, as the
    // end of this test shows.
    Enter(pickup, Pickup::kStatePulled);
    Enter(pickup, Pickup::kStateShakePop);
    EXPECT_TRUE(pickup->m_noAttract);
    // Bit 0x8 is missing although the collect delay is 0, so players cannot touch the pickup
    // during the shake either.
    EXPECT_EQ(pickup->Mask(), 0xc0c7u);
    float time = 0.0f;
    while (pickup->GetState() == Pickup::kStateShakePop) {
        pickup->Update(kStep);
        time += kStep;
        // The update that ends the shake also lifts the block, so the flag is checked only while
        // the state still holds.
        if (pickup->GetState() == Pickup::kStateShakePop) {
            ASSERT_TRUE(pickup->m_noAttract) << time;
        }
    }
    EXPECT_NEAR(time, 0.3f, kStep);
    EXPECT_FALSE(pickup->m_noAttract);
    EXPECT_EQ(pickup->GetState(), Pickup::kStateRest);
    // Leaving the shake starts a new collect delay, so the popped pickup cannot be taken at once.
    EXPECT_FLOAT_EQ(pickup->m_collectDelay, 1.5f);
    // A shake that follows any other state leaves the attraction alone.
    Enter(pickup, Pickup::kStateShakePop);
    EXPECT_FALSE(pickup->m_noAttract);
}

TEST_F(PickupTest, LandingOnAConveyorKeepsTheSlideOtherStaticGroundStopsIt) {
    qzEntity belt(m_env.get(), nullptr);
    belt.m_objectType = OBJECTTYPE_CONVEYOR_BELT;
    // Both bodies lie 20 units below the floor, where the pickup never meets them; only the
    // contact built by hand below refers to them.
    std::unique_ptr<qzPhysicsComponent> beltBody(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(1, 1, 1), qzVec3(20, -20, 0), &belt, 0.0f, 1, true));
    std::unique_ptr<qzPhysicsComponent> ground(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(1, 1, 1), qzVec3(-20, -20, 0), nullptr, 0.0f, 1, true));
    for (bool onBelt : {true, false}) {
        TestPickup* pickup = Make(qzVec3(0, 0.5f, 0));
        // Half a second lets the pickup settle on the real floor before the contact is reported.
        Frames(30);
        ASSERT_EQ(pickup->GetState(), Pickup::kStateRest);
        qzContactInfo contact;
        contact.m_pOther = onBelt ? beltBody.get() : ground.get();
        contact.m_normal = qzVec3(0, 1, 0);
        pickup->OnContactBegin(contact);
        // The speed is set after the contact and no physics step follows, so whatever is left of
        // the 5 after Update is the pickup's own decision.
        pickup->m_pPhysics->SetVelocity(qzVec3(5, 0, 0));
        pickup->m_pPhysics->m_touchingFlags |= kTouching_Down;  // standing, as the step after the landing tells
        pickup->Update(kStep);
        EXPECT_FLOAT_EQ(pickup->m_pPhysics->GetLinearVelocity().x, onBelt ? 5.0f : 0.0f) << (onBelt ? "belt" : "ground");
        pickup->DetachAndDelete();
    }
}

TEST_F(PickupTest, CollectOnAPickupAlreadyShownAsCollectedWaitsUnlessForced) {
    TestPickup* pickup = Make(qzVec3(0, 5, 0));
    pickup->Collect(false);
    Frames(30);
    ASSERT_EQ(pickup->GetState(), Pickup::kStateShownCollected);
    // A second entry would leave the state's number unchanged, so only its time tells: it keeps
    // growing if the request waits and starts over if the state is entered again.
    const float shown = pickup->m_stateMachine.GetStateTime();
    pickup->Collect(false);
    Frames(1);
    EXPECT_GT(pickup->m_stateMachine.GetStateTime(), shown) << "not entered again";
    pickup->Collect(true);
    Frames(1);
    EXPECT_LT(pickup->m_stateMachine.GetStateTime(), shown) << "forced: entered again";
}

TEST_F(PickupTest, TheFaultsOfTheBaseAreMended) {
    // A throw toward without a body only asks for the bounce.
    ItemPickup* item = new ItemPickup(m_env.get(), nullptr, qzVec3(0, 5, 0), 4);
    qzEntity::AddChild(m_env->GetRootEntity(), item);
    // The item has just been built and has no body to give a velocity to.
    item->LaunchToward(qzVec3(3, 10, 0), false);
    Frames(1);
    EXPECT_EQ(item->GetState(), Pickup::kStateBounce);

    // Collect style 5 gives the item to nobody when no player is known.
    TestPickup* absorbed = Make(qzVec3(0, 5, 0));
    absorbed->m_collectStyle = 5;
    Enter(absorbed, Pickup::kStateCollect);
    // The pickup deletes itself, so its end is watched through a reference that turns null.
    qzEntityRef watch(absorbed);
    Frames(30);
    EXPECT_EQ(watch.Get(), nullptr) << "removed once absorbed";

    // A hover without a spawn record falls back to the height it rose from and is removed there.
    TestPickup* riser = Make(qzVec3(10, 3, 0));
    riser->SetCollectDelay(0.0f);
    riser->Rise(qzVec3(0, 10, 0), 6.0f, 0.5f);
    qzEntityRef rising(riser);
    float highest = -100.0f, last = 0.0f;
    for (int frame = 0; frame < 600 && rising.Get(); ++frame) {
        Frames(1);
        // The raw pointer must not be read once the reference is empty. As a result, last keeps
        // the height of the final frame in which the pickup lived.
        if (!rising.Get()) break;
        last = riser->GetPosition().y;
        highest = std::max(highest, last);
    }
    EXPECT_EQ(rising.Get(), nullptr) << "the fall-back ended";
    EXPECT_GE(highest, 6.0f) << "it rose to its target, hovered and hopped";
    EXPECT_GT(last, 3.0f) << "alive while above the height it rose from";
    EXPECT_LT(last, 4.0f) << "and removed in the frame that brought it down there";

    // A rise runs the checks of the launch: a pickup thrown in front goes back to its depth after 0.1 s.
    TestPickup* thrown = Make(qzVec3(-10, 3, 0));
    thrown->Launch(qzVec3(), true);
    thrown->Rise(qzVec3(0, 10, 0), 30.0f, 0.0f);
    // 12 frames are 0.2 s, past the 0.1 s limit, yet at 10 units a second the pickup is still far
    // below its target height of 30.
    Frames(12);
    ASSERT_EQ(thrown->GetState(), Pickup::kStateRise);
    EXPECT_FLOAT_EQ(thrown->m_pAnim->m_localOffset.z, Pickup::kDepth);
    thrown->DetachAndDelete();

    // A body of the players' category that is no player (the rival boss as an ally) is never taken for one: the
    // boss takes the pickup, any other such owner is passed by.
    for (uint32_t type : {uint32_t(OBJECTTYPE_TOLVIN_OSTREL_BOSS), uint32_t(OBJECTTYPE_MAGIC_SMALL)}) {
        qzEntity ally(m_env.get(), nullptr);
        ally.m_objectType = type;
        std::unique_ptr<qzPhysicsComponent> allyBody(qzPhysicsUtils::CreateBox(
            m_env->m_physicsWorld, qzVec3(1, 1, 1), qzVec3(30, -20, 0), &ally, 0.0f, Pickup::kPlayerCategory, true));
        // A placed pickup has no collect delay, so a delay cannot be the reason why the second
        // owner is passed by.
        TestPickup* touched = Make(qzVec3(20, 5, 0), true);
        qzContactInfo contact;
        contact.m_pOther = allyBody.get();
        touched->OnContactBegin(contact);
        EXPECT_EQ(touched->m_targetPlayer, nullptr) << type;
        Frames(1);
        EXPECT_TRUE(touched->collectedBy.empty()) << type;
        // The boss makes the pickup enter its collect state, yet no player is stored and
        // OnCollected is not called in that frame. The other owner leaves it resting.
        EXPECT_EQ(touched->GetState(), type == OBJECTTYPE_TOLVIN_OSTREL_BOSS ? Pickup::kStateCollect : Pickup::kStateRest)
            << type;
        touched->DetachAndDelete();
    }
}

}  // namespace pickup_test
