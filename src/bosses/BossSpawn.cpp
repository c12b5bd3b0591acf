/*
 * Helpers for placing a boss and starting its fight: they find the spawn point, write the
 * session's tracker bytes, set the reward, show the health bar and build a seat sprite. They keep
 * no state of their own; results go to the session, the HUD or the caller. RecordFightStart ends
 * in SetStageReward, so starting a fight also settles the pending reward.
 */
#include "bosses/BossSpawn.h"

#include <cmath>

#include "enemies/Enemy.h"
#include "hud/HealthHUD.h"
#include "hud/HUD.h"
#include "objects/MoneyValue.h"
#include "save/BodySwap.h"
#include "save/SaveManager.h"
#include "stage/LevelObject.h"
#include "save/SessionFields.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzGameCamera.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzWorldManager.h"

namespace BossSpawn {

// An exact (0, 0, 0) means no position was given, so the named point decides; if that is absent
// too, the boss stays at the origin.
qzVec3 ResolvePosition(const tqEnv* env, const qzVec3& position, const char* pointName) {
    if (position.x != 0.0f || position.y != 0.0f || position.z != 0.0f) return position;
    qzVec3 at;
    if (!env->m_pSpawnManager || !env->m_pSpawnManager->GetNamedPointPosition(pointName, at)) {
        qzLog("Boss spawn: named point \"%s\" is not in the stage\n", pointName);
        return qzVec3();
    }
    return at;
}

void RecordFightStart(uint32_t objectType, const qzSpawnPoint* spawnPoint, bool markCheckpoint, const RunFlags& flags) {
    SessionManager* session = SessionManager::GetIfExists();
    if (!session) return;
    for (int32_t i = 0; i < 4; ++i) {
        if (flags.byte[i] != kKeep) SessionFields::BossTracker(*session, i) = uint8_t(flags.byte[i]);
    }
    // Entry 4 is left alone.
    SessionFields::BossTracker(*session, 5) = 0;
    SessionFields::BossTracker(*session, 6) = 0;
    if (markCheckpoint) SessionFields::ProgressCheckpoint(*session) = -2;
    SetStageReward(int32_t(objectType), spawnPoint);
}

void SetStageReward(int32_t objectType, const qzSpawnPoint* spawnPoint) {
    SessionManager* session = SessionManager::GetIfExists();
    if (!session) return;
    const uint32_t bit = tqEnv::GetStageBit(qzWorldManager::s_currentState);
    // A stage without a bit never counts as beaten; without the zero test, (flags & 0) == 0 would
    // hold and cancel its reward.
    const bool beaten =
        bit != 0 && SaveManager::Exists() && (SaveManager::Get()->GetActiveRecord().uProgressFlags & bit) == bit;
    session->m_pendingBossReward = beaten ? 0u : uint32_t(MoneyValueOfObject(objectType, spawnPoint));
}

void SinkHiddenLayer(Enemy& boss, float& y, float low, float speed) {
    // Makes the landing below happen once: with low -9.6, y -9.5 and a step of 0.2, y passes to
    // -9.7, is set to -9.6, and later calls return here.
    if (y <= low) return;
    y -= speed * boss.m_frameDt;
    if (y > low) return;
    boss.m_sound.StopByKey(195, true);
    boss.m_sound.Play(0, 200);
    if (boss.m_env->m_camera) boss.m_env->m_camera->AddShake(5.0f, 0.25f);
    y = low;
}

void ShowBossBar(Enemy& boss, float timing) {
    HUD* hud = static_cast<tqEnv*>(boss.m_env)->m_pHud[0];
    if (!hud) return;
    hud->SetBossHealth(&boss.m_combat.m_health);
    if (hud->m_pBossHealth) hud->m_pBossHealth->m_bossTiming = timing;
}

// Edges count as inside, depth is ignored, and without a spawn manager every point passes.
bool IsInSpawnArea(const tqEnv* env, const qzVec3& point) {
    const qzSpawnManager* spawns = env->m_pSpawnManager;
    if (!spawns) return true;
    const qzBox& box = spawns->GetSpawnBox();
    const qzVec3 d = point - box.m_centre;
    return std::fabs(d.x) <= box.m_halfExtents.x && std::fabs(d.y) <= box.m_halfExtents.y;
}

qzAnimComponent* NewSeatAnim(const qzSpawnPoint* node, const char* boss, int32_t row, const char* fallback) {
    const char* bank = BodySwap::GetAnimBankPath(0, row);
    // The fallback goes through the data check below as well.
    if ((!bank || !qzFileReader::IsInData(bank)) && fallback) bank = fallback;
    if (!bank || !qzFileReader::IsInData(bank)) {
        LogLevelNode(node, "%s: the seat bank \"%s\" is not in the data; no seat sprite", boss, bank ? bank : "(none)");
        return nullptr;
    }
    // Nothing here keeps the new component, so the caller must take it over.
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(bank);
    return anim;
}

}  // namespace BossSpawn
