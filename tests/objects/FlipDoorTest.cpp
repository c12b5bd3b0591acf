/*
 * Checks a door that takes an idle hero standing before it, sends it to an exit point, shows it
 * coming out and then lets it go. BuildDoor makes a stage with one door, AddHeld pins an idle hero
 * to a place, and Hold runs frames while putting the heroes back there. The tests put the hero
 * into its passing state themselves, then follow the door by its bound player, shown animation,
 * sounds and timers. The player count must be set before BuildDoor, since the door makes its hero
 * animations while being built.
 */
#include "objects/FlipDoor.h"

#include <gtest/gtest.h>

#include "fixture/qzTownGateBanks.h"
#include "objects/HeroStageFixture.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

namespace flip_door_test {

// World units with y up. BuildDoor converts them to level units, ten to one with y down, so this
// node is written as (100, -50).
const qzVec3 kNode(10.0f, 5.0f, 0.0f);
const qzVec3 kExit(30.0f, 5.0f, 0.0f);
// Where a hero waits: 2.24 right of the door (which stands 2.35 left of its node) and 1.6 above it.
const qzVec3 kWaitAt(kNode.x - 0.11f, kNode.y + 1.6f, 0.0f);
// State numbers of the hero's state machine: the one it must be in to be taken, and the one the
// door puts it in.
constexpr int32_t kIdle = 0, kDoorWait = 45;

class FlipDoorTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        WriteBank(fixture::kFlipDoorBank, fixture::FlipDoorRecipe());
    }
    FlipDoor* BuildDoor(bool withExit = true) {
        fixture::LevelDesc level;
        fixture::LevelNodeDesc exit = Node(OBJECTTYPE_MARKER, kExit.x * 10.0f, -kExit.y * 10.0f);
        exit.name = "door_out";
        level.namedPoints.push_back(exit);
        std::vector<fixture::LevelPropertyDesc> keys;
        // Without the key the marker is still in the level, but the door has nothing that points
        // to it.
        if (withExit) keys.push_back({"out", "door_out"});
        level.spawnNodes.push_back(Node(OBJECTTYPE_FLIP_DOOR, kNode.x * 10.0f, -kNode.y * 10.0f, keys, 3));
        BuildStage(level);
        m_env->m_culling = 0;
        Step();
        std::vector<FlipDoor*> doors;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            if (auto* door = dynamic_cast<FlipDoor*>(child)) doors.push_back(door);
        });
        // Anything but exactly one door gives null, which the callers assert on.
        return doors.size() == 1 ? doors[0] : nullptr;
    }
    player_test::TestPlayer* Idle(player_test::TestPlayer* hero) { return Enter(hero, kIdle); }
    player_test::TestPlayer* Enter(player_test::TestPlayer* hero, int32_t state) {
        hero->m_stateMachine.RequestState(state);
        // A zero-length update carries out the request at once without letting any time pass in
        // the new state.
        hero->m_stateMachine.Update(0.0f);
        return hero;
    }
    // One frame with the heroes held where they are (the stage does not move them) and their frame time set, as
    // their own update would.
    void Hold(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            for (auto& hero : m_heroes) {
                hero->m_frameDt = kStep;
                // The place is looked up by player index, so a test moves a held hero by changing
                // m_heldAt and not the hero.
                hero->PlaceAt(m_heldAt[hero->m_playerIndex]);
            }
            Step();
        }
    }
    player_test::TestPlayer* AddHeld(const qzVec3& at, int32_t index = 0) {
        m_heldAt[index] = at;
        return Idle(AddHero(at, index));
    }
    // Frames until the hero leaves the state it is in, at most max.
    int FramesUntilLeaving(player_test::TestPlayer* hero, int max) {
        const int32_t state = hero->GetState();
        for (int frame = 1; frame <= max; ++frame) {
            Hold();
            if (hero->GetState() != state) return frame;
        }
        return -1;
    }

    qzVec3 m_heldAt[4];
};

TEST_F(FlipDoorTest, AHeroFacingTheDoorIsTurnedThroughOnlyAfterWaiting1Point333Seconds) {
    FlipDoor* door = BuildDoor();
    ASSERT_NE(door, nullptr);
    EXPECT_NEAR(door->GetPosition().x, kNode.x - 2.35f, 1e-5f);
    EXPECT_EQ(door->m_exitPoint, kExit);
    ASSERT_NE(door->m_heroAnims[0], nullptr);
    EXPECT_EQ(door->m_heroAnims[1], nullptr) << "one player in play";
    player_test::TestPlayer* hero = AddHeld(kWaitAt);

    // 79 / 60 = 1.317 s. Frame 80 lands on 1.3333, a hair under the limit, so rounding decides
    // between frames 80 and 81; hence one or two more frames are allowed.
    Hold(79);
    EXPECT_EQ(hero->GetState(), kIdle) << "79 frames are short of 1.333334 s";
    EXPECT_EQ(Plays(FlipDoor::kSoundTurn), 0);
    const int frames = FramesUntilLeaving(hero, 10);
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, 2);
    EXPECT_EQ(hero->GetState(), kDoorWait);
    EXPECT_EQ(hero->m_walkTarget, kExit) << "sent to the exit point";
    EXPECT_EQ(door->GetPlayer(), hero);
    EXPECT_TRUE(door->m_shownAnim->IsSequence("flip"));
    EXPECT_EQ(Plays(FlipDoor::kSoundTurn), 1);
    Hold(24);
    EXPECT_TRUE(door->m_shownAnim->IsSequence("idle")) << "the turn played out";
    EXPECT_EQ(Plays(FlipDoor::kSoundDone), 1);
}

