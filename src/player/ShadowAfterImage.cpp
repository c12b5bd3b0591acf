/*
 * Drives a second sprite that stands beside its owner, mimics its pose and strikes with a copy of
 * its attack. Update runs a fixed order: pickups, palette flicker, own animation, lifetime, then
 * Step for position and visibility, the pose copy, MirrorAttack and the shadow's own CombatCore.
 * m_mode and m_side carry the slide between calls, and IsOut reads them to decide when the owner's
 * active flag and team mask are taken over. Update does nothing until SetEnabled(true), and the
 * owner's objects are borrowed, so they must outlive their use here.
 */
#include "player/ShadowAfterImage.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "media/PaletteManager.h"
#include "objects/ItemPickup.h"
#include "objects/Pickup.h"
#include "player/Player.h"
#include "save/SessionManager.h"
#include "qzAnbBank.h"
#include "qzAnimComponent.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzPhysicsCharacter.h"
#include "qzRenderPass.h"
#include "tables/ObjectType.h"

bool IsNameCodeOn(uint32_t code);

namespace {
constexpr int32_t kKindBody = 2;
constexpr int32_t kKindUnstoppable = 28;
constexpr float kFadeBoxScale = 0.85f;
constexpr int32_t kModifierDoubleScale = 112;
constexpr uint32_t kFadeDefenseMask = 2;
const char* const kFadeAttackBoxes[2] = {"defense_collision", "attack_collision"};

float Toward(float value, float target, float step) {
    if (value < target) return value + step > target ? target : value + step;
    if (value > target) return value - step < target ? target : value - step;
    return value;
}
}  // namespace

ShadowAfterImage::ShadowAfterImage(const char* bankPath, Player* owner, CombatCore* ownerCombat,
                                   qzPhysicsCharacter* ownerPhysics, qzEnv* env, qzAnimComponent* ownerAnim)
    : m_pEnv(env),
      m_pOwnerAnim(ownerAnim),
      m_pOwnerPlayer(owner),
      m_pOwner(owner),
      m_pOwnerCombat(ownerCombat),
      m_propertyMode(owner && owner->m_playerType == 0 ? kPropertyOwnerArmoured : kPropertyOther),
      m_pOwnerPhysics(ownerPhysics) {
    Build(bankPath);
}

ShadowAfterImage::ShadowAfterImage(const char* bankPath, qzEntity* owner, CombatCore* ownerCombat,
                                   qzPhysicsCharacter* ownerPhysics, qzEnv* env, qzAnimComponent* ownerAnim)
    : m_pEnv(env),
      m_pOwnerAnim(ownerAnim),
      m_pOwnerPlayer(nullptr),
      m_pOwner(owner),
      m_pOwnerCombat(ownerCombat),
      m_propertyMode(kPropertyOther),
      m_pOwnerPhysics(ownerPhysics) {
    Build(bankPath);
}

// Shared by both constructors. The sprite has to exist before m_combat.Init receives it, and it
// stays hidden until the shadow is enabled and stepped.
void ShadowAfterImage::Build(const char* bankPath) {
    m_stepTimer = 0.0f;
    m_lifeTimer = 0.0f;
    m_flickerTimer = 0.0f;
    m_enabled = 0;
    m_frameVisible = 1;
    // On the pass the player and its coin share.
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_WorldSeeThrough2));
    m_pAnim->SetAnb(bankPath, nullptr, false);
    if (m_pOwnerAnim) m_pAnim->m_position = m_pOwnerAnim->m_position;
    m_pAnim->SetVisible(false);
    m_combat.Init(m_pEnv, m_pAnim, kHealth, 0, 0);
    m_distance = kDistance;
}

ShadowAfterImage::~ShadowAfterImage() { delete m_pAnim; }

uint32_t ShadowAfterImage::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// The lifetime is cleared on both paths, so a caller that wants a limit sets m_lifeTimer after
// enabling; zero means no limit. Update returns at once while disabled, so the sprite and the
// attack have to be switched off here.
void ShadowAfterImage::SetEnabled(bool on) {
    m_stepTimer = kStep;
    m_enabled = on ? 1 : 0;
    m_lifeTimer = 0.0f;
    if (on) {
        m_side = 0.0f;
        m_mode = kModeSlideOut;
        return;
    }
    m_mode = kModeSlideBack;
    m_pAnim->SetVisible(false);
    m_combat.SetAttackActive(false);
}

// While m_ownSequence is set, the owner's pose, scale and palette are not copied. Step clears it
// once the sequence has stopped playing.
void ShadowAfterImage::PlayOwnSequence(const char* name) {
    m_ownSequence = 1;
    m_pAnim->Play(name, 1, 1.0f, true);
}

// m_fading also widens what GetHitResponse accepts and lets OnDamaged and OnKilled record a
// strike.
void ShadowAfterImage::StartFadeOut() {
    m_combat.SetAttackBoxCount(2);
    m_combat.m_attackBoxNames[0] = kFadeAttackBoxes[0];
    m_combat.m_attackBoxNames[1] = kFadeAttackBoxes[1];
    if (m_combat.m_pAttackShape) m_combat.m_pAttackShape->m_sizeScale = kFadeBoxScale;
    m_combat.SetDefenseMask(kFadeDefenseMask);
    m_fading = 1;
}

