// The whip boss's states: the mirror scene's cameo (16 to 26), the fight intro (27 to 30), the fight (1, 37 to
// 46) and the defeat (4, 31 to 36).
#include <cmath>

#include "bosses/BossSpawn.h"
#include "bosses/ZubazBoss.h"
#include "bosses/ZubazWhip.h"
#include "combat/Debris.h"
#include "combat/ParticleSpawn.h"
#include "enemies/TwoStepTransition.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "objects/OnScreenSfxComponent.h"
#include "objects/TowerWindow.h"
#include "objects/GemSpawn.h"
#include "player/Player.h"
#include "player/PlayerSave.h"
#include "player/PlayerUtil.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "towns/MirrorAcolyteNPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzShapeDraw.h"
#include "qzSpawnManager.h"

namespace zubaz_states {
// Object type of the children that the burst-in tries to shatter, and the most of them it will
// look at.
constexpr uint32_t kWindowType = 276, kMaxWindows = 8;
constexpr uint32_t kSteadyContact = 0x100;  // the body's flag that silences the landing sound
constexpr int32_t kAlchemist = 1;
constexpr int32_t kGroundSparkByte = 2;  // the first hero's stage record notes a ground-spark kill here
constexpr float kCameoTimeScale = 0.15f;

// Adds a random 0, 1, 2 or 3 thirds of a second to the base, so the boss's rhythm varies in fixed
// steps. A base of 0.6 gives 0.6, 0.933, 1.267 or 1.6 seconds.
float RandomTimer(float base) {
    const int32_t r4 = int32_t(qzRandomInt() % 4);
    return base + float(r4) * 20.0f / 60.0f;
}

// Ors the bit into the active record, so the other flags stay as they are and setting a bit twice
// changes nothing.
void SetDialogueBit(uint32_t bit) { SaveManager::Get()->GetActiveRecord().uDialogueFlags |= bit; }
}  // namespace zubaz_states
namespace zs = zubaz_states;

void ZubazBoss::OnStateEnter() { EnterState(GetState(), m_stateMachine.GetPreviousState()); }

