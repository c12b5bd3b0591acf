/*
 * These tests pin down how a player senses its surroundings and what its reset calls put back.
 * Most of them get a player from the fixture, write its position, state or timers directly, then
 * call one query and compare the answer. The collision tests place boxes in the physics world the
 * fixture shares with the player, so which boxes are still alive at the moment of a query decides
 * its result. Expected values sit close on either side of a threshold where there is one.
 */
#include "tables/ObjectType.h"
#include "player/PlayerFixture.h"
#include "qzPhysicsUtils.h"

using namespace player_test;

namespace {
// The caller owns the box and must hold the result in a variable, because a discarded return value
// is destroyed at once. The half extent applies to x and y only; depth stays at 0.5.
std::unique_ptr<qzPhysicsComponent> Block(qzPhysicsWorld* world, const qzVec3& centre, float half) {
    return std::unique_ptr<qzPhysicsComponent>(
        qzPhysicsUtils::CreateBox(world, qzVec3(half, half, 0.5f), centre, nullptr, 0.0f, 0x1, true));
}
}  // namespace

// The box has a half height of 0.2 and is centred 1.0 under the feet, so its top lies 0.8 below
// them. A probe of length 2.0 reaches it and one of 0.5 does not.
TEST_F(PlayerTest, SpaceAheadIsProbedOneUnitToTheChosenSide) {
    Player* player = Make();
    const qzVec3 at = player->GetPosition();
    const float bottom = at.y - player->GetBody()->GetHalfExtents().y;
    // A block under the floor line one unit to the right: only a probe to the right meets it.
    auto right = Block(m_env->m_physicsWorld, qzVec3(at.x + 1.0f, bottom - 1.0f, 0.0f), 0.2f);
    EXPECT_TRUE(player->IsSpaceClear(2.0f, 0.0f, true)) << "dx 0 facing left probes x - 1";
    EXPECT_FALSE(player->IsSpaceClear(2.0f, 0.0f, false));
    EXPECT_TRUE(player->IsSpaceClear(0.5f, 0.0f, false)) << "a short segment stops above the block";
    // The right-hand box has to go first, so that the next failure can come only from the left
    // one.
    right.reset();
    auto left = Block(m_env->m_physicsWorld, qzVec3(at.x - 1.0f, bottom - 1.0f, 0.0f), 0.2f);
    EXPECT_FALSE(player->IsSpaceClear(2.0f, 0.0f, true));
    // Facing left alone would probe x - 1 and hit the box, while a dx of 3 looks at x + 3, where
    // nothing stands.
    EXPECT_TRUE(player->IsSpaceClear(2.0f, 3.0f, true)) << "an explicit dx wins over the facing";
    // Upward probes start inside the top edge and run up.
    auto above = Block(m_env->m_physicsWorld, qzVec3(at.x + 2.0f, at.y + player->GetBody()->GetHalfExtents().y + 1.0f, 0.0f), 0.2f);
    // A negative length turns the probe upward. The box sits at x + 2 to match the dx, with its
    // underside 0.8 above the head.
    EXPECT_FALSE(player->IsSpaceClear(-2.0f, 2.0f, false));
}

TEST_F(PlayerTest, GroundBelowIsFoundJustUnderTheBody) {
    Player* player = Make();
    const qzVec3 at = player->GetPosition();
    const qzVec3 half = player->GetBody()->GetHalfExtents();
    EXPECT_FALSE(player->QueryGroundBelow());
    // Centre and half height put the top of the floor 0.005 above the bottom of the body, a slight
    // overlap.
    auto floor = Block(m_env->m_physicsWorld, qzVec3(at.x, at.y - half.y - 0.5f + 0.005f, 0.0f), 0.5f);
    EXPECT_TRUE(player->QueryGroundBelow());
    // If this floor stayed alive, the check at the end would find it and prove nothing about
    // categories.
    floor.reset();
    // A block of a category outside the body's mask is no ground.
    std::unique_ptr<qzPhysicsComponent> sensorOnly(qzPhysicsUtils::CreateBox(
        m_env->m_physicsWorld, qzVec3(0.5f, 0.5f, 0.5f), qzVec3(at.x, at.y - half.y - 0.495f, 0.0f), nullptr, 0.0f,
        0x8, true));
    // This box overlaps the feet by the same 0.005 as the floor did, so its category 0x8 is what
    // makes the query fail.
    EXPECT_FALSE(player->QueryGroundBelow());
}

