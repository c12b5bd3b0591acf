/*
 * Gives tests a plain enemy that is ready once constructed: the sprite is playing, the combat core
 * is set up and the normal state is requested. A test then steers it from outside through
 * m_walkSpeed and counts its first updates.
 */
#pragma once
// The small enemy of the enemy tests: a sprite from the fixture's bank, a character body from its
// "world_collision" rectangle, contact damage, and state 1 walking at m_walkSpeed.
#include "enemies/Enemy.h"
#include "enemies/EnemyFixture.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsUtils.h"
#include "qzRenderPass.h"

namespace enemy_fixture {

struct TestEnemy : Enemy {
    TestEnemy(tqEnv* env, qzSpawnPoint* point, const qzVec3& at, uint32_t flags = 0, bool withBody = true,
              float gravity = -64.0f)
        : Enemy("TestEnemy", env, point, at) {
        m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        m_pAnim->SetAnb(enemy_fixture::kEnemyBank);
        m_pAnim->Play("walk", -1, 1.0f);
        AddComponent(m_pAnim, true);
        m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        // The body is measured from the animation, so the bank and sequence must be set before
        // this. Without a body m_pBody is not set here, and Body() must not be called.
        if (withBody) {
            qzPhysicsCharacter* body = qzPhysicsUtils::CreateFromAnimRect(m_pAnim, this, "world_collision", at,
                                                                          env->m_physicsWorld, nullptr, 2.0f, 0);
            body->SetFilter(0, 0x82C7);
            body->SetAcceleration(qzVec3(0.0f, gravity, 0.0f));
            m_pBody = body;
            AttachPhysics(body);
        }
        m_combat.Init(env, m_pAnim, 3.0f, 2, 1);
        m_combat.SetAttack(kEnemyTouchHit);
        AddComponent(&m_combat, false);
        m_enemyFlags = flags;
        m_stateMachine.RequestState(kStateNormal);
        CreateCharacter();
    }
    void OnStateUpdate() override {
        // Written again at every update, ahead of the base class, so a changed m_walkSpeed takes
        // effect at the next one and other changes to x do not last.
        if (GetState() == kStateNormal && m_pBody) m_pBody->AsCharacter()->m_velocity.x = m_walkSpeed;
        Enemy::OnStateUpdate();
    }
    void OnFirstUpdate() override { ++firstUpdates; }
    qzPhysicsCharacter* Body() const { return m_pBody->AsCharacter(); }
    float m_walkSpeed = 0.0f;
    int firstUpdates = 0;
};

}  // namespace enemy_fixture
