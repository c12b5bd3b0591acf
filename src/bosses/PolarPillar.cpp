/*
 * Runs a stack of animated segments on one physics body that drops, strikes what is beneath it,
 * lands with a shake and later bursts into debris. OnStateUpdate moves it from falling through
 * landed to standing; none of those steps leads to broken, which has to be requested. OnStateEnter
 * does the one-off work of each state, such as switching the attack, playing sounds and linking
 * the pillar to the boss's blocks. Each Update runs the base entity first and then realigns
 * segments and hit box with the body, adding the shared shake offset.
 */
#include "bosses/PolarPillar.h"

#include "bosses/BossDeathFlash.h"
#include "bosses/PolarOstrelBoss.h"
#include "bosses/PolarSnowFall.h"
#include "combat/AnimEffect.h"
#include "tables/NamedSoundEvents.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzOrientedBox.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace polar_pillar {
constexpr float kHalfWidth = 1.68f, kSegmentHeight = 0.8f;
const qzVec3 kBlockerInset(-0.01f, -0.01f, 0.0f);
const qzVec3 kHitHalf(1.28f, 1.6f, 0.0f);
// The hit box centre sits this far below the pillar's bottom. With a half height of 1.6 the box
// reaches from 2.4 below the bottom edge to 0.8 above it.
constexpr float kHitDrop = 0.8f;
constexpr float kFallSpeed = -10.0f;
constexpr float kShakeIntensity = 40.0f, kShakeTime = 0.6f, kShakeScale = 0.08f, kSettleTime = 0.5f;
constexpr float kDebrisSpread = 0.8f, kDebrisDepth = -1.5f;
constexpr int32_t kDebrisKind = 3;
constexpr int32_t kSoundMissile = NamedSoundEvents::Id("EFFECT_TINKEROSTREL_MISSILE_BIG");
constexpr int32_t kSoundLand = NamedSoundEvents::Id("EFFECT_BOULDER_LAND");
constexpr int32_t kSoundStomp = NamedSoundEvents::Id("VOROZER_SFX_TERRORPIN_PRECHARGE_STOMP");
constexpr int32_t kSoundMedium = NamedSoundEvents::Id("EFFECT_EXPLODE_MEDIUM");
constexpr int32_t kSoundSmall = NamedSoundEvents::Id("EFFECT_EXPLODE_SMALL");
static_assert(kSoundMissile > 0 && kSoundLand > 0 && kSoundStomp > 0 && kSoundMedium > 0 && kSoundSmall > 0,
              "the pillar's sounds are named events");
}  // namespace polar_pillar

namespace pp = polar_pillar;

const HitDesc PolarPillar::kHit{1.0f, 30.0f, qzVec3(0.5f, 0.5f, 0.0f), 0, 1, 1.0f, 1.0f, 0, nullptr, 0.0f};