// One-time setup of the state just entered: sequence, speed, gravity, collision filter and timers.
// The Update methods then carry the state on frame by frame and rely on what is set here, for
// example m_actionTimer for idle and run or m_boostTime for a jump.
void ZubazBoss::EnterState(int32_t state, int32_t previous) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    tqWorld* world = tqWorld::TryGet();
    switch (state) {
        // ---- Cameo ----
        case kStateHidden:
            FaceRight();
            m_pAnim->SetVisible(false);
            break;
        case kStateBurstIn: {
            Shake(5.0f, 0.4f);
            FaceRight();
            Play("jumpFall", -1);
            m_pAnim->SetVisible(true);
            // ApplyFacing reads the current facing, so FaceRight has to come before this line for
            // the leap to go the right way.
            SetVelocity(ApplyFacing(10.0f), 6.0f);
            SetGravity(kGravity);
            // Counts the window children met, not the ones broken: the count goes up before the
            // cast and the state test. A window that is already broken therefore still uses up one
            // of the eight places.
            uint32_t windows = 0;
            env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                if (windows >= zs::kMaxWindows || child->m_objectType != zs::kWindowType) return;
                ++windows;
                auto* window = dynamic_cast<TowerWindow*>(child);
                if (window && window->m_stateMachine.GetState() == TowerWindow::kStateWhole) window->Shatter();
            });
            if (MirrorAcolyteNPC* acolyte = MirrorAcolyteNPC::Find(env)) {
                acolyte->m_cameo = 1;
            } else if (!m_loggedNoAcolyte) {
                // The flag keeps the message to one per boss. The cameo then goes on without the
                // acolyte, and kStateHandOver copes with a null one too.
                m_loggedNoAcolyte = true;
                LogLevelNode(m_spawnPoint, "ZubazBoss: no MIRROR_NPC in the stage; the cameo skips the acolyte");
            }
            PlayerUtil::FaceAllPlayersLeft();
            // Slow motion for the whole stage. UpdateCameo lifts it once the state time passes
            // 0.12, and OnStateExit lifts it as well in case the landing comes first.
            env->m_timeScale = zs::kCameoTimeScale;
            zs::SetDialogueBit(kIntroSeenBit);
            break;
        }
        case kStateWindowLanding:
            Play("windowLand", 1);
            // Cuts the sideways speed to a short slide and keeps the vertical speed, so the fall
            // is not disturbed. UpdateCameo stops the slide after 0.2 seconds.
            SetVelocity(ApplyFacing(3.0f), Velocity().y);
            Shake(2.0f, 0.2f);
            Sound(246);
            break;
        case kStatePose:
            Play("idle", -1);
            zs::SetDialogueBit(kCameoSeenBit);
            break;
        case kStateFirstLine:
            Play("idle", -1);
            // The pose state flips the facing three times, an odd number, which leaves the boss
            // turned the other way from its burst-in. This turns it back before it speaks.
            FaceRight();
            break;
        // Restarts the pause counter that UpdateCameo uses to space out the third and fourth
        // lines.
        case kStateDowncast: m_introTimer = 0.0f; break;
        case kStateSadLine: {
            Play("sad", -1);
            auto* sfx = new OnScreenSfxComponent(this, m_pAnim);
            sfx->m_volume = 0.1f;
            AddComponent(sfx, true);
            break;
        }
        case kStateLeapAway:
            FaceLeft();
            Play("jumpRise", 1);
            Sound(245);
            SetVelocity(ApplyFacing(4.8f), 17.0f);
            SetGravity(-48.0f);
            // An empty category and mask let the leap pass through the stage on its way out of
            // view. Nothing puts the filter back, because the boss is marked dead at the end of
            // the hand-over.
            SetFilter(0, 0);
            m_pAnim->m_localOffset.z = -4.5f;
            break;

        // ---- Fight intro ----
        case kStateWaiting:
            // Without gravity the boss stays hanging 7 units above its home until the charge state
            // puts it down and turns gravity on again.
            SetGravity(0.0f);
            SetPosition(m_homePosition + qzVec3(0.0f, 7.0f, 0.0f));
            if (m_skipIntro) {
                Play("idle", -1);
                FaceNearestPlayer(0.0f);
            }
            break;
        case kStateCharge:
            if (!m_skipIntro) {
                PlayerUtil::FaceTowardCameraCentre(this);
                Play("powerUpIntroCharge", -1);
            }
            SetBossInput(false);
            if (world) world->StopMusic();
            SetPosition(m_homePosition);
            SetGravity(kGravity);
            m_cullMode = 0;
            break;
        case kStateFightMusic:
            Play("whipIdle", -1);
            SetGravity(kGravity);
            if (world) {
                world->StopMusic();
                world->PlayMusic(21);
            }
            break;
        case kStateFightStart: EnterFightStart(); break;

        // ---- Fight ----
        case kStateRecover:
        // Recover and idle share their entry and differ in sequence and base time: recover lasts
        // 0.5 to 1.5 seconds, idle 0.6 to 1.6.
        case kStateIdle:
            Play(state == kStateRecover ? "idle" : "whipIdle", -1);
            SetGravity(kGravity);
            Arm(kBodyHit);
            // Keeps x but brings y and z back to the home's values, so a height or depth error
            // left by a jump or swing does not build up over the fight.
            SetPosition(qzVec3(GetPosition().x, m_homePosition.y, m_homePosition.z));
            m_actionTimer = zs::RandomTimer(state == kStateRecover ? 0.5f : 0.6f);
            break;
        case kStateRun:
            Play("whipRun", -1);
            Arm(kBodyHit);
            // Gives 0.8, 1.133, 1.467 or 1.8 seconds. UpdateRun uses the timer in run mode 0 to
            // force a jump when no hero comes close enough.
            m_actionTimer = zs::RandomTimer(0.8f);
            // Mode 1 is the run away from the nearest hero: face the hero, then turn round. Mode 0
            // keeps the facing left by the state before, which is why the strike and landing code
            // turns toward the hero first.
            if (m_runMode == 1) {
                FaceNearestPlayer(0.0f);
                FlipFacing();
            }
            break;
        case kStateWhipStrike:
            Play("whipAttack", 1);
            Sound(92);
            // UpdateFight arms the whip when the animation's "active" value differs from this one.
            // A strike cut short while active would leave it true, and the next strike would then
            // miss its switch to kWhipHit.
            m_whipActive = false;
            break;
        case kStateJump:
            Play("jumpRise", 1);
            Sound(245);
            SetVelocity(0.0f, Velocity().y);
            // The 38 and 22 set here last only until the first update, since UpdateFight holds the
            // rise at 36 while the state time is within m_boostTime. The jump's height therefore
            // depends mainly on the boost time: 0.133 seconds for the whip jump, 0.033 for the
            // others.
            if (m_jumpMode == kJumpWhip) {
                m_boostTime = 0.1333333f;
                SetVelocity(0.0f, 38.0f);
            } else {
                m_boostTime = 1.0f / 30.0f;
                // A dodge keeps the facing it was requested with, because its direction comes from
                // that facing in the hop of UpdateFight.
                if (m_jumpMode != kJumpDodge) FaceNearestPlayer(0.0f);
                SetVelocity(0.0f, 22.0f);
            }
            break;
        case kStateFall: Play("jumpFall", 1); break;
        case kStateWhipGrab:
            Play("whipAir", 1);
            m_pivot = PickWhipMarker();
            // The boss passes through the stage while it grabs and swings. OnStateExit restores
            // the filter when it leaves this pair of states, whichever way it leaves.
            SetFilter(0, 0);
            Sound(92);
            FaceTowardX(m_pivot.x);
            break;
        case kStateSwing: EnterSwing(); break;
        case kStateSnapRise:
            // Moves the boss to the point where the swing's drawing ends. The point has to be read
            // before "jumpRise" replaces the sequence it belongs to, or the body would jump to a
            // wrong place.
            if (m_pAnim->GetBank()) SetPosition(GetPosition() + m_pAnim->GetPropertyPoint("snapTo"));
            Play("jumpRise", 1);
            // Gravity is already back here, restored by OnStateExit when the swing ended, so the
            // 34 upward speed fades by itself with no boost.
            m_boostTime = 0.0f;
            SetVelocity(0.0f, 34.0f);
            break;
        case kStateDropAttack:
            Play("dropAttack", -1);
            Sound(109);
            break;
        case kStatePowerUp:
            Play("powerUpIntroCharge", 6);
            m_flashStep = 0.0f;
            m_flashPhase = 0;
            break;

        // ---- Defeat ----
        case kStateDying: EnterDying(); break;
        case kStateDefeatLine: {
            m_deathFlash.Start(false);
            m_palettePulse.m_enabled = false;
            // EnterDying cleared this too. UpdateDefeat uses it to start the defeat line a single
            // time.
            m_dialogueStarted = false;
            // Takes back the layer swap that UpdatePowerUp switched on at half health.
            SetLayerSwaps(0);
            ControllerLight::SetDefault(kDefeatDefaultLight);
            StageRecord record;
            // Works on a copy of the first hero's stage record. Without a session the default
            // record is tested instead, and without a notification queue the achievement is
            // skipped.
            if (const SessionManager* session = SessionManager::GetIfExists()) StageRecord::Copy(record, session->m_stageRecords[0]);
            if (record.m_eventBytes[zs::kGroundSparkByte]) {
                if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(kGroundSparkAchievement, 0.0f);
            }
            break;
        }
        case kStateCrying: {
            Play("deathCry", -1);
            // Zero keeps the gem branch of kStateDown closed until something sets the timer above
            // zero.
            m_rateTimer = 0.0f;
            auto* sfx = new OnScreenSfxComponent(this, m_pAnim);
            sfx->m_volume = 0.1f;
            AddComponent(sfx, true);
            for (int32_t i = 0; i < 2; ++i) {
                // The two emitters are kept in m_sweat, so entering this state again does not add
                // a second pair.
                if (m_sweat[i]) continue;
                const float side = i == 0 ? -1.0f : 1.0f;
                qzParticleEffectComponent* sweat = ParticleSpawn::SweatSide(m_env, side);
                if (!sweat) continue;
                m_sweat[i] = sweat;
                // Both emitters sit ahead of the boss, half a unit to either side of that point.
                // With a facing offset of 0.8 they land at x 0.3 and 1.3.
                sweat->StoreOffset(qzVec3(ApplyFacing(0.8f) + 0.5f * side, -0.2f, 1.0f));
                sweat->SetParent(&m_transform, qzRenderComponent::kSync_Position);
                AddComponent(sweat, true);
            }
            break;
        }
        case kStateGettingUp: Play("deathGetUp", 1); break;
        case kStateDown: EnterDown(previous); break;
        case kStateRecruited:
            Play("powerUpIntroCharge", -1);
            SetBossInput(false);
            break;
        case kStateTurned: EnterTurned(); break;
        default: break;  // 2, 3, 5 to 15, 21, 24 and 26 do nothing on entry
    }
}

