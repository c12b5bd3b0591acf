// Group actions over the active players: walks into place, group victory, placement and respawn spots.
#include <memory>

#include "player/PlayerFixture.h"
#include "player/PlayerUtil.h"
#include "qzPhysicsUtils.h"

namespace player_test {
namespace {

// The centre is kept away from 0 so that a position measured from the world origin instead of the
// camera gives a different result.
constexpr float kCentre = 10.0f;
// Half the width is 20, and the band stops 1.6 short of each edge, which gives the 18.4.
constexpr float kViewWidth = 40.0f;  // the narrow band is (c - 18.4, c + 18.4)

// Sets up a camera with known edges and lets tests add players and solid boxes. Most PlayerUtil
// group calls take no player list, so Row has to register the players with the session and the
// environment for those calls to reach them.
class PlayerGroupTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        m_camera->SetTarget(qzVec3(kCentre, 0.0f, 0.0f));
        m_camera->SetViewSize(kViewWidth, 24.0f);
    }
    // Active players at these x positions, player index = position in the list.
    std::vector<Player*> Row(std::initializer_list<float> xs) {
        std::vector<Player*> players;
        // The counts are set before any player is built, and multiplayer is on only for two or
        // more.
        SessionManager::Get()->m_playerCount = int32_t(xs.size());
        SessionManager::Get()->m_multiplayer = xs.size() > 1;
        for (float x : xs) {
            // The index is the list's size before the push, so the first x belongs to player 0.
            Player* p = Make(nullptr, int32_t(players.size()));
            p->PlaceAt(qzVec3(x, 0.0f, 0.0f));
            p->Activate();
            m_env->m_pPlayer[p->m_playerIndex] = p;
            players.push_back(p);
        }
        return players;
    }
    // Keeps the height and resets z to 0, and does not touch forced input, so a test can move a
    // player between two calls of a walk.
    static void MoveX(Player* p, float x) { p->PlaceAt(qzVec3(x, p->GetPosition().y, 0.0f)); }
    // The extents are half sizes: a floor centred at y -0.5 with a half height of 0.5 has its top
    // at 0. The fixture owns the box, and the returned pointer is good until TearDown.
    qzPhysicsComponent* Box(const qzVec3& centre, const qzVec3& half, uint32_t category = 0x1) {
        m_boxes.emplace_back(
            qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, half, centre, nullptr, 0.0f, category, true));
        return m_boxes.back().get();
    }
    void TearDown() override {
        // The boxes were created in the environment's physics world, so they are released before
        // the base TearDown deletes the environment.
        m_boxes.clear();
        PlayerTest::TearDown();
    }
    std::vector<std::unique_ptr<qzPhysicsComponent>> m_boxes;
};

TEST_F(PlayerGroupTest, SlotWalkLinesPlayersUpBesideTheCentre) {
    auto players = Row({0.0f, 5.0f});
    EXPECT_FALSE(PlayerUtil::WalkAllPlayersToX(true, 1.0f));
    EXPECT_TRUE(players[0]->HasForced(Player::kForcedRight));
    EXPECT_TRUE(players[1]->HasForced(Player::kForcedRight));
    // Rank 0's slot is 6.0, rank 1's 8.4.
    const struct {
        // With the centre at 10, the slots 6.0 and 8.4 are 4.0 and 1.6 to its left. The rows step
        // each player across its slot by 0.01: standing on it or past it counts as arrived, and
        // the walk is done only when neither player is pressing.
        float x0, x1;
        bool pressing0, pressing1;
    } rows[] = {{5.99f, 8.39f, true, true}, {6.0f, 8.39f, false, true}, {5.99f, 8.4f, true, false},
                {6.0f, 8.4f, false, false}, {7.0f, 9.0f, false, false}};
    for (const auto& row : rows) {
        MoveX(players[0], row.x0);
        MoveX(players[1], row.x1);
        const bool done = PlayerUtil::WalkAllPlayersToX(true, 1.0f);
        EXPECT_EQ(players[0]->HasForced(Player::kForcedRight), row.pressing0) << row.x0;
        EXPECT_EQ(players[1]->HasForced(Player::kForcedRight), row.pressing1) << row.x1;
        EXPECT_EQ(done, !row.pressing0 && !row.pressing1);
    }
    // Walking left, rank 0 stops at c + 1.6 and rank 1 at c + 4.0.
    MoveX(players[0], 11.7f);
    // The left slots are 11.6 and 14.0, so player 0 at 11.7 still has to walk while player 1 is
    // exactly in place.
    MoveX(players[1], 14.0f);
    EXPECT_FALSE(PlayerUtil::WalkAllPlayersToX(false, 1.0f));
    EXPECT_TRUE(players[0]->HasForced(Player::kForcedLeft));
    EXPECT_FALSE(players[1]->HasForced(Player::kForcedLeft));
}

