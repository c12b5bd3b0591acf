// The reaper boss's states: intro, flight, throws and teleports, swoop, summon and detonation, death, and the
// round-table look.
#include <algorithm>
#include <cmath>

#include "bosses/BossRoundTable.h"
#include "bosses/BossSpawn.h"
#include "bosses/VorozerOstrelBoss.h"
#include "bosses/VorozerOstrelScythe.h"
#include "enemies/SkeletonEnemy.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "media/DialogueManager.h"
#include "objects/LightningArea.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "qzAnbSpriteSet.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"

namespace reaper_states {
constexpr int32_t kMusic = 48;
constexpr int32_t kSoundSwing = 393, kSoundSwoop = 394, kSoundDetonate = 395, kSoundDie = 396, kSoundSummon = 397,
                  kSoundLand = 398, kSoundTeleportIn = 399, kSoundCatch = 400, kSoundSpin = 401,
                  kSoundTeleportOut = 402, kSoundIntro = 410, kSoundFlung = 245, kSoundFallBack = 193;
constexpr float kTop = 4.8f, kLow = 3.2f;  // above the camera's centre
constexpr float kSteer = 5.0f;
// The boost scales with the hurt timer: a timer of 1/3 s flies him at 16 + 20 = 36, one of 1/6 s
// at 26, and it fades back to 16 as the timer runs out.
constexpr float kFlySpeed = 16.0f, kHurtBoost = 20.0f, kHurtFlashTime = 1.0f / 3.0f, kRiseSpeed = 9.0f;
constexpr float kEdgeMargin = 5.0f;
constexpr float kCountedTurnAfter = 2.0f;
constexpr float kLineUpSpeed = 9.0f, kLineUpTolerance = 0.1f;
constexpr float kSummonStep = 0.5f;
constexpr float kAlchemistShift = 1.6f;
constexpr int32_t kMaxDetonated = 12;
constexpr float kDetonateDelay = 0.25f, kDetonateStep = 0.3f;
constexpr float kShake = 7.0f, kShakeTime = 1.5f, kFlashTime = 8.0f;
constexpr float kDeathLow = 6.4f;
// The two masks differ in bit 0x2 alone: it is left out while he falls from his death throw and is
// present when UpdateDeath gives him his collisions back.
constexpr uint32_t kFallMask = 0x82c5, kLandMask = 0x82c7;
constexpr float kDeathGravity = -64.0f, kDefeatedGravity = -16.0f;
constexpr float kFlungGravity = -64.0f;
constexpr float kEatingDepth = 1.8f;
constexpr float kTalkHalfWidth = 2.5f;

// A throw pattern: radii (x mirrored by facing), start and end angle in degrees, turn rate and the pause, if any.
struct ThrowRow {
    float rx, ry, start, end, rate;
    bool pauses;
    // Read for pausing rows only. It goes into the scythe's hold timer, while the length of the
    // pause itself is kPause for each of them.
    float hold;
};
// The row number is m_throwPattern, and UpdateThrow's teleport offsets and UpdateCatch's
// follow-ups switch on the same numbers, so moving a row means changing both. Rows 0 and 1, and
// rows 2 and 3, share their x radius and have opposite or near opposite vertical roles.
constexpr ThrowRow kThrows[6] = {{41.0f, 8.25f, 90.0f, 360.0f, 1.25f, false, 0.0f},
                                 {41.0f, -8.25f, 90.0f, 270.0f, 1.25f, false, 0.0f},
                                 {32.0f, 24.0f, 90.0f, 0.0f, -3.5f, true, 5.0f},
                                 {32.0f, -24.0f, 90.0f, 0.0f, -3.5f, true, 5.0f},
                                 {19.0f, 18.75f, 170.0f, 0.0f, -1.25f, false, 0.0f},
                                 {32.0f, 25.0f, 90.0f, 360.0f, 4.0f, true, 0.75f}};
constexpr float kPause = 0.75f;
}  // namespace reaper_states
namespace rs2 = reaper_states;

namespace {
// Moves by at most one step and clamps at the target, so a long frame cannot overshoot. The step
// must not be negative.
float ReaperApproach(float value, float target, float step) {
    if (value < target) return std::min(value + step, target);
    return std::max(value - step, target);
}
}  // namespace

// Bobs him between two heights that follow the camera. Crossing one flips the wanted direction,
// and the real one follows at 5 per second. Passing the low line at -1 in flight, he needs 0.2 s
// to stop sinking and so dips about 0.9 below it. A wanted direction of zero would flip nothing,
// which is why the flight code keeps it nonzero.
void VorozerOstrelBoss::SteerFlight() {
    const float y = GetPosition().y;
    const float top = CameraY() + rs2::kTop, low = CameraY() + rs2::kLow;
    if (m_targetDirection.y < 0.0f && y <= low) m_targetDirection.y = 1.0f;
    else if (m_targetDirection.y > 0.0f && y >= top) m_targetDirection.y = -1.0f;
    m_flyDirection.y = ReaperApproach(m_flyDirection.y, m_targetDirection.y, rs2::kSteer * m_frameDt);
}

