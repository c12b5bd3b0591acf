/*
 * Drives a zombie that starts standing or waits underground until a hero comes within its range
 * box, then climbs out, walks towards the nearest hero and leaps. Entering a state sets up its
 * animation, sound, damage and starting speed; updating it moves the body and requests the next
 * state, with CheckLeap and CheckFall as exits shared by several states. A leap runs through
 * wind-up, launch, rise and fall, and m_highJump carries the choice of height through them.
 * Leaving a state resets the attack damage, so the states that use leap damage set it again on
 * entry.
 */
#include "enemies/ZombieEnemy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "combat/CombatSound.h"
#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kZombiePriority = 3;
constexpr uint32_t kZombieCategory = 0x10, kZombieMask = 0x82c7;
constexpr uint32_t kZombieFlags = Enemy::kFlagLargeDeathEffect | Enemy::kFlagNoDeathSound;
constexpr float kSpriteDepth = 2.0f;
constexpr float kStandRange = 12.0f;
constexpr float kTurnRange = 11.2f;
constexpr float kZombieEdgeAhead = 1.0f;
constexpr float kFallSpeed = -1.0f, kFallCap = 34.0f;
constexpr float kLeapMinX = 0.8f, kLeapMaxX = 8.0f, kLeapMinY = -12.8f, kLeapMaxY = 4.8f;
constexpr float kHighAbove = -3.2f;
constexpr float kWindUpFacing = 0.8f;
constexpr float kWindUpTime = 2.0f / 3.0f;
constexpr float kLaunchSpeed = 48.0f, kLaunchTime = 1.0f / 60.0f;
constexpr float kRiseTopSpeed = 5.0f, kRiseLandDelay = 0.15f;
constexpr float kPauseMin = 0.5f, kPauseMax = 1.5f;
constexpr float kRiseStepTime = 7.0f / 15.0f;
constexpr float kDebrisDrop = 0.9f;
constexpr uint32_t kHeldRiseFrame = 3;
constexpr float kHitWalkTimer = 0.4f;
constexpr float kDecisionMin = 1.0f / 3.0f, kDecisionSpan = 7.0f / 3.0f;
constexpr uint32_t kLandingOdds = 7;
constexpr float kZombieProbeDepth = 0.3f;
}  // namespace

ZombieEnemy::ZombieEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("ZombieEnemy", env, spawnPoint, position) {
    bool startOut = false;
    if (spawnPoint) {
        startOut = spawnPoint->GetProperty("startOut") != nullptr;
        m_tombShow = spawnPoint->GetProperty("tombShow") != nullptr;
        // Zero is accepted and means no delay, while a negative value keeps the default. Text that
        // isn't a number reads as 0.
        if (const char* text = spawnPoint->GetProperty("appearTime")) {
            const float value = float(std::atof(text));
            if (value >= 0.0f) m_appearTime = value;
        }
        m_onExitRange = spawnPoint->GetPropertyBool("onExitRange");
        auto tiles = [spawnPoint](const char* key, float& out) {
            if (const char* text = spawnPoint->GetProperty(key)) {
                const float value = float(std::atof(text));
                if (value != 0.0f) out = value * kTile;
            }
        };
        tiles("tileRange", m_rangeX);
        tiles("tileRangeY", m_rangeY);
    }
    m_stateMachine.RequestState(startOut ? kStateStanding : kStateUnderground);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(kPaletteIndex, true);
    }
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 1.0f, kZombiePriority);
    m_pAnim->m_localOffset.z = kSpriteDepth;
    body->SetFilter(kZombieCategory, kZombieMask);
    // An underground zombie gets no gravity, so it doesn't drop while it waits; OnStateExit turns
    // gravity on after the rise.
    body->SetAcceleration(qzVec3(0.0f, startOut ? kGravity : 0.0f, 0.0f));
    m_pBody = body;
    if (!m_physics) AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 6.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    RollDecisionTimer();
    m_walkTimer = 0.0f;
    m_enemyFlags = kZombieFlags;
    if (scale.x < 0.0f) FaceLeft();
    m_objectType = OBJECTTYPE_ZOMBIE_ENEMY;
    CreateCharacter();
}

