/*
 * A state machine drives the frog: the normal state waits out m_actionTimer, Decide picks a hop or
 * a croak, and the croak leads into the leap. Entering a hop state sets the launch velocity once;
 * after that HopStep follows the flight by the body's velocity and contacts, and returns to normal
 * when the landing animation ends. m_lit selects the plain or lit row of the jump animations and
 * must match the sequence being shown, since IsPlayingJumpAnim compares against that variant. A
 * damaging hit breaks into any of this with the knocked-back state.
 */
#include "enemies/AmphibianEnemy.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/ObjectType.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kAmphibianEnemyPriority = 3;
constexpr float kGravityScale = 2.0f;
constexpr float kLeapSpeed = 12.0f;
constexpr float kAmphibianEnemyHopLift = 28.0f;
constexpr float kKnockSpeed = 10.0f;
constexpr float kKnockLift = 18.0f;
constexpr float kMinAction = 0.26667f;
constexpr float kMaxAction = 0.9f;
constexpr float kCroakTime = 0.25f;
constexpr float kKnockbackLand = 0.1f;
constexpr float kAwayRange = 12.0f;
constexpr float kCroakRange = 10.0f;
constexpr float kSilhouetteStep = 1.0f / 60.0f;
const qzVec3 kAmphibianHalf(0.7f, 1.1f, 1.0f);
const qzVec3 kAmphibianEnemySpriteOffset(0.0f, -1.2f, 2.0f);
}  // namespace

AmphibianEnemy::AmphibianEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("AmphibianEnemy", env, spawnPoint, position) {
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = kAmphibianEnemySpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kAmphibianHalf, this,
                                                               kGravityScale, kAmphibianEnemyPriority, false);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 2.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_objectType = OBJECTTYPE_AMPHIBIAN_ENEMY;
    // The frog's facing rule is the other way round: a positive spawn x faces it left.
    if (scale.x > 0.0f) FaceLeft();
    // Without a spawn point the frog starts awake.
    const bool asleep = spawnPoint && spawnPoint->GetPropertyBool("SLEEP");
    m_stateMachine.RequestState(asleep ? int32_t(kStateAsleepFrog) : int32_t(kStateNormal));
    const float u = float(qzRandomInt()) / 2147483647.0f;
    // The first wait: u = 0.5 gives about 0.58 s, inside the range Decide uses for later ones.
    m_actionTimer = kMinAction + 0.63333f * u;
    m_enemyFlags |= kFlagNoHitShake;
    m_combat.m_bMinimumDamage = true;
    CreateCharacter();
}

// The silhouette is a member and is destroyed before the base class destructor runs, so it is
// taken out of the entity's components first.
AmphibianEnemy::~AmphibianEnemy() { RemoveComponent(&m_silhouette); }

qzPhysicsCharacter* AmphibianEnemy::Character() const { return m_pBody->AsCharacter(); }

void AmphibianEnemy::PlayJumpAnim(int32_t index, int32_t loops) {
    // Lets callers ask for the same animation again without restarting it. The index must be 0 to
    // 3.
    if (IsPlayingJumpAnim(index)) return;
    m_pAnim->Play(kJumpAnims[index][m_lit ? 1 : 0], loops, 1.0f, true);
}

bool AmphibianEnemy::IsPlayingJumpAnim(int32_t index) const {
    // Four rows: an index of 4 would read past them.
    QZ_ASSERT_TEXT(index >= 0 && index < kAnimCount, "uAnimIndex < kAnimCount");
    if (index < 0 || index >= kAnimCount) return false;
    return m_pAnim->IsSequence(kJumpAnims[index][m_lit ? 1 : 0]);
}

uint32_t AmphibianEnemy::GetHitResponse(const HitInfo&) {
    // No response while dying or while the combat core's state flag is set; every other hit gets
    // the same answer, whatever its kind.
    if (GetState() == kStateDying || m_combat.GetStateFlag()) return 0;
    return 0x41;
}