PolarPillar::PolarPillar(qzEnv* env, const qzVec3& position, int32_t kind, int32_t column)
    : qzEntity(env, nullptr), m_column(column), m_core(this), m_stateMachine(this) {
    // Clamping to 0..3 bounds both the body height and the segment count, so m_segments receives
    // between 2 and 5 entries.
    kind = kind < 0 ? 0 : (kind > 3 ? 3 : kind);
    m_objectType = kObjectType;
    m_cullMode = 0;
    // Requested before m_pBody exists, although entering this state uses the body, so the state
    // must not be entered until construction is done.
    m_stateMachine.RequestState(kStateFalling);
    SetPosition(position);
    // Kind 0 gives a half height of 3 * 0.8 = 2.4 and kind 3 gives 6 * 0.8 = 4.8.
    m_halfExtents = qzVec3(pp::kHalfWidth, float(kind + 3) * pp::kSegmentHeight, 0.0f);
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, position, m_halfExtents, this, 1.0f, 0, true);
    m_pBody->SetFilter(kCategory, kMask);
    AttachPhysics(m_pBody);

    m_core.Init(env, nullptr, 1.0f, 4, 0);
    m_core.SetAttackMask(0);
    m_core.m_pHitSource = this;
    if (AttackShape* shape = m_core.m_pAttackShape) {
        shape->m_bKeepBoxes = 1;
        // Slot 0 is released before the pillar's own box takes its place; m_pHitBox keeps a
        // pointer to it so PlaceParts can move it.
        shape->FreePrimitive(0);
        m_pHitBox = new qzOrientedBox();
        shape->m_boxes[0] = m_pHitBox;
    }
    m_core.SetAttack(kHit);
    // kHit is one constant shared by all pillars and carries no source, so the source is filled in
    // on this pillar's core.
    m_core.GetAttackHitInfo().desc.source = this;
    m_core.SyncAttackToOwner();
    AddComponent(&m_core, false);

    m_segmentCount = uint32_t(kind + 2);
    // Without the bank the segments are still created, just with no animation, so loops over
    // m_segments stay valid.
    const bool banked = qzFileReader::IsInData(kBank);
    for (uint32_t i = 0; i < m_segmentCount; ++i) {
        auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        if (banked) anim->SetAnb(kBank);
        if (banked) anim->Play(i == 0 ? "bot" : (i + 1 == m_segmentCount ? "top" : "mid"), -1, 1.0f);
        AddComponent(anim, true);
        m_segments[i] = anim;
    }
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    m_blocker.m_pPhysics = m_pBody;
    m_blocker.m_margin = pp::kBlockerInset;
    DepenetrationListener::GetBlockerList().PushBack(&m_blocker.m_node);
    PlaceParts();
}

PolarPillar::~PolarPillar() {
    // Landing already unlinks the node, so it is still listed only if the pillar never landed.
    if (m_blocker.m_node.IsListed()) m_blocker.m_node.Unlink();
    if (PolarOstrelBoss* boss = PolarOstrelBoss::s_instance) boss->ForgetPillar(this);
    // These components are members, destroyed before the base entity, so they are detached while
    // still alive.
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_core);
}

