/*
 * Drives one shot through three states: it rises, then falls, and a slash in either state asks for
 * the cut. In flight the physics body supplies the motion and the combat shapes take and deal the
 * hits; during the cut UpdateCut moves the entity by hand. GetHitResponse picks the cut direction
 * that EnterCut and UpdateCut read later. The fall either stays with this entity as the big sprite
 * or passes to a new entity under the root, and this one is then killed.
 */
#include "objects/ShipCannonball.h"

#include <algorithm>
#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/Bomb.h"
#include "objects/Cannonball.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzGameCamera.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr int32_t kKindNone = 4, kKindSlash = 26, kKindSlashAlt = 27, kKindHook = 28, kKindKnock = 34;
constexpr uint32_t kAttackTeams = 5, kDefenseTeams = 4;
constexpr uint32_t kAttackShapeFlags = 0x10;
constexpr float kRisingSortDepth = 14.0f;
constexpr float kBigSpriteDepth = 3.0f;
constexpr float kBelowView = 5.0f;
constexpr float kCutShakeIntensity = 3.0f, kCutShakeTime = 0.2f;
constexpr float kCutPartTime = 0.8f, kCutBlinkFrom = 0.4f, kCutBlinkStep = 0.05f, kCutEnd = 1.0f;
constexpr float kCutSpeed = 3.0f;
bool IsZero(const qzVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
}  // namespace

ShipCannonball::ShipCannonball(tqEnv* env, const ShipCannonballParams& params)
    : LevelObject("ShipCannonball", env, nullptr, params.m_start), m_params(params), m_stateMachine(this) {
    m_stateMachine.RequestState(kStateRising);
    AddComponent(&m_stateMachine, false);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kShipBank);
    m_pAnim->Play("cannonBall", -1, 1.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, params.m_start.z));
    AddComponent(m_pAnim, true);

    // The body touches nothing: hits come only through the combat shapes.
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, qzVec3(kHalf, kHalf, kHalf), params.m_start, this, 0.0f,
                                        0, false);
    m_pBody->SetFilter(0, 0);
    AttachPhysics(m_pBody);

    m_combat.Init(env, m_pAnim, 1.0f, 0, 0);
    m_combat.SetAttack(FallingHazardHit());
    m_combat.SyncAttackToOwner();
    const uint32_t playerType = SaveManager::Get()->GetActiveRecord().uPlayerType;
    // Decided once, from the active save record: for player types 2 and 3 the attack mask is
    // empty, so the ball strikes no team, while its defence mask still lets it be struck and cut.
    m_combat.SetAttackMask(playerType == 2 || playerType == 3 ? 0u : kAttackTeams);
    m_combat.SetDefenseMask(kDefenseTeams);
    if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_shapeFlags |= kAttackShapeFlags;
    AddComponent(&m_combat, false);
    m_bigSprite = true;
    // It rises out of view before it falls: culling it there would lose every shot.
    m_cullMode = 2;
    m_pBody->SetPosition(params.m_start);
    SetPosition(params.m_start);
}

ShipCannonball::~ShipCannonball() {
    // Both components are members added as unowned, so they come off the entity before their
    // storage is destroyed.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
}

// Only the slashes change the ball's state; the other kinds just select response bits, and an
// unlisted kind gets 0.
uint32_t ShipCannonball::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case kKindNone: return 0x41u;
        case kKindSlash:
        case kKindSlashAlt: {
            if (GetState() != kStateCut) m_stateMachine.RequestState(kStateCut);
            const float dx = hit.desc.direction.x, dy = hit.desc.direction.y;
            // A level slash is one with dy exactly 0; otherwise the signs are compared, so (1, 1)
            // and (-1, -1) give kCutSameSign and (1, -1) gives kCutOppositeSign. A purely vertical
            // slash keeps the value already stored, which starts as kCutLevel.
            if (dy == 0.0f) m_cutDirection = kCutLevel;
            else if (dx != 0.0f) m_cutDirection = (dx > 0.0f) == (dy > 0.0f) ? kCutSameSign : kCutOppositeSign;
            return 0x40001u;
        }
        case kKindHook: return 0x40001u;
        case kKindKnock: return 0x2u;
        default: return 0u;
    }
}

