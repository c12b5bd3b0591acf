/*
 * Places heroes at chosen points around two adjoining rooms and steps the environment with a fixed
 * frame time to see whether a room change starts, what it holds still and how it ends. PostUpdate
 * is the call that notices a hero outside the current room and then advances the change. Rooms
 * have to be added before the hero, and the hero joins inside the first room before moving to the
 * probe point. Heroes, camera and environment come from the player fixture, while the multiplayer
 * flag sits in the shared session.
 */
#include <gtest/gtest.h>

#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "player/PlayerFixture.h"
#include "player/PlayerStateTable.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsWorld.h"
#include "qzSpawnManager.h"

namespace tq_env_rooms_test {

namespace {
using player_test::PlayerTest;
using player_test::TestPlayer;

constexpr float kDt = 0.0625f;  // exact in binary

struct tqEnvRoomsTest : PlayerTest {
    // Two rooms of 40 x 24 units: the second right of the first, or above it.
    void AddRooms(bool above) {
        qzBox first, second;
        // The sizes are half extents around the centre: this room spans x -20 to 20 and y -12 to
        // 12. The second one then starts at x 20, or at y 12 when it lies above.
        first.Set(qzVec3(0.0f, 0.0f, 0.0f), 20.0f, 12.0f, 0.0f);
        second.Set(above ? qzVec3(0.0f, 24.0f, 0.0f) : qzVec3(40.0f, 0.0f, 0.0f), 20.0f, 12.0f, 0.0f);
        m_camera->AddRoom(first, 0, false);
        m_camera->AddRoom(second, 1, false);
    }
    // A hero standing in the first room, in a state whose flags the test sets, then moved to the probe point.
    TestPlayer* Hero(uint32_t stateFlags, const qzVec3& to, int32_t index = 0) {
        TestPlayer* player = Make(nullptr, index, player_test::kArmouredTuning, qzVec3(0.0f, 0.0f, 0.0f));
        player->m_active = 1;
        // Input is forced on because a player without it isn't allowed to change rooms; the co-op
        // test clears this again to get such a player.
        player->m_inputOverride = 1;
        m_env->AddPlayer(player, true);
        player->m_stateFlags = stateFlags;
        player->PlaceAt(to);
        return player;
    }
};
}  // namespace

TEST_F(tqEnvRoomsTest, AHorizontalChangeHoldsTheStageForTheDelayAndOneSecond) {
    AddRooms(false);
    Hero(kStateFlagRoomChange, qzVec3(21.0f, 0.0f, 0.0f));
    m_env->PostUpdate(kDt);
    ASSERT_GT(m_env->m_transitionTime, 0.0f) << "leaving the first room to the right starts a change";
    EXPECT_EQ(m_env->m_transitionDir.x, 1.0f);
    EXPECT_EQ(m_env->m_roomIndex, 1);
    EXPECT_FLOAT_EQ(m_env->m_leaderTarget.x, 22.0f) << "2.0 inside the new room";
    // 0.1 s of delay take two frames of 1/16 s, then sixteen frames scroll; this frame was the first.
    for (int frame = 1; frame < 18; ++frame) {
        EXPECT_EQ(m_env->m_entityUpdates, 0) << "frame " << frame;
        EXPECT_EQ(m_env->m_physicsWorld->m_enabled, 0);
        EXPECT_TRUE(m_env->m_bRoomTransition);
        // Stepping comes last in the pass, so the checks above see the state left by the previous
        // update. With the call before the loop this makes 18 updates, 2 of delay and 16 of
        // scrolling, and the last one ends the change.
        m_env->PostUpdate(kDt);
    }
    EXPECT_EQ(m_env->m_transitionTime, 0.0f);
    EXPECT_EQ(m_env->m_entityUpdates, 1);
    EXPECT_EQ(m_env->m_physicsWorld->m_enabled, 1);
    EXPECT_EQ(m_env->m_pSpawnManager->m_spawnEnabled, 1);
}

TEST_F(tqEnvRoomsTest, PlayersNearTheEntryPassThroughAndOthersHideToResumeWhatTheyDid) {
    AddRooms(false);
    TestPlayer* leader = Hero(kStateFlagRoomChange, qzVec3(21.0f, 0.0f, 0.0f));
    TestPlayer* follower = Hero(kStateFlagRoomChange, qzVec3(5.0f, 0.0f, 0.0f), 1);
    leader->m_groundedThisFrame = 1;
    follower->m_groundedThisFrame = 1;
    m_env->PostUpdate(kDt);
    ASSERT_GT(m_env->m_transitionTime, 0.0f);
    // The entry point is (22, 0): the leader is 1.0 from it on the ground, the follower 17.0.
    EXPECT_EQ(leader->m_passThrough, 1);
    EXPECT_EQ(leader->m_stateMachine.m_requestPending, 0) << "it keeps its state";
    EXPECT_EQ(follower->m_passThrough, 0);
    EXPECT_EQ(follower->m_stateMachine.m_requestedState, Player::kStateHidden);
    EXPECT_EQ(follower->m_resumeState, Player::kStateRun) << "it was on the ground";

    while (m_env->m_transitionTime > 0.0f) m_env->PostUpdate(kDt);
    // The hidden state was only requested when the change began; by the end of the change the
    // player has actually entered it.
    EXPECT_EQ(follower->GetState(), Player::kStateHidden);
    m_env->m_roomTime = 0.5f;  // the room clock past 0.4 s: the third update shows it again
    for (int frame = 0; frame < 4; ++frame) Frame(follower, {}, kDt);
    EXPECT_NE(follower->GetState(), Player::kStateHidden) << "hidden players are not stranded";
}

TEST_F(tqEnvRoomsTest, AWorldShiftMovesThePlayersRememberedPositionsAndTheTransitionOrigin) {
    TestPlayer* hero = Hero(0, qzVec3(3.0f, 4.0f, 0.0f));
    qzEntity::AddChild(m_env->GetRootEntity(), hero);  // as the object factory places it
    hero->m_lastGroundPos = qzVec3(1.0f, 2.0f, 0.0f);
    hero->m_lastSafePos = qzVec3(-1.0f, 2.0f, 0.0f);
    m_env->m_cameraStart = qzVec3(5.0f, 6.0f, 0.0f);
    m_env->m_freezeTime = 1.0f;  // nothing but the shift moves anything this frame
    // Every stored position has to move by the same offset as the hero. A last ground position
    // left at (1, 2) would lie 10 units left of and 1 unit above the spot it stood for.
    m_env->m_worldShift = qzVec3(10.0f, -1.0f, 0.0f);
    m_env->Update(kDt);
    EXPECT_EQ(hero->GetPosition(), qzVec3(13.0f, 3.0f, 0.0f));
    EXPECT_EQ(hero->m_lastGroundPos, qzVec3(11.0f, 1.0f, 0.0f));
    EXPECT_EQ(hero->m_lastSafePos, qzVec3(9.0f, 1.0f, 0.0f));
    EXPECT_EQ(m_env->m_cameraStart, qzVec3(15.0f, 5.0f, 0.0f));
}

TEST_F(tqEnvRoomsTest, OnlyStatesThatAllowItChangeRoomsAndUpwardOnlyWhileLanding) {
    // Each row pairs a place, right of or above the first room, with the hero's state flags. Going
    // right needs the room change flag, and other flags don't stand in for it; going up needs the
    // ladder flag in addition.
    const struct {
        bool above;
        uint32_t flags;
        bool changes;
    } cases[] = {
        {false, 0, false},
        {false, kStateFlagRelic | kStateFlagRun, false},
        {false, kStateFlagRoomChange, true},
        {true, kStateFlagRoomChange, false},
        {true, kStateFlagRoomChange | kStateFlagLadderRoomChange, true},
    };
    for (const auto& c : cases) {
        UseMode(kGameStateMode_Stage);
        AddRooms(c.above);
        // Both probe points lie one unit past the first room's edge: y 13 against 12, or x 21
        // against 20.
        Hero(c.flags, c.above ? qzVec3(0.0f, 13.0f, 0.0f) : qzVec3(21.0f, 0.0f, 0.0f));
        m_env->PostUpdate(kDt);
        EXPECT_EQ(m_env->m_transitionTime > 0.0f, c.changes) << "above " << c.above << " flags " << c.flags;
        if (c.changes && c.above) {
            EXPECT_EQ(m_env->m_transitionDir.y, 1.0f);
        }
    }
}

TEST_F(tqEnvRoomsTest, AMultiplayerChangeScrollsTheCameraFirstWhileThePlayersWait) {
    AddRooms(false);
    SessionManager::Get()->m_multiplayer = 1;
    m_env->m_bMultiRoomPlayers = true;
    // Target and eye start at known positions, so the distance scrolled can be read directly and a
    // drift between the two would show.
    m_camera->SetTarget(qzVec3(0.0f, 0.0f, 0.0f));
    m_camera->SetEye(qzVec3(0.0f, 0.0f, 10.0f));
    TestPlayer* hero = Hero(kStateFlagRoomChange, qzVec3(21.0f, 0.0f, 0.0f));
    m_env->PostUpdate(kDt);
    ASSERT_TRUE(m_env->m_bFreeScroll);
    const float startX = 0.0f;
    // The camera moves 20.8 units a second, which is 1.3 for a frame of 1/16 s, and so stands at
    // 2.6 after the second frame.
    EXPECT_FLOAT_EQ(m_camera->GetTarget().x, startX + 20.8f * kDt);
    m_env->PostUpdate(kDt);
    EXPECT_FLOAT_EQ(m_camera->GetTarget().x, startX + 2.0f * 20.8f * kDt);
    EXPECT_FLOAT_EQ(m_camera->GetEye().z, 10.0f) << "the eye moves with the target";
    EXPECT_FLOAT_EQ(hero->GetPosition().x, 21.0f) << "the players hold their start";
    // The transition clock still holds its full second after two frames, as it doesn't run down
    // while the camera scrolls freely.
    EXPECT_EQ(m_env->m_transitionTime, 1.0f);
    // The session is shared by the whole process, so the flag is put back for the tests that
    // follow.
    SessionManager::Get()->m_multiplayer = 0;
}

TEST_F(tqEnvRoomsTest, InCoopAPlayerThatCannotChangeRoomsIsLetGoByItsCarrier) {
    // The same blocked hero is tried alone and with a second player; only with a partner is it
    // taken off its carrier, so that one player can't hold up the other.
    for (int32_t players : {1, 2}) {
        UseMode(kGameStateMode_Stage);
        AddRooms(false);
        m_env->m_bMultiRoomPlayers = true;
        // Without input its state does not allow the change, though its flags let it try.
        TestPlayer* hero = Hero(kStateFlagRoomChange, qzVec3(21.0f, 0.0f, 0.0f));
        hero->m_inputOverride = 0;
        hero->m_inputEnabled = 0;
        qzEntity carrier(m_env, nullptr);
        hero->m_pCarryObject = &carrier;
        // The partner stays in the first room without any flags, so it does not start a change
        // itself.
        if (players == 2) Hero(0, qzVec3(0.0f, 0.0f, 0.0f), 1);
        m_env->PostUpdate(kDt);
        EXPECT_EQ(m_env->m_transitionTime, 0.0f);
        if (players == 1) {
            EXPECT_EQ(hero->m_pCarryObject, &carrier) << "alone it stays carried";
            // The carrier is a local that ends with this pass, so the hero must not keep pointing
            // to it. With two players the environment has already cleared the pointer.
            hero->m_pCarryObject = nullptr;
            continue;
        }
        EXPECT_EQ(hero->m_pCarryObject, nullptr);
        EXPECT_EQ(hero->GetState(), Player::kStateCarriedOff) << "updated once at once";
    }
}

}  // namespace tq_env_rooms_test
