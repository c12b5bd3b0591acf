/*
 * Drives a fish that swims by pushing its own body: the gravity vector serves as thrust and
 * vertical steering, and the velocity is capped. Each update first refreshes the water limits,
 * then cancels motion that pushes past them, and only then runs the current state, so Swim can
 * turn on the flag Clamp has just set. Leaving the water leads from swimming to a leap, which ends
 * in the water again or in flopping on dry ground. Flopping ends with a return to water or, after
 * too long, in death.
 */
#include "enemies/BigFish.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/DeathDrop.h"
#include "objects/WaterDetector.h"
#include "objects/WaterLayer.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kWaterCategory = 0x100;
constexpr uint32_t kBigFishBodyCategory = 0x10, kBigFishBodyMask = 0x1, kLooseMask = 0x10;
constexpr float kSpriteDepth = 2.0f, kLooseDepth = -0.5f;
constexpr uint32_t kFishFlags = 0x8418;
const qzVec3 kDetectorHalf(0.1f, 0.1f, 1.0f);
const qzVec3 kBoundsProbe(0.09f, 0.09f, 0.1f);
const qzVec3 kSurfaceProbe(1.35f, 1.35f, 1.5f);
constexpr float kSurfaceDepth = 0.25f;
constexpr float kGravity = -64.0f;
constexpr float kSteer = 15.0f, kMaxRise = 8.0f;
constexpr float kThrust = 50.0f, kMaxSwim = 27.0f;
constexpr float kViewMargin = 1.6f, kEdgeMargin = 8.0f;
constexpr float kBiteRangeX = 9.6f, kBiteRangeY = 6.4f, kPoseTime = 0.6f, kBiteCooldown = 1.0f;
constexpr float kSoundVolume = 0.7f;
constexpr float kDeathFlash = 1.8f;
constexpr int32_t kSoundDeath = 91, kSoundDeathRoar = 225;
constexpr float kBurstSpacing = 1.6f, kBurstLift = 0.8f;

float Held(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
}  // namespace

