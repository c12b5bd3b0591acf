// The rival reaper's states and its button-pressing AI.
#include <cmath>

#include "bosses/BossSpawn.h"
#include "bosses/VorozerOstrelBoss.h"
#include "bosses/VorozerOstrelRivalBoss.h"
#include "combat/Explosion.h"
#include "combat/Projectile.h"
#include "heroes/PlagueBomb.h"
#include "heroes/PlagueTracer.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "media/DialogueManager.h"
#include "objects/BreakBlock.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnbSpriteSet.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnPoint.h"

namespace rival_states {
constexpr int32_t kMusic = 539;
constexpr int32_t kSoundJump = 304, kSoundSlash = 312, kSoundDashLand = 305, kSoundHurt = 306, kSoundDie = 301,
                  kSoundDeath = 307, kSoundClimb = 370, kSoundSpin = 198, kSoundIntro = 410, kSoundWall = 110;
// Speed lost per second on the ground: from a run of 11.5 the boss stops in 0.2 s.
constexpr float kDecel = 57.5f;
constexpr float kSkidTime = 0.13333334f;
constexpr float kJumpSpeed = 29.0f, kKickSpeed = 29.5f;
// Longest time, in seconds, that a held jump keeps its rise in UpdateRunInput.
constexpr float kHoldCut = 0.38333332f;
constexpr int32_t kMaxBlocks = 42;
constexpr uint32_t kBreakBlockType = 165;
constexpr uint32_t kTracerType = 220, kBombType = 195, kChainType = 218, kShotType = 151, kExplosionType = 225;
// These pick out which tracers, bombs, shots and explosions the AI reacts to; the others of the
// same type are passed over.
constexpr int32_t kIgnoredTracerKind = 1, kDodgedCasing = 5, kDodgedShotId = 102, kAheadExplosionKind = 5;
}  // namespace rival_states
namespace rivs = rival_states;

// Resets scale, gravity, armed hit and landed flag for every state, so a case sets only what
// differs. Each state that strikes with its own row must arm it after this reset, or it hits as
// plain contact. m_actionFlags is not reset here: cases that leave it alone inherit the last
// state's presses.
void VorozerOstrelRivalBoss::OnStateEnter() {
    const int32_t state = GetState();
    if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_sizeScale = 0.85f;
    SetGravity(kGravity);
    Arm(kContactHit);
    m_combat.m_bAttackLanded = 0;
    const qzVec3 at = GetPosition();
    switch (state) {
        case kStateWaiting:
            SetGravity(0.0f);
            SetPosition(m_spawnPosition);
            m_pAnim->SetVisible(false);
            // With both masks at 0 the hidden boss neither strikes nor is struck. EnterFightStart
            // sets them again.
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        case kStateIntro:
            PlayerUtil::DisableAllPlayersInput();
            PlayerUtil::TurnAllPlayersToward(this);
            m_introMark = 0.0f;
            break;
        case kStateHealthBar:
            BossSpawn::ShowBossBar(*this, 0.4f);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(rivs::kMusic);
            }
            break;
        case kStateFightStart: EnterFightStart(); break;
        case kStateStand:
            // Run, fall, jump and attack are all accepted: 0x1, 0x4, 0x8 and 0x10.
            m_actionFlags = 0x41d;
            Play("idle", -1);
            SetVelocityX(0.0f);
            break;
        case kStateRun:
            // Has skid and kRunWhileAway but not kMayRun, so the AI does not ask for a run again
            // while one is under way.
            m_actionFlags = 0x841e;
            Play("runLoop", -1);
            SetVelocityX(ApplyFacing(kRunSpeed));
            SetGravity(-144.0f);
            break;
        case kStateSkid:
            // Without the run and skid bits the slide is not restarted. The facing stays as it was
            // until OnStateExit flips it.
            m_actionFlags = 0x41c;
            Play("skid", -1, 1.0f, true);
            break;
        case kStateJump: EnterJump(); break;
        case kStateJumpHeld:
            m_actionFlags = 0x30410;
            Play("jumpRise", -1, 1.0f, true);
            break;
        case kStateFall:
            m_actionFlags = 0x10430 | kMayClimb;
            Play("fall", -1);
            PlayAirAnim(1);
            // While a kick is stored, air control is withheld so that steering in UpdateRunInput
            // does not overwrite the push. ApplyAirControl returns the bit when the kick is spent.
            if (m_wallKick.x != 0.0f) m_actionFlags &= ~0x90000u;
            break;
        case kStateWallClimb:
            ++m_wallClimbs;
            m_actionFlags = 0x48;
            Play("wallClimb", 1, 1.0f, true);
            // Stores a push of 15 away from the wall. It takes effect only if the climb leads to
            // kStateJump; OnStateExit clears it for other exits.
            m_wallKick = qzVec3(ApplyFacing(-15.0f), 0.0f, 0.0f);
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            SetGravity(0.0f);
            Sound(rivs::kSoundClimb);
            Arm(kWallHit);
            m_climbTime = 0.0f;
            // Times the push away from the wall during the offWall frames, not the climb itself.
            m_moveTween.Init(qzTween::kSine * 4 + qzTween::kOut, 0.25f);
            // On the wall the body stays with a moving carrier and may be lifted; wind leaves it alone.
            if (m_pBody) m_pBody->m_behaviourFlags |= kPhysicsFlag_StayInCarryQuery | kPhysicsFlag_Liftable;
            m_wind.SetEnabled(false);
            m_climbing = false;
            break;
        case kStateSpin: {
            // Holds none of the press bits the AI tests; UpdateSpin adds attack and air control
            // after 0.067 s.
            m_actionFlags = 0x440;
            Sound(rivs::kSoundSpin);
            Play("spin", -1, 2.0f, true);
            m_wallKick = qzVec3();
            m_moveTween.Init(qzTween::kSine * 4 + qzTween::kOut, 0.3f);
            SetVelocityY(18.0f);
            m_spinBoost = 0.0f;
            // Coming off a wall that was pushing the body upward, the push of one frame is turned
            // into a speed: 0.1 in 1/60 s gives 6. UpdateSpin adds it to the rise, and the test on
            // m_frameDt prevents a division by zero.
            const qzPhysicsCharacter* body = Body();
            if (m_stateMachine.GetPreviousState() == kStateWallClimb && body && body->m_push.y > 0.0f && m_frameDt > 0.0f) {
                m_spinBoost = body->m_push.y / m_frameDt;
            }
            m_climbTime = 0.0f;
            break;
        }
        case kStateSlash:
        case kStateAirSlash:
            if (state == kStateAirSlash) {
                // A slash out of a climb drops the climb's upward speed, so the strike does not
                // keep rising.
                if (m_stateMachine.GetPreviousState() == kStateWallClimb && Velocity().y > 0.0f) SetVelocityY(0.0f);
                m_actionFlags = 0x1c90080;
                // A jump that is still being held keeps its variable height through the slash, but
                // not when a wall kick is driving the body.
                if (m_jumpHoldTime > 0.0f && m_wallKick.x == 0.0f) m_actionFlags |= kVariableJump;
                if (m_wallKick.x != 0.0f) m_actionFlags &= ~kAirControl;
            } else {
                m_actionFlags = 0;
            }
            Arm(kSlashHit);
            Play("slashStanding", 1, 1.0f, true);
            SetVelocityX(0.0f);
            Sound(rivs::kSoundSlash);
            break;
        case kStateDashSlash: {
            m_actionFlags = 0xc00000;
            m_externalVelocity.Reset();
            // The boss turns to the target first, because the dash direction is built from its
            // facing. A target exactly level in x leaves the facing alone.
            const float dx = m_dashTarget.x - at.x;
            if (dx > 0.0f) FaceRight();
            else if (dx < 0.0f) FaceLeft();
            m_dashDir = FacingVector(1.0f, 0.75f);
            if (!IsDashTargetAbove()) m_dashDir.y = -0.75f;
            Play("dashSlashStart", 1, 1.0f, true);
            if (m_pAnim->GetBank()) m_pAnim->Update(0.0f);
            // The shared row is constant, so a copy takes the direction of this dash before it is
            // armed.
            HitDesc dash = kDashHit;
            dash.direction = qzVec3(m_dashDir.x, m_dashDir.y, 0.0f);
            Arm(dash);
            if (qzPhysicsCharacter* body = Body()) {
                // Both the body's own speed and the added speed are cleared, so nothing left from
                // the jump bends the dash.
                body->SetVelocity(0.0f, 0.0f, 0.0f);
                body->m_extraVelocity = qzVec3();
            }
            Sound(rivs::kSoundSlash);
            m_moveTween.Init(qzTween::kSine * 4 + qzTween::kOut, 0.25f);
            break;
        }
        case kStateDashLand:
            m_actionFlags = 0x2c00098;
            Play("dashSlashLand", 1, -1.0f, true);
            SetVelocityX(ApplyFacing(kRunSpeed));
            Sound(rivs::kSoundDashLand);
            m_wallKick = qzVec3();
            break;
        case kStateHit:
            // Hits are refused for these 0.5 s. The state itself lasts 0.467 s, so the protection
            // runs slightly past it.
            m_flickerTime = 0.5f;
            m_flickerStep = 0.033333335f;
            m_actionFlags = 0;
            Play("getHit", 1, 1.0f, true);
            m_knockback.Start(0.0f, 0.0f, 0.0f);
            Sound(rivs::kSoundHurt);
            break;
        case kStateDying: EnterDeath(); break;
        case kStateDefeated: m_deathFlash.Start(false); break;
        case kStateOutro:
            Play("intro", 1);
            FaceNearestPlayer(0.0f);
            // The intro set this flag. Clearing it lets the outro start its own line, and stops
            // CheckRoomExit from taking the earlier dialogue as the finished one.
            m_dialogueStarted = false;
            PlayerUtil::EndAllPlayersVictoryOnGround();
            PlayerUtil::SetAllPlayersInputEnabled(false);
            PlayerUtil::TurnAllPlayersToward(this);
            break;
        case kStateStageComplete: static_cast<tqEnv*>(m_env)->m_bStageCompleteRequest = true; break;
        default: Enemy::OnStateEnter(); break;
    }
}