// Ends the intro and closes the arena. The boss is put back on its home before the camera is asked
// for the bounds, so the room that gets locked is the home's room. The room's centre is kept
// because EnterTurned places the boss and the heroes around it after the defeat.
void ZubazBoss::EnterFightStart() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    SetBossInput(true);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, false, BossSpawn::kEveryRunFlag);
    zs::SetDialogueBit(kIntroSeenBit);
    FaceNearestPlayer(0.0f);
    SetPosition(m_homePosition);
    SetGravity(kGravity);
    RequestState(kStateRun);
    if (qzGameCamera* camera = m_env->m_camera) {
        const qzBox room = camera->GetBoundsAt(GetPosition(), true);
        camera->SetOverrideBounds(room);
        m_arenaCentre = room.m_centre;
    }
    env->SetScreenEdgeWalls(tqEnv::kWall_Left);
    // Mode 0 lets the first run go toward the hero faced above; with mode 1 the run's entry would
    // turn the boss away.
    m_runMode = 0;
    m_jumpMode = kJumpBack;
}

// Turns the grab into a pendulum around m_pivot. The body loses gravity, speed and collision, so
// from here its movement comes from UpdateSwing, which works from the angle, direction and speed
// set here.
void ZubazBoss::EnterSwing() {
    Play("whipSwingForward", -1);
    // Stops the sequence from advancing by itself while the swing is under way.
    m_pAnim->m_speed = 0.0f;
    SetGravity(0.0f);
    SetVelocity(0.0f, 0.0f);
    SetFilter(0, 0);
    qzVec3 d = GetPosition() - m_pivot;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // The test avoids dividing by zero when the boss is exactly on the pivot; the angle is then
    // atan2(0, 0), which is 0.
    if (length > 0.0f) d = qzVec3(d.x / length, d.y / length, 0.0f);
    // With x passed before y, the angle is measured from straight up. Hanging straight below the
    // pivot, d is (0, -1) and the angle is pi; level with it on the right, d is (1, 0) and the
    // angle is pi / 2.
    m_swingAngle = std::atan2(d.x, d.y);
    m_swingDir = ApplyFacing(-1.0f);
    m_swingSpeed = ApplyFacing(-0.03f);
    m_swingCount = 0;
    m_whip->m_anchor = m_pivot;
    m_whip->Request(ZubazWhip::kStateShown);
    // Counts swings across states. kStateSnapRise reads it to choose between the drop and another
    // grab, and clears it when it grabs again.
    ++m_grabCount;
    // Takes the first step at once, so the pose and place fit the pendulum in the entry frame. It
    // has to stay last, after the angle, speed and anchor are set.
    UpdateSwing();
}

