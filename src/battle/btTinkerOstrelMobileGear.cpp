/*
 * Runs the gear as a state machine over two overlaid sprites, one physics body and one combat
 * core. Each update copies the rider's attack flag, attack id and facing before handing over to
 * the base entity. Three steps advance by state time: mounted to ridden, lift start to jets, and
 * knocked off to gone. The other states are entered through RequestState. Entry code sets up
 * sound, body and attack for a state, while update code drives its shaking, playback speed and
 * exit.
 */
#include "battle/btTinkerOstrelMobileGear.h"

#include <algorithm>
#include <cmath>

#include "battle/btTinkerOstrel.h"
#include "combat/AnimEffect.h"
#include "combat/CombatShape.h"
#include "combat/Debris.h"
#include "media/PaletteManager.h"
#include "objects/SilhouetteComponent.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

const HitDesc btTinkerOstrelMobileGear::kHit = HitRow(1.0f, 20.0f, 0.5f, 1.0f, 3, 11, 0.25f, 1.5f, 0);

namespace {
const qzVec3 kTinkerGearSpriteOffset(0.0f, -0.6f, 1.2f);
const qzVec3 kTinkerGearBodyHalf(0.8f, 0.8f, 1.0f), kTinkerGearBoxHalf(0.6f, 0.6f, 1.0f);

void AddTinkerGearSilhouette(qzEntity* entity, qzAnimComponent* anim) {
    auto* silhouette = new SilhouetteComponent();
    silhouette->m_pEntity = entity;
    silhouette->m_pAnim = anim;
    entity->AddComponent(silhouette, true);
}
}  // namespace

// A facing of exactly 0 counts as left. Without an owner or a palette manager the palette stays
// null, and without the bank the sprites exist but play nothing, which is why later code tests
// GetBank() before playing.
btTinkerOstrelMobileGear::btTinkerOstrelMobileGear(qzEnv* env, btTinkerOstrel* owner, const qzVec3& position,
                                                   float facing)
    : qzEntity(env, nullptr), m_stateMachine(this), m_core(this) {
    qzEntityRef::Set(&m_owner, owner);
    if (facing > 0.0f) FaceRight();
    else FaceLeft();
    m_cullMode = 0;
    const bool banked = qzFileReader::IsInData(kBank);
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    qzTexture* palette = owner && palettes ? palettes->GetPalette(owner->m_paletteId, true) : nullptr;
    auto makeAnim = [&](const char* sequence) {
        auto* anim = new qzAnimComponent(qzRenderPass::Get(kRenderLayer));
        if (banked) {
            anim->SetAnb(kBank, palette);
            anim->Play(sequence, -1, 1.0f);
        }
        anim->m_localOffset = kTinkerGearSpriteOffset;
        anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        AddComponent(anim, true);
        return anim;
    };
    m_pAnim = makeAnim("box");
    m_baseOffset = m_pAnim->m_localOffset;
    m_pTop = makeAnim("top");
    m_pTop->SetVisible(false);

    // The body sits kBodyDrop under the given point and the sprite a further 0.6 under the body:
    // for y = 10 the body is at 9.4 and the sprite at 8.8.
    const qzVec3 at = position - qzVec3(0.0f, kBodyDrop, 0.0f);
    m_pBody = qzPhysicsUtils::CreateCharacter(env->m_physicsWorld, at, kTinkerGearBodyHalf, nullptr, 2.0f, 2, false);
    m_pBody->m_pOwnerEntity = this;
    m_pBody->SetFilter(0, 0);
    b2Fixture* box = nullptr;
    m_pBody->AddBoxAt(qzVec3(), kTinkerGearBoxHalf, &box, 0.3f, 1.0f, 0, kBodyMask);
    m_pBody->SetPrimaryShape(box);
    m_pBody->m_behaviourFlags |= kBodyFlags;
    m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
    m_pBody->SetAcceleration(qzVec3());
    AttachPhysics(m_pBody);
    SetPosition(at);

    m_core.Init(env, m_pAnim, 5.0f, 0, 0);
    m_core.m_pHitSource = this;
    m_core.SetAttack(kHit);
    // These three are members, added with false, unlike the sprites made with new and added with
    // true. The destructor has to take them out again.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_core, false);
    AddComponent(&m_sound, false);
    m_shake.SetIntensity(kShakeIntensity);
    m_pSilhouette = new SilhouetteComponent();
    m_pSilhouette->m_pEntity = this;
    m_pSilhouette->m_pAnim = m_pAnim;
    AddComponent(m_pSilhouette, true);
}

