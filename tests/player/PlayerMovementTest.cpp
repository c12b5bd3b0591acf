// The base movement states and the control step.
#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "objects/Chest.h"
#include "player/Player.h"
#include "player/PlayerFixture.h"
#include "player/PlayerStateTable.h"
#include "qzPhysicsUtils.h"

using namespace player_test;

namespace player_movement_test {

namespace {
// The alchemist's numbers: one air jump.
constexpr float kAlchemistTuning[Player::kTuningCount] = {9.5f, 20.454546f, 37.5f, 21.0f, 0.26666668f, 18.0f, 16.0f,
                                                          9.0f, 0.16666667f, 0.16666667f, 1.0f, 9.0f, 0.0f,
                                                          16.0f, 16.0f, 0.16666667f, 0.16666667f, 18.0f, 0.0f};
}  // namespace

// Rows are read by state number: the five words sampled here are those the next test expects from
// entering the same states. Inserting or moving a row would shift the later numbers, hence the
// count pinned at compile time. Row 5 has no name but still holds its place.
TEST(PlayerStateTable, EveryBaseStateHasItsFlagWord) {
    static_assert(sizeof(kPlayerStates) / sizeof(kPlayerStates[0]) == 72);
    EXPECT_EQ(kPlayerStates[0].flags, 0x2400cddu);
    EXPECT_EQ(kPlayerStates[4].flags, 0x404104f0u);
    EXPECT_EQ(kPlayerStates[27].flags, 0x500110u);
    EXPECT_EQ(kPlayerStates[50].flags, 0x4003180u);
    EXPECT_EQ(kPlayerStates[71].flags, 0x3200u);
    EXPECT_STREQ(kPlayerStates[68].name, "PLAYERSTATE_ATTACK_DENIED");
    EXPECT_EQ(kPlayerStates[5].name, nullptr);
}

// Calls OnStateEnter directly for each number, with no request or update, so the word read back is
// what entry alone leaves. The array index is the state number: 27 is the fourth entry of the
// fourth line, 0x500110.
TEST_F(PlayerTest, EnteringEachStateSetsItsFlagWord) {
    // The flag word of every base state, entered from 69 by a hero without air jumps (no +0x8), on no
    // landing height (no -0x100) and starting its run with "inchOut" (no +0x2000000).
    const uint32_t expected[72] = {
        0x2400cdd,  0x408cde,   0x2400c9c,  0x3000,     0x404104f0, 0,          0x4304d0,   0x4304d0,   // 0-7
        0x400080,   0x400080,   0x400080,   0x400080,   0x400080,   0x400080,   0,          0,          // 8-15
        0x1000,     0x10003000, 0x10003000, 0x10003000, 0x10003000, 0x10003000, 0x10003000, 0x10003000, // 16-23
        0x10003000, 0x10003000, 0x10003000, 0x500110,   0x4104d0,   0x1000,     0,          0x3000,     // 24-31
        0x3000,     0x1080,     0x1080,     0x10003000, 0x3000,     0x403000,   0x3000,     0x403000,   // 32-39
        0x3000,     0x3000,     0x3000,     0x3000,     0,          0x3000,     0x3180,     0x3180,     // 40-47
        0x3000,     0x3000,     0x4003180,  0x4000000,  0x1080,     0x1000,     0x4003080,  0x3080,     // 48-55
        0x1000,     0x4003080,  0x3080,     0x3000,     0x3088,     0x3000,     0x3000,     0,          // 56-63
        0x2400cdd,  0x3000,     0x3000,     0,          0x2400c80,  0,          0,          0x3200,     // 64-71
    };
    WriteIntroEffectBanks();
    Player* player = Make();
    Chest chest(m_env, nullptr, qzVec3(), qzVec3(1.0f, 1.0f, 1.0f), false);
    for (int32_t state = 0; state < kPlayerBaseStateCount; ++state) {
        Enter(player, 69);
        player->m_pInteractTarget = &chest;  // opening a chest needs one
        // With all bits set beforehand, a state that expects 0, such as 5, passes only if entry
        // overwrites the whole word; merely adding bits would leave 0xffffffff.
        player->m_stateFlags = 0xffffffffu;
        player->m_stateMachine.m_prevState = 69;
        player->m_stateMachine.m_state = state;
        player->OnStateEnter();
        EXPECT_EQ(player->m_stateFlags, expected[state]) << "state " << state;
    }
}

// m_airJumps counts the air jumps already used, not those left. With one allowed, a count of 0
// makes entry set the jump flag, and a count of 1 makes entry leave it clear.
TEST_F(PlayerTest, AirJumpFlagFollowsTheJumpsLeft) {
    Player* player = Make(nullptr, 0, kAlchemistTuning);
    for (int32_t state : {4, 7}) {
        player->m_airJumps = 0;
        Enter(player, 69);
        Enter(player, state);
        EXPECT_TRUE(player->m_stateFlags & kStateFlagJump) << "state " << state;
        player->m_airJumps = 1;
        Enter(player, 69);
        Enter(player, state);
        EXPECT_FALSE(player->m_stateFlags & kStateFlagJump) << "state " << state;
    }
}

// The two kinds of jump differ in speed and cost. In the air a jump gives 9 and raises the count
// to 1; within the coyote time it gives 16 and the count stays 0.
TEST_F(PlayerTest, AlchemistAirJumpsOnceAndCoyoteJumpUsesNone) {
    Player* player = Make(nullptr, 0, kAlchemistTuning);
    Enter(player, 4);
    SetGrounded(player, false);
    Frame(player, {kA});
    ASSERT_EQ(player->GetState(), 6);
    EXPECT_EQ(player->m_airJumps, 1);
    EXPECT_FLOAT_EQ(player->GetVelocity().y, 9.0f) << "the air jump velocity";
    EXPECT_FALSE(player->m_stateFlags & kStateFlagJump);
    Frame(player);
    // The state is 6 with or without a second jump, so its number proves nothing. Entry restarts
    // the time in state, and a time that has grown shows the press was ignored.
    const float timeInState = player->GetTimeInState();
    Frame(player, {kA});
    EXPECT_EQ(player->GetState(), 6);
    EXPECT_GT(player->GetTimeInState(), timeInState) << "a second air jump would have entered again";
    EXPECT_EQ(player->m_airJumps, 1);

    // Running off a ledge: within the coyote time a jump is a ground jump.
    Player* runner = Make(nullptr, 1, kAlchemistTuning);
    SetGrounded(runner, true);
    Enter(runner, 1);
    Frame(runner, {kRight});
    SetGrounded(runner, false);
    Frame(runner, {kRight});
    ASSERT_EQ(runner->GetState(), 4);
    EXPECT_GT(runner->m_coyoteTimer, 0.0f);
    runner->GetBody()->m_prevTouchingFlags = 0;
    Frame(runner, {kRight, kA});
    ASSERT_EQ(runner->GetState(), 6);
    EXPECT_EQ(runner->m_airJumps, 0);
    EXPECT_FLOAT_EQ(runner->GetVelocity().y, 16.0f) << "the ground jump velocity";
}

// At 1/60 s a frame, 1/15 s is four frames. The limit itself still counts as staying, so the
// fourth update keeps the run and the fifth ends it.
TEST_F(PlayerTest, ReleasedRunStopsAfterItsShortestTimeOrAtOnceFromTheSkid) {
    Player* player = Make();
    SetGrounded(player, true);
    Enter(player, 1);
    int frames = 0;
    // The bound turns a run that does not stop into a wrong count instead of a test that hangs.
    while (player->GetState() == 1 && frames < 20) {
        Frame(player);
        ++frames;
    }
    EXPECT_EQ(frames, 5) << "stays while the time in state is at most 1/15 s";

    // Entering 2 before 1 makes the skid the previous state, which lifts the shortest time: one
    // released frame reaches 0.
    Enter(player, 2);
    Enter(player, 1);
    Frame(player);
    EXPECT_EQ(player->GetState(), 0) << "from the skid the release counts at once";
}

TEST_F(PlayerTest, ReleasedRunOnIceSlidesForAFifthOfASecond) {
    Player* player = Make();
    SetGrounded(player, true);
    // Bit 0x8 marks ice. It goes into both the pending and the current word, so the floor is ice
    // whichever of the two a step reads.
    player->m_pendingSurfaceFlags = 0x8;
    player->m_surfaceFlags = 0x8;
    player->m_runSpeed = 3.0f;
    Enter(player, 1);
    ASSERT_TRUE(player->m_stateFlags & kStateFlagRunLoop) << "on ice at speed the run loop starts at once";
    int frames = 0;
    while (player->GetState() == 1 && frames < 40) {
        Frame(player);
        ++frames;
    }
    EXPECT_EQ(frames, 13) << "the first update past 0.2 s ends it";
}

// The released dash leaves the loop when its boost is used up. The held one does not end, so it
// runs the full 120 frames, two seconds, and must still have its whole boost afterwards.
TEST_F(PlayerTest, ReleasedGroundDashRunsDownToASkidButHeldItKeepsItsBoost) {
    for (const bool held : {false, true}) {
        Player* player = Make();
        SetGrounded(player, true);
        player->m_dashEnabled = 1;
        Enter(player, 1);
        player->m_dashing = 1;
        player->m_speedBoost = 1.0f;
        int frames = 0;
        while (player->m_dashing && frames < 120) {
            if (held) Frame(player, {kRight});
            else Frame(player);
            ++frames;
        }
        if (held) {
            EXPECT_EQ(player->GetState(), 1) << "held toward the facing the dash runs on";
            EXPECT_FLOAT_EQ(player->m_speedBoost, 1.0f);
            EXPECT_EQ(player->m_dashing, 1);
        } else {
            // The boost drops by 5 per second: 1.0 lasts a fifth of a second, twelve frames, after the frame
            // that enters the run (and one more for the rounding of the sum).
            EXPECT_GE(frames, 13);
            EXPECT_LE(frames, 14);
            EXPECT_FLOAT_EQ(player->m_speedBoost, 0.0f);
            EXPECT_EQ(player->GetState(), 2) << "the dash ends in a skid";
        }
    }
}

namespace {
// Picks the entities of type T among the direct children of the root, in child order, without
// descending further. The pointers are borrowed and hold only as long as those entities live.
template <typename T>
std::vector<T*> Spawned(qzEnv* env) {
    std::vector<T*> out;
    env->GetRootEntity()->GetChildren().ForEach([&out](qzEntity* e) {
        if (T* t = dynamic_cast<T*>(e)) out.push_back(t);
    });
    return out;
}
}  // namespace

TEST_F(PlayerTest, SlidingBackwardsOnIceThrowsSweatBehindEveryEighthOfASecond) {
    Player* player = Make();
    SetGrounded(player, true);
    player->m_pendingSurfaceFlags = 0x8;
    player->m_surfaceFlags = 0x8;
    player->m_runSpeed = 6.0f;
    Enter(player, 1);
    ASSERT_TRUE(player->m_stateFlags & kStateFlagRunLoop);
    // Turned left while still sliding right.
    player->FaceLeft();
    player->m_iceSlideSpeed = 6.0f;
    const qzVec3 at = player->GetPosition();
    Frame(player, {kLeft});
    const std::vector<Debris*> first = Spawned<Debris>(m_env);
    ASSERT_FALSE(first.empty()) << "the first sliding frame throws a burst";
    for (Debris* drop : first) {
        EXPECT_NEAR(drop->GetPosition().x, at.x + 1.2f, 0.05f) << "behind a hero facing left";
        EXPECT_NEAR(drop->GetPosition().y, at.y - 1.4f, 0.05f);
        EXPECT_GT(drop->m_velocity.x, 0.0f) << "against the facing";
    }
    // An eighth of a second is 7.5 frames. Six frames after the first burst make 0.1 s, too early
    // for another; three more make 0.15 s, so a second must have come.
    for (int i = 0; i < 6; ++i) Frame(player, {kLeft});
    EXPECT_EQ(Spawned<Debris>(m_env).size(), first.size()) << "nothing more within 0.133 s";
    for (int i = 0; i < 3; ++i) Frame(player, {kLeft});
    EXPECT_GT(Spawned<Debris>(m_env).size(), first.size());
}

// The block reaches from 0.05 to 1.65 right of the player's centre, so left is the shorter way
// out. The push is a velocity: -30 over 1/60 s moves the body by -0.5, and the remaining overlap
// is kept in m_leftoverX with the same sign.
TEST_F(PlayerTest, ABlockerThatAppearsInsideThePlayerPushesItOutOfTheNearSide) {
    Player* player = Make();
    const qzVec3 at = player->GetPosition();
    // A solid block of category 2 (which the player's mask meets) whose left edge lies just right of the centre.
    std::unique_ptr<qzPhysicsComponent> block(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(0.8f, 0.8f, 0.5f), at + qzVec3(0.85f, 0.0f, 0.0f), nullptr, 0.0f, 2, true));
    DepenetrationBlocker blocker;
    blocker.m_pPhysics = block.get();
    // The list is reached through a static method, while the blocker is a local. Its node is
    // unlinked right after the one frame that needs it.
    DepenetrationListener::GetBlockerList().PushBack(&blocker.m_node);
    Frame(player);
    blocker.m_node.Unlink();
    EXPECT_EQ(player->m_depenetration.m_bPushedLeft, 1);
    EXPECT_FLOAT_EQ(player->GetBody()->m_extraVelocity.x, -30.0f) << "half a unit this frame, the limit at 1/60 s";
    EXPECT_LT(player->m_depenetration.m_leftoverX, 0.0f) << "the rest follows next frame";
}