// A pass-through state: it sets up the fight and requests kStateStand at once, and its update does
// nothing. m_fightActive is the switch that lets UpdateAI act.
void VorozerOstrelRivalBoss::EnterFightStart() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    m_fightActive = true;
    // Recorded under the built type 124, since the constructor changed m_objectType to 194.
    BossSpawn::RecordFightStart(kBuiltType, m_spawnPoint, true, BossSpawn::kNoDeathFlagOnly);
    if (Player* player = env->m_pPlayer[0]) {
        player->SetInputEnabled(true);
        player->m_crushable = 0;
    }
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    m_pAnim->SetVisible(true);
    // The set rebuilds a shown image's texture when next drawn: the boss stays visible.
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    FaceAction();
    // Arriving from the health bar the boss already stands in place; by other routes it is put
    // back on its spawn point.
    if (m_stateMachine.GetPreviousState() != kStateHealthBar) SetPosition(m_spawnPosition);
    m_combat.SetAttackMask(1);
    m_combat.SetDefenseMask(2);
    Request(kStateStand);
    // Camera bounds are fixed to the room of the first player for the fight.
    if (qzGameCamera* camera = env->m_camera; camera && env->m_pPlayer[0]) {
        camera->SetOverrideBounds(camera->GetBoundsAt(env->m_pPlayer[0]->GetPosition(), true));
        camera->SetOverrideActive(true);
    }
    // The side walls shut the players in. CheckRoomExit later removes the right one.
    if (!IsFrozen()) {
        env->SetScreenEdgeWalls(1.0f, 0.0f, 500.0f, 0.0f, tqEnv::kWall_Left, 1);
        env->SetScreenEdgeWalls(-1.0f, 0.0f, 500.0f, 0.0f, tqEnv::kWall_Right, 1);
        env->SetScreenEdgeWalls(0.0f, 32.0f, 0.0f, 0.0f, tqEnv::kWall_Top, 0);
    }
}