void ShadowAfterImage::SetPalette(int32_t row) {
    m_palette = row;
    if (PaletteManager* palettes = PaletteManager::GetIfExists())
        m_pAnim->m_sprite.m_palette = palettes->GetPalette(row, true);
}

// When the owner turns round, m_side must first travel from 1 to -1, and this is false until it
// arrives: a distance of 2 at 6.5 per second, about 0.3 seconds.
bool ShadowAfterImage::IsOut() const {
    const float target = m_pOwner->IsFacingLeft() ? -1.0f : 1.0f;
    return m_mode == kModeFollow && m_side == target;
}

// Kind 2 does damage at any time. Once fading, every other kind does too except 28, which still
// gets 0.
uint32_t ShadowAfterImage::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    if (kind == kKindBody || (m_fading && kind != kKindUnstoppable)) return kHitDamage;
    return 0;
}

void ShadowAfterImage::OnDamaged(HitInfo&) {
    if (m_fading) m_struckWhileFading = 1;
}

void ShadowAfterImage::OnKilled(HitInfo&) {
    if (m_fading) m_struckWhileFading = 1;
}

bool ShadowAfterImage::OwnerGrounded() const { return m_pOwnerPhysics && m_pOwnerPhysics->IsGrounded(); }

void ShadowAfterImage::CollectTreasure() {
    if (!m_pOwnerPlayer || !m_pEnv || !m_pAnim) return;
    // The sprite's depth offset places it in front of its owner, not elsewhere in the stage: the box stands at
    // the owner's depth.
    const qzVec3 centre(m_pAnim->m_position.x, m_pAnim->m_position.y + kCollectRise, m_pOwner->GetPosition().z);
    // Money bags are no pickups and have no collect state: the shadow takes pickups and gems.
    for (uint32_t type : {uint32_t(OBJECTTYPE_PICKUP), uint32_t(OBJECTTYPE_TREASURE_PICKUP)}) {
        uint32_t examined = 0;
        m_pEnv->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // The limit counts live pickups of the type before their distance is tested, so with
            // 24 far ones earlier in the child list a near 25th is passed over this frame.
            if (child->m_objectType != type || child->IsDead() || examined >= kCollectExamined) return;
            ++examined;
            auto* pickup = static_cast<Pickup*>(child);
            const qzVec3 d = pickup->GetPosition() - centre;
            // Only the pickup's position is tested, not its size. With the rise of 1.6 the box
            // reaches from 1.6 below the sprite's position to 4.8 above it.
            if (std::fabs(d.x) > kCollectHalfX || std::fabs(d.y) > kCollectHalfY || std::fabs(d.z) > kCollectHalfZ) return;
            // A pickup already collected or held is passed over, so it is not credited a second
            // time.
            switch (pickup->GetState()) {
                case Pickup::kStateCollect: case Pickup::kStateShownCollected: case Pickup::kStateGone:
                case Pickup::kStateHeld: case Pickup::kStateHoldBeforeCollect: return;
                default: break;
            }
            if (pickup->m_collectDelay > 0.0f || !m_pOwnerPlayer->IsActionReady(pickup)) return;
            // The object type alone does not prove the class, so the name is compared before the
            // cast.
            if (std::strcmp(pickup->GetClassName(), "ItemPickup") == 0 &&
                !static_cast<ItemPickup*>(pickup)->Accepts(m_pOwnerPlayer)) {
                return;
            }
            // The owner is credited as by a touch: a gem sent to its collect state unpaid would be money lost.
            if (!pickup->OnCollected(m_pOwnerPlayer)) return;
            pickup->m_targetPlayer = m_pOwnerPlayer;
            pickup->m_stateMachine.RequestState(Pickup::kStateCollect);
        });
    }
}

