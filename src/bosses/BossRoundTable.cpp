#include "bosses/BossRoundTable.h"

#include "bosses/BossDeathFlash.h"
#include "enemies/Enemy.h"
#include "player/PlayerUtil.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"
#include "qzPhysicsWorld.h"

BossRoundTable* BossRoundTable::s_instance = nullptr;

BossRoundTable::BossRoundTable(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("BossRoundTable", env, spawnPoint, position) {
    s_instance = this;
    s_enemyFreeze = 1;
}

BossRoundTable::~BossRoundTable() {
    if (s_instance != this) return;
    s_instance = nullptr;
    s_enemyFreeze = 0;
}

NPCTalkComponent* BossRoundTable::StandGuestUp(Enemy* guest, qzAnimComponent* eatingAnim, NPCTalkComponent* talk,
                                               float halfWidth, const char* key) {
    if (eatingAnim) {
        if (eatingAnim->GetBank()) eatingAnim->Play("idleStanding", -1, 1.0f);
        eatingAnim->m_localOffset.z = 1.8f;
    }
    if (qzPhysicsCharacter* body = guest->m_pBody ? guest->m_pBody->AsCharacter() : nullptr) {
        body->SetVelocity(0.0f, body->GetVelocity().y, 0.0f);
    }
    if (talk) return talk;
    talk = new NPCTalkComponent();
    talk->Setup(nullptr, guest, nullptr);
    talk->m_interactHalfWidth = halfWidth;
    if (eatingAnim) talk->m_animOffsetY = eatingAnim->m_localOffset.y;
    talk->SetOverrideKey(key, 1);
    guest->AddComponent(talk, true);
    return talk;
}

void BossRoundTable::AwaitVictory(Enemy* boss, bool celebrate, int32_t tableEnd, int32_t stageEnd) {
    if (celebrate) PlayerUtil::StartAllPlayersCelebrate(!boss->IsFrozen());
    if (boss->m_stateMachine.GetStateTime() > 9.0f && (PlayerUtil::AreAllPlayersVictoryDone(0.0f) || !celebrate)) {
        boss->RequestState(boss->IsFrozen() ? tableEnd : stageEnd);
    }
}

void BossRoundTable::ReleaseFlungGuest(Enemy* guest) {
    qzPhysicsCharacter* body = guest->m_pBody ? guest->m_pBody->AsCharacter() : nullptr;
    if (!body) return;
    body->SetFilter(0, kGuestFloorMask);
    if (!body->IsManaged() && body->m_pPhysicsWorld) body->m_pPhysicsWorld->GetCharacterManager().Add(body, body->m_priority);
}

void BossRoundTable::UpdateFlungGuest(Enemy* boss, bool falling, int32_t next) {
    const qzPhysicsCharacter* body = boss->m_pBody ? boss->m_pBody->AsCharacter() : nullptr;
    if (!falling) {
        if (!body || body->GetVelocity().y <= 0.0f) boss->RequestState(next);
    } else if (boss->m_pBody && boss->m_pBody->IsGrounded()) {
        boss->m_sound.Play(0, 193);
        boss->RequestState(next);
    }
}