TEST_F(PlayerGroupTest, RowWalkCentresThreePlayersThreePointTwoApart) {
    // The row for three is 6.8, 10 and 13.2, so these players start in place and the first call is
    // done at once.
    auto players = Row({kCentre - 3.2f, kCentre, kCentre + 3.2f});
    EXPECT_TRUE(PlayerUtil::WalkAllPlayersToCentre());
    // Half a unit outside the slots is beyond the 0.4 allowance, so the outer two are sent back
    // inwards while the middle one stands still.
    MoveX(players[0], kCentre - 3.2f - 0.5f);
    MoveX(players[2], kCentre + 3.2f + 0.5f);
    EXPECT_FALSE(PlayerUtil::WalkAllPlayersToCentre());
    EXPECT_TRUE(players[0]->HasForced(Player::kForcedRight));
    EXPECT_FALSE(players[1]->HasForced(Player::kForcedRight) || players[1]->HasForced(Player::kForcedLeft));
    EXPECT_TRUE(players[2]->HasForced(Player::kForcedLeft));
    MoveX(players[0], kCentre - 3.2f - 0.39f);
    MoveX(players[2], kCentre + 3.2f + 0.39f);
    EXPECT_TRUE(PlayerUtil::WalkAllPlayersToCentre()) << "within 0.4 counts as arrived";
    EXPECT_FALSE(players[0]->HasForced(Player::kForcedRight));

    // The row moves to -3.2, 0 and 3.2, so the middle player, still at 10, has to go left.
    EXPECT_TRUE(PlayerUtil::WalkAllPlayersTo(0.0f) == false);
    EXPECT_TRUE(players[1]->HasForced(Player::kForcedLeft)) << "the row around x 0";
}

TEST_F(PlayerGroupTest, SpreadAndTeleportPlaceARowAroundThePoint) {
    // Player 0 stands to the right of player 1, so ranking by position and ranking by index give
    // opposite signs and the modes can be told apart.
    auto players = Row({3.0f, -3.0f});
    // Mode 0 ranks by x: player 1 is leftmost and gets -0.8, player 0 gets 0.8, a gap of 1.6 at a
    // spread of 1.
    EXPECT_FLOAT_EQ(PlayerUtil::GetPlayerSpreadOffset(players[1], 1.0f, 0).x, -0.8f);
    EXPECT_FLOAT_EQ(PlayerUtil::GetPlayerSpreadOffset(players[0], 1.0f, 0).x, 0.8f);
    EXPECT_FLOAT_EQ(PlayerUtil::GetPlayerSpreadOffset(players[0], 1.0f, 1).x, -0.8f) << "mode 1 ranks by index";
    EXPECT_FLOAT_EQ(PlayerUtil::GetPlayerSpreadOffset(players[0], 1.0f, 2).x, 0.8f) << "mode 2 reverses";

    PlayerUtil::TeleportAllPlayers(qzVec3(20.0f, 4.0f, 0.0f), 1.0f, 0);
    EXPECT_FLOAT_EQ(players[0]->GetPosition().x, 20.8f);
    EXPECT_FLOAT_EQ(players[1]->GetPosition().x, 19.2f);
    EXPECT_FLOAT_EQ(players[1]->GetPosition().y, 4.0f);
    // A spread of 0 removes the offsets, so both players land on the point itself.
    PlayerUtil::TeleportAllPlayers(qzVec3(5.0f, 0.0f, 0.0f), 0.0f, 0);
    EXPECT_FLOAT_EQ(players[0]->GetPosition().x, 5.0f);
    EXPECT_FLOAT_EQ(players[1]->GetPosition().x, 5.0f);
}