// Starts the death flight. Ignoring hits and clearing the attack mask keep the body from being
// struck again or hurting a hero on the way down. m_bossDefeated stays at 1 until EnterDown clears
// it.
void ZubazBoss::EnterDying() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    SpawnEssence();
    Play("death", -1);
    m_dialogueStarted = false;
    m_combat.m_bIgnoreHits = 1;
    m_combat.ClearAttackMask();
    env->m_bossDefeated = 1;
    m_deathFlash.Start(true);
    Sound(103);
    qzVec3 camera;
    // With the camera at x 10 and the boss at 14, it faces right and flies left at 18, so the body
    // comes down inside the view. The sideways speed must not be zero: UpdateDefeat takes a
    // nonzero x speed as the sign that the body has not landed yet.
    GetCameraPosition(camera);
    // Toward the camera's centre, facing away from it.
    if (camera.x < GetPosition().x) {
        FaceRight();
        SetVelocity(-18.0f, 26.0f);
    } else {
        FaceLeft();
        SetVelocity(18.0f, 26.0f);
    }
    m_flashTimer = 0.0f;
    SetGravity(kGravity);
}

// Reached from the crying for most heroes and from the getting up for the alchemist. The others
// leave at the early return with the crying sequence still shown; for the alchemist the boss
// stands with its back to the hero and can be talked to.
void ZubazBoss::EnterDown(int32_t previous) {
    static_cast<tqEnv*>(m_env)->m_bossDefeated = 0;
    if (previous == kStateCrying) m_pAnim->m_localOffset.z = 2.5f;
    if (m_playerType != zs::kAlchemist) return;
    Play("idle", -1);
    FaceNearestPlayer(0.0f);
    FlipFacing();
    // The talk component is made once and kept, so entering this state again only sets its line
    // anew.
    if (!m_talk) {
        m_talk = new NPCTalkComponent();
        m_talk->Setup(nullptr, this, nullptr);
        m_talk->m_animOffsetY = m_pAnim->m_localOffset.y;
        m_talk->m_interactHalfWidth = 4.8f;
        AddComponent(m_talk, true);
    }
    m_talk->SetOverrideKey(kTalkLine, 1);
}

// Runs in the middle of the screen transition, when the boss takes on its recruited look. The bank
// is changed before Play so that "idle" comes from the new one.
void ZubazBoss::EnterTurned() {
    if (m_pAnim) m_pAnim->SetAnb(kRecruitedBank);
    Play("idle", -1);
    m_dialogueStarted = false;
    const float y = GetPosition().y;
    // Boss and heroes are set 2 units either side of the arena's centre: with a centre of 50 the
    // boss stands at 52 facing left and the heroes at 48 facing right. The heroes take the first
    // hero's height, or the boss's if there is no first hero.
    SetPosition(qzVec3(m_arenaCentre.x + 2.0f, y, 0.0f));
    FaceLeft();
    const Player* first = PlayerUtil::GetPlayerActive(0);
    PlayerUtil::TeleportAllPlayers(qzVec3(m_arenaCentre.x - 2.0f, first ? first->GetPosition().y : y, 0.0f), 1.5f, 0);
    PlayerUtil::FaceAllPlayersRight();
    zs::SetDialogueBit(kCameoSeenBit);
}

void ZubazBoss::OnStateExit() {
    // The machine already holds the state entered; the previous state is the one being left.
    const int32_t state = m_stateMachine.GetPreviousState();
    const int32_t next = GetState();
    // Going from the grab to the swing changes nothing here. Any other way out, such as the snap,
    // a stun or death, must give back gravity and collision, or the boss would float through the
    // stage.
    if ((state == kStateWhipGrab || state == kStateSwing) && next != kStateWhipGrab && next != kStateSwing) {
        SetGravity(kGravity);
        // This mask is kMask with bit 0x2 added, so the filter after a swing is not the same as
        // the one before it.
        SetFilter(kCategory, kSwingEndMask);
        m_whip->m_anchor = qzVec3();
        m_whip->Request(ZubazWhip::kStateHidden);
        // Updates the whip by hand, so the hide request is dealt with during this exit.
        m_whip->Update(m_frameDt);
    }
    // Done on exit so the flashing light also ends if the power-up is interrupted. Without a stage
    // environment the light is left alone.
    if (state == kStatePowerUp && tqWorld::TryGetEnv()) ControllerLight::SetDefault(kPowerUpDefaultLight);
    // The burst's slow motion never outlives it.
    if (state == kStateBurstIn) static_cast<tqEnv*>(m_env)->m_timeScale = 1.0f;
}

// ---- Each frame ----

void ZubazBoss::OnStateUpdate() {
    // Picks the handler by state number: 16 to 26 cameo, 27 to 30 intro, 4 and 31 to 36 defeat, 37
    // to 46 fight. The rest belong to Enemy, so a new state needs a number inside the right range
    // to be handled here.
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    if (!m_combat.GetStateFlag()) UpdateLightning();
    UpdateChromaFade();
    if (state >= kStateHidden && state <= kStateHandOver) UpdateCameo(state, t);
    else if (state >= kStateWaiting && state <= kStateFightStart) UpdateIntro(state, t);
    else if (state == kStateDying || (state >= kStateDefeatLine && state <= kStateTurned)) UpdateDefeat(state, t);
    else if (state >= kStateIdle && state <= kStatePowerUp) UpdateFight(state, t);
    else {
        Enemy::OnStateUpdate();
        // Sent to 1 by a stun, the boss goes back to its cycle once its timer has run out.
        if (state == kStateRecover) {
            m_actionTimer -= m_frameDt;
            if (m_actionTimer <= 0.0f) Request(kStateIdle);
        }
    }
}

