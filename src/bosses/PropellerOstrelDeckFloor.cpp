/*
 * Builds one deck segment from a sprite, a static-looking box body and a combat part, then runs it
 * through two states. Hits and the boss's collapse both merely request the broken state; the entry
 * handler does the actual breaking, so sound, debris and shake have one source. The update polls
 * the boss singleton each frame, so the boss need not notify its segments.
 */
#include "bosses/PropellerOstrelDeckFloor.h"

#include "bosses/PropellerOstrelBoss.h"
#include "combat/ParticleSpawn.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzParticleEffectComponent.h"
#include "qzPhysicsComponent.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace {
constexpr uint32_t kDeckCategory = 1;
const qzVec3 kDeckFallbackHalf(6.4f, 0.4f, 0.0f);
}  // namespace

PropellerOstrelDeckFloor::PropellerOstrelDeckFloor(tqEnv* env, const qzVec3& position)
    : LevelObject("PropellerOstrelDeckFloor", env, nullptr, position), m_stateMachine(this) {
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_stateMachine.RequestState(kStateWhole);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    const bool banked = qzFileReader::IsInData(kBank);
    if (banked) {
        m_pAnim->SetAnb(kBank);
        m_pAnim->Play("floor", -1, 1.0f);
    }
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, position.z);
    m_pAnim->m_scale = qzVec3(1.0005f, 1.0f, 1.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);

    // The deck stands on its drawn rectangle; without one (no bank) a plank of the usual size.
    qzVec3 half = kDeckFallbackHalf, centre = position;
    // The rectangle's position is relative to the given point, so both are added to get the body's
    // centre, while z stays that of the segment.
    if (banked && m_pAnim->FindPropertyByName("world_collision")) {
        half = m_pAnim->GetPropertyRectSize("world_collision");  // half extents
        centre = position + m_pAnim->GetPropertyRectPosition("world_collision");
        centre.z = position.z;
    }
    m_pBody = qzPhysicsUtils::CreateBox(env->m_physicsWorld, half, centre, this, 0.0f, kDeckCategory, true);
    m_pBody->SetFilter(kDeckCategory, 0);
    AttachPhysics(m_pBody);
    // The segment stands where its body is; the sprite keeps its place about the given point.
    SetPosition(centre);
    // Cancels the move to the body's centre: with a rectangle 3 to the right, the entity moves +3
    // and the sprite offset changes by -3, so the picture stays put.
    m_pAnim->m_localOffset.x += position.x - centre.x;
    m_pAnim->m_localOffset.y += position.y - centre.y;

    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);
    AddComponent(m_pAnim, true);
}

PropellerOstrelDeckFloor::~PropellerOstrelDeckFloor() {
    // These three are members of the object, so they must leave the component list before their
    // own destructors run.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

void PropellerOstrelDeckFloor::OnDamaged(HitInfo&) {
    if (GetState() != kStateBroken) m_stateMachine.RequestState(kStateBroken);
}

void PropellerOstrelDeckFloor::OnStateEnter() {
    if (GetState() != kStateBroken) return;
    m_sound.Play(0, kBreakSound);
    if (m_pAnim->GetBank() && !m_pAnim->IsSequence("floorbroke")) m_pAnim->Play("floorbroke", -1, 1.0f);
    // Clearing the category as well as the mask ends collision, while the body itself stays
    // attached and m_pBody stays valid.
    if (m_pBody) m_pBody->SetFilter(0, 0);
    if (ParticleSpawn::Handle pieces = ParticleSpawn::DeckFloorPieces(m_env, 1.1f)) {
        pieces->StoreOffset(qzVec3(0.0f, 2.0f, 1.1f));
        pieces->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale |
                                            qzRenderComponent::kSync_Rotation);
        pieces->ResumeEmission();
        AddComponent(pieces, true);
    }
    const PropellerOstrelBoss* boss = PropellerOstrelBoss::Get();
    if (m_env->m_camera) m_env->m_camera->AddShake(boss && boss->m_exVariant ? kHardShake : kShake, kShakeTime);
}

void PropellerOstrelDeckFloor::OnStateUpdate() {
    const qzLayerManager* layers = m_env->GetLayerManager();
    m_pAnim->SetVisible(!layers || layers->GetLayerCount() == 0 || layers->IsLayerVisible(0));
    const PropellerOstrelBoss* boss = PropellerOstrelBoss::Get();
    const bool collapse = boss && boss->m_exVariant && boss->m_deckCollapsed;
    if (!collapse) return;
    // A whole segment breaks first and is hidden on a later update, once its state is broken. The
    // visibility line above runs every update, so the hiding has to be repeated each time too.
    if (GetState() == kStateWhole) m_stateMachine.RequestState(kStateBroken);
    else m_pAnim->SetVisible(false);
}
