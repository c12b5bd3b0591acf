/*
 * Runs the giant's fight and its ending as one state machine: entering a state sets it up,
 * updating advances it and requests the next, and leaving clears what it changed. In the fight
 * kStateDecide is the hub: Decide reads a table step for the phase and starts an attack, whose
 * states lead back to the hub. Attacks share m_shotCount and m_shotTimer, moves share m_moveFrom,
 * m_moveTo and the move tweens, and the ending shares m_fallTween, so a state that starts a new
 * use must set them on entry. After the death the states run in a line through fall, dialogue and
 * redemption to the stage's end.
 */
#include <algorithm>
#include <cmath>

#include "bosses/EnchantressBoss.h"
#include "bosses/GigaKestrinBoss.h"
#include "bosses/GigaKestrinProjectiles.h"
#include "cinema/CinemaDialogue.h"
#include "combat/CombatSound.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "media/DialogueManager.h"
#include "objects/GrindRail.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/NamedSoundEvents.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzNotificationQueue.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzSpawnPoint.h"

namespace {
namespace giga_kestrin_states {
// One decision of the attack sequence: a range (or a pattern picked from it), a state to go to, the wait
// before the next decision, and whether the sequence starts over after it.
struct Decision {
    int8_t range;    // -1: keep the phase's
    bool pick;       // pick a pattern from the range
    // Zero leaves the giant in the decide state, so the next step follows there as soon as the
    // wait has passed.
    int8_t go;       // 0: none
    // Compared with the time spent in the decide state, so after an attack it counts from the
    // return to that state and not from the attack's start.
    float wait;
    bool wrap;
    bool longWait;
};
constexpr int32_t kSteps = 7;
constexpr Decision kNone{-1, false, 0, 1.0f, false, false};
constexpr int8_t kPhaseRange[5] = {0, 1, 2, 6, 8};
// Indexed by phase, then by step. A wrapping step sends the row back to step 0, and kNone fills
// the places behind it. The phase shift enters phase 3 at step 4 and phase 4 at step 6, so those
// late entries form an opening that is played before the loop from step 0.
constexpr Decision kDecisions[5][kSteps] = {
    {{3, true, 1, 4.0f, false, false}, {0, true, 1, 2.0f, false, false}, {4, true, 23, 2.0f, false, false},
     {-1, false, 23, 1.0f, false, false}, {-1, false, 1, 0.2f, false, false}, {-1, false, 19, 0.0f, true, false},
     kNone},
    {{-1, false, 19, 0.0f, false, false}, {-1, false, 1, 0.5f, false, false}, {-1, false, 26, 4.0f, false, false},
     {-1, false, 26, 4.0f, true, false}, kNone, kNone, kNone},
    {{-1, false, 26, 2.0f, false, false}, {-1, false, 23, 2.0f, false, false}, {-1, false, 26, 2.0f, false, false},
     {-1, false, 19, 1.0f, true, false}, kNone, kNone, kNone},
    {{-1, false, 29, 2.0f, false, false}, {-1, false, 23, 2.0f, false, false}, {-1, false, 29, 2.0f, true, false},
     {-1, false, 19, 2.0f, true, false}, {0, true, 0, 0.0f, false, false}, {0, false, 29, 2.0f, true, false}, kNone},
    {{-1, false, 26, 2.0f, false, false}, {-1, false, 29, 2.0f, false, false}, {-1, false, 26, 2.0f, false, false},
     {-1, false, 23, 2.0f, false, false}, {-1, false, 29, 2.0f, false, false}, {-1, false, 19, 2.0f, true, false},
     {7, false, 19, 0.0f, true, true}},
};

constexpr float kShakeScale = 0.04f, kDefeatShakeScale = 0.25f;
constexpr float kGravity = -80.0f;
constexpr float kSwoopExit = 16.0f;
constexpr float kDefeatDrop = 95.2f;
constexpr float kFinishTime = 4.0f;
constexpr float kDefeatTimeScale = 0.15f;
constexpr float kEnchantressWaitLimit = 1.0f;  // with no enchantress the ending goes on after this
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
// A tween type packs the curve times four plus the direction, so one number selects both.
constexpr uint32_t kQuadOut = qzTween::kQuad * 4 + qzTween::kOut;
constexpr uint32_t kQuadInOut = qzTween::kQuad * 4 + qzTween::kInOut;
constexpr uint32_t kCubicIn = qzTween::kCubic * 4 + qzTween::kIn;
constexpr int32_t kAchievementChase = 73, kAchievementSpark = 37;
constexpr int32_t kSoundReappear = NamedSoundEvents::Id("EFFECT_GIGA_REAPPEAR");
constexpr int32_t kSoundDash = NamedSoundEvents::Id("EFFECT_GIGA_SLAM_DASH");
constexpr int32_t kSoundMouth = NamedSoundEvents::Id("EFFECT_GIGA_SHOT_MOUTH");
constexpr int32_t kSoundHand = NamedSoundEvents::Id("EFFECT_GIGA_SHOT_HAND");
constexpr int32_t kSoundSkew = NamedSoundEvents::Id("EFFECT_ENCHANTRESS_PLATFORMS_SKEW");
constexpr int32_t kSoundDie = NamedSoundEvents::Id("EFFECT_M_ENCHANTRESS_DIE");
constexpr int32_t kSoundCrumble = NamedSoundEvents::Id("EFFECT_M_TOWER_CRUMBLE");
constexpr int32_t kSoundCrumbling = NamedSoundEvents::Id("EFFECT_GIGA_CRUMBLING");
constexpr int32_t kSoundRumbleEnd = NamedSoundEvents::Id("EFFECT_DUMBRIL_RUMBLE_END");
// Stops the build if a name above does not give a positive id.
static_assert(kSoundReappear > 0 && kSoundDash > 0 && kSoundMouth > 0 && kSoundHand > 0 && kSoundSkew > 0 &&
                  kSoundDie > 0 && kSoundCrumble > 0 && kSoundCrumbling > 0 && kSoundRumbleEnd > 0,
              "named sounds");

void Shake(qzEnv* env, float intensity, float duration) {
    if (env->m_camera) env->m_camera->AddShake(intensity, duration);
}

void Unlock(int32_t achievement) {
    if (qzNotificationQueue* queue = qzNotificationQueue::GetIfExists()) queue->UnlockAchievement(achievement, 0.0f);
}

// Player 0's boss-fight tracker: byte 3 the chase, byte 6 a kill by a ground spark.
bool Tracker(int32_t index) {
    SessionManager* session = SessionManager::GetIfExists();
    return session && SessionFields::BossTracker(*session, index) != 0;
}

// A dialogue manager that is not initialised counts as finished; otherwise the ending states that
// wait for a line would not move on.
bool DialogueDone() { return !DialogueManager::Get().IsInitialised() || DialogueManager::Get().IsFinished(); }
}  // namespace giga_kestrin_states
}  // namespace

