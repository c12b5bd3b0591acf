/*
 * Moves and animates a small flying companion that trails a player, visits treasure, digs at
 * piles, hops at entities pressing on the owner and faints when the owner goes down. Update runs
 * the cooldowns, lets ApplyTransitions turn the owner's state into requests, runs qzEntity::Update
 * and then UpdateTurnAndFlight for the turn animation and free flight. The state callbacks set up,
 * step and clean up one state at a time. They share m_fromPos, m_toPos and the two tweens, so a
 * state that uses them must set them first. m_followPoint likewise has to be reset to the current
 * position before following starts.
 */
#include "player/FriendlyCompanion.h"

#include <bitset>
#include <cmath>

#include "bosses/ShieldOstrelBoss.h"
#include "bosses/ShieldOstrelGiga.h"
#include "bosses/TolvinOstrelBoss.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "tables/ObjectType.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "objects/BubbleEmitter.h"
#include "objects/Checkpoint.h"
#include "objects/ProximitySource.h"
#include "objects/SilhouetteComponent.h"
#include "player/Player.h"
#include "player/SweatEmitters.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "towns/MimicPetNPC.h"

namespace {
constexpr float kDepth = -0.75f;
constexpr uint32_t kRenderLayer = 5;
constexpr float kEffectLift = 0.4f;
constexpr int32_t kPuffKind = 0;

constexpr uint32_t kCurveSide = 17;
constexpr uint32_t kCurveSettle = 18;
constexpr float kSideTurnTime = 0.75f;
constexpr float kSideWaitOwnerGrounded = 0.2f;
constexpr float kSideWaitAny = 1.0f;
constexpr float kBobHeight = 0.5f;
constexpr float kBobPeriod = 3.0f;

constexpr float kOwnerReachSq = 501.76f;  // 22.4 units
constexpr float kFaintCooldown = 15.0f;
constexpr float kFaintHide = 5.0f;
constexpr uint32_t kFaintSinkFrame = 2;

constexpr uint32_t kTreasureScan = 20;
constexpr float kTreasureRangeSq = 64.0f;
constexpr float kDigRangeSq = 655.36f;
constexpr float kRivalRangeSq = 256.0f;
// Fractions of the remaining gap closed per step at 60 steps a second, scaled to a rate: 0.05 * 60
// = 3, so a target 4 units off is approached at 12 units/s.
constexpr float kSeekRate = 0.05f * 60.0f;
constexpr float kSeekRateDig = 0.03f * 60.0f;
constexpr float kDigLower = 0.3f;
constexpr float kTreasureArrive = 3.2f;
constexpr float kDigArrive = 1.12f;
constexpr float kVisitSpread = 0.4f;
constexpr float kVisitShort = 1.5f;
constexpr float kVisitLong = 5.0f;
constexpr float kVisitLeaveSq = 207.36f;
constexpr float kScanPauseTreasure = 5.0f;
constexpr float kScanPauseDig = 8.0f;
constexpr float kDigTimeLimit = 12.0f;
constexpr float kDigLeaveSq = 309.76f;
constexpr float kDigLiftTime = 4.0f;
constexpr float kLiftRate = 0.1f * 60.0f;

constexpr float kPerchRangeX = 6.4f;
constexpr float kPerchRangeY = 8.0f;
constexpr float kPerchTime = 1.0f;
constexpr float kPerchTween = 0.5f;
constexpr float kPerchFront = 2.5f;

constexpr float kHopRangeSq = 256.0f;
constexpr float kPressLimit = 5.0f;  // the owner's proximity value below which a pressing entity draws a hop
constexpr float kHopCheckpointLift = 4.0f;
constexpr float kHopStartSq = 23.04f;
constexpr float kHopCooldown = 8.0f;
constexpr float kHopRise = 20.0f;
constexpr float kHopGravity = -64.0f;

constexpr float kIntroSpeed = 1.15f;
constexpr float kIntroTime = 0.8f;
constexpr float kIntroEdge = 5.0f;
constexpr float kIntroArc = 4.0f;
constexpr float kIntroLandSound = 0.46f;
constexpr int32_t kSoundIntroJump = 308;
constexpr int32_t kSoundIntroLand = 309;
constexpr float kIntroSoundVolume = 0.6f;
constexpr float kIntroJumpPitch = 0.02f;
constexpr float kIntroLandPitch = 0.2f;

constexpr float kVictoryTween = 1.2f;
constexpr float kCampFireTween = 0.8f;
constexpr int32_t kOwnerVictory = 35;
constexpr int32_t kOwnerCampFire = 60;
constexpr int32_t kOwnerIdle = 0;

const qzVec3 kSweatOffsetPlayerKind(0.14f, 0.6f, -0.8f);  // mirrored in x for the second emitter
constexpr float kFaintSweatX = 0.5f;  // toward the facing
constexpr float kFaintSweatSpread = 0.14f;
constexpr float kFaintSweatY = 0.6f;
constexpr float kFaintSweatZ = -0.8f;

struct KindRow {
    const char* anb;
    float rateX, rateY, distance, height;
};
constexpr KindRow kKinds[4] = {
    {"playerCustom/friendlyGhost.anb", 0.05f, 0.01f, 2.8f, 1.4f},
    {"playerCustom/friendlyFairy.anb", 0.1f, 0.05f, 2.0f, 1.0f},
    {"playerCustom/friendlyBee.anb", 0.05f, 0.01f, 2.8f, 1.4f},
    {"NPCs/tolvinFairy.anb", 0.05f, 0.01f, 2.8f, 1.4f},
};
// Any other kind takes kind 1's asset and constants.
const KindRow& RowOf(int32_t kind) { return kKinds[kind >= 0 && kind < 4 ? kind : 1]; }

float DistSqXY(const qzVec3& a, const qzVec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

qzVec3 Lerp(const qzVec3& a, const qzVec3& b, float t) { return a + (b - a) * t; }

// Calls f for the companions under root in list order and stops when f returns true or kMaxListed
// have been seen. The next sibling is read after f returns, so f must not unlink or delete the
// child; the callers here request a state or read a field.
template <typename F>
void ForEachCompanion(qzEntity* root, F&& f) {
    if (!root) return;
    uint32_t seen = 0;
    for (qzEntity* child = root->GetChildren().GetFirst(); child && seen < FriendlyCompanion::kMaxListed;
         child = child->m_siblingNode.next ? child->m_siblingNode.next->owner : nullptr) {
        if (child->m_objectType != FriendlyCompanion::kObjectType) continue;
        ++seen;
        if (f(static_cast<FriendlyCompanion*>(child))) return;
    }
}

int32_t OwnerIndex(const FriendlyCompanion* companion) {
    return companion->m_pOwner ? companion->m_pOwner->m_playerIndex : -1;
}

// A checkpoint is worth a hop only while its combat block still takes hits; anything else is not judged here.
bool CheckpointTakesHits(const qzEntity* target) {
    if (target->m_objectType != OBJECTTYPE_CHECKPOINT) return true;
    const auto* checkpoint = dynamic_cast<const Checkpoint*>(target);
    return !checkpoint || !checkpoint->m_combat.m_bIgnoreHits;
}
}  // namespace

uint32_t CountFlagBits(uint32_t flags, uint32_t mask) {
    return static_cast<uint32_t>(std::bitset<32>(flags & mask).count());
}

bool FriendlyCompanion::IsSwitchOn() {
    return SessionManager::Exists() && SessionManager::Get()->m_sessionValues[kSwitchValue] != 0;
}

// Takes the player as an argument so that a null owner reads as not idling.
bool Player::IsIdling(const Player* player) { return player && player->m_idleTime > 0.0f; }

FriendlyCompanion::FriendlyCompanion(tqEnv* env, Player* owner, const qzVec3& position, int32_t kind, bool placement)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combat(this), m_pOwner(owner), m_kind(kind),
      m_placement(placement ? 1 : 0) {
    m_objectType = kObjectType;
    AddComponent(&m_stateMachine, false);
    RequestIdle();
    AddComponent(&m_sound, false);

    const KindRow& row = RowOf(kind);
    m_followRateX = row.rateX;
    m_followRateY = row.rateY;
    m_followDistance = row.distance;
    m_followHeight = row.height;
    m_moveTweenX.m_t = 1.0f;
    m_moveTweenY.m_t = 1.0f;

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(kRenderLayer));
    m_pAnim->SetAnb(row.anb);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->SetVisible(true);
    m_pAnim->Play("idle", -1, 1.0f, true);
    AddComponent(m_pAnim, true);
    // This must wait until m_pAnim exists, because this class's SetPosition ends by updating it.
    // With an owner the given position is ignored and the companion is placed beside the owner.
    SetPosition(position.x, position.y, position.z);
    if (kind == kKindPlayer) {
        m_pSweatBubbles = new BubbleEmitter(this);
        m_pSweatBubbles->m_customAnb = "effects/sweat.anb";
        m_pSweatBubbles->m_customSequence = "sweat";
        m_pSweatBubbles->SetEnabled(true);
        AddComponent(m_pSweatBubbles, true);
    }
    if (kind != 0) {
        m_pSilhouette = new SilhouetteComponent();
        m_pSilhouette->m_pEntity = this;
        m_pSilhouette->m_pAnim = m_pAnim;
        AddComponent(m_pSilhouette, true);
    }
    m_combat.Init(env, m_pAnim, 100.0f, 0, 0);
    AddComponent(&m_combat, false);
    // Taken after SetPosition has turned the companion to its owner, so the first update sees no
    // change of side and plays no turn.
    m_lastFacingLeft = IsFacingLeft() ? 1 : 0;
    SweatEmitters::Create(this, m_pSweat, kind == kKindPlayer ? kSweatOffsetPlayerKind : SweatEmitters::kDefaultOffset);
}

