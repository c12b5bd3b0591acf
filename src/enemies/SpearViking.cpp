/*
 * Runs a thrower that leaps backwards and then throws spears on a timer, and the spear itself.
 * Spawn properties choose how it moves: it waits for a hero in range, or with JUMP_CYCLE it hops
 * between m_homeSpot and m_backSpot by the environment's clock. Entering the jump state settles
 * the facing, and Launch turns that into a ballistic velocity; after landing, the ready and throw
 * states alternate. Each spear is a child of the root entity with its own state machine: it flies
 * straight until it touches something or is broken, then drops out of view.
 */
#include "enemies/SpearViking.h"

#include <cmath>
#include <cstdlib>

#include "combat/AnimEffect.h"
#include "combat/CombatSound.h"
#include "media/PaletteManager.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
const qzVec3 kVikingHalf(0.8f, 1.4f, 1.0f);
const qzVec3 kVikingSpriteOffset(0.0f, -1.4f, 2.0f);
constexpr uint32_t kVikingMask = 0x8AC7;
constexpr uint32_t kVikingFlags = 0x408;
constexpr uint32_t kVikingNoBlinkSlash = 0x80000;
constexpr float kVikingGravity = -64.0f;
constexpr float kVikingTile = 1.6f;
constexpr float kVikingRayDepth = 25.6f;
constexpr uint32_t kVikingRayMask = 7;
constexpr uint32_t kVikingDownThrust = 4;
constexpr uint32_t kVikingBlocked = 0x06;
constexpr float kVikingThrowTime = 0.3f;

const qzVec3 kSpearHalf(0.6f, 0.15f, 1.0f);
constexpr uint32_t kSpearMask = 0x82C5;
constexpr uint32_t kSpearBatKind = 5;
const HitDesc kSpearHit{2.0f, 30.0f, qzVec3(0.5f, 0.5f, 0.0f), 0, 2, 0.0f, 1.0f, 0x400, nullptr, 0.0f};
}  // namespace

SpearViking::SpearViking(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& facing)
    : Enemy("SpearViking", env, spawnPoint, position) {
    if (spawnPoint) {
        m_throwInterval = NodeFloat(spawnPoint, "TIME", m_throwInterval);
        // Node distances are in tiles of 1.6, so the default JUMP of 6 gives 9.6. Without a spawn
        // node the member defaults stand.
        m_jumpDistance = NodeFloat(spawnPoint, "JUMP", 6.0f) * kVikingTile;
        m_noJump = spawnPoint->GetProperty("NO_JUMP") != nullptr;
        if (m_noJump) m_range = kNoJumpRange;
        // Read after NO_JUMP so that an explicit range wins over kNoJumpRange.
        if (spawnPoint->GetProperty("RANGE_X")) m_range = NodeFloat(spawnPoint, "RANGE_X", 0.0f) * kVikingTile;
        m_isStatue = spawnPoint->GetProperty("STATUE") != nullptr;
        m_jumpThrowDelay = NodeFloat(spawnPoint, "JUMPTHROW", 0.0f);
        m_jumpHeight = NodeFloat(spawnPoint, "JUMP_Y", 7.5f) * kVikingTile;
        m_jumpBackHeight = spawnPoint->GetProperty("JUMPBACK_Y") ? NodeFloat(spawnPoint, "JUMPBACK_Y", 0.0f) * kVikingTile
                                                                 : m_jumpHeight;
        m_keepFacing = spawnPoint->GetProperty("FACING") != nullptr;
        m_jumpCycle = NodeFloat(spawnPoint, "JUMP_CYCLE", 0.0f);
        m_jumpCycleOffset = NodeFloat(spawnPoint, "JUMP_CYCLE_OFFSET", 0.0f);
    }
    m_palette = kPalette;
    AddWorldAnim(kBank, kVikingSpriteOffset.z);
    m_pAnim->m_localOffset = kVikingSpriteOffset;
    m_pAnim->Play("idle", -1, 1.0f);
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(m_palette, true);
    }
    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, kVikingHalf, this, 2.0f, 5, false);
    body->SetFilter(0, kVikingMask);
    body->SetAcceleration(qzVec3(0.0f, kVikingGravity, 0.0f));
    m_pBody = body;
    AttachPhysics(body);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 3.0f, 2, kEnemyAttackTeam);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_knockback.m_pPhysics = body;
    m_knockback.m_pEnv = env;
    AddComponent(&m_knockback, false);
    m_enemyFlags |= kVikingFlags;
    if (spawnPoint && spawnPoint->GetProperty("NOBLINKSLASH")) m_enemyFlags |= kVikingNoBlinkSlash;
    m_homeSpot = position + qzVec3(0.0f, 0.4f, 0.0f);
    if (facing.x < 0.0f && !IsFacingLeft()) FaceLeft();
    if (m_jumpCycle > 0.0f) {
        // The back spot lies behind the facing, which therefore has to be settled first.
        const float backX = position.x + (IsFacingLeft() ? m_jumpDistance : -m_jumpDistance);
        // The spot stands on the floor like the jump target does (the body is centred on its position).
        m_backSpot = qzVec3(backX, GroundBelow(backX, position.y), position.z);
        // Starts where the clock says it should be: at time 7 with a cycle of 4 and no offset the
        // phase is 3, past the half of 2, so it begins at the back spot.
        if (std::fmod(env->m_totalTime + m_jumpCycleOffset, m_jumpCycle) > 0.5f * m_jumpCycle) {
            SetPosition(m_backSpot + qzVec3(0.0f, 0.4f, 0.0f));
        }
    }
    m_stateMachine.RequestState(kStateNormal);
    CreateCharacter();
}