void VorozerOstrelRivalBoss::EnterJump() {
    m_actionFlags = 0x30410 | kMayClimb;
    Play("jumpRise", -1);
    SetVelocityY(rivs::kJumpSpeed);
    Sound(rivs::kSoundJump);
    // Attacks are withheld at takeoff; OnStateUpdate gives the bit back after 0.133 s.
    m_actionFlags &= ~kMayAttack;
    if (m_wallKick.x != 0.0f) {
        FaceDirection(m_wallKick.x);
        // The kick decides the direction, so steering is off until ApplyAirControl has spent it.
        m_actionFlags = (m_actionFlags & ~0x90000u) | kMayClimb;
        if (m_wallKick.z != 0.0f) return;
        // A wall kick has a fixed height: without this bit, letting go of jump does not cut the
        // rise. Clearing the climb count lets the boss take the next wall as well.
        m_actionFlags &= ~kVariableJump;
        SetVelocityY(rivs::kKickSpeed);
        m_wallClimbs = 0;
        m_jumpHoldTime = 1.0f;
        SpawnWallKickSpark();
    } else if (m_wallClimbs > 0 && m_stateMachine.GetPreviousState() == kStateWallClimb) {
        // A jump out of a climb with no kick stored: a lower rise of 22 with a slight push away
        // from the wall.
        Play("spin", -1);
        SetVelocityY(22.0f);
        if (qzPhysicsCharacter* body = Body()) body->m_extraVelocity.x += ApplyFacing(-1.0f);
        m_actionFlags &= ~kVariableJump;
    }
}

void VorozerOstrelRivalBoss::SpawnWallKickSpark() {
    ProjectileDesc desc;
    desc.anbPath = "effects/flipSpak.anb";
    desc.sequenceName = "wallKickOut";
    desc.attackMask = 12;
    desc.size = qzVec3(1.0f, 1.0f, 0.0f);
    desc.lifetime = 0.33333334f;
    desc.flags = 14;
    // The spark carries the wall hit, so it strikes as well as shows the kick.
    desc.hit = kWallHit;
    auto* spark = new Projectile(m_env, GetPosition() + FacingVector(-0.6f, -1.4f), qzVec3(), desc);
    if (IsFacingLeft()) spark->FaceLeft();
    qzEntity::AddChild(m_env->GetRootEntity(), spark);
}

void VorozerOstrelRivalBoss::EnterDeath() {
    SpawnEssence();
    Play("getHit", -1);
    m_combat.m_bIgnoreHits = 1;
    // Besides refusing hits, this stops ChooseAction and UpdateAI, so the death is not interrupted
    // by a new move. Only a forced target, set in the outro, lets them run again.
    m_ignoreHits = true;
    m_combat.ClearAttackMask();
    static_cast<tqEnv*>(m_env)->m_bossDefeated = 1;
    m_deathFlash.Start(true);
    Sound(rivs::kSoundDie);
    Sound(rivs::kSoundHurt);
    const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
    const float cameraX = camera ? camera->GetTarget().x : GetPosition().x;
    // The body is thrown toward the camera's side and faces the opposite way: with the camera at
    // 10 and the boss at 14 it flies left at 20 while facing right.
    if (cameraX < GetPosition().x) {
        SetVelocityX(-20.0f);
        FaceRight();
    } else {
        SetVelocityX(20.0f);
        FaceLeft();
    }
    SetVelocityY(34.0f);
    SetCollisions(false);
}

// Runs the dash search first so that the states see this frame's target, then the current state,
// then the AI. The AI comes last because it reads the flags the state has just set. A step of 0
// skips the whole frame.
void VorozerOstrelRivalBoss::OnStateUpdate() {
    const float dt = m_frameDt = m_stateMachine.m_lastDt;
    if (dt <= 0.0f) return;
    FindDashTarget();
    if (m_flickerTime > 0.0f) {
        m_flickerTime -= dt;
        m_flickerStep -= dt;
        // The end of the flicker forces the sprite visible, since the last toggle may have hidden
        // it.
        if (m_flickerTime <= 0.0f) {
            m_pAnim->SetVisible(true);
            m_flickerStep = 0.0f;
        } else if (m_flickerStep <= 0.0f) {
            m_flickerStep = 1.0f / 60.0f;
            m_pAnim->SetVisible(!m_pAnim->m_visible);
        }
    }
    CheckRoomExit();
    const float t = m_stateMachine.GetStateTime();
    const int32_t state = GetState();
    switch (state) {
        case kStateWaiting:
            if (BossSpawn::IsInSpawnArea(static_cast<tqEnv*>(m_env), m_spawnPosition)) Request(kStateIntro);
            break;
        case kStateIntro: UpdateIntro(t); break;
        case kStateHealthBar:
            if (m_stateMachine.HasStateTimeCrossed(0.1f)) Play("intro", 1);
            if (m_pAnim->GetBank() && Ended()) Play("idle", -1);
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (t > 2.4f) Request(kStateFightStart);
            break;
        case kStateFightStart:
        case kStateStageComplete: break;
        case kStateStand: ChooseAction(); break;
        case kStateRun:
            Play("runLoop", -1);
            // The AI keeps up the run speed until the target is reached. From there the boss
            // slows, and it picks a new action only once its speed is exactly 0.
            if (m_atTarget) {
                DecelerateX(*this, rivs::kDecel * dt);
                if (Velocity().x == 0.0f) ChooseAction();
            }
            break;
        case kStateSkid:
            DecelerateX(*this, rivs::kDecel * dt);
            if (t >= rivs::kSkidTime) ChooseAction();
            break;
        case kStateJump:
            ApplyAirControl(dt);
            if (t >= rivs::kSkidTime) {
                PlayAirAnim(-1);
                m_actionFlags |= kMayAttack;
            }
            // On a first climb the wall is offered once the rise has slowed to 5, so the jump
            // gains height first; a wall kick may grab at once.
            if ((m_wallClimbs == 0 && Velocity().y <= 5.0f) || m_wallKick.x != 0.0f) m_actionFlags |= kMayClimb;
            // Touching the ceiling drops the rise at once instead of leaving the body pressed
            // against it.
            if (Touching(kTouching_Up)) SetVelocityY(0.0f);
            if (Velocity().y < 0.0f) Request(kStateFall);
            break;
        case kStateJumpHeld:
            if (Touching(kTouching_Up)) SetVelocityY(0.0f);
            if (Velocity().y < 0.0f) Request(kStateFall);
            break;
        case kStateFall:
            PlayAirAnim(-1);
            ApplyAirControl(dt);
            m_actionFlags &= ~kMayJump;
            if (OnGround()) ChooseAction();
            break;
        case kStateWallClimb: UpdateWallClimb(t); break;
        case kStateSpin: UpdateSpin(); break;
        case kStateSlash:
        case kStateAirSlash: UpdateSlash(state, t); break;
        case kStateDashSlash: UpdateDashSlash(t); break;
        case kStateHit:
            // The first 0.15 s are skipped so that the recoil can lift the body off the floor
            // before landing stops it.
            if (t > 0.15f && OnGround()) {
                if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            }
            if (t > 0.46666667f) ChooseAction();
            break;
        case kStateDying:
        case kStateDefeated: UpdateDefeated(state == kStateDying, t); break;
        case kStateOutro: {
            if (Ended()) Play("idle", -1);
            DialogueManager& dialogue = DialogueManager::Get();
            // The boss is sent to a point 3.2 inside the right edge either when the attackWall cue
            // runs or when the dialogue is over, so a missing cue does not stop the outro.
            if (dialogue.IsRunning("attackWall") || (m_dialogueStarted && dialogue.IsFinished())) {
                m_useForcedTarget = true;
                m_forcedTarget = qzVec3(RoomRight() - 3.2f, GetPosition().y, GetPosition().z);
                m_outroActive = true;
            }
            if (t > 0.2f && !m_dialogueStarted) {
                m_dialogueStarted = true;
                if (dialogue.InitIfNeeded() && dialogue.HasLine(kOutroLine, true)) dialogue.Start(kOutroLine, true);
            }
            break;
        }
        default: Enemy::OnStateUpdate(); break;
    }
    UpdateAI();
}

