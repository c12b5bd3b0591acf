// Scripted moments of one player: victory, teleports, respawns, pit falls, purchases, door walks and warps.
#include "cinema/WarpTransitionEffect.h"
#include "tables/GameState.h"
#include "player/PlayerFixture.h"
#include "player/PlayerUtil.h"
#include "stage/tqWorld.h"

namespace player_test {
namespace {

// The tests call the player's scripted entry points directly and mostly look at the state that was
// requested, without stepping a frame. The camera is centred on the origin with a view of 40 by
// 24, so the screen ends 20 to each side and 12 above and below.
class PlayerScriptedTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        m_camera->SetTarget(qzVec3(0.0f, 0.0f, 0.0f));
        m_camera->SetViewSize(40.0f, 24.0f);
    }
    // Co-op players, each in the environment's list and active.
    std::vector<Player*> Coop(int32_t count) {
        // The session is set up before the first player is made, so that players built here
        // already find the right count and the co-op flag.
        SessionManager::Get()->m_playerCount = count;
        SessionManager::Get()->m_multiplayer = count > 1;
        std::vector<Player*> players;
        for (int32_t i = 0; i < count; ++i) {
            Player* p = Make(nullptr, i);
            p->Activate();
            m_env->m_pPlayer[i] = p;
            players.push_back(p);
        }
        return players;
    }
    // A request waits in the state machine until it is carried out, so right after a call GetState
    // can still give the old state while this gives the new one.
    static int32_t Requested(const Player* p) { return p->m_stateMachine.m_requestedState; }
};

TEST_F(PlayerScriptedTest, VictoryInTheAirWaitsForTheLandingOrTheFallBelowTheScreen) {
    Player* player = Make();
    player->PlaceAt(qzVec3(0.0f, 2.0f, 0.0f));
    SetGrounded(player, false);
    player->StartVictory(true, 0.5f, 1);
    EXPECT_NE(Requested(player), Player::kStateVictory);
    // Refusing leaves no trace, so the caller can simply ask again later, as the second call does
    // once the player stands on the ground.
    EXPECT_EQ(player->m_victoryStarted, 0);

    SetGrounded(player, true);
    // With all bits set beforehand, the value left afterwards shows exactly which bits the call
    // clears.
    player->m_stateFlags = 0xffffffffu;
    player->StartVictory(true, 0.5f, 1);
    EXPECT_EQ(Requested(player), Player::kStateVictory);
    EXPECT_EQ(player->m_victoryStarted, 1);
    EXPECT_EQ(player->m_longCelebration, 1);
    EXPECT_FLOAT_EQ(player->m_victoryParam, 0.5f);
    EXPECT_EQ(player->m_stateFlags, 0x7ffff380u) << "bits 0-6, 10, 11 and 31 cleared";

    // The screen bottom is 12 below the centre; 4.8 further the fall counts as gone.
    Player* faller = Make(nullptr, 1);
    SetGrounded(faller, false);
    // The limit is -12 - 4.8 = -16.8. The two heights used here, -16.7 and -16.9, lie on either
    // side of it.
    faller->PlaceAt(qzVec3(0.0f, -16.7f, 0.0f));
    faller->StartVictory(false, 0.0f, 0);
    EXPECT_NE(Requested(faller), Player::kStateVictory);
    faller->PlaceAt(qzVec3(0.0f, -16.9f, 0.0f));
    faller->StartVictory(false, 0.0f, 0);
    EXPECT_EQ(Requested(faller), Player::kStateVictory);
}