TEST_F(PlayerTest, LadderTopAndBottomCountTheirEdges) {
    std::unique_ptr<qzPhysicsComponent> ladder(
        qzPhysicsUtils::CreateBox(m_env->m_physicsWorld, qzVec3(0.5f, 3.0f, 0.5f), qzVec3(0.0f, 3.0f, 0.0f), nullptr,
                                  0.0f, 0x40, true));
    Player* player = Make();
    // The ladder box already exists in the world, yet the queries answer false until m_pLadder is
    // set.
    EXPECT_FALSE(player->IsAboveLadderTop()) << "no ladder";
    EXPECT_FALSE(player->IsAtLadderBottom(-100.0f));
    // The player gets a plain pointer while the test keeps ownership, so the box must outlive the
    // queries below.
    player->m_pLadder = ladder.get();
    const float top = player->GetLadderTop();  // 6 and the shape's skin
    EXPECT_NEAR(top, 6.0f, 0.02f);
    // Standing exactly at the top counts as above it, and 0.01 lower does not. The second query
    // needs more height: 0.3 is too little and 0.5 is enough.
    const struct {
        float dy;
        bool above, wellAbove;
    } rows[] = {{0.0f, true, false}, {-0.01f, false, false}, {0.5f, true, true}, {0.3f, true, false}};
    for (const auto& row : rows) {
        player->PlaceAt(qzVec3(0.0f, top + row.dy, 0.0f));
        EXPECT_EQ(player->IsAboveLadderTop(), row.above) << "top + " << row.dy;
        EXPECT_EQ(player->IsWellAboveLadderTop(), row.wellAbove) << "top + " << row.dy;
    }
    const float bottom = player->GetLadderBottom();
    // From one unit above the bottom, an offset of -1 lands exactly on it and passes, while -0.9
    // ends 0.1 higher and fails.
    player->PlaceAt(qzVec3(0.0f, bottom + 1.0f, 0.0f));
    EXPECT_TRUE(player->IsAtLadderBottom(-1.0f)) << "the bottom at or below y + offset";
    EXPECT_FALSE(player->IsAtLadderBottom(-0.9f));
}

TEST_F(PlayerTest, VictoryPoseAndDeathPredicatesFollowTheState) {
    Player* player = Make();
    // State 22 turns into a victory pose only once its time exceeds 1.0, so 1.0 itself still
    // fails. States 23 and 24 count from time 0, and they are dead without being dying.
    const struct {
        int32_t state;
        float time;
        bool victory, dead, dying, intro;
    } rows[] = {
        {22, 0.5f, false, true, true, false}, {22, 1.0f, false, true, true, false}, {22, 1.01f, true, true, true, false},
        {23, 0.0f, true, true, false, false}, {24, 0.0f, true, true, false, false}, {17, 5.0f, false, true, true, false},
        {25, 0.0f, false, false, false, false}, {29, 0.0f, false, false, false, true}, {32, 0.0f, false, false, false, true},
    };
    for (const auto& row : rows) {
        // Writing the fields directly skips any transition, so the predicates see just this state
        // and time.
        player->m_stateMachine.m_state = row.state;
        player->m_stateMachine.m_timeInState = row.time;
        EXPECT_EQ(player->IsInVictoryPose(), row.victory) << row.state << " at " << row.time;
        EXPECT_EQ(player->IsDead(), row.dead) << row.state;
        EXPECT_EQ(player->IsDying(), row.dying) << row.state;
        EXPECT_EQ(player->IsInIntroState(), row.intro) << row.state;
    }
    EXPECT_TRUE(Player::IsFatalFallState(21));
    EXPECT_FALSE(Player::IsFatalFallState(20));
}

TEST_F(PlayerTest, MovingAndBreakableGroundHoldsNoRespawnPoint) {
    const int32_t unstable[] = {30, 77, 78, 80, 82, 99, 138, 141, 182};
    for (int32_t type : unstable) EXPECT_FALSE(Player::IsStableGroundType(type)) << type;
    // 31, 79 and 183 are direct neighbours of unstable types, which shows that the match is on
    // exact numbers and not on ranges.
    for (int32_t type : {0, 1, 31, 79, 183}) EXPECT_TRUE(Player::IsStableGroundType(type)) << type;
}

TEST_F(PlayerTest, CameraEdgesLeaveAOneUnitMargin) {
    m_camera->SetViewSize(40.0f, 24.0f);
    Player* player = Make();
    const qzBox view = m_camera->GetViewRect();
    const float right = view.m_centre.x + view.m_halfExtents.x;
    // At 0.9 from the right edge the player is inside the one unit margin; the later position at
    // 1.1 is outside it.
    player->PlaceAt(qzVec3(right - 0.9f, view.m_centre.y, 0.0f));
    EXPECT_TRUE(player->IsPastCameraEdge(1.0f));
    EXPECT_FALSE(player->IsPastCameraEdge(-1.0f));
    EXPECT_FALSE(player->IsPastCameraEdge(0.0f)) << "no direction, never past";
    // Only the component pointing out of the view is removed: x drops from 5 to 0 and y keeps its
    // 2.
    player->SetVelocity(qzVec3(5.0f, 2.0f, 0.0f));
    player->ClampVelocityToCamera();
    EXPECT_EQ(player->GetVelocity().x, 0.0f);
    EXPECT_EQ(player->GetVelocity().y, 2.0f);
    player->SetVelocity(qzVec3(-5.0f, 0.0f, 0.0f));
    player->ClampVelocityToCamera();
    EXPECT_EQ(player->GetVelocity().x, -5.0f) << "moving back in is allowed";
    // The two axes are judged separately. Here x is clear of its margin while y is 0.5 from the
    // bottom edge, and only the downward direction reports it.
    player->PlaceAt(qzVec3(right - 1.1f, view.m_centre.y - view.m_halfExtents.y + 0.5f, 0.0f));
    EXPECT_FALSE(player->IsPastCameraEdge(1.0f));
    EXPECT_TRUE(player->IsPastCameraEdgeY(-1.0f));
    EXPECT_FALSE(player->IsPastCameraEdgeY(1.0f));
}