// Every cue counts from m_introMark, which moves forward while the first player is in the air. If
// the player lands at 0.8 s, the sound comes at 1.4, the boss appears at 1.5, the storm ends at
// 1.8 and the dialogue starts after 2.8.
void VorozerOstrelRivalBoss::UpdateIntro(float t) {
    PlayerUtil::WalkAllPlayersToX(true, 7.2f);
    const Player* player = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    if (player && !(player->m_pPhysics && player->m_pPhysics->IsGrounded())) {
        m_introMark = t;
        return;
    }
    DialogueManager& dialogue = DialogueManager::Get();
    if (t > m_introMark + 2.0f && !m_dialogueStarted) {
        m_dialogueStarted = true;
        // The short form skips the line but still waits out the same two seconds.
        if (m_skipIntro) Request(kStateHealthBar);
        else if (dialogue.InitIfNeeded() && dialogue.HasLine(kIntroLine, true)) dialogue.Start(kIntroLine, true);
        else LogLevelNode(m_spawnPoint, "VorozerOstrelRivalBoss: no dialogue line \"%s\"", kIntroLine);
    }
    if (m_stateMachine.HasStateTimeCrossed(m_introMark + 0.6f)) {
        Sound(rivs::kSoundIntro);
        SetLightningStorm(true);
    }
    if (m_stateMachine.HasStateTimeCrossed(m_introMark + 0.7f)) {
        m_pAnim->SetVisible(true);
        Play("introIdle", -1);
    }
    if (m_stateMachine.HasStateTimeCrossed(m_introMark + 1.0f)) SetLightningStorm(false);
    if (m_dialogueStarted && dialogue.IsFinished()) {
        PlayerUtil::ClearAllPlayersForcedInput();
        Request(kStateHealthBar);
    }
}

// The sprite drives the climb: climb frames move the body up, offWall frames push it off, and
// aerial frames take away the jump. Each outcome ends in a jump, a spin, a fall or a landing.
// Several branches return early, so the checks for the top of the wall run only on climb frames.
void VorozerOstrelRivalBoss::UpdateWallClimb(float t) {
    const float dt = m_frameDt;
    const bool climbFrame = m_pAnim->GetBank() && m_pAnim->GetPropertyBool("climb");
    if (m_pAnim->GetBank() && m_pAnim->GetPropertyBool("aerial")) m_actionFlags &= ~kMayJump;
    const bool climbSequence = Is("wallClimb");
    if (climbSequence) {
        m_climbTime += dt;
        if (m_pAnim->GetPropertyBool("offWall")) {
            // The hop is given only while the vertical speed is 0, so it fires as the boss leaves
            // the wall and does not repeat on the next frames.
            if (Velocity().y == 0.0f && !Touching(kTouching_Up | kTouching_Down)) {
                SetVelocityY(8.0f);
                Sound(rivs::kSoundSpin);
            }
            m_moveTween.Advance(dt);
            // The push away from the wall starts at 12 and fades to 0 as the tween completes.
            if (qzPhysicsCharacter* body = Body()) body->m_extraVelocity.x += ApplyFacing((1.0f - m_moveTween.m_value) * -12.0f);
            SetGravity(kGravity);
            if (OnGround()) {
                Land();
                return;
            }
        } else if (climbFrame) {
            SetVelocityY(7.0f);
            m_actionFlags |= kMayAttack;
            m_climbing = true;
        } else if ((m_actionFlags & kMayJump) && m_climbing) {
            const float x = GetPosition().x;
            if (x > RoomRight() - 4.8f || x < RoomLeft() + 4.8f) Request(kStateJump);
        } else {
            SetVelocityY(0.0f);
        }
    } else {
        SetVelocityY(0.0f);
    }
    const int32_t frame = m_pAnim->GetBank() ? m_pAnim->GetFrameIndex() : 0;
    // A ceiling cuts the climb short by skipping ahead to frame 6; the frame test keeps it from
    // being set again.
    if (climbSequence && frame < 6 && Touching(kTouching_Up)) {
        m_pAnim->SetFrame(6);
        return;
    }
    const qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera;
    // Does the same with frame 7 when a point 3.2 over the boss is above the camera's view.
    if (climbSequence && frame < 7 && camera && camera->IsAboveView(GetPosition() + qzVec3(0.0f, 3.2f, 0.0f), 0.0f, 1.0f)) {
        m_pAnim->SetFrame(7);
        return;
    }
    if (Is("wallClimbEnd")) {
        if (OnGround()) Land();
        else if (Ended()) {
            m_wallKick = qzVec3();
            Request(kStateSpin);
        }
        return;
    }
    // A climb that plays out without reaching the top loses its stored kick and becomes a fall.
    if (!climbSequence || Ended()) {
        if (Ended()) {
            m_wallKick = qzVec3();
            Request(kStateFall);
        }
        return;
    }
    if (!climbFrame || !m_pBody) return;
    // Two boxes in front of the body look for the wall. No hit at head height means the top has
    // been reached: early in the climb that leads straight to a spin, after 0.133 s to the
    // wallClimbEnd sequence first.
    const qzVec3 half = m_pBody->GetHalfExtents();
    qzBox head, chest;
    head.Set(GetPosition() + FacingVector(0.1f, half.y - 0.2f), half.x - 0.1f, 0.5f, 0.0f);
    chest.Set(GetPosition() + FacingVector(0.1f, 0.3f), half.x - 0.1f, 1.1f, 0.0f);
    qzAabbQueryResult found;
    m_env->m_physicsWorld->QueryAABB(head, 0x8285, found, false);
    if (found.m_count == 0) {
        if (t > rivs::kSkidTime) Play("wallClimbEnd", 1);
        else {
            m_wallKick = qzVec3();
            Request(kStateSpin);
        }
    } else if (m_env->m_physicsWorld->TestAABB(chest, 0x10800)) {
        m_pAnim->SetFrame(6);
    }
}

