/*
 * Drives a flying thief that sleeps until a card and a player are near, flies to the card, grabs
 * it and carries it out of view, where both are removed. Damage makes it drop the card and shiver
 * on the spot, after which it goes for the nearest free card or, with none left, swoops around the
 * player. OnStateEnter prepares each of these states and OnStateUpdate runs them. The card is held
 * through m_cardRef, and m_velocity and m_accel, stepped on every update, carry the escape and the
 * swoops.
 */
#include "enemies/CardBalloon.h"

#include <algorithm>
#include <cmath>

#include "enemies/EnemyTiles.h"
#include "enemies/HalfStepMotion.h"
#include "objects/Pickup.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzGameCamera.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kCardBalloonDepth = -4.5f;
constexpr float kCardBalloonSpawnDrop = 0.5f;
constexpr uint32_t kThiefFlags = 0xC0;
// The root is about 316, so cards farther away than that count as none.
constexpr float kFarthestCard = 100000.0f;  // squared distance
constexpr float kAimRaise = 0.8f;
// Applied to a unit vector, this drops an axis when the heading lies within 30 degrees of the
// other one: (0.94, 0.34) gives (1, 0), while (0.8, 0.6) gives (1, 1).
constexpr float kAxisDeadZone = 0.5f;
constexpr float kSteerHold = 0.1f;
constexpr float kDiagonalTime = 0.8f;
constexpr float kGrabRange = 1.0f;  // squared distance to the aim
constexpr float kGrabTime = 0.5f;
constexpr float kEscapeAccelX = 10.0f, kEscapeSpeedX = 5.0f, kEscapeAccelY = 6.0f;
constexpr float kEscapeMaxX = 15.0f, kEscapeMaxY = 40.0f;
constexpr float kEscapeViewMargin = 3.0f;
constexpr float kWaypointReach = 6.0f;
constexpr float kWaypointStartSpeed = 0.5f;
constexpr float kWaypointAccel = 20.0f, kWaypointBrake = -15.0f;
constexpr float kStopSeeking = 13.0f, kMaxSpeed = 20.0f;
constexpr float kArrived = 2.0f;  // squared distance to the waypoint
constexpr float kTurnedBack = -0.9f;
constexpr float kWaypointMinDx = 0.1f;
constexpr uint32_t kQuadInOut = 2;

float AxisStep(float d) { return std::fabs(d) < kAxisDeadZone ? 0.0f : (d >= 0.0f ? 1.0f : -1.0f); }

// Drops z, and returns a zero vector for zero length instead of dividing by it.
qzVec3 UnitXY(const qzVec3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? qzVec3(v.x / length, v.y / length, 0.0f) : qzVec3();
}

float Dot(const qzVec3& a, const qzVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float DistanceSquared(const qzVec3& a, const qzVec3& b) {
    const qzVec3 d = a - b;
    return Dot(d, d);
}

// A generator draw as a number from 0 to 6.
float WaypointDraw() { return kWaypointReach * float(qzRandomInt() & 0x7fffffffu) / 2147483647.0f; }

// The old target becomes the new start, so the offset runs on without a jump. The tween itself
// just goes from 0 to 1 and serves as the blend between the two.
void RestartShiver(qzTween& tween, float& start, float& target) {
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
    tween.Init(kQuadInOut, qzRandomRange(0.2f, 0.3f));
    start = target;
    target = qzRandomRange(-0.2f, 0.2f);
}
}  // namespace

