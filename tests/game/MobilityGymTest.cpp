// The mobility gym (game state 0), the whole program in process on the demo data: its screen-wrap pair, its
// lift (a moving room that waits for a hero), its group of falling blocks over a gap, its cannon, its lava drip,
// its auto-scroll stretch, its dig pile, its timed burner, its conveyor belt, its breakable lantern, its mace on
// a moving platform, its fishing pool, its buried lift room, its drawbridge, its layer switch room, its skiff room,
// its goo room, its snow room, its pad room, its door room, its town toy room and its hoop room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fixture/qzDemoMobilityGymWriter.h"
#include "heroes/VorozerOstrel.h"
#include "objects/Burner.h"
#include "objects/BuriedPlatform.h"
#include "objects/CamAutoScroller.h"
#include "objects/Cannonball.h"
#include "objects/ChainMace.h"
#include "objects/Crowndalier.h"
#include "objects/DigPile.h"
#include "objects/DrawBridge.h"
#include "objects/FlyingSkiff.h"
#include "objects/DeathCollision.h"
#include "objects/FallingBlock.h"
#include "objects/FloatingGemPickup.h"
#include "objects/ItemPickup.h"
#include "objects/ProximityAnimTile.h"
#include "objects/GhostlyGas.h"
#include "objects/GooBall.h"
#include "objects/HoopToy.h"
#include "objects/Fish.h"
#include "objects/FishingLine.h"
#include "objects/FishingPoint.h"
#include "objects/FlipDoor.h"
#include "objects/FlyingGem.h"
#include "objects/GrindRail.h"
#include "objects/InfiniteSlashLantern.h"
#include "objects/LanternFireDrop.h"
#include "objects/MovingRoom.h"
#include "objects/RailListener.h"
#include "objects/RollerPlatform.h"
#include "objects/SnowFall.h"
#include "objects/SpinPad.h"
#include "objects/TreasurePickup.h"
#include "player/Player.h"
#include "player/TolvinOstrel.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "towns/HoopKidNPC.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzInput.h"
#include "qzMain.h"
#include "qzKeyboard.h"
#include "qzLayerManager.h"
#include "qzPhysicsCharacter.h"
#include "qzSpawnPoint.h"
#include "support/qzDemoGameSuite.h"
#include "support/qzSoundRecorder.h"

namespace mobility_gym_test {

using namespace fixture::mobility_gym;

// Fixture for the gym tests. The suite boots the game once and each test enters the gym state
// again, then finds its objects by type id, moves the hero and steps whole frames. Waits are loops
// with a frame cap, so a thing that never happens ends in a failed check and not in a hang. Times
// in the checks are counted in frames at 60 to the second.
class MobilityGym : public qzDemoGameSuite {
protected:
    // One process serves the whole suite, so whatever a test leaves behind in it, such as held
    // input or a changed save record, is still there when the next test starts.
    static void SetUpTestSuite() { BootSuite({"-window"}, false); }
    // Runs even when an ASSERT has left the test body early, so a direction still held at that
    // moment does not steer the hero of the next test. Hero() may be null here, for instance after
    // a failed boot.
    void TearDown() override {
        if (Player* hero = Hero()) hero->ClearForcedInput();
    }
    // Looks the first player up on each call and keeps no pointer, so the answer follows the world
    // of the moment. Null without a world or an environment, which TearDown relies on.
    Player* Hero() const {
        tqEnv* env = tqWorld::GetIfExists() ? tqWorld::Get()->m_pEnv : nullptr;
        return env ? env->m_pPlayer[0] : nullptr;
    }
    // Takes the last listed live moving room and, unlike TheOnly, accepts that there may be
    // several. Null when there is none.
    MovingRoom* Lift() const {
        std::vector<MovingRoom*> lifts = Live<MovingRoom>(OBJECTTYPE_MOVING_ROOM);
        return lifts.empty() ? nullptr : lifts.back();
    }
    // Walks the direct children of the root entity and skips the dead ones. The cast is unchecked
    // and rests on the type id alone, so T must be the class of the objects with that id, or a
    // base of it, as LevelObject is in ArrivalFrames. It needs a world with an environment. The
    // pointers are a snapshot: a frame run afterwards may remove what they point to.
    template <typename T>
    std::vector<T*> Live(uint32_t objectType) const {
        std::vector<T*> found;
        tqWorld::Get()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (child->m_objectType == objectType && !child->IsDead()) found.push_back(static_cast<T*>(child));
        });
        return found;
    }
    // The one live object of the type; null, with a failure saying how many there were, unless exactly one.
    template <typename T>
    T* TheOnly(uint32_t objectType) const {
        const std::vector<T*> found = Live<T>(objectType);
        if (found.size() == 1) return found[0];
        // ADD_FAILURE marks the test as failed but lets it run on, so callers still assert that
        // the result is not null before they use it.
        ADD_FAILURE() << found.size() << " live objects of type " << objectType << ", not one";
        return nullptr;
    }
    // Puts the hero's feet at the point, standing.
    void PlaceHero(float x, float feetY) {
        // An entity's position is the centre of its body, so half the body's height is added to
        // the feet. The extra 0.01 keeps the body from starting inside the ground: with a half
        // height of 1 and a floor at 0, the centre goes to 1.01.
        Hero()->SetPosition(qzVec3(x, feetY + Hero()->GetBody()->GetHalfExtents().y + 0.01f, 0.0f));
    }
    // Puts the hero into another room and runs frames until the room change it starts is over; false if it never
    // ends.
    bool EnterRoomAt(float x, float feetY) {
        // The hero is set down first, and the frames after that notice the new room and start the
        // change. The change may carry him away from the given point, so tests that need him there
        // place him again afterwards.
        const tqEnv* env = tqWorld::Get()->m_pEnv;
        PlaceHero(x, feetY);
        int frames = 0;
        // At least ten frames run before the flag is believed, because it is not yet set right
        // after the hero is moved and the loop would otherwise end before the change had begun.
        // 300 frames is the limit for a change that never ends.
        do m_game.m_app.RunFrame(), ++frames;
        while ((frames < 10 || env->m_bRoomTransition) && frames < 300);
        return !env->m_bRoomTransition;
    }
    // The frames (from now) at which the count of live objects of the type rises, over the given frames.
    std::vector<int> ArrivalFrames(uint32_t objectType, int frames) {
        // Compares the live count after each frame with the one before. Two arrivals in one frame
        // give one entry, and an arrival in the same frame as a departure gives none, so it suits
        // objects that come one at a time.
        std::vector<int> arrivals;
        size_t count = Live<LevelObject>(objectType).size();
        for (int frame = 1; frame <= frames; ++frame) {
            m_game.m_app.RunFrame();
            const size_t now = Live<LevelObject>(objectType).size();
            if (now > count) arrivals.push_back(frame);
            // Updated on a fall as well as on a rise. Otherwise an object that goes away would
            // hide the next arrival, whose count would merely climb back to the old value.
            count = now;
        }
        return arrivals;
    }
};