// Rises on a fading speed, then falls under gravity until landing or a fall speed of 24.
// m_climbTime serves here as the spin's clock. Climbing is offered again when the rise is over.
void VorozerOstrelRivalBoss::UpdateSpin() {
    const float dt = m_frameDt;
    m_climbTime += dt;
    if (m_climbTime >= 0.06666667f) m_actionFlags |= 0x10010;
    if (Touching(kTouching_Up)) {
        // Moves the clock past the 0.4 s limit and finishes the tween below, so the rise is not
        // resumed when the body leaves the ceiling.
        if (Velocity().y >= 0.0f) m_climbTime = 1.0f;
        m_pAnim->m_speed = 1.0f;
        m_moveTween.m_t = 1.0f;
        m_moveTween.m_value = m_moveTween.m_start + m_moveTween.m_change;
        m_actionFlags |= kMayClimb;
    } else if (m_climbTime <= 0.4f) {
        m_moveTween.Advance(dt);
        // With no boost the speed goes from 30.8 at the start of the tween to 0.8 at its end.
        SetVelocityY((1.0f - m_moveTween.m_value) * 30.0f + m_spinBoost + 0.8f);
        if (m_moveTween.IsDone()) m_actionFlags |= kMayClimb;
    } else if (Velocity().y <= 4.0f) {
        m_actionFlags |= kMayClimb;
        m_pAnim->m_speed = 1.0f;
    }
    if (OnGround()) Land();
    if (Velocity().y <= -24.0f) {
        m_wallClimbs = 0;
        m_actionFlags |= kMayClimb;
        Request(kStateFall);
    }
}

// Handles the ground and air slash together and chooses by whether the body is on the ground now,
// not by the state it began in. A ground slash that leaves the floor therefore goes on as an air
// slash.
void VorozerOstrelRivalBoss::UpdateSlash(int32_t state, float t) {
    const float dt = m_frameDt;
    // In the outro the slash breaks the wall 0.1 s in. m_wallBroken then lets CheckRoomExit push
    // the players to the right and finish the stage.
    if (m_outroActive && m_stateMachine.HasStateTimeCrossed(0.1f)) {
        if (qzGameCamera* camera = static_cast<tqEnv*>(m_env)->m_camera) camera->AddShake(12.0f, 0.5f);
        Sound(rivs::kSoundWall);
        m_wallBroken = true;
        qzEntity* blocks[rivs::kMaxBlocks] = {};
        const uint32_t n = m_env->GetEntitiesByType(rivs::kBreakBlockType, blocks, rivs::kMaxBlocks);
        for (uint32_t i = 0; i < n; ++i) {
            auto* block = static_cast<BreakBlock*>(blocks[i]);
            // Changes the cull mode before the blocks are launched; each then gets its own random
            // speed.
            block->m_cullMode = 5;
            block->Launch(qzRandomRange(0.0f, 10.0f), qzRandomRange(0.0f, 15.0f), 0.0f);
        }
    }
    if (OnGround()) {
        m_wallKick = qzVec3();
        // The jump is accepted only on frames marked cancel, so the slash cannot be cut off
        // anywhere else.
        if (m_pAnim->GetBank() && m_pAnim->GetPropertyBool("cancel")) m_actionFlags |= kMayJump;
        else m_actionFlags &= ~kMayJump;
        // Jump held within the first 0.067 s turns the ground slash into a rising one. Only flags
        // and hold time are set here; UpdateRunInput gives the speed of 29 later in the same
        // frame. m_holdJump still has the value of the previous AI pass.
        if (t <= 0.06666667f && m_holdJump) {
            if (m_pAnim->GetBank()) m_pAnim->Restart(1, 1.0f);
            m_jumpHoldTime = 0.0f;
            m_actionFlags |= 0xa0000;
            Sound(rivs::kSoundJump);
            if (qzPhysicsCharacter* body = Body()) body->m_velocity.y = body->m_velocity.z = 0.0f;
        }
        DecelerateX(*this, rivs::kDecel * dt);
        m_actionFlags = (m_actionFlags | 0x2000000) & ~(kMayClimb | kAirControl);
        if (Ended()) {
            m_actionFlags |= kMayRun;
            ChooseAction();
        }
        return;
    }
    // The dash takes over only on the first sprite frame, so a target found later does not cut off
    // a slash already in swing.
    if (state == kStateAirSlash && m_hasDashTarget && (!m_pAnim->GetBank() || m_pAnim->GetFrameIndex() == 0)) {
        Request(kStateDashSlash);
    }
    if (qzPhysicsCharacter* body = Body()) body->m_velocity.x = body->m_extraVelocity.x;
    ApplyAirControl(dt);
    if (m_wallKick.x == 0.0f) m_actionFlags |= kAirControl;
    else m_actionFlags &= ~kAirControl;
    m_actionFlags &= ~0x2000008u;
    // A slash made during a held jump goes back to the held rise; otherwise the boss falls.
    if (Ended()) Request(m_holdJump && (m_actionFlags & kVariableJump) ? kStateJumpHeld : kStateFall);
}