TEST_F(FlipDoorTest, AHeroThatIsNotStandingFacingTheDoorIsNeverTurned) {
    // Each row breaks one condition and keeps the others. The second, for instance, stands 2.54
    // from the door instead of 2.24.
    const struct {
        const char* name;
        qzVec3 at;
        bool facingLeft;
    } rows[] = {
        {"facing away", kWaitAt, true},
        {"too far right", kWaitAt + qzVec3(0.3f, 0.0f, 0.0f), false},
        {"too high", kWaitAt + qzVec3(0.0f, 0.5f, 0.0f), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FlipDoor* door = BuildDoor();
        ASSERT_NE(door, nullptr);
        player_test::TestPlayer* hero = AddHeld(row.at);
        if (row.facingLeft) hero->FaceLeft();
        // 2.5 seconds, well beyond the wait, so a hero that qualified would have been taken.
        Hold(150);
        EXPECT_EQ(hero->GetState(), kIdle);
        EXPECT_EQ(door->GetPlayer(), nullptr);
        // The next row adds its own hero under index 0, so this one has to go first.
        m_heroes.clear();
    }
}

TEST_F(FlipDoorTest, APassedHeroComesOutWithFlipExitAndTheDoorIgnoresItFor0Point2Seconds) {
    FlipDoor* door = BuildDoor();
    ASSERT_NE(door, nullptr);
    player_test::TestPlayer* hero = AddHeld(kWaitAt);
    ASSERT_GT(FramesUntilLeaving(hero, 100), 0);
    Hold(30);
    // The held place changes before the state does, so the hero is already at the exit in its
    // first passing frame.
    m_heldAt[0] = kExit;
    Enter(hero, FlipDoor::kHeroPassing);
    // 14 frames are 0.233 s and 16 are 0.267 s, one on either side of the 0.25 s delay.
    Hold(14);
    EXPECT_FALSE(door->m_shownAnim->IsSequence("flipExit")) << "0.25 s after passing";
    Hold(2);
    ASSERT_TRUE(door->m_shownAnim->IsSequence("flipExit"));
    EXPECT_EQ(door->m_exitTimer, -1.0f);
    EXPECT_EQ(Plays(FlipDoor::kSoundTurn), 2);
    Hold(24);
    EXPECT_TRUE(door->m_shownAnim->IsSequence("idle")) << "flipExit played out";
    EXPECT_EQ(Plays(FlipDoor::kSoundDone), 2);
    // The door's request is read here, not the current state; Enter below makes the hero idle so
    // the cool-down can be watched.
    EXPECT_EQ(hero->m_stateMachine.m_requestedState, kIdle) << "handed back";
    EXPECT_GT(door->m_cooldown, 0.0f);
    Enter(hero, kIdle);
    // Nobody waits: the door keeps the hero bound while its cool-down runs, then lets go.
    EXPECT_EQ(door->GetPlayer(), hero);
    int frames = 0;
    while (door->GetPlayer() && frames < 60) Hold(), ++frames;
    // 0.2 s is 12 frames; the range of 12 to 14 leaves room for the frame on which the door lets
    // go.
    EXPECT_NEAR(frames, 13, 1) << "0.2 s";
}

TEST_F(FlipDoorTest, WithTwoHeroesTheDoorShowsTheBoundHerosOwnSlot) {
    // Set before the stage is built, or the door would have no animation for the second hero.
    SessionManager::Get()->m_playerCount = 2;
    FlipDoor* door = BuildDoor();
    ASSERT_NE(door, nullptr);
    ASSERT_NE(door->m_heroAnims[1], nullptr);
    EXPECT_EQ(door->m_shownAnim, door->m_heroAnims[0]);
    // Ten units out of reach, so the door can bind only the second hero, and slot 0, shown at
    // first, has to give way.
    AddHeld(kWaitAt + qzVec3(10.0f, 0.0f, 0.0f), 0);
    player_test::TestPlayer* second = AddHeld(kWaitAt, 1);
    ASSERT_GT(FramesUntilLeaving(second, 100), 0);
    EXPECT_EQ(door->GetPlayer(), second);
    EXPECT_EQ(door->m_shownAnim, door->m_heroAnims[1]);
    EXPECT_TRUE(door->m_heroAnims[1]->m_visible);
    EXPECT_FALSE(door->m_heroAnims[0]->m_visible);
}

TEST_F(FlipDoorTest, ADoorWithoutAnExitSendsTheHeroToTheOrigin) {
    FlipDoor* door = BuildDoor(false);
    ASSERT_NE(door, nullptr);
    // The exit point is what a taken hero gets as its walk target, so checking the stored value is
    // enough here.
    EXPECT_EQ(door->m_exitPoint, qzVec3());
}

}  // namespace flip_door_test