namespace gks = giga_kestrin_states;

void GigaKestrinBoss::StartShake(float intensity, float duration) {
    m_shakeIntensity = intensity;
    m_shakeTime = duration;
}

// Returns true while the shake still runs. When the time is used up it puts the sprite back on its
// base offset and returns false, which the approach and phase shift states take as leave to go on.
bool GigaKestrinBoss::UpdateShake(float dt, float scale) {
    m_shakeTime -= dt;
    if (m_shakeTime <= 0.0f) {
        m_pAnim->m_localOffset = m_baseOffset;
        return false;
    }
    // An intensity of 40 at the fight's scale of 0.04 moves the sprite by up to 1.6 on each axis.
    // The offset is rebuilt from m_baseOffset each time, so the jitter does not add up.
    const float r = m_shakeIntensity * scale;
    m_pAnim->m_localOffset = m_baseOffset + qzVec3(qzRandomRange(-r, r), qzRandomRange(-r, r), 0.0f);
    return true;
}

void GigaKestrinBoss::UpdateDefeatShake(float dt) {
    m_shakeElapsed += dt;
    // Grows from 3 towards 12: at a time scale of 1 it gets there after 4 seconds, as 3 + 2.25 * 4
    // = 12. With the defeat scale of 0.25 that is a jitter of 0.75 rising to 3.
    m_shakeIntensity = std::clamp(3.0f + 2.25f * static_cast<tqEnv*>(m_env)->m_timeScale * m_shakeElapsed, 1.0f, 12.0f);
    // Refilled before UpdateShake takes dt off, so this shake goes on for as long as the ending
    // calls it.
    m_shakeTime = 1.0f;
    UpdateShake(dt, gks::kDefeatShakeScale);
}

void GigaKestrinBoss::Decide() {
    const int32_t phase = std::clamp(m_phase, 0, 4);
    // A step past the end of the row starts the row again.
    const int32_t step = m_step < gks::kSteps ? m_step : 0;
    const gks::Decision& d = gks::kDecisions[phase][step];
    // The phase's own number is the default; a step with a range of its own replaces it below, and
    // a picking step then lets PickPattern choose from it.
    m_patternMin = m_patternMax = gks::kPhaseRange[phase];
    if (d.range >= 0) {
        m_patternMin = m_patternMax = d.range;
        if (d.pick) PickPattern(-1);
    }
    // Set here and kept until the off-screen state uses it, as the swoop lies in between.
    if (d.longWait) m_longWait = true;
    if (d.go != 0) RequestState(d.go);
    m_stepWait = d.wait;
    // The step just taken is kept apart from the next one because entering the decide state again
    // asks which step came before.
    m_lastStep = step;
    m_step = d.wrap ? 0 : step + 1;
}

void GigaKestrinBoss::FireLantern() {
    gks::Shake(m_env, 2.0f, 0.15f);
    // The muzzle follows the shaken sprite, so the sprite's offset is added as well as the giant's
    // position.
    const qzVec3 start = GetPosition() + m_pAnim->m_localOffset + m_pAnim->GetPropertyPoint("head_left");
    PlayCombatSound(&m_sound, gks::kSoundMouth);
    const Player* target = PlayerUtil::GetNearestActivePlayer(GetPosition());
    qzVec3 aim = target ? target->GetPosition() : start - qzVec3(8.0f, 8.0f, 0.0f);
    // Leads the target by the scroll: at a scroll speed of -18 the aim point moves 19.8 to the
    // right.
    aim.x -= 1.1f * m_scrollSpeed;
    // An even count shortens the lead from 1.1 to between 0.6 and 0.8 of the speed, which at -18
    // is 10.8 to 14.4. The count drops after the shot, so a burst of three goes long, short, long.
    if (m_shotCount % 2 == 0) aim.x -= (qzRandomRange(-0.2f, 0.0f) - 0.3f) * m_scrollSpeed;
    qzVec3 velocity = qzPhysicsUtils::ComputeLaunchVelocity(start, aim, gks::kGravity, 35.0f, true);
    // Capping the climb afterwards lowers the arc, so a capped lantern no longer passes through
    // the aim point.
    velocity.y = std::min(velocity.y, 40.0f);
    auto* shot = new GigaKestrinShot(m_env, start, velocity, GigaKestrinShot::kLantern);
    // Must be the gravity that the launch velocity was computed with, or the lantern flies a
    // different arc from the one aimed.
    shot->m_acceleration = qzVec3(0.0f, gks::kGravity, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(), shot);
    // Played once; OnStateUpdate hides the sprite when the effect has run out.
    m_muzzleSprite->Play("lanternShootEffect", 1, 1.0f, true);
    m_muzzleSprite->SetVisible(true);
}

void GigaKestrinBoss::FireChestVolley() {
    gks::Shake(m_env, 2.0f, 0.15f);
    // The scroll speed is negative during the chase, so this adds to the bullet: -18 gives 10 +
    // 4.5 = 14.5.
    const float speed = 10.0f - 0.25f * m_scrollSpeed;
    const Player* target = PlayerUtil::GetNearestActivePlayer(GetPosition());
    const qzVec3 at = target ? target->GetPosition() : GetPosition() - qzVec3(16.0f, 0.0f, 0.0f);
    const struct {
        const char* point;
        float drop;
    } sides[] = {{"chest_left", 1.6f}, {"chest_right", 4.8f}};
    for (const auto& side : sides) {
        const qzVec3 start = GetPosition() + m_pAnim->m_localOffset + m_pAnim->GetPropertyPoint(side.point);
        const qzVec3 aim = at - qzVec3(0.0f, side.drop, 0.0f);
        // The arguments are x first, so the angle is measured from straight up and sine gives x,
        // cosine y. A point straight to the left gives -90 degrees and the direction (-1, 0).
        const float angle = std::atan2(aim.x - start.x, aim.y - start.y);
        PlayCombatSound(&m_sound, gks::kSoundHand);
        qzEntity::AddChild(m_env->GetRootEntity(),
                           new GigaKestrinShot(m_env, start, qzVec3(std::sin(angle), std::cos(angle), 0.0f) * speed,
                                               GigaKestrinShot::kChestBullet));
    }
}