TEST_F(PlayerTest, ReversingAtTwoDoesNotSkidButAtMinusTwoItDoes) {
    // The limit is not symmetric. Facing right, the speed must exceed 2, so 2.0 keeps running in
    // state 1 and 2.01 skids in state 2; facing left, -2.0 itself already skids.
    const struct {
        float speed;
        bool faceLeft;
        int button;
        int32_t state;
    } rows[] = {{2.0f, false, kLeft, 1}, {2.01f, false, kLeft, 2}, {-2.0f, true, kRight, 2}, {-1.99f, true, kRight, 1}};
    for (const auto& row : rows) {
        Player* player = Make();
        SetGrounded(player, true);
        Enter(player, 1);
        if (row.faceLeft) player->FaceLeft();
        player->m_runSpeed = row.speed;
        Frame(player, {row.button});
        EXPECT_EQ(player->GetState(), row.state) << "speed " << row.speed;
    }
}

TEST_F(PlayerTest, IdleTimesOutAfterEightSecondsExceptInVersus) {
    for (int32_t mode : {kGameStateMode_Stage, kGameStateMode_Battle}) {
        UseMode(mode);
        Player* player = Make();
        SetGrounded(player, true);
        Frame(player);
        // Eight seconds are 480 frames. The frame before and these 478 make 479, just short of the
        // limit; the next three pass it, with room for rounding.
        for (int i = 0; i < 478; ++i) Frame(player);
        EXPECT_TRUE(player->GetAnim()->IsSequence("idle"));
        for (int i = 0; i < 3; ++i) Frame(player);
        EXPECT_EQ(player->GetAnim()->IsSequence("timeOut"), mode == kGameStateMode_Stage) << "mode " << mode;
    }
}

