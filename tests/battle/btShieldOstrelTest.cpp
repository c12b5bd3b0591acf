/*
 * Runs a shield-carrying fighter through a live battle stage and checks its thrown shield, its
 * block, its punch and bash, and how it picks whom to face. Tests steer it by writing forced
 * inputs or requesting states, advance the stage with Step, and then read states, timers,
 * positions and velocities directly. Inputs and requests are written before the steps that act on
 * them, and whoever sets a forced input also clears it. Three fixtures supply the scenes: two
 * fighters, three fighters, and a room whose sides wrap.
 */
#include <cmath>

#include "battle/BattleFixture.h"
#include "battle/btShieldOstrel.h"
#include "battle/btShieldOstrelBigShield.h"
#include "combat/CombatListener.h"
#include "objects/ScreenWrapArea.h"
#include "player/PlayerStateTable.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzPhysicsComponent.h"

namespace shield_fighter_test {

static_assert(btShieldOstrel::kHitCount == 2 && btShieldOstrel::kVariantCount == 11, "two attacks, eleven pairs");
static_assert(btShieldOstrel::kHits[btShieldOstrel::kHitBashUp].direction.y == 2.2f, "the upward bash's lift");
static_assert(btShieldOstrelBigShield::kHit.flags == 0x2000u, "the big shield's flags");

// Places the attacker in slot 0 at x 20 and the bearer in slot 1 at x 23, so a bearer that faces
// left looks at the attacker.
class ShieldFighterTest : public BattleFixture {
protected:
    static constexpr int32_t kGeneric = fixture::kBattleGenericEntry;
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({kGeneric, fixture::kBattleShieldEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        attacker = Fighter(0);
        bearer = dynamic_cast<btShieldOstrel*>(Fighter(1));
        ASSERT_NE(bearer, nullptr) << "the factory builds the shield-bearer for its character";
        attacker->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
        bearer->PlaceAt(qzVec3(23.0f, kStand, 0.0f));
        Settle(attacker);
        Settle(bearer);
        Step();
    }
    void Idle() {
        bearer->m_stateMachine.RequestState(Player::kStateIdle);
        Step();
    }
    // Hands a made-up hit straight to a core's ReceiveHit and returns the result bits. A fromSlot
    // of -1 stands for a hit no player dealt; the attacker stays the source even then, so only
    // playerIndex tells the cases apart.
    uint32_t Strike(CombatCore& core, int32_t fromSlot) {
        HitInfo hit;
        hit.desc.damage = 1.0f;
        hit.desc.force = 20.0f;
        hit.desc.direction = qzVec3(0.4f, 1.0f, 0.0f);
        hit.desc.attackKind = 1;
        hit.desc.source = attacker;
        hit.playerIndex = fromSlot;
        core.m_damageTimeoutCount = 0;
        return core.ReceiveHit(0, hit);
    }
    // Holds "down" for the next steps.
    void HoldDown(bool on) { bearer->m_forcedInput[Player::kForcedDown] = on ? 1 : 0; }
    // Returns the shield, or null if none appears within ten steps. The directions are set before
    // the throw because they choose its angle, and both are released at the end so that a held
    // down does not go on to raise a block.
    btShieldOstrelBigShield* Toss(bool up, bool down) {
        Idle();
        bearer->FaceLeft();
        bearer->m_forcedInput[Player::kForcedUp] = up ? 1 : 0;
        bearer->m_forcedInput[Player::kForcedDown] = down ? 1 : 0;
        bearer->StartSpecialMove(BattleFighter::kMoveAttack);
        for (int i = 0; i < 10 && !bearer->BigShield(); ++i) Step();
        bearer->m_forcedInput[Player::kForcedUp] = 0;
        bearer->m_forcedInput[Player::kForcedDown] = 0;
        return bearer->BigShield();
    }
    BattleFighter* attacker = nullptr;
    btShieldOstrel* bearer = nullptr;
};

// Each row throws once and then clears the shield away, since a shield still out would turn the
// next attack into a punch. The last row holds both directions and expects the same sign as up
// alone.
TEST_F(ShieldFighterTest, TheTossGoesUpWhenUpIsHeldEvenWithDown) {
    const struct {
        const char* name;
        bool up, down;
        int sign;
    } rows[] = {{"level", false, false, 0}, {"up", true, false, 1}, {"down", false, true, -1}, {"both", true, true, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        btShieldOstrelBigShield* shield = Toss(row.up, row.down);
        ASSERT_NE(shield, nullptr);
        const float vy = shield->m_pPhysics->GetLinearVelocity().y;
        // Turns the vertical speed into a sign with a dead band of 0.1: 5 gives 1 - 0 = 1, -5
        // gives 0 - 1 = -1, and 0.05 gives 0, which counts as level.
        EXPECT_EQ((vy > 0.1f) - (vy < -0.1f), row.sign) << vy;
        EXPECT_LT(shield->m_pPhysics->GetLinearVelocity().x, 0.0f) << "thrown the way it faces";
        EXPECT_EQ(shield->m_combat.GetAttackPlayerIndex(), 1);
        // While it is out the attack punches, and the idle plays its variant.
        Idle();
        EXPECT_TRUE(bearer->GetAnim()->IsSequence("idleNoBig"));
        shield->RequestState(btShieldOstrelBigShield::kStateDestroyed);
        Step(3);
        EXPECT_EQ(bearer->BigShield(), nullptr);
        Idle();
        EXPECT_TRUE(bearer->GetAnim()->IsSequence("idle"));
    }
}

// Steps are a sixtieth of a second, so the step counts below are times: 30 steps are half a
// second.
TEST_F(ShieldFighterTest, TheBlockHoldsWhileDownIsHeldAndThreeQuickBlocksBreakIt) {
    HoldDown(true);
    for (int i = 0; i < 40 && bearer->GetState() != btShieldOstrel::kStateBlock; ++i) Step();
    ASSERT_EQ(bearer->GetState(), btShieldOstrel::kStateBlock) << "after half a second of down";
    Step(30);
    EXPECT_EQ(bearer->GetState(), btShieldOstrel::kStateBlock) << "held: it lasts";
    EXPECT_EQ(Strike(bearer->m_combat, 0) & kHitBlocked, kHitBlocked);
    const float health = bearer->m_combat.m_health;
    HoldDown(false);
    // The block's clock stands still through the hit's 0.1 s shake, then runs 0.4 s.
    int steps = 0;
    while (bearer->GetState() == btShieldOstrel::kStateBlock && steps < 60) {
        Step();
        ++steps;
    }
    // The 0.1 s of shake is 6 steps and the 0.4 s of block is 24, together 30; the range from 29
    // to 32 allows for rounding at the step borders.
    EXPECT_GE(steps, 29) << "no earlier than 0.4 s after the hit";
    EXPECT_LE(steps, 32);
    EXPECT_EQ(bearer->GetState(), Player::kStateIdle);
    EXPECT_EQ(bearer->m_combat.m_health, health);
    EXPECT_NEAR(bearer->m_downHoldTime, btShieldOstrel::kBlockCooldown, 0.02f) << "a cooldown";

    // A new block: the hold climbs from -1 past 0.5 first.
    HoldDown(true);
    // From -1 the hold reaches about 0.33 after 80 steps, still short of 0.5, so the fighter stays
    // idle. The 15 further steps bring it to about 0.58, and the block starts.
    Step(80);
    EXPECT_EQ(bearer->GetState(), Player::kStateIdle);
    Step(15);
    ASSERT_EQ(bearer->GetState(), btShieldOstrel::kStateBlock);

    // Three blocked hits a short while apart break the shield; hits in the break land.
    for (int hit = 0; hit < 3; ++hit) {
        EXPECT_EQ(Strike(bearer->m_combat, 0) & kHitBlocked, kHitBlocked) << hit;
        // Down stays held, so the block lasts between the hits, which come about 1.3 s and 0.7 s
        // apart. The 40 steps after the third let the break begin.
        Step(hit == 0 ? 80 : 40);
    }
    EXPECT_EQ(bearer->GetState(), btShieldOstrel::kStateShieldBreak);
    bearer->m_hurtTimer = 0.0f;
    EXPECT_EQ(Strike(bearer->m_combat, 0) & kHitBlocked, 0u);
    HoldDown(false);
}

// The shield has its own combat core, so Strike is aimed at it twice. The hit without a player
// must leave its mask and phase alone; the one from slot 0 must mark it blocked and empty both
// masks.
TEST_F(ShieldFighterTest, APlayersHitSendsTheShieldHomeEarlyAndAHazardChangesNothing) {
    // Held through the whole flight, because the button would normally keep the shield hovering;
    // only so does the early return show that the hit overrides it.
    bearer->m_forcedInput[Player::kForcedButtonBHeld] = 1;
    btShieldOstrelBigShield* shield = Toss(false, false);
    ASSERT_NE(shield, nullptr);
    Step(2);
    EXPECT_EQ(Strike(shield->m_combat, -1), 0u) << "no player dealt it";
    EXPECT_FALSE(shield->m_blocked);
    EXPECT_NE(shield->m_combat.GetAttackMask(), 0u);
    EXPECT_EQ(shield->m_phase, btShieldOstrelBigShield::kPhaseOutbound);
    EXPECT_NE(Strike(shield->m_combat, 0) & kHitBlocked, 0u);
    EXPECT_TRUE(shield->m_blocked);
    EXPECT_EQ(shield->m_combat.GetAttackMask(), 0u);
    EXPECT_EQ(shield->m_combat.GetDefenseMask(), 0u);
    // With the two steps above this makes 10 steps, or 0.167 s, which is past the 0.1333 s (8
    // steps) of outbound flight.
    Step(8);
    EXPECT_EQ(shield->m_phase, btShieldOstrelBigShield::kPhaseHover) << "outbound ends after 0.1333 s";
    Step(7);
    EXPECT_EQ(shield->m_phase, btShieldOstrelBigShield::kPhaseHoming) << "the button held does not keep it";
    Step(3);
    EXPECT_FLOAT_EQ(shield->m_rate, 200.0f);
    EXPECT_FLOAT_EQ(shield->m_targetSpeed, 60.0f);
    bool blinked = false;
    for (int i = 0; i < 20 && bearer->BigShield(); ++i) {
        Step();
        blinked = blinked || shield->m_pAnim->m_visible == 0;
    }
    EXPECT_TRUE(blinked);
    EXPECT_EQ(bearer->BigShield(), nullptr) << "caught";
    bearer->m_forcedInput[Player::kForcedButtonBHeld] = 0;
}

TEST_F(ShieldFighterTest, AHeldButtonKeepsTheShieldHoveringAndItsCatchRadiusIsAboutTwoPointTwo) {
    bearer->m_forcedInput[Player::kForcedButtonBHeld] = 1;
    btShieldOstrelBigShield* shield = Toss(false, false);
    ASSERT_NE(shield, nullptr);
    // A full second, many times the outbound flight, so the shield is still hovering because the
    // button is held.
    Step(60);
    EXPECT_EQ(shield->m_phase, btShieldOstrelBigShield::kPhaseHover);
    bearer->m_forcedInput[Player::kForcedButtonBHeld] = 0;
    Step();
    ASSERT_EQ(shield->m_phase, btShieldOstrelBigShield::kPhaseHoming);
    float last = 0.0f;
    for (int i = 0; i < 120 && bearer->BigShield(); ++i) {
        const qzVec3 d = shield->GetPosition() - bearer->GetPosition();
        // Measured before the step, so when the loop ends this is the distance from just before
        // the catch. The shield covers some ground in that step, hence the wide margin: anything
        // between 0.99 and 3.4 passes.
        last = std::sqrt(d.x * d.x + d.y * d.y);
        Step();
    }
    EXPECT_EQ(bearer->BigShield(), nullptr);
    EXPECT_LT(last, 2.2f + 1.2f) << "caught within a step of the radius";
    EXPECT_GT(last, 2.19f - 1.2f);
}

// The shield is thrown first because the attack gives a punch only while it is away. Speed gain is
// measured on the floor, sinking at the pit.
TEST_F(ShieldFighterTest, APunchGainsOnEveryUpdateOfFrameFourAndAGroundPunchSinksSlowlyOffAnEdge) {
    Toss(false, false);
    ASSERT_NE(bearer->BigShield(), nullptr);
    Idle();
    bearer->FaceRight();
    bearer->StartSpecialMove(BattleFighter::kMoveAttack);
    Step();
    ASSERT_EQ(bearer->GetState(), btShieldOstrel::kStatePunch);
    int onFour = 0;
    float gained = 0.0f;
    for (int i = 0; i < 40 && bearer->GetState() == btShieldOstrel::kStatePunch; ++i) {
        const float before = bearer->m_speed;
        Step();
        if (bearer->GetState() == btShieldOstrel::kStatePunch && bearer->GetAnim()->GetFrameIndex() == 4) {
            ++onFour;
            gained += bearer->m_speed - before;
        }
    }
    EXPECT_GE(onFour, 2) << "a frame of 0.05 s lasts three updates";
    // One counted step is allowed to add nothing: with three steps on the frame the gain must
    // exceed 4 * 2 = 8.
    EXPECT_GT(gained, 4.0f * (onFour - 1));

    // Off the pit's edge: a ground punch sinks at 1 a second at most.
    for (int i = 0; i < 60 && bearer->GetState() != Player::kStateIdle; ++i) Step();
    bearer->PlaceAt(qzVec3(fixture::kBattlePitLeft + 0.4f, kStand, 0.0f));
    Settle(bearer);
    bearer->FaceRight();
    bearer->StartSpecialMove(BattleFighter::kMoveAttack);
    Step();
    ASSERT_EQ(bearer->GetState(), btShieldOstrel::kStatePunch);
    int airborne = 0;
    float slowest = 0.0f;
    for (int i = 0; i < 40 && bearer->GetState() == btShieldOstrel::kStatePunch; ++i) {
        Step();
        if (bearer->GetState() != btShieldOstrel::kStatePunch || bearer->IsGrounded()) continue;
        ++airborne;
        // Falling is negative, so the smaller value is the faster sink: after -0.4 and -1.0 this
        // holds -1.0, which the bound of -1.001 accepts.
        slowest = std::fmin(slowest, bearer->GetVelocity().y);
    }
    EXPECT_GT(airborne, 0) << "it left the edge";
    EXPECT_GE(slowest, -1.0f - 1e-3f);
}

TEST_F(ShieldFighterTest, TheShieldsBodyIsTheRectOfItsBank) {
    btShieldOstrelBigShield* shield = Toss(false, false);
    ASSERT_NE(shield, nullptr);
    ASSERT_NE(shield->m_pPhysics, nullptr);
    // The demo bank's "world_collision_shield" is 0.8 by 0.8 (half sizes), not the fallback.
    const qzVec3 half = shield->m_pPhysics->GetHalfExtents();
    EXPECT_NEAR(half.x, 0.8f, 0.01f);
    EXPECT_NEAR(half.y, 0.8f, 0.01f);
}

// A block makes the bearer immovable while it still pushes others, whereas a bash without the
// shield takes it out of the pushing altogether.
TEST_F(ShieldFighterTest, ABlockStandsItsGroundAndABashWithTheShieldAwayPassesThroughFighters) {
    // Overlapping fighters: while blocking only the other one gives way.
    attacker->PlaceAt(qzVec3(23.3f, kStand, 0.0f));
    Settle(attacker);
    bearer->m_stateMachine.RequestState(btShieldOstrel::kStateBlock);
    Step();
    ASSERT_EQ(bearer->GetState(), btShieldOstrel::kStateBlock);
    Step();  // the push given before the block still carries it this step
    const float bearerX = bearer->GetPosition().x, attackerX = attacker->GetPosition().x;
    Step(6);
    EXPECT_NEAR(bearer->GetPosition().x, bearerX, 0.01f) << "not pushed while blocking";
    EXPECT_GT(attacker->GetPosition().x, attackerX + 0.05f) << "the other is pushed off";
    Idle();
    EXPECT_FALSE(bearer->m_proximity.m_bSolid);

    // A bash with the shield out leaves the push list for its length and rejoins it after.
    attacker->PlaceAt(qzVec3(20.0f, kStand, 0.0f));
    ASSERT_NE(Toss(false, false), nullptr);
    for (int i = 0; i < 60 && bearer->GetState() != Player::kStateIdle; ++i) Step();
    ASSERT_NE(bearer->BigShield(), nullptr);
    bearer->StartSpecialMove(BattleFighter::kMoveSpecial);
    Step();
    ASSERT_EQ(bearer->GetState(), btShieldOstrel::kStateBash);
    EXPECT_FALSE(bearer->m_proximity.IsListed());
    for (int i = 0; i < 60 && bearer->GetState() == btShieldOstrel::kStateBash; ++i) Step();
    EXPECT_NE(bearer->GetState(), btShieldOstrel::kStateBash);
    EXPECT_TRUE(bearer->m_proximity.IsListed());
}

TEST_F(ShieldFighterTest, AShieldThrownIntoAWallStartsJustBehindItsOwner) {
    // Facing the room's left wall, close enough that the throw point lies inside it.
    bearer->PlaceAt(qzVec3(1.0f + 0.78f + 0.05f, kStand, 0.0f));
    Settle(bearer);
    Idle();
    bearer->FaceLeft();
    bearer->StartSpecialMove(BattleFighter::kMoveAttack);
    btShieldOstrelBigShield* shield = nullptr;
    float ownerX = 0.0f;
    for (int i = 0; i < 10 && !shield; ++i) {
        ownerX = bearer->GetPosition().x;
        Step();
        shield = bearer->BigShield();
    }
    ASSERT_NE(shield, nullptr);
    // From x 1.83 the shield is expected near 2.18. The tolerance alone would accept 1.48, whose
    // left side at 0.68 is inside the wall, so the next check takes off the half width of 0.8 and
    // compares with the wall.
    EXPECT_NEAR(shield->GetPosition().x, ownerX + 0.35f, 0.7f) << "0.35 behind a fighter facing left";
    EXPECT_GT(shield->GetPosition().x - 0.8f, 1.0f) << "clear of the wall";
}

// A third fighter: the bearer turns to the nearest other fighter and keeps that choice for half a second.
class ShieldTargetTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattleGenericEntry, fixture::kBattleShieldEntry, fixture::kBattleGenericEntry});
        Session().nGemGoal = 50;
        StartStage();
        ToFight();
        ASSERT_TRUE(SessionManager::Exists());
        SessionManager::Get()->m_multiplayer = 1;
        bearer = dynamic_cast<btShieldOstrel*>(Fighter(1));
        ASSERT_NE(bearer, nullptr);
        Place(0, 20.0f);
        Place(1, 23.0f);
        Place(2, 27.5f);
        Step();
    }
    void TearDown() override {
        // TearDown runs even if SetUp stopped early, so the manager's existence is checked again
        // before the flag is put back.
        if (SessionManager::Exists()) SessionManager::Get()->m_multiplayer = 0;
        BattleFixture::TearDown();
    }
    void Place(int32_t slot, float x) {
        Fighter(slot)->PlaceAt(qzVec3(x, kStand, 0.0f));
        Settle(Fighter(slot));
    }
    // Enters the block, which turns the bearer toward its target; reports whether it faces left.
    bool BlockFacesLeft(bool startFacingLeft) {
        bearer->m_stateMachine.RequestState(Player::kStateIdle);
        Step();
        // The tests pass the direction opposite to the one they expect, so a bearer that failed to
        // turn would be noticed.
        if (startFacingLeft) bearer->FaceLeft();
        else bearer->FaceRight();
        bearer->m_stateMachine.RequestState(btShieldOstrel::kStateBlock);
        Step();
        EXPECT_EQ(bearer->GetState(), btShieldOstrel::kStateBlock);
        return bearer->IsFacingLeft();
    }
    btShieldOstrel* bearer = nullptr;
};