void GigaKestrinBoss::FireFingerFlame() {
    float a = 0.0f;
    const qzVec3 p = m_pAnim->GetPropertyPointValue("proj", &a);
    // A zero point is taken to mean that the animation has no finger position now, and this flame
    // is skipped.
    if (p == qzVec3()) return;
    qzVec3 d(std::sin(-a), std::cos(-a), 0.0f);
    // The angle belongs to the unmirrored sprite, so its x is turned round along with the sprite.
    if (IsFacingLeft()) d.x = -d.x;
    const qzVec3 base = d * 8.0f;
    // The scroll is made up for in the launch but not in the base velocity. For a direction of
    // (-1, 0) and a scroll speed of -18 the launch is (-12 + 2.7) * 1.5 = -13.95, while the base
    // stays at -8.
    const qzVec3 launch((12.0f * d.x - 0.15f * m_scrollSpeed) * 1.5f, 12.0f * d.y * 1.5f, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(),
                       new FingerFlame(m_env, GetPosition() + m_pAnim->m_localOffset + p, launch, base));
}

// ---- Enter -------------------------------------------------------------------------------------------------

void GigaKestrinBoss::OnStateEnter() {
    const int32_t state = GetState();
    // The same split is used in OnStateUpdate and must stay in step with it. The dying state is
    // named by itself because it does not belong to the range that starts at kStateDefeated;
    // numbers outside both groups go to Enemy.
    if (state >= kStateDefeated || state == kStateDying) EnterEnding(state);
    else if (state == kStateDecide || (state >= kStateIntroRise && state <= kStatePhaseShift)) EnterFight(state);
    else Enemy::OnStateEnter();
}

void GigaKestrinBoss::EnterFight(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDecide:
            m_pAnim->Play("idle", -1, 1.0f);
            m_combat.SetAttack(kBodyHit);
            m_combat.SetAttackActive(true);
            // A last step of 4 or 5 means that phase 3's opening has just been played with range
            // 0; this goes back to 6, the phase's own number.
            if (m_phase == 3 && m_lastStep > 3) SetPattern(6);
            break;
        case kStateIntroRise:
            m_pAnim->SetVisible(true);
            m_pAnim->Play("idle", -1, 1.0f);
            PlayerUtil::RefillAllPlayersHealth();
            PlayerUtil::RefillAllPlayersMagic();
            StartShake(40.0f, 4.5f);
            // The update holds the move back for 0.3, so the rise ends at about 4.55, ahead of the
            // camera step at 4.75.
            m_moveDuration = 4.25f;
            m_moveMode = kMoveScripted;
            m_moveRestart = true;
            m_moveFrom = GetPosition();
            m_moveTo = m_home = m_target;
            env->ClearScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right);
            break;
        case kStateIntroPose:
            m_pAnim->SetVisible(true);
            m_pAnim->Play("idle", -1, 1.0f);
            m_sound.StopAll();
            PlayCombatSound(&m_sound, gks::kSoundRumbleEnd);
            PlayerUtil::RefillAllPlayersHealth();
            PlayerUtil::RefillAllPlayersMagic();
            PlayerUtil::SetAllPlayersInputEnabled(false);
            // Home is where the swoops return to and what the phase shift backs away from, so it
            // is settled before the chase begins.
            m_home = m_target;
            m_moveRestart = true;
            env->ClearScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right);
            if (env->m_camera) env->m_camera->SetOverrideBounds(m_arenaBox);
            break;
        case kStateChaseStart: {
            m_pAnim->SetVisible(true);
            m_home = m_target;
            PlayerUtil::SetAllPlayersInputEnabled(true);
            PlayerUtil::SetAllPlayersCollisionGhost();
            PlayerUtil::RefillAllPlayersHealth();
            PlayerUtil::RefillAllPlayersMagic();
            PlayerUtil::SetAllPlayersKeepMoneyOnDeath(1);
            if (SessionManager* session = SessionManager::GetIfExists()) {
                // Bytes 5 and 6 start the chase cleared and byte 3 is set; the ending reads 3 and
                // 6 to decide on its achievements.
                SessionFields::BossTracker(*session, 5) = 0;
                SessionFields::BossTracker(*session, 6) = 0;
                SessionFields::BossTracker(*session, 3) = 1;
            }
            if (HUD* hud = env->m_pHud[0]; hud && hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 1.0f;
            // The enchantress's resumed fight reads this to bring the giant back already risen.
            if (m_spawnPoint) m_spawnPoint->m_objectValues[0] = 3.0f;
            if (env->m_camera) {
                // The arena becomes what the camera shows at this moment, and the camera is then
                // held to that box. The walls are placed after this so that they go by the new
                // box.
                const qzBox view = env->m_camera->GetViewRect();
                m_arenaBox.m_centre = view.m_centre;
                m_arenaBox.m_halfExtents = view.m_halfExtents;
                env->m_camera->SetOverrideBounds(m_arenaBox);
                env->m_camera->SetOverrideActive(true);
            }
            env->ClearScreenEdgeWalls(tqEnv::kWall_Left | tqEnv::kWall_Right);
            PlaceArenaWalls(kWallLeft, 0.0f, 500.0f, 0.0f);
            PlaceArenaWalls(kWallRight, 0.0f, 500.0f, 0.0f);
            PlaceArenaWalls(kWallFloor, -0.5f, 0.0f, 0.0f);
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(2);
            // This state does its work on entry and passes straight on. A giant that comes back in
            // a later phase goes through the phase shift first, which picks the right opening
            // step.
            RequestState(m_phase > 0 ? kStatePhaseShift : kStateDecide);
            const qzVec3 c = m_arenaBoxStart.m_centre;
            SessionManager::Get()->SetRespawnPoint(RespawnRecord::BossFight(qzVec3(c.x - 12.8f, c.y + 107.2f, c.z)));
            m_cullPassedRails = true;
            m_rising = false;
            break;
        }
        case kStateApproach:
            m_pAnim->Play("idle", -1, 1.0f);
            StartShake(40.0f, 1.5f);
            m_moveDuration = 1.5f;
            m_moveMode = kMoveScripted;
            m_moveRestart = true;
            // Backs off to the right before the swoop. Without an active player the height goal
            // stays as it was.
            m_moveTo.x = GetPosition().x + 4.8f;
            if (const Player* target = PlayerUtil::GetNearestActivePlayer(GetPosition())) {
                m_moveTo.y = target->GetPosition().y - 4.8f;
            }
            // UpdateFight adds to this velocity from frame to frame, so a leftover from an earlier
            // approach would throw off the new one.
            m_trackVelocity = qzVec3();
            PlayCombatSound(&m_sound, gks::kSoundReappear);
            break;
        case kStateSwoop: {
            m_pAnim->Play("idleForward", -1, 2.0f, true);
            m_combat.SetAttackActive(true);
            m_moveRestart = true;
            m_moveMode = kMoveScripted;
            const qzBox view = env->m_camera ? env->m_camera->GetViewRect() : m_arenaBox;
            // A first goal just past the left edge; the update replaces it from its first frame
            // with one 16 past the edge.
            m_moveTo.x = view.GetMin().x - 1.6f;
            m_moveTo.y = GetPosition().y;
            m_moveDuration = 1.7f;
            PlayCombatSound(&m_sound, gks::kSoundDash);
            // Cleared so that a hit from before this swoop does not speed it up.
            m_wasHit = false;
            break;
        }
        case kStateReturn:
            m_combat.SetAttackActive(true);
            m_pAnim->Play("idle", -1, 1.0f);
            m_moveRestart = true;
            m_moveMode = kMoveScripted;
            m_moveDuration = 1.35f;
            // The giant left on the left side and comes back from the right, so it is placed 16 to
            // the right of home before the slide starts.
            SetPosition(m_home + qzVec3(gks::kSwoopExit, 0.0f, 0.0f));
            m_moveTo = m_home;
            break;
        case kStateLanternIntro:
            m_shotCount = 2 + int32_t(qzRandomInt() % 2);
            // Two or three shots. The zero timer lets the first one go on the first frame of the
            // firing state.
            m_shotTimer = 0.0f;
            m_pAnim->Play("lanternShootIntro", 1, 1.0f, true);
            PlayCombatSound(&m_sound, gks::kSoundReappear);
            break;
        case kStateLanternFire: m_pAnim->Play("lanternShootIdle", -1, 1.0f); break;
        case kStateLanternOutro: m_pAnim->Play("lanternShootOutro", 1, 1.0f, true); break;
        case kStateChestAntic:
            m_chestAnticSprite->SetVisible(true);
            m_chestAnticSprite->Play("chestBulletAntic", -1, 1.0f, true);
            m_shotCount = 2 + int32_t(qzRandomInt() % 2);
            m_shotTimer = 0.0f;
            break;
        // Leaving the antic hides this sprite in OnStateExit, so it has to be shown again for the
        // volleys.
        case kStateChestFire: m_chestAnticSprite->SetVisible(true); break;
        case kStateChestEnd: m_chestAnticSprite->SetVisible(false); break;
        case kStateFingerPoint:
            m_pAnim->Play("fingerPoint", 1, 1.0f, true);
            m_trackVelocity = qzVec3();
            m_moveRestart = true;
            m_moveMode = kMoveScripted;
            m_moveDuration = 1.5f;
            m_moveTo.x = GetPosition().x + 4.8f;
            if (const Player* target = PlayerUtil::GetNearestActivePlayer(GetPosition())) {
                m_moveTo.y = target->GetPosition().y - 4.8f;
            }
            // The number of bursts: one the first time this attack is used and two from then on.
            // It is set here and not in the firing state, which is entered once per burst.
            m_shotCount = m_firstFinger ? 1 : 2;
            m_firstFinger = false;
            break;
        case kStateFingerFire:
            m_pAnim->Play("fingerPointIdle", -1, 1.0f);
            m_shotTimer = 0.0f;
            break;
        case kStatePhaseShift:
            m_pAnim->Play("idle", -1, 2.0f, true);
            StartShake(40.0f, 1.5f);
            m_moveDuration = 1.5f;
            m_moveMode = kMoveScripted;
            m_moveRestart = true;
            m_moveFrom = GetPosition();
            m_moveTo = m_home + qzVec3(9.6f, 0.0f, 0.0f);
            PlayCombatSound(&m_sound, gks::kSoundDash);
            break;
        default: break;
    }
}

