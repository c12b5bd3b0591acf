// The scripted-moment states: intros, victory, chests, launches, drop-ins, the hook and the room-change hide.
#include <cmath>

#include "tables/GameState.h"
#include "objects/Chest.h"
#include "player/PlayerFixture.h"
#include "player/PlayerStateTable.h"
#include "qzPhysicsUtils.h"
#include "qzStateMachine.h"

using namespace player_test;

namespace {
// Each test puts a player into a state by its number through Enter, steps frames and reads what
// the state left on the player. The fixture adds to PlayerTest the animation sequences these
// states play and a fixed view of 24 by 13.5, from which some expected positions below are worked
// out.
class SceneStateTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        fixture::AnbRecipe bank = HeroBank();
        // Builds a sequence that repeats one frame, so its length is frames times duration: the 4
        // frames of 0.5 used below add up to 2.0.
        auto seq = [](const char* name, int frames, float duration) {
            fixture::AnbSequence s{name, {}, {}};
            for (int i = 0; i < frames; ++i) s.frames.push_back({0, duration, {}});
            return s;
        };
        for (const char* name : {"introJumpIn", "chestRummage", "getHit", "presentItem", "useItemHeld", "celebrate",
                                 "catapultFling", "catapultFall", "catapultLand", "catapultOnGround"}) {
            bank.sequences.push_back(seq(name, 4, 0.5f));
        }
        // The bank goes to disk after the loop, so the hero's animation file already holds the
        // added sequences when a test body makes its first player.
        m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(bank));
        m_camera->SetViewSize(24.0f, 13.5f);
        WriteIntroEffectBanks();
    }
    // Runs frames until the state changes or the time runs out; answers the seconds spent.
    float RunWhileIn(Player* player, int32_t state, float limit) {
        // The time includes the frame in which the state changed, hence the tolerance of one and a
        // half frames in the callers. A player that is not in the state on entry gives 0, and one
        // that never leaves gives about the limit, so callers check the state as well as the time.
        float t = 0.0f;
        // The small slack absorbs rounding in the summed frame times. With a limit of 0.6, t may
        // stand a hair under 0.6 after 36 frames, and without the slack a 37th frame would run.
        while (player->GetState() == state && t < limit - 1e-4f) {
            Frame(player);
            t += kFrame;
        }
        return t;
    }
};
}  // namespace

TEST_F(SceneStateTest, IntroWaitDependsOnModeAndPlayerIndex) {
    struct Row {
        int32_t mode;
        int32_t index;
        float wait;
    };
    const Row rows[] = {
        {kGameStateMode_Stage, 0, 2.1f},
        {kGameStateMode_Stage, 1, 2.3f},  // co-op player 2 waits 0.2 s longer
        {kGameStateMode_Stage, 2, 2.3f},
        {kGameStateMode_Challenge, 0, 0.6f},
    };
    for (const Row& row : rows) {
        UseMode(row.mode);
        // Set again after the mode switch, so the row does not depend on the view the switch
        // leaves behind.
        m_camera->SetViewSize(24.0f, 13.5f);
        Player* player = Make(nullptr, row.index);
        Enter(player, 31);
        // The limit is more than twice the longest wait of 2.3 s. A player that gets stuck
        // therefore fails the state check below instead of hanging the test.
        const float t = RunWhileIn(player, 31, 5.0f);
        EXPECT_EQ(player->GetState(), 32) << "mode " << row.mode << " index " << row.index;
        // One and a half frames are 0.025 s, far less than the 0.2 s between the first two rows,
        // so a mixed-up wait cannot pass.
        EXPECT_NEAR(t, row.wait, kFrame * 1.5f) << "mode " << row.mode << " index " << row.index;
    }
}