ZombieEnemy::~ZombieEnemy() { RemoveComponent(&m_silhouette); }

qzPhysicsCharacter* ZombieEnemy::Character() const { return m_pBody->AsCharacter(); }

// Gives 1/3 s to 8/3 s; a draw in the middle gives 1.5 s. CheckLeap refuses until this time has
// run out.
void ZombieEnemy::RollDecisionTimer() { m_decisionTimer = kDecisionMin + kDecisionSpan * (float(g_random.Next()) / 2147483647.0f); }

void ZombieEnemy::RollWalkTimer() { m_walkTimer = 1.8f + float((g_random.Next() & 7u) / 2u); }

// The threshold lets small downward speeds pass: -0.5 stays in the current state, -1 or faster
// starts the fall.
bool ZombieEnemy::CheckFall() {
    if (Character()->m_velocity.y > kFallSpeed) return false;
    RequestState(kStateFall);
    return true;
}

// The timer is rolled again only when a leap is requested. Once it has run out, a hero who enters
// the window is therefore leapt at straight away: 5 units across is inside, 0.5 or 10 is not.
void ZombieEnemy::CheckLeap(const qzVec3& v) {
    if (m_decisionTimer > 0.0f) return;
    const float ax = std::fabs(v.x);
    if (ax >= kLeapMinX && ax <= kLeapMaxX && v.y >= kLeapMinY && v.y <= kLeapMaxY) {
        RequestState(kStateWindUp);
        RollDecisionTimer();
    }
}

void ZombieEnemy::SetAttackDamage(float damage) { m_combat.GetAttackHitInfo().desc.damage = damage; }

// With no defence mask and no active attack the buried zombie neither takes nor deals hits until
// kStateRise restores both. With tombShow it stays visible, held on one frame of the rise at speed
// 0.
void ZombieEnemy::EnterUnderground() {
    m_combat.SetDefenseMask(0);
    m_combat.SetAttackActive(false);
    if (m_tombShow) {
        m_pAnim->SetVisible(true);
        m_pAnim->Play("riseFromGround", 1, 0.0f, true);
        m_pAnim->SetFrame(kHeldRiseFrame);
    } else {
        m_pAnim->SetVisible(false);
    }
}

// With a delay, turning to the hero is left to the end of kStateAppearDelay. Without one, a hidden
// zombie turns before rising, while one already visible through tombShow keeps its facing.
void ZombieEnemy::Trigger() {
    if (m_appearTime > 0.0f) {
        RequestState(kStateAppearDelay);
        return;
    }
    if (!m_tombShow) FaceNearestPlayer(0.0f);
    RequestState(kStateRise);
}