void GigaKestrinBoss::EnterEnding(int32_t state) {
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDying:
            SpawnEssence();
            m_pAnim->Play("death", -1, 1.0f);
            if (gks::Tracker(3)) gks::Unlock(gks::kAchievementChase);
            PlayerUtil::SetAllPlayersKeepMoneyOnDeath(1);
            env->FinishStage(0);
            StartHurtFlash(-1, 10000.0f);
            PlayCombatSound(&m_sound, gks::kSoundSkew);
            m_defeated = true;
            m_combat.ClearAttackMask();
            m_moveFrom = GetPosition();
            m_moveTo = m_home - qzVec3(0.0f, 4.0f, 0.0f);
            // Eases the giant to 4 below home; the defeated state then starts its own long drop
            // from wherever this has got to.
            m_fallTween.Init(gks::kQuadOut, 3.0f);
            env->m_bossDefeated = 1;
            m_deathFlash.Start(true);
            PlayCombatSound(&m_sound, gks::kSoundDie);
            break;
        case kStateDefeated: {
            m_deathFlash.Start(false);
            if (env->m_mode != kGameStateMode_Challenge) {
                PlayCombatSound(&m_sound, gks::kSoundCrumble);
                PlayCombatSound(&m_sound, gks::kSoundCrumbling);
            }
            // A stopped lane returns early from Update, so no new pieces appear while the laid
            // ones are flung away.
            for (GigaKestrinRailLane& lane : m_lanes) lane.m_stopped = true;
            int32_t seen = 0;
            env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
                // Other children of the root are passed over, and no more than 256 rails are
                // flung.
                if (seen >= 256 || child->m_objectType != OBJECTTYPE_GRIND_RAIL) return;
                ++seen;
                auto* rail = static_cast<GrindRail*>(child);
                // The pieces are thrown up before they drop: one that starts at 10 upward turns
                // after about 0.3 seconds under the pull of -32.
                rail->m_fallVelocity = qzVec3(qzRandomRange(-5.0f, 5.0f), qzRandomRange(5.0f, 15.0f), 0.0f);
                rail->m_fallAcceleration = qzVec3(0.0f, -32.0f, 0.0f);
                rail->m_static = false;
            });
            gks::Shake(m_env, 10.0f, 0.85f);
            // UpdateEnding sets the scale back to 1 shortly after the blow.
            env->m_timeScale = gks::kDefeatTimeScale;
            if (qzPhysicsComponent* floor = m_walls[2]) {
                // The arena floor goes down out of the way of the fall.
                floor->SetPosition(floor->GetPosition() - qzVec3(0.0f, 83.2f, 0.0f));
                floor->SetFilter(0x10004, 0);
            }
            if (const Player* first = PlayerUtil::GetPlayerActive(0)) m_playerStart = first->GetPosition();
            PlayerUtil::SetAllPlayersInputEnabled(false);
            m_finishTween.Init(qzTween::kLinear, gks::kFinishTime);
            m_finishTween.m_start = 0.0f;
            m_finishTween.m_change = 1.0f;
            // The scroll is slowed from -32 to a standstill over 5 seconds.
            RestartRamp(-32.0f, 0.0f, gks::kQuadOut, 5.0f);
            m_stopTargetSpeed = true;
            m_moveFrom = GetPosition();
            m_moveTo = m_home - qzVec3(0.0f, gks::kDefeatDrop, 0.0f);
            m_fallTween.Init(qzTween::kLinear, 4.0f);
            // The bottom goes 94.4 down and the top 3.2 down: the camera follows the fall.
            m_arenaBox.m_centre.y -= (94.4f + 3.2f) * 0.5f;
            // The centre moved by half the sum, 48.8, and the half height grows by half the
            // difference, 45.6. Together they put the bottom 94.4 lower and the top 3.2 lower.
            m_arenaBox.m_halfExtents.y += (94.4f - 3.2f) * 0.5f;
            if (env->m_camera) {
                env->m_camera->SetOverrideBounds(m_arenaBox);
                env->m_camera->SetOverrideActive(true);
            }
            if (gks::Tracker(6)) gks::Unlock(gks::kAchievementSpark);
            break;
        }
        case kStateLanded:
            gks::Shake(m_env, 8.0f, 0.2f);
            m_pAnim->Play("deathLand", -1, 1.0f);
            StartHurtFlash(-1, 0.0f);
            StartFlash();
            // Cuts the crumbling sounds that the defeated state started.
            m_sound.StopAll();
            // Created once and kept, so entering this state again does not add a second one.
            if (!m_flashDraw) {
                m_flashDraw = new qzShapeDraw(qzRenderPass::Get(qzRenderPass::kPass_Screen), 2, 0);
                AddComponent(m_flashDraw, true);
            }
            break;
        case kStateOutroTurn:
            if (env->m_camera) {
                env->m_camera->SetOverrideActive(false);
                // Kept because the redemption flames take their resting places from this view.
                m_savedCamera = env->m_camera->GetViewRect().m_centre;
            }
            break;
        case kStateOutroTalk: CinemaDialogue::Start("Enc_GigaOutro_01", false); break;
        case kStateOutroWait: m_waitedForEnchantress = 0.0f; break;
        case kStateOutroStun:
            CinemaDialogue::Start("Enc_GigaOutro2_01", false);
            PlayerUtil::PlayAnimOnAllPlayers("stunned", -1, 1.0f);
            // A negative time means that the dialogue is still running; UpdateEnding writes the
            // state time here when it ends.
            m_dialogueDoneTime = -1.0f;
            break;
        case kStateOutroGiveUp:
            CinemaDialogue::Start("Enc_GigaGiveUp_01", false);
            m_dialogueDoneTime = -1.0f;
            break;
        case kStateRedemption:
            if (EnchantressBoss* enchantress = EnchantressBoss::GetRunning()) {
                enchantress->RequestState(EnchantressBoss::kStateLocketReturn);
            }
            m_fallTween.Init(gks::kQuadInOut, 1.0f);
            // The tween is set up now but first advanced at 15.4 seconds, when the giant's own
            // sprite is already hidden. The body then appears 2.4 below this position and rises to
            // 0.8 below it.
            m_moveFrom = GetPosition() - qzVec3(0.0f, 2.4f, 0.0f);
            m_moveTo = GetPosition() - qzVec3(0.0f, 0.8f, 0.0f);
            gks::Shake(m_env, 10.0f, 0.4f);
            m_burstTimer = 0.0f;
            break;
        case kStatePassedOut: {
            const qzBox view = env->m_camera ? env->m_camera->GetViewRect() : m_arenaBox;
            m_fallTween.Init(gks::kCubicIn, 0.8f);
            m_moveFrom = GetPosition();
            m_moveTo = qzVec3(GetPosition().x, view.GetMin().y + 4.16f, 0.0f);
            // Lets the landing animation start once, although the state stays on for seconds after
            // the fall is over.
            m_landedSound = false;
            break;
        }
        case kStateOutroOver:
            CinemaDialogue::Start("Enc_GigaOver_01", false);
            m_dialogueDoneTime = -1.0f;
            break;
        case kStateStageEnd: env->m_bStageCompleteRequest = true; break;
        default: break;
    }
}