// State 69 has an empty flag word, so B pressed there is remembered, not acted on. With early = 4,
// three empty frames follow the press and it still counts once attacks are allowed; a fourth empty
// frame lets it lapse.
TEST_F(PlayerTest, AttackPressedUpToFourFramesEarlyStillAttacks) {
    for (int early = 1; early <= 6; ++early) {
        TestPlayer* player = Make();
        Enter(player, 69);
        Frame(player, {kB});
        for (int i = 1; i < early; ++i) Frame(player);
        player->m_stateFlags = kStateFlagAttack;
        Frame(player);
        EXPECT_EQ(player->attacks, early <= 4 ? 1 : 0) << early << " frames early";
    }
}

// The helper returns the rise after each of 14 frames. holdFrames is how long A stays down after
// the press, and ceilingFrame is the frame that touches something above, or -1 for none. While the
// hold lasts, gravity takes 29 to 28 and the hold restores 29; afterwards the rise is capped at
// 19.
TEST_F(PlayerTest, JumpHoldRisesAtTheJumpSpeedUntilReleasedCappedOrStopped) {
    // Gravity takes 1 from the rise every frame; the hold puts it back while it lasts.
    auto jump = [this](int holdFrames, int ceilingFrame) {
        Player* player = Make();
        SetGrounded(player, true);
        Frame(player);
        Frame(player, {kA});
        EXPECT_EQ(player->GetState(), 6);
        SetGrounded(player, false);
        std::vector<float> rise;
        for (int i = 0; i < 14; ++i) {
            player->SetVelocityY(player->GetVelocity().y - 1.0f);
            if (i == ceilingFrame) player->GetBody()->m_touchingFlags |= kTouching_Up;
            if (i < holdFrames) Frame(player, {kA});
            else Frame(player);
            rise.push_back(player->GetVelocity().y);
        }
        return rise;
    };
    const std::vector<float> held = jump(14, -1);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(held[i], 29.0f) << "frame " << i << " of a held jump";
    // The hold lasts ten frames. Index 9 is the tenth, right at the limit where rounding decides,
    // so it is left unchecked and index 10 is tested instead.
    EXPECT_LE(held[10], 19.0f) << "after 1/6 s the rise is capped";

    const std::vector<float> released = jump(6, -1);
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(released[i], 29.0f) << "frame " << i;
    EXPECT_FLOAT_EQ(released[6], 19.0f) << "released after 0.1 s: capped from then on";

    const std::vector<float> ceiling = jump(14, 3);
    EXPECT_FLOAT_EQ(ceiling[2], 29.0f);
    EXPECT_FLOAT_EQ(ceiling[3], 19.0f) << "a ceiling ends the hold at once";
}