TEST_F(PlayerGroupTest, NarrowBandEdgesCountAsOffCentre) {
    auto players = Row({kCentre});
    EXPECT_FALSE(PlayerUtil::IsAnyPlayerOffCentre());
    // The band is open at both ends: 28.4 and -8.4 already count as off centre, while 28.3 below
    // does not.
    for (float x : {kCentre + 18.4f, kCentre - 18.4f, kCentre + 30.0f}) {
        MoveX(players[0], x);
        EXPECT_TRUE(PlayerUtil::IsAnyPlayerOffCentre()) << x;
    }
    MoveX(players[0], kCentre + 18.3f);
    EXPECT_FALSE(PlayerUtil::IsAnyPlayerOffCentre());
}

TEST_F(PlayerGroupTest, GroupVictoryWalksInTheFarOnesAndRevivesTheDeadOnTheGround) {
    // Only player 0 is inside the wide band, which reaches from -3.6 to 23.6; the others stand at
    // 26 and -6, one beyond each end.
    auto players = Row({kCentre, kCentre + 16.0f, kCentre - 16.0f});
    for (Player* p : players) SetGrounded(p, true);
    // Set directly: entering a death state in co-op deactivates the player, and only active players walk in.
    players[2]->m_stateMachine.m_state = 19;
    players[2]->m_combat.m_health = 0.0f;
    // The wide band is (c - 13.6, c + 13.6).
    EXPECT_FALSE(PlayerUtil::StartAllPlayersVictory(nullptr));
    // A player inside the band is asked for the victory state at once, without waiting for those
    // who still walk in. Input is taken from both the celebrating and the walking players.
    EXPECT_EQ(players[0]->m_stateMachine.m_requestedState, Player::kStateVictory);
    EXPECT_FALSE(players[0]->InputOn());
    EXPECT_TRUE(players[1]->HasForced(Player::kForcedLeft));
    EXPECT_FALSE(players[1]->InputOn());
    EXPECT_TRUE(players[2]->HasForced(Player::kForcedRight));
    EXPECT_FLOAT_EQ(players[2]->m_combat.m_health, 1.0f) << "revived with 1 health";
    EXPECT_EQ(players[2]->m_stateMachine.m_requestedState, Player::kStateIdle);

    // The same dead state and zero health as player 2 had, but off the ground, so being grounded
    // is what decides the revival.
    SetGrounded(players[1], false);
    players[1]->m_stateMachine.m_state = 19;
    players[1]->m_combat.m_health = 0.0f;
    PlayerUtil::StartAllPlayersVictory(nullptr);
    EXPECT_FLOAT_EQ(players[1]->m_combat.m_health, 0.0f) << "a player still falling is not revived";

    // At 23.5 everyone is just inside the band, so the call reports that nobody has to walk any
    // more.
    for (Player* p : players) MoveX(p, kCentre + 13.5f);
    EXPECT_TRUE(PlayerUtil::StartAllPlayersVictory(nullptr));
}