FriendlyCompanion::~FriendlyCompanion() {
    qzEntityRef::Set(&m_treasureTarget, nullptr);
    qzEntityRef::Set(&m_digTarget, nullptr);
    qzEntityRef::Set(&m_hopTarget, nullptr);
    qzEntityRef::Set(&m_checkpoint, nullptr);
    qzEntityRef::Set(&m_attentionTarget, nullptr);
    m_sound.StopAll();
}

uint32_t FriendlyCompanion::GetHitResponse(const HitInfo&) {
    // Only the ghost (kind 0) can be struck, and only while it follows.
    return m_kind == 0 && GetState() == kStateFollow ? uint32_t(kHitDamage) : 0u;
}

void FriendlyCompanion::RequestIdle() {
    const int32_t idle = m_kind == 2 ? kStateHover : kStateFollow;
    if (GetState() != idle) m_stateMachine.RequestState(idle);
}

void FriendlyCompanion::SetPosition(float x, float y, float z) {
    if (m_pOwner) PlaceBesideOwner();
    else qzEntity::SetPosition(qzVec3(x, y, z));
    const int32_t state = GetState();
    // An outside move breaks off the current activity, since a running tween would pull the
    // companion back to where it was. Settle returns to the idle state after 0.1 s. State 0,
    // Settle itself and CampFire are left running.
    if (m_stateMachine.m_requestedState != 0 && state != 0 && state != kStateSettle && state != kStateCampFire) {
        m_stateMachine.RequestState(kStateSettle);
    }
    m_pAnim->Update(0.0f);
}

void FriendlyCompanion::PlaceBesideOwner() {
    const qzVec3 at = m_pOwner->GetPosition();
    // Behind the owner's back: an owner at x 10 facing right gets its companion at 7.2, 1.4
    // higher.
    qzEntity::SetPosition(at + qzVec3(m_pOwner->IsFacingLeft() ? 2.8f : -2.8f, 1.4f, 0.0f));
    FaceOwner();
}

void FriendlyCompanion::SetVisible(bool show) {
    m_pAnim->SetVisible(show);
    m_pAnim->Update(0.0f);
    if (!show) SweatEmitters::SetRunning(m_pSweat, false);
}

void FriendlyCompanion::Translate(const qzVec3& offset) {
    m_fromPos = m_fromPos + offset;
    m_toPos = m_toPos + offset;
}

void FriendlyCompanion::DismissAllFor(qzEntity* root, int32_t playerIndex) {
    ForEachCompanion(root, [playerIndex](FriendlyCompanion* companion) {
        // A negative index dismisses companions of any owner, or of none. The puff and the removal
        // happen when the Dismiss state is entered, so the list is not changed during the walk.
        if (playerIndex < 0 || OwnerIndex(companion) == playerIndex) companion->m_stateMachine.RequestState(kStateDismiss);
        return false;
    });
}