// First the hero holds left until his x jumps to the other half of the room, then he is dropped
// onto the lift. The order matters: the lift must still be at rest after the wrap, which shows
// that it waits for a hero.
TEST_F(MobilityGym, AHeroWalkingOffTheLeftEdgeComesInAtTheRightAndLandingOnTheLiftStartsItAfterItsSettle) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    Player* hero = Hero();
    ASSERT_NE(hero, nullptr);
    MovingRoom* lift = Lift();
    ASSERT_NE(lift, nullptr);

    hero->m_forcedInput[Player::kForcedLeft] = 1;
    float lowest = hero->GetPosition().x;
    bool wrapped = false;
    for (int frame = 0; frame < 600 && !wrapped; ++frame) {
        m_game.m_app.RunFrame();
        const float x = hero->GetPosition().x;
        // A step to the left cannot raise x past the middle of the room, so being there means the
        // hero was moved across. The lowest x is recorded only before that and is the furthest
        // left he got.
        wrapped = x > kRoomWidth / 2.0f;
        if (!wrapped) lowest = x < lowest ? x : lowest;
    }
    hero->ClearForcedInput();
    ASSERT_TRUE(wrapped) << "the hero never came in at the right; it got as far as x " << lowest;
    // The centre less half the width is the body's left side. That side has to be inside the left
    // area, while the centre may still be outside it.
    EXPECT_LT(lowest - hero->GetBody()->GetHalfExtents().x, kWrapWidth) << "its body reached the left area first";
    EXPECT_GT(hero->GetPosition().x, kRoomWidth - 2.0f * kWrapWidth) << "and came in from the right edge";
    EXPECT_FALSE(lift->m_started);
    EXPECT_EQ(lift->m_offset.y, 0.0f);

    // Dropped onto the deck.
    const float halfHeight = hero->GetBody()->GetHalfExtents().y;
    // The feet start one unit above the middle of the deck, so the lift is set off by a real
    // landing.
    hero->SetPosition(qzVec3((kDeckLeft + kDeckRight) / 2.0f, kDeckY + halfHeight + 1.0f, 0.0f));
    int frames = 0;
    while (!lift->m_started && frames < 120) m_game.m_app.RunFrame(), ++frames;
    ASSERT_TRUE(lift->m_started) << "the hero landed on the lift";
    // Counts the frames between the start and the first movement. At 60 frames a second 0.6 s is
    // 36 frames, and two more are allowed for the frames at either end of the count.
    int settle = 0;
    while (lift->m_offset.y == 0.0f && settle < 120) m_game.m_app.RunFrame(), ++settle;
    EXPECT_GE(settle, 36) << "0.6 s of settling first";
    EXPECT_LE(settle, 38);
    // One second of riding. The lift must have risen more than a unit and the hero's centre must
    // have come up with it, so a lift that passes through him would fail the check.
    for (int frame = 0; frame < 60; ++frame) m_game.m_app.RunFrame();
    EXPECT_GT(lift->m_offset.y, 1.0f) << "rising";
    EXPECT_GT(hero->GetPosition().y, kDeckY + 1.0f) << "with the hero on it";
}

TEST_F(MobilityGym, AHeroLandingOnTheMiddleBlockOfTheGroupSendsAllThreeDownTogether) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    // Blocks are built as the camera reaches them, so the hero is set down four units before the
    // gap and the list is read again after each frame until all of the columns are there.
    PlaceHero(kGapLeft - 4.0f, kFloorY);
    std::vector<FallingBlock*> blocks;
    for (int frame = 0; frame < 60 && blocks.size() < kGapColumns; ++frame) {
        m_game.m_app.RunFrame();
        blocks = Live<FallingBlock>(OBJECTTYPE_FALLING_BLOCK);
    }
    ASSERT_EQ(blocks.size(), size_t(kGapColumns)) << "built as they come into view";
    // Created before the landing, so that the shake sound falls within its life. One sound for
    // three blocks shows that the group shakes as one.
    qzSoundRecorder sounds;
    PlaceHero(blocks[1]->GetPosition().x, kBlockTop);
    // This count is carried on into the wait for the end of the shaking, so the cap of 240 there
    // covers both waits together.
    int frames = 0;
    while (blocks[1]->GetState() == FallingBlock::kState_Resting && frames < 120) m_game.m_app.RunFrame(), ++frames;
    // The loop stopped on the first frame in which the middle block was no longer resting, and no
    // frame has run since. Finding the neighbours shaking too proves that they began in that same
    // frame.
    for (FallingBlock* block : blocks) EXPECT_EQ(block->GetState(), FallingBlock::kState_Shaking) << "in one frame";
    EXPECT_EQ(sounds.Count(FallingBlock::kShakeSound), 1);
    while (blocks[1]->GetState() == FallingBlock::kState_Shaking && frames < 240) m_game.m_app.RunFrame(), ++frames;
    // A quarter of a second of falling, enough for the blocks and the hero on them to be more than
    // half a unit down.
    for (int frame = 0; frame < 15; ++frame) m_game.m_app.RunFrame();
    for (FallingBlock* block : blocks) {
        EXPECT_EQ(block->GetState(), FallingBlock::kState_Falling);
        // All are compared with the middle block, the one that was landed on, so a neighbour that
        // left even one frame later would show as a difference in height.
        EXPECT_NEAR(block->GetPosition().y, blocks[1]->GetPosition().y, 1e-4f) << "together";
        EXPECT_LT(block->GetPosition().y, block->m_startPosition.y - 0.5f);
    }
    EXPECT_LT(Hero()->GetPosition().y - Hero()->GetBody()->GetHalfExtents().y, kBlockTop - 0.5f) << "with the hero";
}

TEST_F(MobilityGym, TheCannonFiresABallEvery118Frames) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    // 1.9666667 s is 118 frames.
    std::vector<int> shots = ArrivalFrames(OBJECTTYPE_CANNONBALL, 400);
    ASSERT_GE(shots.size(), 2u);
    // The gap between two shots is measured and not the time of the first, which depends on where
    // in its cycle the cannon stood when counting began. A beat of 118 puts three shots into 400
    // frames, so the two needed are there.
    EXPECT_NEAR(shots[1] - shots[0], 118, 1);
    std::vector<Cannonball*> balls = Live<Cannonball>(OBJECTTYPE_CANNONBALL);
    ASSERT_FALSE(balls.empty());
    EXPECT_LT(balls.back()->m_dirVec.x, 0.0f) << "the cannon faces left";
}

TEST_F(MobilityGym, TheLavaDripLetsADropGoEveryTwoSeconds) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    // Two seconds are 120 frames, so 400 frames hold three drops of a steady drip. As with the
    // cannon, only the distance between two of them is checked.
    std::vector<int> drops = ArrivalFrames(OBJECTTYPE_LAVA_DROP, 400);
    ASSERT_GE(drops.size(), 2u);
    EXPECT_NEAR(drops[1] - drops[0], 120, 1);
}

TEST_F(MobilityGym, AHeroDroppedOntoTheGrindRailLandsOnItAndReachesItsSpeed) {
    using namespace fixture::mobility_gym_rail;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    tqEnv* env = tqWorld::Get()->m_pEnv;
    Player* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // Rails are kept in a list of the environment, so this one is taken from there and not looked
    // up by type id. A second rail would make GetFirst ambiguous, hence the exact size.
    ASSERT_EQ(env->m_rails.GetSize(), 1u);
    GrindRail* rail = env->m_rails.GetFirst();
    EXPECT_FLOAT_EQ(rail->m_speed, kRailSpeed);
    EXPECT_FALSE(rail->IsReversed()) << "its valve rests";

    // The gym's hero rides as the reaper does.
    const qzVec3 half = hero->GetBody()->GetHalfExtents();
    RailListener& listener = hero->m_rail;
    VorozerOstrel::SetUpRailRiding(*hero);
    // One unit in from the rail's left end and one above it, so the hero falls onto it with track
    // still ahead of him.
    PlaceHero(kRailLeft + 1.0f, kRailY + 1.0f);
    int frames = 0;
    while (!listener.GetRail() && frames < 120) m_game.m_app.RunFrame(), ++frames;
    ASSERT_EQ(listener.GetRail(), rail) << "it fell onto the rail";
    const float startX = hero->GetPosition().x;
    // 24 frames are 0.4 s, the time the ride needs to come up to the rail's speed. The speed is
    // checked at the end of that stretch, and the distance only loosely, as part of it was covered
    // while still speeding up.
    for (int frame = 0; frame < 24; ++frame) m_game.m_app.RunFrame();
    ASSERT_EQ(listener.GetRail(), rail);
    EXPECT_NEAR(listener.m_rideVelocity.x, kRailSpeed, 1e-3f) << "0.4 s of acceleration";
    EXPECT_NEAR(hero->GetPosition().y - half.y, kRailY, 0.05f) << "its feet on the rail";
    EXPECT_GT(hero->GetPosition().x - startX, 3.0f) << "carried along";
    // Takes the riding set-up off the hero again: the listener ends disabled, off the rail and
    // without its physics pointer.
    listener.SetEnabled(false);
    listener.Reset();
    listener.m_pPhysics = nullptr;
}