TEST_F(SceneStateTest, OnlyTheArmouredHeroAndTheAlchemistWaitBeyondTheViewsCorner) {
    m_camera->SetViewSize(24.0f, 13.5f);
    for (const int32_t type : {0, 1, 2, 3}) {
        Player* player = Make(nullptr, 0, kArmouredTuning, qzVec3(1.0f, 2.0f, 0.0f));
        // The type is changed after Make and before Enter, so the rows share one tuning and the
        // type alone decides what entering state 31 does.
        player->m_playerType = type;
        const qzVec3 start = player->GetPosition();
        Enter(player, 31);
        Frame(player);
        // For a view 24 by 13.5 this lies 12 + 5 = 17 left of the view's centre and 6.75 + 5 =
        // 11.75 below it.
        const qzVec3 corner = m_camera->GetViewRect().GetMin() - qzVec3(5.0f, 5.0f, 5.0f);  // facing right
        if (type <= 1) {
            EXPECT_FLOAT_EQ(player->GetPosition().x, corner.x) << "type " << type;
            EXPECT_FLOAT_EQ(player->GetPosition().y, corner.y) << "type " << type;
        } else {
            EXPECT_EQ(player->GetPosition(), start) << "type " << type;
        }
    }
}

TEST_F(SceneStateTest, JumpInAfterADeadWaitIsShorterAndLeavesInvincibility) {
    for (const bool revive : {false, true}) {
        Player* player = Make();
        player->m_lastGroundPos = qzVec3(10.0f, 0.0f, 0.0f);
        Enter(player, 32);
        // Written after Enter, so that the frames of the jump and its exit see 24 as the state the
        // player came from.
        if (revive) player->m_enterPrevState = 24;
        // Both passes run for the same 0.6 s. That is the full length of the jump after a revive
        // but leaves 0.2 s of the ordinary one, so the position alone tells them apart.
        const float t = RunWhileIn(player, 32, 0.6f);
        ASSERT_EQ(player->GetState(), 32);
        EXPECT_NEAR(t, 0.6f, kFrame);
        if (revive) EXPECT_NEAR(player->GetPosition().x, 10.0f, 1e-4f) << "arrived after 0.6 s";
        else EXPECT_LT(player->GetPosition().x, 9.9f) << "still on the way after 0.6 s of 0.8";
        // Cleared before state 32 is left, so whatever the timer holds afterwards was put there by
        // the exit.
        player->m_invincibleTimer = 0.0f;
        Enter(player, 0);
        EXPECT_FLOAT_EQ(player->m_invincibleTimer, revive ? 0.5f : 0.0f);
    }
}

TEST_F(SceneStateTest, VictoryLiftsHealthToOne) {
    Player* player = Make();
    for (const float health : {0.5f, 3.0f}) {
        player->m_combat.m_health = health;
        // Passing through state 0 makes the second round a real entry into 35, as the player is
        // still in 35 from the first. Health of 0.5 is raised to 1, while 3 stays as it is.
        Enter(player, 0);
        Enter(player, 35);
        EXPECT_FLOAT_EQ(player->m_combat.m_health, health < 1.0f ? 1.0f : health);
    }
}

TEST_F(SceneStateTest, TrapChestKnocksBackAfterRummaging) {
    for (const uint8_t multiplayer : {uint8_t(0), uint8_t(1)}) {
        SessionManager::Get()->m_multiplayer = multiplayer;
        Chest chest(m_env, nullptr, qzVec3(3.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), false);
        chest.m_style = Chest::kStylePurchase;
        Player* player = Make();
        // The target has to be set before Enter, because entering state 37 already uses it: the
        // opener and the place in front of the chest are checked before a frame has run.
        player->m_pInteractTarget = &chest;
        Enter(player, 37);
        EXPECT_EQ(chest.m_opener, player);
        EXPECT_FLOAT_EQ(player->GetPosition().x, 2.0f) << "one unit before the chest";
        const float t = RunWhileIn(player, 37, 3.0f);
        EXPECT_NEAR(t, 1.4f, kFrame * 1.5f);
        ASSERT_EQ(player->GetState(), 39);
        // The chest is to the player's right, so the knock goes left. Co-op raises the sideways
        // speed from 9 to 12 and leaves the upward 14 alone.
        EXPECT_FLOAT_EQ(player->GetVelocity().x, multiplayer ? -12.0f : -9.0f);
        EXPECT_FLOAT_EQ(player->GetVelocity().y, 14.0f);
        // The chest is a local of this pass and dies at its end, while the fixture still keeps the
        // player, so no pointer to it may remain.
        EXPECT_EQ(player->m_pInteractTarget, nullptr);
    }
}