// ---- Intro and fight start ----

void VorozerOstrelBoss::UpdateIntro(float t) {
    // Runs on each update of the intro. The animation chain goes summonOpen, summonClosed,
    // summonOutro, idle; the spoken line waits for that last idle, and the end of the line leads
    // on to the health bar.
    PlayerUtil::WalkAllPlayersToX(true, BossSpawn::kIntroWalk);
    DialogueManager& dialogue = DialogueManager::Get();
    // The state also begins in "idle", before summonOpen replaces it at 0.7 s. Waiting past 1 s
    // keeps that first idle from starting the dialogue early.
    if (t > 1.0f && !m_introStarted && Is("idle")) {
        m_introStarted = true;
        if (m_skipIntro) {
            // With m_lineStarted still false, the check at the end of this method passes in the
            // same update, so a skipped intro also frees the players from their forced walk.
            Request(kStateHealthBar);
        } else if (dialogue.InitIfNeeded() && dialogue.HasLine(kIntroLine, true)) {
            m_lineStarted = dialogue.Start(kIntroLine, true);
        } else {
            LogLevelNode(m_spawnPoint, "VorozerOstrelBoss: no dialogue line \"%s\"", kIntroLine);
        }
    }
    if (m_stateMachine.HasStateTimeCrossed(0.6f)) {
        Sound(rs2::kSoundIntro);
        SetLightningStorm(true);
    }
    if (m_stateMachine.HasStateTimeCrossed(0.7f)) {
        m_pAnim->SetVisible(true);
        Play("summonOpen", 3);
    }
    if (m_pAnim->GetBank() && Ended()) {
        if (m_pAnim->IsSequence("summonOpen")) {
            Play("summonClosed", 5);
        } else if (m_pAnim->IsSequence("summonClosed")) {
            SetLightningStorm(false);
            Play("summonOutro", 1);
        } else if (m_pAnim->IsSequence("summonOutro")) {
            Play("idle", -1);
        }
    }
    // A missing line lets the intro go on as a finished one.
    if (m_introStarted && (!m_lineStarted || dialogue.IsFinished())) {
        // The forced walk is renewed at the top of each update, so it has to be cleared after that
        // call, in the update that leaves the state.
        PlayerUtil::ClearAllPlayersForcedInput();
        Request(kStateHealthBar);
    }
}

// Does its work once on entry and requests the engage state itself; the update for this state is
// empty, so without that request the fight would stay here.
void VorozerOstrelBoss::EnterFightStart() {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    BossSpawn::RecordFightStart(kObjectType, m_spawnPoint, true, {{1, 0, 1, 1}});
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
    if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 1.0f;
    FaceNearestPlayer(0.0f);
    // The set rebuilds a shown image's texture when next drawn: the boss stays visible.
    if (qzAnbSpriteSet* set = m_pAnim->GetSpriteSet()) set->ReleaseTextures();
    m_combat.SetAttackMask(kEnemyAttackTeam);
    m_combat.SetDefenseMask(2);
    Request(kStateEngage);
    m_targetDirection = m_flyDirection = FacingVector(1.0f, 1.0f);
    // The downward start survives into EnterFlight, which aims him fully down because of its sign.
    // His first flight therefore heads for the low line before it climbs.
    m_flyDirection.y = -0.5f;
    if (qzGameCamera* camera = env->m_camera) {
        const qzBox room = camera->GetBoundsAt(GetPosition(), true);
        camera->SetOverrideBounds(room);
        camera->SetOverrideActive(true);
        // Set only when there is a camera, from the same room box that the camera is locked to for
        // the fight.
        m_roomCentre = room.m_centre;
    }
    if (!IsFrozen()) env->SetScreenEdgeWalls(0.0f, 0.0f, 500.0f, 0.0f, tqEnv::kWall_Left, 0);
}

// ---- Flight ----

void VorozerOstrelBoss::EnterFlight() {
    // Flight tests the signs of both components, so neither may be zero. The wanted vertical
    // direction is rebuilt here as a full 1 or -1 from the current sign, replacing whatever the
    // previous state stored: a heading of -0.5 becomes a target of -1.
    if (m_flyDirection.x == 0.0f) m_flyDirection = qzVec3(1.0f, 1.0f, 1.0f);
    if (m_flyDirection.y == 0.0f) m_flyDirection.y = -1.0f;
    m_targetDirection = m_flyDirection;
    m_targetDirection.y = m_flyDirection.y >= 0.0f ? 1.0f : -1.0f;
}