int32_t FriendlyCompanion::FindKindFor(qzEntity* root, int32_t playerIndex) {
    int32_t kind = -1;
    ForEachCompanion(root, [playerIndex, &kind](FriendlyCompanion* companion) {
        if (OwnerIndex(companion) != playerIndex) return false;
        kind = companion->m_kind;
        return true;
    });
    return kind;
}

qzVec3 FriendlyCompanion::OffsetToOwner() const {
    // Without an owner the offset is zero, so the distance tests in visiting and digging count the
    // owner as near.
    return m_pOwner ? m_pOwner->GetPosition() - GetPosition() : qzVec3();
}

qzVec3 FriendlyCompanion::DirectionToOwner() const {
    qzVec3 offset = OffsetToOwner();
    offset.z = 0.0f;
    return qzVec3Normalize(offset);
}

float FriendlyCompanion::DistanceSqToOwner() const {
    const qzVec3 d = OffsetToOwner();
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

bool FriendlyCompanion::OwnerDown() const { return m_pOwner && (m_pOwner->IsDead() || m_pOwner->IsPlayingDead()); }

qzVec3 FriendlyCompanion::EffectPoint() const { return GetPosition() + qzVec3(0.0f, kEffectLift, 0.0f); }

void FriendlyCompanion::Puff() {
    AnimEffect* puff = AnimEffect::AnimEffectOfKind(m_env, EffectPoint(), kPuffKind);
    // Parented to the root, so the puff plays on when the companion is hidden or killed.
    qzEntity::AddChild(m_env->GetRootEntity(), puff);
}

void FriendlyCompanion::Show(bool show) { m_pAnim->SetVisible(show); }

void FriendlyCompanion::FaceOwner() {
    if (m_pOwner) FaceTowardX(m_pOwner->GetPosition().x);
}

// Half the owner's body height, or 0 without a body. Subtracting it from the owner's y gives the
// foot level on which the companion stands to perch, land, celebrate or sleep.
float FriendlyCompanion::OwnerHalfHeight() const {
    const qzPhysicsCharacter* body = m_pOwner ? m_pOwner->GetBody() : nullptr;
    return body ? body->GetHalfExtents().y : 0.0f;
}

void FriendlyCompanion::RestartTween(qzTween& tween, uint32_t curve, float duration) {
    tween.Init(curve, duration);
    tween.m_start = 0.0f;
    tween.m_change = 1.0f;
}

void FriendlyCompanion::Update(float dt) {
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    // An owner exempt from the time scale keeps real speed, and the companion has to match: at a
    // scale of 0.5 a dt of 0.01 becomes 0.02. A scale of zero is skipped to avoid dividing by it.
    if (m_pOwner && (m_pOwner->m_flags & kEntityFlag_IgnoreTimeScale) && env && env->m_timeScale != 0.0f) {
        dt /= env->m_timeScale;
    }
    if (m_pSweatBubbles) m_pSweatBubbles->SetEnabled(m_pAnim->m_visible != 0);
    m_reactCooldown -= dt;
    m_scanCooldown -= dt;
    ApplyTransitions();
    qzEntity::Update(dt);
    UpdateTurnAndFlight(dt);
}

void FriendlyCompanion::ApplyTransitions() {
    const int32_t state = GetState();
    // Compares with the state read at the top, so a condition that lasts many steps does not file
    // the same request again once the state has been entered.
    auto request = [this, state](int32_t target) {
        if (state != target) m_stateMachine.RequestState(target);
    };
    if (state != kStateHidden && m_kind == kKindPlayer && m_pOwner) {
        const int32_t ownerState = m_pOwner->GetState();
        const bool near = DistanceSqToOwner() < kOwnerReachSq;
        // The intro applies at any distance, while victory and camp fire need the owner within
        // 22.4 units; a companion farther off keeps doing what it was doing.
        if (m_pOwner->IsInIntroState()) request(kStateIntroWait);
        else if (ownerState == kOwnerVictory && near) request(kStateVictory);
        else if (ownerState == kOwnerCampFire && near) request(kStateCampFire);
        if (m_cheerTimer > 0.0f && !(ownerState >= 22 && ownerState <= 24)) request(kStateCheer);
    }
    if (OwnerDown() || m_frozen) {
        // Freezing hides the companion without a faint, and one already hidden stays so. Otherwise
        // a fallen owner makes it faint once, and UpdateFaint later takes it to Hidden.
        if (m_frozen || state == kStateHidden) {
            request(kStateHidden);
        } else if (state != kStateFaint) {
            m_stateMachine.RequestState(kStateFaint);
            m_reactCooldown = kFaintCooldown;
        }
    }
}

void FriendlyCompanion::UpdateTurnAndFlight(float dt) {
    const bool left = IsFacingLeft();
    // Turning shows in the animation after the facing has changed. A second change in mid-turn
    // reverses the playback from its current frame instead of starting over; sequences other than
    // turn and idle run on undisturbed.
    if (left != (m_lastFacingLeft != 0)) {
        if (m_pAnim->IsSequence("turn")) {
            m_pAnim->m_speed = m_pAnim->m_speed > 0.0f ? -1.0f : 1.0f;
        } else if (m_pAnim->IsSequence("idle")) {
            // Played backwards from its last frame, so the whole turn shows.
            m_pAnim->Play("turn", 1, -1.0f, true);
            const qzAnbSequenceNode* turn = m_pAnim->GetSequence();
            if (turn && turn->m_frameCount > 0) m_pAnim->SetFrame(turn->m_frameCount - 1);
        }
        m_lastFacingLeft = left ? 1 : 0;
    } else if (m_pAnim->IsSequence("turn") && !m_pAnim->IsPlaying()) {
        m_pAnim->Play("idle", -1, 1.0f, true);
    }
    // Half of the acceleration goes in before the move and half after, which is exact for constant
    // acceleration at any step length. With 20 up, -64 and a step of 0.1 s, the velocity is 16.8
    // during the move, which covers 1.68, and 13.6 after it.
    m_velocity = m_velocity + m_accel * (dt / 2.0f);
    qzEntity::SetPosition(GetPosition() + m_velocity * dt);
    m_velocity = m_velocity + m_accel * (dt / 2.0f);
}

// Eases m_followPoint toward a spot beside and above the target. m_side is -1 left of the target
// and 1 right of it. Once the target has faced the companion's side long enough, the companion
// crosses over to the target's back.
void FriendlyCompanion::FollowTarget(qzEntity* target, float offsetX, float offsetY) {
    const float dt = m_stateMachine.m_lastDt;
    const qzVec3 at = target->GetPosition();
    const float goalX = at.x + offsetX;
    m_followPoint.y += dt * m_followRateY * ((m_followHeight + offsetY + at.y) - m_followPoint.y) * 60.0f;

    const bool targetFacesSide = (target->IsFacingLeft() ? -1.0f : 1.0f) == (m_side < 0.0f ? -1.0f : 1.0f);
    bool changed = false;
    if (m_moveTweenX.IsDone() && targetFacesSide) {
        m_sideTimer += dt;
        const bool ownerIdle = target == m_pOwner && m_pOwner->GetState() == kOwnerIdle;
        if (!ownerIdle) {
            const qzPhysicsCharacter* body = m_pOwner ? m_pOwner->GetBody() : nullptr;
            const bool ownerGrounded = body && (body->m_touchingFlags & kTouching_Down);
            // A change of side waits more than 0.2 s when the owner is on the ground or the target
            // is not the owner, and more than 1 s otherwise. Brief turns reset the timer below, so
            // they do not send the companion back and forth. While the owner is in its idle state
            // the timer runs but no crossing starts.
            const bool early = m_sideTimer > kSideWaitOwnerGrounded && (target != m_pOwner || ownerGrounded);
            if (early || m_sideTimer > kSideWaitAny) {
                m_sideTimer = 0.0f;
                RestartTween(m_moveTweenX, kCurveSide, kSideTurnTime);
                FaceTowardX(at.x);
                m_side = IsFacingLeft() ? 1.0f : -1.0f;
                changed = true;
            }
        }
    } else {
        m_sideTimer = 0.0f;
    }
    if (m_moveTweenX.IsDone() && !changed) {
        m_followPoint.x += dt * m_followRateX * ((goalX + m_side * m_followDistance) - m_followPoint.x) * 60.0f;
    } else {
        // During the crossing the goal lies opposite the old m_side: with the target at 10, a
        // distance of 2.8 and m_side -1, it moves from 7.2 to 12.8. The tween serves here as a
        // 0.75 s clock, and m_side is flipped when it is done, so the goal does not jump.
        m_followPoint.x += dt * m_followRateX * ((goalX - m_side * m_followDistance) - m_followPoint.x) * 60.0f;
        m_moveTweenX.Advance(dt);
        if (m_moveTweenX.IsDone()) m_side = -m_side;
    }
    m_followPoint.z = 0.0f;

    qzVec3 placed = m_followPoint;
    const float bob = kBobHeight * std::sin(2.0f * kPi * m_stateMachine.m_timeInState / kBobPeriod);
    // Kind 1 bobs its sprite and leaves the entity where it is; the others bob as a whole. Either
    // way m_followPoint stays free of the bob, which would otherwise add up from step to step. The
    // peak of 0.5 comes 0.75 s into the 3 s period.
    if (m_kind == 1) m_pAnim->StoreOffset(qzVec3(0.0f, bob, kDepth));
    else placed.y += bob;
    if (dt != 0.0f && !(m_perchTimer > 0.0f)) {
        const qzVec3 velocity = (placed - GetPosition()) * (1.0f / dt);
        m_frameDt = dt;
        Move(velocity);
    }
}

void FriendlyCompanion::ScanForTargets() {
    if (m_kind != 2 && m_kind != kKindPlayer) return;
    if (m_scanCooldown > 0.0f) return;
    qzEntity* root = m_env->GetRootEntity();
    const qzVec3 here = GetPosition();
    // The player index spreads companions over different treasures: index 0 takes the first one in
    // range, index 1 the second. With fewer in range the last one found is kept.
    int32_t n = m_pOwner ? m_pOwner->m_playerIndex : 0;
    uint32_t tested = 0;
    for (qzEntity* e = root->GetChildren().GetFirst(); e; e = e->m_siblingNode.next ? e->m_siblingNode.next->owner : nullptr) {
        if (e->m_objectType != OBJECTTYPE_TREASURE_PICKUP) continue;
        if (tested++ >= kTreasureScan) break;
        if (DistSqXY(e->GetPosition(), here) >= kTreasureRangeSq) continue;
        qzEntityRef::Set(&m_treasureTarget, e);
        if (n < 1) break;
        --n;
    }
    // Walks the whole list, so the last dig pile in range wins. The walk also records the
    // checkpoint that StartHopReaction looks at.
    if (m_kind == kKindPlayer && !m_digTarget.Get()) {
        for (qzEntity* e = root->GetChildren().GetFirst(); e; e = e->m_siblingNode.next ? e->m_siblingNode.next->owner : nullptr) {
            if (e->m_objectType == OBJECTTYPE_CHECKPOINT) {
                qzEntityRef::Set(&m_checkpoint, e);
                m_checkpointSeen = 1;
            } else if (e->m_objectType == OBJECTTYPE_DIG_PILE && DistSqXY(e->GetPosition(), here) < kDigRangeSq) {
                qzEntityRef::Set(&m_digTarget, e);
            }
        }
    }
    if ((m_treasureTarget.Get() || m_digTarget.Get()) && GetState() != kStateSeek) m_stateMachine.RequestState(kStateSeek);
}

void FriendlyCompanion::ScanForRivals() {
    if (m_kind != kKindPlayer) return;
    const qzEntity* rivals[] = {MimicPetNPC::s_pInstance, ShieldOstrelBoss::s_pInstance, ShieldOstrelGiga::s_pInstance,
                                TolvinOstrelBoss::s_pInstance};
    const qzVec3 here = GetPosition();
    // There is no early exit: with several rivals within 16 units the last in the array is taken,
    // and with none the earlier attention target stays.
    for (const qzEntity* rival : rivals) {
        if (!rival) continue;
        const qzVec3 d = rival->GetPosition() - here;
        if (d.x * d.x + d.y * d.y + d.z * d.z < kRivalRangeSq) {
            qzEntityRef::Set(&m_attentionTarget, const_cast<qzEntity*>(rival));
        }
    }
}

// Returns true when it has handled the step, which makes the follow case skip hopping and
// following. The timer is set back to 1 s while the owner idles nearby, so the perch outlasts that
// by up to a second.
bool FriendlyCompanion::UpdatePerch(float dt) {
    if (m_attentionTarget.Get()) {
        m_perchTimer = 0.0f;
    } else if (m_pOwner) {
        const qzVec3 d = OffsetToOwner();
        if (std::fabs(d.x) < kPerchRangeX && std::fabs(d.y) < kPerchRangeY && Player::IsIdling(m_pOwner) &&
            m_pOwner->GetState() == kOwnerIdle) {
            if (m_perchTimer <= 0.0f) {
                RestartTween(m_moveTweenX, kCurveSide, kPerchTween);
                m_fromPos = GetPosition();
                m_toPos = m_pOwner->GetPosition() +
                          qzVec3(m_pOwner->ApplyFacing(kPerchFront), -OwnerHalfHeight(), 0.0f);
            }
            m_perchTimer = kPerchTime;
        }
    }
    if (!(m_perchTimer > 0.0f)) {
        m_perchTimer = 0.0f;
        m_pAnim->Play("idle", -1, 1.0f, false);
        m_pAnim->m_speed = 1.0f;
        return false;
    }
    m_moveTweenX.Advance(dt);
    qzEntity::SetPosition(Lerp(m_fromPos, m_toPos, m_moveTweenX.m_value));
    m_perchTimer -= dt;
    const qzAnimComponent* ownerAnim = m_pOwner ? m_pOwner->GetAnim() : nullptr;
    if (m_moveTweenX.m_value < 0.95f) {
        m_pAnim->Play("idle", -1, 2.0f, false);
        m_pAnim->m_speed = 2.0f;
    } else if (ownerAnim && ownerAnim->IsSequence("idleDownArmsCrossed")) {
        m_pAnim->Play("idleArmsCrossed", -1, 1.0f, false);
    } else if (Player::IsIdling(m_pOwner)) {
        m_pAnim->Play("idleStandingDown", -1, 1.0f, false);
        m_perchTimer = kPerchTime;
    } else {
        m_pAnim->Play("idleStanding", -1, 1.0f, false);
    }
    if (m_perchTimer <= 0.0f) {
        m_sideTimer = 0.0f;
        // Following resumes from here. With the old follow point the companion would jump back to
        // where it was before perching.
        m_followPoint = GetPosition();
    }
    return true;
}

// Checked again on each step of the approach and the hop, so a target that dies or stops pressing
// ends the reaction.
bool FriendlyCompanion::HopTargetValid() const {
    const qzEntity* target = m_hopTarget.Get();
    if (!target || target->IsDead()) return false;
    if (target->m_objectType == OBJECTTYPE_CHECKPOINT) return CheckpointTakesHits(target);
    if (const auto* source = dynamic_cast<const ProximitySource*>(target)) return source->GetProximityValue() > 0.0f;
    // A class that reports no value of its own presses for as long as the owner's listener tracks it.
    return m_pOwner && m_pOwner->m_proximity.m_source.Get() == target;
}

qzEntity* FriendlyCompanion::FindPressingEntity() const {
    if (!m_pOwner || !(m_pOwner->m_proximity.m_accumulated < kPressLimit)) return nullptr;
    qzEntity* pusher = m_pOwner->m_proximity.m_source.Get();
    if (!pusher || pusher == this || pusher->IsDead()) return nullptr;
    return DistSqXY(pusher->GetPosition(), GetPosition()) < kHopRangeSq ? pusher : nullptr;
}

void FriendlyCompanion::StartHopReaction() {
    if (m_hopTarget.Get() || m_attentionTarget.Get() || m_reactCooldown > 0.0f) return;
    // A living checkpoint that takes hits within 16 units comes before an entity pressing on the
    // owner.
    qzEntity* target = m_checkpointSeen ? m_checkpoint.Get() : nullptr;
    if (target && (target->IsDead() || !CheckpointTakesHits(target) ||
                   DistSqXY(target->GetPosition(), GetPosition()) >= kHopRangeSq)) {
        target = nullptr;
    }
    if (!target) target = FindPressingEntity();
    if (!target) return;
    qzEntityRef::Set(&m_hopTarget, target);
    // Blocks a new reaction for 15 s; losing the target during the approach or the hop replaces
    // this with 8 s.
    m_reactCooldown = kFaintCooldown;
    m_stateMachine.RequestState(kStateHopApproach);
}

void FriendlyCompanion::OnStateEnter() {
    m_updates = 0;
    const int32_t prev = m_stateMachine.m_prevState;
    switch (GetState()) {
    case kStateDismiss:
        Puff();
        Show(false);
        Kill();
        break;
    case kStateFollow:
        FaceOwner();
        m_pAnim->Play("idle", -1, 1.0f, false);
        // FaceOwner must come first, since the side is read from the facing: looking right means
        // the owner is to the right, so m_side is -1.
        m_side = IsFacingLeft() ? 1.0f : -1.0f;
        m_moveTweenX.m_t = 1.0f;
        m_moveTweenY.m_t = 1.0f;
        m_followPoint = GetPosition();
        m_bobDirX = 0;
        m_bobDirY = 0;
        m_perchTimer = 0.0f;
        break;
    case kStateSettle:
        m_pAnim->Play("idle", -1, 1.0f, false);
        // SetPosition can send a hidden companion here without passing through Hidden's own way
        // out, which would have shown it.
        if (prev == kStateHidden) Show(true);
        break;
    case kStateVisit:
        m_pAnim->Play("excited", -1, 1.0f, false);
        m_fromPos = GetPosition();
        RestartTween(m_moveTweenX, kCurveSettle, 0.1f);
        RestartTween(m_moveTweenY, kCurveSettle, 0.1f);
        // Both ends are equal, so for the first 0.1 s the companion hangs still; when the tweens
        // end, UpdateVisit picks real goals.
        m_toPos = m_fromPos;
        break;
    case kStateFaint: m_pAnim->Play("death", 1, 1.0f, true); break;
    case kStateIntroWait: Show(false); break;
    case kStateIntroJump: {
        m_pAnim->Play("introJumpIn", 1, kIntroSpeed, true);
        qzVec3 landing = GetPosition();
        if (m_pOwner) landing.y = m_pOwner->GetPosition().y - OwnerHalfHeight();
        m_fromPos = m_toPos = landing;
        Show(false);
        const qzGameCamera* camera = m_env->m_camera;
        m_introOffscreen = camera && !camera->IsPointInView(landing, 0.0f) ? 1 : 0;
        if (!m_introOffscreen) PlayIntroSound(kSoundIntroJump, kIntroJumpPitch);
        break;
    }
    case kStateVictory:
    case kStateCampFire: {
        const bool victory = GetState() == kStateVictory;
        RestartTween(m_moveTweenX, victory ? kCurveSide : kCurveSettle, victory ? kVictoryTween : kCampFireTween);
        m_fromPos = GetPosition();
        if (m_pOwner) {
            const float front = m_pOwner->ApplyFacing(victory ? kPerchFront : -kPerchFront);
            m_toPos = m_pOwner->GetPosition() + qzVec3(front, -OwnerHalfHeight(), 0.0f);
        } else {
            m_toPos = m_fromPos;
        }
        m_pAnim->Play("idle", -1, 1.0f, false);
        break;
    }
    case kStateCheer: m_pAnim->Play("celebrate", -1, 1.0f, false); break;
    case kStateDig: StartDigLoops(); break;
    case kStateLift:
        m_stayTimer = qzRandomRange(2.0f, 9.0f);
        m_emoteTimer = qzRandomRange(0.8f, 1.2f);
        m_pAnim->Play("idle", -1, 1.0f, false);
        break;
    case kStateHopApproach:
        m_pAnim->Play("idleStandingFootwork", -1, 1.0f, false);
        if (m_hopTarget.Get()) FaceTowardX(m_hopTarget.Get()->GetPosition().x);
        m_followPoint = GetPosition();
        m_moveTweenX.m_t = 1.0f;
        m_moveTweenY.m_t = 1.0f;
        m_hopDelay = qzRandomRange(5.0f, 10.0f);
        break;
    case kStateHop:
        m_pAnim->Play("downThrust", -1, 1.0f, false);
        if (m_hopTarget.Get()) FaceTowardX(m_hopTarget.Get()->GetPosition().x);
        // A rise of 20 against -64 peaks after 0.3125 s, 3.125 units up. OnStateExit must clear
        // both vectors.
        m_velocity = qzVec3(ApplyFacing(3.4f), kHopRise, 0.0f);
        m_accel = qzVec3(0.0f, kHopGravity, 0.0f);
        m_hopped = 0;
        break;
    case kStateHidden:
        // The visibility has to be read before Show(false), so that only a companion that can be
        // seen leaves a puff.
        if (m_pAnim->m_visible) Puff();
        Show(false);
        SweatEmitters::SetRunning(m_pSweat, false);
        break;
    default: break;
    }
}

void FriendlyCompanion::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    const float t = m_stateMachine.m_timeInState;
    ++m_updates;
    switch (GetState()) {
    case kStateFollow:
        ScanForTargets();
        ScanForRivals();
        // A scan may just have requested Seek; perching or hopping must not compete with that
        // request in the same step.
        if (GetState() != kStateFollow || m_stateMachine.m_requestPending) break;
        if (UpdatePerch(dt)) break;
        StartHopReaction();
        if (m_stateMachine.m_requestPending) break;
        if (qzEntity* target = m_attentionTarget.Get() ? m_attentionTarget.Get() : m_pOwner) {
            FollowTarget(target, 0.0f, 0.0f);
            FaceTowardX(target->GetPosition().x);
        }
        break;
    case kStateSettle:
        if (t > 0.1f) RequestIdle();
        break;
    case kStateSeek: UpdateSeek(); break;
    case kStateVisit: UpdateVisit(dt); break;
    case kStateFaint: UpdateFaint(); break;
    case kStateIntroWait:
        Show(false);
        if (m_pOwner && !m_pOwner->IsInIntroState()) {
            qzEntity::SetPosition(m_pOwner->GetPosition() + m_pOwner->FacingVector(-2.8f, 1.4f));
            FaceOwner();
            m_stateMachine.RequestState(kStateIntroJump);
        }
        break;
    case kStateIntroJump: UpdateIntroJump(); break;
    case kStateVictory:
        UpdateTweenMove(dt, "celebrate");
        if (!m_pOwner || !m_pOwner->IsCelebrating()) RequestIdle();
        break;
    case kStateCheer:
        m_cheerTimer -= dt;
        if (m_cheerTimer <= 0.0f) {
            m_cheerTimer = 0.0f;
            RequestIdle();
        }
        break;
    case kStateDig: UpdateDig(dt); break;
    case kStateLift: UpdateLift(dt); break;
    case kStateCampFire:
        UpdateTweenMove(dt, "sleep");
        if (!m_pOwner || m_pOwner->GetState() != kOwnerCampFire) RequestIdle();
        break;
    case kStateHopApproach: {
        if (!HopTargetValid()) {
            qzEntityRef::Set(&m_hopTarget, nullptr);
            m_reactCooldown = kHopCooldown;
            RequestIdle();
            break;
        }
        qzEntity* target = m_hopTarget.Get();
        const float lift = target->m_objectType == OBJECTTYPE_CHECKPOINT ? kHopCheckpointLift : 0.0f;
        const qzVec3 goal = target->GetPosition() + qzVec3(0.0f, lift, 0.0f);
        const float distSq = DistSqXY(goal, GetPosition());
        if (distSq < kHopRangeSq) {
            m_pAnim->Play("idleStandingFootwork", -1, 1.0f, false);
            m_hopDelay -= dt;
        } else {
            m_pAnim->Play("idle", -1, 1.0f, false);
        }
        FollowTarget(target, 0.0f, lift);
        FaceTowardX(target->GetPosition().x);
        // The hop needs both the elapsed wait and a distance under 4.8 units, measured for a
        // checkpoint to a point 4 units above it.
        if (m_hopDelay <= 0.0f && distSq < kHopStartSq) m_stateMachine.RequestState(kStateHop);
        break;
    }
    case kStateHop: UpdateHop(); break;
    case kStateHidden:
        Show(false);
        // Moved to the owner first, so the puff appears at the new place. This is also the way
        // back after a faint that lasted long enough to hide.
        if (m_pOwner && !OwnerDown() && !m_frozen) {
            qzEntity::SetPosition(m_pOwner->GetPosition() + m_pOwner->FacingVector(-2.8f, 1.4f));
            FaceOwner();
            Puff();
            Show(true);
            RequestIdle();
        }
        break;
    default: break;
    }
}