TEST_F(SceneStateTest, ChestWithContentPresentsIt) {
    Chest chest(m_env, nullptr, qzVec3(3.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), false);
    // This style gives something, so state 37 ends in 38, where the item is held up, and not in
    // the knockback of 39 seen with the purchase style.
    chest.m_style = Chest::kStyleWillBoost;
    Player* player = Make();
    player->m_pInteractTarget = &chest;
    Enter(player, 37);
    RunWhileIn(player, 37, 3.0f);
    ASSERT_EQ(player->GetState(), 38);
    EXPECT_TRUE(chest.m_given);
    EXPECT_TRUE(player->GetAnim()->IsSequence("useItemHeld"));
    const float t = RunWhileIn(player, 38, 4.0f);
    EXPECT_NEAR(t, 2.5f, kFrame * 1.5f) << "a held item is used for 2.5 s";
}

TEST_F(SceneStateTest, LeavingTheChestRaisesAShortInvincibility) {
    const struct {
        float before;
        float after;
    } rows[] = {{0.05f, 0.1f}, {0.0f, 0.1f}, {0.3f, 0.3f}};
    Chest chest(m_env, nullptr, qzVec3(3.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f), false);
    Player* player = Make();
    for (const auto& row : rows) {
        player->m_pInteractTarget = &chest;
        Enter(player, 37);
        // Set while the player is at the chest, so the exit finds exactly this value. The exit
        // raises the timer to at least 0.1 and never shortens it: 0.05 becomes 0.1, 0.3 remains.
        player->m_invincibleTimer = row.before;
        Enter(player, 0);
        EXPECT_FLOAT_EQ(player->m_invincibleTimer, row.after) << row.before;
        EXPECT_FLOAT_EQ(player->GetBody()->m_gravity.y, player->m_gravity);
    }
}

// The horizontal distance picks the axis: 4.8 still goes vertical, 4.9 goes sideways. A vertical
// launch takes its sign from dy, with 0 counting as up, and does not turn the player, as the row
// with -4.8 shows. A sideways launch ignores dy, so (-6, 9) flies at -42 along x and faces left.
TEST_F(SceneStateTest, LaunchWithinReachGoesVertical) {
    const struct {
        float dx;
        float dy;
        qzVec3 velocity;
        bool facesLeft;
    } rows[] = {
        {4.8f, 5.0f, qzVec3(0.0f, 42.0f, 0.0f), false},
        {-4.8f, -5.0f, qzVec3(0.0f, -42.0f, 0.0f), false},
        {0.0f, 0.0f, qzVec3(0.0f, 42.0f, 0.0f), false},
        {4.9f, 0.0f, qzVec3(42.0f, 0.0f, 0.0f), false},
        {-6.0f, 9.0f, qzVec3(-42.0f, 0.0f, 0.0f), true},
    };
    for (const auto& row : rows) {
        Player* player = Make();
        // The target is relative to the player, so the distances hold wherever Make places him.
        player->m_walkTarget = player->GetPosition() + qzVec3(row.dx, row.dy, 0.0f);
        Enter(player, 50);
        const qzVec3 v = player->GetVelocity();
        EXPECT_FLOAT_EQ(v.x, row.velocity.x) << row.dx << "," << row.dy;
        EXPECT_FLOAT_EQ(v.y, row.velocity.y) << row.dx << "," << row.dy;
        EXPECT_EQ(player->IsFacingLeft(), row.facesLeft);
        EXPECT_EQ(player->GetBody()->GetMaskBits(), 0u) << "flies through everything";
    }
}