TEST_F(MobilityGym, TheAutoScrollStretchPushesAStandingHeroAlongAtFiveUnitsPerSecond) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    EXPECT_EQ(CamAutoScroller::GetCurrent(), nullptr) << "the first room scrolls with the hero";
    // The hero is set down just past the scroller and given no input, so once the view's left edge
    // reaches him any movement comes from the push.
    PlaceHero(kScrollerX + 1.0f, kFloorY);
    Player* hero = Hero();
    int frames = 0;
    while (!hero->m_scrollEdgePusher.m_pushedLeft && frames < 600) m_game.m_app.RunFrame(), ++frames;
    ASSERT_TRUE(hero->m_scrollEdgePusher.m_pushedLeft) << "the view's left edge reached the hero";
    CamAutoScroller* scroller = CamAutoScroller::GetCurrent();
    ASSERT_NE(scroller, nullptr);
    const float start = hero->GetPosition().x;
    // Measured only after the first push. Before it the hero stands still while the view catches
    // up, and those frames would spoil the average. 60 frames at 5 units a second make 5 units.
    for (int frame = 0; frame < 60; ++frame) m_game.m_app.RunFrame();
    EXPECT_TRUE(hero->m_scrollEdgePusher.m_pushedLeft);
    EXPECT_NEAR(hero->GetPosition().x - start, 5.0f, 0.1f) << "one second at 5 units/s";
    // The stop marker ends the scroll.
    while (scroller->m_nextMarker == 0 && frames < 1800) m_game.m_app.RunFrame(), ++frames;
    // The index moves from 0 to 1 when the stop marker is reached. The wait for it shares its
    // frame count with the wait for the first push, so 1800 is the cap for both together.
    EXPECT_EQ(scroller->m_nextMarker, 1);
    EXPECT_NEAR(tqWorld::Get()->m_pEnv->m_camera->GetTarget().x, kScrollStopX, 0.1f);
}

TEST_F(MobilityGym, FiveDigSlashesOfTheHeroDigThePileAwayForOneHundredFifty) {
    using namespace fixture::mobility_gym_dig;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    DigPile* pile = TheOnly<DigPile>(OBJECTTYPE_DIG_PILE);
    ASSERT_NE(pile, nullptr);
    // Held in place of the pile, since the pile may be gone once it is dug away while its spawn
    // point stays. The loop and the checks after it read the result from the point.
    qzSpawnPoint* point = pile->m_spawnPoint;
    ASSERT_NE(point, nullptr);
    // The record belongs to the process and may already hold counts, so the check is for one more
    // than this value and not for a fixed number.
    const uint32_t dug = SaveManager::Get()->GetActiveRecord().rStats[0];
    // The armoured hero's dig slash, a new attack each time, struck on the pile's combat core.
    int slashes = 0;
    // The state is asked before each hit, so nothing strikes the pile after it is gone. The cap of
    // ten lets a pile that takes too many slashes fail the count of five.
    while (point->m_record.m_state != kSpawnState_Gone && slashes < 10) {
        // A fresh HitInfo in each pass makes the hit a new attack. The 40 frames after it let the
        // pile finish with one slash before the next arrives.
        HitInfo hit;
        hit.desc = TolvinOstrel::kHitDescs[0];
        hit.desc.source = Hero();
        pile->m_combat.ReceiveHit(0, hit);
        for (int frame = 0; frame < 40; ++frame) m_game.m_app.RunFrame();
        ++slashes;
    }
    EXPECT_EQ(slashes, 5);
    EXPECT_EQ(point->m_record.m_state, kSpawnState_Gone) << "dug away";
    EXPECT_FLOAT_EQ(point->m_objectValues[1], 150.0f) << "paid in all";
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().rStats[0], dug + 1);
}

TEST_F(MobilityGym, MoneyThrownOutBesideTheHeroFallsInThreeBagsThatPayItAllBack) {
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    tqEnv* env = tqWorld::Get()->m_pEnv;
    Player* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // In the far end of the scroll room: no wrap areas at its edges, and the scroller's node out of view.
    PlaceHero(kScrollRoomRight - 15.0f, kFloorY);
    for (int frame = 0; frame < 30; ++frame) m_game.m_app.RunFrame();
    ASSERT_EQ(CamAutoScroller::GetCurrent(), nullptr);
    // Money is compared with this starting amount throughout, as the hero may already own some.
    const uint32_t before = hero->GetMoney();
    FlyingGem::SpawnForValue(env, hero->GetPosition() + qzVec3(2.0f, 0.0f, 0.0f), 1000, 0.0f, false, false, -1, 0);
    std::vector<FlyingGem*> bags = Live<FlyingGem>(OBJECTTYPE_MONEY_BAG);
    ASSERT_EQ(bags.size(), 3u);
    // 1000 does not divide by three: each bag gets 333 and the last also takes the remainder of 1,
    // which makes 334 and keeps the sum exact.
    EXPECT_EQ(bags[0]->m_amount, 333);
    EXPECT_EQ(bags[1]->m_amount, 333);
    EXPECT_EQ(bags[2]->m_amount, 334);
    // Out of reach for their first 5 s; then the hero goes through each where it floats.
    for (int frame = 0; frame < 300; ++frame) m_game.m_app.RunFrame();
    EXPECT_EQ(hero->GetMoney(), before);
    // Asked by address alone: a taken bag may be gone.
    auto listed = [&](const FlyingGem* bag) {
        const std::vector<FlyingGem*> live = Live<FlyingGem>(OBJECTTYPE_MONEY_BAG);
        return std::find(live.begin(), live.end(), bag) != live.end();
    };
    // Copied before the first bag is taken, because a bag must not be read once it has been
    // collected.
    const uint32_t amounts[3] = {uint32_t(bags[0]->m_amount), uint32_t(bags[1]->m_amount), uint32_t(bags[2]->m_amount)};
    for (size_t i = 0; i < bags.size(); ++i) {
        int frames = 0;
        const uint32_t money = hero->GetMoney();
        const uint32_t amount = amounts[i];
        // The list is asked before the body reads the bag's position, so a bag that has gone is
        // not touched. The loop ends on the first change of money, and the check below then
        // demands exactly this bag's amount.
        while (hero->GetMoney() == money && frames < 90 && listed(bags[i])) {
            const qzVec3 at = bags[i]->GetPosition();
            hero->SetPosition(at);
            m_game.m_app.RunFrame();
            ++frames;
        }
        EXPECT_EQ(hero->GetMoney(), money + amount) << "bag " << i;
    }
    EXPECT_EQ(hero->GetMoney(), before + 1000u);
    // A taken bag may stay for a while after it has paid, so two seconds pass before the list has
    // to be empty.
    for (int frame = 0; frame < 120; ++frame) m_game.m_app.RunFrame();
    EXPECT_TRUE(Live<FlyingGem>(OBJECTTYPE_MONEY_BAG).empty()) << "each one gone once taken";
}

