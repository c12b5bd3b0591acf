/*
 * Runs a water enemy as a state machine: OnStateEnter sets visibility, collision filter and
 * gravity for a state, and OnStateUpdate does its work. Swimming keeps its own velocity in
 * m_swimVelocity, which Swim steers, corrects against water and walls and then writes to the body.
 * Flopping instead leaves the motion to gravity between hops. The water detector moves the enemy
 * between these two, with m_outOfWaterTime delaying the change from swimming to flopping.
 */
#include "enemies/CatfishEnemy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "enemies/EnemyBody.h"
#include "objects/WaterDetector.h"
#include "objects/WaterLayer.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr uint32_t kWaterCategory = 0x100;
constexpr uint32_t kSwimCategory = 0x10, kSwimMask = 0x18005;
constexpr uint32_t kContactFlags = 0x200;
constexpr float kFlopGravityScale = 3.0f;
const qzVec3 kCatfishHalf(2.0f, 0.4f, 1.0f);
const qzVec3 kDetectorHalf(0.1f, 0.1f, 1.0f);
constexpr float kSteer = 6.0f, kSink = 3.0f;
constexpr float kMaxSwimX = 8.0f, kMinSwimY = -2.0f, kMaxSwimY = 5.0f;
constexpr float kLookAhead = 0.5f, kInWaterProbe = 0.01f;
constexpr float kStayProbeX = 3.0f, kStayProbeY = 0.6f;
constexpr float kLayerRide = 0.85f;

float Held(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// Looks for the water category only, so ground or other bodies inside the box do not count.
bool FindsWater(qzEnv* env, const qzVec3& at, float hx, float hy) {
    qzBox box;
    box.Set(at, hx, hy, 1.0f);
    return env->m_physicsWorld->TestAABB(box, kWaterCategory);
}
}  // namespace

CatfishEnemy::CatfishEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : Enemy("CatfishEnemy", env, spawnPoint, position) {
    // A tileRange of 5 gives a range of 5 * 1.6 = 8.0. A missing, zero or non-numeric value leaves
    // tiles at 0 and keeps the default 4.8. A negative one also keeps 4.8 but starts the catfish
    // swimming, without lurking or emerging first.
    int32_t tiles = 0;
    if (spawnPoint) {
        const char* range = spawnPoint->GetProperty("tileRange");
        tiles = range ? std::atoi(range) : 0;
        const char* exit = spawnPoint->GetProperty("onExitRange");
        m_waitForExit = exit && std::strcmp(exit, "TRUE") == 0;
        // The mere presence of this key counts, whatever its value, while onExitRange must read
        // exactly TRUE.
        m_notInWater = spawnPoint->GetProperty("NOTINWATER") != nullptr;
    }
    if (float(tiles) * kTile > 0.0f) m_range = float(tiles) * kTile;
    // OnStateEnter uses m_pAnim and m_pBody, which are created further down, so this relies on the
    // state being entered after the request and not inside it.
    m_stateMachine.RequestState(tiles < 0 ? kStateSwim : kStateLurk);

    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, kCatfishHalf, position - qzVec3(0.0f, 0.4f, 0.0f), this, 0.0f, 0,
                                        false);
    m_pBody->SetMass(kEnemyBodyMass);
    // The filter stays empty until kStateEmerge or kStateSwim is entered, so the lurking body does
    // not collide.
    m_pBody->SetFilter(0, 0);
    m_pBody->SetGravityScale(0.0f);
    m_pBody->m_behaviourFlags = kContactFlags;
    AttachPhysics(m_pBody);

    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("swim", -1, 1.0f);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, 2.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_combat.Init(env, m_pAnim, 2.0f, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.GetAttackHitInfo().desc.damage = 1.0f;
    AddComponent(&m_combat, false);

    m_pWaterDetector = new WaterDetector(m_pBody, env, false, this, kDetectorHalf, false);
    AddComponent(m_pWaterDetector, true);
    m_objectType = OBJECTTYPE_CATFISH_ENEMY;
    FaceNearestPlayer(0.0f);
    CreateCharacter();
}

bool CatfishEnemy::IsInWater() const { return m_pWaterDetector->IsInWater(); }

// The nearest active player, not the one the catfish targets: in co-op that may be the farther one for a while.
bool CatfishEnemy::IsPlayerWithinRange() {
    return PlayerUtil::GetDistanceToNearestPlayer(GetEnemyPosition()) <= m_range;
}

// Asked together with the range test, so that a stage without an active player counts neither as
// someone coming near nor as everyone having left.
bool CatfishEnemy::IsAnyPlayerActive() { return PlayerUtil::GetNearestActivePlayer(GetEnemyPosition()) != nullptr; }

// The attack goes off with the sprite so that an unseen catfish cannot hurt by touch; it comes
// back on when kStateSwim is entered.
void CatfishEnemy::Hide() {
    m_pAnim->SetVisible(false);
    m_combat.SetAttackActive(false);
}