// Runs the mirror scene as a chain of states, each asking for the next when its time, animation or
// line is over. HasStateTimeCrossed is true in the single frame that passes the given time, which
// makes it fit for starting lines and sounds once.
void ZubazBoss::UpdateCameo(int32_t state, float t) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const qzStateMachine& sm = m_stateMachine;
    switch (state) {
        case kStateHidden:
            if (t > 0.1f) Request(kStateBurstIn);
            break;
        case kStateBurstIn:
            // 0.8 times 0.15 is 0.12 in state time, which is 0.8 seconds for the player if the
            // state clock is slowed with the stage.
            if (t > 0.8f * zs::kCameoTimeScale) env->m_timeScale = 1.0f;
            SetBossInput(false);
            if (OnGround()) Request(kStateWindowLanding);
            break;
        case kStateWindowLanding:
            if (sm.HasStateTimeCrossed(0.2f)) SetVelocity(0.0f, Velocity().y);
            if (AnimEnded()) {
                SetVelocity(0.0f, Velocity().y);
                Request(kStatePose);
            }
            break;
        case kStatePose:
            // Three poses, each with a turn and a crack of the whip. Testing them before AnimEnded
            // keeps a pose that starts in this frame from being replaced at once; the sparkle
            // waits for the third.
            if (sm.HasStateTimeCrossed(0.6f) || sm.HasStateTimeCrossed(1.0f) || sm.HasStateTimeCrossed(1.4f)) {
                FlipFacing();
                Play("poseIntro", 1);
                Sound(92);
            } else if (AnimEnded()) {
                Play("pose", -1);
                if (t > 1.4f) Debris::SpawnSparkleCross(m_env, GetPosition(), 0.0f, 0.0f, nullptr, false);
            }
            if (sm.HasStateTimeCrossed(2.2f)) Request(kStateFirstLine);
            break;
        case kStateFirstLine:
            if (sm.HasStateTimeCrossed(0.1f)) StartLine(kCameoLines[0]);
            // LineDone also holds before a line has begun, so without the time test the state
            // would end in its first frame with nothing said. The later speaking states use the
            // same guard.
            if (LineDone() && t > 0.1f) Request(kStateWhipShow);
            break;
        case kStateWhipShow:
            if (sm.HasStateTimeCrossed(0.5f)) {
                StartLine(kCameoLines[1]);
                Play("whipAttack", 2);
                Sound(92);
            }
            if (sm.HasStateTimeCrossed(1.3f)) Sound(92);
            if (AnimEnded()) Play("whipIdle", -1);
            if (LineDone() && t > 0.5f) Request(kStateDowncast);
            break;
        case kStateDowncast: {
            if (AnimEnded()) Play("whipIdle", -1);
            // The dialogue itself signals the change to the sad pose. Passing false for restart
            // keeps the sequence running instead of starting it over every frame.
            if (DialogueManager::Get().IsRunning("down")) Play("sad", -1, false);
            if (!LineDone()) break;
            // Lines 3 and 4 start only while no line runs: a long line 3 holds line 4 back.
            const float before = m_introTimer;
            m_introTimer += m_frameDt;
            // Comparing the timer before and after the step starts a line once. Going from 0.39 to
            // 0.41 starts the third line; the timer then stands at 0.41 until that line is over
            // and goes on to 0.8 for the fourth.
            if (before < 0.4f && m_introTimer >= 0.4f) StartLine(kCameoLines[2]);
            else if (before < 0.8f && m_introTimer >= 0.8f) StartLine(kCameoLines[3]);
            if (m_introTimer >= 1.2f) Request(kStateSadLine);
            break;
        }
        case kStateSadLine:
            if (sm.HasStateTimeCrossed(0.15f)) StartLine(kCameoLines[4]);
            if (LineDone() && t > 0.15f) Request(kStateReady);
            break;
        case kStateReady:
            Play("idle", -1, false);
            // Holds the idle for 0.2 seconds before the leap. Without an animation bank there is
            // no sequence to wait for, so the leap follows at once.
            if ((!m_pAnim->GetBank() || Showing("idle")) && (!m_pAnim->GetBank() || m_pAnim->GetSequenceTime() > 0.2f)) {
                Request(kStateLeapAway);
            }
            break;
        case kStateLeapAway:
            // Waits until the boss is out of view by a margin of 12.8; without a camera it goes
            // straight on.
            if (!m_env->m_camera || !m_env->m_camera->IsPointInView(GetPosition(), 12.8f)) Request(kStateHandOver);
            break;
        case kStateHandOver: {
            MirrorAcolyteNPC* acolyte = MirrorAcolyteNPC::Find(env);
            if (sm.HasStateTimeCrossed(0.5f)) {
                if (acolyte) PlayerUtil::TurnAllPlayersToward(acolyte);
                StartLine(kCameoLines[5]);
            }
            if (LineDone() && t > 0.5f) {
                if (acolyte) acolyte->EndCameo();
                // The acolyte is released before the boss is marked dead, since nothing else here
                // would end its part in the cameo.
                m_flags |= kEntityFlag_Dead;
            }
            break;
        }
        default: break;
    }
}

