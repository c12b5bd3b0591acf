/*
 * Runs one thrown anchor as a physics body with a head sprite and a trail of links, driven by its
 * state machine. Each update refreshes the remembered owner position, from which Root() places the
 * near end of the chain; the links and the end of the trip are measured against that root. Flight
 * ends in the hooked state, which waits until StartPull or Retract is called from outside. While
 * pulling the anchor stays put and the root comes to it; while returning it travels back to the
 * root. Both end in the done state, where the sprites are hidden.
 */
#include "battle/btTreasureOstrelAnchor.h"

#include <cmath>

#include "battle/btTreasureOstrel.h"
#include "combat/HitSpark.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "objects/SilhouetteComponent.h"
#include "save/BodySwap.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzPhysicsWorld.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kTreasureAnchorBankRow = 62;  // the treasure boss's bank row of the body-swap table
constexpr uint32_t kTreasureAnchorPass = 3;
constexpr int32_t kTreasureHookSpark = 7;
constexpr int32_t kTreasureKindPassThrough[] = {28, 2, 7};
constexpr int32_t kTreasureKindBlock = 4;

// Battle mode takes the fighter's bank regardless of the swap table. In other modes the table's
// path is used, and a null path falls back to the enemy bank. This choice covers the head alone:
// the constructor loads the links from kBattleBank in every mode.
const char* TreasureAnchorBank(qzEnv* env) {
    if (static_cast<tqEnv*>(env)->m_mode == kGameStateMode_Battle) return btTreasureOstrelAnchor::kBattleBank;
    const char* bank = BodySwap::GetAnimBankPath(0, kTreasureAnchorBankRow);
    return bank ? bank : btTreasureOstrelAnchor::kEnemyBank;
}
}  // namespace