TEST_F(MobilityGym, TheTimedBurnerFiresOnItsCycle) {
    using namespace fixture::mobility_gym_belt;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    Burner* burner = TheOnly<Burner>(OBJECTTYPE_BURNER);
    ASSERT_NE(burner, nullptr);
    std::vector<int> ignitions;
    int32_t last = burner->GetState();
    for (int frame = 1; frame <= 400; ++frame) {
        m_game.m_app.RunFrame();
        // An ignition is the change into the intro state, not the state itself, which would be
        // counted again on each frame it lasts.
        if (burner->GetState() == Burner::kState_Intro && last != Burner::kState_Intro) ignitions.push_back(frame);
        last = burner->GetState();
    }
    ASSERT_GE(ignitions.size(), 2u);
    // The cycle is given in seconds, so it is multiplied by 60 and compared with the frames
    // between two ignitions. The first ignition alone says nothing, since the burner may be
    // anywhere in its cycle at the start.
    EXPECT_NEAR(ignitions[1] - ignitions[0], kBurnerCycle * 60.0f, 1.0f);
    const float top = burner->GetBody()->GetPosition().y + burner->GetBody()->GetHalfExtents().y;
    EXPECT_NEAR(top, kFloorY, 0.05f) << "flush with the floor";
}

TEST_F(MobilityGym, AHeroStandingOnTheBeltDriftsWithIt) {
    using namespace fixture::mobility_gym_belt;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    Player* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // Set down just inside the belt's left end, which leaves room to the right for the 15 frames
    // of settling and the second that is measured.
    PlaceHero(kBeltLeft + 0.6f, kBeltTop);
    for (int frame = 0; frame < 15; ++frame) m_game.m_app.RunFrame();
    const float from = hero->GetPosition().x;
    for (int frame = 0; frame < 60; ++frame) m_game.m_app.RunFrame();
    EXPECT_NEAR(hero->GetPosition().x - from, kBeltPush, 0.05f) << "1.72 units in a second";
    EXPECT_NEAR(hero->GetPosition().y - hero->GetBody()->GetHalfExtents().y, kBeltTop, 0.05f) << "on the belt";
}

TEST_F(MobilityGym, ThreeSlashesBreakTheHangingLanternAndItsFireFallsToTheFloor) {
    using namespace fixture::mobility_gym_lantern;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    InfiniteSlashLantern* lantern = TheOnly<InfiniteSlashLantern>(OBJECTTYPE_INFINITE_SLASH);
    ASSERT_NE(lantern, nullptr);
    EXPECT_TRUE(lantern->m_isBreakable);
    qzSoundRecorder sounds;
    // On the floor just left of the lantern, facing it, a slash every half second.
    PlaceHero(kLanternX - 1.6f, kFloorY);
    Hero()->FaceRight();
    // A few frames for the hero to come to rest before the first press.
    for (int frame = 0; frame < 5; ++frame) m_game.m_app.RunFrame();
    for (int strike = 0; strike < 3; ++strike) {
        // The pressed flag is up for a single frame, so each pass gives one slash. The 30 frames
        // after it let the swing end, as a press during a running slash could be lost.
        Hero()->m_forcedInput[Player::kForcedButtonBPressed] = 1;
        m_game.m_app.RunFrame();
        Hero()->m_forcedInput[Player::kForcedButtonBPressed] = 0;
        for (int frame = 0; frame < 30; ++frame) m_game.m_app.RunFrame();
        // The lantern starts with 3 and each slash takes 1, so 2, 1 and 0 are left. Checking after
        // each strike also shows that one swing does not hit twice.
        EXPECT_FLOAT_EQ(lantern->GetCombat().m_health, 2.0f - float(strike)) << "strike " << strike + 1;
    }
    EXPECT_EQ(lantern->GetState(), InfiniteSlashLantern::kState_Broken);
    EXPECT_EQ(sounds.Count(InfiniteSlashLantern::kBreakSound), 1);
    LanternFireDrop* drop = nullptr;
    // Found by its class with a dynamic_cast, so no type id is needed here.
    tqWorld::Get()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (auto* found = dynamic_cast<LanternFireDrop*>(child)) drop = found;
    });
    ASSERT_NE(drop, nullptr) << "its fire fell";
    int frames = 0;
    while (drop->GetAnim()->IsSequence("fireFall") && frames < 180) m_game.m_app.RunFrame(), ++frames;
    EXPECT_EQ(sounds.Count(LanternFireDrop::kImpactSound), 1);
    // The drop's position is its centre, so half its size is taken off to get the bottom that lies
    // on the floor.
    EXPECT_NEAR(drop->GetPosition().y - LanternFireDrop::kHalfSize, kFloorY, 0.1f) << "on the floor";
}

TEST_F(MobilityGym, TheMaceCirclesItsPlatformAsThePlatformRides) {
    using namespace fixture::mobility_gym_lantern;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    ChainMace* mace = TheOnly<ChainMace>(OBJECTTYPE_CHAINMACE_OBJECT);
    LevelObject* deck = TheOnly<LevelObject>(OBJECTTYPE_MOVING_PLATFORM);
    ASSERT_NE(mace, nullptr);
    ASSERT_NE(deck, nullptr);
    // The chain's length is given in tiles, and a tile is 1.6 units.
    const float radius = kMaceLengthTiles * 1.6f;
    const float startX = deck->GetPosition().x;
    float lowestX = startX, highestX = startX, turned = 0.0f;
    float angle = mace->m_angle;
    for (int frame = 0; frame < 300; ++frame) {
        m_game.m_app.RunFrame();
        const qzVec3 pivot = deck->GetPosition();
        // The ball's place is taken relative to the platform in the same frame. If the mace
        // followed a frame late, the distance would drift from the radius while the platform moves
        // and the check would fail there.
        const qzVec3 ball = mace->m_ballWorld - pivot;
        ASSERT_NEAR(std::sqrt(ball.x * ball.x + ball.y * ball.y), radius, 0.01f) << "frame " << frame;
        ASSERT_NEAR(mace->GetPosition().x, pivot.x, 0.01f) << "frame " << frame;
        lowestX = std::min(lowestX, pivot.x);
        highestX = std::max(highestX, pivot.x);
        // Adds up the change of each frame. This needs an angle that runs on without wrapping:
        // 3.75 rad/s for five seconds is 18.75 rad, almost three full turns, and a jump back by
        // one turn would break the sum.
        turned += mace->m_angle - angle;
        angle = mace->m_angle;
    }
    EXPECT_GT(highestX - lowestX, 10.0f) << "the platform rode";
    EXPECT_NEAR(turned, 3.75f * 5.0f, 0.1f) << "five seconds at 3.75 rad/s";
}