// Leads from the wait to the fight: the spawn box reaches the home, the heroes are walked into
// place, the line plays, the music and boss bar appear, and the fight starts.
void ZubazBoss::UpdateIntro(int32_t state, float t) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateWaiting: {
            const qzSpawnManager* spawns = env->m_pSpawnManager;
            // Tests the home and not the boss's own position, which is 7 units higher while it
            // waits.
            if (spawns && spawns->GetSpawnBox().ContainsPoint(m_homePosition)) Request(kStateCharge);
            break;
        }
        case kStateCharge:
            if (t < 0.7f) PlayerUtil::WalkAllPlayersToX(true, BossSpawn::kIntroWalk);
            else PlayerUtil::ClearAllPlayersForcedInput();
            // The flag lets this run once. With m_skipIntro set no line is started and the music
            // state follows directly.
            if (t > 1.0f && !m_dialogueStarted) {
                m_dialogueStarted = true;
                if (m_skipIntro) {
                    PlayerUtil::ClearAllPlayersForcedInput();
                    Request(kStateFightMusic);
                    break;
                }
                StartLine(kIntroLine);
            }
            // As soon as the line is running the boss drops its charge pose and turns to the
            // nearest hero. Checking the sequence shown makes this happen once.
            if (!LineDone() && Showing("powerUpIntroCharge")) {
                FaceNearestPlayer(0.0f);
                Play("idle", -1);
            }
            if (m_dialogueStarted && LineDone()) {
                PlayerUtil::ClearAllPlayersForcedInput();
                Request(kStateFightMusic);
            }
            break;
        case kStateFightMusic:
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (t > 2.4f) Request(kStateFightStart);
            break;
        default: break;
    }
}

// Moves the boss at 7 units a second and decides when the run ends. Mode 0 closes in and ends in a
// hop; mode 1 runs away and looks for a whip jump. A wall on the side it faces turns it round in
// both modes.
void ZubazBoss::UpdateRun(float t) {
    const float dt = m_frameDt;
    if (m_pBody && m_pBody->IsTouchingSide(IsFacingLeft())) FlipFacing();
    if (TryDodge()) {
        // The dodge's request stands; the run still moves this frame.
    }
    m_actionTimer -= dt;
    if (m_runMode == 0) {
        const float dx = std::fabs(NearestPlayerDx());
        if ((t >= 0.8f && dx <= 9.6f) || m_actionTimer <= 0.0f) {
            // After 0.8 seconds a hero at 9.0 causes a hop back and one at 9.4 a hop forward. When
            // the timer runs out with the hero at 15, the hop is forward too. Without a hero the
            // distance is 0, which gives a hop back.
            m_jumpMode = dx <= 9.2f ? kJumpBack : kJumpForward;
            Request(kStateJump);
        }
    } else {
        TryWhipJump();
    }
    AddExtraX(ApplyFacing(7.0f));
    TryPowerUp();
}

void ZubazBoss::UpdateFight(int32_t state, float t) {
    const float dt = m_frameDt;
    const qzStateMachine& sm = m_stateMachine;
    // Sideways movement for the jump and fall states. Back goes against the facing, forward and
    // dodge go with it, and the whip jump rises straight.
    auto hop = [&] {
        if (m_jumpMode == kJumpBack) AddExtraX(ApplyFacing(-7.0f));
        else if (m_jumpMode != kJumpWhip) AddExtraX(ApplyFacing(7.0f));
    };
    switch (state) {
        case kStateIdle:
            m_actionTimer -= dt;
            // The strike can come from 0.533 seconds on, just before the shortest idle of 0.6, so
            // a hero within 12.8 is lashed and a distant one makes the boss run when the timer
            // ends.
            if (t >= 0.5333333f && std::fabs(NearestPlayerDx()) <= 12.8f) {
                // Switches between 0 and 1, so runs toward the hero and runs away from it take
                // turns. The landings below switch it in the same way.
                m_runMode ^= 1;
                FaceNearestPlayer(0.0f);
                Request(kStateWhipStrike);
            } else if (m_actionTimer <= 0.0f) {
                m_runMode ^= 1;
                Request(kStateRun);
            }
            TryPowerUp();
            break;
        case kStateRun: UpdateRun(t); break;
        case kStateWhipStrike: {
            TryPowerUp();
            // Asks about the frame the animation will reach after this step, so the hit matches
            // what is about to be drawn. Without a bank the whip stays inactive and the body hit
            // remains armed.
            const bool active = m_pAnim->GetBank() && m_pAnim->GetPropertyBool("active", int32_t(m_pAnim->PredictFrame(dt)));
            if (active != m_whipActive) {
                m_whipActive = active;
                Arm(active ? kWhipHit : kBodyHit);
            }
            if (sm.HasStateTimeCrossed(0.083333f)) Sound(312);
            if (AnimEnded()) Request(kStateRun);
            break;
        }
        case kStateJump: {
            hop();
            const float vy = Velocity().y;
            // After the boost the rise loses 96 a second. A whip jump falls from 36 to 4 in about
            // 0.33 seconds and grabs just before its peak; the other jumps take about 0.46 seconds
            // to reach -8 and turn into a fall.
            if (t <= m_boostTime) {
                SetVelocity(Velocity().x, 36.0f);
            } else if (m_jumpMode == kJumpWhip && vy <= 4.0f) {
                Request(kStateWhipGrab);
            } else if (m_jumpMode != kJumpWhip && vy <= -8.0f) {
                Request(kStateFall);
            }
            // Covers a jump that comes down on ground before its own speed limit is reached. The
            // speed test keeps the take-off frame, still touching the ground, from counting as a
            // landing.
            if (Velocity().y <= 0.0f && OnGround()) Request(kStateRun);
            break;
        }
        case kStateFall:
            hop();
            if (OnGround()) {
                // Faces the hero before the next action. Within 17.6 the boss strikes; farther
                // off, a hop back leads to a rest and the other jumps to a run.
                FaceNearestPlayer(0.0f);
                m_runMode ^= 1;
                if (std::fabs(NearestPlayerDx()) <= 17.6f) Request(kStateWhipStrike);
                else if (m_jumpMode != kJumpBack) Request(kStateRun);
                else Request(kStateIdle);
            }
            break;
        case kStateWhipGrab:
            if (AnimEnded()) Request(kStateSwing);
            break;
        case kStateSwing: UpdateSwing(); break;
        case kStateSnapRise: {
            const float vy = Velocity().y;
            // After the third swing the boss grabs again instead of dropping, and the count starts
            // over. It does so at -7, a little past the peak of the rise.
            if (m_grabCount >= 3) {
                if (vy <= -7.0f) {
                    m_grabCount = 0;
                    Request(kStateWhipGrab);
                }
            } else if (vy <= -2.0f && NearestPlayerDx() <= 16.0f) {
                Request(kStateDropAttack);
            } else if (vy <= -12.0f) {
                Request(kStateFall);
            }
            break;
        }
        case kStateDropAttack:
            // Set every frame so that gravity cannot speed the drop up beyond 42.
            SetVelocity(Velocity().x, -42.0f);
            // "dropLand" marks the second half of the attack. The landing branch below starts that
            // sequence, so the shake, sound and bolts come once per drop.
            if (Showing("dropLand")) {
                TryPowerUp();
                if (AnimEnded()) {
                    m_runMode ^= 1;
                    FaceNearestPlayer(0.0f);
                    Request(kStateRun);
                }
            } else if (OnGround()) {
                Play("dropLand", 1);
                Shake(7.0f, 0.8f);
                Sound(246);
                PlayerUtil::ClearAllPlayersHitFlags();
                SpawnGroundBolts(false);
            }
            break;
        case kStatePowerUp: UpdatePowerUp(t); break;
        default: break;
    }
}

