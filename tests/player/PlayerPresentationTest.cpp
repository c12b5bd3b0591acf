/*
 * Checks what surrounds the player's movement: hit masks, pushes, shake and flash, the camera
 * point, markers, the companion, water effects, console commands and level filters. A typical test
 * makes a player through the fixture, sets fields by hand, calls one update method with a chosen
 * time step and reads the result, so that no other step of a frame interferes. Animation banks are
 * written before the player or effect that uses them is created. The game mode, the session
 * switches, the random seed and the console are shared state, so they are set before the call that
 * reads them.
 */
#include <cmath>

#include "battle/BattleManager.h"
#include "cinema/WarpTransitionEffect.h"
#include "media/ControllerLight.h"
#include "fixture/qzLevelWriter.h"
#include "fixture/qzTrapBanks.h"
#include "tables/GameState.h"
#include "objects/ConveyorBelt.h"
#include "qzConsole.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"
#include "support/qzConsoleRun.h"
#include <cstring>
#include "player/FriendlyCompanion.h"
#include "player/PlayerFixture.h"
#include "player/PlayerStateTable.h"
#include "player/SweatEmitters.h"
#include "qzParticleEffect.h"
#include "qzParticleEffectComponent.h"
#include "qzParticleSystem.h"
#include "qzRenderPass.h"
#include "qzRandom.h"
#include "qzTextComponent.h"

using namespace player_test;

