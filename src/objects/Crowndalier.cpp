/*
 * Swings a hazard on two chains until a player stands on it or comes beneath it, then shakes it
 * and drops it. The state machine runs from sway through tremble to fall, with OnStateEnter
 * preparing the values that the updates then advance. While it sways or trembles, LayOutChain
 * restretches both chains from the sprite to the fixed m_chainTop, so it must run after the body
 * or the sprite offset has moved. In the fall the links leave that layout and fly on their own
 * velocities.
 */
#include "objects/Crowndalier.h"

#include <algorithm>
#include <cmath>

#include "objects/StandingBody.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzMath.h"
#include "qzPhysicsCharacter.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kTileSize = 1.6f;
constexpr float kChainShorten = 0.5f;  // the chain meets a little under the given height
constexpr float kSpriteDepth = -0.6f;
constexpr float kLinkDepth = -0.5f;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kShakeIntensity = 30.0f, kShakeScale = 0.04f;
constexpr float kLinkScatter = 5.0f, kLinkScatterDepth = -4.0f;
constexpr int32_t kFallAttackKind = 3;
const HitDesc kCrowndalierHit = HazardHit(2.0f);
constexpr int32_t kSwayAttackKind = 4;
constexpr float kReHitTime = 0.4f;
}  // namespace