TEST_F(PlayerTest, BattleRoundResetRestoresAFreshFighter) {
    Player* player = Make();
    // The fields are first given values that differ from the expected ones, so a field the reset
    // forgot would show up.
    player->m_stateMachine.m_state = 4;
    player->m_combat.m_health = 2.0f;
    player->m_subWeapon = 7;
    player->m_jumpBuffer = player->m_attackBuffer = player->m_relicBuffer = 3;
    player->m_lastMashInput = 4;
    player->m_surfaceFlags = 3;
    player->m_stunFrozen = 1;
    player->m_stunTimer = 2.0f;
    player->m_externalVelocity.m_startVelocity = qzVec3(3.0f, 3.0f, 0.0f);
    player->GetAnim()->SetVisible(false);
    player->GetAnim()->SetAlpha(0.2f);
    player->ResetForBattleRound();
    // The check is on the requested state, not on m_state.
    EXPECT_EQ(player->m_stateMachine.m_requestedState, 0);
    EXPECT_EQ(player->m_combat.m_health, 8.0f);
    EXPECT_EQ(player->m_combat.m_maxHealth, 8.0f);
    EXPECT_EQ(player->m_subWeapon, 0);
    EXPECT_EQ(player->m_jumpBuffer + player->m_attackBuffer + player->m_relicBuffer, 0);
    // This field is cleared to -1, unlike the buffers above, which go to 0.
    EXPECT_EQ(player->m_lastMashInput, -1);
    EXPECT_EQ(player->m_surfaceFlags, 0u);
    EXPECT_EQ(player->m_stunFrozen, 0);
    EXPECT_EQ(player->m_stunTimer, 0.0f);
    EXPECT_EQ(player->m_externalVelocity.m_startVelocity.x, 0.0f);
    EXPECT_TRUE(player->GetAnim()->m_visible);
    // Alpha is set as a fraction but stored as a byte, so 255 means the 0.2 from before is back to
    // full opacity.
    EXPECT_EQ(player->GetAnim()->m_sprite.m_colour[3], 255);
}

TEST_F(PlayerTest, ProximitySourceIsAWeakReferenceWithItsOwnCount) {
    Player* player = Make();
    auto* pusher = new qzEntity(m_env, nullptr);
    // A leftover amount shows that setting a source restarts the accumulation at 0.
    player->m_proximity.m_accumulated = 2.5f;
    Player::SetProximitySource(player, pusher);
    EXPECT_EQ(player->m_proximity.m_source.Get(), pusher);
    EXPECT_EQ(player->m_proximity.m_accumulated, 0.0f);
    // The entity is deleted while still referenced; the reference must then read as null instead
    // of dangling.
    delete pusher;
    EXPECT_EQ(player->m_proximity.m_source.Get(), nullptr) << "the reference lets go of a destroyed source";
    Player::SetProximitySource(player, nullptr);
    EXPECT_EQ(player->m_proximity.m_source.Get(), nullptr);
}

TEST_F(PlayerTest, ClearingInvincibilityShowsTheBlinkingSprite) {
    Player* player = Make();
    player->m_hurtTimer = 0.5f;
    player->m_invincibleTimer = 1.0f;
    // The sprite is hidden as if caught in the off phase of a blink. Clearing the timers alone
    // would leave it invisible.
    player->GetAnim()->SetVisible(false);
    player->ClearInvincibility();
    EXPECT_TRUE(player->GetAnim()->m_visible);
    EXPECT_EQ(player->m_hurtTimer, 0.0f);
    EXPECT_EQ(player->m_invincibleTimer, 0.0f);
    // One call writes both the last ground position and the last safe position.
    player->SetRespawnPositions(qzVec3(4.0f, 5.0f, 0.0f));
    EXPECT_EQ(player->m_lastGroundPos.x, 4.0f);
    EXPECT_EQ(player->m_lastSafePos.y, 5.0f);
}