void ShipCannonball::OnStateEnter() {
    switch (GetState()) {
        case kStateRising:
            SetPosition(m_params.m_start);
            m_pBody->SetPosition(m_params.m_start);
            m_pBody->SetVelocity(qzVec3(m_params.m_riseVelocity.x, m_params.m_riseVelocity.y, 0.0f));
            m_pAnim->GetSprite().m_sortValue = kRisingSortDepth;
            break;
        case kStateFalling: EnterFalling(); break;
        case kStateCut: EnterCut(); break;
        default: break;
    }
}

void ShipCannonball::EnterFalling() {
    m_pAnim->GetSprite().m_sortValue = 0.0f;
    // Read only now because the rising state may have moved the drop position along with the
    // player.
    const qzVec3 drop = m_params.m_dropPosition;
    const qzVec3 fall(m_params.m_fallVelocity.x, m_params.m_fallVelocity.y, 0.0f);
    if (m_params.m_dropKind == 1 && m_bigSprite) {
        m_pAnim->SetAnb(kBallBank);
        m_pAnim->Play("cannonballBig", -1, 1.0f, true);
        m_pAnim->StoreOffset(qzVec3(0.0f, -kHalf, kBigSpriteDepth));
    } else {
        qzEntity* replacement = nullptr;
        if (m_params.m_dropKind == 1) {
            auto* ball = new Cannonball(static_cast<tqEnv*>(m_env), nullptr, drop, LevelObject::kUnitScale, 0.0f, 0);
            // The level cannonball takes its fall as a speed without sign: a fall velocity of -20
            // is passed as 20.
            ball->SetDropMode(std::fabs(m_params.m_fallVelocity.y));
            replacement = ball;
        } else {
            auto* bomb = new Bomb(static_cast<tqEnv*>(m_env), nullptr, drop, true, -1);
            bomb->MakeContactBomb();
            replacement = bomb;
        }
        // The replacement hangs from the root entity, not from this one, so it outlives the Kill
        // that follows.
        qzEntity::AddChild(m_env->GetRootEntity(), replacement);
        // The move below runs in this case too, so Kill has to leave the entity and its body
        // usable until the method returns.
        Kill();
    }
    SetPosition(drop);
    m_pBody->SetPosition(drop);
    m_pBody->SetVelocity(fall);
}

void ShipCannonball::EnterCut() {
    FaceRight();
    if (qzGameCamera* camera = m_env->m_camera) camera->AddShake(kCutShakeIntensity, kCutShakeTime);
    // UpdateCut does the moving from here on, so the flight velocity must not add to it.
    m_pBody->SetVelocity(qzVec3());
    static const char* const kCutSequences[] = {"cut02", "cut01", "cut03"};
    // The table is in CutDirection order, and the clamp keeps a stray value inside it.
    const char* sequence = kCutSequences[std::clamp(m_cutDirection, 0, 2)];
    m_pAnim->SetAnb(kBallBank);
    // Both halves use the same sequence at rate 0 and differ only in the frame they are held on: 0
    // for this sprite, 1 for the second.
    m_pAnim->Play(sequence, -1, 0.0f, true);
    m_pAnim->SetFrame(0);
    m_pSecondHalf = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pSecondHalf->SetAnb(kBallBank);
    m_pSecondHalf->Play(sequence, -1, 0.0f, true);
    m_pSecondHalf->SetFrame(1);
    m_pSecondHalf->StoreOffset(qzVec3(0.0f, -kHalf, kBigSpriteDepth));
    m_pSecondHalf->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pSecondHalf, true);
    m_blinkTimer = 0.0f;
}

