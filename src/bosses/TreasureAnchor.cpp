/*
 * Moves an anchor as a displacement from a chain base that follows its owner. Update first places
 * the anchor and its links through UpdatePlacement, then runs the base update; OnStateUpdate grows
 * the displacement while flying and shrinks it while retracting. Pulling turns this round: the
 * anchor is left where it is and the displacement is measured from it as the base moves closer.
 * Retracting and pulling both end in kStateDone, once the displacement has gone 2 units past the
 * base on the far side.
 */
#include "bosses/TreasureAnchor.h"

#include <cmath>

#include "bosses/CoinWave.h"
#include "objects/EntityTreeActive.h"
#include "objects/ScreenWrapArea.h"
#include "save/BodySwap.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzMath.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

const HitDesc TreasureAnchor::kAnchorHit = HitRow(2.0f, 30.0f, 0.5f, 0.5f, 0, 1, 1.0f, 1.0f, 0x1000);

TreasureAnchor::TreasureAnchor(qzEnv* env, qzEntity* owner, const qzVec3& offset, const qzVec3& direction)
    : qzEntity(env, nullptr), m_stateMachine(this), m_combatCore(this), m_offset(offset), m_direction(direction) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_soundEmitter, false);
    qzEntityRef::Set(&m_owner, owner);
    if (owner) {
        m_lastOwnerPosition = owner->GetPosition();
        m_lastOwnerFacing = owner->m_transform.m_scale.x;
    }
    m_cullMode = 2;
    const bool ownerRight = m_lastOwnerFacing >= 0.0f;

    // The owner's left facing mirrors the sprite, so the quarter turn changes sign with it: up is
    // +90 degrees facing right and -90 facing left.
    float angle = 0.0f;
    if (direction.y > 0.0f) angle = ownerRight ? kPi / 2.0f : -kPi / 2.0f;
    else if (direction.y < 0.0f) angle = ownerRight ? -kPi / 2.0f : kPi / 2.0f;

    const char* bank = BodySwap::GetAnimBankPath(0, kBankRow);
    const bool banked = bank && qzFileReader::IsInData(bank);
    if (!banked) qzLog("TreasureAnchor: the boss's bank is not in the data; the anchor has no look\n");
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (banked) {
        m_pAnim->SetAnb(bank);
        m_pAnim->Play("anchor", -1, 1.0f, true);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, 3.0f);
    m_pAnim->m_rotation = angle;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    qzVec3 rect = m_pAnim->GetPropertyRectSize("world_collision");
    // A bank without the rectangle still gives the anchor a body to hook with.
    if (rect.x <= 0.0f || rect.y <= 0.0f) rect = qzVec3(0.8f, 0.8f, 1.0f);
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, rect, m_lastOwnerPosition, this, 0.0f, 0, false);
    m_pBody->SetFilter(0, kHookMask);
    AttachPhysics(m_pBody);
    SetPosition(m_lastOwnerPosition);

    m_combatCore.m_pHitSource = this;
    m_combatCore.Init(env, m_pAnim, 1.0f, 4, 5);
    m_combatCore.SetAttack(kAnchorHit);
    m_combatCore.m_bAttackLanded = 0;
    m_combatCore.SetAttackActive(true);
    AddComponent(&m_combatCore, false);

    for (int32_t i = 0; i < kChainLinkCount; ++i) {
        auto* link = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        if (banked) {
            link->SetAnb(bank);
            link->Play("chain", -1, 1.0f);
        }
        // The link with i = 2 sits 4.8 from the anchor on a vertical chain but 3.2 on a horizontal
        // one, where the first link starts at the anchor itself.
        const float step = kChainLinkSpacing * float(i + 1);
        if (direction.y > 0.0f) link->m_localOffset = qzVec3(0.0f, -step, 3.1f);
        else if (direction.y < 0.0f) link->m_localOffset = qzVec3(0.0f, step, 3.1f);
        else link->m_localOffset = qzVec3((ownerRight ? -1.0f : 1.0f) * kChainLinkSpacing * float(i), 0.0f, 3.1f);
        link->m_rotation = angle;
        link->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        link->SetVisible(false);
        AddComponent(link, true);
        m_chainLinks[i] = link;
    }

    // The sign of the given x offset is ignored and set from the owner's facing, so -1.5 becomes
    // 1.5 for an owner facing right.
    m_offset.x = std::fabs(m_offset.x);
    if (!ownerRight) {
        m_offset.x = -m_offset.x;
        FaceLeft();
    }
    if (angle == 0.0f) m_offset.x -= rect.x;
    m_offset.y -= 2.0f * rect.y + 0.2f;
    m_stateMachine.RequestState(kStateFlying);
    // Needs the finished m_offset, and puts the anchor at its base before the first update.
    UpdatePlacement();
    SetEntityTreeActive(this, false);
}

TreasureAnchor::~TreasureAnchor() {
    // Members held by value have to leave the entity before they are destroyed.
    RemoveComponent(&m_combatCore);
    RemoveComponent(&m_soundEmitter);
    RemoveComponent(&m_stateMachine);
}

void TreasureAnchor::RequestState(int32_t state) {
    // A repeated StartPull or Retract doesn't request the state again, so the reel sound isn't
    // started twice.
    if (GetState() != state) m_stateMachine.RequestState(state);
}

void TreasureAnchor::StartPull() { RequestState(kStatePulling); }

void TreasureAnchor::Retract(float speed) {
    if (speed > 0.0f) m_retractSpeed = speed;
    RequestState(kStateRetracting);
}

float TreasureAnchor::GetHookedTime() const {
    return GetState() == kStateHooked ? m_stateMachine.GetStateTime() : 0.0f;
}