void FriendlyCompanion::OnStateExit() {
    const int32_t left = m_stateMachine.m_prevState;
    const int32_t entered = GetState();
    if (left == kStateFaint && entered != kStateFaint) SweatEmitters::SetRunning(m_pSweat, false);
    // IntroJump shows the companion itself, a few steps in; any other way out of the wait has to
    // do it here.
    if (left == kStateIntroWait && entered != kStateIntroJump) Show(true);
    if (left == kStateHop) {
        // UpdateTurnAndFlight integrates these in every state, so leftovers would make the
        // companion drift on after the hop.
        m_accel = qzVec3();
        m_velocity = qzVec3();
    }
}

void FriendlyCompanion::UpdateTweenMove(float dt, const char* doneSequence) {
    m_moveTweenX.Advance(dt);
    qzEntity::SetPosition(Lerp(m_fromPos, m_toPos, m_moveTweenX.m_value));
    if (m_moveTweenX.IsDone()) m_pAnim->Play(doneSequence, -1, 1.0f, false);
}

void FriendlyCompanion::UpdateSeek() {
    qzEntity* treasure = m_treasureTarget.Get();
    qzEntity* dig = treasure ? nullptr : m_digTarget.Get();
    if (!treasure && !dig) {
        RequestIdle();
        return;
    }
    qzVec3 point = treasure ? treasure->GetPosition() : dig->GetPosition() - qzVec3(0.0f, kDigLower, 0.0f);
    FaceTowardX(point.x);
    const qzVec3 here = GetPosition();
    m_frameDt = m_stateMachine.m_lastDt;
    // The speed shrinks with the gap, for treasure 30 units/s at 10 units and 3 at 1, so the point
    // itself is only neared and arrival is a radius of 3.2 units, or 1.12 for a pile.
    Move((point - here) * (treasure ? kSeekRate : kSeekRateDig));
    const float arrive = treasure ? kTreasureArrive : kDigArrive;
    if (DistSqXY(point, GetPosition()) < arrive * arrive) {
        m_stateMachine.RequestState(treasure ? kStateVisit : kStateDig);
    }
}