TEST_F(MobilityGym, ACastOntoTheFishingSpotLandsItsDiamondAndEmptiesTheSpot) {
    using namespace fixture::mobility_gym_fishing;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    auto* hero = dynamic_cast<TolvinOstrel*>(Hero());
    ASSERT_NE(hero, nullptr) << "the armoured hero fishes with the rod";
    // The rod is given before the pool comes into view: the spot shows only to a hero who can fish. The save is
    // the process's: its relics and its count of spots fished are put back however the test ends.
    SaveSlotRecord& save = SaveManager::Get()->GetActiveRecord();
    // Puts the record back when the test's scope ends, which includes the early return of a failed
    // ASSERT. The copy is made here, before the rod is added to the record below; moved any later
    // it would keep the change.
    struct RestoreSave {
        SaveSlotRecord& save;
        const SaveSlotRecord kept;
        ~RestoreSave() { save = kept; }
    } restore{save, save};
    save.uSubWeaponCollected |= 1u << FishingLine::kRelicFishingRod;
    hero->SetSubWeapon(FishingLine::kRelicFishingRod, true, false, false);
    // The cast must not hang on how much magic the hero happens to have.
    hero->m_infiniteMagic = true;

    // Put into the pool's room, the hero rides the room change to its entry; then it goes back to the bank.
    ASSERT_TRUE(EnterRoomAt(kPoolLeft - 0.8f, fixture::mobility_gym::kFloorY));
    int frames = 0;
    PlaceHero(kPoolLeft - 0.8f, fixture::mobility_gym::kFloorY);
    hero->FaceRight();
    std::vector<FishingPoint*> spots;
    for (int frame = 0; frame < 60 && spots.empty(); ++frame) {
        m_game.m_app.RunFrame();
        spots = Live<FishingPoint>(OBJECTTYPE_FISHING_POINT);
    }
    ASSERT_EQ(spots.size(), 1u) << "built as the pool came into view";
    // Kept for the checks after the catch: the line names its spot by this spawn point, and the
    // lasting flag that the catch has been taken is stored on it.
    qzSpawnPoint* spot = spots[0]->m_spawnPoint;
    ASSERT_NE(spot, nullptr);
    ASSERT_TRUE(spots[0]->HoldsCatch());
    for (int frame = 0; frame < 30; ++frame) m_game.m_app.RunFrame();  // settled on the bank

    // The relic press as the player makes it: up held with the attack button, or the relic button of its own.
    qzController* controller = qzInput::Get()->GetController(0);
    // Presses through the raw keyboard state, so the game's own bindings and input handling are
    // part of the test. The keys are down for one frame and up for the next, which makes a second
    // call count as a new press.
    auto pressRelic = [&] {
        std::vector<int32_t> keys;
        if (hero->m_relicInputType == 0) {
            keys = {controller->GetBinding("up", true, 0), controller->GetBinding("buttonB", true, 0)};
        } else {
            keys = {controller->GetBinding("buttonC", true, 0)};
        }
        // A negative key means that nothing is bound, and it would index outside the key array.
        // The ASSERT leaves only this lambda, before any key is touched, and the test then fails
        // at the checks that follow.
        for (int32_t key : keys) ASSERT_GE(key, 0);
        for (int32_t key : keys) qzKeyboard::s_rawState[key] = 1.0f;
        m_game.m_app.RunFrame();
        for (int32_t key : keys) qzKeyboard::s_rawState[key] = 0.0f;
        m_game.m_app.RunFrame();
    };
    pressRelic();
    FishingLine* line = hero->m_pFishingLine;
    ASSERT_NE(line, nullptr) << "the rod was cast";
    frames = 0;
    while (line->GetState() != FishingLine::kStateWaiting && frames < 240) m_game.m_app.RunFrame(), ++frames;
    ASSERT_EQ(line->GetState(), FishingLine::kStateWaiting) << "sunk below the view";
    EXPECT_EQ(line->m_pFishingSpot, spot) << "through the spot";
    EXPECT_EQ(line->m_catchKind, Fish::kCatch_Diamond);
    // A reel inside the bite window lands the catch.
    frames = 0;
    while (!line->m_pBiteMark->m_visible && frames < 600) m_game.m_app.RunFrame(), ++frames;
    ASSERT_TRUE(line->m_pBiteMark->m_visible) << "a bite";
    // Pressed in the first frames after the mark appears, since a reel counts only while the bite
    // lasts.
    pressRelic();
    EXPECT_EQ(spot->m_gameFlag, 0) << "the spot's catch is gone for good";
    EXPECT_FALSE(spots[0]->HoldsCatch());
    TreasurePickup* diamond = nullptr;
    tqWorld::Get()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (auto* found = dynamic_cast<TreasurePickup*>(child); found && !child->IsDead()) diamond = found;
    });
    ASSERT_NE(diamond, nullptr) << "the diamond hangs on the hook";
    EXPECT_EQ(diamond->m_kind, Fish::kGemKindLargest);
}

TEST_F(MobilityGym, TheBuriedPlatformLiftsAHeroLandingOnItAndTheCrowndalierFallsASecondAfterAHeroStandsOnIt) {
    using namespace fixture::mobility_gym_buried;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    Player* hero = Hero();
    ASSERT_NE(hero, nullptr);
    // Put into the room, the hero rides the room change to its entry; then it is put back there.
    ASSERT_TRUE(EnterRoomAt(kEntryX, kFloorY));
    int frames = 0;
    PlaceHero(kEntryX, kFloorY);
    // One frame at the entry before the objects are looked up, so that those in view from there
    // have been built.
    m_game.m_app.RunFrame();
    BuriedPlatform* platform = TheOnly<BuriedPlatform>(OBJECTTYPE_BURIED_PLATFORM);
    Crowndalier* crowndalier = TheOnly<Crowndalier>(OBJECTTYPE_CROWNDALIER);
    ASSERT_NE(platform, nullptr) << "built as the room came into view";
    ASSERT_NE(crowndalier, nullptr);
    EXPECT_EQ(platform->GetState(), BuriedPlatform::kState_Buried);
    EXPECT_EQ(crowndalier->GetState(), Crowndalier::kState_Sway) << "the entry is out of its reach";

    // Dropped onto the platform in its pit.
    PlaceHero(kPlatformX, kFloorY + 1.0f);
    frames = 0;
    while (platform->GetState() != BuriedPlatform::kState_Rising && frames < 120) m_game.m_app.RunFrame(), ++frames;
    ASSERT_EQ(platform->GetState(), BuriedPlatform::kState_Rising) << "the hero landed on it";
    // The highest point is followed through the whole ride, because at its end the platform is
    // gone and the hero may already be falling again.
    float highest = hero->GetPosition().y;
    frames = 0;
    while (platform->GetState() == BuriedPlatform::kState_Rising && frames < 180) {
        m_game.m_app.RunFrame(), ++frames;
        highest = std::max(highest, hero->GetPosition().y);
        const float feet = hero->GetPosition().y - hero->GetBody()->GetHalfExtents().y;
        const float top = platform->GetPosition().y + platform->GetBody()->GetHalfExtents().y;
        // Feet and platform top are compared in each frame of the rise. The 0.4 allows for the
        // step between the platform's move and the hero's, and still catches a hero who is left
        // behind or sinks through.
        ASSERT_NEAR(feet, top, 0.4f) << "riding it, frame " << frames;
    }
    EXPECT_EQ(platform->GetState(), BuriedPlatform::kState_Gone) << "stopped under the view's top";
    EXPECT_GT(highest, kLedgeTop + 2.0f) << "the hero rode above the ledge";

    // Dropped onto the crowndalier from above: never beneath it, so no quick drop.
    PlaceHero(crowndalier->GetPosition().x, crowndalier->GetPosition().y + 1.0f);
    frames = 0;
    while (crowndalier->GetState() == Crowndalier::kState_Sway && frames < 120) m_game.m_app.RunFrame(), ++frames;
    ASSERT_EQ(crowndalier->GetState(), Crowndalier::kState_Tremble);
    EXPECT_EQ(hero->m_groundComp, crowndalier->GetBody()) << "standing on it";
    EXPECT_FALSE(crowndalier->m_quickDrop);
    // Started again at the first trembling frame, so that the count is the length of the trembling
    // alone: 1 s, or 60 frames, with two either way.
    frames = 0;
    while (crowndalier->GetState() == Crowndalier::kState_Tremble && frames < 120) m_game.m_app.RunFrame(), ++frames;
    ASSERT_EQ(crowndalier->GetState(), Crowndalier::kState_Fall);
    EXPECT_NEAR(frames, 60, 2) << "1 s of trembling";
    const float from = crowndalier->GetPosition().y;
    for (int frame = 0; frame < 20; ++frame) m_game.m_app.RunFrame();
    EXPECT_LT(crowndalier->GetPosition().y, from - 1.0f) << "falling";
}