// In a stage the long celebration takes 11 s for type 1 and 8 s for type 0, and the short one 4 s.
// A challenge is 2 s shorter in both its rows. A time passed in replaces all this: with 3.0 the
// hero who would take 11 s is done after 3.
TEST_F(PlayerScriptedTest, VictoryLastsByHeroCelebrationAndMode) {
    const struct {
        int32_t mode;
        uint32_t playerType;
        bool longCelebration;
        float minTime;
        float lasts;
    } rows[] = {
        {kGameStateMode_Stage, 1, true, 0.0f, 11.0f},     {kGameStateMode_Stage, 0, true, 0.0f, 8.0f},
        {kGameStateMode_Stage, 0, false, 0.0f, 4.0f},     {kGameStateMode_Challenge, 1, true, 0.0f, 9.0f},
        {kGameStateMode_Challenge, 0, false, 0.0f, 2.0f}, {kGameStateMode_Stage, 1, true, 3.0f, 3.0f},
    };
    for (const auto& row : rows) {
        UseMode(row.mode);
        slot().uPlayerType = row.playerType;
        Player* player = Make();
        player->m_longCelebration = row.longCelebration;
        EXPECT_FALSE(player->IsVictoryDone(row.minTime)) << "not celebrating";
        Enter(player, Player::kStateVictory);
        // The time is written straight into the state machine, which saves stepping up to 660
        // frames. The end is exclusive: at exactly the given time the victory still runs, and 0.01
        // s later it is done.
        player->m_stateMachine.m_timeInState = row.lasts;
        EXPECT_FALSE(player->IsVictoryDone(row.minTime)) << "type " << row.playerType << " mode " << row.mode;
        player->m_stateMachine.m_timeInState = row.lasts + 0.01f;
        EXPECT_TRUE(player->IsVictoryDone(row.minTime)) << "type " << row.playerType << " mode " << row.mode;
    }
}

TEST_F(PlayerScriptedTest, CoopTeleportPutsPlayerOneOnTheLeft) {
    for (int32_t state : {int32_t(GAMESTATE_PLAINS), int32_t(GAMESTATE_DUMBRIL_KING)}) {
        qzWorldManager::s_currentState = state;
        UseMode(kGameStateMode_Stage);
        auto players = Coop(2);
        RespawnRecord record;
        record.m_x = 10.0f;
        record.m_y = 2.0f;
        record.m_facing = 1;
        for (Player* p : players) {
            // Turned away from the record's facing first, so that facing right afterwards can only
            // come from the teleport.
            p->FaceLeft();
            p->TeleportTo(record);
        }
        const float lift = players[0]->m_spriteOffset.y;
        const float shift = state == GAMESTATE_DUMBRIL_KING ? 1.0f : 0.0f;
        // The sprite offset goes into x as well as y. With an offset s, player one stands at 10.25
        // + s and player two 2.1 further left at 8.15 + s; in the second game state both move 1 to
        // the right.
        EXPECT_FLOAT_EQ(players[0]->GetPosition().x, 10.0f + lift + 0.25f + shift);
        EXPECT_FLOAT_EQ(players[0]->GetPosition().x - players[1]->GetPosition().x, 2.1f);
        EXPECT_FLOAT_EQ(players[1]->GetPosition().y, 2.0f + lift);
        EXPECT_EQ(Requested(players[1]), 29);
        EXPECT_EQ(players[1]->GetBody()->m_gravity.y, 0.0f);
        EXPECT_FLOAT_EQ(players[1]->m_coopInvulnTimer, 2.0f);
        EXPECT_TRUE(players[1]->IsFacingRight());
        // The safe position moves along, so nothing that later returns the player to it takes him
        // back to where he was before the teleport.
        EXPECT_FLOAT_EQ(players[1]->m_lastSafePos.x, players[1]->GetPosition().x);
    }
    Player* alone = Make(nullptr, 2);
    alone->FaceLeft();
    // Coop left the session in co-op, so the flag is cleared to test a teleport in single play.
    SessionManager::Get()->m_multiplayer = 0;
    RespawnRecord keep;
    keep.m_facing = -1;
    alone->TeleportTo(keep);
    EXPECT_TRUE(alone->IsFacingLeft()) << "facing -1 keeps the facing";
}