TEST_F(PlayerTest, QuickSelectStepsThroughOwnedRelicsAndUnequips) {
    Player* player = Make();
    // Relic numbers are bit positions, so 1, 3 and 7 are owned. R moves to the next higher set bit
    // and wraps round: from 3 to 7, then 1, then 3.
    slot().uSubWeaponCollected = (1u << 1) | (1u << 3) | (1u << 7);
    player->m_subWeapon = 3;
    std::vector<int32_t> picked;
    for (int i = 0; i < 3; ++i) {
        Press(0, {});
        Press(0, {kR});
        player->HandleQuickSelect();
        picked.push_back(player->m_subWeapon);
    }
    EXPECT_EQ(picked, (std::vector<int32_t>{7, 1, 3}));
    // L is given twice so that it counts as held, not newly pressed, when R goes down.
    Press(0, {kL});
    Press(0, {kL});
    Press(0, {kL, kR});
    player->HandleQuickSelect();
    EXPECT_EQ(player->m_subWeapon, 0) << "R with L held unequips";
    Press(0, {});
    Press(0, {kL});
    player->HandleQuickSelect();
    EXPECT_EQ(player->m_subWeapon, 7) << "L alone steps back from the first to the last owned";
}

// The cost is compared inclusively: exactly 4 magic pays for the relic, 2 does not. The buffers
// are filled by hand in place of presses, and a refusal empties both, so no waiting attack follows
// it later.
TEST_F(PlayerTest, RelicWithoutEnoughMagicIsRefused) {
    StartSound();
    for (uint8_t magic : {2, 4}) {
        TestPlayer* player = Make();
        player->m_playerType = 0;  // the armoured hero pays in magic
        Enter(player, 69);
        player->m_subWeapon = 1;  // costs 4
        player->m_magic = magic;
        player->m_stateFlags = kStateFlagRelic | kStateFlagAttack;
        player->m_relicBuffer = 3;
        player->m_attackBuffer = 3;
        Frame(player);
        if (magic < 4) {
            EXPECT_TRUE(player->used.empty());
            EXPECT_EQ(player->m_relicBuffer, 0);
            EXPECT_EQ(player->m_attackBuffer, 0);
            EXPECT_EQ(player->attacks, 0) << "the refused relic takes the frame's action";
            EXPECT_EQ(CountSounds(player, 0x13c), 1);
            player->m_relicBuffer = 3;
            Frame(player);
            EXPECT_EQ(CountSounds(player, 0x13c), 1) << "not started again while it plays";
        } else {
            EXPECT_EQ(player->used, std::vector<int32_t>{1});
            EXPECT_EQ(CountSounds(player, 0x13c), 0);
        }
    }
}