void AmphibianEnemy::OnDamaged(HitInfo& hit) {
    Enemy::OnDamaged(hit);
    // With the push flag the frog flies away from the hit's origin, otherwise along the hit's
    // direction. An origin at x = 12 and a frog at 10 give a velocity of (-10, 18).
    const bool left = (hit.desc.flags & kHitFlagPushFromPosition) ? hit.origin.x > GetPosition().x
                                                                   : hit.desc.direction.x < 0.0f;
    // Replaces the old velocity outright, so a hop under way adds nothing to the knock.
    Character()->m_velocity = qzVec3(left ? -kKnockSpeed : kKnockSpeed, kKnockLift, 0.0f);
    m_stateMachine.RequestState(kStateKnockedBack);  // again when already knocked back: a new hit restarts it
}

void AmphibianEnemy::EnterHop() {
    // Cleared before PlayJumpAnim, so every hop starts on the plain variant.
    m_lit = false;
    float speed = kLeapSpeed;
    // A leap out of a croak keeps the facing the croak chose and the full speed of 12. Other hops
    // turn to the nearest player first, or away for a hop away, and draw a whole speed from 6 to
    // 11.
    if (m_stateMachine.GetPreviousState() != kStateCroak) {
        FaceNearestPlayer(0.0f);
        if (GetState() == kStateHopAway) FlipFacing();
        speed = float(qzRandomInt() % 6u) + 6.0f;
    }
    PlayJumpAnim(0, -1);
    Character()->m_velocity = qzVec3(ApplyFacing(speed), kAmphibianEnemyHopLift, 0.0f);
}

