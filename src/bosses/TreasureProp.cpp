/*
 * Supplies the parts that thrown props share and leaves behaviour to the derived class. The
 * constructor lists the state machine and sound emitter; AddLook, MakeBody and Arm are for the
 * derived class to call. Arm hands the combat core the first look, so AddLook has to come before
 * it.
 */
#include "bosses/TreasureProp.h"

#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

TreasureProp::TreasureProp(qzEnv* env) : qzEntity(env, nullptr), m_stateMachine(this), m_combatCore(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_soundEmitter, false);
}

TreasureProp::~TreasureProp() {
    // These components are members of the prop, so they leave the entity's list before their
    // storage goes.
    RemoveComponent(&m_combatCore);
    RemoveComponent(&m_soundEmitter);
    RemoveComponent(&m_stateMachine);
}

void TreasureProp::RequestState(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

qzAnimComponent* TreasureProp::AddLook(const char* bank, const qzVec3& offset, const char* owner) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(bank)) anim->SetAnb(bank);
    else qzLog("%s: the bank \"%s\" is not in the data; it has no look\n", owner, bank);
    anim->m_localOffset = offset;
    anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(anim, true);
    if (!m_pAnim) m_pAnim = anim;
    return anim;
}

void TreasureProp::MakeBody(const qzVec3& position, uint32_t mask, uint32_t priority, float drop) {
    m_pBody = qzPhysicsUtils::CreateCharacter(m_env->m_physicsWorld, position, qzVec3(kHalfExtent, kHalfExtent, 1.0f),
                                              this, 2.0f, priority, false);
    m_pBody->SetFilter(0, mask);
    m_pBody->m_pOwnerEntity = this;
    AttachPhysics(m_pBody);
    // drop is used as a plain distance: with position.y 5 and drop 0.6 the body is centred at 5
    // and the prop's own point lies at 4.4.
    SetPosition(position - qzVec3(0.0f, drop, 0.0f));
}

void TreasureProp::Arm(const HitDesc& hit, uint32_t attackMask) {
    m_combatCore.m_pHitSource = this;
    m_combatCore.Init(m_env, m_pAnim, 1.0f, 4, attackMask);
    m_combatCore.SetAttack(hit);
    m_combatCore.m_bIgnoreHits = 0;
    m_combatCore.m_bAttackLanded = 0;
    // Lists the core on each call, so a prop should arm itself once.
    AddComponent(&m_combatCore, false);
}