namespace {
// A ladder of the given half height standing with its centre at (0, centreY).
qzPhysicsComponent* MakeLadder(qzPhysicsWorld* world, float centreY, float halfHeight) {
    // The box takes half sizes, so a centre at 3 with half height 3 reaches from 0 to 6. Category
    // 0x40 is the bit that the player's mask loses after a ladder jump.
    return qzPhysicsUtils::CreateBox(world, qzVec3(0.5f, halfHeight, 0.5f), qzVec3(0.0f, centreY, 0.0f), nullptr,
                                     0.0f, 0x40, true);
}
}  // namespace

TEST_F(PlayerTest, ClimbingOffTheTopEndsIdleAboveIt) {
    std::unique_ptr<qzPhysicsComponent> ladder(MakeLadder(m_env->m_physicsWorld, 3.0f, 3.0f));
    Player* player = Make();
    player->m_pLadder = ladder.get();
    player->m_ladderContact = 1;
    player->PlaceAt(qzVec3(0.3f, 6.5f, 0.0f));
    Enter(player, 27);
    ASSERT_EQ(player->GetState(), 27);
    EXPECT_FLOAT_EQ(player->GetPosition().x, 0.0f) << "placed on the ladder";
    int frames = 0;
    while (player->GetState() == 27 && frames < 30) {
        Frame(player, {kUp});
        ++frames;
    }
    EXPECT_EQ(player->GetState(), 0);
    // The ladder ends at 6.0 and the player's centre rests 1.4 above that, so the climb from 6.5
    // finishes at 7.4.
    EXPECT_NEAR(player->GetPosition().y, 6.0f + 1.4f, 0.005f);
    EXPECT_TRUE(player->GetBody()->GetMaskBits() & 0x4) << "the exit gives mask bit 2 back";
}