// The order matters: steering and clamping come first, then the turn back toward water, then the
// bounce, and only the final velocity reaches the body. m_swimVelocity is kept between updates and
// also through a spell of flopping.
void CatfishEnemy::Swim() {
    const float dt = m_frameDt;
    const qzVec3 p = GetEnemyPosition();
    qzVec3 d;
    DirectionToNearestPlayer(d);

    // 1 and 2.
    if (!IsInWater()) {
        // The short grace time lets the catfish break the surface for a moment without starting to
        // flop. The rest of the step still runs after the request.
        m_outOfWaterTime += dt;
        if (m_outOfWaterTime > kOutOfWaterTime) RequestState(kStateFlop);
    } else {
        m_outOfWaterTime = 0.0f;
    }

    // 3. Steering.
    float& vx = m_swimVelocity.x;
    float& vy = m_swimVelocity.y;
    // Sideways steering scales with the direction to the player, while vertical steering uses only
    // its sign. At 60 updates a second vy gains 0.1 per update going up but loses only 0.05 going
    // down.
    const float a = kSteer * dt;
    vx += d.x * a;
    if (d.y > 0.0f) vy += a;
    else if (d.y < 0.0f) vy -= kSink * dt;
    vx = Held(vx, -kMaxSwimX, kMaxSwimX);
    vy = Held(vy, kMinSwimY, kMaxSwimY);

    // 4. Looking ahead for water on each axis.
    const bool blockedX = !FindsWater(m_env, p + qzVec3(2.0f * vx * dt, 0.0f, 0.0f), kLookAhead, kLookAhead);
    const bool blockedY = !FindsWater(m_env, p + qzVec3(0.0f, 2.0f * vy * dt, 0.0f), kLookAhead, kLookAhead);

    // 5. Back toward the water it is in.
    if (m_outOfWaterTime > 0.0f || !FindsWater(m_env, p, kInWaterProbe, kInWaterProbe)) {
        qzBox box;
        box.Set(p, kStayProbeX, kStayProbeY, 1.0f);
        qzAabbQueryResult found;
        m_env->m_physicsWorld->QueryAABB(box, kWaterCategory, found, false);
        if (found.m_hit && found.m_pLastFound) {
            qzPhysicsComponent* water = found.m_pLastFound;
            const qzVec3 c = water->GetPosition(), h = water->GetHalfExtents();
            // Forcing the sign, instead of flipping it, keeps the catfish heading back over
            // several updates: above the surface a vy of 3 becomes -3 and stays negative.
            if (p.y > c.y + h.y) vy = -std::fabs(vy);
            if (p.y < c.y - h.y) vy = std::fabs(vy);
            if (p.x > c.x + h.x) vx = -std::fabs(vx);
            if (p.x < c.x - h.x) vx = std::fabs(vx);
            const WaterLayer* layer = WaterLayer::FindByBody(WaterLayer::GetList(), water);
            // Carries the catfish along with moving water. Dividing by dt turns the layer's step
            // into a speed: a step of 0.1 in 1/60 s is 6, of which 0.85 gives 5.1. It is added
            // after the clamp, so the limits apply to it only on the next update. The zero test
            // guards the division.
            if (layer && dt != 0.0f) m_swimVelocity += layer->m_delta * (kLayerRide / dt);
        }
    }

    // 6 and 7.
    if (blockedX || m_pBody->IsTouchingX(vx)) vx *= -0.25f;
    if (blockedY || m_pBody->IsTouchingY(vy)) vy *= -0.5f;
    m_pBody->SetVelocity(qzVec3(vx, vy, 0.0f));

    // 8.
    qzVec3 toPlayer;
    VectorToNearestPlayer(toPlayer);
    // Within 1.0 horizontally the facing is left alone, so a catfish right above or below the
    // player does not keep turning.
    if (std::fabs(toPlayer.x) > 1.0f) {
        if (d.x >= 0.0f) FaceRight();
        else FaceLeft();
    }
}

// Hops only from the ground, but both timers also run in the air, so a landing can lead straight
// into the next hop.
void CatfishEnemy::Flop() {
    m_hopTimer -= m_frameDt;
    m_hopAimTimer -= m_frameDt;
    if (m_hopTimer <= 0.0f && m_pBody->IsGrounded()) {
        float vx = qzRandomRange(-10.0f, 10.0f);
        const float vy = qzRandomRange(5.0f, 25.0f);
        // Aimed and random hops take turns. While the timer is above 0 hops go toward the player,
        // then they are random until a hop finds it below -0.5 and sets it back to 0.5. With no
        // player an aimed hop goes right.
        if (m_hopAimTimer > 0.0f) {
            const float speed = std::fabs(qzRandomRange(15.0f, 20.0f));
            Player* player = GetNearestPlayer();
            vx = player && player->GetPosition().x < GetEnemyPosition().x ? -speed : speed;
        }
        if (m_hopAimTimer < -0.5f) m_hopAimTimer = 0.5f;
        m_pBody->SetVelocity(qzVec3(vx, vy, 0.0f));
        m_hopTimer = qzRandomRange(0.05f, 0.2f);
        if (vx > 0.0f) FaceRight();
        else if (vx < 0.0f) FaceLeft();
    }
    if (IsInWater()) {
        // Entering kStateSwim does not touch the gravity scale, so it has to be cleared here or
        // gravity would go on pulling at the swimmer.
        m_pBody->SetGravityScale(0.0f);
        RequestState(kStateSwim);
    }
}