// Three sequences in a row share this one state: the charge, the transition and the powered idle.
// The state time keeps running through all of them, so the times used below count from the start
// of the power-up and not from the sequence shown.
void ZubazBoss::UpdatePowerUp(float t) {
    const float dt = m_frameDt;
    if (Showing("powerUpIntroCharge")) {
        if (AnimEnded()) {
            // The shaking leaves the drawing a quarter unit to one side, so it is centred again
            // before the next sequence.
            m_pAnim->m_localOffset.x = 0.0f;
            Play("powerUpTransition", 1);
        } else if (t >= 0.1833333f) {
            m_pAnim->m_localOffset.x = m_pAnim->m_localOffset.x > 0.0f ? -0.25f : 0.25f;
        }
        return;
    }
    if (Showing("powerUpTransition")) {
        if (!AnimEnded()) return;
        Play("powerUpIdle", 12);
        Shake(7.0f, 0.8f);
        m_lightningTimer = 0.0001f;
        Sound(410);
        m_palettePulse.m_enabled = true;
        SetLayerSwaps(1);
        return;
    }
    if (!Showing("powerUpIdle")) return;
    // Six volleys a sixth of a second apart, from 0.8 to about 1.63 seconds of state time. A time
    // that passes while an earlier sequence is still shown gives no volley.
    for (int32_t i = 0; i < 6; ++i) {
        if (m_stateMachine.HasStateTimeCrossed(0.8f + float(i) / 6.0f)) SpawnGroundBolts(true);
    }
    if (AnimEnded()) {
        Sound(409);
        FaceNearestPlayer(0.0f);
        Request(kStateRun);
        return;
    }
    // Until 0.8 seconds the flash is held on the last colour with almost no time left. The first
    // frame after that uses the step up and moves on to colour 0, which starts the cycle.
    if (t <= 0.8f) {
        m_flashStep = 0.001f;
        m_flashPhase = 2;
    } else {
        m_flashStep -= dt;
    }
    if (m_flashStep <= 0.0f) {
        m_flashPhase = uint8_t((m_flashPhase + 1) % 3);
        // One setting of the screen effects doubles the time per colour, from 0.1 to 0.2 seconds,
        // for a slower flash.
        m_flashStep = SaveData::GetGlobalBlock().uScreenEffectType == 1 ? 0.2f : 0.1f;
        ControllerLight::SetAll(kPowerColours[m_flashPhase]);
    }
    if (const qzGameCamera* camera = m_env->m_camera) {
        const qzBox view = camera->GetViewRect();
        qzBox box;
        box.m_centre = qzVec3(view.m_centre.x, view.m_centre.y, GetPosition().z + 4.0f);
        // One unit larger than the view on every side, so no edge of the screen is left uncovered.
        box.m_halfExtents = qzVec3(view.m_halfExtents.x + 1.0f, view.m_halfExtents.y + 1.0f, 0.0f);
        m_screenFlash->DrawBox(box, kPowerColours[m_flashPhase], true);
    }
}

