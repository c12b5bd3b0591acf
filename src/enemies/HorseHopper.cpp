/*
 * Keeps a ground enemy galloping by launching a new small hop at each landing, with the facing as
 * the source of its direction. Run looks ahead for reasons to turn, Turn halts, flips and picks up
 * speed again, and Stagger is a short shaking stop that returns to Run. GetHitResponse is more
 * than a query: it can flip the facing, change the state and start the bump timer, so calling it
 * affects the movement.
 */
#include "enemies/HorseHopper.h"

#include "enemies/EnemyBody.h"
#include "media/PaletteManager.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kPriority = 5;
constexpr uint32_t kDefenseTeams = 0x22, kAttackTeams = 0x21;  // team 0x20: horse hoppers touch each other
const qzVec3 kHorseHopperSpriteOffset(0.0f, 0.0f, 2.0f);
constexpr float kShakeScale = 0.05f;
constexpr int32_t kKindStagger = 4, kKindBlocked = 3, kKindUnaffected = 28;
constexpr uint32_t kHitFlagsFromFront = 0x400 | 0x20;  // such hits hurt even from the front
}  // namespace

HorseHopper::HorseHopper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("HorseHopper", env, spawnPoint, position), m_staggerShake(1.0f, 0.0f) {
    m_stateMachine.RequestState(kStateRun);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->SetSequence("hop");
    m_pAnim->m_localOffset = kHorseHopperSpriteOffset;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    // The body takes its size from a rect of the sprite, so the bank and the sequence are set
    // before this.
    qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position,
                                                                  env->m_physicsWorld, nullptr, 0.0f, kPriority);
    body->SetFilter(0, kEnemyBodyMask);
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, 1.0f, kDefenseTeams, kAttackTeams);
    m_combat.SetAttack(kEnemyTouchHit);
    // The source names the horse, so that another horse hopper knows its touch.
    m_combat.m_pHitSource = this;
    m_combat.m_bAttackLanded = 0;
    AddComponent(&m_combat, false);
    m_enemyFlags = kFlagLargeDeathEffect;
    CreateCharacter();
    m_objectType = OBJECTTYPE_HORSE_HOPPER;
    if (scale.x < 0.0f) FaceLeft();
    if (spawnPoint && spawnPoint->GetProperty("ICE")) {
        m_icy = 1;
        if (PaletteManager* palettes = PaletteManager::GetIfExists()) {
            m_pAnim->m_sprite.m_palette = palettes->GetPalette(kIcyPaletteIndex, true);
        }
        m_combat.GetAttackHitInfo().desc.damage = kIcyDamage;
    }
    // Kept for Stagger, which shakes the sprite around this offset, and for OnStateExit, which
    // puts it back.
    m_restOffset = m_pAnim->m_localOffset;
}

HorseHopper::~HorseHopper() = default;

qzPhysicsCharacter* HorseHopper::Character() const { return m_pBody->AsCharacter(); }

void HorseHopper::Update(float dt) {
    // The bump timer counts down, so that horses meeting again later turn each other again.
    m_bumpTimer -= dt;
    if (m_bumpTimer <= 0.0f) m_bumpTimer = 0.0f;
    Enemy::Update(dt);
}

// With a lift of 6 against a pull of 40, a hop on level ground lasts 2 * 6 / 40 = 0.3 s and, at
// the run speed of 10, covers 3 units. The frame alternates between 0 and 1 from hop to hop.
void HorseHopper::Hop() {
    Character()->m_velocity.y = kHopLift;
    m_gallopFrame ^= 1;
    m_pAnim->Play("hop", 1, 1.0f, true);
    m_pAnim->SetFrame(uint32_t(m_gallopFrame));
}

void HorseHopper::Run() {
    qzPhysicsCharacter* body = Character();
    const float s = FacingSign();
    if (!m_seen) {
        const qzGameCamera* camera = m_env->m_camera;
        // Once true it stays true. Until then room edges do not turn the horse, so one placed out
        // of view can run in.
        m_seen = camera && camera->IsRectInView(GetPosition(), kSeenInset, kSeenInset);
    }
    if (m_seen && IsRoomEdgeAhead(kEdgeLook * s)) {
        RequestState(kStateTurn);
        return;
    }
    if (m_icy && ProbeTerrain(kLedgeDepth, kLedgeAhead * s, s < 0.0f)) {
        RequestState(kStateTurn);
        return;
    }
    if (IsBelowRoomBounds()) {
        RequestState(kStateDying);
        return;
    }
    if (body->IsGrounded()) Hop();
    // Written from the facing every frame, so a flip caused by a hit reverses the run without a
    // change of state.
    body->m_velocity.x = kRunSpeed * s;
    if (body->IsTouchingSide(s < 0.0f)) RequestState(kStateTurn);
}

