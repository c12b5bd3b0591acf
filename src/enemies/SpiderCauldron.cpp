/*
 * Runs a walking enemy that sheds drips, and the drips themselves. The spider's constructor builds
 * its sprite and body and requests the walk state; each walk update turns it round where the way
 * ends and calls Drip on two animation frames, which puts a separate entity under the
 * environment's root. That entity flies with its own body and state machine: falling, perhaps
 * batted, then spent. Hits reach it through GetHitResponse and OnHit, and landing a hit of its own
 * takes it straight to spent, where it is flagged dead.
 */
#include "enemies/SpiderCauldron.h"

#include "combat/CombatSound.h"
#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSpiderDepth = 2.0f, kSpiderDripDepth = -0.6f;
constexpr float kSpiderGravity = -48.0f;
constexpr float kSpiderProbeDepth = 0.6f;
// Forward drips only: the default speed of 3 gives 5 * 3 = 15 ahead, while the backward one leaves
// at a plain 3.
constexpr float kSpiderForwardDripScale = 5.0f;
constexpr float kSpiderDripGravityScale = 2.5f, kSpiderDripFall = -64.0f;
constexpr float kSpiderDripViewBox = 1.5f;  // half of the 3 by 3 box that must stay in view
constexpr int32_t kSpiderKindBat = 5, kSpiderKindPound = 4, kSpiderKindReaperSpin = 28;
constexpr uint32_t kSpiderDripBatResponse = 0x101, kSpiderDripResponse = 0x01;
constexpr uint32_t kSpiderBattedFlag = 0x80000;
const HitDesc kSpiderDripHit{2.0f, 10.0f, qzVec3(1.0f, 0.0f, 0.0f), 0, 2, 0.5f, 0.0f, 0, nullptr, 0.0f};

// The spider and its drips share one bank and this palette; with no palette manager the sprite
// keeps the palette it has.
void SetSpiderPalette(qzAnimComponent* anim) {
    if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
        anim->m_sprite.m_palette = palettes->GetPalette(SpiderCauldron::kPaletteIndex, true);
    }
}
}  // namespace

SpiderCauldron::SpiderCauldron(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("SpiderCauldron", env, spawnPoint, position, scale) {
    m_cullMode = 2;
    m_palette = kPaletteIndex;
    if (spawnPoint) {
        // Both properties are optional: an absent one leaves the default of 28 for the lift or 3
        // for the speed.
        if (spawnPoint->GetProperty("VEL_Y")) m_dripLift = spawnPoint->GetPropertyFloat("VEL_Y");
        if (spawnPoint->GetProperty("SPEED")) m_dripSpeed = spawnPoint->GetPropertyFloat("SPEED");
    }
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    SetSpiderPalette(m_pAnim);
    m_pAnim->Play("walk", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kSpiderDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 0.0f, 0);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 2.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    AddComponent(&m_combat, false);
    m_objectType = OBJECTTYPE_SPIDER_CAULDRON;
    CreateCharacter();
    if (scale.x < 0.0f) FaceLeft();
    m_stateMachine.RequestState(kStateWalk);
}

// Offsets and speed are given relative to the facing, so a negative value lies behind the spider
// or flies backwards; the lift is the same either way. The drip hangs under the root entity, so it
// does not follow the spider's movement.
void SpiderCauldron::Drip(float ahead, float up, float speed) {
    const qzVec3 at = GetPosition() + qzVec3(ApplyFacing(ahead), up, 0.0f);
    qzEntity::AddChild(m_env->GetRootEntity(),
                       new SpiderCauldronDrip(m_env, at, qzVec3(ApplyFacing(speed), m_dripLift, 0.0f)));
    if (IsOnScreen(0.0f)) PlayCombatSound(&m_sound, kDripSound);
}

void SpiderCauldron::OnStateEnter() {
    if (GetState() != kStateWalk) {
        Enemy::OnStateEnter();
        return;
    }
    // Only the vertical carries the -48: it walks as far each way.
    m_pBody->AsCharacter()->m_gravity.y = kSpiderGravity;
}

void SpiderCauldron::OnStateUpdate() {
    if (GetState() != kStateWalk) {
        Enemy::OnStateUpdate();
        return;
    }
    qzPhysicsCharacter* body = m_pBody->AsCharacter();
    // The turn comes before the velocity is set, so the walk speed below already points the new
    // way.
    if (IsRoomEdgeAhead(ApplyFacing(1.0f)) || ProbeTerrainAhead(kSpiderProbeDepth, 0.0f)) FlipFacing();
    // A drip on entering frames 1 and 3 of the walk, however long those frames show.
    if (m_pAnim->IsSequence("walk") && m_pAnim->IsNewFrame()) {
        const uint32_t frame = m_pAnim->GetFrameIndex();
        if (frame == 1) Drip(0.15f, 0.8f, kSpiderForwardDripScale * m_dripSpeed);
        else if (frame == 3) Drip(-0.6f, 0.85f, -m_dripSpeed);
    }
    body->m_velocity.x = ApplyFacing(kWalkSpeed);
    // Tested on the side it now faces; a flip here reaches the velocity at the next update.
    if (body->IsTouchingSide(IsFacingLeft())) FlipFacing();
}

SpiderCauldronDrip::SpiderCauldronDrip(qzEnv* env, const qzVec3& position, const qzVec3& velocity)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    SetPosition(position);
    m_cullMode = 2;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(SpiderCauldron::kBank);
    SetSpiderPalette(m_pAnim);
    m_pAnim->Play("drip", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kSpiderDripDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // It passes through the level.
    m_pBody = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld,
                                                 nullptr, kSpiderDripGravityScale, 0);
    m_pBody->SetFilter(0, 0);
    m_pBody->SetVelocity(velocity.x, velocity.y, 0.0f);
    m_pBody->m_gravity.y = kSpiderDripFall;
    AttachPhysics(m_pBody);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    // Both masks stay zero until the falling state is entered, which sets them along with the
    // attack.
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    m_combat.SetRotateWithAnim(true);
    AddComponent(&m_combat, false);
    m_stateMachine.RequestState(kStateFalling);
}