TEST_F(MobilityGym, TheDrawbridgeSpansItsGapOnACycleOf4Point2Seconds) {
    using namespace fixture::mobility_gym_bridge;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    DrawBridge* bridge = TheOnly<DrawBridge>(OBJECTTYPE_DRAW_BRIDGE);
    ASSERT_NE(bridge, nullptr);
    std::vector<int> departures;
    float last = bridge->GetFraction();
    bool spanned = false;
    for (int frame = 1; frame <= 600; ++frame) {
        m_game.m_app.RunFrame();
        const float f = bridge->GetFraction();
        // Relies on the fraction resting at exactly 0 while the bridge is in. The first frame
        // above it is the departure, so a bridge already on its way out when counting starts is
        // not recorded.
        if (last == 0.0f && f > 0.0f) departures.push_back(frame);
        last = f;
        if (f == 1.0f && !spanned) {
            m_game.m_app.RunFrame();  // the tiles reach the targets set in the frame before
            // The extra frame run here has to be counted too, or the departure that follows would
            // be recorded one frame early and the measured cycle would come out short.
            ++frame;
            spanned = true;
            // Tile 0 is the one furthest out, so its right side is the head of the bridge.
            const float head = bridge->GetTile(0).body->GetPosition().x + bridge->GetTile(0).body->GetHalfExtents().x;
            EXPECT_NEAR(head, fixture::mobility_gym_bridge::kGapRight, 0.05f) << "out in full, the head meets the far side";
            const float top = bridge->GetTile(0).body->GetPosition().y + bridge->GetTile(0).body->GetHalfExtents().y;
            EXPECT_NEAR(top, kFloorY, 0.01f) << "level with the floor";
        }
    }
    EXPECT_TRUE(spanned);
    ASSERT_GE(departures.size(), 2u);
    // 4.2 s at 60 frames make 252. The 600 frames watched hold two full cycles, 504 frames, so two
    // departures are certain to be seen.
    EXPECT_NEAR(departures[1] - departures[0], kCycle * 60.0f, 0.5f) << "252 frames";
}

TEST_F(MobilityGym, TheShadeLayerHidesOnceTheCameraHasPassedBothOfItsPoints) {
    using namespace fixture::mobility_gym_layers;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    tqEnv* env = tqWorld::Get()->m_pEnv;
    qzLayerManager* layers = env->m_layerManager;
    ASSERT_NE(layers, nullptr);
    const int32_t shade = layers->FindLayer(kShadeLayer);
    // A negative index means that no layer has that name.
    ASSERT_GE(shade, 0);
    for (int frame = 0; frame < 5; ++frame) m_game.m_app.RunFrame();
    EXPECT_TRUE(layers->IsLayerVisible(shade)) << "from the first room neither point is passed";

    // Put into the room, the hero rides the room change to its entry.
    ASSERT_TRUE(EnterRoomAt((kRoomLeft + kRoomRight) / 2.0f, kFloorY));
    for (int frame = 0; frame < 5; ++frame) m_game.m_app.RunFrame();
    const float viewLeft = env->m_camera->GetViewRect().GetMin().x;
    // Makes sure of the test's own premise: with even the left edge of the view beyond the hiding
    // point, the layer's state cannot depend on which part of the view is compared with it.
    ASSERT_GT(viewLeft, kHideX) << "the camera has passed both points";
    EXPECT_FALSE(layers->IsLayerVisible(shade)) << "the point at " << kHideX << " decides";
}

TEST_F(MobilityGym, AHeroRidesTheSkiffThroughAFullFourSecondSwing) {
    using namespace fixture::mobility_gym_skiff;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    // Put into the room, the hero rides the room change to its entry.
    ASSERT_TRUE(EnterRoomAt(kSkiffX, kFloorY));
    FlyingSkiff* skiff = TheOnly<FlyingSkiff>(OBJECTTYPE_FLYING_SKIFF);
    ASSERT_NE(skiff, nullptr);
    Player* hero = Hero();
    const qzVec3 deck = skiff->GetRiderPosition();
    // Dropped from half a unit above the rider's place, then given 30 frames to land, so the swing
    // is measured with the hero already standing on the deck.
    PlaceHero(deck.x, deck.y + 0.5f);
    for (int frame = 0; frame < 30; ++frame) m_game.m_app.RunFrame();
    ASSERT_EQ(hero->m_groundComp, skiff->GetBody()) << "landed on the deck";

    const float deckHalf = skiff->GetBody()->GetHalfExtents().x;
    float minX = hero->GetPosition().x, maxX = minX;
    // A whole swing, 240 frames for 4 s. Over a full period the lowest and highest x span the
    // entire width wherever in the swing the count begins.
    const int swing = int(kSwingTime * 60.0f);
    for (int frame = 1; frame <= swing; ++frame) {
        m_game.m_app.RunFrame();
        const float feet = hero->GetPosition().y - hero->GetBody()->GetHalfExtents().y;
        ASSERT_NEAR(feet, skiff->GetRiderPosition().y, 0.3f) << "riding it, frame " << frame;
        // The hero's centre has to stay within the deck's half width, so a deck that slides away
        // beneath him fails on the very frame.
        ASSERT_LT(std::fabs(hero->GetPosition().x - skiff->GetPosition().x), deckHalf) << "on the deck, frame " << frame;
        minX = std::min(minX, hero->GetPosition().x);
        maxX = std::max(maxX, hero->GetPosition().x);
    }
    EXPECT_EQ(hero->m_groundComp, skiff->GetBody()) << "still aboard after the swing";
    EXPECT_NEAR(maxX - minX, kSwingWidth, 0.5f) << "carried the whole swing";
}

TEST_F(MobilityGym, TouchingTheSnowFallDropsItOntoTheSpikesCellCentre) {
    using namespace fixture::mobility_gym_snow;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    SnowFall* snow = TheOnly<SnowFall>(OBJECTTYPE_SNOW_FALL);
    ASSERT_NE(snow, nullptr);
    ASSERT_EQ(snow->GetState(), SnowFall::kState_Idle);
    // Dropped against its side: the touch, not a hit, sets it off.
    PlaceHero(kSnowX - 1.2f, snow->GetPosition().y - 0.8f);
    int frames = 0;
    while (snow->GetState() != SnowFall::kState_Settled && frames < 180) m_game.m_app.RunFrame(), ++frames;
    ASSERT_EQ(snow->GetState(), SnowFall::kState_Settled);
    // The tolerance is a thousandth of a unit because the snow has to end on the centre of the
    // cell itself, not merely come to lie near the spikes.
    EXPECT_NEAR(snow->GetPosition().x, kSpikeCentreX, 0.001f);
    EXPECT_NEAR(snow->GetPosition().y, kSpikeCentreY, 0.001f);
    EXPECT_EQ(snow->GetBody()->GetCategoryBits(), 1u) << "ground to walk on";
}