// Takes the defeat from the fall to the end of the stage. The alchemist's path goes through
// getting up, talk, recruitment and the turned boss; the other heroes' path goes through the
// crying and the gems. In kStateDown and kStateTurned a hero moving off centre asks for the stage
// to be completed.
void ZubazBoss::UpdateDefeat(int32_t state, float t) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const qzStateMachine& sm = m_stateMachine;
    const bool alchemist = m_playerType == zs::kAlchemist;
    auto landingSound = [&] {
        // Called every frame while the body lies on the ground, so the IsPlaying test keeps the
        // sound from starting over.
        if (!(m_pBody && m_pBody->HasFlag(zs::kSteadyContact)) && !m_sound.IsPlaying(200)) Sound(200);
    };
    switch (state) {
        case kStateDying:
            // Zeroing the speed here also makes this test fail from the next frame on, so the
            // landing and ReleaseEssence happen once.
            if (OnGround() && Velocity().y <= 0.0f && Velocity().x != 0.0f) {
                SetVelocity(0.0f, 0.0f);
                Play("deathLand", 1);
                ReleaseEssence();
                landingSound();
            }
            if (HasDeathDelayElapsed(-1)) Request(kStateDefeatLine);
            break;
        case kStateDefeatLine:
            if (OnGround()) {
                SetVelocity(0.0f, 0.0f);
                if (!Showing("deathLand")) Play("deathLand", 1);
                landingSound();
            }
            // For 7 seconds the heroes' victory is asked for each frame; after that the call is
            // repeated only as long as it has not succeeded.
            if (t < 7.0f || !m_victoryReady) {
                m_victoryReady = PlayerUtil::StartAllPlayersVictory(this);
                if (t < 7.0f) break;
            }
            if (env->m_mode == 3) {
                // No line in this mode: the ending goes on without it, or the stage could never end.
                Request(alchemist ? kStateGettingUp : kStateCrying);
                break;
            }
            if (!m_victoryReady) break;
            if (PlayerUtil::AreAllPlayersVictoryDone(0.0f)) {
                // The flag starts the defeat line once, when all heroes have finished their
                // victory. Until then they celebrate.
                if (!m_dialogueStarted) {
                    PlayerUtil::EndAllPlayersVictoryOnGround();
                    SetBossInput(false);
                    m_dialogueStarted = true;
                    StartLine(kDefeatLine);
                }
            } else if (!m_dialogueStarted) {
                PlayerUtil::StartAllPlayersCelebrate(false);
            }
            // Moves on when the line is running, not when it is over, so the boss cries or gets up
            // while it speaks.
            if (m_dialogueStarted && !LineDone()) Request(alchemist ? kStateGettingUp : kStateCrying);
            break;
        case kStateCrying:
            if (t > 1.0f && LineDone()) {
                SetBossInput(true);
                Request(kStateDown);
            }
            break;
        case kStateGettingUp:
            if (AnimEnded()) Request(kStateDown);
            break;
        case kStateDown:
            // Gems fall while the rate timer is running; when it ends the crying returns to normal
            // speed.
            if (sm.GetPreviousState() == kStateCrying && m_rateTimer > 0.0f) {
                const float dt = m_frameDt;
                m_rateTimer -= dt;
                if (m_rateTimer <= 0.0f) m_pAnim->m_speed = 1.0f;
                if (m_gemDrops > 0 && m_gemTimer >= 0.0f) {
                    m_gemTimer -= dt;
                    if (m_gemTimer < 0.0f) {
                        // The drops left run from 8 to 0 and choose the side: 7 is odd and goes to
                        // -1, 6 is even and goes to 1. With 0.2 seconds between drops and a value
                        // of 5 each, the boss gives 40 at most.
                        --m_gemDrops;
                        const float side = m_gemDrops % 2 == 1 ? -1.0f : 1.0f;
                        SpawnRandomGemsForValue(5, m_env, GetPosition() + qzVec3(ApplyFacing(0.8f) + 0.5f * side, -0.4f, 0.0f), side, 4, 1.0f);
                        m_gemTimer = 0.2f;
                    }
                }
            } else if (alchemist && m_talk) {
                if (!m_talk->m_talking && DialogueManager::Get().IsRunning("Recruit")) Request(kStateRecruited);
                else if (LineDone()) SetBossInput(true);
            }
            if (PlayerUtil::IsAnyPlayerOffCentre()) env->m_bStageCompleteRequest = true;
            break;
        case kStateRecruited: {
            if (sm.HasStateTimeCrossed(1.7f)) AddComponent(new TwoStepTransition(), true);
            // Null until the component is added at 1.7 seconds. Waiting for its step 1 puts the
            // bank change and the teleport in EnterTurned between the two halves of the
            // transition.
            auto* transition = FindComponent<TwoStepTransition>();
            if (t > 2.0f && transition && transition->m_step == 1) Request(kStateTurned);
            break;
        }
        case kStateTurned:
            if (sm.HasStateTimeCrossed(1.6f) || sm.HasStateTimeCrossed(2.0f) || sm.HasStateTimeCrossed(2.4f)) {
                FlipFacing();
                Play("poseIntro", 1);
                Sound(92);
            } else if (AnimEnded()) {
                Play("pose", -1);
                if (t > 2.4f) Debris::SpawnSparkleCross(m_env, GetPosition(), 0.0f, 0.0f, nullptr, false);
            }
            if (!m_dialogueStarted) {
                if (sm.HasStateTimeCrossed(3.0f)) {
                    m_dialogueStarted = true;
                    StartLine(kTurnedLine);
                    // Talking to the boss afterwards gives the turned line in place of the
                    // recruiting one.
                    if (m_talk) m_talk->SetOverrideKey(kTurnedLine, 1);
                }
            } else if (!sm.HasStateTimeCrossed(3.0f) && LineDone()) {
                Play("idle", -1, false);
                // The three pose turns leave the boss facing right, so it is turned back toward
                // the heroes on its left.
                FaceLeft();
                SetBossInput(true);
                if (PlayerUtil::IsAnyPlayerOffCentre()) env->m_bStageCompleteRequest = true;
            }
            break;
        default: break;
    }
}