// ---- Update ------------------------------------------------------------------------------------------------

void GigaKestrinBoss::OnStateUpdate() {
    const float dt = Dt();
    // Comes before the state's own update, so the state works with this frame's chase values.
    UpdateChase(dt);
    const int32_t state = GetState();
    const float t = m_stateMachine.GetStateTime();
    UpdateTargetLane();
    if (state >= kStateDefeated || state == kStateDying) UpdateEnding(state, t);
    else if (state == kStateDecide || (state >= kStateIntroRise && state <= kStatePhaseShift)) UpdateFight(state, t);
    else Enemy::OnStateUpdate();
    if (m_muzzleSprite->m_visible && !m_muzzleSprite->IsPlaying()) m_muzzleSprite->SetVisible(false);
    m_flickerTimer -= dt;
    if (m_flickerTimer <= 0.0f) {
        // Adding the step rather than setting it keeps the remainder, so the flicker holds an
        // average of 12 frames a second whatever the frame rate.
        m_flickerTimer += 1.0f / 12.0f;
        m_flickerFrame = (m_flickerFrame + 1) % 3;
    }
    // Comes after the state update, so a carried giant ends the frame at the player's position
    // even if the state moved it.
    if (m_held) UpdateCarried();
    // Taken after the movement, so the pair holds the positions at the end of the last two
    // updates.
    m_prevPosition = m_curPosition;
    m_curPosition = GetPosition();
}