namespace player_presentation_test {

namespace {
// The hero's bank with the sequences the idle behaviour looks at.
fixture::AnbRecipe IdleBank() {
    // Works on a copy of the hero's recipe and gives each added sequence a single frame of 0.5 s,
    // enough for code that plays a sequence and compares its name.
    fixture::AnbRecipe recipe = HeroBank();
    for (const char* name : {"throw", "idleDown", "idleDownFancy", "poked", "presentItem"}) {
        recipe.sequences.push_back({name, {{0, 0.5f, {}}}, {}});
    }
    return recipe;
}
}  // namespace

TEST_F(PlayerTest, TeamMasksKeepPlayersOffTheirOwnSide) {
    struct Row {
        int32_t mode;
        bool hitEachOther;
        int32_t playerIndex, teamIndex;
        uint32_t defense, attackBits;
    };
    // Player or team n owns bit 0x40 << n. It stands in the defence mask, usually with 0x1, and is
    // taken out of the attack bits 0x3c0: for 2 that gives 0x101 and 0x3c0 - 0x100 = 0x2c0. Versus
    // takes n from the team, the other rows that hit each other take it from the player index, and
    // the last row drops the player bits from both masks.
    const Row rows[] = {
        {kGameStateMode_Battle, false, 0, 2, 0x101, 0x2c0},       // a versus fighter goes by its team
        {kGameStateMode_Battle, false, 3, 0, 0x41, 0x380},
        {kGameStateMode_Battleground, false, 0, 0, 0x40, 0x380},  // arena players 0 and 1 lack the enemy bit
        {kGameStateMode_Battleground, false, 1, 0, 0x80, 0x340},
        {kGameStateMode_Battleground, false, 2, 0, 0x101, 0x2c0},
        {kGameStateMode_Battleground, false, 3, 0, 0x201, 0x1c0},
        {kGameStateMode_Challenge, false, 1, 0, 0x81, 0x340},
        {kGameStateMode_Stage, true, 2, 0, 0x101, 0x2c0},
        {kGameStateMode_Stage, false, 2, 3, 0x1, 0x0},           // co-op players never reach one another
    };
    for (const Row& row : rows) {
        UseMode(row.mode);
        m_env->m_bPlayersHitEachOther = row.hitEachOther;
        Player* player = Make(nullptr, row.playerIndex);
        player->m_teamIndex = row.teamIndex;
        player->UpdateHitMask();
        player->UpdateDefenseMask();
        EXPECT_EQ(player->m_defenseMask, row.defense) << "mode " << row.mode << " player " << row.playerIndex;
        EXPECT_EQ(player->m_combat.GetDefenseMask(), row.defense);
        EXPECT_EQ(player->m_attackHitMask, row.attackBits) << "mode " << row.mode << " player " << row.playerIndex;
        EXPECT_EQ(player->m_combat.GetAttackMask(), 0xeu | row.attackBits);
        if (row.mode == kGameStateMode_Battle) {
            EXPECT_EQ(player->m_wind.m_mask, row.defense);
        }
    }
}

// Each axis keeps its own start velocity and time, and a component of 0 leaves its axis untouched.
// That is why x still has no duration after the vertical push.
TEST_F(PlayerTest, PushesStartTheDecayingVelocity) {
    Player* player = Make();
    player->AddExternalVelocity(0.0f, -3.0f);
    EXPECT_EQ(player->m_externalVelocity.m_startVelocity.y, 32.0f) << "every vertical push goes up";
    EXPECT_FLOAT_EQ(player->m_externalVelocity.m_timeLeft.y, 0.4333f);
    EXPECT_EQ(player->m_externalVelocity.m_startVelocity.x, 0.0f) << "no horizontal push asked";
    EXPECT_EQ(player->m_externalVelocity.m_duration.x, 0.0f);
    player->AddExternalVelocity(-0.5f, 0.0f);
    EXPECT_EQ(player->m_externalVelocity.m_startVelocity.x, -16.0f);
    EXPECT_FLOAT_EQ(player->m_externalVelocity.m_duration.x, 0.4333f);

    // The sign of the velocity chooses the state: up asks for the bounce, down for 4, and 0 for
    // none, written here as -1. The no-bounce flag suppresses the request alone; the push itself
    // still starts, and the old vertical speed of 7 is cleared in all four rows.
    const struct {
        float vy;
        uint32_t flags;
        int32_t requested;
    } bounces[] = {{20.0f, 0, Player::kStateBounce}, {-5.0f, 0, 4}, {0.0f, 0, -1}, {20.0f, kStateFlagNoBounce, -1}};
    for (const auto& row : bounces) {
        Player* bouncer = Make();
        bouncer->m_stateFlags = row.flags;
        bouncer->SetVelocity(qzVec3(1.0f, 7.0f, 0.0f));
        bouncer->Bounce(row.vy, 0.25f);
        EXPECT_EQ(bouncer->m_externalVelocity.m_startVelocity.y, row.vy);
        EXPECT_EQ(bouncer->m_externalVelocity.m_timeLeft.y, 0.25f);
        EXPECT_EQ(bouncer->GetVelocity().y, 0.0f);
        EXPECT_EQ(bouncer->m_stateMachine.m_requestPending ? bouncer->m_stateMachine.m_requestedState : -1, row.requested)
            << "vy " << row.vy;
    }
}

TEST_F(PlayerTest, HitShakeLastsAThirdOfASecondAndReturnsTheSprite) {
    g_random.Seed(1);
    Player* player = Make();
    const qzVec3 rest = player->GetAnim()->m_localOffset;
    player->StartHitShake(0.0f);
    EXPECT_FLOAT_EQ(player->m_hitShakeTimer, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(player->m_savedHitShakeTimer, 1.0f / 3.0f);
    player->UpdateHitShake(0.1f);
    const qzVec3 shaken = player->GetAnim()->m_localOffset;
    EXPECT_NE(shaken.x, rest.x);
    EXPECT_LE(std::fabs(shaken.x - rest.x), 0.2f);
    EXPECT_LE(std::fabs(shaken.y - rest.y), 0.2f);
    // The new time replaces the one still running: 0.05 is used up by the next update of 0.06,
    // although more than 0.2 s was left before. Saving the offset again here would store the
    // shaken position, and the sprite would end away from its rest place.
    player->StartHitShake(0.05f);
    EXPECT_EQ(player->m_savedSpriteOffset.x, rest.x) << "a running shake keeps the first rest offset";
    player->UpdateHitShake(0.06f);
    EXPECT_EQ(player->GetAnim()->m_localOffset.x, rest.x);
    EXPECT_EQ(player->GetAnim()->m_localOffset.y, rest.y);

    // A versus fighter shakes by the kind of its last hit stop; kind 1 does not shake.
    UseMode(kGameStateMode_Battle);
    Player* fighter = Make();
    const qzVec3 fighterRest = fighter->GetAnim()->m_localOffset;
    fighter->m_combat.m_hitStopKind = 1;
    fighter->StartHitShake(0.5f);
    fighter->UpdateHitShake(0.1f);
    EXPECT_EQ(fighter->GetAnim()->m_localOffset.x, fighterRest.x);
    // The kind is read on each update, so changing it alters a shake already under way. Kind 5
    // moves x by the full 0.2 to one side or the other.
    fighter->m_combat.m_hitStopKind = 5;
    fighter->UpdateHitShake(0.1f);
    EXPECT_EQ(fighter->GetAnim()->m_localOffset.y, fighterRest.y) << "kind 5 shakes only sideways";
    EXPECT_FLOAT_EQ(std::fabs(fighter->GetAnim()->m_localOffset.x - fighterRest.x), 0.2f);
}

TEST_F(PlayerTest, HitFlashFadesAndRestoresThePalette) {
    Player* player = Make();
    // The flash amount is the time left times 0.75: after 0.1 of 0.2 s it is 0.075. The second
    // step is longer than the time left, so the timer must stop at 0 and not go negative.
    player->m_flashTimer = 0.2f;
    player->UpdateHitFlash(0.1f);
    EXPECT_FLOAT_EQ(player->GetAnim()->m_sprite.m_flashAmount, 0.1f * 0.75f);
    player->UpdateHitFlash(0.15f);
    EXPECT_EQ(player->m_flashTimer, 0.0f);
    EXPECT_EQ(player->GetAnim()->m_sprite.m_flashAmount, 0.0f);
}

TEST_F(PlayerTest, ConveyorFrictionStopsAtZeroAndBrakesTheFall) {
    Player* player = Make();
    player->m_frameDt = 0.5f;
    // The step is friction times m_frameDt, 2.0 * 0.5 = 1.0. A speed of 0.5 is smaller than the
    // step and becomes 0 instead of changing direction; 3.0 loses the whole step and becomes 2.0.
    for (float start : {0.5f, -0.5f}) {
        player->m_runSpeed = start;
        player->ApplyConveyorFriction(2.0f, 0.0f);  // a step of 1.0
        EXPECT_EQ(player->m_runSpeed, 0.0f) << start;
    }
    player->m_runSpeed = 3.0f;
    player->ApplyConveyorFriction(2.0f, 0.0f);
    EXPECT_EQ(player->m_runSpeed, 2.0f);

    // Vertical friction works through the body's gravity, directed against the motion: +30 while
    // falling at 5, -30 while rising at 5. A speed as small as 0.5 counts as standing, and both
    // speed and gravity become 0, which avoids swinging back and forth.
    player->SetVelocity(qzVec3(0.0f, -5.0f, 0.0f));
    player->ApplyConveyorFriction(0.0f, 30.0f);
    EXPECT_EQ(player->GetBody()->m_gravity.y, 30.0f) << "falling: pushed back up";
    player->SetVelocity(qzVec3(0.0f, 5.0f, 0.0f));
    player->ApplyConveyorFriction(0.0f, 30.0f);
    EXPECT_EQ(player->GetBody()->m_gravity.y, -30.0f);
    player->SetVelocity(qzVec3(0.0f, 0.5f, 0.0f));
    player->ApplyConveyorFriction(0.0f, 30.0f);
    EXPECT_EQ(player->GetBody()->m_gravity.y, 0.0f);
    EXPECT_EQ(player->GetVelocity().y, 0.0f);

    player->SetGravityAndFallCap(-80.0f, 10.0f, false);
    EXPECT_EQ(player->GetBody()->m_gravity.y, -80.0f);
    player->SetVelocity(qzVec3(0.0f, -25.0f, 0.0f));
    player->SetGravityAndFallCap(-80.0f, 10.0f, false);
    EXPECT_EQ(player->GetVelocity().y, -10.0f);
    // With the last argument true, the pull acts on the run speed and not on gravity: 9 is pushed
    // up by the positive pull and held at the cap of 10.
    player->m_runSpeed = 9.0f;
    player->SetGravityAndFallCap(4.0f, 10.0f, true);
    EXPECT_EQ(player->m_runSpeed, 10.0f);
    player->ResetGravity();
    EXPECT_EQ(player->m_gravity, -96.0f);
    EXPECT_EQ(player->GetBody()->m_gravity.y, -96.0f);
}

TEST_F(PlayerTest, IdleTimeRunsOnlyWhileNothingElsePlays) {
    m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(IdleBank()));
    TestPlayer* player = Make();
    player->m_frameDt = 0.25f;
    Press(0, {kDown});

    player->GetAnim()->Play("throw", -1, 1.0f, true);
    player->m_idleTime = 3.0f;
    player->UpdateIdleDown();
    EXPECT_EQ(player->m_idleTime, 0.0f) << "throwing resets the idle time";
    player->UpdateIdleDown();
    EXPECT_EQ(player->m_idleTime, 0.0f);
    EXPECT_EQ(player->m_idleDownActive, 0);

    player->GetAnim()->Play("idle", -1, 1.0f, true);
    player->UpdateIdleDown();
    EXPECT_EQ(player->m_idleTime, 0.25f);
    EXPECT_EQ(player->m_idleDownActive, 1) << "holding down starts the idle-down pose";
    EXPECT_TRUE(player->GetAnim()->IsSequence("idleDown"));

    // Down released: the idle state's counting switch keeps the time running for one more call.
    Press(0, {});
    // The switch is good for one call: that call adds 0.25 to the idle time and clears it, and the
    // pose stays. With it clear and down released, the next call ends the pose.
    player->m_idleCounting = 1;
    player->UpdateIdleDown();
    EXPECT_EQ(player->m_idleTime, 0.5f);
    EXPECT_EQ(player->m_idleCounting, 0);
    player->UpdateIdleDown();
    EXPECT_EQ(player->m_idleDownActive, 0) << "released: back to idle";
    EXPECT_TRUE(player->GetAnim()->IsSequence("idle"));
}

TEST_F(PlayerTest, CameraPointPrefersOverrideThenDeathSpotThenAnchor) {
    Player* player = Make();
    PlayerCameraPoint& point = player->m_cameraNode;
    player->PlaceAt(qzVec3(1.0f, 2.0f, 0.0f));
    // A zero anchor means that none is set, so the point is the player plus both offsets: 1 + 0.5
    // and 2 + 1. Anchor, death spot and override each replace the player's position in turn; with
    // the override, offset B is still added, giving y = 0 + 1.
    player->m_anchorPos = qzVec3();
    point.m_offsetA = qzVec3(0.5f, 0.0f, 0.0f);
    point.m_offsetB = qzVec3(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(point.GetPosition().x, 1.5f);
    EXPECT_EQ(point.GetPosition().y, 3.0f);
    player->m_anchorPos = qzVec3(7.0f, 7.0f, 0.0f);
    EXPECT_EQ(point.GetPosition().x, 7.0f) << "the anchor drops offset A";
    player->m_deathPos = qzVec3(-3.0f, 0.0f, 0.0f);
    player->m_cameraOnDeathPos = 1;
    player->m_stateMachine.m_state = 20;
    EXPECT_EQ(point.GetPosition().x, -3.0f);
    qzEntity target(m_env, nullptr);
    target.SetPosition(qzVec3(9.0f, 0.0f, 0.0f));
    point.m_pOverride = &target;
    EXPECT_EQ(point.GetPosition().x, 9.0f);
    EXPECT_EQ(point.GetPosition().y, 1.0f);
}

TEST_F(PlayerTest, CameraAnchorGlidesBackAxisByAxis) {
    Player* player = Make();
    player->PlaceAt(qzVec3(0.0f, 0.0f, 0.0f));
    player->m_anchorPos = qzVec3(1.0f, 20.0f, 0.0f);
    player->m_anchorGliding = 1;
    player->m_cameraNode.m_offsetA = qzVec3(1.0f, 1.0f, 0.0f);
    // In 0.1 s x may glide 1.5 but has only 1 to go, so it arrives, while y goes from 20 to 16.5.
    // The first arrival ends the common glide and m_anchorXFirst records which axis it was; from
    // then on x copies the player while y goes on.
    player->UpdateCameraAnchor(0.1f);  // x glides 1.5 and arrives first; y glides 3.5
    EXPECT_EQ(player->m_anchorPos.x, 0.0f);
    EXPECT_FLOAT_EQ(player->m_anchorPos.y, 16.5f);
    EXPECT_EQ(player->m_anchorGliding, 0);
    EXPECT_EQ(player->m_anchorXFirst, 1);
    EXPECT_EQ(player->m_cameraNode.m_offsetA.x, 0.0f) << "offset A lasts one frame";
    player->PlaceAt(qzVec3(2.0f, 0.0f, 0.0f));
    player->UpdateCameraAnchor(0.1f);
    EXPECT_EQ(player->m_anchorPos.x, 2.0f) << "x now follows the player";
    // At 3.5 a call, the remaining 16.5 needs five calls. One was made above and five follow here,
    // so y arrives with one to spare.
    for (int i = 0; i < 5; ++i) player->UpdateCameraAnchor(0.1f);
    EXPECT_EQ(player->m_anchorPos.x, 0.0f) << "arrived: the anchor is cleared";
    EXPECT_EQ(player->m_anchorPos.y, 0.0f);
    EXPECT_EQ(player->m_cameraNode.GetPosition().x, 2.0f);
}

TEST_F(PlayerTest, SweatRunsOnlyWhileThePokeFlagIsSetInTheIdleState) {
    m_folder->Write("player/TolvinOstrel.anb", fixture::WriteAnb(IdleBank()));
    TestPlayer* player = Make(nullptr, 0, kArmouredTuning, qzVec3(4.0f, 2.0f, 0.0f));
    auto running = [player](int i) { return SweatEmitters::IsRunning(player->m_pSweat[i]); };
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(player->m_pSweat[i], nullptr);
        EXPECT_EQ(player->m_pSweat[i]->m_localOffset, qzVec3(i == 0 ? 0.5f : -0.5f, 0.2f, 0.0f)) << i;
        EXPECT_EQ(player->m_pSweat[i]->GetEffect()->m_passes[1], qzRenderPass::Get(SweatEmitters::kRenderPass));
        EXPECT_FALSE(running(i)) << "idle by default";
    }
    ASSERT_EQ(player->GetState(), Player::kStateIdle);
    player->m_sweatOn = 1;
    // The emitters are set from the flag before the idle behaviour clears it, so after this one
    // update they run although the flag is already 0. They stop on the following update, not on
    // this one.
    player->m_stateMachine.Update(kFrame);
    EXPECT_TRUE(running(0));
    EXPECT_TRUE(running(1));
    // The drops leave from beside the player wherever it went, the offset counted once.
    player->m_transform.m_position = qzVec3(7.0f, 1.0f, 0.0f);
    player->m_pSweat[1]->Update(kFrame);  // as the entity's update runs its components
    qzParticleSystem::Update(m_env->GetParticleSystem(), kFrame);
    const qzVec3 at = player->m_pSweat[1]->GetEffect()->m_transform.m_position;
    EXPECT_NEAR(at.x, 6.5f, 1e-4f);
    EXPECT_NEAR(at.y, 1.2f, 1e-4f);

    // Without a poke going on the idle behaviour clears the flag, and the next update stops both.
    EXPECT_EQ(player->m_sweatOn, 0);
    player->m_stateMachine.Update(kFrame);
    EXPECT_FALSE(running(0));
    EXPECT_FALSE(running(1));

    player->m_sweatOn = 1;
    player->m_stateMachine.Update(kFrame);
    ASSERT_TRUE(running(0));
    // Outside the idle state the order no longer matters: one update both clears the flag and
    // stops the emitters that were left running.
    Enter(player, Player::kStateFall);
    player->m_sweatOn = 1;
    player->m_stateMachine.Update(kFrame);
    EXPECT_EQ(player->m_sweatOn, 0) << "outside the idle state the flag clears";
    EXPECT_FALSE(running(0));
    EXPECT_FALSE(running(1));
}

TEST_F(PlayerTest, AttachmentsSitAboveTheSprite) {
    Player* player = Make();
    const float height = player->GetSpriteOffset().y;
    EXPECT_GT(height, 0.0f) << "the sprite height is positive";
    // The given height is measured from the same base as the sprite, so the sprite's own height is
    // subtracted from both attachments; the label sits 1.25 above the arrow.
    player->SetAttachmentHeight(4.0f);
    EXPECT_FLOAT_EQ(player->m_pCoopArrow->m_localOffset.y, 4.0f - height);
    EXPECT_EQ(player->m_pCoopArrow->m_localOffset.z, -20.0f);
    EXPECT_FLOAT_EQ(player->m_pLabel->m_localOffset.x, -0.72f);
    EXPECT_FLOAT_EQ(player->m_pLabel->m_localOffset.y, 1.25f - height + 4.0f);
    player->GetAnim()->StoreOffset(qzVec3(3.0f, 3.0f, 0.7f));
    player->ResetSpriteOffset();
    EXPECT_EQ(player->GetAnim()->m_localOffset.x, 0.0f);
    EXPECT_FLOAT_EQ(player->GetAnim()->m_localOffset.y, -height);
    EXPECT_EQ(player->GetAnim()->m_localOffset.z, 0.7f) << "depth kept";

    // The second value both raises the centre and adds to the half height, so the lower edge stays
    // where the body's is: (y + 1) - (half + 1) = y - half. The box grows upward by 2 and by 0.5
    // at each side.
    player->m_touchBoxOffset[0] = 0.5f;
    player->m_touchBoxOffset[1] = 1.0f;
    const qzBox box = player->GetTouchBox();
    const qzVec3 half = player->GetBody()->GetHalfExtents();
    EXPECT_FLOAT_EQ(box.m_centre.y, player->GetPosition().y + 1.0f);
    EXPECT_FLOAT_EQ(box.m_halfExtents.x, half.x + 0.5f);
    EXPECT_FLOAT_EQ(box.m_halfExtents.y, half.y + 1.0f);
    EXPECT_EQ(box.m_halfExtents.z, 10.0f);
}

// The multiplayer switch is read at the call, so the same player is refused first and accepted
// later. It is still on for the arena player, which leaves the mode as the reason for that
// refusal.
TEST_F(PlayerTest, CoopProtectionNeedsMultiplayerOutsideTheArena) {
    Player* player = Make();
    player->SetCoopInvulnerability(2.0f);
    EXPECT_EQ(player->m_coopInvulnTimer, 0.0f) << "single play";
    SessionManager::Get()->m_multiplayer = 1;
    player->SetCoopInvulnerability(2.0f);
    EXPECT_EQ(player->m_coopInvulnTimer, 2.0f);
    UseMode(kGameStateMode_Battleground);
    Player* arena = Make();
    arena->SetCoopInvulnerability(2.0f);
    EXPECT_EQ(arena->m_coopInvulnTimer, 0.0f);
}

TEST_F(PlayerTest, VersusFighterAboveTheScreenIsPointedAtFromTheTop) {
    UseMode(kGameStateMode_Battle);
    m_camera->SetViewSize(40.0f, 24.0f);
    Player* fighter = Make(nullptr, 1);
    fighter->m_teamIndex = 2;
    fighter->Activate();
    fighter->PlaceAt(qzVec3(100.0f, 50.0f, 0.0f));
    // The fighter is far outside a view 40 wide, so x is held at 0.4 * 40 = 16, less 0.1. The
    // arrow is detached from the player because its position is now given in world terms. The
    // colour goes by team 2, not by player index 1.
    fighter->UpdateCoopArrow(0.1f);
    EXPECT_TRUE(fighter->m_pCoopArrow->m_visible);
    EXPECT_EQ(fighter->m_pCoopArrow->m_scale.y, -1.0f) << "upside down";
    EXPECT_EQ(fighter->m_pCoopArrow->m_parent, nullptr);
    EXPECT_FLOAT_EQ(fighter->m_pCoopArrow->m_position.x, 16.0f - 0.1f) << "clamped to 0.4 of the view";
    EXPECT_EQ(fighter->m_pCoopArrow->m_sprite.m_colour[2], 0xFC) << "team 2's colour, blue byte";
    fighter->PlaceAt(qzVec3(0.0f, 0.0f, 0.0f));
    fighter->UpdateCoopArrow(0.1f);
    EXPECT_FALSE(fighter->m_pCoopArrow->m_visible) << "on screen and unprotected";
}

// The entity stands right of the camera's centre and so has to face left. The second call shows
// that it sets a direction and does not flip it. In the packed colour red is the lowest byte and
// alpha the highest; 0.5 becomes 0x7F, rounded down.
TEST_F(PlayerTest, FacingTheCameraCentreTurnsOnlyWhenNeeded) {
    qzEntity entity(m_env, nullptr);
    entity.SetPosition(qzVec3(5.0f, 0.0f, 0.0f));
    entity.FaceRight();
    Player::FaceCameraCentre(&entity);
    EXPECT_TRUE(entity.IsFacingLeft());
    Player::FaceCameraCentre(&entity);
    EXPECT_TRUE(entity.IsFacingLeft());
    EXPECT_EQ(ColourFromFloats(1.0f, 0.5f, 0.0f, 1.0f), 0xFF007FFFu);
}

// Leaving drops both water bits and the whole contact count at once, without waiting for the
// contacts to end one by one. The bubble timer is drawn at random, so only its upper bound is
// checked.
TEST_F(PlayerTest, LeavingWaterEndsTheWaterJumpAndTheBubbles) {
    g_random.Seed(1);
    Player* player = Make();
    player->m_surfaceFlags = 0x3;
    player->m_waterContacts = 2;
    player->m_airJumpHoldTime = 0.4f;
    player->m_pBubbles->SetEnabled(true);
    player->LeaveWater();
    EXPECT_EQ(player->m_surfaceFlags, 0u);
    EXPECT_EQ(player->m_waterContacts, 0);
    EXPECT_FLOAT_EQ(player->m_airJumpHoldTime, 0.2f);
    EXPECT_FALSE(player->m_pBubbles->m_enabled);
    EXPECT_LE(player->m_pBubbles->m_timer, 1.5f);
    // The hold time comes from tuning entry 9, or from entry 16 while surface bit 0x2 is set, and
    // one frame of 1/60 s is added in both cases.
    player->ResetJumpHoldTime();
    EXPECT_FLOAT_EQ(player->m_airJumpHoldTime, kArmouredTuning[9] + 1.0f / 60.0f);
    player->m_surfaceFlags = 0x2;
    player->ResetJumpHoldTime();
    EXPECT_FLOAT_EQ(player->m_airJumpHoldTime, kArmouredTuning[16] + 1.0f / 60.0f);
}

TEST_F(PlayerTest, APlayerBringsItsCompanionExceptInTheArena) {
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    bank.sequences = {{"idle", {{0, 0.1f, {}}}, {}}};
    m_folder->Write("NPCs/tolvinFairy.anb", fixture::WriteAnb(bank));
    EXPECT_EQ(Make()->GetCompanion(), nullptr) << "the companion switch is off";
    SessionManager::Get()->m_sessionValues[FriendlyCompanion::kSwitchValue] = 1;
    Player* player = Make(nullptr, 1);
    FriendlyCompanion* companion = player->GetCompanion();
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->m_pOwner, player);
    EXPECT_EQ(companion->GetParent(), m_env->GetRootEntity());
    UseMode(kGameStateMode_Battleground);
    EXPECT_EQ(Make()->GetCompanion(), nullptr) << "none in the arena battleground";
}