// Velocity is set from the heading before steering and edge turns change it, so a turn shows in
// the motion on the next update. The rest of the method picks the next attack from his height, the
// cooldown, his health and the counted turns.
void VorozerOstrelBoss::UpdateFlight(float t) {
    if (m_flyDirection.y == 0.0f) m_flyDirection.y = m_targetDirection.y = 1.0f;
    if (m_flyDirection.x == 0.0f) m_flyDirection.x = m_targetDirection.x = 1.0f;
    FaceNearestPlayer(0.0f);
    // He faces the nearest player whichever way he travels, so the sequence depends on whether
    // heading and facing agree.
    const bool forward = (m_flyDirection.x > 0.0f && IsFacingRight()) || (m_flyDirection.x < 0.0f && IsFacingLeft());
    Play(forward ? "flyForward" : "flyBackward", -1);
    // Among the states here, flight alone counts this down, so time spent throwing, swooping or
    // summoning does not shorten the wait.
    m_attackCooldown -= m_frameDt;
    const bool hurt = m_hurtTimer > 0.0f;
    const float speed = rs2::kFlySpeed + (hurt ? rs2::kHurtBoost * (m_hurtTimer / rs2::kHurtFlashTime) : 0.0f);
    SetVelocity(m_flyDirection.x * speed, m_flyDirection.y * rs2::kRiseSpeed);
    SteerFlight();

    const float x = GetPosition().x, y = GetPosition().y;
    const float edge = CameraWidth() * 0.5f - rs2::kEdgeMargin;
    bool counted = false;
    // The heading is tested along with the position, so once he has turned he is not turned again
    // while still beyond the edge. With a camera 40 wide he turns 15 from its centre. A turn in
    // the first 2 s of a flight reverses him but does not count towards a throw.
    if ((m_flyDirection.x > 0.0f && x >= CameraX() + edge) || (m_flyDirection.x < 0.0f && x <= CameraX() - edge)) {
        m_flyDirection.x = -m_flyDirection.x;
        counted = t > rs2::kCountedTurnAfter;
    }

    // These attacks start at the top of the bob. The last stand comes first: with 20 health it is
    // open at 6 or less, once per fight. Otherwise a spent cooldown summons if no skeleton is left
    // and detonates if there is one.
    if (y >= CameraY() + rs2::kTop) {
        if (HealthRatio() <= kLowHealth && !m_desperationDone && t > 1.5f && !hurt) {
            Request(kStateLastStand);
        } else if (t > 1.0f && m_attackCooldown <= 0.0f && !hurt) {
            SkeletonEnemy* skeletons[kMaxSkeletons];
            Request(CollectSkeletons(skeletons) == 0 ? kStateSummon : kStateDetonate);
        }
    }
    // Two counted turns each lead to a round of throws; after the second he swoops instead, as
    // soon as he is above the camera's centre and the nearest player is at least 12 away sideways.
    // The swoop resets the count, but m_totalTurns runs on.
    if (y >= CameraY() && m_edgeTurns >= 2) {
        qzVec3 toPlayer;
        VectorToNearestPlayer(toPlayer);
        if (std::fabs(toPlayer.x) >= kSwoopDistance) {
            Request(kStateSwoop);
            m_edgeTurns = 0;
        }
    } else if (m_edgeTurns < 2 && counted) {
        ++m_edgeTurns;
        ++m_totalTurns;
        m_throwCount = 0;
        Request(kStateLineUp);
    }
}

// ---- Throws ----

void VorozerOstrelBoss::UpdateLineUp() {
    const float target = CameraY() + rs2::kTop;
    const float dy = target - GetPosition().y;
    // At 60 frames a second he moves 0.15 per frame, less than the 0.2 height of the accepted
    // band, so he settles in it. A higher line-up speed needs a wider tolerance.
    if (std::fabs(dy) > rs2::kLineUpTolerance) {
        SetVelocity(0.0f, dy > 0.0f ? rs2::kLineUpSpeed : -rs2::kLineUpSpeed);
        return;
    }
    // m_totalTurns was raised before this state was requested, so it starts at 1: the first round
    // opens with pattern 3, the second with 0 or 3, the third with 5, and each third round after
    // that with 5 again.
    if (m_totalTurns % 3 == 0) {
        m_throwPattern = 5;
    } else if (m_firstThrow) {
        m_throwPattern = 3;
        m_firstThrow = false;
    } else {
        m_throwPattern = qzRandomInt() % 10 < 5 ? 0 : 3;
    }
    SetVelocity(0.0f, 0.0f);
    Request(kStateThrow);
}