void ZombieEnemy::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateStanding: m_pAnim->Play("idle", -1, 1.0f); break;
        case kStateWalk:
            FaceNearestPlayer(0.0f);
            m_pAnim->Play("walk", -1, 1.0f);
            RollWalkTimer();
            break;
        case kStatePause:
            m_pAnim->Play("idle", -1, 1.0f);
            m_pauseTime = qzRandomRange(kPauseMin, kPauseMax);
            break;
        case kStateWindUp:
            m_pAnim->Play("idle", -1, 1.0f);
            // Cleared only here and raised during the wind-up or at take-off, so the choice lasts
            // long enough for the fall to read it.
            m_highJump = false;
            break;
        case kStateLaunch: break;
        case kStateLeapRise: {
            qzVec3 v;
            VectorToNearestPlayer(v);
            if (v.y <= kHighAbove) m_highJump = true;
            m_pAnim->Play("jumpRise", -1, 1.0f, true);
            SetAttackDamage(kLeapDamage);
            // Replaces the launch speed and stops sideways motion; the forward travel comes from
            // the push added on each update.
            body->SetVelocity(0.0f, m_highJump ? kHighLeap : kLowLeap, 0.0f);
            PlayCombatSound(&m_sound, kLeapSound);
            break;
        }
        case kStateFall:
            // A fall off an edge has another previous state and gets neither the intro nor, in
            // OnStateUpdate, the forward push.
            if (m_stateMachine.GetPreviousState() == kStateLeapRise) {
                m_pAnim->Play("jumpFallIntro", 1, 1.0f, true);
                PlayCombatSound(&m_sound, kFallSound);
            } else {
                m_pAnim->Play("jumpFall", -1, 1.0f);
            }
            SetAttackDamage(kLeapDamage);
            break;
        case kStateRise:
            m_pAnim->SetVisible(true);
            Debris::SpawnRandomPieces(m_env, GetPosition() - qzVec3(0.0f, kDebrisDrop, 0.0f), 0.0f);
            // With tombShow the animation carries on from its held frame: the speed goes back to 1
            // and the frame's remaining time to 0, so the next frame follows without a wait.
            if (m_tombShow) {
                m_pAnim->m_speed = 1.0f;
                m_pAnim->SetFrameTimeLeft(0.0f);
            } else {
                m_pAnim->Play("riseFromGround", 1, 1.0f, true);
            }
            PlayCombatSound(&m_sound, kRiseSound);
            m_combat.SetDefenseMask(2);
            SetAttackDamage(kLeapDamage);
            m_pAnim->m_localOffset.z = kSpriteDepth;
            body->SetFilter(kZombieCategory, kZombieMask);
            m_combat.SetAttackActive(true);
            break;
        case kStatePatrol: m_pAnim->Play("walk", -1, 1.0f); break;
        case kStateUnderground:
        case kStateHeroInside:
        case kStateAppearDelay: EnterUnderground(); break;
        case kStateDying:
            m_pAnim->m_speed = 0.0f;
            PlayCombatSound(&m_sound, kDeathSound);
            Enemy::OnStateEnter();
            break;
        default: break;
    }
}

void ZombieEnemy::UpdateWalk() {
    qzPhysicsCharacter* body = Character();
    const float dt = m_frameDt;
    if (m_decisionTimer > 0.0f) m_decisionTimer -= dt;
    if (m_walkTimer > 0.0f) m_walkTimer -= dt;
    bool step = m_hurtTimer <= 0.0f;
    // At a wall or room edge a zombie facing away from the hero turns round; one facing the hero
    // stops pushing and waits there.
    if (body->IsTouchingSide(IsFacingLeft()) || IsRoomEdgeAhead(ApplyFacing(kZombieEdgeAhead))) {
        if (!IsFacingNearestPlayer()) {
            FaceNearestPlayer(0.0f);
            RollWalkTimer();
        } else {
            step = false;
        }
    }
    qzVec3 v;
    VectorToNearestPlayer(v);
    CheckLeap(v);
    if (step) {
        const bool up = m_pAnim->GetPropertyBool("moveUp");
        body->m_extraVelocity.x += ApplyFacing(up ? kWalkPushUp : kWalkPush);
    }
    // A hero who gets behind the zombie isn't followed at once: at 3 units it walks on until
    // m_walkTimer ends, beyond 11.2 it turns immediately.
    if (!IsFacingNearestPlayer() && (m_walkTimer <= 0.0f || !IsNearestPlayerInRangeX(kTurnRange, false))) {
        FaceNearestPlayer(0.0f);
        RollWalkTimer();
    }
    CheckFall();
}