TEST_F(ShieldTargetTest, TheNearestFighterIsHeldHalfASecondBeforeANearerOneTakesOver) {
    EXPECT_TRUE(BlockFacesLeft(false)) << "slot 0 is 3 away, slot 2 is 4.5";
    EXPECT_EQ(bearer->m_targetIndex, 0);
    EXPECT_NEAR(bearer->m_targetHold, btShieldOstrel::kTargetHold, 0.05f);

    // Slot 0 steps back beyond slot 2: still held while the hold runs.
    Place(0, 16.0f);
    EXPECT_TRUE(BlockFacesLeft(false)) << "the held target";
    EXPECT_EQ(bearer->m_targetIndex, 0);

    // Once the hold has run out, the nearer one is chosen.
    Step(40);
    EXPECT_FALSE(BlockFacesLeft(true)) << "slot 2 is nearer now";
    EXPECT_EQ(bearer->m_targetIndex, 2);

    // A target that cannot be hit is kept through the first quarter second of its hold only.
    Place(0, 21.0f);
    Fighter(2)->m_active = 0;
    // The timer counts down from 0.5, so 0.4 lies in the first quarter second and 0.2 in the
    // second. Slot 0 is nearer in both cases, 2 away against 4.5, yet it is chosen only in the
    // second.
    bearer->m_targetHold = 0.4f;
    EXPECT_FALSE(BlockFacesLeft(true)) << "still slot 2";
    bearer->m_targetHold = 0.2f;
    EXPECT_TRUE(BlockFacesLeft(false)) << "slot 2 cannot be hit";
    EXPECT_EQ(bearer->m_targetIndex, 0);

    // Out of two-player play the first player is always the one.
    SessionManager::Get()->m_multiplayer = 0;
    Fighter(2)->m_active = 1;
    Place(0, 30.0f);
    Place(2, 22.0f);
    // With the hold used up, slot 2 is 1 away on the left and slot 0 is 7 away on the right, so
    // facing right can only come from the first-player rule.
    bearer->m_targetHold = 0.0f;
    EXPECT_FALSE(BlockFacesLeft(true)) << "toward slot 0";
}