btTreasureOstrelAnchor::btTreasureOstrelAnchor(qzEnv* env, qzEntity* owner, const qzVec3& rootOffset,
                                               const qzVec3& direction, qzTexture* palette)
    : qzEntity(env, nullptr), m_rootOffset(rootOffset), m_direction(direction), m_stateMachine(this), m_core(this) {
    qzEntityRef::Set(&m_owner, owner);
    // Must be set before Root() is called below, since Root() reads this copy and not the owner.
    // Without an owner the chain is rooted at m_rootOffset from the origin.
    m_lastOwnerPosition = owner ? owner->GetPosition() : qzVec3();
    m_cullMode = 0;
    const float ownerScale = owner ? owner->m_transform.m_scale.x : 1.0f;
    // 1. The start point.
    const qzVec3 root = Root();
    // With the root at (10, 5), a shot to the right starts at (13, 4), one up at (10, 7.8) and one
    // down at (10, 2.2).
    qzVec3 start = IsHorizontal() ? root + qzVec3(kStartAhead * direction.x, -kStartDrop, 0.0f)
                                  : root + qzVec3(0.0f, kStartUp * direction.y, 0.0f);
    // Wrapped before the body is made, so the body, the entity and the overlap test at the end all
    // use the same point.
    ScreenWrapArea::WrapPoint(start, start);
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, start, qzVec3(1.0f, 1.0f, 1.0f), nullptr, 0.0f, 0,
                                              false);
    m_pBody->m_pOwnerEntity = this;
    m_pBody->SetFilter(0, kBodyMask);
    AttachPhysics(m_pBody);
    SetPosition(start);

    // 3. Head and chain.
    const char* bank = TreasureAnchorBank(env);
    // Head and links may come from different banks, so each is checked by itself; a bank that is
    // not in the data leaves its sprites without an animation.
    const bool banked = qzFileReader::IsInData(bank);
    const bool chainBanked = qzFileReader::IsInData(kBattleBank);
    float angle = 0.0f;
    // A quarter turn for vertical shots, with the sign swapped when the owner's x scale is
    // negative: up gives +pi/2 at scale 1 and -pi/2 at scale -1. Horizontal shots keep 0.
    if (direction.y > 0.0f) angle = ownerScale >= 0.0f ? kPi / 2.0f : -kPi / 2.0f;
    else if (direction.y < 0.0f) angle = ownerScale < 0.0f ? kPi / 2.0f : -kPi / 2.0f;
    m_pHead = new qzAnimComponent(qzRenderPass::Get(kTreasureAnchorPass));
    if (banked) {
        m_pHead->SetAnb(bank, palette);
        m_pHead->Play("anchor", -1, 1.0f);
    }
    m_pHead->m_localOffset = qzVec3(-kHeadBack * direction.x, -kHeadBack * direction.y, kHeadDepth);
    m_pHead->m_rotation = angle;
    m_pHead->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pHead, true);
    for (int32_t i = 0; i < kSegmentCount; ++i) {
        auto* segment = new qzAnimComponent(qzRenderPass::Get(kTreasureAnchorPass));
        if (chainBanked) {
            segment->SetAnb(kBattleBank, palette);
            segment->Play("chain", -1, 1.0f);
        }
        // Links trail away from the head at fixed offsets and never move relative to the body. For
        // an upward shot link 0 sits 4.4 below the body and link 35 sits 60.4 below. For a
        // horizontal shot they begin at 3.2, on the side given by the owner's scale, not by the
        // direction.
        const float step = kChainStep * float(i);
        qzVec3 offset;
        if (direction.y > 0.0f) offset = qzVec3(0.0f, -kChainStart - step, kChainDepth);
        else if (direction.y < 0.0f) offset = qzVec3(0.0f, kChainStart + step, kChainDepth);
        else offset = qzVec3((ownerScale > 0.0f ? -1.0f : 1.0f) * (kChainStartSide + step), 0.0f, kChainDepth);
        segment->m_localOffset = offset;
        segment->m_rotation = angle;
        segment->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        // Hidden until UpdateChain finds the link far enough out from the root.
        segment->SetVisible(false);
        AddComponent(segment, true);
        m_segments[i] = segment;
    }
    if (ownerScale < 0.0f) FaceLeft();
    m_pSilhouette = new SilhouetteComponent();
    m_pSilhouette->m_pEntity = this;
    m_pSilhouette->m_pAnim = m_pHead;
    AddComponent(m_pSilhouette, true);

    // 2. The combat core.
    m_core.Init(env, m_pHead, 1.0f, 0, 4);
    m_core.m_pHitSource = this;
    m_core.SetAttack(btTreasureOstrel::kHits[btTreasureOstrel::kHitAnchor]);
    m_core.m_bAttackLanded = 0;
    m_core.SetAttackActive(true);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_core, false);

    // 4. Started inside something, it hooks at once.
    qzBox box;
    box.Set(start, 1.0f, 1.0f, 1.0f);
    const uint32_t mask = direction.y < 0.0f ? kStartMaskDown : kStartMask;
    // The first state depends on this test, so a shot fired against a surface skips the flight.
    // The mask for downward shots has one more bit, 0x2, than the one for the other directions.
    m_stateMachine.RequestState(env->m_physicsWorld->TestAABB(box, mask) ? kStateHooked : kStateFlying);
    // 5.
    SetEntityTreeActive(this, false);
}

btTreasureOstrelAnchor::~btTreasureOstrelAnchor() {
    // These three are members held by value and are destroyed before the base destructor runs, so
    // they must leave the component list here.
    RemoveComponent(&m_core);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

qzVec3 btTreasureOstrelAnchor::Root() const { return m_lastOwnerPosition + m_rootOffset; }

// Projects the point onto the shot direction, so one test serves all four directions. With the
// root at x 10, a shot to the right and margin -0.2, x 9.7 gives -0.3 and is back, while 9.9 gives
// -0.1 and is not.
bool btTreasureOstrelAnchor::IsBackAtRoot(const qzVec3& point, float margin) const {
    const qzVec3 d = point - Root();
    return d.x * m_direction.x + d.y * m_direction.y < margin;
}

qzVec3 btTreasureOstrelAnchor::SegmentPosition(int32_t i) const {
    const qzVec3& offset = m_segments[i]->m_localOffset;
    return GetPosition() + qzVec3(offset.x, offset.y, 0.0f);
}

// The speed argument is ignored; Travel uses m_speed. A call while already returning makes no
// second request.
void btTreasureOstrelAnchor::Retract(float) {
    if (GetState() != kStateReturning) m_stateMachine.RequestState(kStateReturning);
}

// Kinds 28, 2 and 7 answer 0, kind 4 answers 0x41, and the rest answer 1. The strong answer
// therefore includes the ordinary bit and adds 0x40.
uint32_t btTreasureOstrelAnchor::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    for (const int32_t passes : kTreasureKindPassThrough) {
        if (kind == passes) return 0;
    }
    return kind == kTreasureKindBlock ? kTakesHit : 1u;
}