void GigaKestrinBoss::UpdateFight(int32_t state, float t) {
    const float dt = Dt();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    switch (state) {
        case kStateDecide:
            UpdateMovement(dt);
            // A step that starts no attack leaves the state time running. Phase 3's step 4 has no
            // state and no wait, so step 5 follows on the next frame.
            if (t > m_stepWait) Decide();
            break;
        case kStateIntroRise:
            UpdateShake(dt, gks::kShakeScale);
            if (t > 0.3f) UpdateMovement(dt);
            // True in the one frame in which the state time passes the mark, so the ramp and the
            // camera change happen once.
            if (m_stateMachine.HasStateTimeCrossed(4.75f)) {
                RestartRamp(-18.0f, -28.0f, gks::kQuadInOut, 0.7f);
                if (env->m_camera) {
                    env->m_camera->SetOverrideBounds(m_arenaBox);
                    env->m_camera->SetOverrideActive(true);
                }
                tqWorld::TakeSecondaryCamera(env);
            }
            if (t > 5.5f) {
                // The ramp begun at 4.75 lasts 0.7 and is over at 5.45; this one starts from the
                // speed reached and settles on -18.
                RestartRamp(m_scrollSpeed, -18.0f, gks::kQuadInOut, 1.0f);
                m_rising = false;
                RequestState(kStateIntroPose);
            }
            break;
        case kStateIntroPose:
            UpdateMovement(dt);
            if (m_stateMachine.HasStateTimeCrossed(0.5f)) {
                if (HUD* hud = env->m_pHud[0]) {
                    // The bar is given the address of the health and not a number, so it can
                    // follow the damage by itself.
                    hud->SetBossHealth(&m_combat.m_health);
                    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = 0.4f;
                }
            }
            if (t > 2.4f) RequestState(kStateChaseStart);
            break;
        case kStateApproach: {
            UpdateMovement(dt);
            if (const Player* target = PlayerUtil::GetNearestActivePlayer(GetPosition())) {
                const float anchor = m_lanes[std::clamp(m_targetLane, 0, 1)].GetAnchor().y;
                // Stays between 12 and 1.6 below the end of the target lane, however far the
                // player jumps or drops.
                const float wanted = std::clamp(target->GetPosition().y - 4.0f, anchor - 12.0f, anchor - 1.6f);
                // The wanted speed is 1.5 times the distance per second, so a goal 4 higher asks
                // for 6.
                const float speed = (wanted - m_moveTo.y) * 0.025f * 60.0f;
                // Closes a tenth of the difference per frame at 60 frames a second: from rest
                // towards 6 the first frame gives 0.6. The goal thus glides after the player
                // instead of jumping.
                m_trackVelocity.y -= (m_trackVelocity.y - speed) * 0.1f * 60.0f * dt;
                m_moveTo.y += m_trackVelocity.y * dt;
            }
            const bool shaking = UpdateShake(dt, gks::kShakeScale);
            // Both were set to 1.5 on entry, and the swoop waits for the later of the two.
            if (!shaking && m_moveTweenX.IsDone()) RequestState(kStateSwoop);
            break;
        }
        case kStateSwoop: {
            const qzBox view = env->m_camera ? env->m_camera->GetViewRect() : m_arenaBox;
            // Set again each frame because the view can move during the swoop, and the giant must
            // still leave it on the left.
            m_moveTo.x = view.GetMin().x - gks::kSwoopExit;
            UpdateMovement(dt);
            // A second, smaller step makes a giant that has been hit finish its swoop a fifth
            // faster.
            if (m_wasHit) UpdateMovement(0.2f * dt);
            if (m_moveTweenY.IsDone()) RequestState(kStateOffScreen);
            break;
        }
        case kStateOffScreen:
            UpdateMovement(dt);
            // The long wait serves for one pass and is cleared as soon as it has been used.
            if (t > (m_longWait ? 5.0f : 1.25f)) {
                m_longWait = false;
                RequestState(kStateReturn);
            }
            break;
        case kStateReturn:
            // Both ends of the slide are taken from home again each frame, so the path follows if
            // home is moved.
            m_moveFrom = m_home + qzVec3(gks::kSwoopExit, 0.0f, 0.0f);
            m_moveTo.x = m_home.x;
            m_moveTo.y = m_moveFrom.y = m_home.y;
            UpdateMovement(dt);
            if (m_moveTweenX.IsDone()) {
                RequestState(kStateDecide);
                // The phase is brought up to date here, at the end of a full pass, when the giant
                // is back at home.
                UpdatePhase();
            }
            break;
        case kStateLanternIntro:
            UpdateMovement(dt);
            if (!m_pAnim->IsPlaying()) RequestState(kStateLanternFire);
            break;
        case kStateLanternFire:
            UpdateMovement(dt);
            m_shotTimer -= dt;
            if (m_shotTimer <= 0.0f) {
                FireLantern();
                --m_shotCount;
                // Three lanterns leave at 0, 0.6 and 1.2 seconds; the outro is requested in the
                // frame of the last one.
                m_shotTimer = 0.6f;
            }
            if (m_shotCount < 1) RequestState(kStateLanternOutro);
            break;
        case kStateLanternOutro:
            UpdateMovement(dt);
            if (!m_pAnim->IsPlaying()) RequestState(kStateDecide);
            break;
        case kStateChestAntic:
            UpdateMovement(dt);
            if (t > 0.5f) RequestState(kStateChestFire);
            break;
        case kStateChestFire:
            UpdateMovement(dt);
            m_shotTimer -= dt;
            if (m_shotTimer <= 0.0f) {
                FireChestVolley();
                --m_shotCount;
                // Each volley is two bullets, so a count of three sends six over 2.4 seconds.
                m_shotTimer = 1.2f;
            }
            if (m_shotCount < 1) RequestState(kStateChestEnd);
            break;
        case kStateChestEnd:
            UpdateMovement(dt);
            if (t > 0.5f) RequestState(kStateDecide);
            break;
        case kStateFingerPoint:
            TrackTargetLane(dt);
            UpdateMovement(dt);
            // The pointing animation plays once; the check by name keeps the idle loop from being
            // started again in the frames that follow.
            if (m_pAnim->IsSequence("fingerPoint") && !m_pAnim->IsPlaying()) m_pAnim->Play("fingerPointIdle", -1, 1.0f);
            if (t > 1.5f) RequestState(kStateFingerFire);
            break;
        case kStateFingerFire:
            m_shotTimer -= dt;
            if (m_shotTimer <= 0.0f) {
                // With a burst of 0.2 seconds this gives about three flames, at 0, 0.08 and 0.16.
                m_shotTimer = 0.08f;
                FireFingerFlame();
            }
            TrackTargetLane(dt);
            UpdateMovement(dt);
            if (t > 0.2f) {
                // Taken off per burst, not per flame. Two bursts run fire, rest, fire, end.
                --m_shotCount;
                RequestState(m_shotCount <= 0 ? kStateFingerEnd : kStateFingerRest);
            }
            break;
        case kStateFingerRest:
            TrackTargetLane(dt);
            UpdateMovement(dt);
            if (t > 0.8f) RequestState(kStateFingerFire);
            break;
        case kStateFingerEnd:
            UpdateMovement(dt);
            if (t > 0.3f) RequestState(kStateDecide);
            break;
        case kStatePhaseShift: {
            m_moveTo = m_home + qzVec3(9.6f, 0.0f, 0.0f);
            UpdateMovement(dt);
            const bool shaking = UpdateShake(dt, gks::kShakeScale);
            if (!shaking && m_moveTweenX.IsDone()) {
                // Must be cleared before the decide state is entered, because an old step above 3
                // would make phase 3 set its pattern before its opening has been played.
                m_lastStep = 0;
                m_stepWait = 0.0f;
                // Phase 3 opens at step 4 and phase 4 at step 6; the wrap that ends each opening
                // leads into the loop at step 0.
                m_step = m_phase == 3 ? 4 : m_phase == 4 ? 6 : 0;
                // The shift played the idle at double speed.
                m_pAnim->m_speed = 1.0f;
                RequestState(kStateDecide);
            }
            break;
        }
        default: break;
    }
}