// m_knockback is a member, so it leaves the component list before it is destroyed.
SpearViking::~SpearViking() { RemoveComponent(&m_knockback); }

qzPhysicsCharacter* SpearViking::Character() const { return m_pBody->AsCharacter(); }

// Sets up a leap toward the hero: entering the jump faces him unless FACING is set,
// m_turnBeforeJump flips that, and Launch travels behind the facing. The 11.2 is seven tiles and
// replaces the JUMP value from then on.
void SpearViking::OnFirstUpdate() {
    RequestState(kStateJump);
    m_turnBeforeJump = true;
    m_jumpDistance = 11.2f;
}

uint32_t SpearViking::GetHitResponse(const HitInfo& hit) {
    uint32_t response = Enemy::GetHitResponse(hit);
    // A down-thrust is answered as blocked, not as damage; the other bits of the base's answer
    // stay.
    if (uint32_t(hit.desc.attackKind) == kVikingDownThrust) response = (response & ~kHitDamage) | kVikingBlocked;
    return response;
}

float SpearViking::GroundBelow(float x, float y) const {
    qzRayCastResult ray;
    const qzVec3 from(x, y, 0.0f), to(x, y - kVikingRayDepth, 0.0f);
    m_env->m_physicsWorld->RayCast(ray, from, to, kVikingRayMask, 0);
    // With no ground within 25.6 below, the starting height itself serves as the target height.
    if (!ray.m_hit) return y;
    const float hitY = from.y + ray.m_closestFraction * (to.y - from.y);
    // Adding half a tile before truncating rounds heights above zero to the nearest tile edge.
    // From y 10 a hit at fraction 0.25 lies at 3.6; 4.4 truncates to 3.2, and the half height puts
    // the body centre at 4.6.
    return qzTruncateToMultiple(hitY + 0.8f, kVikingTile) + kVikingHalf.y;
}

void SpearViking::Launch() {
    const qzVec3 at = GetPosition();
    qzVec3 target;
    if (m_jumpCycle > 0.0f) {
        target = m_toBackSpot ? m_backSpot : m_homeSpot;
        // Face the spot, then turn: it always jumps backwards.
        if ((target.x < at.x) != IsFacingLeft()) FlipFacing();
        FlipFacing();
    } else {
        m_turnBeforeJump = false;
        const float back = IsFacingLeft() ? m_jumpDistance : -m_jumpDistance;
        target = qzVec3(at.x + back, GroundBelow(at.x + back, at.y), at.z);
    }
    // In a cycle JUMP_Y shapes the hop out and JUMPBACK_Y the hop home.
    const float apex = m_toBackSpot ? m_jumpHeight : m_jumpBackHeight;
    // The gravity given here must match the acceleration set on the body, or the arc misses its
    // target.
    Character()->m_velocity = qzPhysicsUtils::ComputeLaunchVelocity(at, target, kVikingGravity, apex, true);
}