Crowndalier::Crowndalier(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("Crowndalier", env, spawnPoint, position), m_stateMachine(this) {
    QZ_ASSERT_TEXT(spawnPoint, "pSpawnPoint", "a crowndalier needs its level node");
    m_objectType = OBJECTTYPE_CROWNDALIER;
    m_anim = AddStandingSprite(this, kBank, "Default", kSpriteDepth);
    m_body = AttachStandingBody(this, m_anim, position, kCategory, 0);

    const char* height = spawnPoint ? spawnPoint->GetProperty("HEIGHT") : nullptr;
    float tiles = height ? spawnPoint->GetPropertyFloat("HEIGHT") : kDefaultHeightTiles;
    if (!std::isfinite(tiles)) tiles = kDefaultHeightTiles;
    // A HEIGHT of 5 gives 5 * 1.6 - 0.5 = 7.5 units. m_chainHeight keeps the whole length even
    // when the link count is clamped, and LayOutChain then spreads the fewer links over it.
    m_chainHeight = tiles * kTileSize - kChainShorten;
    const float wanted = std::trunc((m_chainHeight - kTileSize) / kLinkSpacing);
    m_linkCount = ClampToInt(wanted, 0, kMaxLinksPerChain, 0);
    if (wanted != float(m_linkCount)) {
        LogLevelNode(spawnPoint, "crowndalier chain of %g links: %d are drawn", double(wanted), m_linkCount);
    }
    // The slots must cover both chains and the shared top link, up to index 2 * m_linkCount, which
    // LayOutChain writes.
    for (int32_t i = 0; i < GetLinkSlots(); ++i) {
        m_chainLinks[i] = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_chainLinks[i]->SetAnb(kBank);
        m_chainLinks[i]->Play("chain", -1, 1.0f);
        AddComponent(m_chainLinks[i], true);
    }
    m_anchor = qzVec3(m_body->GetPosition().x, m_body->GetPosition().y, 0.0f);
    m_chainTop = m_anchor + qzVec3(0.0f, m_chainHeight, 0.0f);
    // The lowest point of the arc: cos is 0 and sin is -1, so the offset from m_anchor is zero.
    m_swingAngle = 1.5f * kPi;

    m_combat.Init(env, m_anim, 1.0f, 4, 0);
    QZ_ASSERT_TEXT(m_combat.m_pAttackShape, "m_pAttackShape");
    m_combat.SetAttack(kCrowndalierHit);
    m_combat.SyncAttackToOwner();
    m_combat.GetAttackHitInfo().desc.attackKind = kSwayAttackKind;
    m_combat.GetAttackHitInfo().desc.rehitTime = kReHitTime;
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
    m_stateMachine.RequestState(kState_Sway);
    LayOutChain();
}

Crowndalier::~Crowndalier() {
    m_sound.StopAll();
    // Members are destroyed before the base class, so the ones added without ownership have to
    // leave the component list here.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

// The tween runs from 0 to 1 as a fraction of the way, not as an angle, so swinging back needs
// only the two end angles exchanged.
void Crowndalier::RestartSwing() {
    m_swingTween.m_start = 0.0f;
    m_swingTween.m_change = 1.0f;
    m_swingTween.Init(qzTween::kQuad * 4 + qzTween::kInOut, kSwingDuration);
}

void Crowndalier::LayOutChain() {
    const qzVec3 at = GetPosition();
    const qzVec3 base(at.x + m_anim->m_localOffset.x, at.y + m_anim->m_localOffset.y, 0.0f);
    const qzVec3 starts[2] = {base + m_anim->GetPropertyPoint("link_left"), base + m_anim->GetPropertyPoint("link_right")};
    // A chain of one link has no span to share: the link stays at its start.
    const float share = m_linkCount > 1 ? 1.0f / float(m_linkCount - 1) : 0.0f;
    // Five links sit at 0, 0.25, 0.5, 0.75 and 1 of the way, so the last on each side lands on
    // m_chainTop. The array holds the left links, then the right ones, then the top link.
    for (int32_t side = 0; side < 2; ++side) {
        for (int32_t i = 0; i < m_linkCount; ++i) {
            qzVec3 p = starts[side] + (m_chainTop - starts[side]) * (float(i) * share);
            p.z += kLinkDepth;
            m_chainLinks[side * m_linkCount + i]->m_position = p;
        }
    }
    m_chainLinks[2 * m_linkCount]->m_position = m_chainTop + qzVec3(0.0f, 0.0f, kLinkDepth);
}

void Crowndalier::OnStateEnter() {
    switch (GetState()) {
        case kState_Sway:
            RestartSwing();
            // A random progress keeps several crowndaliers from swinging in step. It must follow
            // RestartSwing, which sets the tween up anew.
            m_swingTween.m_t = m_swingTween.FindTimeForValue(qzRandomFloat(1.0f), kFrame);
            m_swingFrom = kPi;
            m_swingTo = 2.0f * kPi;
            m_swingAmplitude = 1.0f;
            break;
        case kState_Tremble:
            // The shake is added to this saved offset rather than accumulated, and the fall
            // restores it.
            m_basePos = m_anim->m_localOffset;
            m_shake.SetIntensity(kShakeIntensity);
            m_shake.SetDuration(m_quickDrop ? kQuickTrembleTime : kTrembleTime);
            m_sound.Play(0, kSoundTremble);
            break;
        case kState_Fall:
            m_body->SetFilter(0, kFallMask);
            m_anim->m_localOffset = m_basePos;
            m_body->SetAcceleration(qzVec3(0.0f, kFallAcceleration, 0.0f));
            for (qzVec3& v : m_linkVelocity) {
                v.x = qzRandomRange(-kLinkScatter, kLinkScatter);
                v.y = qzRandomRange(-kLinkScatter, kLinkScatter);
                v.z = qzRandomRange(kLinkScatterDepth, 0.0f);
            }
            m_sound.Play(0, kSoundFall);
            break;
        default: break;
    }
}

void Crowndalier::OnStateUpdate() {
    const float dt = m_frameDt;
    switch (GetState()) {
        case kState_Sway: UpdateSway(dt); break;
        case kState_Tremble:
            m_shake.Update(dt);
            m_anim->m_localOffset = m_basePos + m_shake.GetOffset() * kShakeScale;
            LayOutChain();
            if (m_shake.GetTimeLeft() <= 0.0f) m_stateMachine.RequestState(kState_Fall);
            break;
        case kState_Fall: UpdateFall(dt); break;
        default: break;
    }
}

void Crowndalier::UpdateSway(float dt) {
    const qzVec3 at = GetPosition();
    for (int32_t i = 0; i < PlayerUtil::GetPlayerActiveCount(); ++i) {
        const Player* player = PlayerUtil::GetPlayerActive(i);
        if (!player) continue;
        if (player->m_groundComp == m_body) m_stateMachine.RequestState(kState_Tremble);
        const qzVec3 hero = player->GetPosition();
        // A hero below and within reach shortens the choice to kQuickTrembleTime. The flag is set
        // before the request, so that entering the tremble reads it.
        if (at.y - kQuickDropBelow > hero.y && std::fabs(at.x - hero.x) <= kQuickDropReachX) {
            m_quickDrop = true;
            m_stateMachine.RequestState(kState_Tremble);
        }
    }

    m_swingTween.Advance(dt);
    m_swingAngle = m_swingFrom + (m_swingTo - m_swingFrom) * m_swingTween.m_value;
    // Exchanging the ends starts the next swing at the angle this one reached, so there is no
    // jump.
    if (m_swingTween.m_t >= 1.0f) {
        std::swap(m_swingFrom, m_swingTo);
        RestartSwing();
    }
    const float reach = m_swingWidth * m_swingAmplitude;
    const float rise = m_swingHeight * m_swingAmplitude;
    // From pi to 2 pi the offset goes from (-reach, rise) through (0, 0) to (reach, rise).
    const qzVec3 target = m_anchor + qzVec3(std::cos(m_swingAngle) * reach, (std::sin(m_swingAngle) + 1.0f) * rise, 0.0f);
    // A velocity that covers the remaining distance in one step: 0.1 units in 1/60 s gives 6
    // units/s. A zero step cannot be divided by, so the position is set directly.
    if (dt != 0.0f) Move((target - at) * (1.0f / dt));
    else SetPosition(target);
    LayOutChain();
}

void Crowndalier::UpdateFall(float dt) {
    m_combat.GetAttackHitInfo().desc.attackKind = kFallAttackKind;
    for (qzVec3& v : m_linkVelocity) v.y += kFallAcceleration * dt;
    for (int32_t i = 0; i < GetLinkSlots(); ++i) {
        const qzVec3& v = m_linkVelocity[i];
        qzAnimComponent* link = m_chainLinks[i];
        if (i < m_linkCount) {
            // The left chain keeps its depth and drifts in its draw value instead.
            link->m_position += qzVec3(v.x, v.y, 0.0f) * dt;
            link->m_sprite.m_drawFactor += v.z * dt;
        } else {
            // The right chain and the top link do move in depth, by a z velocity drawn between -4
            // and 0.
            link->m_position += v * dt;
        }
    }
}
