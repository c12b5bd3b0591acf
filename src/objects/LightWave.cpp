#include "objects/LightWave.h"

#include "combat/Projectile.h"
#include "stage/tqEnv.h"
#include "objects/Checkpoint.h"
#include "qzAnimComponent.h"

namespace {
constexpr float kQuarterTurn = 1.5707964f;
}

LightWave::LightWave(tqEnv* env) : qzEntity(env, nullptr) { m_objectType = 0; }

void LightWave::Update(float dt) {
    m_elapsed += dt;
    if (m_elapsed <= kDelay) {
        qzEntity::Update(dt);
        return;
    }
    Checkpoint* found[kCheckpoints] = {};
    uint32_t count = 0;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* entity) {
        if (count < kCheckpoints && entity->m_objectType == Checkpoint::kObjectType) {
            found[count++] = static_cast<Checkpoint*>(entity);
        }
    });
    qzVec3 last;
    for (uint32_t i = 0; i < count; ++i) {
        Checkpoint* checkpoint = found[i];
        if (!m_strikeLit) {
            checkpoint->TakeDirectHit();
        } else if (!checkpoint->m_alreadyMarked) {
            checkpoint->m_markValue = 1.0f;
            HitInfo hit;
            hit.desc.damage = 1.0f;
            checkpoint->m_combat.ReceiveHit(0, hit);
        }
        last = checkpoint->GetPosition();
    }
    if (m_sendWave) {
        ProjectileDesc desc;
        desc.anbPath = kWaveBank;
        desc.sequenceName = "Default";
        desc.size = qzVec3(0.2f, 0.2f, 1.0f);
        desc.lifetime = 1.0f;
        desc.flags = 12;
        auto* wave = new Projectile(m_env, last + qzVec3(-0.1f, 4.4f, 0.0f), qzVec3(0.0f, 48.0f, 0.0f), desc);
        wave->m_pAnim->m_rotation = kQuarterTurn;
        wave->m_combat.SetRotateWithAnim(true);
        qzEntity::AddChild(m_env->GetRootEntity(), wave);
    }
    Kill();
    qzEntity::Update(dt);
}
