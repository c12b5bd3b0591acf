/*
 * Puts a damaging wave under a charging player and keeps it there. The driver times how long the
 * player has been both charged and grounded, creates the wave after a delay, then moves and turns
 * it with the player at each update. When either condition fails it starts the outro and lets go,
 * and the wave ends itself.
 */
#include "heroes/RunningWave.h"

#include "combat/CombatSound.h"
#include "player/Player.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"

namespace {
HitDesc WaveHit() {
    HitDesc d;
    d.damage = 1.0f;
    d.force = 100.0f;
    d.direction = qzVec3(0.25f, 0.75f, 0.0f);
    d.attackKind = 20;
    d.stunTime = 0.0f;
    d.rehitTime = 0.3f;
    d.flags = 0x100c02;
    return d;
}
}  // namespace

RunningWave::RunningWave(tqEnv* env, const qzVec3& position, int32_t playerIndex)
    : LevelObject("RunningWave", env, nullptr, position) {
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("intro", 1, 1.0f, true);
    m_pAnim->m_localOffset.z = m_baseDepth;
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 0.0f, 0, kAttackMask);
    m_combat.SetAttack(WaveHit());
    m_combat.SetAttackPlayerIndex(playerIndex);
    AddComponent(&m_combat, false);
    AddComponent(&m_sound, false);
    m_cullMode = 3;
    m_transform.m_position = position;
    PlayCombatSound(&m_sound, kSoundStart);
}

RunningWave::~RunningWave() {
    RemoveComponent(&m_sound);
    RemoveComponent(&m_combat);
}

void RunningWave::Update(float dt) {
    if (!m_pAnim->IsPlaying()) {
        if (m_pAnim->IsSequence("intro")) {
            m_pAnim->Play("idle", -1, 1.0f, true);
        } else {
            m_flags |= kEntityFlag_Dead;
        }
    }
    LevelObject::Update(dt);
}

void RunningWave::PlayOutro() {
    // The test keeps a repeated call from restarting an outro under way.
    if (!m_pAnim->IsSequence("outro")) m_pAnim->Play("outro", 1, 1.0f, true);
}

void RunningWaveDriver::Update(float dt) {
    Player* player = m_pPlayer;
    if (player->m_chargeTimer >= kMinCharge && player->IsGrounded()) {
        m_groundedTime += dt;
        // The time keeps counting once the wave exists, so this delay holds back only its
        // creation.
        if (m_groundedTime < kWaveDelay) return;
        qzAnimComponent* playerAnim = player->GetAnim();
        RunningWave* wave = GetWave();
        if (!wave) {
            wave = new RunningWave(static_cast<tqEnv*>(player->m_env), player->GetPosition(), player->m_playerIndex);
            if (playerAnim) {
                wave->m_pAnim->m_localOffset.z = playerAnim->m_localOffset.z + wave->m_baseDepth - 1.0f;
                wave->m_pAnim->GetSprite().m_depthBias += playerAnim->GetSprite().m_depthBias;
            }
            qzEntity::AddChild(player->m_env->GetRootEntity(), wave);
            qzEntityRef::Set(&m_wave, wave);
        }
        // Adds the height at which the player's sprite is drawn above its position, so the wave
        // follows the sprite.
        const float raise = playerAnim ? playerAnim->m_localOffset.y : 0.0f;
        wave->m_transform.m_position = player->GetPosition() + qzVec3(0.0f, raise, 0.0f);
        if (player->IsFacingLeft() != wave->IsFacingLeft()) wave->FlipFacing();
        return;
    }
    if (RunningWave* wave = GetWave()) {
        wave->PlayOutro();
        // Dropping the reference leaves the wave to finish its outro where it stands, and a new
        // charge builds a fresh one after the full delay.
        qzEntityRef::Set(&m_wave, nullptr);
    }
    m_groundedTime = 0.0f;
}