TEST_F(PlayerTest, JumpingOffALadderNeedsUpReleasedAndBlocksTheRegrab) {
    std::unique_ptr<qzPhysicsComponent> ladder(MakeLadder(m_env->m_physicsWorld, 3.0f, 3.0f));
    Player* player = Make();
    player->m_pLadder = ladder.get();
    player->m_ladderContact = 1;
    player->PlaceAt(qzVec3(0.0f, 2.0f, 0.0f));
    Enter(player, 27);
    Frame(player, {kUp, kA});
    EXPECT_EQ(player->GetState(), 27) << "jump with up held does nothing";
    EXPECT_FLOAT_EQ(player->GetVelocity().y, 6.0f) << "it climbs instead";

    Frame(player);
    Frame(player, {kA});
    ASSERT_EQ(player->GetState(), 4);
    EXPECT_FALSE(player->GetBody()->GetMaskBits() & 0x40) << "no ladder contacts right after the jump";
    int frames = 0;
    // The regrab is blocked by taking the ladder category out of the body's mask. 0.2 s is twelve
    // frames, or thirteen when the summed time falls just short of it.
    while (!(player->GetBody()->GetMaskBits() & 0x40) && frames < 30) {
        Frame(player);
        ++frames;
    }
    EXPECT_GE(frames, 12) << "ladders come back 0.2 s later";
    EXPECT_LE(frames, 13) << "ladders come back 0.2 s later";
}