TEST_F(MobilityGym, AStruckGooBallRollsAndRestsAndAStruckGasBlockBurstsAndFormsAgain) {
    using namespace fixture::mobility_gym_goo;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    ASSERT_TRUE(EnterRoomAt(kEntryX, kFloorY));
    int frames = 0;
    // Half a second for the ball to drop onto the floor and come to rest; the strike below is
    // meant for a resting ball.
    for (int frame = 0; frame < 30; ++frame) m_game.m_app.RunFrame();
    GooBall* ball = TheOnly<GooBall>(OBJECTTYPE_GOO_BALL);
    GhostlyGas* gas = TheOnly<GhostlyGas>(OBJECTTYPE_GHOSTLY_GAS);
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(gas, nullptr);
    ASSERT_EQ(ball->GetState(), GooBall::kState_Resting);
    ASSERT_TRUE(ball->GetBody()->IsGrounded()) << "it fell onto the floor";

    HitInfo strike;
    strike.desc.attackKind = 1;
    strike.desc.damage = 1.0f;
    strike.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
    ball->m_combat.ReceiveHit(0, strike);
    const float from = ball->GetPosition().x;
    frames = 0;
    // One frame runs before the state is asked, so a ball that still counts as resting right after
    // the hit does not end the wait at once.
    do m_game.m_app.RunFrame(), ++frames;
    while (ball->GetState() != GooBall::kState_Resting && frames < 120);
    EXPECT_NEAR(frames, 37, 1) << "at rest 0.6 s after the strike";
    // At 12 units a second 0.45 s give 5.4 units, and the slowing down until 0.6 s adds the rest
    // of the roughly 6.
    EXPECT_NEAR(ball->GetPosition().x - from, 6.0f, 0.4f) << "12 for 0.45 s, then slowing";

    HitInfo slash = strike;
    gas->m_combat.ReceiveHit(0, slash);
    m_game.m_app.RunFrame();
    EXPECT_EQ(gas->GetState(), GhostlyGas::kState_Gone);
    EXPECT_TRUE(gas->m_breakAnim->m_visible) << "the burst plays";
    frames = 0;
    while (gas->GetState() != GhostlyGas::kState_Solid && frames < 300) m_game.m_app.RunFrame(), ++frames;
    EXPECT_EQ(gas->GetState(), GhostlyGas::kState_Solid);
    // 2.0 s and 0.3 s together are 2.3 s, which is 138 frames.
    EXPECT_NEAR(frames, 138, 3) << "2.0 s gone, then 0.3 s forming";
    // The block has to be able to hurt heroes again once it is solid, so its attack mask is
    // checked as well as its state.
    EXPECT_EQ(gas->m_combat.GetAttackMask(), GhostlyGas::kStrikesHeroes);
}

TEST_F(MobilityGym, StandingAtTheFlipDoorFor1Point333SecondsTurnsTheHeroThroughToItsExit) {
    using namespace fixture::mobility_gym_door;
    // The state the hero is in once the door has taken him, which ends the wait of the first loop.
    constexpr int32_t kDoorWait = 45;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    ASSERT_TRUE(EnterRoomAt(kEntryX, kFloorY));
    FlipDoor* door = TheOnly<FlipDoor>(OBJECTTYPE_FLIP_DOOR);
    ASSERT_NE(door, nullptr);
    Player* hero = Hero();
    PlaceHero(kDoorX - 0.11f, kFloorY);
    hero->FaceRight();
    int frames = 0;
    while (hero->GetState() != kDoorWait && frames < 200) m_game.m_app.RunFrame(), ++frames;
    ASSERT_EQ(hero->GetState(), kDoorWait) << "turned through";
    // 1.333334 s times 60 is 80 frames. The few more that are allowed cover the frames in which
    // the hero settles and is noticed by the door.
    EXPECT_GE(frames, 80) << "not before 1.333334 s";
    EXPECT_LE(frames, 84);
    EXPECT_EQ(door->GetPlayer(), hero);
    EXPECT_TRUE(door->m_shownAnim->IsSequence("flip"));
    frames = 0;
    while (hero->GetState() != Player::kStateIdle && frames < 400) m_game.m_app.RunFrame(), ++frames;
    // The hero is idle again when the door lets go of him. Only then do his place and his
    // visibility count, as the door shows the turn with an animation of its own.
    ASSERT_EQ(hero->GetState(), Player::kStateIdle) << "handed back after flipExit";
    EXPECT_NEAR(hero->GetPosition().x, kExitX, 0.5f) << "at the exit point";
    EXPECT_TRUE(hero->GetAnim()->m_visible);
}

TEST_F(MobilityGym, AHeroFallingFromTheLedgeIntoTheDeathBoxFallsAsIntoAPit) {
    using namespace fixture::mobility_gym_door;
    constexpr int32_t kPitRespawn = 3, kDeathPit = 19;  // a hurt hero comes back from 3; this one is whole
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    ASSERT_TRUE(EnterRoomAt(kEntryX, kFloorY));
    ASSERT_NE(TheOnly<DeathCollision>(OBJECTTYPE_DEATH_COLLISION), nullptr);
    Player* hero = Hero();
    // At the ledge's height but over the middle of the box, so he falls straight into it.
    PlaceHero((kDeathLeft + kDeathRight) / 2.0f, kLedgeTop);
    int frames = 0;
    // Stops at either outcome, so a respawn in place of a death fails the check below with the
    // state he really reached and not with a timeout.
    while (hero->GetState() != kPitRespawn && hero->GetState() != kDeathPit && frames < 120) {
        m_game.m_app.RunFrame(), ++frames;
    }
    EXPECT_EQ(hero->GetState(), kDeathPit) << "killed on touching it";
}

TEST_F(MobilityGym, TheSpinPadBouncesTheHeroAndTheRollerMovesAHeroRestingOnItByItsPushEachStep) {
    using namespace fixture::mobility_gym_pad;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    ASSERT_TRUE(EnterRoomAt(kEntryX, kFloorY));
    SpinPad* spinPad = TheOnly<SpinPad>(OBJECTTYPE_SPIN_PAD);
    RollerPlatform* roller = TheOnly<RollerPlatform>(OBJECTTYPE_ROLLER_PLATFORM);
    ASSERT_NE(spinPad, nullptr);
    ASSERT_NE(roller, nullptr);
    Player* hero = Hero();

    // Dropped onto the pad, the hero is thrown up with the pad's speed.
    const qzPhysicsComponent* pad = spinPad->GetBody();
    const float padTop = pad->GetPosition().y + pad->GetHalfExtents().y;
    PlaceHero(pad->GetPosition().x, padTop + 1.0f);
    // The hero is falling at first, so the first upward velocity marks the bounce. Reaching the
    // cap of 60 means that there was none.
    int frames = 0;
    while (hero->GetVelocity().y <= 0.0f && frames < 60) m_game.m_app.RunFrame(), ++frames;
    ASSERT_LT(frames, 60) << "bounced";
    EXPECT_FLOAT_EQ(hero->m_externalVelocity.m_startVelocity.y, SpinPad::kDefaultBounceSpeed);
    float peak = hero->GetPosition().y;
    for (int frame = 0; frame < 60; ++frame) m_game.m_app.RunFrame(), peak = std::max(peak, hero->GetPosition().y);
    EXPECT_GT(peak - padTop, 8.0f) << "well above a plain jump from the pad";

    // Put on the roller, the hero rests on its top and is moved down by 3.6 units/s each step.
    const float top = roller->GetPosition().y + roller->m_halfExtents.y;
    PlaceHero(kRollerX, top + 0.5f);
    for (int frame = 0; frame < 60; ++frame) m_game.m_app.RunFrame();
    qzPhysicsCharacter* body = hero->GetBody();
    for (int frame = 0; frame < 60; ++frame) {
        m_game.m_app.RunFrame();
        // The push is a speed, so what it moves in one step depends on that step's length. The
        // roller's own value is used in place of a fixed 1/60.
        const float dt = roller->m_frameDt;
        ASSERT_GT(dt, 0.0f);
        ASSERT_NEAR(body->m_move.y, -3.6f * dt, 0.0001f) << "frame " << frame;
        const float feet = hero->GetPosition().y - body->GetHalfExtents().y;
        // The feet stay one push below the top, 0.06 units at 60 steps a second, because the body
        // is set back onto the roller in each step. If the pushes added up, the hero would sink in
        // and this would fail within a few frames.
        ASSERT_NEAR(feet, top - 3.6f * dt, 0.01f) << "resting on the top, frame " << frame;
    }
    EXPECT_EQ(hero->m_groundComp, roller->GetBody());
}