TEST_F(PlayerGroupTest, WalkLimitEndsAWalkThatNeverArrives) {
    auto players = Row({0.0f});
    // The players are never updated here, so the walk cannot arrive and only the limit can end the
    // loop. The first two calls of Done answer false and the third true, which leaves frames at 2.
    PlayerUtil::WalkLimit limit(3);
    int frames = 0;
    while (!limit.Done(PlayerUtil::WalkAllPlayersToCentre())) ++frames;
    EXPECT_EQ(frames, 2) << "the third frame is the last";
    EXPECT_TRUE(limit.TimedOut());
    // The walk call runs before Done in the same pass and presses the direction again, so Done has
    // to release it when time is up.
    EXPECT_FALSE(players[0]->HasForced(Player::kForcedRight)) << "no walk keeps pressing afterwards";
    // Arriving on the first call ends the wait without counting as a timeout, so callers can tell
    // the two endings apart.
    PlayerUtil::WalkLimit arrived(3);
    EXPECT_TRUE(arrived.Done(true));
    EXPECT_FALSE(arrived.TimedOut());
}

TEST_F(PlayerGroupTest, RespawnSpotNeedsTheNarrowBandFreeRoomAndFloor) {
    // The player is parked far to the left so that its own body does not stand in the spots being
    // tested.
    auto players = Row({-40.0f});
    const qzVec3 half(0.8f, 1.6f, 0.5f);
    const float edge = kCentre + kViewWidth * 0.5f;
    // The right edge of the view is 30, and this floor spans x 25 to 31 with its top at 0. Points
    // at y 1.6 therefore have a body of half height 1.6 standing right on it.
    Box(qzVec3(edge - 2.0f, -0.5f, 0.0f), qzVec3(3.0f, 0.5f, 0.5f));
    // This is x 28.5, outside the band's end at 28.4 although still in view. The next spot, 28.3,
    // is just within it.
    const qzVec3 inside(edge - 1.5f, 1.6f, 0.0f);
    EXPECT_FALSE(PlayerUtil::IsRespawnPointClear(inside, half, players[0], nullptr)) << "1.5 inside the edge";
    const qzVec3 spot(edge - 1.7f, 1.6f, 0.0f);
    EXPECT_TRUE(PlayerUtil::IsRespawnPointClear(spot, half, players[0], nullptr));
    EXPECT_FALSE(PlayerUtil::IsRespawnPointClear(qzVec3(edge - 6.0f, 1.6f, 0.0f), half, players[0], nullptr))
        << "no floor under it";
    // Mode 2 accepts the spot at x 24 that was refused for lack of floor. Mode 1 refuses even the
    // good spot, and mode 0 brings back the full check.
    players[0]->m_respawnCheckMode = 2;
    EXPECT_TRUE(PlayerUtil::IsRespawnPointClear(qzVec3(edge - 6.0f, 1.6f, 0.0f), half, players[0], nullptr));
    players[0]->m_respawnCheckMode = 1;
    EXPECT_FALSE(PlayerUtil::IsRespawnPointClear(spot, half, players[0], nullptr));
    players[0]->m_respawnCheckMode = 0;
    Box(spot, qzVec3(0.3f, 0.3f, 0.5f));
    EXPECT_FALSE(PlayerUtil::IsRespawnPointClear(spot, half, players[0], nullptr)) << "a body in the way";
}