void ShipCannonball::OnStateUpdate() {
    switch (GetState()) {
        case kStateRising:
            if (!IsZero(m_params.m_anchor)) {
                // Takes out the player x added last time and puts in the present one.
                // m_trackedPlayerX starts at 0, so the ship must give the drop x as an offset:
                // with 5 and a player at 20 it becomes 25, and when the player walks to 22 it
                // becomes 25 - 20 + 22 = 27.
                m_params.m_dropPosition.x -= m_trackedPlayerX;
                m_trackedPlayerX = PlayerUtil::GetNearestActivePlayerPosX(GetPosition().x).x;
                m_params.m_dropPosition.x += m_trackedPlayerX;
            }
            if (m_stateMachine.GetStateTime() > m_params.m_riseTime) m_stateMachine.RequestState(kStateFalling);
            break;
        case kStateFalling: {
            const qzGameCamera* camera = m_env->m_camera;
            if (!camera) break;
            const qzBox view = camera->GetViewRect();
            // The ball is dropped once it is kBelowView under the lower edge of the view: with a
            // centre y of 10 and a half height of 8 that is below 10 - (8 + 5) = -3. With no
            // camera the ball keeps falling.
            if (GetPosition().y < view.m_centre.y - (view.m_halfExtents.y + kBelowView)) Kill();
            break;
        }
        case kStateCut: UpdateCut(); break;
        default: break;
    }
}

void ShipCannonball::UpdateCut() {
    const float t = m_stateMachine.GetStateTime();
    const float dt = m_frameDt;
    // The speed factor climbs from 0 to 1 over kCutPartTime and then sinks again. At 0.4 s it is
    // 0.5, a speed of 1.5 on each moving axis; at 1.0 s it is 1 - 0.2 / 0.8 = 0.75, so the halves
    // are still drifting when the cut ends.
    float f = std::clamp(t / kCutPartTime, 0.0f, 1.0f);
    if (t > kCutPartTime) f = std::clamp(1.0f - (t - kCutPartTime) / kCutPartTime, 0.0f, 1.0f);
    const float s = kCutSpeed * f * dt;
    m_cutStep = m_cutDirection == kCutLevel      ? qzVec3(s, 0.0f, 0.0f)
                : m_cutDirection == kCutSameSign ? qzVec3(s, s, 0.0f)
                                                 : qzVec3(s, -s, 0.0f);
    SetPosition(GetPosition() + m_cutStep);
    qzVec3 offset;
    m_pSecondHalf->LoadOffset(offset);
    // The second half is parented to the entity and has already moved with it, so twice the step
    // is taken off its offset: for a step of 0.02 it moves 0.02 - 0.04 = -0.02, the mirror of the
    // first half.
    m_pSecondHalf->StoreOffset(qzVec3(offset.x - 2.0f * m_cutStep.x, offset.y - 2.0f * m_cutStep.y, offset.z));
    if (t > kCutBlinkFrom) {
        // EnterCut leaves the timer at 0, so the first toggle comes at once and later ones every
        // kCutBlinkStep. Both sprites are toggled together to stay in step.
        m_blinkTimer -= dt;
        if (m_blinkTimer <= 0.0f) {
            m_blinkTimer = kCutBlinkStep;
            m_pAnim->SetVisible(!m_pAnim->m_visible);
            m_pSecondHalf->SetVisible(!m_pSecondHalf->m_visible);
        }
    }
    if (t > kCutEnd) {
        SpawnCutPuffs();
        Kill();
    }
}

void ShipCannonball::SpawnCutPuffs() {
    const qzVec3 up(0.0f, 1.0f, 0.0f);
    const qzVec3 at = GetPosition();
    qzVec3 half;
    // The second half's offset gives the place of the second puff. Without a second half the
    // offset stays at its default.
    if (m_pSecondHalf) m_pSecondHalf->LoadOffset(half);
    for (const qzVec3& where : {at + up, at + half + up}) {
        AnimEffect* puff = AnimEffect::AnimEffectOfKind(m_env, where, 0);
        if (!puff) continue;
        if (IsFacingLeft()) puff->FaceLeft();
        qzEntity::AddChild(m_env->GetRootEntity(), puff);
    }
}