void FriendlyCompanion::UpdateVisit(float dt) {
    qzEntity* treasure = m_treasureTarget.Get();
    if (!treasure) {
        RequestIdle();
        return;
    }
    const qzVec3 at = treasure->GetPosition();
    // Each axis runs its own tween with its own random length of 0.2 to 0.4 s, from one side of
    // the treasure to 0.4 units on the other, so the two drift out of step.
    qzTween* tweens[2] = {&m_moveTweenX, &m_moveTweenY};
    uint8_t* dirs[2] = {&m_bobDirX, &m_bobDirY};
    qzVec3 pos = GetPosition();
    for (int axis = 0; axis < 2; ++axis) {
        qzTween& tween = *tweens[axis];
        tween.Advance(dt);
        float& from = axis == 0 ? m_fromPos.x : m_fromPos.y;
        float& to = axis == 0 ? m_toPos.x : m_toPos.y;
        float& p = axis == 0 ? pos.x : pos.y;
        p = from + (to - from) * tween.m_value;
        if (tween.IsDone()) {
            *dirs[axis] ^= 1;
            from = p;
            to = (axis == 0 ? at.x : at.y) + (*dirs[axis] ? kVisitSpread : -kVisitSpread);
            RestartTween(tween, qzTween::kLinear, qzRandomRange(0.1f, 0.2f) * 2.0f);
        }
    }
    qzEntity::SetPosition(pos);
    // A count of 2 gives a visit of 5 s that leaves a count of 1 and drops the target. The next
    // lasts 1.5 s, reaches 0, draws a new count and goes on to Lift with the treasure kept.
    // Straying more than 14.4 units from the owner ends a visit early with the same bookkeeping.
    const float limit = m_visitCount <= 1 ? kVisitShort : kVisitLong;
    if (m_stateMachine.m_timeInState <= limit && DistanceSqToOwner() <= kVisitLeaveSq) return;
    --m_visitCount;
    if (m_visitCount <= 0) {
        m_visitCount = 1 + int32_t(qzRandomInt() % 2);
        m_stateMachine.RequestState(kStateLift);
        return;
    }
    qzEntityRef::Set(&m_treasureTarget, nullptr);
    RequestIdle();
    m_scanCooldown = kScanPauseTreasure;
}