void ShadowAfterImage::Update(float dt) {
    if (!m_enabled) return;
    if (m_collecting) CollectTreasure();
    m_flickerTimer -= dt;
    if (m_flickerTimer <= 0.0f) {
        // m_palette starts at -1, so with the default rows the first flicker shows m_paletteA.
        // Unless m_paletteLocked is set, Step may replace the result with the owner's palette in
        // the same call.
        SetPalette(m_palette == m_paletteA ? m_paletteB : m_paletteA);
        m_flickerTimer = kFlickerPeriod;
    }
    const char* name = m_propertyMode == kPropertyOwnerArmoured ? "shadowOstrel" : "shadowExclude";
    const bool property = m_pOwnerAnim && m_pOwnerAnim->GetPropertyBool(name);
    m_frameVisible = property ? 1 : 0;
    const bool sitOut = m_propertyMode == kPropertyOwnerArmoured ? !property : property;
    if (sitOut && !m_ownSequence) m_pAnim->Play(OwnerGrounded() ? "idle" : "jumpRise", -1, 1.0f, false);
    if (!m_animDriven) m_pAnim->Update(dt);
    m_stepTimer -= dt;
    if (m_lifeTimer > 0.0f) {
        m_lifeTimer -= dt;
        // This restarts the step timer, so Step is skipped for the rest of this call and cannot
        // make the sprite visible again.
        if (m_lifeTimer <= 0.0f) SetEnabled(false);
    }
    if (m_stepTimer <= 0.0f) {
        m_stepTimer = kStep;
        Step(dt);
        // Tested after Step, so when an own sequence has just ended the owner's pose returns in
        // the same frame.
        if (!sitOut && !m_ownSequence && m_pOwnerAnim) {
            // The owner's pose, looked up in the shadow's own bank.
            const qzAnbBank* bank = m_pAnim->GetBank();
            qzAnbSequenceNode* sequence = bank ? bank->FindSequence(m_pOwnerAnim->GetSequenceHash()) : nullptr;
            if (sequence != m_pAnim->m_pSequence) m_pAnim->m_pSequence = sequence;
            if (sequence && sequence->m_frameCount > 0) {
                // A shorter sequence of the shadow's bank shows its last frame, never one past its end.
                const uint32_t last = sequence->m_frameCount - 1;
                const uint32_t frame = m_pOwnerAnim->GetFrameIndex();
                m_pAnim->SetFrame(frame > last ? last : frame);
            }
        }
    }
    // The flag lasts for one Update: whoever sets it must do so each frame to keep the animation
    // advancing after the pose copy instead of before Step.
    if (m_animDriven) {
        m_animDriven = 0;
        m_pAnim->Update(dt);
    }
    // Runs after Step so that the hit's origin is the position just set, and before the combat
    // update so that it works with the copied attack.
    MirrorAttack();
    m_combat.Update(dt);
}

void ShadowAfterImage::Step(float dt) {
    const float facing = m_pOwner->IsFacingLeft() ? -1.0f : 1.0f;
    const float target = m_mode == kModeSlideBack ? 0.0f : facing;
    const float speed = m_mode == kModeFollow ? kTurnSpeed : kSlideSpeed;
    // Sliding out at sixty frames a second moves m_side by 3 / 60 = 0.05 a step, so the full
    // distance takes about 20 steps.
    m_side = Toward(m_side, target, speed * dt);
    if (m_mode != kModeFollow && m_side == target) m_mode = kModeFollow;
    const qzVec3 base = m_pOwnerAnim ? m_pOwnerAnim->m_position : m_pOwner->GetPosition();
    m_pAnim->m_position = base + qzVec3(m_distance * m_side, 0.0f, kDepth);
    if (m_mode == kModeFollow && m_side == target) {
        m_combat.SetAttackActive(true);
        m_pAnim->SetVisible(true);
    } else {
        // Only the armoured owner's shadow is disarmed while it slides or changes sides.
        if (m_propertyMode == kPropertyOwnerArmoured) m_combat.SetAttackActive(false);
        m_pAnim->SetVisible(m_frameVisible != 0);
    }
    if (m_ownSequence && !m_pAnim->IsPlaying()) m_ownSequence = 0;
    if (m_ownSequence || !m_pOwnerAnim) return;
    m_pAnim->m_scale = m_pOwnerAnim->m_scale;
    // The scale was copied afresh from the owner just above, so the doubling does not build up
    // from step to step.
    if (SessionManager::IsNameCodeOn(kModifierDoubleScale)) m_pAnim->m_scale = m_pAnim->m_scale * 2.0f;
    qzTexture* ownerPalette = m_pOwnerAnim->m_sprite.m_palette;
    if (!m_paletteLocked && ownerPalette) m_pAnim->m_sprite.m_palette = ownerPalette;
}

void ShadowAfterImage::MirrorAttack() {
    if (!m_pOwnerCombat || !m_pOwnerCombat->m_pAttackShape || !m_combat.m_pAttackShape) return;
    AttackShape* own = m_combat.m_pAttackShape;
    const AttackShape* owner = m_pOwnerCombat->m_pAttackShape;
    // On the way out or across, the shape keeps its own active flag and team mask, but a new
    // attack's hit data is still copied below.
    if (IsOut()) {
        own->m_bActive = owner->m_bActive;
        own->m_teamMask = owner->m_teamMask;
    }
    const uint32_t ownerId = owner->m_hitInfo.attackId;
    if (ownerId == m_lastAttackId) return;
    own->m_hitInfo = owner->m_hitInfo;
    // An owner's hit of 3 becomes 1, while one of 0.5 stays 0.5.
    if (own->m_hitInfo.desc.damage > kMaxDamage) own->m_hitInfo.desc.damage = kMaxDamage;
    own->m_hitInfo.origin = m_pAnim->m_position;
    own->m_hitInfo.sourceShape = own;
    own->m_hitInfo.desc.flags |= kMirroredHitFlags;
    if (m_propertyMode == kPropertyOwnerArmoured || IsNameCodeOn(kNameCodeFreshIds))
        own->m_hitInfo.attackId = HitInfo::NextAttackId();
    // Compared with the owner's id: remembering a fresh id would copy the attack again every frame.
    m_lastAttackId = ownerId;
}