void CatfishEnemy::OnStateEnter() {
    switch (GetState()) {
        case kStateLurk:
        case kStateWaitForExit: Hide(); break;
        case kStateEmerge:
            FaceNearestPlayer(0.0f);
            Hide();
            m_sound.Play(0, kSoundEmerge);
            m_blinkTimer = 0.0f;
            m_pBody->SetFilter(kSwimCategory, kSwimMask);
            break;
        case kStateSwim:
            m_pAnim->SetVisible(true);
            m_pAnim->Play("swim", -1, 1.0f);
            m_combat.SetAttackActive(true);
            // Set again because a negative tileRange or a return from flopping reaches this state
            // without passing through kStateEmerge.
            m_pBody->SetFilter(kSwimCategory, kSwimMask);
            m_outOfWaterTime = 0.0f;
            break;
        case kStateFlop: {
            m_pAnim->Play("flop", -1, 1.0f);
            m_pBody->SetGravityScale(kFlopGravityScale);
            m_pBody->SetFilter(0, kEnemyBodyMask);
            m_hopTimer = 0.0f;
            m_hopAimTimer = 0.5f;
            m_pWaterDetector->m_splashes = true;
            m_pBody->m_behaviourFlags = 0;
            const qzVec3 v = m_pBody->GetLinearVelocity();
            // Takes the edge off a leap out of the water: a rise of 5 becomes 3, while a fall is
            // left as it is.
            if (v.y >= 0.0f) m_pBody->SetVelocityY(v.y - 2.0f);
            break;
        }
        default: Enemy::OnStateEnter(); break;
    }
}

void CatfishEnemy::OnStateUpdate() {
    const bool canRise = IsInWater() || m_notInWater;
    switch (GetState()) {
        case kStateLurk:
            // With no active player it stays hidden.
            if (IsAnyPlayerActive() && IsPlayerWithinRange() && canRise) {
                SetTargetPlayer(nullptr);
                RequestState(m_waitForExit ? kStateWaitForExit : kStateEmerge);
            }
            break;
        case kStateWaitForExit:
            // The nearest player being out of range means that all active ones are.
            if (IsAnyPlayerActive() && !IsPlayerWithinRange() && canRise) RequestState(kStateEmerge);
            break;
        case kStateEmerge:
            m_blinkTimer -= m_frameDt;
            // The timer starts at 0, so the first toggle comes on the first update. It toggles at
            // most once per update, however long the frame.
            if (m_blinkTimer <= 0.0f) {
                m_blinkTimer = kBlinkInterval;
                m_pAnim->SetVisible(!m_pAnim->m_visible);
            }
            if (m_stateMachine.GetStateTime() >= kEmergeTime) {
                // The flicker may stop on a hidden frame, and entering kStateFlop does not show
                // the sprite.
                m_pAnim->SetVisible(true);
                // With m_notInWater set this picks kStateSwim even on dry land; Swim then moves on
                // to kStateFlop once its grace time is over.
                RequestState(canRise ? kStateSwim : kStateFlop);
            }
            break;
        case kStateSwim: Swim(); break;
        case kStateFlop: Flop(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}

void CatfishEnemy::OnStateExit() {
    // Puts back the contact flags that entering kStateFlop cleared; the base handler is skipped
    // for this state.
    if (m_stateMachine.GetPreviousState() == kStateFlop) {
        m_pBody->m_behaviourFlags = kContactFlags;
        return;
    }
    Enemy::OnStateExit();
}

// Hits have no effect until the catfish swims, not even while it flickers into view. After that
// the base class can still refuse a hit.
uint32_t CatfishEnemy::GetHitResponse(const HitInfo& hit) {
    const int32_t state = GetState();
    if (state == kStateLurk || state == kStateWaitForExit || state == kStateEmerge) return 0;
    if (Enemy::GetHitResponse(hit) == 0) return 0;
    return hit.desc.attackKind == 4 ? 0x41 : 0x1;
}

// Each axis is handled alone and only its sign changes: a hit toward +x turns a swim speed of -6
// into 6.
void CatfishEnemy::OnDamaged(HitInfo& hit) {
    // A struck catfish swims on in the direction it was hit.
    if (hit.desc.direction.x * m_swimVelocity.x < 0.0f) m_swimVelocity.x = -m_swimVelocity.x;
    if (hit.desc.direction.y * m_swimVelocity.y < 0.0f) m_swimVelocity.y = -m_swimVelocity.y;
    Enemy::OnDamaged(hit);
}