TEST_F(PlayerTest, CompanionFollowsOnlyWhileTheSwitchIsOn) {
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    for (const char* name : {"idle", "turn", "excited", "death", "celebrate"}) {
        bank.sequences.push_back({name, {{0, 0.1f, {}}}, {}});
    }
    m_folder->Write("NPCs/tolvinFairy.anb", fixture::WriteAnb(bank));
    Player* player = Make();
    player->RespawnCompanion(false);
    EXPECT_EQ(player->GetCompanion(), nullptr) << "the companion switch is off";

    SessionManager::Get()->m_sessionValues[FriendlyCompanion::kSwitchValue] = 1;
    player->RespawnCompanion(false);
    FriendlyCompanion* companion = player->GetCompanion();
    ASSERT_NE(companion, nullptr);
    EXPECT_EQ(companion->GetParent(), m_env->GetRootEntity());
    // Asking again is harmless: a companion already following is kept, and the pointer stays the
    // same. The player was made with the switch off, so the call before this one had to create it.
    player->RespawnCompanion(false);
    EXPECT_EQ(player->GetCompanion(), companion) << "one of kind 3 already follows";

    player->FreezeCompanion();
    EXPECT_EQ(companion->m_frozen, 1);
    companion->m_stateMachine.m_state = FriendlyCompanion::kStateFollow;
    player->SetVisible(false);
    EXPECT_FALSE(player->GetAnim()->m_visible);
    EXPECT_FALSE(companion->m_pAnim->m_visible);

    // Deletion has to clear the player's pointer as well. The FreezeCompanion call at the end then
    // finds no companion and must simply do nothing.
    companion->DetachAndDelete();
    EXPECT_EQ(player->GetCompanion(), nullptr) << "a deleted companion is forgotten";
    player->FreezeCompanion();
}