TEST_F(MobilityGym, AKindFourStrikeBouncesTheHoopOffTheFloorAgain) {
    using namespace fixture::mobility_gym_hoop;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    ASSERT_TRUE(EnterRoomAt(kEntryX, kFloorY));
    HoopKidNPC* kid = TheOnly<HoopKidNPC>(OBJECTTYPE_HOOPKID_NPC);
    ASSERT_NE(kid, nullptr);
    HoopToy* hoop = kid->GetToy();
    ASSERT_NE(hoop, nullptr);
    // Thrown by the kid, it bounces twice and then rolls along the floor.
    int frames = 0;
    while (!(hoop->GetBody()->IsGrounded() && hoop->m_bounceCount == 2) && frames < 600) m_game.m_app.RunFrame(), ++frames;
    ASSERT_EQ(hoop->m_bounceCount, 2) << "rolling";
    // Taken without its sign, since the kid may have thrown the hoop to either side.
    EXPECT_FLOAT_EQ(std::fabs(hoop->GetBody()->GetVelocity().x), HoopToy::kRollSpeed);

    HitInfo strike;
    strike.desc.attackKind = 4;
    strike.desc.damage = 1.0f;
    // The blow comes from one unit to the hoop's left. This hit sets an origin and no direction,
    // so its side can be told from the origin alone.
    strike.origin = hoop->GetPosition() - qzVec3(1.0f, 0.0f, 0.0f);
    // A result other than 0 means that the hit was accepted. The count of bounces then starts
    // again from 0, which lets a hoop that was already rolling bounce once more.
    ASSERT_NE(hoop->m_combat.ReceiveHit(0, strike), 0u);
    EXPECT_EQ(hoop->m_bounceCount, 0);
    float top = hoop->GetPosition().y;
    // The height of the hoop's centre while it rolls, not of the floor, so the difference from the
    // top is the pure rise.
    const float floorY = top;
    int bounces = 0;
    float lastVy = hoop->GetBody()->GetVelocity().y;
    for (int frame = 0; frame < 120; ++frame) {
        m_game.m_app.RunFrame();
        const float vy = hoop->GetBody()->GetVelocity().y;
        // A bounce is a change from falling to rising between two frames. The launch itself is not
        // counted, as the speed before it is not a downward one.
        if (lastVy < 0.0f && vy > 0.0f) ++bounces;
        lastVy = vy;
        top = std::max(top, hoop->GetPosition().y);
    }
    // The height of a throw is the speed squared over twice the gravity: 144 / 128 is 1.125 units.
    EXPECT_NEAR(top - floorY, 12.0f * 12.0f / (2.0f * 64.0f), 0.3f) << "knocked up at 12 under its gravity of 64";
    EXPECT_GE(bounces, 1) << "it bounces off the floor again";
}

TEST_F(MobilityGym, TheCurtainOpensOnceAsTheHeroPassesAndThreeStrikesBurstTheBubbleWhoseApplePopsUpAt16) {
    using namespace fixture::mobility_gym_town;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_MOBILITY_GYM));
    ASSERT_TRUE(EnterRoomAt(kEntryX, kFloorY));
    ProximityAnimTile* tile = TheOnly<ProximityAnimTile>(OBJECTTYPE_PROXIMITY_ANIM_TILE);
    FloatingGemPickup* bubble = TheOnly<FloatingGemPickup>(OBJECTTYPE_FLOATING_GEM_PICKUP);
    ASSERT_NE(tile, nullptr);
    ASSERT_NE(bubble, nullptr);
    ASSERT_FALSE(tile->m_triggered);
    ASSERT_TRUE(tile->m_pAnim->IsSequence("closed"));
    EXPECT_EQ(bubble->m_lootType, FloatingGemPickup::kLoot_Apple);

    // The hero walks right past the curtain and on.
    qzSoundRecorder sounds;
    Hero()->m_forcedInput[Player::kForcedRight] = 1;
    int switches = 0;
    float switchedAt = 0.0f;
    bool wasOpen = false;
    for (int frame = 0; frame < 150 && Hero()->GetPosition().x < kTileX + 6.0f; ++frame) {
        m_game.m_app.RunFrame();
        const bool open = tile->m_pAnim->IsSequence("open");
        // Counts the changes to open and not the open frames, so a curtain that closed and opened
        // again would give 2. The hero's x at the change shows how near he had to come.
        if (open && !wasOpen) ++switches, switchedAt = Hero()->GetPosition().x;
        wasOpen = open;
    }
    Hero()->m_forcedInput[Player::kForcedRight] = 0;
    EXPECT_GT(Hero()->GetPosition().x, kTileX + 6.0f) << "walked past";
    EXPECT_EQ(switches, 1);
    // The curtain reacts at 1.6 units, the width of one tile. The 0.3 covers what the hero walks
    // within a frame or two.
    EXPECT_NEAR(switchedAt, kTileX - 1.6f, 0.3f) << "a tile before it";
    EXPECT_EQ(sounds.Count(kTileSoundId), 1);
    EXPECT_TRUE(tile->m_pAnim->IsSequence("open"));

    // Three strikes: two crack the glass, the third bursts it.
    qzEntityRef held(bubble);
    for (int strike = 1; strike <= 3; ++strike) {
        HitInfo hit;
        hit.desc.attackKind = 1;
        hit.desc.damage = 1.0f;
        hit.desc.direction = qzVec3(1.0f, 0.0f, 0.0f);
        hit.playerIndex = 0;
        bubble->m_combat.ReceiveHit(0, hit);
        // No frame runs after the third strike, so the burst bubble can still be asked whether it
        // is dead. After the first two a frame does run, and the reference proves that the bubble
        // outlived it.
        if (strike < 3) {
            m_game.m_app.RunFrame();
            ASSERT_TRUE(held.Get()) << "strike " << strike;
            // The crack shown follows the number of strikes taken: 1 after the first, 2 after the
            // second.
            EXPECT_EQ(bubble->CrackFrame(), strike);
        }
    }
    EXPECT_TRUE(bubble->IsDead());
    ItemPickup* apple = nullptr;
    tqWorld::Get()->m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (auto* item = dynamic_cast<ItemPickup*>(child)) apple = item;
    });
    ASSERT_NE(apple, nullptr);
    EXPECT_EQ(apple->m_itemType, 1);
    // Read before any frame has run, while it is still the speed that the burst gave the apple.
    EXPECT_FLOAT_EQ(apple->m_launchVelocity.y, 16.0f);
    qzEntityRef appleRef(apple);
    const float from = apple->GetPosition().y;
    for (int frame = 0; frame < 10; ++frame) m_game.m_app.RunFrame();
    // The apple may have been removed during the ten frames, so the reference is asked before its
    // position is read.
    ASSERT_TRUE(appleRef.Get());
    EXPECT_GT(apple->GetPosition().y, from + 1.0f) << "popped up";
}

}  // namespace mobility_gym_test