CardBalloon::CardBalloon(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : Enemy("CardBalloon", env, spawnPoint, position, scale) {
    // A value of 1 is what UpdateShiver takes for a finished tween.
    m_shiverTweenX.m_t = m_shiverTweenY.m_t = 1.0f;
    m_cullMode = 2;
    m_stateMachine.RequestState(kStateSleeping);
    m_palette = kPaletteIndex;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, kCardBalloonDepth);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.Init(env, m_pAnim, kHealth, 2, 1);
    m_combat.SetAttack(kEnemyTouchHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_bAttackLanded = 0;
    m_combat.GetAttackHitInfo().desc.damage = 1.0f;
    AddComponent(&m_combat, false);
    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_pAnim;
    AddComponent(&m_silhouette, false);
    SetPosition(position - qzVec3(0.0f, kCardBalloonSpawnDrop, 0.0f));
    m_enemyFlags |= kThiefFlags;
    CreateCharacter();
    if (scale.x < 0.0f) FaceLeft();
    if (spawnPoint) {
        m_rangeX = spawnPoint->GetPropertyFloat("RANGE_X") * kTileSize;
        m_rangeY = spawnPoint->GetPropertyFloat("RANGE_Y") * kTileSize;
        if (spawnPoint->GetProperty("WAIT_TIME")) m_waitTime = spawnPoint->GetPropertyFloat("WAIT_TIME");
    }
}

CardBalloon::~CardBalloon() {
    // The silhouette is a member, so it has to leave the component list before it is destroyed.
    RemoveComponent(&m_silhouette);
    // A card carried by a thief that goes without it keeps no pointer to it.
    if (Pickup* card = Card(); card && card->m_pFollowTarget == this) card->m_pFollowTarget = nullptr;
}

Pickup* CardBalloon::Card() const { return static_cast<Pickup*>(m_cardRef.Get()); }

// Collects cards among the root's children first, then picks the closest that nobody carries. The
// array is fixed, so cards beyond kMaxCards in child order are not considered; at equal distance
// the earlier one wins.
qzEntity* CardBalloon::FindNearestCard() const {
    qzEntity* cards[kMaxCards];
    int count = 0;
    for (qzListNode<qzEntity>* node = m_env->GetRootEntity()->GetChildren().GetHead(); node && count < kMaxCards;
         node = node->next) {
        if (node->owner->m_objectType == OBJECTTYPE_CARD_PICKUP) cards[count++] = node->owner;
    }
    qzEntity* best = nullptr;
    float bestDistance = kFarthestCard;
    for (int i = 0; i < count; ++i) {
        const auto* card = dynamic_cast<const Pickup*>(cards[i]);
        if (!card || card->GetState() == Pickup::kStateCarried) continue;
        const float d = DistanceSquared(cards[i]->GetPosition(), GetPosition());
        if (d < bestDistance) {
            bestDistance = d;
            best = cards[i];
        }
    }
    return best;
}

// A carried card belongs to this thief only while it is grabbing or escaping. In other states
// somebody else has it, so the reference is cleared and a new search can follow.
void CardBalloon::ForgetCarriedCard() {
    const int32_t state = GetState();
    Pickup* card = Card();
    if (card && card->GetState() == Pickup::kStateCarried && state != kStateGrabbing && state != kStateEscaping) {
        qzEntityRef::Set(&m_cardRef, nullptr);
    }
}

void CardBalloon::LaunchHeldCard() {
    const int32_t state = GetState();
    Pickup* card = Card();
    // Outside these two states m_cardRef is only a goal, and a card still lying free must not be
    // launched.
    if (!card || (state != kStateGrabbing && state != kStateEscaping)) return;
    card->Launch(qzVec3(0.0f, kDropSpeed, 0.0f), false);
    // The link is cleared only if it points here, so that another carrier's link survives.
    if (card->m_pFollowTarget == this) card->m_pFollowTarget = nullptr;
}

void CardBalloon::PlaceHeldCard() {
    if (Pickup* card = Card()) card->SetPosition(GetPosition() - qzVec3(0.0f, kCarryDrop, 0.0f));
}

void CardBalloon::OnDamaged(HitInfo& hit) {
    // Must come before the state request, because LaunchHeldCard goes by the current state to tell
    // whether a card is held.
    LaunchHeldCard();
    RequestState(kStateShivering);
    Enemy::OnDamaged(hit);
}

void CardBalloon::OnKilled(HitInfo& hit) {
    // Comes before the base handles the death, while the state still shows that a card is held.
    LaunchHeldCard();
    Enemy::OnKilled(hit);
}

void CardBalloon::PickWaypoint() {
    FaceNearestPlayer(0.0f);
    const float vertical = WaypointDraw();
    const float horizontal = WaypointDraw();
    m_waypointOffset = qzVec3(horizontal, vertical, 0.0f);
    qzVec3 player;
    NearestPlayerPosition(player);
    const qzVec3 at = GetPosition();
    // Turns swoops alternate between passing the player and stopping short. With the balloon at x
    // 0, the player at 10 and a draw of 4, the far side gives 14 and the near side 6.
    if (m_farSide) {
        if (player.y < at.y) m_waypointOffset.y = -m_waypointOffset.y;
        if (player.x < at.x) m_waypointOffset.x = -m_waypointOffset.x;
    } else {
        if (player.y > at.y) m_waypointOffset.y = -m_waypointOffset.y;
        if (player.x > at.x) m_waypointOffset.x = -m_waypointOffset.x;
    }
    m_seeking = m_homing = true;
    m_farSide = !m_farSide;
    UpdateWaypoint();
    // A small starting speed along the new heading replaces what is left of the last swoop.
    m_velocity = m_waypointDir * kWaypointStartSpeed;
}

void CardBalloon::UpdateWaypoint() {
    qzVec3 player;
    NearestPlayerPosition(player);
    m_waypoint = player + m_waypointOffset;
    // Offsets under 0.1 are moved right, so -0.05 becomes 0.05. The difference in x is then never
    // zero and UnitXY has a direction to return.
    if (std::fabs(m_waypoint.x - GetPosition().x) < kWaypointMinDx) m_waypoint.x += kWaypointMinDx;
    m_waypointDir = UnitXY(m_waypoint - GetPosition());
    m_accel = m_waypointDir * kWaypointAccel;
}

void CardBalloon::UpdateShiver() {
    m_shiverTweenX.Advance(m_frameDt);
    m_shiverTweenY.Advance(m_frameDt);
    // Each axis blends from its start to its target: halfway from 0 to 0.2 gives 0.1. The offset
    // is worked out before a finished tween restarts, so it reaches the target first.
    m_shiver.x = m_shiverStart.x + (m_shiverTarget.x - m_shiverStart.x) * m_shiverTweenX.m_value;
    m_shiver.y = m_shiverStart.y + (m_shiverTarget.y - m_shiverStart.y) * m_shiverTweenY.m_value;
    if (m_shiverTweenX.m_t == 1.0f) RestartShiver(m_shiverTweenX, m_shiverStart.x, m_shiverTarget.x);
    if (m_shiverTweenY.m_t == 1.0f) RestartShiver(m_shiverTweenY, m_shiverStart.y, m_shiverTarget.y);
    // Placing it from the anchor, not from the last position, keeps the shaking from adding up to
    // a drift.
    SetPosition(m_shiverAnchor + m_shiver);
}

void CardBalloon::OnStateEnter() {
    ForgetCarriedCard();
    switch (GetState()) {
        case kStateSleeping: m_pAnim->Play("sleeping", -1, 1.0f); break;
        case kStateWaking: m_pAnim->Play("reaction", 1, 1.0f); break;
        case kStateFlyToCard:
            m_pAnim->Play("desperate", -1, 1.0f);
            m_steerTimer = 0.0f;
            break;
        case kStateGrabbing: {
            Pickup* card = Card();
            // The card can be gone between the request for this state and its entry.
            if (!card) {
                RequestState(kStateShivering);
                break;
            }
            m_pAnim->Play("itemGet", -1, 1.0f);
            card->m_pFollowTarget = this;
            card->RequestState(Pickup::kStateCarried);
            break;
        }
        case kStateEscaping:
            m_pAnim->Play("itemGet", -1, 1.0f);
            m_accel.x = ApplyFacing(kEscapeAccelX);
            // Starts at 5 and gains 10 per second, so the sideways limit of 15 is reached after
            // about 1 s.
            m_velocity.x = ApplyFacing(kEscapeSpeedX);
            m_accel.y = kEscapeAccelY;
            break;
        case kStateShivering:
            m_pAnim->Play("itemLoss", 1, 1.0f);
            // Clears the speed of an escape or swoop, which StepHalfSteps would otherwise carry on
            // into the flight to the next card.
            m_velocity = m_accel = m_shiverTarget = m_shiverStart = qzVec3();
            m_shiverAnchor = GetPosition();
            for (qzTween* tween : {&m_shiverTweenX, &m_shiverTweenY}) {
                tween->m_start = 0.0f;
                tween->m_change = 1.0f;
                tween->Init(kQuadInOut, qzRandomRange(0.2f, 0.3f));
            }
            m_shiverTarget.x = qzRandomRange(-0.2f, 0.2f);
            m_shiverTarget.y = qzRandomRange(-0.2f, 0.2f);
            break;
        case kStatePestering:
            m_pAnim->Play("itemGet", 1, 1.0f, true);
            PickWaypoint();
            break;
        default: Enemy::OnStateEnter(); break;
    }
}

void CardBalloon::UpdateSleeping() {
    // Searched anew on every update, so the thief wakes for whichever card is nearest at that
    // moment.
    qzEntityRef::Set(&m_cardRef, FindNearestCard());
    if (!Card()) return;
    // A range of 0 switches off the test for that axis.
    if (m_rangeX != 0.0f && !IsNearestPlayerInRangeX(m_rangeX, false)) return;
    if (m_rangeY != 0.0f && !IsNearestPlayerWithinY(m_rangeY)) return;
    // Counts down only while a card exists and the player is in range; leaving the range pauses
    // the wait without resetting it.
    m_waitTime -= m_frameDt;
    if (m_waitTime <= 0.0f) RequestState(kStateWaking);
}

void CardBalloon::UpdateFlyToCard() {
    if (!Card()) qzEntityRef::Set(&m_cardRef, FindNearestCard());
    Pickup* card = Card();
    if (!card) {
        RequestState(kStateShivering);
        return;
    }
    const qzVec3 aim = card->GetPosition() + qzVec3(0.0f, kAimRaise, 0.0f);
    const qzVec3 d = UnitXY(aim - GetPosition());
    // Steering is held to eight directions, so the flight is made of straight and diagonal runs.
    const qzVec3 q(AxisStep(d.x), AxisStep(d.y), 0.0f);
    const bool same = q.x == m_moveDir.x && q.y == m_moveDir.y;
    if (!same) {
        m_steerTimer += m_frameDt;
        // A new direction must last more than 0.1 s before it is taken, which stops flicker at the
        // limit between two headings. From rest it is taken at once.
        if (m_steerTimer > kSteerHold || (m_moveDir.x == 0.0f && m_moveDir.y == 0.0f)) {
            m_moveDir = q;
            m_steerTimer = 0.0f;
        }
    } else if (q.x != 0.0f && q.y != 0.0f) {
        m_steerTimer += m_frameDt;
        // After 0.8 s on a diagonal the vertical part is dropped. The wanted direction then
        // differs again, so the diagonal comes back once the 0.1 s hold has passed.
        if (m_steerTimer >= kDiagonalTime) {
            m_steerTimer = 0.0f;
            m_moveDir.y = 0.0f;
        }
    }
    if (DistanceSquared(GetPosition(), aim) < kGrabRange) RequestState(kStateGrabbing);
    const qzVec3 step(m_moveDir.x * m_moveSpeed.x, m_moveDir.y * m_moveSpeed.y, 0.0f);
    Move(step);  // a velocity: Move scales it by the frame time
    if (step.x > 0.0f) FaceRight();
    else if (step.x < 0.0f) FaceLeft();
}

// While seeking, the waypoint moves with the player; above speed 13 it is fixed and only the
// heading toward it is renewed. On arrival the heading freezes and the thrust turns into a brake.
// Once the velocity runs against the heading by more than 0.9, the next waypoint is picked, which
// also covers flying past a fixed waypoint without coming close enough.
void CardBalloon::UpdatePestering() {
    if (m_seeking) UpdateWaypoint();
    FaceNearestPlayer(0.0f);
    const float speed = std::sqrt(Dot(m_velocity, m_velocity));
    if (speed > kStopSeeking) m_seeking = false;
    // Scales both axes alike, so the limit changes the speed and not the direction.
    if (speed > kMaxSpeed) m_velocity = m_velocity * (kMaxSpeed / speed);
    if (!m_seeking && m_homing) {
        m_waypointDir = UnitXY(m_waypoint - GetPosition());
        m_accel = m_waypointDir * kWaypointAccel;
    }
    // The distance is squared, so arrival means within about 1.41.
    if (m_homing && DistanceSquared(GetPosition(), m_waypoint) < kArrived) {
        m_pAnim->Play("desperate", -1, 1.0f);
        m_seeking = m_homing = false;
        // From speed 15 this brake needs about 1 s to bring it to a stop and then starts to push
        // it back.
        m_accel = m_waypointDir * kWaypointBrake;
    }
    // Requested even while current: leaving and entering again picks the next waypoint.
    if (!m_seeking && Dot(m_waypointDir, m_velocity) < kTurnedBack) m_stateMachine.RequestState(kStatePestering);
}

void CardBalloon::OnStateUpdate() {
    ForgetCarriedCard();
    // Runs in every state; shivering then overwrites the position, and flying to a card adds its
    // own Move.
    StepHalfSteps(this, m_velocity, m_accel, m_frameDt);
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateSleeping: UpdateSleeping(); break;
        case kStateWaking:
            if (m_pAnim->GetLoopsLeft() == 0) RequestState(kStateFlyToCard);
            break;
        case kStateFlyToCard: UpdateFlyToCard(); break;
        case kStateGrabbing:
            if (t > kGrabTime) RequestState(kStateEscaping);
            // The card is set again on each update so that it hangs below the moving thief.
            PlaceHeldCard();
            break;
        case kStateEscaping: {
            // Clamped after the step, so the limits take effect on the next update.
            m_velocity.x = std::clamp(m_velocity.x, -kEscapeMaxX, kEscapeMaxX);
            m_velocity.y = std::clamp(m_velocity.y, -kEscapeMaxY, kEscapeMaxY);
            PlaceHeldCard();
            const qzGameCamera* camera = m_env->m_camera;
            if (camera && !camera->IsPointInView(GetPosition(), kEscapeViewMargin)) {
                // Leaving the view with the card removes both, so a stolen card does not stay in
                // the level.
                if (Pickup* card = Card()) card->qzEntity::m_flags |= kEntityFlag_Dead;  // the pickup has flags of its own
                m_flags |= kEntityFlag_Dead;
            }
            break;
        }
        case kStateShivering:
            UpdateShiver();
            if (m_pAnim->GetLoopsLeft() == 0) {
                // The search is repeated here because the dropped card may have been picked up or
                // another may now be nearer.
                qzEntityRef::Set(&m_cardRef, FindNearestCard());
                RequestState(Card() ? kStateFlyToCard : kStatePestering);
            }
            break;
        case kStatePestering: UpdatePestering(); break;
        default: Enemy::OnStateUpdate(); break;
    }
}