// While the warp effect runs, arrow and label take its position plus their own offsets, and the
// arrow has no parent, or the player's position would be added too. Setting the time to the full
// duration ends the effect. Two updates of 0.1 take the protection from 1.0 to 0.8.
TEST_F(PlayerTest, CoopMarkerRidesAVisibleWarpEffect) {
    Player* player = Make(nullptr, 1);
    player->Activate();
    player->m_coopInvulnTimer = 1.0f;
    player->m_pWarpEffect = new WarpTransitionEffect(m_env, player, qzVec3(5.0f, 6.0f, 0.0f), qzVec3(), 0, 0.5f);
    player->UpdateCoopArrow(0.1f);
    EXPECT_TRUE(player->m_pCoopArrow->m_visible);
    EXPECT_EQ(player->m_pCoopArrow->m_parent, nullptr);
    EXPECT_FLOAT_EQ(player->m_pCoopArrow->m_position.x, 5.0f + player->m_pCoopArrow->m_localOffset.x);
    EXPECT_FLOAT_EQ(player->m_pLabel->m_position.y, 6.0f + player->m_pLabel->m_localOffset.y);
    player->m_pWarpEffect->m_time = player->m_pWarpEffect->m_duration;  // finished: back on the player
    player->UpdateCoopArrow(0.1f);
    EXPECT_EQ(player->m_pCoopArrow->m_parent, &player->m_transform);
    EXPECT_FLOAT_EQ(player->m_coopInvulnTimer, 0.8f);
}