// Reacts only to struck players. Setting m_landed makes IsFrozen() hold the anchor while the
// core's stun time runs; the first Travel afterwards clears it, so a later stun without a new
// player hit does not stop the movement.
void btTreasureOstrelAnchor::OnAttackLanded(CombatCore* victim, uint32_t) {
    const auto* struck = victim ? dynamic_cast<const qzEntity*>(victim->GetOwner()) : nullptr;
    if (!struck || struck->m_objectType != OBJECTTYPE_PLAYER) return;
    if (m_core.m_bHitStopStarted && m_core.m_hitStopKind != 1) return;
    const float time = btTreasureOstrel::kHits[btTreasureOstrel::kHitAnchor].stunTime;
    m_core.StartHitStop(1, m_pHead, time);
    m_landed = 1;
}

void btTreasureOstrelAnchor::Update(float dt) {
    // The last position is kept once the owner is gone, so Root() stays usable and a returning
    // anchor can still finish. It is refreshed before the base update so that what runs there sees
    // this frame's root.
    if (const qzEntity* owner = m_owner.Get()) m_lastOwnerPosition = owner->GetPosition();
    qzEntity::Update(dt);
}

void btTreasureOstrelAnchor::UpdateChain() {
    const bool dark = m_pSilhouette && m_pSilhouette->m_bBlack;
    const bool done = GetState() == kStateDone;
    for (int32_t i = 0; i < kSegmentCount; ++i) {
        // A link shows unless it lies more than 2.4 behind the root. With the body 3 ahead of the
        // root in a rightward shot, links 0 and 1 are at -0.2 and -1.8 and show, while link 2 at
        // -3.4 stays hidden. One more appears for each 1.6 flown, and they vanish the same way on
        // the return.
        const bool shown = !done && !IsBackAtRoot(SegmentPosition(i), -kChainHideBehind);
        if (bool(m_segments[i]->m_visible) != shown) m_segments[i]->SetVisible(shown);
        SilhouetteComponent::Paint(m_segments[i], dark ? SilhouetteComponent::kDark : SilhouetteComponent::kNormal);
    }
}

// Sign 1 flies out and -1 comes back. With m_aimHits set, the knock direction turns with the trip:
// a rightward shot hits with (0.25, 1) going out and (-0.25, -1) coming back.
void btTreasureOstrelAnchor::Travel(float sign) {
    m_landed = 0;
    m_pBody->m_pendingMove += m_direction * (sign * m_speed);
    if (m_aimHits && m_core.m_pAttackShape) {
        const float y = IsHorizontal() ? 1.0f : 1.5f * m_direction.y;
        m_core.m_pAttackShape->m_hitInfo.desc.direction = qzVec3(sign * 0.25f * m_direction.x, sign * y, 0.0f);
    }
}