TEST_F(PlayerScriptedTest, RespawnTakesHealthAndPlaceFromTheRecord) {
    auto players = Coop(2);
    StageRecord record;
    record.m_wholeHealth = 7;
    record.m_hasPosition = 1;
    record.m_position[0] = 3.0f;
    record.m_position[1] = 4.0f;
    // The player starts in another state so that the idle request below is seen to come from
    // Respawn.
    Enter(players[0], 4);
    players[0]->Respawn(record);
    EXPECT_FLOAT_EQ(players[0]->m_combat.m_health, 7.0f);
    EXPECT_FLOAT_EQ(players[0]->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(players[0]->m_lastGroundPos.y, 4.0f);
    EXPECT_EQ(Requested(players[0]), Player::kStateIdle);
    EXPECT_FLOAT_EQ(players[0]->m_coopInvulnTimer, 2.0f);

    StageRecord status;
    players[1]->m_combat.m_health = 5.5f;
    players[1]->PlaceAt(qzVec3(-2.0f, 1.0f, 0.0f));
    // A leftover value, which shows that FillStatusRecord overwrites the field. The record goes
    // the other way here, from player to record, and health loses its fraction: 5.5 is stored as
    // 5.
    status.m_status = 9;
    players[1]->FillStatusRecord(status);
    EXPECT_EQ(status.m_status, 0);
    EXPECT_EQ(status.m_wholeHealth, 5);
    EXPECT_EQ(status.m_hasPosition, 1);
    EXPECT_FLOAT_EQ(status.m_position[0], -2.0f);
}

TEST_F(PlayerScriptedTest, PitFallIsSavedByNameCode170UnlessForced) {
    Player* player = Make();
    // The code stays on for the rest of the test. Since a forced fall ignores it, the two refusals
    // at the end are due to the victory state and to m_noPitDeath.
    SessionManager::Get()->SetNameCode(170, true);
    player->CheckPitFall(false);
    EXPECT_NE(Requested(player), 19) << "saved: the player lives";
    player->CheckPitFall(true);
    EXPECT_EQ(Requested(player), 19);

    Player* celebrating = Make(nullptr, 1);
    Enter(celebrating, Player::kStateVictory);
    celebrating->CheckPitFall(true);
    EXPECT_NE(Requested(celebrating), 19) << "no pit during the victory";
    Player* guarded = Make(nullptr, 2);
    guarded->m_noPitDeath = 1;
    guarded->CheckPitFall(true);
    EXPECT_NE(Requested(guarded), 19);
}

TEST_F(PlayerScriptedTest, FallingIntoAPitClearsOnlyThePerStateFlags) {
    Player* player = Make();
    player->m_stateFlags = 0xffffffffu;
    player->OnFallIntoPit();
    // The same bits go as at the start of a victory, so both leave the same value; flags that
    // outlive a state survive a fall.
    EXPECT_EQ(player->m_stateFlags, 0x7ffff380u);
    EXPECT_EQ(Requested(player), 19);
}

TEST_F(PlayerScriptedTest, PitRespawnNeedsMoreThanEightHealth) {
    // The camera is moved off the origin so that the expected height can be seen to follow the
    // camera and not the world.
    m_camera->SetTarget(qzVec3(0.0f, 5.0f, 0.0f));
    const struct {
        uint8_t allowed;
        float health;
        // Both conditions are needed. Health of 9 with permission gives state 3, exactly 8 does
        // not, and without permission even 20 does not help.
        int32_t state;
    } rows[] = {{1, 9.0f, 3}, {1, 8.0f, 19}, {0, 20.0f, 19}};
    for (const auto& row : rows) {
        Player* player = Make();
        player->PlaceAt(qzVec3(4.0f, -30.0f, 0.0f));
        player->m_pitRespawnAllowed = row.allowed;
        player->m_combat.m_health = row.health;
        player->OnFallIntoPit();
        EXPECT_EQ(Requested(player), row.state) << row.health;
        if (row.state == 3) {
            EXPECT_FLOAT_EQ(player->GetPosition().x, 4.0f);
            // This gives 24.2. The top of the screen is at 5 + 12 = 17, so the player comes back
            // 7.2 above it, out of sight, with his x kept.
            EXPECT_FLOAT_EQ(player->GetPosition().y, 5.0f + 19.2f);
        }
    }
}

TEST_F(PlayerScriptedTest, PurchaseReplacesTheStateFlags) {
    Player* player = Make();
    player->m_stateFlags = 0x7u;
    // A jump still waiting in the buffer has to go, or it could fire once the purchase scene is
    // over.
    player->m_jumpBuffer = 3;
    player->StartShowPurchase(138);
    // The flags are assigned and not added to: the 0x7 from before is gone.
    EXPECT_EQ(player->m_stateFlags, 0x1000u);
    EXPECT_EQ(player->m_jumpBuffer, 0);
    EXPECT_EQ(Requested(player), 43);
    // A second player is used so that the request for 43 cannot be mistaken for this one. Purchase
    // 138 has its own state, while 5 goes to 42.
    Player* other = Make(nullptr, 1);
    other->StartShowPurchase(5);
    EXPECT_EQ(Requested(other), 42);
}

TEST_F(PlayerScriptedTest, DoorWalkBringsTheCoopPartnerAlong) {
    auto players = Coop(2);
    players[0]->PlaceAt(qzVec3(1.0f, 2.0f, 0.0f));
    const qzVec3 target(6.0f, 2.0f, 0.0f);
    players[0]->StartWalkToPoint(target);
    // The leader's state is read with GetState because this walk does not wait for a later frame.
    EXPECT_EQ(players[0]->GetState(), 45) << "entered at once";
    EXPECT_EQ(players[1]->GetState(), 48);
    // The partner gets the leader's position as the start and the leader's target as the goal, so
    // both walk towards the same door.
    EXPECT_FLOAT_EQ(players[1]->m_partnerStart.x, 1.0f);
    EXPECT_FLOAT_EQ(players[1]->m_walkTarget.x, 6.0f);

    players[0]->m_playerType = 1;
    players[0]->EndDoorWalk();
    EXPECT_EQ(Requested(players[0]), 47);
    EXPECT_TRUE(players[0]->IsFacingRight());
}

TEST_F(PlayerScriptedTest, WarpTransitionReplacesTheLastOneAndTravels) {
    Player* player = Make();
    player->StartWarpTransition(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(4.0f, 0.0f, 0.0f), 0, 0.4f);
    ASSERT_NE(player->m_pWarpEffect, nullptr);
    player->m_pWarpEffect->Update(0.2f);
    EXPECT_FLOAT_EQ(player->m_pWarpEffect->GetPosition().x, 0.0f) << "placed from the time before the frame";
    // An update of zero length adds no time but places the effect from the 0.2 s already counted:
    // 4 x 0.2 / 0.4 = 2.
    player->m_pWarpEffect->Update(0.0f);
    EXPECT_FLOAT_EQ(player->m_pWarpEffect->GetPosition().x, 2.0f);
    EXPECT_FALSE(player->m_pWarpEffect->IsFinished());
    // This starts a new effect in place of the old one, so the pointer is read from the player
    // again and no copy is kept across the call.
    player->StartWarpTransition(qzVec3(1.0f, 1.0f, 0.0f), qzVec3(), 1, 0.4f);
    EXPECT_FLOAT_EQ(player->m_pWarpEffect->GetPosition().x, 1.0f) << "a zero end point stays at the start";
    player->m_pWarpEffect->Update(0.5f);
    EXPECT_TRUE(player->m_pWarpEffect->IsFinished());
    EXPECT_FLOAT_EQ(player->m_pWarpEffect->GetPosition().y, 1.0f);
}

TEST_F(PlayerScriptedTest, WarpEffectRunsWithThePlayerAndGoesASecondAfterItsEnd) {
    Player* player = Make();
    player->StartWarpTransition(qzVec3(0.0f, 0.0f, 0.0f), qzVec3(4.0f, 0.0f, 0.0f), 0, 0.4f);
    for (int i = 0; i < 12; ++i) Frame(player);  // 0.2 s
    ASSERT_NE(player->m_pWarpEffect, nullptr);
    // Placed from the time before the frame: 11 frames of the 0.4 s travel.
    EXPECT_NEAR(player->m_pWarpEffect->GetPosition().x, 4.0f * (11.0f / 60.0f) / 0.4f, 1e-4f)
        << "the player's frames advance it";
    for (int i = 0; i < 60; ++i) Frame(player);  // 1.2 s: 0.8 s past its end
    ASSERT_NE(player->m_pWarpEffect, nullptr) << "kept for a second after it ends";
    EXPECT_FLOAT_EQ(player->m_pWarpEffect->GetPosition().x, 4.0f);
    // The effect ends at 0.4 s and is kept until 1.4 s, which is 84 frames. These 13 bring the
    // total to 12 + 60 + 13 = 85, one frame past that.
    for (int i = 0; i < 13; ++i) Frame(player);  // past 1.0 s after its end
    EXPECT_EQ(player->m_pWarpEffect, nullptr);
}

TEST_F(PlayerScriptedTest, RoomChangeDeletesTheWarpEffect) {
    Player* player = Make();
    player->StartWarpTransition(qzVec3(), qzVec3(4.0f, 0.0f, 0.0f), 0, 0.4f);
    player->BeginRoomChange(false, 1, false);
    EXPECT_NE(player->m_pWarpEffect, nullptr) << "a room change that stops the player keeps it";
    player->BeginRoomChange(true, 1, false);
    EXPECT_EQ(player->m_pWarpEffect, nullptr);
    // Closes the first room change, so the second half starts from a normal player and tests
    // StartRoomChangeState by itself.
    player->EndRoomChange();

    player->StartWarpTransition(qzVec3(), qzVec3(4.0f, 0.0f, 0.0f), 0, 0.4f);
    player->StartRoomChangeState();
    EXPECT_EQ(player->m_pWarpEffect, nullptr);
}

TEST_F(PlayerScriptedTest, AMarkedPlayerRestartsTheLevelMusicAtItsNextRoomChangeOnly) {
    // Nothing hands the world to the player; building it is enough for BeginRoomChange to reach
    // it.
    tqWorld world(nullptr, kGameStateMode_Stage);  // no level: its music is none
    Player* player = Make();
    world.m_musicId = 5;
    player->BeginRoomChange(false, 1, false);
    EXPECT_EQ(world.m_musicId, 5) << "an unmarked player leaves the music alone";
    player->m_restoreLevelMusic = 1;
    player->BeginRoomChange(false, 1, false);
    EXPECT_EQ(world.m_musicId, -1) << "the scene's music gives way to the level's";
    EXPECT_EQ(player->m_restoreLevelMusic, 0);
    // Put back to 5 so that a second restart would show. The mark was cleared by the change
    // before, so the music has to stay.
    world.m_musicId = 5;
    player->BeginRoomChange(false, 1, false);
    EXPECT_EQ(world.m_musicId, 5) << "once";
}

TEST_F(PlayerScriptedTest, SleepAtTheCampFireAddsOneHiddenBubble) {
    fixture::AnbRecipe bubble;
    bubble.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    bubble.sequences = {{"idle", {{0, 0.1f, {}}}, {}}};
    // The file has to be there before the players fall asleep, because that is when the overlay is
    // made from it.
    m_folder->Write("player/sleepBubble.anb", fixture::WriteAnb(bubble));
    auto players = Coop(2);
    Enter(players[1], Player::kStateDroppedOut);
    players[0]->m_stateFlags = 0x4u;
    PlayerUtil::SleepAllPlayers(true);
    EXPECT_EQ(Requested(players[0]), 60);
    EXPECT_EQ(players[0]->m_stateFlags, 0u);
    EXPECT_NE(Requested(players[1]), 60) << "a dropped-out player sleeps on";
    qzAnimComponent* overlay = players[0]->m_pOverlayAnim;
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->IsSequence("idle"));
    EXPECT_EQ(overlay->m_visible, 0);
    // The offset cancels the sprite's own vertical offset, so the bubble is placed from the
    // entity's origin.
    EXPECT_FLOAT_EQ(overlay->m_localOffset.y, -players[0]->m_spriteOffset.y);
    EXPECT_FLOAT_EQ(overlay->m_localOffset.z, 0.9f);
    // A repeated sleep keeps the overlay it finds. The pointer comparison would catch a second one
    // replacing it.
    players[0]->StartSleep(true);
    EXPECT_EQ(players[0]->m_pOverlayAnim, overlay) << "one bubble only";
    // The bubble's text is Japanese: it shows with that text only, and never without the sprite.
    players[0]->m_pAnim->SetVisible(true);
    // Visibility is worked out again on every state update from two conditions, name code 208 and
    // a visible sprite. The three updates here cover code off, both on, and sprite off.
    players[0]->OnStateUpdate();
    EXPECT_EQ(overlay->m_visible, 0);
    SessionManager::Get()->SetNameCode(208, true);
    players[0]->OnStateUpdate();
    EXPECT_NE(overlay->m_visible, 0);
    players[0]->m_pAnim->SetVisible(false);
    players[0]->OnStateUpdate();
    EXPECT_EQ(overlay->m_visible, 0);
    SessionManager::Get()->SetNameCode(208, false);
    players[0]->SitAtCampfire();
    EXPECT_EQ(Requested(players[0]), 59);
}