// Needs a scythe and a pattern from 0 to 5, which indexes the table directly. The scythe is moved
// to the boss first so that its curve starts from his present position.
void VorozerOstrelBoss::LaunchScythe() {
    const rs2::ThrowRow& row = rs2::kThrows[m_throwPattern];
    m_pScythe->SetPosition(GetPosition());
    m_pScythe->Launch(FacingVector(row.rx, row.ry), row.start, row.end, row.rate);
    if (row.pauses) {
        m_pScythe->m_pauseLength = rs2::kPause;
        m_pScythe->m_pauseTimer = rs2::kPause;
        m_pScythe->m_holdTimer = row.hold;
    }
}

void VorozerOstrelBoss::UpdateThrow() {
    const bool throwing = Is("throw") && !Ended();
    // The flagged frame can stay up for several updates; the new-frame test launches the scythe
    // once rather than on each of them.
    if (throwing && m_pAnim->GetPropertyBool("throw_frame") && m_pAnim->IsNewFrame()) {
        Sound(rs2::kSoundSpin);
        SetVelocity(Velocity().x, 0.0f);
        LaunchScythe();
    }
    if (!Ended()) return;
    // A bank without the flagged frame still throws when the sequence ends.
    if (m_pScythe->PendingState() == VorozerOstrelScythe::kStateHeld) LaunchScythe();
    const qzVec3 at = GetPosition();
    // Offsets are taken from where he threw. A round starts near 4.8 above the camera's centre, so
    // with a still camera pattern 0 takes him to about -8 and its follow-up 1 back up to about 5;
    // pattern 3 goes to -8 on the far side and 2 returns to about 4. Pattern 5 sets no target
    // because he waits for the scythe in place.
    switch (m_throwPattern) {
        case 0: m_teleportTarget = at + qzVec3(0.0f, -12.8f, 0.0f); break;
        case 1: m_teleportTarget = at + qzVec3(0.0f, 13.0f, 0.0f); break;
        case 2: m_teleportTarget = at + FacingVector(32.0f, 12.0f); break;
        case 3: m_teleportTarget = at + FacingVector(32.0f, -12.8f); break;
        case 4: m_teleportTarget = at + FacingVector(30.4f, 0.0f); break;
        default: break;
    }
    Request(m_throwPattern == 5 ? kStateWaitScythe : kStateTeleport);
    if (!IsRequestPending()) Play("idleNoScythe", -1);
}

void VorozerOstrelBoss::UpdateCatch() {
    if (!Ended()) return;
    // The count is 1 after the first throw of a round and 2 after the second, so each round has
    // two throws. After the second he hovers, heading the way he faces and downward.
    if (m_throwCount != 1) {
        m_throwCount = 0;
        m_flyDirection = qzVec3(ApplyFacing(1.0f), -1.0f, m_flyDirection.z);
        m_targetDirection = m_flyDirection;
        Request(kStateHover);
        return;
    }
    // The second throw answers the first: 0 is followed by 1, 3 by 2 and 5 by 4. UpdateLineUp
    // opens with 0, 3 or 5, so the other cases are not reached from there.
    switch (m_throwPattern) {
        case 0: m_throwPattern = 1; break;
        case 3: m_throwPattern = 2; break;
        case 4: m_throwPattern = 5; break;
        case 5: m_throwPattern = 4; break;
        default: m_throwPattern = qzRandomInt() % 10 < 4 ? 3 : 0; break;
    }
    Request(kStateThrow);
}

void VorozerOstrelBoss::UpdateTeleport() {
    // Read before the sequence can change below. In the update where teleportOut ends he is put at
    // the scythe, and the next update with teleportIn moves him on to the target.
    const bool in = Is("teleportIn");
    if (in && m_pAnim->GetBank()) {
        SetPosition(m_teleportTarget);
        FaceTowardX(CameraX());
        // If the scythe is already within reach he catches it during the sequence; otherwise he
        // goes on to wait for it when the sequence ends.
        if (qzVec3Distance(m_pScythe->GetPosition(), GetPosition()) <= kCatchRange) Request(kStateCatch);
    }
    if (!Ended()) return;
    if (m_pAnim->GetBank() && m_pAnim->IsSequence("teleportOut")) {
        Sound(rs2::kSoundTeleportIn);
        Play("teleportIn", 1);
        SetPosition(m_pScythe->GetPosition());
    } else {
        SetPosition(m_teleportTarget);
        Request(kStateWaitScythe);
    }
}

// ---- Swoop, summon, detonation ----