// These three are members, so they are taken off the entity before they are destroyed. The sprite
// was allocated and added with true, and is not removed here.
SpiderCauldronDrip::~SpiderCauldronDrip() {
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

bool SpiderCauldronDrip::CanBeBatted() const {
    return GetState() == kStateFalling && m_stateMachine.GetStateTime() > kBatGrace;
}

// Kinds 28 and 4 get no response, nor does any hit on a spent drip. A bat gets 0x101 only while
// CanBeBatted holds; after 0.05 seconds of falling it gets the ordinary 0x01, and OnHit leaves the
// flight alone.
uint32_t SpiderCauldronDrip::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == kSpiderKindReaperSpin || kind == kSpiderKindPound || GetState() == kStateSpent) return 0;
    return kind == kSpiderKindBat && CanBeBatted() ? kSpiderDripBatResponse : kSpiderDripResponse;
}

// A bat reverses the vertical speed, but the horizontal only when the blow points against it: (15,
// -10) struck with direction x -1 becomes (-15, 10), and struck with +1 becomes (15, 10).
void SpiderCauldronDrip::OnHit(HitInfo& hit) {
    if (hit.desc.attackKind != kSpiderKindBat || !CanBeBatted()) return;
    hit.desc.flags |= kSpiderBattedFlag;
    qzVec3 velocity = m_pBody->m_velocity;
    if ((hit.desc.direction.x < 0.0f && velocity.x > 0.0f) || (hit.desc.direction.x > 0.0f && velocity.x < 0.0f)) {
        velocity.x = -velocity.x;
    }
    velocity.y = -velocity.y;
    m_pBody->SetVelocity(velocity.x, velocity.y, 0.0f);
    m_stateMachine.RequestState(kStateBatted);
    // The batting hero is credited with what it strikes.
    if (hit.playerIndex >= 0) m_combat.SetAttackPlayerIndex(hit.playerIndex);
}

void SpiderCauldronDrip::OnAttackLanded(CombatCore*, uint32_t) { m_stateMachine.RequestState(kStateSpent); }

void SpiderCauldronDrip::OnStateEnter() {
    switch (GetState()) {
        case kStateFalling:
            m_combat.SetAttackMask(1);
            m_combat.SetDefenseMask(4);
            m_combat.SetAttack(kSpiderDripHit);
            m_combat.SyncAttackToOwner();
            break;
        case kStateBatted:
            // From here it strikes on mask 2 instead of 1 and its defence mask is empty; the
            // attack set while falling stays in use.
            m_combat.SetAttackMask(2);
            m_combat.SetDefenseMask(0);
            break;
        case kStateSpent: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}

void SpiderCauldronDrip::OnStateUpdate() {
    // The drop turns by the quadrant of its flight.
    const qzVec3 v = m_pBody->m_velocity;
    // Angles in radians: (15, 28) gives 0, (15, -5) gives -pi/2, (-3, 28) gives pi/2 and (-3, -5)
    // gives -pi. A drop with no sideways speed is treated as flying left.
    if (v.x > 0.0f) m_pAnim->m_rotation = v.y > 0.0f ? 0.0f : -kPi / 2.0f;
    else m_pAnim->m_rotation = v.y >= 0.0f ? kPi / 2.0f : -kPi;
    if (GetState() == kStateFalling) {
        const qzGameCamera* camera = m_env->m_camera;
        // Leaving the view ends a falling drip but not a batted one; without a camera the test is
        // skipped.
        if (camera && !camera->IsRectInView(GetPosition(), kSpiderDripViewBox, kSpiderDripViewBox)) {
            m_stateMachine.RequestState(kStateSpent);
        }
    } else if (GetState() == kStateBatted && m_pBody->m_touchingFlags != 0) {
        m_stateMachine.RequestState(kStateSpent);
    }
}
