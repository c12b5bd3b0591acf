#include "bosses/BossRoundTable.h"

#include "bosses/BossDeathFlash.h"
#include "enemies/Enemy.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzPhysicsCharacter.h"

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