void VorozerOstrelBoss::UpdateSwoop() {
    m_retargetTimer = 0.5f;
    if (!m_pAnim->GetBank()) {
        Request(kStateFly);
        return;
    }
    if (m_pAnim->IsSequence("attackIntro") && Ended()) {
        Sound(rs2::kSoundSwoop);
        Play("attackMove", -1);
        FaceNearestPlayer(0.0f);
    }
    if (m_pAnim->IsSequence("attackMove")) {
        qzVec3 dir;
        DirectionToNearestPlayer(dir);
        float vx = 0.0f, vy = 0.0f;
        // He keeps the facing he took when the dash began, so a player who gets behind him stops
        // his sideways motion instead of turning him. A tween value of 0 gives -15, a short pull
        // backward, and 1 gives 49 forward.
        if ((IsFacingLeft() && dir.x < 0.0f) || (IsFacingRight() && dir.x > 0.0f)) {
            vx = ApplyFacing(m_attackSpeedTween.m_value * 64.0f - 15.0f);
        }
        // He dives only towards a player below him and only until the drop tween reaches 1; the
        // factor on the direction grows from 30 at 0 towards 50.
        if (m_attackDropTween.m_value < 1.0f && dir.y < 0.0f) vy = dir.y * (m_attackDropTween.m_value * 20.0f + 30.0f);
        SetVelocity(vx, vy);
        qzVec3 toPlayer;
        VectorToNearestPlayer(toPlayer);
        // The 2 s limit ends the dash even if he never gets within 8 of a player. The swing's hit
        // is armed here and must be swapped back for the contact hit when "attack" ends.
        if (m_pAnim->GetSequenceTime() > 2.0f || std::fabs(toPlayer.x) < 8.0f) {
            Arm(kSwingHit);
            Play("attack", 1);
            Sound(rs2::kSoundSwing);
        }
        m_attackSpeedTween.Advance(m_frameDt);
        m_attackDropTween.Advance(m_frameDt);
    } else if (m_pAnim->IsSequence("attack")) {
        SetVelocity(0.0f, 0.0f);
        if (Ended()) {
            Arm(kContactHit);
            Play("attackRecovery", 1);
        }
    } else if (m_pAnim->IsSequence("attackRecovery") && Ended()) {
        // He leaves backward, away from the way he faces. EnterFlight turns the -0.5 into a
        // downward target, and SteerFlight flips it upward at once if he is already at or below
        // the low line.
        m_targetDirection = m_flyDirection = FacingVector(-1.0f, 1.0f);
        m_flyDirection.y = -0.5f;
        Request(kStateFly);
    }
}

void VorozerOstrelBoss::SummonSkeleton() {
    // The boss's own position is the fallback for a missing point. m_summonCount names the point,
    // so it must be raised after the name is built: the first call uses "skeleton_0", the third
    // "skeleton_2".
    qzVec3 at = GetPosition();
    char name[16];
    std::snprintf(name, sizeof(name), "skeleton_%i", int(m_summonCount));
    if (!static_cast<tqEnv*>(m_env)->m_pSpawnManager || !static_cast<tqEnv*>(m_env)->m_pSpawnManager->GetNamedPointPosition(name, at)) {
        LogLevelNode(m_spawnPoint, "VorozerOstrelBoss: no point \"%s\"; the skeleton rises at the boss", name);
    }
    if (m_playerType == 1) {
        if (m_summonCount < 2 && IsFrozen()) at.y -= rs2::kAlchemistShift;
        if (m_summonCount == 2 && !IsFrozen()) at.y += rs2::kAlchemistShift;
    }
    const float facing = (qzRandomInt() & 1) ? 1.0f : -1.0f;
    auto* skeleton = new SkeletonEnemy(static_cast<tqEnv*>(m_env), nullptr, at, qzVec3(facing, 1.0f, 1.0f), 1);
    // The type is set before the skeleton joins the root, since Detonate looks it up by this type.
    // It hangs from the root and not from the boss, so he has to dismiss it explicitly when he
    // dies.
    skeleton->m_objectType = kSkeletonType;
    qzEntity::AddChild(m_env->GetRootEntity(), skeleton);
    ++m_summonCount;
    m_summonTimer = rs2::kSummonStep;
}

void VorozerOstrelBoss::UpdateSummon() {
    const bool bank = m_pAnim->GetBank() != nullptr;
    // The timer runs during summonOpen only, so skeletons rise about 0.5, 1.0 and 1.5 s into it.
    // If its six loops were shorter than that, fewer would rise. Without a bank the timer alone
    // drives the state, and the third skeleton ends it.
    if (!bank || m_pAnim->IsSequence("summonOpen")) {
        m_summonTimer -= m_frameDt;
        if (m_summonTimer <= 0.0f && m_summonCount < kMaxSkeletons) SummonSkeleton();
    }
    if (!bank) {
        if (m_summonCount >= kMaxSkeletons) Request(kStateFly);
        return;
    }
    if (!Ended()) return;
    if (m_pAnim->IsSequence("summonIntro")) {
        Sound(rs2::kSoundSummon);
        Play("summonOpen", 6);
    } else if (m_pAnim->IsSequence("summonOpen")) {
        Play("summonClosed", 2);
    } else if (m_pAnim->IsSequence("summonClosed")) {
        Play("summonOutro", 1);
    } else if (m_pAnim->IsSequence("summonOutro")) {
        Request(kStateFly);
    }
}