void FriendlyCompanion::UpdateFaint() {
    if (m_pAnim->GetFrameIndex() < kFaintSinkFrame && m_pAnim->IsSequence("death")) {
        m_frameDt = m_stateMachine.m_lastDt;
        Move(qzVec3(0.0f, -1.0f, 0.0f));
    } else {
        // Lying down, it sweats in front of itself.
        const float x = ApplyFacing(kFaintSweatX);
        SweatEmitters::Place(m_pSweat, qzVec3(x + kFaintSweatSpread, kFaintSweatY, kFaintSweatZ),
                             qzVec3(x - kFaintSweatSpread, kFaintSweatY, kFaintSweatZ));
        SweatEmitters::SetRunning(m_pSweat, m_pAnim->m_visible != 0);
    }
    // Hiding needs both the finished animation and 5 s; until then an owner back on its feet ends
    // the faint at once, with 2 to 10 s before the next reaction in place of 15.
    if (!m_pAnim->IsPlaying() && m_stateMachine.m_timeInState > kFaintHide) {
        m_stateMachine.RequestState(kStateHidden);
    } else if (!OwnerDown()) {
        m_reactCooldown = qzRandomRange(2.0f, 10.0f);
        RequestIdle();
    }
}

void FriendlyCompanion::UpdateIntroJump() {
    const qzGameCamera* camera = m_env->m_camera;
    qzVec3 start = m_toPos;
    if (camera) {
        // The start is taken from the current view on each step, 5 units outside the edge behind
        // the companion, so it stays outside when the camera moves. Without a camera it equals the
        // landing point and the jump goes straight up and down.
        const qzBox view = camera->GetViewRect();
        start.x = IsFacingRight() ? view.GetMin().x - kIntroEdge : view.GetMax().x + kIntroEdge;
    }
    const float t = m_stateMachine.m_timeInState;
    // Progress is scaled by the animation speed: 0.4 s gives 0.575, and the way is done after
    // about 0.7 s. The arc adds 4 units at the halfway point and nothing at the ends.
    float p = t * kIntroSpeed / kIntroTime;
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    qzVec3 pos = Lerp(start, m_toPos, p);
    pos.y += std::fabs(kIntroArc * std::sin(p * kPi));
    qzEntity::SetPosition(pos);
    if (m_stateMachine.HasStateTimeCrossed(kIntroLandSound) && !m_introOffscreen) {
        PlayIntroSound(kSoundIntroLand, kIntroLandPitch);
    }
    if (m_updates >= 3) Show(true);
    if (!m_pAnim->IsPlaying()) RequestIdle();
}