// Members are destroyed before the qzEntity base, so the component list must let go of them here
// or the base would be left holding pointers to dead objects.
btTinkerOstrelMobileGear::~btTinkerOstrelMobileGear() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_core);
    RemoveComponent(&m_stateMachine);
}

btTinkerOstrel* btTinkerOstrelMobileGear::Owner() const { return static_cast<btTinkerOstrel*>(m_owner.Get()); }

void btTinkerOstrelMobileGear::Update(float dt) {
    // OnStateUpdate gets no time step, so it is kept here for Shake.
    m_dt = dt;
    if (const btTinkerOstrel* owner = Owner()) {
        const AttackShape* theirs = owner->m_combat.m_pAttackShape;
        // Both shapes must exist. While they do, the rider's flag overrides the one ArmAttack set,
        // and the shared attack id ties the gear's hit to the rider's current attack.
        if (AttackShape* own = m_core.m_pAttackShape; own && theirs) {
            own->m_bActive = theirs->m_bActive;
            own->m_hitInfo.attackId = theirs->m_hitInfo.attackId;
        }
        FaceDirection(owner->IsFacingLeft() ? -1.0f : 1.0f);
    }
    qzEntity::Update(dt);
}

void btTinkerOstrelMobileGear::OnAttackLanded(CombatCore*, uint32_t) {
    btTinkerOstrel* owner = Owner();
    // A hit during the rider's mount move gives no bounce, nor does one when the rider no longer
    // has a gear.
    if (!owner || owner->GetState() == btTinkerOstrel::kStateMount || !owner->Gear()) return;
    owner->BounceOffStomp();
}

void btTinkerOstrelMobileGear::ShowSequence(const char* name) {
    // Called on every update of its states, so it plays only on a change of sequence; otherwise
    // the animation would keep starting over. The current playback speed is kept.
    if (m_pAnim->GetBank() && !m_pAnim->IsSequence(name)) m_pAnim->Play(name, -1, m_pAnim->m_speed, true);
}

void btTinkerOstrelMobileGear::ArmAttack() {
    m_core.SetAttack(kHit);
    m_core.m_bAttackLanded = 0;
    m_core.SetAttackActive(true);
}

void btTinkerOstrelMobileGear::Shake() {
    m_shake.Update(m_dt);
    const qzVec3& offset = m_shake.GetOffset();
    // The offset is always rebuilt from m_baseOffset, so shaking never adds up into a drift.
    m_pAnim->m_localOffset = m_baseOffset + qzVec3(offset.x * kShakeScale, offset.y * kShakeScale, 0.0f);
}

void btTinkerOstrelMobileGear::Rest() { m_pAnim->m_localOffset = m_baseOffset; }