void VorozerOstrelBoss::Detonate() {
    Sound(rs2::kSoundDetonate);
    qzEntity* found[rs2::kMaxDetonated];
    const uint32_t count = m_env->GetEntitiesByType(kSkeletonType, found, rs2::kMaxDetonated);
    for (uint32_t i = 0; i < count; ++i) {
        auto* skeleton = dynamic_cast<SkeletonEnemy*>(found[i]);
        if (!skeleton) continue;
        // The delays stagger the blasts: three skeletons go off after 0.25, 0.55 and 0.85 s. The
        // index counts found entities, so one that is skipped leaves a gap.
        skeleton->m_explodeDelay = rs2::kDetonateDelay + rs2::kDetonateStep * float(i);
        skeleton->RequestState(SkeletonEnemy::kStateShake);
    }
    if (m_env->m_camera) m_env->m_camera->AddShake(rs2::kShake, rs2::kShakeTime);
    m_screenFlash.m_running = true;
    // This outlasts the state; OnStateExit stops the flash when the detonation ends or is
    // interrupted.
    m_screenFlash.m_timer = rs2::kFlashTime;
    m_screenFlash.m_colourTimer = 0.0f;
}

// The frame the anim reaches after this frame carries the flag (a bank without it fires on the sequence's end).
static bool ReaperDetonateFrame(const qzAnimComponent* anim, float dt, bool ended) {
    if (!anim->GetBank()) return ended;
    const uint32_t next = anim->PredictFrame(dt);
    // Fires on the step into the flagged frame, not while that frame is held, so the blast is not
    // repeated on later updates.
    return next != anim->GetFrameIndex() && anim->GetPropertyBool("detonate", int32_t(next));
}

// ---- Death ----

static bool ReaperCollisionsOff(const qzPhysicsComponent* body) {
    uint32_t category = 0, mask = 0;
    // Collisions count as off when category and mask are both zero; UpdateDeath uses this to tell
    // whether they still have to be restored.
    body->GetFilter(category, mask);
    return category == 0 && mask == 0;
}

void VorozerOstrelBoss::EnterDeath() {
    if (m_playerType == 1) SpawnEssence();
    const float camX = CameraX();
    const float x = GetPosition().x;
    if (IsFrozen()) {
        SetCollisions(false, 0);
        if (camX < x) {
            FaceRight();
            SetVelocity(-4.0f, 4.0f);
        } else {
            FaceLeft();
            SetVelocity(4.0f, 4.0f);
        }
    } else {
        // He is thrown backward towards the camera's centre, facing away from it: 12 or more from
        // it he moves at 6, nearer at 3.
        const float speed = std::fabs(x - camX) >= 12.0f ? 6.0f : 3.0f;
        float vx;
        if (camX < x) {
            FaceRight();
            vx = -speed;
        } else {
            FaceLeft();
            vx = speed;
        }
        // Far below the view he is thrown up harder with collisions off, so nothing blocks the
        // rise. UpdateDeath turns them on again once he is back above this height and falling.
        if (GetPosition().y < CameraY() - rs2::kDeathLow) {
            SetVelocity(vx, 8.0f);
            SetCollisions(false, 0);
        } else {
            SetVelocity(vx, 3.0f);
            SetCollisions(true, rs2::kFallMask);
        }
    }
    Play("death", 1);
    m_combat.m_bIgnoreHits = 1;
    m_ignoreHits = true;
    m_combat.ClearAttackMask();
    // A held scythe is brought to him first so that it flies off from his body; one already in the
    // air leaves from where it is.
    if (m_pScythe->PendingState() == VorozerOstrelScythe::kStateHeld) m_pScythe->SetPosition(GetPosition());
    m_pScythe->RequestState(VorozerOstrelScythe::kStateFlyingOff);
    static_cast<tqEnv*>(m_env)->m_bossDefeated = 1;
    m_deathFlash.Start(true);
    Sound(rs2::kSoundDie);
    m_sound.StopByKey(rs2::kSoundSpin, true);
    HaltSkeletons();
}

// Shared by the dying and defeated states, so the fall and landing carry on across the change.
// Only the dying one passes true and may request the defeated state.
void VorozerOstrelBoss::UpdateDeath(bool dying) {
    const float t = m_stateMachine.GetStateTime();
    if (GetEssence() && t > 1.5f * m_env->m_timeScale) SetGravity(rs2::kDeathGravity);
    if (!IsFrozen() && m_pBody && ReaperCollisionsOff(m_pBody) && GetPosition().y >= CameraY() - rs2::kDeathLow &&
        Velocity().y < 0.0f) {
        SetCollisions(true, rs2::kLandMask);
    }
    // Repeated on each update from the second frame on. It also ends the storm that the last stand
    // started, which nothing in that state turns off.
    if (m_stateMachine.m_framesInState >= 2) SetLightningStorm(false);
    if (OnGround()) {
        if (!Is("deathLand") || !m_pAnim->GetBank()) {
            if (!m_pAnim->GetBank() || !m_pAnim->IsSequence("deathLand")) {
                // Runs once, on touching the ground, because the sequence is "deathLand" from then
                // on. The skeletons are dismissed later, when that sequence ends.
                ReleaseEssence();
                Play("deathLand", 1);
                Sound(rs2::kSoundLand);
            }
        } else if (Ended()) {
            DismissSkeletons();
        }
        SetVelocity(0.0f, 0.0f);
    } else if (!IsFrozen()) {
        TurnSkeletonsToward();
    }
    if (dying && HasDeathDelayElapsed(-1)) Request(kStateDefeated);
}