void AmphibianEnemy::OnStateEnter() {
    switch (GetState()) {
        case kStateNormal: m_pAnim->Play("idle", -1, 1.0f, true); break;
        case kStateHopToward: case kStateHopAway: case kStateLeap: EnterHop(); break;
        case kStateCroak: {
            FaceNearestPlayer(0.0f);
            PlayJumpAnim(3, -1);
            tqWorld* world = tqWorld::TryGet();
            // The croak is silent while a dialogue is busy; with no world it still sounds.
            if (!world || !world->IsDialogueBusy()) PlayCombatSound(&m_sound, kCroakSound);
            break;
        }
        case kStateKnockedBack:
            m_pAnim->Play("knockBack", -1, 1.0f, true);
            // Shortens a long remaining wait, so the frog acts soon after it recovers; a wait
            // already short is kept.
            if (m_actionTimer > kMinAction) m_actionTimer = qzRandomFloat(kMinAction);
            break;
        case kStateAsleepFrog: m_pAnim->Play("idleSleep", -1, 1.0f, false); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void AmphibianEnemy::HopStep() {
    qzPhysicsCharacter* body = Character();
    // Stops sideways travel at the screen's edge while the rise or fall goes on.
    if (IsPastScreenEdgeX(body->m_velocity.x, 0.0f)) body->m_velocity.x = 0.0f;
    if (IsPlayingJumpAnim(0)) {
        // The turn from rising to falling starts just before the top, at an upward speed of 1, or
        // early when the head touches a ceiling, where the remaining lift is cancelled too.
        if (body->m_velocity.y <= 1.0f) {
            PlayJumpAnim(1, 1);
        } else if (body->m_touchingFlags & kTouching_Up) {
            PlayJumpAnim(1, 1);
            if (body->m_velocity.y > 0.0f) body->m_velocity.y = 0.0f;
        }
    } else if (IsPlayingJumpAnim(1) && !m_pAnim->IsPlaying()) {
        PlayJumpAnim(2, -1);
    }
    if (IsBelowRoomBounds()) {
        // Falling below the room counts as death and is tested before landing.
        RequestState(kStateDying);
    } else if (body->IsGrounded() && body->m_velocity.y <= 0.0f) {
        body->m_velocity.x = 0.0f;
        // Landing takes several updates: the first starts the animation, later ones wait for its
        // end before going back to normal.
        if (IsPlayingJumpAnim(3)) {
            if (!m_pAnim->IsPlaying()) RequestState(kStateNormal);
        } else {
            PlayJumpAnim(3, 1);
        }
    }
}

void AmphibianEnemy::Decide() {
    // Drawn before the hop but only counted down in the normal state, so this is the rest after
    // the coming action.
    m_actionTimer = qzRandomRange(kMinAction, kMaxAction);
    const uint32_t d = qzRandomInt() % 30u;
    const float dx = std::fabs(PlayerUtil::GetOffsetToNearestPlayer(GetPosition()).x);
    // d runs from 0 to 29, so a player nearer than 12 is fled in 14 cases of 30. At distance 11, d
    // = 5 hops away and d = 20 hops toward; at 8, d = 20 croaks; at 15 it is always a hop toward.
    if (d < 14 && dx < kAwayRange) RequestState(kStateHopAway);
    else if (dx < kCroakRange) RequestState(kStateCroak);
    else RequestState(kStateHopToward);
}

void AmphibianEnemy::UpdateLitPulse() {
    const int32_t n = static_cast<int32_t>(m_stateMachine.GetStateTime() * 60.0f);
    // Lit for 3 of every 7 sixtieths of a second: a state time of 0.03 s gives n = 1, lit; 0.08 s
    // gives 4, plain; 0.12 s gives 7, lit again.
    const bool lit = n % 7 < 3;
    if (lit == m_lit) return;
    if (lit) {
        // The silhouette is suspended during the lit part and resumed for the plain part, so the
        // two alternate.
        m_silhouette.Suspend();
    } else {
        m_silhouette.Resume();
        m_silhouette.Update(kSilhouetteStep);
    }
    // Looks for the row by the old variant, so m_lit may change only after this loop.
    for (int32_t i = 0; i < kAnimCount; ++i) {
        if (!IsPlayingJumpAnim(i)) continue;
        m_pAnim->SetSequence(kJumpAnims[i][lit ? 1 : 0]);
        break;
    }
    m_lit = lit;
}

void AmphibianEnemy::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateNormal:
            if (m_actionTimer > 0.0f) {
                m_actionTimer -= m_stateMachine.m_lastDt;
                // Clamped to exactly 0 because the test below compares for equality.
                if (m_actionTimer < 0.0f) m_actionTimer = 0.0f;
            }
            if (m_actionTimer == 0.0f) Decide();
            break;
        case kStateHopToward: case kStateHopAway: HopStep(); break;
        case kStateLeap:
            // Runs before HopStep, so the animation checks there see the variant chosen for this
            // update.
            UpdateLitPulse();
            HopStep();
            break;
        case kStateCroak:
            UpdateLitPulse();
            if (m_stateMachine.GetStateTime() > kCroakTime) RequestState(kStateLeap);
            break;
        case kStateKnockedBack:
            // The delay of 0.1 s keeps floor contact at the moment of the hit from ending the
            // knockback before the frog has lifted off.
            if (body->IsGrounded() && m_stateMachine.GetStateTime() > kKnockbackLand) {
                body->m_velocity.x = 0.0f;
                RequestState(kStateNormal);
            }
            break;
        // Nothing here wakes the frog; OnDamaged does, by requesting the knocked-back state.
        case kStateAsleepFrog: break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void AmphibianEnemy::OnStateExit() {
    const int32_t left = m_stateMachine.GetPreviousState();
    // Leap and croak can end in the lit part with the silhouette suspended, so it is resumed here,
    // except while the hurt timer runs.
    if ((left == kStateLeap || left == kStateCroak) && !(m_hurtTimer > 0.0f)) {
        m_silhouette.Resume();
        m_silhouette.Update(kSilhouetteStep);
    }
    Enemy::OnStateExit();
}
