/*
 * Drives a small running enemy through run, leap, fall and two ways of dying. The constructor puts
 * together sprite, body, wind, combat and silhouette and asks for the run; after that
 * OnStateUpdate decides when to change state, and OnStateEnter gives the new state its velocity,
 * animation and sound. A kill goes through OnKilled, which either throws the rat up in the flipped
 * state, to die on landing, or sends it straight to dying. Both ways end in the dying entry, which
 * makes the burst or the puff.
 */
#include "enemies/PlagueRat.h"

#include <cmath>

#include "combat/CombatSound.h"
#include "combat/Explosion.h"
#include "enemies/EnemyBody.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kRatHalf(0.9f, 0.9f, 1.0f);
// The y offset is minus the body's half height, which puts the sprite's origin at the body's
// bottom edge.
const qzVec3 kRatSpriteOffset(0.0f, -0.9f, 2.0f);
constexpr uint32_t kRatCategory = 0x10;
// Enemy's own death effect and sound are turned off because the dying entry in OnStateEnter makes
// the rat's, chosen by m_deathCause.
constexpr uint32_t kRatFlags = Enemy::kFlagNoDeathEffect | Enemy::kFlagNoDeathSound | Enemy::kFlagSparkOnHit |
                               Enemy::kFlagNoHitShake;
constexpr float kRatProbeDepth = 0.3f;
constexpr float kRatLeapLift = 20.0f, kRatFlipBack = 8.0f, kRatFlipLift = 20.0f, kRatPopLift = 15.0f;
constexpr float kRatFlipBoost = 1.25f;  // for hit types 5 and 6
constexpr float kRatLandDelay = 0.1f, kRatExplosionLift = 0.3f;
constexpr int32_t kRatKilledSound = 204, kRatLeapSound = 303, kRatBurstSound = 200;
constexpr int32_t kRatKindTen = 10;
}  // namespace

PlagueRat::PlagueRat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("PlagueRat", env, spawnPoint, position, scale) {
    // The body and sprite do not exist yet, but the run's entry uses both, so this relies on a
    // state being entered later than it is requested.
    m_stateMachine.RequestState(kStateRun);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("run", -1, 1.0f);
    m_pAnim->m_localOffset = kRatSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kRatHalf, this, 1.5f, 0, false);
    body->SetFilter(kRatCategory, kEnemyBodyMask);
    body->m_pushing = 1;
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_wind.m_pPhysics = body;
    m_wind.m_halfExtents = kRatHalf;
    m_wind.SetEnabled(true);
    AddComponent(&m_wind, false);
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.m_bMinimumDamage = true;
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    SetCullModeFromSpawn();
    m_enemyFlags |= kRatFlags;
    m_objectType = OBJECTTYPE_PLAGUE_RAT;
    if (spawnPoint) {
        // Comes after SetCullModeFromSpawn so that the CULLROOM property has the last word.
        if (spawnPoint->GetProperty("CULLROOM")) m_cullMode = 2;
        m_trackSpawn = spawnPoint->GetProperty("UPDATESPAWN") != nullptr;
    }
    if (scale.x < 0.0f) FaceLeft();
    CreateCharacter();
}

// The silhouette is a member of this class and is destroyed before the Enemy base, so it is taken
// off the component list while it still exists.
PlagueRat::~PlagueRat() { RemoveComponent(&m_silhouette); }

qzPhysicsCharacter* PlagueRat::Character() const { return m_pBody->AsCharacter(); }

void PlagueRat::Update(float dt) {
    // Counts down in every state, so time spent leaping or falling also uses up the wait before
    // the next turn.
    if (m_turnCooldown > 0.0f) m_turnCooldown -= dt;
    Enemy::Update(dt);
}

void PlagueRat::OnKilled(HitInfo& hit) {
    // A hit with a negative player index leaves the earlier attacker in place.
    if (hit.playerIndex >= 0) m_lastAttacker = hit.playerIndex;
    PlayCombatSound(&m_sound, kRatKilledSound);
    // A flipped rat stays around until it lands, so further hits are shut out from the moment of
    // the kill.
    m_combat.m_bIgnoreHits = 1;
    qzPhysicsCharacter* body = Character();
    switch (hit.desc.attackKind) {
        case 5: case 26: case 27: case 32: case 34: {
            // It turns to face the blow and is then thrown backwards, so it flies the way the blow
            // went. A blow to the right turns it left and gives x = +8, or 8 * 1.25 = +10 for hit
            // types 5 and 6. A blow with no x direction throws it back from its present facing.
            if (hit.desc.direction.x > 0.0f) FaceLeft();
            else if (hit.desc.direction.x < 0.0f) FaceRight();
            const float boost = hit.desc.hitType == 5 || hit.desc.hitType == 6 ? kRatFlipBoost : 1.0f;
            body->SetVelocity(-ApplyFacing(kRatFlipBack) * boost, kRatFlipLift, 0.0f);
            RequestState(kStateFlipped);
            break;
        }
        case 4: case 35:
            body->SetVelocity(0.0f, kRatPopLift, 0.0f);
            RequestState(kStateFlipped);
            break;
        case kRatKindTen:
            // Must be set before the dying entry runs, which reads it to choose the puff over the
            // explosion.
            m_deathCause |= kCauseKind10;
            RequestState(kStateDying);
            break;
        default: RequestState(kStateDying); break;
    }
}