qzVec3 TreasureAnchor::ChainBase() const {
    qzVec3 base;
    ScreenWrapArea::WrapPoint(m_lastOwnerPosition + m_offset, base);
    return base;
}

void TreasureAnchor::Update(float dt) {
    UpdatePlacement();
    qzEntity::Update(dt);
}

void TreasureAnchor::UpdatePlacement() {
    if (const qzEntity* owner = m_owner.Get()) {
        m_lastOwnerPosition = owner->GetPosition();
        m_lastOwnerFacing = owner->m_transform.m_scale.x;
    }
    const qzVec3 base = ChainBase();
    // While pulling the position is the input and the displacement the result. An anchor at x = 12
    // with the base at 2 gives 10; when the owner has brought the base to 14 it is -2, and
    // HasPassedEnd ends the pull of an anchor fired to the right.
    if (GetState() == kStatePulling) {
        m_displacement = (m_pBody ? m_pBody->GetPosition() : GetPosition()) - base;
    } else {
        SetPosition(base + m_displacement);
    }
    const int32_t shown = ShownLinks();
    for (int32_t i = 0; i < kChainLinkCount; ++i) {
        // The last shown index is included: a distance of 5 gives int(5 / 1.6) = 3 and so four
        // links, 0 to 3.
        const bool visible = i <= shown && GetState() != kStateDone;
        if (bool(m_chainLinks[i]->m_visible) != visible) m_chainLinks[i]->SetVisible(visible);
    }
    const bool ownerLeft = m_lastOwnerFacing < 0.0f;
    if (IsFacingLeft() != ownerLeft) {
        // Offset and sprite flip together; the new offset enters the base at the next placement.
        m_offset.x = -m_offset.x;
        FlipFacing();
    }
}

int32_t TreasureAnchor::ShownLinks() const {
    const qzVec3 base = ChainBase();
    const qzVec3 at = GetPosition();
    float d = 0.0f;
    if (IsHorizontal()) {
        d = at.x - base.x;
        // For an anchor out to the left d is negative, so the subtraction lengthens it: -9 becomes
        // -13.8, and the last index 8 instead of 5.
        if (m_direction.x < 0.0f) d -= kLeftChainShortfall;
    } else {
        d = at.y - base.y;
    }
    const int32_t n = int32_t(std::fabs(d) / kChainLinkSpacing);
    return n < kChainLinkCount ? n : kChainLinkCount - 1;
}

void TreasureAnchor::OnStateEnter() {
    switch (GetState()) {
        case kStateFlying: m_soundEmitter.Play(0, kSoundFire); break;
        case kStateHooked: {
            if (m_direction.y < 0.0f) {
                const qzVec3 at = GetPosition();
                auto* wave = new CoinWave(m_env, qzVec3(at.x, at.y - m_pBody->GetHalfExtents().y, at.z), 0);
                // An anchor whose attack mask has been cleared passes that on to its wave.
                if (m_combatCore.GetAttackMask() == 0) wave->m_combatCore.SetAttackMask(0);
                qzEntity::AddChild(m_env->GetRootEntity(), wave);
            }
            m_soundEmitter.Play(0, kSoundHookA);
            m_soundEmitter.Play(0, kSoundHookB);
            if (m_env->m_camera) m_env->m_camera->AddShake(7.0f, 0.8f);
            break;
        }
        case kStatePulling:
        case kStateRetracting: m_soundEmitter.Play(0, kSoundReel); break;
        case kStateDone:
            // The entity itself stays; only its look goes.
            m_pAnim->SetVisible(false);
            for (qzAnimComponent* link : m_chainLinks) link->SetVisible(false);
            break;
        default: break;
    }
}

bool TreasureAnchor::HasPassedEnd() const {
    if (m_direction.x > 0.0f) return m_displacement.x <= -kEndOvershoot;
    if (m_direction.x < 0.0f) return m_displacement.x >= kEndOvershoot;
    if (m_direction.y > 0.0f) return m_displacement.y <= -kEndOvershoot;
    if (m_direction.y < 0.0f) return m_displacement.y >= kEndOvershoot;
    // A zero direction has no end to pass and counts as finished.
    return true;
}

void TreasureAnchor::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
        case kStateFlying: {
            // Changes only the displacement; the anchor itself moves at the next UpdatePlacement.
            m_displacement += m_direction * (m_speed * dt);
            bool hooked = false;
            if (IsHorizontal()) {
                // Contact counts only on the side the anchor flies toward, and only with a
                // category in kHookMask; brushing a wall on another side doesn't hook it.
                const uint32_t touched = m_direction.x > 0.0f ? m_pBody->m_touchedCategoriesRight : m_pBody->m_touchedCategoriesLeft;
                hooked = m_pBody->IsTouchingX(m_direction.x) && (touched & kHookMask);
            } else {
                const uint32_t touched = m_direction.y > 0.0f ? m_pBody->m_touchedCategoriesUp : m_pBody->m_touchedCategoriesDown;
                hooked = m_pBody->IsTouchingY(m_direction.y) && (touched & kHookMask);
            }
            if (const qzGameCamera* camera = m_env->m_camera) {
                const qzVec3 at = GetPosition();
                if (camera->IsBelowView(at, kViewMargin, 1.0f) || camera->IsAboveView(at, kViewMargin, 1.0f)) hooked = true;
            }
            if (hooked) RequestState(kStateHooked);
            break;
        }
        case kStateRetracting:
            m_displacement -= m_direction * (m_retractSpeed * dt);
            if (HasPassedEnd()) RequestState(kStateDone);
            break;
        case kStatePulling:
            // Nothing moves here, since UpdatePlacement measures the displacement anew while
            // pulling.
            if (HasPassedEnd()) RequestState(kStateDone);
            break;
        default: break;
    }
}