BigFish::BigFish(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("BigFish", env, spawnPoint, position) {
    m_silhouette.m_pEntity = this;
    m_stateMachine.RequestState(kStateSwim);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("idle", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    qzPhysicsCharacter* body =
        qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", position, env->m_physicsWorld, nullptr, 0.0f, 0);
    body->SetFilter(kBigFishBodyCategory, kBigFishBodyMask);
    body->m_carriable = 1;
    m_pBody = body;
    AttachPhysics(body);
    AddComponent(m_pAnim, true);
    m_wind.m_pPhysics = body;
    m_wind.m_halfExtents = qzVec3(0.9f, 0.9f, 1.0f);
    AddComponent(&m_wind, false);
    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.GetAttackHitInfo().desc.damage = kBiteDamage;
    AddComponent(&m_combat, false);
    m_combat.m_bMinimumDamage = true;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    m_pWater = new WaterDetector(body, env, true, this, kDetectorHalf, false);
    AddComponent(m_pWater, true);
    SetCullModeFromSpawn();
    m_cullMode = 2;
    m_enemyFlags |= kFishFlags;
    m_objectType = OBJECTTYPE_BIG_FISH;
    if (scale.x < 0.0f) FaceLeft();
    CreateCharacter();
    // Only the presence of the key counts, not its value. Without a spawn point the collision
    // stays off.
    if (spawnPoint && spawnPoint->GetProperty("USE_COLLISION")) m_collisionOff = false;
    // Without collision the fish passes through the scenery and is drawn in front of it.
    if (m_collisionOff) {
        body->SetFilter(0, kLooseMask);
        m_pAnim->m_localOffset.z = kLooseDepth;
    }
}

// The silhouette is a member held by value and is destroyed before Enemy's destructor runs, so it
// leaves the component list here while it still exists.
BigFish::~BigFish() { RemoveComponent(&m_silhouette); }

qzPhysicsCharacter* BigFish::Body() const { return m_pBody->AsCharacter(); }

bool BigFish::IsInWater() const { return m_pWater->IsInWater(); }

void BigFish::TrackWater() {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    const qzVec3 half = m_pBody->GetHalfExtents();
    // Zero marks a floor not yet worked out. It is the lowest height for the fish's centre: a room
    // centred at y = 10 with half height 20 and a fish of half height 1 give -9.
    if (m_floor == 0.0f && env->m_currentBounds.m_halfExtents.y >= 0.0f) {
        m_floor = env->m_currentBounds.m_centre.y - env->m_currentBounds.m_halfExtents.y + half.y;
    }
    if (!m_waterBounds) return;
    qzBox probe;
    probe.Set(GetEnemyPosition(), kBoundsProbe.x, kBoundsProbe.y, kBoundsProbe.z);
    qzAabbQueryResult found;
    env->m_physicsWorld->QueryAABB(probe, kWaterCategory, found, false);
    // Out of the water the last limits stay in force, so a leaping fish is still held between the
    // sides of the water it left.
    if (!found.m_hit || !found.m_pLastFound) return;
    const qzVec3 c = found.m_pLastFound->GetPosition(), h = found.m_pLastFound->GetHalfExtents();
    // The limits apply to the fish's centre, hence its half width: water centred at x = 50 with
    // half width 10 holds a fish of half width 1 between 41 and 59.
    m_rightLimit = c.x + h.x - half.x;
    m_leftLimit = c.x - h.x + half.x;
    m_floor = std::max(m_floor, c.y - h.y + half.y);
}

void BigFish::Clamp() {
    qzPhysicsCharacter* body = Body();
    const qzVec3 p = GetEnemyPosition();
    m_clamped = false;
    // Only the parts that point into the limit are zeroed, so the fish can always swim back out.
    // At the right limit a velocity of 5 becomes 0, but -5 is kept. The position itself is not
    // corrected.
    auto clampAxis = [&](float& a, float& v, float& extra, bool positive) {
        if (positive ? a > 0.0f : a < 0.0f) a = 0.0f;
        if (positive ? v > 0.0f : v < 0.0f) v = 0.0f;
        if (positive ? extra > 0.0f : extra < 0.0f) extra = 0.0f;
    };
    if (m_rightLimit != 0.0f && p.x >= m_rightLimit) {
        clampAxis(body->m_gravity.x, body->m_velocity.x, body->m_extraVelocity.x, true);
        m_clamped = true;
    }
    if (m_leftLimit != 0.0f && p.x <= m_leftLimit) {
        clampAxis(body->m_gravity.x, body->m_velocity.x, body->m_extraVelocity.x, false);
        m_clamped = true;
    }
    // The floor does not set m_clamped, because Swim would take that as a reason to turn around.
    if (p.y <= m_floor) clampAxis(body->m_gravity.y, body->m_velocity.y, body->m_extraVelocity.y, false);
}

// In the swim state both OnStateUpdate and Swim subtract the frame time, so there the cooldown of
// 5/6 s lasts only about 0.42 s.
void BigFish::Turn() {
    FlipFacing();
    m_turnCooldown = kTurnCooldown;
}

void BigFish::Swim() {
    if (!IsInWater()) {
        RequestState(kStateLeap);
        return;
    }
    qzPhysicsCharacter* body = Body();
    const float dt = m_frameDt;
    const qzVec3 p = GetEnemyPosition();
    qzVec3 toPlayer;
    VectorToNearestPlayer(toPlayer);
    const float dy = toPlayer.y;

    // 1. Riding the surface.
    bool atSurface = false;
    qzBox probe;
    probe.Set(p, kSurfaceProbe.x, kSurfaceProbe.y, kSurfaceProbe.z);
    qzAabbQueryResult found;
    m_env->m_physicsWorld->QueryAABB(probe, kWaterCategory, found, true);
    for (uint32_t i = 0; i < found.m_count && i < qzAabbQueryResult::kMaxFound && !atSurface; ++i) {
        qzPhysicsComponent* water = found.m_found[i];
        const float top = water->GetPosition().y + water->GetHalfExtents().y;
        // The fish counts as surfaced when the top of the water is at most 0.25 above its centre:
        // at y = 10, a top of 10.2 qualifies and 10.5 does not.
        if (top > p.y + kSurfaceDepth) continue;
        atSurface = true;
        // Above 1 the fish is not held at the surface, so the steering below can pull it down. It
        // still counts as surfaced, which the leap test needs.
        if (dy > 1.0f) continue;
        if (body->m_velocity.y >= 0.0f || body->m_gravity.y >= 0.0f) body->m_velocity.y = body->m_gravity.y = 0.0f;
        if (dt != 0.0f) {
            // Dividing by dt turns the remaining gap into a speed, hence the zero test above. With
            // the top at 10, the fish at 9.5 and dt at 0.02, this gives 0.25 / 0.02 + 0.5 = 13.
            Move(qzVec3(0.0f, (top - kSurfaceDepth - p.y) / dt + 0.5f, 0.0f));
            if (const WaterLayer* layer = WaterLayer::FindByBody(WaterLayer::GetList(), water)) {
                // The layer's own vertical shift is added, so the fish keeps up with water that
                // rises or falls.
                Move(qzVec3(0.0f, layer->m_delta.y / dt, 0.0f));
            }
        }
    }

    // 2. Toward the player's height.
    if (!(atSurface && dy <= 0.0f)) {
        body->m_gravity.y = dy >= 0.0f ? -kSteer : kSteer;
        body->m_velocity.y = Held(body->m_velocity.y, -kMaxRise, kMaxRise);
    }

    // 3. Turning; the cooldown runs a second time here.
    if (m_turnCooldown > 0.0f) m_turnCooldown -= dt;
    const qzGameCamera* camera = m_env->m_camera;
    const float cx = camera->GetTarget().x, halfView = 0.5f * camera->GetZoom() * camera->GetViewWidth();
    if (p.x < cx - halfView - kViewMargin || p.x > cx + halfView + kViewMargin) {
        // Outside the view this turn neither waits for the cooldown nor starts it.
        FaceTowardX(cx);
    } else if (m_turnCooldown <= 0.0f) {
        // After a turn at a limit the fish is still at that limit in the next frame and m_clamped
        // is set again. The cooldown gives it time to swim clear instead of flipping back and
        // forth.
        if (body->IsTouchingSide(true) || body->IsTouchingSide(false) || m_clamped) {
            body->m_gravity.x = body->m_velocity.x = 0.0f;
            Turn();
        } else if (!IsFacingX(cx) && IsPastScreenEdgeX(body->m_gravity.x > 0.0f ? 0.1f : -0.1f, kEdgeMargin)) {
            Turn();
        }
    }

    // 4. Biting and leaping.
    m_poseTimer -= dt;
    m_biteCooldown -= dt;
    m_jumpCooldown -= dt;
    if (m_poseTimer <= 0.0f) m_pAnim->Play("idle", -1, 1.0f);
    const bool facing = IsFacingNearestPlayer();
    // The leap is tested before the bite and wins when both are possible. Its cooldown runs down
    // only while swimming.
    if (m_jumpCooldown <= 0.0f && facing && IsNearestPlayerInRangeX(kLeapRange, false) && atSurface) {
        RequestState(kStateLeap);
    } else if (m_biteCooldown <= 0.0f && m_poseTimer <= 0.0f && facing && IsNearestPlayerInRangeX(kBiteRangeX, false) &&
               IsNearestPlayerWithinY(kBiteRangeY)) {
        m_biteCooldown = kBiteCooldown;
        // The pose ends after 0.6 s but the cooldown lasts 1 s, so the cooldown sets the pace of
        // biting. The damage was already set in the constructor.
        m_poseTimer = kPoseTime;
        m_pAnim->Play("bite", -1, 1.0f);
        m_sound.Play(0, kSoundBite);
    }

    // 5. Thrust.
    body->m_gravity.x = ApplyFacing(kThrust);
    body->m_velocity.x = Held(body->m_velocity.x, -kMaxSwim, kMaxSwim);
    // The thrust stays on, so the speed has to be cancelled again in each frame spent near the
    // room's edge.
    if (IsRoomEdgeAhead(ApplyFacing(2.0f))) body->m_velocity.x = 0.0f;
}

void BigFish::Flop() {
    qzPhysicsCharacter* body = Body();
    m_flopTimer -= m_frameDt;
    m_aimTimer -= m_frameDt;
    if (m_flopTimer <= 0.0f && body->IsGrounded()) {
        float vx = qzRandomRange(-8.0f, 8.0f);
        const float vy = qzRandomRange(5.0f, 25.0f);
        FlipFacing();
        if (m_aimTimer > 0.0f) {
            const float speed = std::fabs(qzRandomRange(10.0f, 12.0f));
            Player* player = GetNearestPlayer();
            // With no player to aim at, the hop goes to the right.
            vx = player && player->GetPosition().x < GetEnemyPosition().x ? -speed : speed;
        }
        // The timer runs from 0.5 to below -0.5 and is rearmed only on a hop, so roughly half a
        // second of hops toward the player alternates with half a second of random ones.
        if (m_aimTimer < -0.5f) m_aimTimer = 0.5f;
        body->m_velocity = qzVec3(vx, vy, 0.0f);
        m_flopTimer = qzRandomRange(0.05f, 0.2f);
    }
    if (m_stateMachine.GetStateTime() > kStrandedTime) RequestState(kStateDying);
    else if (IsInWater()) RequestState(kStateSwim);
}

void BigFish::EnterDying() {
    qzPhysicsCharacter* body = Body();
    m_combat.m_bIgnoreHits = 1;
    m_combat.SetAttackMask(0);
    m_pAnim->Play("jump", -1, 0.0f, true);
    body->m_gravity = body->m_velocity = qzVec3();
    StartHurtFlash(-1, kDeathFlash);
    CountDefeatForKiller();
    auto* drop = new DeathDrop(DeathDrop::kDropNone, m_env, GetEnemyPosition(), kDeathFlash,
                               uint16_t(TakeSpawnTreasureValue()), qzVec3(0.0f, 3.0f, 0.0f), 3.0f, 2.0f, 0.0f,
                               m_lastAttacker, 5.0f, 1.0f);
    AddDeathDrop(drop);
    m_sound.Play(0, kSoundDeath);
    m_sound.Play(0, kSoundDeathRoar);
}

void BigFish::UpdateDying() {
    qzPhysicsCharacter* body = Body();
    m_combat.SetAttackMask(0);
    m_combat.SetDefenseMask(0);
    body->m_gravity = body->m_velocity = qzVec3();
    // The bursts wait for the hurt timer, and the dead flag set at the end keeps them from being
    // spawned twice.
    if (m_hurtTimer > 0.0f || IsDead()) return;
    const qzVec3 p = GetEnemyPosition();
    // The middle row sits 0.8 above the fish's underside: at y = 10 with half height 1 the rows
    // lie at 8.2, 9.8 and 11.4.
    const qzVec3 centre(p.x, p.y - m_pBody->GetHalfExtents().y + kBurstLift, 0.0f);
    for (int row = -1; row <= 1; ++row) {
        for (int column = -1; column <= 1; ++column) {
            const qzVec3 at = centre + qzVec3(kBurstSpacing * float(column), kBurstSpacing * float(row), 0.0f);
            // The effects hang on the root entity, not on the fish, which is flagged dead right
            // after.
            qzEntity::AddChild(m_env->GetRootEntity(), AnimEffect::AnimEffectOfKind(m_env, at, 0));
        }
    }
    m_flags |= kEntityFlag_Dead;
}

void BigFish::OnStateEnter() {
    qzPhysicsCharacter* body = Body();
    switch (GetState()) {
        case kStateSwim:
            m_pAnim->Play("idle", -1, 1.0f);
            m_turnCooldown = 0.0f;
            break;
        case kStateLeap: {
            m_pAnim->Play("jump", -1, 1.0f);
            // Drops the swimming thrust, which would otherwise go on speeding the fish up in the
            // air.
            body->m_gravity.x = 0.0f;
            body->m_velocity.x *= 0.6f;
            // The take-off speed is 18 to 22, which against a gravity of 64 gives a rise of about
            // 2.5 to 3.8.
            body->m_velocity.y = 16.0f + qzRandomRange(2.0f, 6.0f);
            body->m_gravity.y = kGravity;
            if (qzSoundEventHandle handle = m_sound.Play(0, kSoundSplashOut)) handle->SetVolume(kSoundVolume);
            m_sound.Play(0, kSoundLeap);
            break;
        }
        case kStateFlop:
            m_pAnim->Play("jump", -1, 1.0f);
            body->m_gravity = body->m_velocity = qzVec3();
            body->m_gravity.y = kGravity;
            m_flopTimer = 0.0f;
            m_aimTimer = 0.5f;
            break;
        case kStateStill:
            m_pAnim->Play("jump", -1, 0.0f, true);
            m_combat.SetAttackActive(false);
            break;
        case kStateDying: EnterDying(); break;
        default: Enemy::OnStateEnter(); break;
    }
}

void BigFish::OnStateUpdate() {
    if (m_turnCooldown > 0.0f) m_turnCooldown -= m_frameDt;
    TrackWater();
    Clamp();
    qzPhysicsCharacter* body = Body();
    switch (GetState()) {
        case kStateSwim: Swim(); break;
        case kStateLeap:
            // A leap starts in the water, so being in it counts as a landing only once the fish
            // has stopped rising. Otherwise the leap would end as it began.
            if (IsInWater() && body->m_velocity.y <= 0.0f) {
                m_jumpCooldown = kJumpCooldown;
                if (qzSoundEventHandle handle = m_sound.Play(0, kSoundSplashIn)) handle->SetVolume(kSoundVolume);
                RequestState(kStateSwim);
            } else if (!IsInWater() && body->IsGrounded()) {
                RequestState(kStateFlop);
            }
            if (IsRoomEdgeAhead(ApplyFacing(2.0f))) body->m_velocity.x = 0.0f;
            break;
        case kStateFlop: Flop(); break;
        case kStateStunned:
            Enemy::OnStateUpdate();
            // A stunned fish does not recover by landing: it dies. The 0.1 s delay ignores ground
            // it was already touching when the stun began.
            if (IsBelowRoomBounds() || (body->IsGrounded() && m_stateMachine.GetStateTime() > 0.1f)) {
                RequestState(kStateDying);
            }
            break;
        case kStateDying: UpdateDying(); break;
        case kStateStill:
            if (body->IsGrounded() && body->m_velocity.y <= 0.0f) RequestState(kStateDying);
            break;
        case kStateLand:
            if (body->IsGrounded()) RequestState(kStateSwim);
            break;
        default: Enemy::OnStateUpdate(); break;
    }
}

uint32_t BigFish::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case 6: return 0x1;
        case 28: return GetState() != kStateDying ? 0x1 : 0xA;
        case 31: return 0xB;
        case 29: return 0x0;
        default: return 0xA;
    }
}

void BigFish::OnBlocked(HitInfo& hit) {
    qzPhysicsCharacter* body = Body();
    // The absolute value leaves the direction to the hit alone: a speed of 10 hit with direction
    // -1 becomes -7.5, and a speed of 1 becomes -0.75, then -1.25 through the minimum.
    float vx = std::fabs(body->m_velocity.x) * 0.75f * hit.desc.direction.x;
    body->m_velocity.y = std::fabs(body->m_velocity.y) * 0.5f * hit.desc.direction.y;
    // A glancing hit always leaves it some speed: a still fish goes right.
    if (vx >= 0.0f && vx < kMinBlockedSpeed) vx = kMinBlockedSpeed;
    else if (vx < 0.0f && vx > -kMinBlockedSpeed) vx = -kMinBlockedSpeed;
    body->m_velocity.x = vx;
}