void GigaKestrinBoss::UpdateEnding(int32_t state, float t) {
    const float dt = Dt();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    // Places the giant on the line between the two stored points and takes the speed off its body,
    // so that physics does not add a motion of its own.
    auto fall = [&] {
        m_fallTween.Advance(dt);
        SetPosition(m_moveFrom + (m_moveTo - m_moveFrom) * m_fallTween.m_value);
        if (m_pBody) m_pBody->SetVelocity(qzVec3());
    };
    switch (state) {
        case kStateDying:
            fall();
            UpdateDefeatShake(dt);
            if (HasDeathDelayElapsed(-1)) RequestState(kStateDefeated);
            break;
        case kStateDefeated:
            UpdateDefeatShake(dt);
            fall();
            EndChase(dt);
            // With the scale at 0.15 the mark is 0.18 of state time. The product uses the current
            // scale, so once that is 1 the mark lies at 1.2 and passing it changes nothing.
            if (t > 1.2f * env->m_timeScale) env->m_timeScale = 1.0f;
            if (m_fallTween.IsDone()) RequestState(kStateLanded);
            break;
        case kStateLanded:
            EndChase(dt);
            StepFlash(dt, t < 1.5f ? gks::kWhite : gks::kBlack);
            // In challenge mode no further state is requested from here, so the players celebrate
            // and no ending scene follows. Otherwise both the time and the end of the chase have
            // to be reached.
            if (env->m_mode == kGameStateMode_Challenge) PlayerUtil::StartAllPlayersCelebrate(true);
            else if (t > 2.5f && m_chaseEnded) RequestState(kStateOutroTurn);
            break;
        case kStateOutroTurn:
            if (t > 1.0f) {
                if (const EnchantressBoss* enchantress = EnchantressBoss::GetRunning()) {
                    PlayerUtil::ForEachActivePlayer([&](Player* player) {
                        // A player to the right of the enchantress turns left and the others turn
                        // right, so they face her before she speaks.
                        if (enchantress->GetPosition().x < player->GetPosition().x) player->FaceLeft();
                        else player->FaceRight();
                    });
                }
            }
            if (t > 3.0f) RequestState(kStateOutroTalk);
            break;
        case kStateOutroTalk:
            // Goes on at the line that lights the locket, or at the end of the dialogue if that
            // line was not caught running.
            if (DialogueManager::Get().IsRunning("locketGlow") || gks::DialogueDone()) {
                if (EnchantressBoss* enchantress = EnchantressBoss::GetRunning()) {
                    enchantress->RequestState(EnchantressBoss::kStateLocket);
                }
                RequestState(kStateOutroWait);
            }
            break;
        case kStateOutroWait: {
            // Waits for her locket; without her (or with her stuck) the ending goes on after a second.
            const EnchantressBoss* enchantress = EnchantressBoss::GetRunning();
            // The time counts while her locket sparks, or when there is no enchantress. While she
            // is in some other state it stands still and the ending waits for her.
            if (enchantress && enchantress->GetState() == EnchantressBoss::kStateLocketSparks) {
                m_waitedForEnchantress += dt;
            } else if (!enchantress) {
                m_waitedForEnchantress += dt;
            }
            if (m_waitedForEnchantress > gks::kEnchantressWaitLimit) RequestState(kStateOutroStun);
            break;
        }
        case kStateOutroStun:
        case kStateOutroGiveUp:
        case kStateOutroOver: {
            // Notes the end of the dialogue once. If it ends at 3.0, the stunned state goes on
            // after 3.5 and the last talk after 4.0.
            if (gks::DialogueDone() && m_dialogueDoneTime < 0.0f) m_dialogueDoneTime = t;
            const float after = m_dialogueDoneTime < 0.0f ? -1.0f : t - m_dialogueDoneTime;
            if (state == kStateOutroStun && after > 0.5f) RequestState(kStateOutroGiveUp);
            // The lower limit on the state time keeps this state on screen for a moment even if
            // its dialogue is over at once.
            if (state == kStateOutroGiveUp && after >= 0.0f && t > 0.7f) RequestState(kStateRedemption);
            if (state == kStateOutroOver) {
                if (DialogueManager::Get().IsRunning("situp")) m_passedOutSprite->Play("passedOutLookUp", -1, 1.0f);
                else if (DialogueManager::Get().IsRunning("sitdown")) m_passedOutSprite->Play("passedOut", -1, 1.0f);
                if (after > 1.0f) RequestState(kStateOutroEnd);
            }
            break;
        }
        case kStateRedemption:
            UpdateRedemption(t);
            StepFlash(dt, gks::kWhite);
            if (t >= 17.5f) RequestState(kStatePassedOut);
            break;
        case kStatePassedOut:
            fall();
            if (m_fallTween.IsDone()) {
                // The tween stays done, so without this latch the animation would start afresh on
                // each frame.
                if (!m_landedSound) {
                    m_landedSound = true;
                    m_passedOutSprite->Play("passedOut", -1, 1.0f);
                }
            }
            if (t > 4.0f) RequestState(kStateOutroOver);
            break;
        case kStateOutroEnd:
            if (t > 5.0f) RequestState(kStateStageEnd);
            break;
        default: break;
    }
}