void PolarPillar::Request(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

qzBox PolarPillar::GetBox() const {
    qzBox box;
    box.m_kind = 0;
    box.m_centre = m_pBody->GetPosition();
    box.m_halfExtents = m_pBody->GetHalfExtents();
    return box;
}

void PolarPillar::ShowSegments(bool shown) {
    if (shown == m_segmentsShown) return;
    m_segmentsShown = shown;
    for (uint32_t i = 0; i < m_segmentCount; ++i) m_segments[i]->SetVisible(shown);
}

void PolarPillar::PlaceParts() {
    const qzVec3 at = m_pBody->GetPosition();
    // The shake moves only the segments and hit box; the body, and so GetBox, stays put.
    const float bottom = at.y - m_halfExtents.y;
    for (uint32_t i = 0; i < m_segmentCount; ++i) {
        m_segments[i]->m_position =
            qzVec3(at.x + m_shakeOffset.x, bottom + m_shakeOffset.y + kSegmentStep * float(i), at.z);
    }
    if (m_pHitBox) {
        m_pHitBox->Set(pp::kHitHalf, qzVec3(at.x + m_shakeOffset.x, bottom + m_shakeOffset.y - pp::kHitDrop, at.z),
                       qzQuat());
    }
}

void PolarPillar::Update(float dt) {
    // Stored before the base update because OnStateUpdate takes no time argument and reads m_dt.
    m_dt = dt;
    qzEntity::Update(dt);
    PlaceParts();
    // A broken pillar is left out, or its hidden segments would be shown again whenever no death
    // flash is active.
    if (GetState() != kStateBroken) ShowSegments(!BossDeathFlash::s_active);
}

// Covers the two neighbouring slots m_column and m_column + 1, skipping those outside 1..37.
// Column 0 therefore touches only slot 1, and column 37 only slot 37.
void PolarPillar::MarkBlocks(bool standing) {
    PolarOstrelBoss* boss = PolarOstrelBoss::s_instance;
    if (!boss) return;
    for (int32_t slot = m_column; slot <= m_column + 1; ++slot) {
        if (slot < 1 || slot > 37) continue;
        PolarSnowFall* block = boss->Block(slot);
        if (!block) continue;
        if (standing) {
            block->m_pPillar = this;
            block->m_initial = false;
            block->Request(PolarSnowFall::kStateIntact);
        } else if (block->m_pPillar == this) {
            // The link is cleared only if it still points here, so a block since claimed by
            // another pillar keeps its new owner.
            block->m_pPillar = nullptr;
        }
    }
}

void PolarPillar::OnStateEnter() {
    qzGameCamera* camera = m_env->m_camera;
    switch (GetState()) {
        case kStateFalling: {
            m_core.SetAttackMask(1);
            const qzVec3 v = m_pBody->GetVelocity();
            m_pBody->SetVelocity(v.x, pp::kFallSpeed, v.z);
            break;
        }
        case kStateLanded:
            if (camera) camera->AddShake(6.0f, 0.3f);
            m_shake.SetIntensity(pp::kShakeIntensity);
            m_shake.SetDuration(pp::kShakeTime);
            m_core.SetAttackMask(0);
            // The blocker is listed only during the fall; from landing on, the pillar no longer
            // takes part in that list.
            if (m_blocker.m_node.IsListed()) m_blocker.m_node.Unlink();
            m_sound.Play(0, pp::kSoundMissile);
            m_sound.Play(0, pp::kSoundLand);
            m_sound.Play(0, pp::kSoundStomp);
            MarkBlocks(true);
            break;
        case kStateStanding: m_shakeOffset = qzVec3(); break;
        case kStateBroken: {
            m_pBody->SetFilter(0, 0);
            // Needed here as well as on landing, since a pillar broken in mid-fall still has its
            // attack on.
            m_core.SetAttackMask(0);
            m_sound.Play(0, pp::kSoundMedium);
            m_sound.Play(0, pp::kSoundSmall);
            if (camera) camera->AddShake(6.0f, 0.3f);
            ShowSegments(false);
            const qzVec3 at = m_pBody->GetPosition();
            const float bottom = at.y - m_halfExtents.y;
            // The bound is inclusive, giving one row more than there are segments: 2 segments make
            // 3 rows of 2 effects, 6 in all.
            for (uint32_t k = 0; k <= m_segmentCount; ++k) {
                for (float side : {-pp::kDebrisSpread, pp::kDebrisSpread}) {
                    const qzVec3 p(at.x + m_shakeOffset.x + side, bottom + m_shakeOffset.y + kSegmentStep * float(k), at.z);
                    if (AnimEffect* effect = AnimEffect::AnimEffectOfKind(m_env, p, pp::kDebrisKind)) {
                        effect->m_pAnim->m_sprite.m_depthBias = pp::kDebrisDepth;
                        // Debris hangs from the root entity, not the pillar, which is flagged dead
                        // on its next update in this state.
                        qzEntity::AddChild(m_env->GetRootEntity(), effect);
                    }
                }
            }
            MarkBlocks(false);
            break;
        }
        default: break;
    }
}

void PolarPillar::OnStateUpdate() {
    switch (GetState()) {
        case kStateFalling:
            if (m_pBody->m_touchedCategoriesDown & 0x1) Request(kStateLanded);
            break;
        case kStateLanded:
            m_shake.Update(m_dt);
            m_shakeOffset = qzVec3(m_shake.GetOffset().x, m_shake.GetOffset().y, 0.0f) * pp::kShakeScale;
            // The settle time of 0.5 is shorter than the shake's 0.6, so the shake is cut off
            // early and its offset zeroed to leave the parts straight.
            if (m_stateMachine.GetStateTime() > pp::kSettleTime) {
                m_shakeOffset = qzVec3();
                Request(kStateStanding);
            }
            break;
        case kStateBroken: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}