// Hangs still for 0.05 s, then flies along m_dashDir. The tween starts only after 0.117 s, so the
// speed holds at 36 until then and eases to 12 over the next 0.25 s.
void VorozerOstrelRivalBoss::UpdateDashSlash(float t) {
    if (t >= 0.2f) m_actionFlags |= kMayClimb;
    qzPhysicsCharacter* body = Body();
    if (t < 0.05f) {
        if (body) body->SetVelocity(0.0f, 0.0f, 0.0f);
        return;
    }
    if (Is("dashSlashStart")) Play(IsDashTargetAbove() ? "dashSlashUp" : "dashSlashDown", 1, 1.0f, true);
    const float speed = (1.0f - m_moveTween.m_value) * 24.0f + 12.0f;
    auto endDash = [&](float rise) {
        // Hands the dash's momentum to the fall as a wall kick. At 12.5 it takes about 0.15 s to
        // decay to run speed, and only then does the AI steer again.
        m_wallKick = qzVec3(m_dashDir.x * 12.5f, 0.0f, 0.0f);
        SetVelocityY(rise);
        Request(kStateFall);
        // The search ran before this, so its result is cleared by hand to keep the fall from using
        // a target already dashed at.
        m_hasDashTarget = false;
    };
    if (OnGround()) {
        Request(kStateDashLand);
    } else if (Touching(kTouching_Up)) {
        m_falling = false;
        // A ceiling stops an upward dash with a small rise of 8; a downward one keeps its speed.
        endDash(m_dashDir.y > 0.5f ? 8.0f : Velocity().y);
        return;
    } else if (body) {
        body->m_extraVelocity.x += m_dashDir.x * speed;
    }
    if (body) body->m_extraVelocity.y += m_dashDir.y * speed;
    if (t > 0.11666667f) {
        m_moveTween.Advance(m_frameDt);
        // An upward dash ends in a short hop of 10, a downward one in a drop of 4.
        if (m_moveTween.IsDone()) endDash(m_dashDir.y > 0.5f ? 10.0f : -4.0f);
    }
}

void VorozerOstrelRivalBoss::UpdateDefeated(bool dying, float t) {
    // EnterDeath turned collisions off for the throw. They return when the body falls, so that it
    // lands.
    if (Velocity().y < 0.0f) SetCollisions(true);
    auto deathPose = [&]() {
        // Called every frame on the ground, so it leaves once the pose is playing and the sound is
        // not restarted.
        if (Is("death")) return;
        Play("death", 1);
        m_sound.StopByKey(rivs::kSoundHurt, true);
        Sound(rivs::kSoundDeath);
    };
    if (dying) {
        // The sideways speed from the throw marks a body that has not landed yet. Clearing it
        // makes this branch, and with it the release of the essence, run once.
        if (OnGround() && Velocity().y <= 0.0f && Velocity().x != 0.0f) {
            if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
            ReleaseEssence();
            deathPose();
        }
        SpawnDeathCloak();
        if (HasDeathDelayElapsed(-1)) Request(kStateDefeated);
        return;
    }
    if (OnGround()) {
        if (qzPhysicsCharacter* body = Body()) body->SetVelocity(0.0f, 0.0f, 0.0f);
        deathPose();
    }
    SpawnDeathCloak();
    Player* player = static_cast<tqEnv*>(m_env)->m_pPlayer[0];
    if (player) {
        player->StartVictory(true, GetPosition().x, 1);
        if (IsFrozen() && player->IsVictoryDone(1.0f) && !m_fanfarePlayed) {
            player->PlayFanfare();
            m_fanfarePlayed = true;
        }
    }
    // Both conditions must hold: 9 s in this state and all victories done. Without a first player
    // the time alone is enough.
    if (t > 9.0f && (PlayerUtil::AreAllPlayersVictoryDone(0.0f) || !player)) Request(kStateOutro);
}

void VorozerOstrelRivalBoss::OnStateExit() {
    // The machine already holds the new state; the one left is the previous.
    const int32_t left = m_stateMachine.GetPreviousState();
    const int32_t next = GetState();
    switch (left) {
        case kStateJump:
        case kStateFall:
            // The kick must survive the change from jump to fall or air slash, since those states
            // go on spending it. Any other state would start with a stale push.
            if (next != kStateJump && next != kStateFall && next != kStateAirSlash) m_wallKick = qzVec3();
            break;
        // The turn happens on leaving the skid, however it ends, so the boss runs off in the new
        // direction.
        case kStateSkid: FlipFacing(); break;
        case kStateWallClimb:
            if (next != kStateJump) m_wallKick = qzVec3();
            SetGravity(kGravity);
            // Undoes what entering the climb changed. These settings stay on the body and would
            // otherwise follow it into later states.
            if (m_pBody) m_pBody->m_behaviourFlags &= ~uint32_t(kPhysicsFlag_StayInCarryQuery | kPhysicsFlag_Liftable);
            m_wind.SetEnabled(true);
            break;
        case kStateSpin: SetGravity(kGravity); break;
        case kStateHit: SetVelocityX(0.0f); break;
        default: break;
    }
}

// ---- The AI ----

void VorozerOstrelRivalBoss::ChooseAction() {
    // A defeated boss chooses nothing more until the outro gives it a forced target.
    if (m_ignoreHits && !m_useForcedTarget) return;
    Request(OnGround() ? kStateStand : kStateFall);
}

// Picks a target, then presses the virtual buttons in a fixed order. UpdateMovementInput
// overwrites m_holdJump, the attack and hazard steps may raise it, and UpdateRunInput reads it
// last; moving that call earlier would make the jump act on the previous frame's button.
void VorozerOstrelRivalBoss::UpdateAI() {
    m_atTarget = true;
    if (!m_fightActive || (m_ignoreHits && !m_useForcedTarget)) return;
    ChooseTargetPoint();
    UpdateMovementInput();
    GetNearestPlayer();
    if ((m_actionFlags & kMayRun) && !m_atTarget) Request(kStateRun);
    UpdateAttackInput();
    uint32_t hazard = 0;
    if ((m_actionFlags & kMayJump) && FindHazardAhead(hazard)) {
        // The time jump stays held after the hazard is gone: 0.5 s for bombs and chains, 0.1 s for
        // shots. Tracers leave the timer unchanged.
        if (hazard == rivs::kBombType || hazard == rivs::kChainType) m_hazardHoldTime = 0.5f;
        else if (hazard == rivs::kShotType) m_hazardHoldTime = 0.1f;
        m_holdJump = true;
        Request(kStateJump);
        UpdateRunInput();
        return;
    }
    if (m_hazardHoldTime > 0.0f) {
        m_holdJump = true;
        m_hazardHoldTime -= m_frameDt;
    }
    UpdateRunInput();
}