// A room whose side walls wrap: an owner who walks into the left edge's area is waited for short of it.
class ShieldWrapTest : public BattleFixture {
protected:
    static constexpr float kStand = fixture::kBattleFloorY + 1.0f;
    static fixture::LevelNodeDesc Area(const char* name, float x, const char* side, const char* partner) {
        // Level nodes use tenths of a unit and a y of opposite sign: x 20 is world 2, and a width
        // of 40 is 4 units, so the left area spans 0 to 4. The partner is found by the other
        // node's name.
        fixture::LevelNodeDesc node = Node(ScreenWrapArea::kObjectType, x, -fixture::kBattleCentreY * 10.0f,
                                           {{side, ""}, {"PARTNER", partner}}, 3);
        node.name = name;
        node.scaleX = 40.0f;   // 2 units either side
        node.scaleY = 200.0f;  // the room's height
        return node;
    }
    void SetUp() override {
        BattleFixture::SetUp();
        Fill({fixture::kBattleGenericEntry, fixture::kBattleShieldEntry});
        Session().nGemGoal = 50;
        fixture::LevelDesc level = fixture::BattleStageLevel();
        level.spawnNodes.push_back(Area("left", 20.0f, "LEFT", "right"));
        level.spawnNodes.push_back(Area("right", 780.0f, "RIGHT", "left"));
        StartStage(level);
        ToFight();
        bearer = dynamic_cast<btShieldOstrel*>(Fighter(1));
        ASSERT_NE(bearer, nullptr);
        ASSERT_EQ(ScreenWrapArea::GetCount(), 1u) << "one wrapping pair";
        bearer->PlaceAt(qzVec3(23.0f, kStand, 0.0f));
        Settle(bearer);
    }
    btShieldOstrel* bearer = nullptr;
};