TEST_F(PlayerTest, TwoPlayersOnOneLadderBlockEachOther) {
    std::unique_ptr<qzPhysicsComponent> ladder(MakeLadder(m_env->m_physicsWorld, 5.0f, 5.0f));
    Player* lower = Make(nullptr, 0);
    lower->m_pLadder = ladder.get();
    lower->m_ladderContact = 1;
    lower->PlaceAt(qzVec3(0.0f, 2.0f, 0.0f));
    Enter(lower, 27);
    lower->Activate();
    // Climbing reads the block word left by the last ResolveAll, so that call has to follow each
    // change in who is active or where they stand.
    ProximityDisplacerListener::ResolveAll();
    Frame(lower, {kUp});
    EXPECT_FLOAT_EQ(lower->GetVelocity().y, 6.0f) << "alone on the ladder: never blocked";

    Player* upper = Make(nullptr, 1);
    upper->m_pLadder = ladder.get();
    upper->m_ladderContact = 1;
    // Centres one half height apart leave the two bodies overlapping. Each is then blocked toward
    // the other: the lower may not climb, the upper may not descend.
    upper->PlaceAt(qzVec3(0.0f, 2.0f + lower->GetBody()->GetHalfExtents().y, 0.0f));
    Enter(upper, 27);
    upper->Activate();
    ProximityDisplacerListener::ResolveAll();
    EXPECT_EQ(lower->m_proximity.m_blockWord, ProximityDisplacerListener::kBlockAbove);
    EXPECT_EQ(upper->m_proximity.m_blockWord, ProximityDisplacerListener::kBlockBelow);
    Frame(lower, {kUp});
    EXPECT_EQ(lower->GetVelocity().y, 0.0f);
    Frame(upper, {kDown});
    EXPECT_EQ(upper->GetVelocity().y, 0.0f);
    Frame(upper, {kUp});
    EXPECT_FLOAT_EQ(upper->GetVelocity().y, 6.0f) << "the upper one still climbs away";

    upper->Deactivate();
    ProximityDisplacerListener::ResolveAll();
    EXPECT_EQ(lower->m_proximity.m_blockWord, ProximityDisplacerListener::kBlockAbove)
        << "with fewer than two listeners the word keeps its value";
}

namespace {
// Builds the contact as own would receive it, so a handler can be called without stepping the
// world. The pad test passes the body as own, the water tests the foot sensor.
qzContactInfo ContactWith(qzPhysicsComponent* other, qzPhysicsComponent* own, float ny) {
    qzContactInfo contact;
    contact.m_pOther = other;
    contact.m_pThis = own;
    contact.m_pOtherFixture = other->m_primaryShape.Get();
    contact.m_pThisFixture = own->m_primaryShape.Get();
    contact.m_normal = qzVec3(0.0f, ny, 0.0f);
    return contact;
}
}  // namespace

TEST_F(PlayerTest, BouncePadPushesBy52TimesTheNormal) {
    std::unique_ptr<qzPhysicsComponent> pad(
        qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(1.0f, 0.5f, 0.5f), qzVec3(), nullptr, 0.0f, 0x200, true));
    for (float ny : {1.0f, 0.8f}) {
        Player* player = Make();
        Enter(player, 4);
        // The fall of 5 shows that the pad clears the old speed and does not add to it. The push
        // is kept apart in m_externalVelocity: a normal of 0.8 gives 52 * 0.8 = 41.6.
        player->SetVelocityY(-5.0f);
        player->OnContactBegin(ContactWith(pad.get(), player->GetBody(), ny));
        EXPECT_FLOAT_EQ(player->m_externalVelocity.m_startVelocity.y, 52.0f * ny);
        EXPECT_FLOAT_EQ(player->m_externalVelocity.m_duration.y, 0.43333334f);
        EXPECT_EQ(player->GetVelocity().y, 0.0f);
        Frame(player);
        EXPECT_EQ(player->GetState(), 28) << "normal y " << ny;
    }
    Player* dying = Make();
    Enter(dying, 17);
    dying->OnContactBegin(ContactWith(pad.get(), dying->GetBody(), 1.0f));
    EXPECT_EQ(dying->m_externalVelocity.m_startVelocity.y, 0.0f) << "a dying player ignores the pad";
}