TEST_F(PlayerGroupTest, PartnerRespawnPrefersTheSpotBehind) {
    auto players = Row({-40.0f, -40.0f});
    const qzVec3 half(0.8f, 1.6f, 0.5f);
    // The floor spans x 2 to 18, so it lies under both candidates, 7.76 and 12.24, and facing
    // alone decides which is taken.
    Box(qzVec3(kCentre, -0.5f, 0.0f), qzVec3(8.0f, 0.5f, 0.5f));
    Player* partner = players[1];
    partner->m_safeGround = 1;
    partner->m_lastGroundPos = qzVec3(kCentre, 1.6f, 0.0f);
    partner->FaceRight();
    qzVec3 spot;
    ASSERT_TRUE(PlayerUtil::FindRespawnSpotBesidePartner(spot, false, half));
    EXPECT_FLOAT_EQ(spot.x, kCentre - 2.24f) << "behind a partner facing right";
    partner->FaceLeft();
    ASSERT_TRUE(PlayerUtil::FindRespawnSpotBesidePartner(spot, false, half));
    EXPECT_FLOAT_EQ(spot.x, kCentre + 2.24f) << "behind a partner facing left";
    // The partner still faces left, so this blocks the preferred spot at 12.24 and the search has
    // to fall back to 7.76.
    Box(qzVec3(kCentre + 2.24f, 1.6f, 0.0f), qzVec3(0.3f, 0.3f, 0.5f));
    ASSERT_TRUE(PlayerUtil::FindRespawnSpotBesidePartner(spot, false, half));
    EXPECT_FLOAT_EQ(spot.x, kCentre - 2.24f) << "in front when the back is blocked";

    partner->m_combat.m_health = 1.0f;
    EXPECT_FALSE(PlayerUtil::FindRespawnSpotBesidePartner(spot, true, half)) << "a partner on 1 health lends no spot";
    // Goes back to the flag value that found spots above and clears the safe ground, without which
    // the partner offers neither side.
    partner->m_safeGround = 0;
    EXPECT_FALSE(PlayerUtil::FindRespawnSpotBesidePartner(spot, false, half));
}

TEST_F(PlayerGroupTest, DoorWaitPicksTheLongestWaiterAndAnInteractionResetsAll) {
    auto players = Row({0.0f, 0.0f});
    LevelObject door("Door", m_env, nullptr, qzVec3(0.0f, 0.0f, 0.0f));
    const qzVec3 front(2.24f, 1.6f, 0.0f);
    for (Player* p : players) {
        p->PlaceAt(front);
        p->FaceRight();
        // No player update runs in this test, so the frame time is set by hand; it is what each
        // search adds to a player's wait.
        p->m_frameDt = kFrame;
    }
    // Player 1 gets a head start of half a second. After one search the waits are about 0.517 and
    // 0.017, so player 1 is picked although player 0 comes first in the list.
    players[1]->m_doorWaitTime = 0.5f;
    players[1]->m_pDoorWaited = &door;
    EXPECT_EQ(PlayerUtil::FindPlayerWaitingAtDoor(&door, nullptr), players[1]);
    EXPECT_EQ(PlayerUtil::FindPlayerWaitingAtDoor(&door, players[1]), players[0]) << "the excluded one starts again";
    // Being excluded drops the 0.5 seconds collected before, and the same search then adds one
    // frame.
    EXPECT_FLOAT_EQ(players[1]->m_doorWaitTime, kFrame);

    // Turning away from the door clears both the wait and the remembered door, so coming back
    // starts from nothing.
    players[0]->FaceLeft();
    EXPECT_EQ(PlayerUtil::FindPlayerWaitingAtDoor(&door, nullptr), players[1]);
    EXPECT_EQ(players[0]->m_doorWaitTime, 0.0f);
    EXPECT_EQ(players[0]->m_pDoorWaited, nullptr);

    players[0]->m_pInteractTarget = &door;
    EXPECT_EQ(PlayerUtil::FindPlayerWaitingAtDoor(&door, nullptr), nullptr);
    EXPECT_GT(players[1]->m_doorWaitTime, 0.0f) << "only the interacting player's wait restarts";
    players[0]->m_pInteractTarget = nullptr;
}