void btTinkerOstrelMobileGear::OnStateEnter() {
    const bool banked = m_pAnim->GetBank() != nullptr;
    switch (GetState()) {
        case kStateMounted:
            if (banked) m_pAnim->Play("box", -1, 0.0f, true);
            ArmAttack();
            break;
        case kStateRidden:
            if (banked) m_pAnim->Play("fire", -1, 1.0f, true);
            m_sound.Play(0, kSoundFire);
            m_core.SetDefenseMask(0);
            ArmAttack();
            m_shake.SetDuration(kRiddenShake);
            m_pBody->SetFilter(0, 0);
            break;
        case kStateLiftStart:
            if (banked) m_pAnim->Play("move", -1, 1.0f, true);
            m_sound.Play(0, kSoundFire);
            // State time ends this shake, not the duration: the update calls Rest before it
            // requests the jets.
            m_shake.SetDuration(-1.0f);
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            m_pBody->SetAcceleration(qzVec3());
            m_core.SetAttackActive(false);
            m_fireHeld = 0;
            break;
        case kStateJets: {
            if (banked) m_pAnim->Play("fire", -1, 1.0f, true);
            // Coming from the lift start, the main sprite has just been put back by Rest, so the
            // top lines up with its resting place.
            m_pTop->m_localOffset = m_pAnim->m_localOffset;
            m_pTop->SetVisible(true);
            m_sound.Play(0, kSoundFire);
            m_pBody->SetFilter(0, 0);
            m_core.SetDefenseMask(0);
            ArmAttack();
            if (banked) {
                const Player* owner = Owner();
                const PaletteManager* palettes = PaletteManager::GetIfExists();
                qzTexture* palette = owner && palettes ? palettes->GetPalette(owner->m_paletteId, true) : nullptr;
                const qzVec3 at = GetPosition() + m_pAnim->m_localOffset - qzVec3(0.0f, 0.0f, 2.0f);
                auto* debris = new Debris(m_env, qzVec3(), at, kDebrisKind, palette);
                AddTinkerGearSilhouette(debris, debris->m_pAnim);
                // Parented to the root entity, so the debris lives on when the gear is gone.
                qzEntity::AddChild(m_env->GetRootEntity(), debris);
            }
            break;
        }
        case kStateKnockedOff:
            m_sound.Play(0, kSoundKnockedOff);
            m_pBody->SetVelocity(0.0f, 0.0f, 0.0f);
            // Starting from rest, 0.4 s at this acceleration drops the gear about 5.1 units if
            // nothing stops it.
            m_pBody->SetAcceleration(qzVec3(0.0f, -64.0f, 0.0f));
            m_shake.SetDuration(-1.0f);
            break;
        case kStateGone:
            m_sound.Play(0, kSoundGone);
            m_core.SetAttackMask(0);
            if (AnimEffect* poof = AnimEffect::AnimEffectOfKind(m_env, GetPosition(), 0)) {
                AddTinkerGearSilhouette(poof, poof->m_pAnim);
                qzEntity::AddChild(m_env->GetRootEntity(), poof);
            }
            break;
        default: break;
    }
}

void btTinkerOstrelMobileGear::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kStateMounted:
            if (t >= kMountTime) RequestState(kStateRidden);
            break;
        case kStateRidden: {
            ShowSequence("move");
            m_pTop->SetVisible(false);
            if (t < kRiddenShake) Shake();
            else Rest();
            const btTinkerOstrel* owner = Owner();
            float speed = 0.0f;
            if (owner && owner->GetState() != btTinkerOstrel::kStateGearIdle) {
                const float v = owner->DriveSpeed();
                // Playback runs from 0.4 to 2.4, reaching the top at a drive speed of 20. A speed
                // of 10 gives 0.4 + 2 * 0.5 = 1.4, or -1.4 when driving against the facing. A
                // standstill outside the idle state counts as not forward and gives -0.4; idle, or
                // no owner, gives 0.
                speed = 0.4f + 2.0f * std::clamp(std::fabs(v) / 20.0f, 0.0f, 1.0f);
                const bool forward = v != 0.0f && (v > 0.0f) == !IsFacingLeft();
                if (!forward) speed = -speed;
            }
            m_pAnim->m_speed = speed;
            m_pTop->m_speed = speed;
            break;
        }
        case kStateLiftStart:
            Shake();
            // Tested before the exit below, so one long step past both 0.01 and 0.02 still makes
            // the poof.
            if (m_stateMachine.HasStateTimeCrossed(kPoofAt) && m_pAnim->GetBank()) {
                const qzVec3 at = GetPosition() + FacingVector(kPoofAhead, m_pAnim->m_localOffset.y);
                auto* poof = new AnimEffect(m_env, at, kBank, "poof", nullptr);
                qzEntity::AddChild(m_env->GetRootEntity(), poof);
                m_sound.Play(0, kSoundPoof);
            }
            if (t > kLiftStartTime) {
                Rest();
                RequestState(kStateJets);
            }
            break;
        case kStateJets: ShowSequence(m_fireHeld ? "fireBig" : "fire"); break;
        case kStateKnockedOff:
            Shake();
            if (t > kKnockedOffTime) {
                Rest();
                RequestState(kStateGone);
            }
            break;
        // The poof was made on entry as a child of the root, so the gear can be dropped on its
        // first update here.
        case kStateGone: m_flags |= kEntityFlag_Dead; break;
        default: break;
    }
}
