/*
 * Runs a coin hazard from its own sequence value: a splash plays once and goes, while a wave moves
 * through its intro into a loop until its time is up. m_timer is both the delay, when negative,
 * and the age. SetDelay changes what the constructor has set up, so it is called on a finished
 * object before its first update.
 */
#include "bosses/CoinWave.h"

#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderPass.h"

const HitDesc CoinWave::kCoinWaveHit = HitRow(2.0f, 40.0f, 0.5f, 0.5f, 0, 2, 0.0f, 1.0f, 0x400);

CoinWave::CoinWave(qzEnv* env, const qzVec3& position, int32_t direction) : qzEntity(env, nullptr), m_combatCore(this) {
    m_cullMode = 2;
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    const bool banked = qzFileReader::IsInData(kBank);
    if (banked) m_pAnim->SetAnb(kBank);
    else qzLog("CoinWave: the bank \"%s\" is not in the data; the wave has no look\n", kBank);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, 0.7f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);
    if (direction == 0) {
        m_sequence = kSplash;
        if (banked) m_pAnim->Play("coinSplash", 1, 1.0f, true);
    } else {
        if (direction < 0) FaceLeft();
        else FaceRight();
        m_sequence = kIntro;
        if (banked) m_pAnim->Play("coinWaveIntro", 1, 1.0f, true);
    }
    SetPosition(position);

    m_combatCore.m_pHitSource = this;
    m_combatCore.Init(env, m_pAnim, 1.0f, 0, 1);
    m_combatCore.m_bSyncFacing = true;
    m_combatCore.SetAttack(kCoinWaveHit);
    m_combatCore.m_bAttackLanded = 0;
    AddComponent(&m_combatCore, false);
    m_timer = 0.0f;
}

CoinWave::~CoinWave() { RemoveComponent(&m_combatCore); }

void CoinWave::Update(float dt) {
    qzEntity::Update(dt);
    m_timer += dt;
    const qzVec3 velocity(IsFacingLeft() ? -kSpeed : kSpeed, 0.0f, 0.0f);
    switch (m_sequence) {
        case kSplash:
            // A hidden sprite marks a splash still waiting. The restart comes before the test for
            // a finished sequence, so a delayed splash is shown and armed before it can be
            // removed.
            if (m_timer >= 0.0f && !m_pAnim->m_visible) {
                m_pAnim->SetVisible(true);
                m_combatCore.SetAttackActive(true);
                if (m_pAnim->GetBank()) m_pAnim->Play("coinSplash", 1, 1.0f, true);
            }
            if (m_timer >= 0.0f && !m_pAnim->IsPlaying()) Kill();
            break;
        case kIntro:
            Move(velocity);
            if (!m_pAnim->IsPlaying()) {
                m_sequence = kWave;
                if (m_pAnim->GetBank()) m_pAnim->Play("coinWave", -1, 1.0f, true);
            }
            break;
        case kWave:
            Move(velocity);
            // The timer has run since construction, so the intro counts towards the life: 2.25 s
            // at 25 is about 56 units of travel.
            if (m_timer >= kWaveLife) Kill();
            break;
    }
}

// SetDelay(0.5) puts the timer at -0.5. Only the splash branch of Update shows the sprite and arms
// the attack again, so this is for splashes.
void CoinWave::SetDelay(float delay) {
    m_timer = -delay;
    m_pAnim->m_speed = 0.0f;
    m_pAnim->SetVisible(false);
    m_combatCore.SetAttackActive(false);
}

bool CoinWave::IsHarmful() const {
    const AttackShape* shape = m_combatCore.m_pAttackShape;
    return shape && shape->m_bActive && m_combatCore.GetAttackMask() != 0;
}