// ---- The state machine ----

void VorozerOstrelBoss::OnStateEnter() {
    switch (GetState()) {
        case kStateWaiting: SetGravity(0.0f); break;
        case kStateIntro:
            if (m_pEatingAnim) m_pEatingAnim->SetVisible(false);
            FaceNearestPlayer(0.0f);
            Play("idle", -1);
            PlayerUtil::DisableAllPlayersInput();
            if (tqWorld* world = tqWorld::TryGet()) world->StopMusic();
            m_cullMode = 0;
            m_pAnim->m_localOffset.z = -4.5f;
            if (LightningArea::HasRegistry()) {
                if (LightningArea* first = LightningArea::GetSingleton().GetFirst()) {
                    // Equal minimum and maximum leave no spread between strikes. This changes the
                    // first area only.
                    first->m_fStrikeMin = first->m_fStrikeMax = 0.5f;
                    first->m_fStrikeTime = 1.0f;
                }
            }
            break;
        case kStateHealthBar:
            if (IsFrozen()) m_pAnim->m_localOffset.z = -4.5f;
            SetVelocity(Velocity().x, 0.0f);
            Play("idle", -1);
            if (tqWorld* world = tqWorld::TryGet()) {
                world->StopMusic();
                world->PlayMusic(rs2::kMusic);
            }
            break;
        case kStateFightStart: EnterFightStart(); break;
        case kStateEngage:
            Play("idle", -1);
            Arm(kContactHit);
            break;
        case kStateHover:
            Play("idle", -1);
            SetVelocity(0.0f, Velocity().y);
            break;
        case kStateFly: EnterFlight(); break;
        case kStateLineUp: SetVelocity(0.0f, Velocity().y); break;
        case kStateThrow:
            SetVelocity(0.0f, 0.0f);
            if (m_pAnim->GetBank()) m_pAnim->Play("throw", 1, 1.0f, true);
            m_pScythe->SetPosition(GetPosition());
            // Facing the camera's centre sends the mirrored throws and their teleports back across
            // the arena, so the second throw of a round returns him to the side he came from.
            FaceTowardX(CameraX());
            ++m_throwCount;
            break;
        case kStateWaitScythe: Play("idleNoScythe", -1); break;
        case kStateCatch:
            SetVelocity(0.0f, 0.0f);
            if (m_pAnim->GetBank()) m_pAnim->Play("attackRecovery", 1, 1.0f, true);
            m_pScythe->Catch();
            m_sound.StopByKey(rs2::kSoundSpin, true);
            Sound(rs2::kSoundCatch);
            break;
        case kStateTeleport:
            if (m_pAnim->GetBank()) m_pAnim->Play("teleportOut", 1, 1.0f, true);
            Sound(rs2::kSoundTeleportOut);
            break;
        case kStateSwoop:
            SetVelocity(0.0f, 0.0f);
            if (m_pAnim->GetBank()) m_pAnim->Play("attackIntro", 1, 1.0f, true);
            m_attackSpeedTween.Init(4, 0.75f);
            m_attackDropTween.Init(17, 1.25f);
            break;
        case kStateSummon:
            SetVelocity(0.0f, 0.0f);
            if (m_pAnim->GetBank()) m_pAnim->Play("summonIntro", 1, 1.0f, true);
            m_summonTimer = rs2::kSummonStep;
            m_summonCount = 0;
            // Set on entry but counted down in flight, so he gets 8 s of flying between the summon
            // and his next cooldown attack.
            m_attackCooldown = kSummonCooldown;
            break;
        case kStateDetonate:
            SetVelocity(0.0f, 0.0f);
            if (m_pAnim->GetBank()) m_pAnim->Play("fistClench", 1, 1.0f, true);
            m_attackCooldown = kDetonateCooldown;
            // Stays on after the state: OnStateExit starts a 1 s timer, and OnStateUpdate lifts
            // the darkness when it runs out.
            SetLightningAlwaysDark(true);
            break;
        case kStateLastStand:
            m_desperationDone = true;
            SetVelocity(0.0f, 0.0f);
            if (m_pAnim->GetBank()) m_pAnim->Play("fistClench", 1, 1.0f, true);
            break;
        case kStateDying: EnterDeath(); break;
        case kStateDefeated:
            m_pAnim->m_localOffset.z = 2.0f;
            SetGravity(rs2::kDefeatedGravity);
            m_deathFlash.Start(false);
            // A frozen boss dies with collisions off and UpdateDeath does not restore them, so his
            // skeletons are dismissed here instead of depending on the landing.
            if (IsFrozen()) {
                BringToFront();
                DismissSkeletons();
            }
            break;
        case kStateStageClear: static_cast<tqEnv*>(m_env)->m_bStageCompleteRequest = true; break;
        case kStateSeated:
            m_pTalk = BossRoundTable::StandGuestUp(this, m_pEatingAnim, m_pTalk, rs2::kTalkHalfWidth, kGuestTalkKey);
            if (m_pEatingAnim) m_pEatingAnim->m_localOffset.z = rs2::kEatingDepth;
            break;
        case kStateFling: RequestState(kStateFlung); break;
        case kStateFlung:
            Sound(rs2::kSoundFlung);
            BossRoundTable::FlingGuest(this, m_pEatingAnim, -1.5f, rs2::kFlungGravity);
            break;
        case kStateFallBack: SetGravity(rs2::kFlungGravity); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void VorozerOstrelBoss::OnStateUpdate() {
    // Counted ahead of the switch so that it runs down in whatever state follows the detonation.
    if (m_darkTimer > 0.0f) {
        m_darkTimer -= m_frameDt;
        if (m_darkTimer <= 0.0f) {
            SetLightningAlwaysDark(false);
            m_darkTimer = 0.0f;
        }
    }
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateWaiting:
            if (BossSpawn::IsInSpawnArea(static_cast<tqEnv*>(m_env), m_spawnPosition)) Request(kStateIntro);
            break;
        case kStateIntro: UpdateIntro(t); break;
        case kStateHealthBar:
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) BossSpawn::ShowBossBar(*this, 0.4f);
            if (t > 2.4f) Request(kStateFightStart);
            break;
        case kStateEngage:
            FaceNearestPlayer(0.0f);
            Request(kStateFly);
            break;
        case kStateHover:
            // Drifts at a third of the vertical speed of flight for 0.8 s, steering the same
            // heading that flight then takes over.
            SetVelocity(Velocity().x, m_flyDirection.y * 3.0f);
            SteerFlight();
            if (t >= 0.8f) Request(kStateFly);
            break;
        case kStateFly: UpdateFlight(t); break;
        case kStateLineUp: UpdateLineUp(); break;
        case kStateThrow: UpdateThrow(); break;
        case kStateWaitScythe:
            // The time limit keeps him from waiting forever for a scythe that does not come near;
            // after 10 s the catch state takes it back from any distance.
            if (qzVec3Distance(m_pScythe->GetPosition(), GetPosition()) <= kCatchRange || t > kCatchGiveUp) Request(kStateCatch);
            break;
        case kStateCatch: UpdateCatch(); break;
        case kStateTeleport: UpdateTeleport(); break;
        case kStateSwoop: UpdateSwoop(); break;
        case kStateSummon: UpdateSummon(); break;
        case kStateDetonate:
            // Must come before the request to fly: without a bank both happen in the same update,
            // at the end of the sequence.
            if (ReaperDetonateFrame(m_pAnim, m_frameDt, Ended())) Detonate();
            if (Ended()) Request(kStateFly);
            break;
        case kStateLastStand:
            if (ReaperDetonateFrame(m_pAnim, m_frameDt, Ended())) {
                Sound(rs2::kSoundSummon);
                SetLightningStorm(true);
            }
            if (Ended()) Request(kStateFly);
            break;
        case kStateDying: UpdateDeath(true); break;
        case kStateDefeated:
            UpdateDeath(false);
            BossRoundTable::AwaitVictory(this, true, kStateHangingOn, kStateStageClear);
            break;
        case kStateSeated: FaceNearestPlayer(0.0f); break;
        case kStateFlung: BossRoundTable::UpdateFlungGuest(this, false, kStateFallBack); break;
        case kStateFallBack: BossRoundTable::UpdateFlungGuest(this, true, kStateSeated); break;
        case kStateFightStart:
        case kStateStageClear:
        // Listed so that they do not fall through to the base class; the fight start and the fling
        // have already requested their next state on entry.
        case kStateFling: break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void VorozerOstrelBoss::OnStateExit() {
    // The state being left is read as the previous one, so this relies on the state machine having
    // moved on before it calls here. It covers each way out of the detonation, death included.
    if (m_stateMachine.GetPreviousState() == kStateDetonate) {
        m_darkTimer = 1.0f;
        StopScreenFlash();
    }
}