void PlagueRat::Run() {
    qzPhysicsCharacter* body = Character();
    if (m_trackSpawn && m_spawnPoint) {
        // Only x follows the rat; the node keeps its own y and z.
        const qzVec3 node = m_spawnPoint->GetSpawnPosition();
        SetSpawnNodePosition(m_spawnPoint, qzVec3(GetPosition().x, node.y, node.z));
    }
    if (!body->IsGrounded()) {
        RequestState(kStateFall);
        return;
    }
    if (m_stateMachine.GetStateTime() > kLeapDelay) {
        const qzVec3 d = PlayerUtil::GetOffsetToNearestPlayer(GetPosition());
        // The offset runs from the hero to the rat, so a positive x means the hero is to the left.
        // The y test below then lets it leap only when it is no higher than the hero.
        const bool inFront = IsFacingLeft() ? d.x > 0.0f : d.x < 0.0f;
        if (inFront && std::fabs(d.x) <= kLeapReach && d.y <= 0.0f) {
            RequestState(kStateLeap);
            return;
        }
    }
    if (m_turnCooldown <= 0.0f) {
        // The cooldown keeps the rat from turning again at the same obstacle: 0.233 s at speed 8
        // carries it about 1.9 units away before it probes again.
        if (IsWalkBlockedAhead(kRatProbeDepth)) {
            FlipFacing();
            m_turnCooldown = kTurnCooldown;
        }
    }
    body->m_velocity.x = ApplyFacing(kRunSpeed);
}

void PlagueRat::OnStateEnter() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateRun: m_pAnim->Play("run", -1, 1.0f); break;
        case kStateLeap:
            m_pAnim->Play("jump", -1, 1.0f);
            PlayCombatSound(&m_sound, kRatLeapSound);
            // The speed is set once here and not renewed in the air, so when the update zeroes x
            // at the room's edge the rat comes straight down.
            body->SetVelocity(ApplyFacing(kRunSpeed), kRatLeapLift, 0.0f);
            break;
        case kStateFlipped:
            m_pAnim->Play("jump", -1, 0.0f, true);
            m_combat.SetAttackActive(false);
            m_attackWasActive = 0;
            break;
        case kStateFall:
            body->m_velocity.x = 0.0f;
            m_pAnim->Play("jump", -1, 1.0f);
            break;
        case kStateDying:
            Enemy::OnStateEnter();
            if (m_deathCause & kCauseKind10) {
                SpawnDeathEffect();
            } else {
                Explosion::SpawnBarrelExplosion(m_env, GetPosition() + qzVec3(0.0f, kRatExplosionLift, 0.0f), 0, true, -1);
                PlayCombatSound(&m_sound, kRatBurstSound);
            }
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void PlagueRat::OnStateUpdate() {
    qzPhysicsCharacter* body = Character();
    switch (GetState()) {
        case kStateRun: Run(); break;
        case kStateLeap:
            if (IsRoomEdgeAhead(ApplyFacing(1.0f))) body->m_velocity.x = 0.0f;
            // The body can still count as grounded just after take-off, so landing also needs a y
            // velocity that is no longer upward. The flipped state uses the same test.
            if (body->IsGrounded() && body->m_velocity.y <= 0.0f) RequestState(kStateRun);
            break;
        case kStateStunned:
            // A stunned rat does not recover: it dies on the ground after 0.1 s, or at once when
            // it has dropped out of the room.
            if (IsBelowRoomBounds() || (body->IsGrounded() && m_stateMachine.GetStateTime() > kRatLandDelay)) {
                RequestState(kStateDying);
            }
            break;
        case kStateFlipped:
            if (body->IsGrounded() && body->m_velocity.y <= 0.0f) RequestState(kStateDying);
            break;
        case kStateFall:
            if (body->IsGrounded()) RequestState(kStateRun);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void PlagueRat::OnStateExit() {
    // The node follows only the first run.
    if (m_stateMachine.GetPreviousState() == kStateRun) m_trackSpawn = false;
    Enemy::OnStateExit();
}