TEST_F(PlayerTest, RespawnBookkeepingRecordsTheHit) {
    Player* player = Make(nullptr, 1);
    StageRecord& record = SessionManager::Get()->m_stageRecords[1];
    record.m_runFlags[0] = 1;
    record.m_runFlags[2] = 1;
    record.m_runFlags[3] = 1;
    player->OnRespawned(false);
    EXPECT_EQ(record.m_hitTaken, 0) << "nothing counted";
    player->OnRespawned(true);
    EXPECT_EQ(record.m_hitTaken, 1);
    EXPECT_EQ(record.m_runFlags[2], 0);
    EXPECT_EQ(record.m_runFlags[3], 0);
    EXPECT_EQ(record.m_runFlags[0], 1);
    player->ExtendInvincibility(0.5f);
    player->ExtendInvincibility(0.2f);
    EXPECT_EQ(player->m_invincibleTimer, 0.5f);
    qzVec3 knock;
    player->FaceLeft();
    player->GetKnockbackVector(knock, true);
    EXPECT_EQ(knock.x, -1.7f);
    EXPECT_EQ(knock.y, 0.8f);
}

// The dry belt makes no splash but still sets the splash state to 2, so the test has to reset it
// before trying the wet one. The effect appears at the player's x and at the belt's top, 0.5, plus
// 0.8. A state other than 0 blocks the second call.
TEST_F(PlayerTest, WaterBeltSplashesOncePerLanding) {
    fixture::AnbRecipe splash;
    splash.images = {fixture::SolidAnbImage(1, 1, 0xffffffffu)};
    splash.sequences = {{"splash", {{0, 0.1f, {}}}, {}}};
    m_folder->Write("effects/splashSmall.anb", fixture::WriteAnb(splash));
    m_folder->Write(fixture::kConveyorBeltBank, fixture::WriteAnb(fixture::ConveyorBeltRecipe()));
    Player* player = Make();
    player->PlaceAt(qzVec3(1.0f, 3.0f, 0.0f));
    ConveyorBelt belt(m_env, nullptr, qzVec3(0.0f, 0.0f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
    belt.m_halfExtents = qzVec3(4.0f, 0.5f, 0.0f);
    const uint32_t before = m_env->GetRootEntity()->GetChildren().GetSize();
    player->SplashIntoWaterConveyor(&belt);
    EXPECT_EQ(player->m_splashed, 0) << "a dry belt";
    EXPECT_EQ(player->m_splashState, 2);
    player->m_splashState = 0;
    belt.m_water = 1;
    player->SplashIntoWaterConveyor(&belt);
    EXPECT_EQ(player->m_splashed, 1);
    EXPECT_EQ(m_env->GetRootEntity()->GetChildren().GetSize(), before + 1);
    const qzEntity* effect = m_env->GetRootEntity()->GetChildren().GetLast();
    EXPECT_FLOAT_EQ(effect->GetPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(effect->GetPosition().y, 1.3f) << "belt top + 0.8";
    player->SplashIntoWaterConveyor(&belt);
    EXPECT_EQ(m_env->GetRootEntity()->GetChildren().GetSize(), before + 1) << "one splash until the state is reset";
}

// The handler captures nothing, so it reports through static variables, which are reset first in
// case the test runs more than once in a process. After two registrations the name must be listed
// once and run once, so the second replaced the first.
TEST_F(PlayerTest, PlayerCommandsReplaceTheirNamesake) {
    qzConsole::Init();
    static int calls = 0;
    static void* seen = nullptr;
    calls = 0;
    seen = nullptr;
    auto handler = [](void* owner, const qzConsoleArgs&) {
        ++calls;
        seen = owner;
    };
    // The console keeps this local's address as the owner, so the command is removed before the
    // test returns.
    int owner = 0;
    Player::RegisterConsoleCommand("playerTestCmd", &owner, handler);
    Player::RegisterConsoleCommand("playerTestCmd", &owner, handler);
    int listed = 0;
    for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next) listed += strcmp(c->m_name, "playerTestCmd") == 0;
    EXPECT_EQ(listed, 1);
    EXPECT_TRUE(qzConsoleRun("playerTestCmd"));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, &owner);
    qzConsole::RemoveCommand("playerTestCmd");
    qzConsole::Shutdown();
}

// With a stage colour set, the update must leave the default light alone, whatever colour the
// player would give it.
TEST_F(PlayerTest, StageColourKeepsTheControllerLight) {
    Player* player = Make();
    ControllerLight::SetDefault(0x11223344u);
    m_env->m_bStageColourSet = true;
    player->UpdateControllerLight();
    EXPECT_EQ(ControllerLight::GetDefault(), 0x11223344u);
}

TEST_F(PlayerTest, HardLayerFiltersSwitchTheSecondLayerOnAndTheThirdOff) {
    fixture::LevelDesc desc;
    desc.layers = {
        {"collision_hard1", 0x1, 0x2, {{0, 0, 16, 16}}},
        {"collision_hard2", 0x1, 0x2, {{32, 0, 16, 16}, {64, 0, 16, 16}}},
        {"collision_hard3", 0x1, 0x2, {{96, 0, 16, 16}}},
    };
    m_folder->Write("hard.lvb", fixture::WriteLevel(desc));
    qzLevel* level = m_env->GetLevel();
    ASSERT_TRUE(level->Setup("hard.lvb", m_env->m_physicsWorld));
    const auto layer = [&](const char* name) {
        // A negative slot means that the layer was not found. The bodies are copied as pointers
        // from the slot's array, so filters set through them reach the level's own bodies.
        const int32_t slot = level->FindCollisionLayer(name);
        EXPECT_GE(slot, 0) << name;
        return std::vector<qzPhysicsComponent*>(level->m_pCollisionBodies[slot],
                                                level->m_pCollisionBodies[slot] + level->m_collisionBodyCount[slot]);
    };
    for (qzPhysicsComponent* body : layer("collision_hard2")) body->SetFilter(0, 0);  // switched off by a stage event
    // Both layers start with the opposite of what is expected: the second with category 0 must
    // come back as 1, the third with 1 must become 0, and both masks end at 0. The second layer
    // has two rectangles, which shows that the reset reaches each body and not just the first.
    for (qzPhysicsComponent* body : layer("collision_hard3")) body->SetFilter(1, 0x285);
    Player::ResetHardLayerFilters(Make());
    uint32_t category = 0, mask = 0;
    for (qzPhysicsComponent* body : layer("collision_hard2")) {
        body->GetFilter(category, mask);
        EXPECT_EQ(category, 1u);
        EXPECT_EQ(mask, 0u);
    }
    for (qzPhysicsComponent* body : layer("collision_hard3")) {
        body->GetFilter(category, mask);
        EXPECT_EQ(category, 0u);
        EXPECT_EQ(mask, 0u);
    }
    layer("collision_hard1").front()->GetFilter(category, mask);
    EXPECT_EQ(category, 1u) << "other layers are left alone";
}

}  // namespace player_presentation_test