// A forced target comes first, then standing still for an explosion ahead, then chasing or
// wandering. The chase uses a player position sampled every 0.5 s, so the boss reacts late to
// quick turns. m_atTarget is true within 1.6 of the chosen x.
void VorozerOstrelRivalBoss::ChooseTargetPoint() {
    const float dt = m_frameDt;
    const qzVec3 at = GetPosition();
    Player* player = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, at, false);
    qzVec3 target = player ? player->GetPosition() : qzVec3();
    if (m_sampleTimer > 0.0f) m_sampleTimer -= dt;
    if (m_sampleTimer <= 0.0f) {
        if (player) m_playerSample = player->GetPosition();
        m_sampleTimer = 0.5f;
    }
    if (m_useForcedTarget) {
        // A zero forced target means stay here.
        target = m_forcedTarget == qzVec3() ? at : m_forcedTarget;
        m_actionFlags &= ~kMayAttack;
    } else if (IsExplosionAhead()) {
        target = at;
    } else {
        target = m_playerSample;
        m_wanderTimer -= dt;
        if (!m_wanderStarted) {
            m_wanderStarted = true;
            m_wandering = false;
            m_wanderTimer = qzRandomRange(2.0f, 2.5f);
        }
        const float width = 2.0f * m_roomBox.m_halfExtents.x;
        // Wander points are kept to the middle of the room: from 10 to 40 in a room from 0 to 50.
        const float low = RoomLeft() + 0.2f * width, high = RoomLeft() + 0.8f * width;
        const float px = player ? player->GetPosition().x : m_playerSample.x;
        const bool playerRight = px >= at.x;
        if (m_wandering) {
            target.x = m_wanderX;
            if (std::fabs(at.x - m_wanderX) < 1.2f) {
                m_repickTimer -= dt;
                if (m_repickTimer <= 0.0f) {
                    // Picks a point 6.4 to 14.4 from the player on the boss's own side. If that
                    // falls left of the lower limit it tries the player's right, and if that
                    // passes the upper limit it goes back to the left.
                    const float offset = qzRandomRange(4.0f, 9.0f) * 1.6f;
                    m_wanderX = playerRight ? px - offset : px + offset;
                    if (m_wanderX < low) {
                        m_wanderX = px + qzRandomRange(4.0f, 9.0f) * 1.6f;
                        if (m_wanderX > high) m_wanderX = px - qzRandomRange(4.0f, 9.0f) * 1.6f;
                    }
                    m_repickTimer = qzRandomRange(0.5f, 1.0f);
                }
            }
            if (m_wanderTimer <= 0.0f) {
                m_wanderTimer = qzRandomRange(2.0f, 2.5f);
                m_wandering = false;
            }
        } else if (m_wanderTimer <= 0.0f && player) {
            m_repickTimer = qzRandomRange(0.5f, 1.0f);
            // Starts a wander 9.6 to 16 from the player, on the side where the boss already is, so
            // that it backs away instead of passing through.
            float x = px - std::copysign(qzRandomRange(6.0f, 10.0f) * 1.6f, playerRight ? 1.0f : -1.0f);
            // A bounded walk: the room's middle is at least 0.6 of its width wide.
            for (int32_t i = 0; x < low && i < 256; ++i) x += 0.8f;
            for (int32_t i = 0; x > high && i < 256; ++i) x -= 0.8f;
            m_wanderX = x;
            m_wanderTimer = qzRandomRange(1.5f, 2.5f);
            m_wandering = true;
        }
    }
    m_atTarget = std::fabs(target.x - at.x) < 1.6f;
    if (m_useForcedTarget && m_atTarget) {
        if (m_outroActive && GetState() != kStateSlash) {
            // Arrival triggers a single slash, since the forced target is cleared just below. With
            // the target already at zero the boss only turns.
            if (m_forcedTarget != qzVec3()) {
                m_atTarget = false;
                Request(kStateSlash);
            } else {
                FaceAction();
            }
        }
        m_forcedTarget = qzVec3();
    }
    m_targetPoint = target;
}

// Jumps at a wall that stands between the boss and its target, skids when the target lies behind,
// and starts a climb when the state allows it.
void VorozerOstrelRivalBoss::UpdateMovementInput() {
    const float x = GetPosition().x, tx = m_targetPoint.x;
    bool hold = false;
    if (m_atTarget && GetState() == kStateStand) FaceAction();
    const bool wallLeft = Touching(kTouching_Left), wallRight = Touching(kTouching_Right);
    if ((wallLeft && tx < x) || (wallRight && tx > x)) {
        hold = true;
        if (m_actionFlags & kMayJump) Request(kStateJump);
    }
    if (((wallLeft && tx > x) || (wallRight && tx < x)) && (m_actionFlags & kMaySkid)) Request(kStateSkid);
    const bool behind = IsFacingLeft() ? tx > x : tx < x;
    if (behind && (m_actionFlags & kMaySkid)) Request(kStateSkid);
    if ((m_actionFlags & kMayClimb) && m_pBody) {
        const float bottom = m_roomBox.m_centre.y - m_roomBox.m_halfExtents.y;
        const bool facingWall = IsFacingRight() ? wallRight : wallLeft;
        const uint32_t touched = IsFacingRight() ? m_pBody->m_touchedCategoriesRight : m_pBody->m_touchedCategoriesLeft;
        // Climbing needs 4.8 of height over the room's floor, contact on the side faced, and a
        // wall of an accepted category.
        if (GetPosition().y - bottom > 4.8f && facingWall && (touched & 0x8285)) {
            // Drops the run, skid, fall, jump, attack, air control and climb bits, so later steps
            // of this pass do not replace the climb with one of those moves.
            m_actionFlags = (m_actionFlags & 0x7ffef380u) | kNoAirTurn;
            if (qzPhysicsCharacter* body = Body()) {
                body->SetVelocity(0.0f, 0.0f, 0.0f);
                body->m_extraVelocity = qzVec3();
            }
            Request(kStateWallClimb);
        }
    }
    // Written every frame, so a press lasts one frame unless it is renewed.
    m_holdJump = hold;
}