TEST_F(SceneStateTest, LaunchLandingWaitsForAFreeBox) {
    Player* player = Make();
    // The wall is centred on the player so that his box overlaps it from the start. The unique_ptr
    // lets the test take it out of the physics world halfway through.
    std::unique_ptr<qzPhysicsComponent> wall(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(3.0f, 3.0f, 1.0f), player->GetPosition(), nullptr, 0.0f, 0x1, true));
    player->m_walkTarget = qzVec3(0.0f, 10.0f, 0.0f);
    Enter(player, 50);
    // State 51 follows 50 as in a real launch, so it inherits the empty collision mask that 50 set
    // and has to decide when to give it back.
    Enter(player, 51);
    for (int i = 0; i < 5; ++i) Frame(player);
    EXPECT_EQ(player->GetState(), 51);
    EXPECT_EQ(player->GetBody()->GetMaskBits(), 0u) << "inside the wall: still no collisions";
    wall.reset();
    Frame(player);
    EXPECT_EQ(player->GetBody()->GetMaskBits(), Player::kBodyMask) << "free: collides again";
}

TEST_F(SceneStateTest, AlternativeDropInLands64BelowUnlessArrivingByCart) {
    for (const int32_t arrival : {0, 5}) {
        SessionManager::Get()->m_arrivalValue = arrival;
        Player* player = Make();
        player->PlaceAt(qzVec3(1.0f, 10.0f, 0.5f));
        Enter(player, 57);
        // With the start at 10 the landing is 10 - 64 = -54. Arrival value 5 keeps the landing at
        // the starting height.
        EXPECT_FLOAT_EQ(player->m_deathPos.y, arrival == 5 ? 10.0f : -54.0f);
        const qzVec3 at = player->GetPosition();
        EXPECT_FLOAT_EQ(at.y, 10.0f + 4.0f * 13.5f) << "four view heights above";
        EXPECT_FLOAT_EQ(player->m_transform.m_position.z, 0.5f) << "the depth is kept";
        EXPECT_FLOAT_EQ(player->GetVelocity().y, -70.0f);
    }
}

TEST_F(SceneStateTest, DropInKeepsDepthAndLandsAtTheRespawnHeight) {
    Player* player = Make();
    player->PlaceAt(qzVec3(1.0f, 10.0f, 0.5f));
    Enter(player, 54);
    EXPECT_FLOAT_EQ(player->m_lastGroundPos.y, 10.0f);
    EXPECT_FLOAT_EQ(player->m_transform.m_position.z, 0.5f);
    EXPECT_EQ(player->GetBody()->GetMaskBits(), 0u);
    // This is 3.0 above the landing height of 10 and so inside the 3.2, which makes the next frame
    // switch collisions back on. Without them the player could not come to rest on the ground.
    player->PlaceAt(qzVec3(1.0f, 13.0f, 0.5f));
    Frame(player);
    EXPECT_EQ(player->GetBody()->GetMaskBits(), Player::kBodyMask) << "collides within 3.2 of the landing";
    SetGrounded(player, true);
    Frame(player);
    EXPECT_EQ(player->GetState(), 55);
}

namespace {
// A hook line reduced to what state 67 reads from it: a position, a facing and the state of its
// state machine.
struct FishingLineStub : qzEntity {
    explicit FishingLineStub(qzEnv* env) : qzEntity(env, nullptr) { AddComponent(&m_stateMachine, false); }
    // Members are destroyed before the base class, so the machine has to be taken out here or
    // qzEntity would still list a dead component.
    ~FishingLineStub() override { RemoveComponent(&m_stateMachine); }
    qzStateMachine m_stateMachine;
};
}  // namespace