void ZombieEnemy::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateStanding:
            if (IsNearestPlayerInRangeX(kStandRange, false)) RequestState(kStateWalk);
            CheckFall();
            break;
        case kStateWalk: UpdateWalk(); break;
        case kStatePause:
            if (t >= m_pauseTime || !IsNearestPlayerInRangeX(kTurnRange, false)) RequestState(kStateWalk);
            CheckFall();
            break;
        case kStateWindUp: {
            FaceNearestPlayer(kWindUpFacing);
            qzVec3 v;
            VectorToNearestPlayer(v);
            if (v.y <= kHighAbove) m_highJump = true;
            if (t >= kWindUpTime) RequestState(kStateLaunch);
            break;
        }
        case kStateLaunch:
            body->m_velocity.y = kLaunchSpeed;
            if (t > kLaunchTime) RequestState(kStateLeapRise);
            break;
        case kStateLeapRise:
            body->m_extraVelocity.x += ApplyFacing(m_highJump ? kHighPush : kLowPush);
            // Ground contact is ignored for the first 0.15 s, when the body may still count as
            // grounded from take-off. The fall begins once the upward speed is down to 5, a little
            // before the peak.
            if (body->IsGrounded() && t > kRiseLandDelay) RequestState(kStateWalk);
            else if (body->m_velocity.y <= kRiseTopSpeed) RequestState(kStateFall);
            break;
        case kStateFall: {
            if (m_pAnim->IsSequence("jumpFallIntro") && !m_pAnim->IsPlaying()) m_pAnim->Play("jumpFall", -1, 1.0f);
            if (m_stateMachine.GetPreviousState() == kStateLeapRise) {
                body->m_extraVelocity.x += ApplyFacing(m_highJump ? kHighPush : kLowPush);
            }
            body->m_velocity.y = std::max(body->m_velocity.y, -kFallCap);
            if (IsBelowRoomBounds()) {
                RequestState(kStateDying);
            } else if (body->IsGrounded()) {
                // One result in seven pauses and one goes straight into another wind-up, without
                // asking CheckLeap about timer or distance; the other five walk.
                const uint32_t roll = qzRandomInt() % kLandingOdds;
                RequestState(roll == 0 ? kStatePause : roll == 1 ? kStateWindUp : kStateWalk);
            }
            break;
        }
        case kStateRise:
            // True only for the update in which the time crosses 7/15 s, so the sound plays once:
            // with t = 0.47 and a step of 0.017 the earlier time was 0.453.
            if (t >= kRiseStepTime && t - m_frameDt < kRiseStepTime) PlayCombatSound(&m_sound, kRiseStepSound);
            if (!m_pAnim->IsPlaying()) RequestState(kStateWalk);
            break;
        case kStatePatrol:
            if (m_decisionTimer > 0.0f) m_decisionTimer -= m_frameDt;
            {
                qzVec3 v;
                VectorToNearestPlayer(v);
                CheckLeap(v);
            }
            body->m_velocity.x = ApplyFacing(kWalkPush);
            if (ProbeTerrainAhead(kZombieProbeDepth, 0.0f) || body->IsTouchingSide(IsFacingLeft())) FlipFacing();
            break;
        case kStateUnderground:
        // Without m_onExitRange the zombie triggers as soon as a hero is inside the box. With it,
        // the entry only moves the zombie to kStateHeroInside, and it triggers when the box is
        // empty again.
        case kStateHeroInside: {
            const bool inside = PlayerUtil::FindPlayerWithinBox(GetPosition(), m_rangeX, m_rangeY) != nullptr;
            if (GetState() == kStateUnderground && inside) {
                SetTargetPlayer(nullptr);
                if (m_onExitRange) RequestState(kStateHeroInside);
                else Trigger();
            } else if (GetState() == kStateHeroInside && !inside) {
                Trigger();
            }
            break;
        }
        case kStateAppearDelay:
            if (t >= m_appearTime) {
                FaceNearestPlayer(0.0f);
                RequestState(kStateRise);
            }
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void ZombieEnemy::OnStateExit() {
    SetAttackDamage(kEnemyTouchHit.damage);
    if (m_stateMachine.GetPreviousState() == kStateRise) Character()->SetAcceleration(qzVec3(0.0f, kGravity, 0.0f));
    Enemy::OnStateExit();
}

// A hit shortens the wait before turning to at most 0.4 s: 2.8 becomes 0.4, 0.2 stays. It also
// cuts a wind-up short by launching at once, and sets a standing zombie walking.
void ZombieEnemy::OnDamaged(HitInfo& hit) {
    Enemy::OnDamaged(hit);
    StartHitShake();
    m_walkTimer = std::min(m_walkTimer, kHitWalkTimer);
    if (GetState() == kStateWindUp) RequestState(kStateLaunch);
    else if (GetState() == kStateStanding) RequestState(kStateWalk);
}