void VorozerOstrelRivalBoss::UpdateRunInput() {
    const float dt = m_frameDt;
    qzPhysicsCharacter* body = Body();
    if (!body) return;
    // For the first 1/30 s the rise is kept at 29 or more. Up to 0.383 s a held button leaves
    // gravity alone to slow it. After release the rise is capped at 12, so a speed of 22 drops to
    // 12 at once; after the full hold the cap is 1.
    if (m_actionFlags & kVariableJump) {
        m_jumpHoldTime += dt;
        // Moves the clock beyond 0.383, which ends the hold for the rest of this jump.
        if (Touching(kTouching_Up) && m_jumpHoldTime < rivs::kHoldCut) m_jumpHoldTime = 0.4f;
        if (m_jumpHoldTime <= 1.0f / 30.0f) body->m_velocity.y = std::fmax(body->m_velocity.y, rivs::kJumpSpeed);
        else if (m_jumpHoldTime <= rivs::kHoldCut && m_holdJump) {
        } else body->m_velocity.y = std::fmin(body->m_velocity.y, m_holdJump ? 1.0f : 12.0f);
    } else {
        m_jumpHoldTime = 0.0f;
    }
    if ((m_actionFlags & kFallWhenSinking) && body->m_velocity.y < 0.0f) Request(kStateFall);
    if ((m_actionFlags & kRunWhileAway) && !m_atTarget) body->m_velocity.x = ApplyFacing(kRunSpeed);
    if ((m_actionFlags & kAirControl) && !m_atTarget) {
        const bool wasLeft = IsFacingLeft();
        FaceTowardX(m_targetPoint.x);
        m_turnDelay -= dt;
        if (IsFacingLeft() != wasLeft) {
            // The facing was already changed above, so flipping again undoes it. At 30 percent
            // health or more the boss does not turn in the air; below that it may, but not again
            // for 0.4 s.
            if (m_combat.GetHealthRatio() >= 0.3f || m_turnDelay > 0.0f || (m_actionFlags & kNoAirTurn)) FlipFacing();
            else m_turnDelay = 0.4f;
        }
        body->m_velocity.x = ApplyFacing(kRunSpeed);
    } else {
        m_turnDelay = std::fmax(0.0f, m_turnDelay - dt);
        if (m_combat.GetHealthRatio() >= 0.3f) m_turnDelay = 0.0f;
    }
}

void VorozerOstrelRivalBoss::UpdateAttackInput() {
    Player* player = PlayerUtil::PickTargetPlayer(m_targetIndex, m_retargetTimer, GetPosition(), false);
    if (m_actionFlags & kMayAttack) {
        // The cooldown runs down only while the state accepts attacks.
        if (m_attackCooldown > 0.0f) m_attackCooldown -= m_frameDt;
        if (IsNearestPlayerInRangeX(4.4f, false) && player && IsFacingX(player->GetPosition().x) &&
            IsNearestPlayerWithinY(2.4f) && m_attackCooldown <= 0.0f) {
            if (OnGround()) {
                Request(kStateSlash);
                m_attackCooldown = 1.5f;
            } else if (m_hasDashTarget) {
                // A dash sets no cooldown, unlike the two slashes, which wait 1.5 s.
                Request(kStateDashSlash);
            } else {
                Request(kStateAirSlash);
                m_attackCooldown = 1.5f;
            }
        }
    }
    // With the player overhead and in front, the boss jumps from the ground. In the air it keeps
    // holding the button while the player is still well above, which gives a higher jump.
    if (IsNearestPlayerInRangeX(4.8f, false) && IsBelowNearestPlayer(-2.4f) && IsNearestPlayerWithinY(12.8f) &&
        IsFacingNearestPlayer()) {
        if (OnGround() && m_attackCooldown <= 0.0f) {
            // Shares the attack cooldown, so a slash cannot follow for another 0.4 s of attack
            // time.
            m_attackCooldown = 0.4f;
            Request(kStateJump);
            m_holdJump = true;
        } else if (IsBelowNearestPlayer(3.2f)) {
            m_holdJump = true;
        }
    }
}

bool VorozerOstrelRivalBoss::FindHazardAhead(uint32_t& type) {
    // In the first 0.2 s after a hit the boss does not dodge.
    if (m_flickerTime > 0.3f) return false;
    struct Reach {
        uint32_t type;
        float range;
    };
    // Ranges are multiplied by 1.6 below: 4.8 for tracers, 2.4 for bombs, 3.52 for chains and 4.0
    // for shots. Types are tried in this order and the first match is reported, not the nearest.
    static constexpr Reach kReaches[] = {{rivs::kTracerType, 3.0f}, {rivs::kBombType, 1.5f}, {rivs::kChainType, 2.2f}, {rivs::kShotType, 2.5f}};
    const qzVec3 at = GetPosition();
    for (const Reach& reach : kReaches) {
        qzEntity* found[20] = {};
        const uint32_t n = m_env->GetEntitiesByType(reach.type, found, 20);
        for (uint32_t i = 0; i < n; ++i) {
            qzEntity* e = found[i];
            if (reach.type == rivs::kTracerType) {
                const auto* tracer = dynamic_cast<const PlagueTracer*>(e);
                if (!tracer || tracer->GetKind() == rivs::kIgnoredTracerKind) continue;
            } else if (reach.type == rivs::kBombType) {
                const auto* bomb = dynamic_cast<const PlagueBomb*>(e);
                if (!bomb || bomb->m_casing != rivs::kDodgedCasing) continue;
            } else if (reach.type == rivs::kShotType) {
                const auto* shot = dynamic_cast<const Projectile*>(e);
                if (!shot || shot->m_descId != rivs::kDodgedShotId) continue;
            }
            const qzVec3 p = e->GetPosition();
            const float dy = at.y - p.y, dx = std::fabs(at.x - p.x);
            // Accepts hazards from 4.8 above the boss to 1.6 below it, on either side whichever
            // way it faces.
            if (dy >= -4.8f && dy <= 1.6f && dx <= reach.range * 1.6f) {
                type = reach.type;
                return true;
            }
        }
    }
    return false;
}

// Unlike the hazard search, this counts only what the boss is facing, within 6.4 across and 4.8 up
// or down. ChooseTargetPoint then makes the boss's own position the target, so it stops short of
// the blast instead of running in.
bool VorozerOstrelRivalBoss::IsExplosionAhead() {
    if (m_flickerTime > 0.3f) return false;
    qzEntity* found[20] = {};
    const uint32_t n = m_env->GetEntitiesByType(rivs::kExplosionType, found, 20);
    const qzVec3 at = GetPosition();
    for (uint32_t i = 0; i < n; ++i) {
        const auto* blast = dynamic_cast<const Explosion*>(found[i]);
        if (!blast || blast->m_kind != rivs::kAheadExplosionKind) continue;
        const qzVec3 p = blast->GetPosition();
        if (std::fabs(p.y - at.y) <= 4.8f && IsFacingX(p.x) && std::fabs(p.x - at.x) <= 6.4f) return true;
    }
    return false;
}