void FriendlyCompanion::PlayIntroSound(int32_t eventId, float pitch) {
    if (qzSoundManager::Get().GetSceneCount() == 0) return;
    qzSoundEventHandle sound = m_sound.Play(0, eventId);
    if (!sound) return;
    sound->SetVolume(kIntroSoundVolume);
    sound->SetPitch(pitch);
}

void FriendlyCompanion::StartDigLoops() {
    const int32_t loops = int32_t(qzRandomInt() % 5) + 5;
    const float speed = qzRandomRange(0.7f, 1.0f);
    m_pAnim->Play("digSlash", loops, speed, true);
}

void FriendlyCompanion::UpdateDig(float dt) {
    qzEntity* pile = m_digTarget.Get();
    // The 12 s cover the state as a whole, digging and resting alike. An owner more than 17.6
    // units away also ends it.
    if (!pile || m_stateMachine.m_timeInState > kDigTimeLimit || DistanceSqToOwner() > kDigLeaveSq) {
        qzEntityRef::Set(&m_digTarget, nullptr);
        RequestIdle();
        m_scanCooldown = kScanPauseDig;
        return;
    }
    // Digging and lifting alternate: when the loops run out it lifts for 4 s, then StartDigLoops
    // begins a new bout.
    if (m_pAnim->IsSequence("digSlash") && !m_pAnim->IsPlaying()) {
        m_stayTimer = 0.0f;
        m_pAnim->Play("lift", -1, 0.5f, true);
    }
    m_frameDt = dt;
    if (m_pAnim->IsSequence("lift")) {
        m_stayTimer += dt;
        Move(qzVec3(0.0f, std::sin(4.0f * m_localTime), 0.0f));
        if (m_stayTimer > kDigLiftTime) StartDigLoops();
    } else if (m_pAnim->IsSequence("digSlash") && m_pAnim->GetFrameIndex() == 2) {
        Debris::SpawnDirtClump(m_env, GetPosition(), IsFacingLeft() ? -1.0f : 1.0f, 8.0f, 14.0f);
        const qzVec3 d = pile->GetPosition() - GetPosition();
        // Up to 0.1 above the pile, or level with it, the height is left alone. Otherwise the gap
        // closes at 1.8 times its size per second: 0.5 above gives -0.9 units/s.
        if (!(d.y >= -0.1f && d.y < 0.0f) && d.y != 0.0f) Move(qzVec3(0.0f, d.y * kSeekRateDig, d.z * kSeekRateDig));
    }
}