TEST_F(PlayerGroupTest, SettersReachActiveOrPresentPlayers) {
    auto players = Row({0.0f, 1.0f});
    // Player 1 is no longer present from here on, so it serves as the control: the setters below
    // must leave its fields alone.
    Enter(players[1], Player::kStateDroppedOut);
    PlayerUtil::SetAllPlayersCrushable(0);
    EXPECT_EQ(players[0]->m_crushable, 0);
    EXPECT_EQ(players[1]->m_crushable, 1) << "a dropped-out player is not present";
    PlayerUtil::SetAllPlayersKeepMoneyOnDeath(1);
    PlayerUtil::SetAllPlayersFlagB68(1);
    PlayerUtil::SetAllPlayersIdleWatchFlag(1);
    for (Player* p : players) {
        const uint8_t present = p == players[0] ? 1 : 0;
        EXPECT_EQ(p->m_noMoneyDrop, present) << p->m_playerIndex;
        EXPECT_EQ(p->m_flagB68, present) << p->m_playerIndex;
        EXPECT_EQ(p->m_idleWatch, present) << p->m_playerIndex;
    }
    PlayerUtil::SetAllPlayersKeepMoneyOnDeath(0);
    EXPECT_EQ(players[0]->m_noMoneyDrop, 0);
    PlayerUtil::SetAllPlayersHealth(3.7f);
    // The fraction is dropped, not rounded: 3.7 becomes 3.
    EXPECT_FLOAT_EQ(players[0]->m_combat.m_health, 3.0f);
    // Starting with all bits set shows exactly which ones the clear takes away: 0x7f, 0xc00 and
    // 0x80000000, which leaves 0x7ffff380.
    players[0]->m_stateFlags = 0xffffffffu;
    PlayerUtil::ClearAllPlayersStateFlags();
    EXPECT_EQ(players[0]->m_stateFlags, 0x7ffff380u) << "bits 0-6, 10, 11 and 31 cleared";
    // Clearing takes bit 0x20 out of the body's collision mask, and setting puts it back, so the
    // second call ends at the full mask.
    PlayerUtil::ClearAllPlayersCollisionGhost();
    EXPECT_EQ(players[0]->GetBody()->GetMaskBits(), Player::kBodyMask & ~0x20u);
    PlayerUtil::SetAllPlayersCollisionGhost();
    EXPECT_EQ(players[0]->GetBody()->GetMaskBits(), Player::kBodyMask);
    SessionManager::Get()->SetNameCode(107, true);
    PlayerUtil::SetAllPlayersIgnoreHits(1);
    EXPECT_EQ(players[0]->m_hitsDisabled, 0) << "name code 107 keeps the players' own value";
}

TEST_F(PlayerGroupTest, TheGroundedPlayerIsFoundAndAnEntityTurnsToTheCameraCentre) {
    auto players = Row({0.0f, 20.0f});
    for (Player* p : players) SetGrounded(p, false);
    EXPECT_EQ(PlayerUtil::FindGroundedPlayer(), nullptr);
    SetGrounded(players[1], true);
    EXPECT_EQ(PlayerUtil::FindGroundedPlayer(), players[1]);
    // The player is first turned away from the centre, so the check below can only pass if the
    // call really turns it.
    players[0]->FaceLeft();
    PlayerUtil::FaceTowardCameraCentre(players[0]);
    EXPECT_FALSE(players[0]->IsFacingLeft()) << "the centre lies at x 10";
    PlayerUtil::FaceTowardCameraCentre(players[1]);
    EXPECT_TRUE(players[1]->IsFacingLeft());
}

TEST_F(PlayerGroupTest, CatapultFlingsItsRidersAndTheLeaderCarriesTheRest) {
    auto players = Row({0.0f, 1.0f});
    LevelObject catapult("Catapult", m_env, nullptr, qzVec3());
    // Only player 0 touches the catapult. It is flung with state 53 and becomes the leader, and
    // player 1, who is not riding, is carried by it and has the carried state forced as well as
    // requested.
    players[0]->m_pContactObject = &catapult;
    PlayerUtil::FlingAllPlayersFromCatapult(&catapult);
    EXPECT_EQ(players[0]->m_stateMachine.m_requestedState, 53);
    EXPECT_EQ(SessionManager::Get()->m_arrivalValue, 1);
    EXPECT_EQ(players[1]->m_stateMachine.m_requestedState, Player::kStateCarriedOff);
    EXPECT_EQ(players[1]->m_pCarryObject, players[0]);
    EXPECT_EQ(players[1]->m_forcedState, Player::kStateCarriedOff);
}

}  // namespace
}  // namespace player_test