TEST_F(SceneStateTest, HookReleaseFliesHigherWithTheLine) {
    for (const bool withLine : {true, false}) {
        auto line = std::make_unique<FishingLineStub>(m_env);
        line->SetPosition(qzVec3(0.0f, 8.0f, 0.0f));
        line->FaceLeft();
        line->m_stateMachine.m_state = 1;
        Player* player = Make();
        // Set through qzEntityRef so that the reference empties itself when the line is destroyed,
        // which the second pass depends on.
        qzEntityRef::Set(&player->m_hookLine, line.get());
        Enter(player, 67);
        Frame(player);
        EXPECT_FLOAT_EQ(player->GetPosition().y, 8.0f - 1.6f) << "hangs 1.6 below the line";
        // There are two ways off the hook. A line that reaches state 5 throws the player up at 24
        // with recoil and hands over its facing, while a vanished line gives 16, no recoil and
        // leaves the facing as it was.
        if (withLine) line->m_stateMachine.m_state = 5;
        else line.reset();  // the line is destroyed while the player still points at it
        Frame(player);
        EXPECT_FLOAT_EQ(player->GetVelocity().y, withLine ? 24.0f : 16.0f);
        EXPECT_EQ(player->m_hookRecoil, withLine ? 1 : 0);
        EXPECT_EQ(player->IsFacingLeft(), withLine) << "faces the way the line faces";
        EXPECT_EQ(player->m_hookLine.Get(), nullptr);
        Frame(player);
        EXPECT_FLOAT_EQ(player->GetVelocity().y, withLine ? 24.0f : 16.0f) << "released only once";
    }
}

TEST_F(SceneStateTest, HiddenPlayerResumingTheLadderKeepsZeroGravity) {
    for (const int32_t resume : {27, 4}) {
        // Below the 0.4 s that the state waits for, so the five frames that follow must change
        // nothing. They do not count towards the three frames needed later either.
        m_env->m_roomTime = 0.3f;
        Player* player = Make();
        Enter(player, 69);
        player->m_resumeState = resume;
        for (int i = 0; i < 5; ++i) Frame(player);
        EXPECT_EQ(player->GetState(), 69) << "waits for the room to show 0.4 s";
        m_env->m_roomTime = 0.5f;
        Frame(player);
        Frame(player);
        EXPECT_EQ(player->GetState(), 69);
        Frame(player);
        EXPECT_EQ(player->GetState(), resume) << "resumes on the third frame";
        // Ending the room change normally puts the player's gravity back. State 27 is the
        // exception, since a climber with gravity would slide off the ladder.
        player->EndRoomChange();
        EXPECT_FLOAT_EQ(player->GetBody()->m_gravity.y, resume == 27 ? 0.0f : player->m_gravity);
    }
}

TEST_F(SceneStateTest, CatapultFlingAfterARoomChangeTakesTheFirstOtherActivePlayersSpeed) {
    // Players 0 and 2 are active: the partner of player 2 is player 0, not a player -1.
    Player* first = Make(nullptr, 0);
    Player* third = Make(nullptr, 2);
    first->Activate();
    third->Activate();
    // The partner is flung straight up as well: its whole velocity is taken, not only its (zero) x.
    Enter(first, 52);
    first->SetVelocity(qzVec3(0.0f, 32.0f, 0.0f));
    Enter(third, 52);
    // Written after Enter so the state believes it came from 69, the room-change hide, which is
    // the case where the partner's speed is taken over.
    third->m_enterPrevState = 69;
    third->SetVelocity(qzVec3(0.0f, 12.0f, 0.0f));
    Frame(third);
    EXPECT_EQ(third->GetVelocity(), qzVec3(0.0f, 32.0f, 0.0f));
    // The velocity copied first had an x of zero, so the third player still qualifies and takes
    // over the new one. Now his x is 3, and the next change of the partner no longer reaches him.
    first->SetVelocity(qzVec3(3.0f, 20.0f, 0.0f));
    Frame(third);
    EXPECT_EQ(third->GetVelocity(), qzVec3(3.0f, 20.0f, 0.0f));
    first->SetVelocity(qzVec3(5.0f, 10.0f, 0.0f));
    Frame(third);
    EXPECT_EQ(third->GetVelocity(), qzVec3(3.0f, 20.0f, 0.0f)) << "taken only while its own x is zero";
}