void btTreasureOstrelAnchor::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: m_sound.Play(0, kSoundFly); break;
        case kStateHooked: {
            // Clears the body's collision mask. The pulling and returning states do it again
            // because Retract can be called in flight, without passing through this state.
            m_pBody->SetFilter(0, 0);
            m_sound.Play(0, kSoundHookA);
            m_sound.Play(0, kSoundHookB);
            if (m_hookShake && m_env->m_camera) m_env->m_camera->AddShake(kHookShake, kHookShakeTime);
            qzVec3 at = GetPosition();
            float facing = m_direction.x < 0.0f ? -1.0f : 1.0f;
            float rotation = 0.0f;
            if (m_direction.y > 0.0f) {
                at += qzVec3(0.0f, 0.8f, 0.0f);
                facing = 1.0f;
                rotation = kPi;
            } else if (m_direction.y < 0.0f) {
                at += qzVec3(0.0f, -0.9f, 0.0f);
                facing = 1.0f;
            } else {
                at += FacingVector(0.8f, 0.0f);
            }
            auto* spark = new HitSpark(m_env, at, facing, kTreasureHookSpark, 0.0f);
            spark->m_transform.m_rotation = rotation;
            qzEntity::AddChild(m_env->GetRootEntity(), spark);
            SetEntityTreeActive(spark, false);
            break;
        }
        case kStatePulling:
        case kStateReturning:
            m_sound.Play(0, kSoundReel);
            m_pBody->SetFilter(0, 0);
            // Remembers the head's resting offset. The shake adds random values to this copy, not
            // to the current offset, so they do not build up, and the head is put back on it
            // afterwards.
            m_travel = m_pHead->m_localOffset;
            break;
        case kStateDone:
            m_pHead->SetVisible(false);
            for (qzAnimComponent* segment : m_segments) segment->SetVisible(false);
            break;
        default: break;
    }
}

void btTreasureOstrelAnchor::OnStateUpdate() {
    if (m_pSilhouette) m_pSilhouette->Update(m_stateMachine.m_lastDt);
    UpdateChain();
    const float t = GetStateTime();
    switch (GetState()) {
        case kStateFlying: {
            if (!IsFrozen()) Travel(1.0f);
            bool hook;
            // Only contact on the side it flies toward counts, and the category must match too. A
            // horizontal shot brushing the floor therefore flies on.
            if (IsHorizontal()) {
                const uint32_t touched =
                    m_direction.x > 0.0f ? m_pBody->m_touchedCategoriesRight : m_pBody->m_touchedCategoriesLeft;
                hook = m_pBody->IsTouchingX(m_direction.x) && (touched & kHookCategories);
            } else {
                const uint32_t touched =
                    m_direction.y > 0.0f ? m_pBody->m_touchedCategoriesUp : m_pBody->m_touchedCategoriesDown;
                hook = m_pBody->IsTouchingY(m_direction.y) && (touched & kHookCategories);
            }
            const qzGameCamera* camera = m_env->m_camera;
            // Leaving the view counts as a hook, but not in the first 1/30 second. The side and
            // top tests look 2 units ahead along the shot, and the top test adds 2 more upward;
            // the bottom test starts from the body itself, lifted by 0.8.
            if (!hook && camera && t > kViewAfter) {
                const qzVec3 at = GetPosition();
                const qzVec3 ahead = at + m_direction * kViewAhead;
                hook = camera->IsRightOfView(ahead, kViewMargin, 1.0f) || camera->IsLeftOfView(ahead, kViewMargin, 1.0f) ||
                       camera->IsBelowView(at + qzVec3(0.0f, kBelowLift, 0.0f), kViewMargin, 1.0f) ||
                       camera->IsAboveView(ahead + qzVec3(0.0f, kViewAhead, 0.0f), kViewMargin, 1.0f);
            }
            if (hook) m_stateMachine.RequestState(kStateHooked);
            break;
        }
        case kStatePulling:
            if (IsBackAtRoot(GetPosition(), kBackMargin)) m_stateMachine.RequestState(kStateDone);
            break;
        case kStateReturning:
            // The head rattles for 0.1333 seconds before the body starts back. The root test below
            // runs during the shake as well, so an anchor already behind the root ends without
            // moving.
            if (t < kShakeTime) {
                m_pHead->m_localOffset = m_travel + qzVec3(qzRandomRange(-kShakeSpread, kShakeSpread),
                                                           qzRandomRange(-kShakeSpread, kShakeSpread), 0.0f);
            } else {
                m_pHead->m_localOffset = m_travel;
                if (!IsFrozen()) Travel(-1.0f);
            }
            if (IsBackAtRoot(GetPosition(), kBackMargin)) m_stateMachine.RequestState(kStateDone);
            break;
        default: break;
    }
}