void FriendlyCompanion::UpdateLift(float dt) {
    qzEntity* treasure = m_treasureTarget.Get();
    if (!treasure) {
        RequestIdle();
        return;
    }
    const qzVec3 goal = treasure->GetPosition() - qzVec3(0.0f, 0.1f, 0.0f);
    const qzVec3 d = goal - GetPosition();
    m_frameDt = dt;
    // Holds just under the treasure; the dead zone of 0.15 by 0.1 units keeps it from correcting
    // without end. An idle companion inside the zone starts to lift.
    if (std::fabs(d.y) > 0.1f || std::fabs(d.x) > 0.15f) {
        Move(d * kLiftRate);
    } else if (m_pAnim->IsSequence("idle")) {
        m_pAnim->Play("lift", -1, 1.0f, true);
    }
    m_emoteTimer -= dt;
    if (m_emoteTimer <= 0.0f) {
        m_emoteTimer = qzRandomRange(0.8f, 2.0f);
        m_pAnim->Play(m_pAnim->IsSequence("lift") ? "lift2" : "lift", -1, 1.0f, true);
    }
    m_stayTimer -= dt;
    if (m_stayTimer <= 0.0f) {
        qzEntityRef::Set(&m_treasureTarget, nullptr);
        RequestIdle();
        m_scanCooldown = kScanPauseTreasure;
    }
}

void FriendlyCompanion::UpdateHop() {
    if (!HopTargetValid()) {
        qzEntityRef::Set(&m_hopTarget, nullptr);
        m_reactCooldown = kHopCooldown;
        RequestIdle();
        return;
    }
    const qzEntity* target = m_hopTarget.Get();
    const float lift = target->m_objectType == OBJECTTYPE_CHECKPOINT ? kHopCheckpointLift : 0.0f;
    const qzVec3 goal = target->GetPosition() + qzVec3(0.0f, lift, 0.0f);
    const qzVec3 here = GetPosition();
    if (!m_hopped) {
        // Within 0.8 units sideways it moves straight up and down; otherwise it travels at 4.5
        // units/s the way it has faced since the hop began.
        m_velocity.x = std::fabs(goal.x - here.x) < 0.8f ? 0.0f : ApplyFacing(4.5f);
        // Falling while below the goal's height triggers the bounce, with no contact test: it goes
        // up at 20 again, once per hop.
        if (here.y < goal.y && m_velocity.y < 0.0f) {
            m_velocity = qzVec3(ApplyFacing(2.0f), kHopRise, 0.0f);
            m_hopped = 1;
        }
    } else if (m_velocity.y < -5.0f) {
        // After the bounce it takes 25 / 64, about 0.39 s, to go from 20 to below -5; then the
        // approach starts again with a new wait.
        m_stateMachine.RequestState(kStateHopApproach);
    }
}
