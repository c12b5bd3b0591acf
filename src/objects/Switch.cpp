/*
 * A hit does not change the lever's state; it only starts the countdown shared by the stage.
 * OnStateUpdate compares that countdown with the current state and asks for the other one when
 * they differ. Entering a state plays its change-over sequence once, and a later update swaps in
 * the loop when that has ended.
 */
#include "objects/Switch.h"

#include "combat/CombatSound.h"
#include "objects/SwitchCountdown.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kSwitchSpriteDepth = 3.0f;
// Attack kinds the lever answers apart from the rest.
enum : int32_t { kSwitchAttackSpin = 5, kSwitchAttackKind27 = 27, kSwitchAttackHook = 28, kAttackKind29 = 29 };
}  // namespace

Switch::Switch(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("Switch", env, spawnPoint, position), m_stateMachine(this) {
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);

    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_pAnim->SetAnb(kBank);
    m_pAnim->Play("off", -1, 1.0f);
    m_pAnim->StoreOffset(qzVec3(0.0f, 0.0f, kSwitchSpriteDepth));
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_pAnim, true);

    m_combat.Init(env, m_pAnim, 1.0f, 4, 0);
    AddComponent(&m_combat, false);

    // A value that does not parse gives 0: a hit then switches nothing on.
    if (spawnPoint && spawnPoint->GetProperty("TIME_ON")) m_timeOn = spawnPoint->GetPropertyFloat("TIME_ON");

    // A lever that comes into view during a countdown shows "on" at once.
    m_stateMachine.RequestState(IsTimerRunning() ? kStateOn : kStateOff);
}

Switch::~Switch() {
    // The components are members, so they are taken off the entity before their storage is
    // destroyed.
    RemoveComponent(&m_combat);
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

SwitchCountdown* Switch::FindTimer() {
    // The pointer is kept once found and never cleared here, so the countdown must live as long as
    // the lever uses it. Without one, hits do nothing.
    if (!m_pTimer) m_pTimer = m_env->FindComponent<SwitchCountdown>();
    return m_pTimer;
}

bool Switch::IsTimerRunning() {
    SwitchCountdown* timer = FindTimer();
    return timer && timer->m_remaining > 0.0f;
}

uint32_t Switch::GetHitResponse(const HitInfo& hit) {
    switch (hit.desc.attackKind) {
        case kSwitchAttackSpin: return 0x141;
        case kSwitchAttackKind27: return 0x40001;
        case kSwitchAttackHook:
        case kAttackKind29: return 0;
        default: return 0x41;
    }
}

void Switch::AdjustDamage(HitInfo& hit) { hit.desc.damage = 0.0f; }

void Switch::OnDamaged(HitInfo&) {
    SwitchCountdown* timer = FindTimer();
    if (!timer) return;
    // Tested before Start sets a new time, so a hit that only renews a running countdown makes no
    // start sound.
    if (timer->m_remaining <= 0.0f) PlayCombatSound(&m_sound, kSoundStart);
    timer->Start(m_timeOn);
}

void Switch::PlayStateSequence(const char* looping, const char* change) {
    // A negative previous state means this is the first entry, so a lever built during a countdown
    // goes straight to "on" without playing "switchOn".
    if (m_pAnim->IsSequence(looping) || m_stateMachine.GetPreviousState() < 0) {
        m_pAnim->Play(looping, -1, 1.0f);
    } else {
        m_pAnim->Play(change, 1, 1.0f, true);
    }
}

void Switch::OnStateEnter() {
    if (m_stateMachine.GetState() == kStateOn) PlayStateSequence("on", "switchOn");
    else PlayStateSequence("off", "switchOff");
}

// The lever follows the countdown, not its hits.
void Switch::OnStateUpdate() {
    const bool on = m_stateMachine.GetState() == kStateOn;
    const char* change = on ? "switchOn" : "switchOff";
    // Only a finished change-over is replaced; the looping sequences are left to run.
    if (m_pAnim->IsSequence(change) && !m_pAnim->IsPlaying()) m_pAnim->Play(on ? "on" : "off", -1, 1.0f);
    // This does not wait for the change-over: if the time runs out during "switchOn", the lever
    // turns to off at once.
    if (IsTimerRunning() != on) m_stateMachine.RequestState(on ? kStateOff : kStateOn);
}