TEST_F(PlayerScriptedTest, PendingMoneyGoesToTheNamedPlayerOnce) {
    auto players = Coop(2);
    players[0]->m_money = 10;
    // The award is 50 for player index 1. Player 0 refuses it in co-op and leaves it pending,
    // which is why it can still be paid to him below, when the index no longer matters: 10 + 50 =
    // 60.
    Player::m_pendingMoney = {50, 1};
    players[0]->ApplyPendingMoney();
    EXPECT_EQ(players[0]->m_money, 10u) << "named for player 1";
    EXPECT_EQ(slot().uPlayerMoney, 10u) << "the slot still takes the purse";
    SessionManager::Get()->m_multiplayer = 0;
    players[0]->ApplyPendingMoney();
    EXPECT_EQ(players[0]->m_money, 60u) << "single play takes any award";
    EXPECT_EQ(slot().uPlayerMoney, 60u);
    players[0]->ApplyPendingMoney();
    EXPECT_EQ(players[0]->m_money, 60u) << "an award is paid once";
    // The award is a static member and outlives the test, so it is emptied for the players of
    // later tests.
    Player::m_pendingMoney = {};
}

TEST_F(PlayerScriptedTest, CinemaWalkAndCarryForceTheirStates) {
    auto players = Coop(2);
    PlayerUtil::WalkOtherPlayersBeside(players[0], 5.0f, true);
    EXPECT_EQ(Requested(players[1]), Player::kStateCinemaMove);
    EXPECT_EQ(players[1]->m_forcedState, Player::kStateCinemaMove);
    // The spot is 2.4 beyond the 5.0 that was passed in.
    EXPECT_FLOAT_EQ(players[1]->m_cinemaWalkTarget.x, 7.4f);
    EXPECT_FLOAT_EQ(players[1]->m_cinemaWalkSpeed, 0.4f);
    EXPECT_EQ(players[1]->m_cinemaWalkFlag, 1);
    EXPECT_NE(Requested(players[0]), Player::kStateCinemaMove) << "the leader walks on its own";
}

}  // namespace
}  // namespace player_test
