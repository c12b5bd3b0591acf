/*
 * Turns hits into a spin that adds up and then runs out. OnDamaged raises the rate and refills the
 * remaining spin, OnStateUpdate drains it and drives the lever's animation speed, and
 * GetOpenAmount derives the opening from the same three values: remaining, peak and rate.
 */
#include "objects/Valve.h"

#include "combat/CombatSound.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kWheelDepth = 3.0f;
constexpr float kWheelDrawDepth = 1.5f;
constexpr float kLeverDepth = 2.9f;
const qzVec3 kOffset(-1.0f, 1.6f, 0.0f);  // from the spawn position
enum : int32_t { kAttackSpin = 5, kAttackKind27 = 27, kAttackHook = 28 };

qzAnimComponent* MakeSprite(qzEntity* owner, const char* sequence, float depth) {
    auto* anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    anim->SetAnb(Valve::kBank);
    anim->Play(sequence, -1, 1.0f);
    anim->StoreOffset(qzVec3(0.0f, 0.0f, depth));
    anim->SetParent(&owner->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    owner->AddComponent(anim, true);
    return anim;
}
}  // namespace

Valve::Valve(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("Valve", env, spawnPoint, position + kOffset), m_stateMachine(this) {
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
    m_pAnim = MakeSprite(this, "idle", kWheelDepth);
    m_pAnim->m_sprite.m_depthBias = kWheelDrawDepth;
    m_pLever = MakeSprite(this, "lever", kLeverDepth);
    // The lever stands still until OnStateUpdate gives it a speed from the spin.
    m_pLever->m_speed = 0.0f;
    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);
    if (spawnPoint && spawnPoint->GetProperty("DECREASE")) m_decrease = spawnPoint->GetPropertyFloat("DECREASE");
    m_stateMachine.RequestState(0);
}

Valve::~Valve() {
    // These three are members added as not owned, so they are taken off the entity before they are
    // destroyed. The two sprites were added as owned and need no call here.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

uint32_t Valve::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case kAttackSpin: return 0x141;
        case kAttackHook: return 0;
        case kAttackKind27: return 0x40001;
        default: return 0x41;
    }
}

// The peak keeps the uncapped value: a hit at the top rate refills the spin to full.
void Valve::OnDamaged(HitInfo&) {
    // The rate does not fade while spin is left, so quick hits add up. From rest the first hit
    // gives rate 0.2 and peak 1.1; at the cap, 2.0 + 0.2 gives peak 2.1 before the rate is cut
    // back to 2.0.
    const float v = m_rate + m_spinPerHit;
    m_hitFrames = kHitFrames;
    m_rate = v;
    m_peak = m_remaining = v * 0.5f + 1.0f;
    PlayCombatSound(&m_sound, kSoundHit);
    if (m_rate > kMaxRate) m_rate = kMaxRate;
}

void Valve::OnStateEnter() { m_pAnim->Play("idle", -1, 1.0f, true); }

void Valve::OnStateUpdate() {
    const float spin = m_stateMachine.m_lastDt * m_decrease;
    // Spin that would drop below zero this step ends at exactly zero and takes the rate with it,
    // so the next hit starts again from rate 0.
    if (m_remaining <= 0.0f || m_remaining - spin < 0.0f) {
        m_rate = 0.0f;
        m_remaining = 0.0f;
    } else {
        m_remaining -= spin;
        // A negative decrease winds the spin up: held at the peak, so the amount never passes 1.
        if (m_remaining > m_peak) m_remaining = m_peak;
    }
    if (m_rate > kMaxRate) m_rate = kMaxRate;
    // The peak starts at 1 and a hit sets it from the raised rate, so before the first hit this is
    // 0 / 1 and the lever rests.
    m_pLever->m_speed = m_remaining / m_peak * m_rate;
    if (m_hitFrames > 0) --m_hitFrames;
}