void GigaKestrinBoss::UpdateRedemption(float t) {
    const float dt = Dt();
    tqEnv* env = static_cast<tqEnv*>(m_env);
    const qzBox view = env->m_camera ? env->m_camera->GetViewRect() : m_arenaBox;
    const Player* first = PlayerUtil::GetPlayerActive(0);
    // The flames come out of the first player's sprite, or out of the giant if there is no first
    // player.
    const qzVec3 centre = (first ? first->GetPosition() + first->GetSpriteOffset() : GetPosition()) +
                          qzVec3(2.96f, 2.96f, 0.0f);
    if (m_stateMachine.HasStateTimeCrossed(2.0f)) {
        int32_t order[kFlames];
        for (int32_t i = 0; i < kFlames; ++i) order[i] = i;
        // Swapping entries keeps each number in the list once, so the flames start at different
        // angles whatever is drawn.
        for (int32_t k = 0; k < 16; ++k) std::swap(order[qzRandomInt() % kFlames], order[qzRandomInt() % kFlames]);
        for (int32_t i = 0; i < kFlames; ++i) {
            // The places go by the camera centre saved before the scene, in a row with a spacing
            // of 2 from 4.8 right of it.
            const qzVec3 end(m_savedCamera.x + 4.8f + 2.0f * float(i), m_savedCamera.y - view.m_halfExtents.y + 4.8f,
                             0.0f);
            // With eight flames the delays run from 0 to 1.4 and the travel times from 2.6 to
            // 2.95, so they set off and arrive one after another. A shuffled number of 2 gives a
            // starting angle of a quarter turn.
            auto* flame = new RedemptionFlame(m_env, centre, centre, end, float(i) * 0.2f,
                                              float(i - kFlames) * 0.05f + 3.0f,
                                              float(order[i]) * 2.0f * 3.14159265f / float(kFlames));
            qzEntity::AddChild(m_env->GetRootEntity(), flame);
            qzEntityRef::Set(&m_flameRefs[i], flame);
        }
    }
    if (t < 15.0f) {
        if (m_stateMachine.HasStateTimeCrossed(2.5f) || m_stateMachine.HasStateTimeCrossed(4.0f) ||
            m_stateMachine.HasStateTimeCrossed(7.0f) || m_stateMachine.HasStateTimeCrossed(9.0f)) {
            StartFlash();
            gks::Shake(m_env, 10.0f, 0.4f);
        }
        if (m_stateMachine.HasStateTimeCrossed(10.0f)) {
            m_overlaySprite->SetVisible(true);
            m_flickerWait = 0.3f;
        }
        if (t > 10.0f) {
            // Slides the overlay from 3.2 beside the giant onto it between 12 and 13.5 seconds: at
            // 12.75 the factor is 0.5 and the offset 1.6.
            const float k = std::clamp((t - 12.0f) / 1.5f, 0.0f, 1.0f);
            m_overlaySprite->m_localOffset = m_baseOffset + qzVec3(3.2f - 3.2f * k, -3.2f, -8.0f);
            m_flickerWait -= dt;
            if (m_flickerWait <= 0.0f) {
                // The first wait was 0.3; from here on the overlay switches on or off at uneven
                // short intervals.
                m_flickerWait = qzRandomRange(0.05f, 0.1f);
                m_overlaySprite->SetVisible(!m_overlaySprite->m_visible);
            }
        }
        if (t > 7.5f && t < 14.6f) {
            m_burstTimer -= dt;
            if (m_burstTimer <= 0.0f) {
                // The timer is looked at once per frame, so no more than one dart leaves in a
                // frame even when the drawn wait is shorter than that.
                m_burstTimer = qzRandomRange(0.016f, 0.05f);
                const qzVec3 to(view.m_centre.x + 4.8f + qzRandomRange(2.0f, 16.0f),
                                view.GetMin().y + 5.2f + qzRandomRange(0.0f, 1.5f), 0.0f);
                auto* dart = new RedemptionFlame(m_env, centre, centre, to, 0.0f, 0.0f, 0.0f);
                // Requested right after creation, so that the dart takes this path instead of the
                // wait, circle and flight of the eight. Darts are not kept in m_flameRefs and so
                // are not told to dissipate later.
                dart->RequestState(RedemptionFlame::kDarting);
                qzEntity::AddChild(m_env->GetRootEntity(), dart);
            }
        }
    }
    if (m_stateMachine.HasStateTimeCrossed(15.0f)) {
        // The change of bodies: the giant's sprite goes and the passed-out one takes its place,
        // with the overlay laid exactly over it and the strongest shake of the scene to cover the
        // switch.
        FaceLeft();
        m_pAnim->SetVisible(false);
        m_overlaySprite->SetVisible(true);
        m_passedOutSprite->SetVisible(true);
        m_overlaySprite->m_localOffset = m_baseOffset + qzVec3(0.0f, 0.0f, -8.0f);
        gks::Shake(m_env, 16.0f, 0.8f);
        for (qzEntityRef& ref : m_flameRefs) {
            // A flame may already be gone by now, in which case its reference gives null and is
            // passed over.
            if (auto* flame = static_cast<RedemptionFlame*>(ref.Get())) flame->RequestState(RedemptionFlame::kDissipating);
        }
    }
    if (m_stateMachine.HasStateTimeCrossed(16.5f)) {
        m_overlaySprite->SetVisible(true);
        m_overlaySprite->Play("kestrinOutro", 1, 1.0f, true);
    }
    // The overlay's closing animation plays once, and the sprite is hidden when it has run out.
    if (t > 16.5f && !m_overlaySprite->IsPlaying()) m_overlaySprite->SetVisible(false);
    // The tween lasts 1 second, so the move is over at 16.4, before the state ends at 17.5.
    if (t > 15.4f) {
        m_fallTween.Advance(dt);
        SetPosition(m_moveFrom + (m_moveTo - m_moveFrom) * m_fallTween.m_value);
    }
}

// Fastens the passed-out body to the first player, frame by frame. The lifting animation plays
// once and then gives way to the held loop; without a first player the body stays where it is.
void GigaKestrinBoss::UpdateCarried() {
    Player* first = PlayerUtil::GetPlayerActive(0);
    if (!first) return;
    FaceRight();
    m_passedOutSprite->m_localOffset = first->GetSpriteOffset() + qzVec3(0.0f, 0.0f, -8.0f);
    SetPosition(first->GetPosition());
    // Neither sequence is showing on the first carried frame, which starts the lift; later frames
    // leave it to run.
    if (!m_passedOutSprite->IsSequence("passedOutHeld") && !m_passedOutSprite->IsSequence("passedOutLifted")) {
        m_passedOutSprite->Play("passedOutLifted", 1, 1.0f, true);
    }
    if (m_passedOutSprite->IsSequence("passedOutLifted") && !m_passedOutSprite->IsPlaying()) {
        m_passedOutSprite->Play("passedOutHeld", -1, 1.0f);
    }
}

void GigaKestrinBoss::OnStateExit() {
    // The machine already holds the state being entered; the one left is its previous state.
    const int32_t state = m_stateMachine.GetPreviousState();
    // Both states shake the sprite and could be left with an offset still on it.
    if (state == kStateApproach || state == kStatePhaseShift) m_pAnim->m_localOffset = m_baseOffset;
    if (state == kStatePhaseShift) FaceLeft();
    // Covers a chest attack that is broken off as well as one that runs to its end.
    if (state >= kStateChestAntic && state <= kStateChestEnd) m_chestAnticSprite->SetVisible(false);
    // States that are entered and updated here must not run the base class's exit, which belongs
    // to its own states.
    if (!(state == kStateDecide || state == kStateDying || state >= kStateIntroRise)) Enemy::OnStateExit();
}