// Compares this frame's phase with the last one's. With a cycle of 4, going from 1.99 to 2.01 hops
// to the back spot, and from 3.99 to 0.01 hops home. The target is set outright, not toggled, so a
// crossing missed during a jump does not reverse later hops.
void SpearViking::TimedHop() {
    if (!(m_jumpCycle > 0.0f)) return;
    const float now = std::fmod(m_env->m_totalTime + m_jumpCycleOffset, m_jumpCycle);
    const float prev = std::fmod(m_env->m_totalTime - m_frameDt + m_jumpCycleOffset, m_jumpCycle);
    const float half = 0.5f * m_jumpCycle;
    if (prev <= half && now >= half) {
        m_toBackSpot = true;
        RequestState(kStateJump);
    } else if (now < prev) {
        m_toBackSpot = false;
        RequestState(kStateJump);
    }
}

void SpearViking::Throw() {
    // The direction indexes the spear's kWays table: 1 flies right, 2 left.
    auto* spear = new SpearVikingProjectile(m_env, GetPosition() + qzVec3(0.0f, 0.3f, 0.0f), IsFacingLeft() ? 2 : 1);
    qzEntity::AddChild(m_env->GetRootEntity(), spear);
    PlayCombatSound(&m_sound, kSoundThrow);
}

void SpearViking::OnStateEnter() {
    switch (GetState()) {
        case kStateNormal:
            m_pAnim->Play("idle", -1, 1.0f);
            if (m_isStatue) m_pAnim->m_speed = 0.0f;
            break;
        case kStateDying:
            for (const qzVec3& d : {qzVec3(-1, -1, 0), qzVec3(1, -1, 0), qzVec3(-1, 1, 0), qzVec3(1, 1, 0)}) {
                if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, GetPosition() + d, 0)) {
                    qzEntity::AddChild(m_env->GetRootEntity(), poof);
                }
            }
            Enemy::OnStateEnter();
            break;
        case kStateJump:
            PlayCombatSound(&m_sound, kSoundJump);
            m_pAnim->Play("jumpBack", -1, 1.0f);
            // Both turns have to come before Launch, which reads the final facing to find out
            // which way is back.
            if (!m_keepFacing) FaceNearestPlayer(0.0f);
            if (m_turnBeforeJump) FlipFacing();
            Launch();
            break;
        case kStateThrow:
            m_pAnim->Play("throw", -1, 1.0f);
            Throw();
            break;
        case kStateReady:
            m_pAnim->Play("idle", -1, 2.0f);
            m_throwTimer = m_throwInterval;
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void SpearViking::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateNormal:
            // With a cycle the range is not looked at, and only TimedHop starts a jump from here.
            if (!(m_jumpCycle > 0.0f)) {
                if (!m_isStatue && !m_keepFacing) FaceNearestPlayer(0.0f);
                if (IsAnyPlayerWithinRangeX(m_range, false)) {
                    RequestState(m_noJump ? int32_t(kStateReady) : int32_t(kStateJump));
                }
            }
            TimedHop();
            break;
        case kStateJump: {
            qzPhysicsCharacter* body = Character();
            // JUMPTHROW gives one throw in mid-air; zeroing the delay keeps later jumps from
            // throwing again.
            if (m_jumpThrowDelay != 0.0f) {
                m_jumpThrowDelay -= m_frameDt;
                if (m_jumpThrowDelay <= 0.0f) {
                    m_jumpThrowDelay = 0.0f;
                    RequestState(kStateThrow);
                    break;
                }
            }
            // The take-off frame still reports the ground it left.
            if (t > m_frameDt && body->IsGrounded()) {
                body->m_velocity.x = 0.0f;
                RequestState(kStateReady);
            }
            break;
        }
        case kStateThrow:
            if (t > kVikingThrowTime) RequestState(kStateReady);
            TimedHop();
            break;
        case kStateReady:
            if (!m_keepFacing) FaceNearestPlayer(0.0f);
            // The first ready phase replaces the interval loaded on entry; later throws wait the
            // full interval, after the 0.3 spent in the throw state.
            if (m_quickFirstThrow) {
                m_throwTimer = kFirstThrowWait;
                m_quickFirstThrow = false;
            }
            m_throwTimer -= m_frameDt;
            if (m_throwTimer <= 0.0f) RequestState(kStateThrow);
            TimedHop();
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