void HorseHopper::Turn() {
    qzPhysicsCharacter* body = Character();
    if (body->IsGrounded()) Hop();
    if (m_stateMachine.HasStateTimeCrossed(kFlipTime)) FlipFacing();
    const float t = m_stateMachine.GetStateTime();
    // The horse hops on the spot for 0.3 s, then speeds up in the new direction: at 0.45 s the
    // speed is 0.15 / 0.3 * 10 = 5, and at 0.6 s it reaches the run speed, so Run takes over
    // without a jump.
    body->m_velocity.x = t < kFlipTime ? 0.0f : (t - kFlipTime) / kFlipTime * kRunSpeed * FacingSign();
    if (t > kTurnTime) RequestState(kStateRun);
}

void HorseHopper::OnStateEnter() {
    switch (GetState()) {
        case kStateRun:
            Character()->SetAcceleration(qzVec3(kRunAcceleration, kRunAcceleration, kRunAcceleration));
            m_pAnim->Play("hop", 1, 1.0f, true);
            m_pAnim->SetFrame(0);
            break;
        case kStateTurn: Character()->m_velocity.x = 0.0f; break;
        case kStateStagger:
            m_staggerShake.SetIntensity(kStaggerShake);
            Character()->m_velocity.x = 0.0f;
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void HorseHopper::OnStateUpdate() {
    switch (GetState()) {
        case kStateRun: Run(); break;
        case kStateTurn: Turn(); break;
        case kStateStagger: {
            Character()->m_velocity.x = 0.0f;
            m_staggerShake.Update(m_frameDt);
            const qzVec3& shake = m_staggerShake.GetOffset();
            m_pAnim->m_localOffset = m_restOffset + qzVec3(shake.x * kShakeScale, shake.y * kShakeScale, 0.0f);
            if (m_stateMachine.GetStateTime() > kStaggerTime) RequestState(kStateRun);
            break;
        }
        default: Enemy::OnStateUpdate(); break;
    }
}

void HorseHopper::OnStateExit() {
    // By now the state being left is the previous one, so the offset is restored however Stagger
    // ends.
    switch (m_stateMachine.GetPreviousState()) {
        case kStateStagger: m_pAnim->m_localOffset = m_restOffset; break;
        case kStateRun:
        case kStateTurn: break;
        default: Enemy::OnStateExit(); break;
    }
}

uint32_t HorseHopper::GetHitResponse(const HitInfo& hit) {
    const uint32_t r = Enemy::GetHitResponse(hit);
    const int32_t kind = hit.desc.attackKind;
    if (r == 0 || kind == kKindUnaffected) return r;
    const qzEntity* source = hit.desc.source;
    if (source && source != this && source->m_objectType == OBJECTTYPE_HORSE_HOPPER) {
        // A zero answer leaves no re-hit timeout, so the touch comes again next frame: while the bump timer
        // runs it is ignored too, or the two horses would strike each other from behind as they part.
        if (m_bumpTimer > 0.0f) return 0;
        // Each horse turns only itself, since the other gets its own call for the touch it
        // receives.
        m_bumpTimer = kBumpTime;
        FlipFacing();
        return 0;
    }
    // The damage bit is taken out, so kind 4 halts the horse without hurting it.
    if (kind == kKindStagger) {
        RequestState(kStateStagger);
        return r & ~kHitDamage;
    }
    if (kind == kKindBlocked) return (r & ~kHitDamage) | kHitBlocked;
    if (IsFacingX(hit.origin.x) && !(hit.desc.flags & kHitFlagsFromFront)) {
        FlipFacing();
        // Early in a turn the flip at 0.3 s is still to come and would undo this one. Hit at 0.1
        // s, the horse therefore starts running at once; after 0.3 s Turn simply speeds up along
        // the new facing.
        if (GetState() == kStateTurn && m_stateMachine.GetStateTime() < kFlipTime) {
            Character()->m_velocity.x = kRunSpeed * FacingSign();
            RequestState(kStateRun);
        }
        return (r & ~kHitDamage) | kHitBlocked | kHitSurvives;
    }
    return r;
}