// The order matters: the shield hovers first, then the owner enters the area, and only after the
// crossing is the button released to let it return.
TEST_F(ShieldWrapTest, AnOwnerInAWrapAreaIsWaitedForShortOfTheEdgeNotChasedToItsImage) {
    bearer->m_stateMachine.RequestState(Player::kStateIdle);
    Step();
    bearer->FaceLeft();
    bearer->m_forcedInput[Player::kForcedButtonBHeld] = 1;  // it hovers while the owner moves
    bearer->StartSpecialMove(BattleFighter::kMoveAttack);
    for (int i = 0; i < 10 && !bearer->BigShield(); ++i) Step();
    btShieldOstrelBigShield* shield = bearer->BigShield();
    ASSERT_NE(shield, nullptr);
    for (int i = 0; i < 120 && shield->m_phase != btShieldOstrelBigShield::kPhaseHover; ++i) Step();
    ASSERT_EQ(shield->m_phase, btShieldOstrelBigShield::kPhaseHover);
    EXPECT_FALSE(shield->m_aimFixed);
    EXPECT_NEAR(shield->m_aim.x, bearer->GetPosition().x, 0.01f) << "outside the areas it aims at its owner";

    // The owner runs left into the area; the shield sees it there before the edge sends it across.
    bearer->PlaceAt(qzVec3(5.0f, kStand, 0.0f));
    Step();
    bearer->m_forcedInput[Player::kForcedLeft] = 1;
    qzVec3 last = shield->m_aim;
    for (int i = 0; i < 60 && !shield->m_aimFixed; ++i) {
        last = shield->m_aim;
        Step();
    }
    bearer->m_forcedInput[Player::kForcedLeft] = 0;
    ASSERT_TRUE(shield->m_aimFixed);
    // The copy was made before the step that fixed the aim, so it is the final aim that still
    // followed the owner. With last.x at 4.0 the fixed aim would be at -0.8.
    EXPECT_NEAR(shield->m_aim.x, last.x - 4.8f, 0.01f) << "back from the last aim, against the wrap";
    EXPECT_NEAR(shield->m_aim.y, last.y, 0.01f);
    Step();
    EXPECT_GT(bearer->GetPosition().x, 60.0f) << "the owner came back in at the right edge";
    bearer->m_forcedInput[Player::kForcedButtonBHeld] = 0;

    const qzVec3 fixedAim = shield->m_aim;
    for (int i = 0; i < 120 && bearer->BigShield(); ++i) {
        Step();
        // The shield may be caught during the step, so its aim is read only while the bearer still
        // holds a pointer to it.
        if (bearer->BigShield()) {
            EXPECT_NEAR(shield->m_aim.x, fixedAim.x, 1e-4f) << "for the rest of its flight";
        }
    }
    EXPECT_EQ(bearer->BigShield(), nullptr) << "it reached the fixed point";
}

}  // namespace shield_fighter_test