// The water's centre at -3 plus its half height of 2 puts the surface at -1, while the player is
// already at -2. The splash therefore takes x from the player and y from the water.
TEST_F(PlayerTest, FallingIntoWaterSplashesOnItsSurfaceAtThePlayersX) {
    StartSound();
    std::unique_ptr<qzPhysicsComponent> water(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(4.0f, 2.0f, 0.5f), qzVec3(0.0f, -3.0f, 0.0f), nullptr, 0.0f, 0x100, true));
    Player* player = Make(nullptr, 0, kArmouredTuning, qzVec3(1.5f, -2.0f, 0.0f));
    player->SetVelocityY(-10.0f);
    player->OnContactBegin(ContactWith(water.get(), player->m_pFootSensor, 0.0f));
    EXPECT_EQ(CountSounds(player, 0x1b5), 1);
    const std::vector<AnimEffect*> splashes = Spawned<AnimEffect>(m_env);
    ASSERT_EQ(splashes.size(), 1u);
    EXPECT_EQ(splashes[0]->m_kind, AnimEffect::kKindSplash);
    EXPECT_FLOAT_EQ(splashes[0]->GetPosition().x, 1.5f);
    EXPECT_NEAR(splashes[0]->GetPosition().y, -1.0f, 0.01f) << "the top of the water (with the skin)";
}

// The two pools overlap, from x = 1 to 2. A plain flag would be cleared by the first end; the
// count goes 1, 2, 1, 0, and the water is left at 0.
TEST_F(PlayerTest, WaterContactsAreCountedAcrossFixtures) {
    StartSound();
    qzPhysicsWorld* world = m_env->m_physicsWorld;
    std::unique_ptr<qzPhysicsComponent> waterA(
        qzPhysicsUtils::CreateBox(world, qzVec3(2.0f, 2.0f, 0.5f), qzVec3(), nullptr, 0.0f, 0x100, true));
    std::unique_ptr<qzPhysicsComponent> waterB(
        qzPhysicsUtils::CreateBox(world, qzVec3(2.0f, 2.0f, 0.5f), qzVec3(3.0f, 0.0f, 0.0f), nullptr, 0.0f, 0x100, true));
    Player* player = Make();
    qzPhysicsComponent* foot = player->m_pFootSensor;
    player->SetVelocityY(0.0f);  // not falling: no splash on the way in
    player->OnContactBegin(ContactWith(waterA.get(), foot, 0.0f));
    player->OnContactBegin(ContactWith(waterB.get(), foot, 0.0f));
    EXPECT_EQ(player->m_waterContacts, 2);
    EXPECT_TRUE(player->m_surfaceFlags & 0x1);
    EXPECT_TRUE(player->m_pBubbles->m_enabled);
    // The splash on leaving depends on moving upward, so the speed is set before the first end.
    // That end leaves a count of 1 and stays silent.
    player->SetVelocityY(4.0f);
    player->OnContactEnd(ContactWith(waterA.get(), foot, 0.0f));
    EXPECT_TRUE(player->m_surfaceFlags & 0x1) << "still in the second fixture";
    EXPECT_EQ(CountSounds(player, 0x1b6), 0);
    player->OnContactEnd(ContactWith(waterB.get(), foot, 0.0f));
    player->OnContactEnd(ContactWith(waterB.get(), foot, 0.0f));
    EXPECT_EQ(player->m_waterContacts, 0) << "never below 0";
    EXPECT_EQ(CountSounds(player, 0x1b6), 1) << "leaving the water upward splashes once";
    EXPECT_EQ(Spawned<AnimEffect>(m_env).size(), 1u) << "one splash, on the way out";
    EXPECT_FALSE(player->m_surfaceFlags & 0x1);
    EXPECT_FALSE(player->m_pBubbles->m_enabled);
}

}  // namespace player_movement_test