SpearVikingProjectile::SpearVikingProjectile(qzEnv* env, const qzVec3& position, int32_t direction)
    : qzEntity(env, nullptr), m_combat(this), m_direction(direction) {
    m_objectType = kObjectType;
    m_cullMode = 2;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("spear", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, 1.8f));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    const bool vertical = direction == 0 || direction == 3;
    // An upright spear swaps the half extents, becoming 0.3 wide and 1.2 tall.
    const qzVec3 half = vertical ? qzVec3(kSpearHalf.y, kSpearHalf.x, 1.0f) : kSpearHalf;
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, half, this, 0.0f, 0, false);
    m_pBody->SetFilter(0, kSpearMask);
    m_pBody->SetAcceleration(qzVec3());
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 2, 1);
    m_combat.SetAttack(kSpearHit);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    if (direction == 2) m_transform.m_scale.x = -m_transform.m_scale.x;
    // It flies from the start: the machine begins in state 0 rather than entering it.
    m_stateMachine.m_state = kStateFlying;
    static const qzVec3 kWays[4] = {{0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};
    // Direction 0 is down, 1 right, 2 left and 3 up. The mask keeps the index inside the table, so
    // 5 would fly right.
    m_pBody->m_velocity = kWays[direction & 3] * kSpeed;
    AddComponent(&m_stateMachine, false);
}

SpearVikingProjectile::~SpearVikingProjectile() {
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
}

void SpearVikingProjectile::Update(float dt) { qzEntity::Update(dt); }

uint32_t SpearVikingProjectile::GetHitResponse(const HitInfo& hit) {
    const qzEntity* source = hit.desc.source;
    // Only attack kind 5 or a rainbow bridge can strike it; other hits get no response. The source
    // may be null, hence the test before its type is read.
    if (uint32_t(hit.desc.attackKind) == kSpearBatKind || (source && source->m_objectType == OBJECTTYPE_RAINBOW_BRIDGE)) {
        return kHitDamage;
    }
    return 0;
}

void SpearVikingProjectile::Break() {
    // A broken spear ignores further calls, so the break does not start over.
    if (m_stateMachine.GetState() == kStateFlying) m_stateMachine.RequestState(kStateBroken);
}

void SpearVikingProjectile::OnStateEnter() {
    if (m_stateMachine.GetState() != kStateBroken) return;
    m_pAnim->Play("spearBreak", -1, 1.0f);
    m_transform.m_scale.y = -m_transform.m_scale.y;
    // With an empty filter it falls through floors. Starting at 10 upward against 40 of gravity,
    // it first rises 1.25. Its attack mask is cleared below, so the falling piece harms no one.
    m_pBody->SetFilter(0, 0);
    m_pBody->SetAcceleration(qzVec3(0.0f, -40.0f, 0.0f));
    m_pBody->m_velocity = qzVec3(qzRandomRange(-5.0f, 5.0f), 10.0f, 0.0f);
    m_pAnim->m_localOffset.z = -0.75f;
    m_combat.SetAttackMask(0);
    PlayCombatSound(&m_sound, kSoundBreak);
}

void SpearVikingProjectile::OnStateUpdate() {
    if (m_stateMachine.GetState() == kStateFlying) {
        if (m_pBody->m_touchingFlags != 0) m_stateMachine.RequestState(kStateBroken);
        return;
    }
    // The broken piece is kept until it has dropped below the view, so it does not vanish on
    // screen; with no camera it stays.
    if (m_env->m_camera && m_env->m_camera->IsBelowView(GetPosition(), 3.0f, 1.0f)) m_flags |= kEntityFlag_Dead;
}
