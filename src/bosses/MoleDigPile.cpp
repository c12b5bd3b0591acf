/*
 * Runs one mound through three states, form, rumble and burst, and marks it dead when the burst
 * animation ends. The combat core's m_bIgnoreHits doubles as the record that the pile was dug up:
 * it is set before the burst is requested, and the burst's entry reads it to choose between
 * throwing rocks and crumbling. Piles talk to each other only through the boss's m_quickReveal,
 * which a dug-up true pile raises and each pile polls in Update.
 */
#include "bosses/MoleDigPile.h"

#include "bosses/MoleFlamingRock.h"
#include "bosses/MoleOstrelBoss.h"
#include "combat/Debris.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzFileReader.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

namespace {
// The burst's five rocks: left, right, up and the two upper diagonals.
const qzVec3 kRockVelocities[] = {qzVec3(-13.0f, 0.0f, 0.0f), qzVec3(13.0f, 0.0f, 0.0f), qzVec3(0.0f, 13.0f, 0.0f),
                                  qzVec3(6.5f, 6.5f, 0.0f), qzVec3(-6.5f, 6.5f, 0.0f)};
constexpr float kRockLift = 1.25f;
constexpr uint8_t kDebrisPieces = 4;
}  // namespace

MoleDigPile::MoleDigPile(qzEnv* env, const qzVec3& position, int32_t kind)
    : qzEntity(env, nullptr), m_stateMachine(this), m_kind(kind), m_combat(this) {
    AddComponent(&m_sound, false);
    m_cullMode = 0;
    AddComponent(&m_stateMachine, false);
    m_pAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    if (qzFileReader::IsInData(kBank)) m_pAnim->SetAnb(kBank);
    else qzLog("MoleDigPile: the bank \"%s\" is not in the data; the pile has no look\n", kBank);
    m_pAnim->m_localOffset = qzVec3(0.0f, 0.0f, 3.0f);
    m_pAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_pAnim->m_sprite.m_stencilMask = 1;
    AddComponent(m_pAnim, true);
    SetPosition(position);
    m_combat.m_pHitSource = this;
    m_combat.Init(env, m_pAnim, 1.0f, 0x10, 0);
    m_combat.m_bMinimumDamage = true;
    AddComponent(&m_combat, false);
    m_stateMachine.RequestState(kStateForm);
    // One random cut goes to both timers, so piles rumble at different moments yet burst together:
    // a cut of 0.3 waits 0.3 s after the form animation and then rumbles 2.1 - 0.3 = 1.8 s, again
    // 2.1 s in all.
    m_formDelay = m_rumbleCut = qzRandomFloat(kMaxCut);
}

MoleDigPile::~MoleDigPile() {
    m_sound.StopAll();
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

void MoleDigPile::Play(const char* sequence, int32_t loops) {
    if (m_pAnim->GetBank()) m_pAnim->Play(sequence, loops, 1.0f, true);
}

// Without a bank an animation counts as finished, so a pile with no look still gets through its
// states.
bool MoleDigPile::AnimFinished() const { return !m_pAnim->GetBank() || !m_pAnim->IsPlaying(); }

void MoleDigPile::RequestState(int32_t state) {
    if (GetState() != state) m_stateMachine.RequestState(state);
}

void MoleDigPile::Update(float dt) {
    // The true pile was dug up: every other pile crumbles without rocks.
    const MoleOstrelBoss* boss = MoleOstrelBoss::s_pInstance;
    if (boss && boss->m_quickReveal && GetState() != kStateBurst) {
        // Set before the request, so that the burst's entry sees the pile as dug up and throws no
        // rocks.
        m_combat.m_bIgnoreHits = 1;
        RequestState(kStateBurst);
    }
    qzEntity::Update(dt);
}

void MoleDigPile::OnStateEnter() {
    switch (GetState()) {
        case kStateForm: Play(m_kind == kDecoy ? "form" : "mQForm", 1); break;
        case kStateRumble:
            if (m_kind == kDecoy) Play("rumble", -1);
            else Play(m_kind == kMarkedDecoy ? "rumbleMQRevealDecoy" : "rumbleMQReveal", 1);
            break;
        case kStateBurst:
            Play("explode", 1);
            if (!IsDugUp()) {
                const qzVec3 from = GetPosition() + qzVec3(0.0f, kRockLift, 0.0f);
                for (const qzVec3& velocity : kRockVelocities) {
                    // The rocks hang from the root entity and not from the pile, which dies when
                    // its burst animation ends.
                    qzEntity::AddChild(m_env->GetRootEntity(), new PileFlamingRock(m_env, from, velocity));
                }
            } else if (m_kind == kTruePile && MoleOstrelBoss::s_pInstance) {
                MoleOstrelBoss::s_pInstance->m_quickReveal = true;
            }
            break;
        default: break;
    }
}

void MoleDigPile::OnStateUpdate() {
    switch (GetState()) {
        case kStateForm:
            if (!AnimFinished()) break;
            m_formDelay -= m_frameDt;
            if (m_formDelay <= 0.0f) RequestState(kStateRumble);
            break;
        case kStateRumble:
            if (m_kind != kDecoy && AnimFinished()) Play(m_kind == kMarkedDecoy ? "rumbleMQDecoyIdle" : "rumbleMQidle", -1);
            if (m_stateMachine.GetStateTime() > kRumbleTime - m_rumbleCut) RequestState(kStateBurst);
            break;
        case kStateBurst:
            if (AnimFinished()) m_flags |= kEntityFlag_Dead;
            break;
        default: break;
    }
}

uint32_t MoleDigPile::GetHitResponse(const HitInfo& hit) {
    // The conditional binds looser than ||, so either test alone gives 1: kind 3 with no flags
    // does, and so does another kind with flag 0x80.
    return hit.desc.attackKind == kDigKind || (hit.desc.flags & kDigFlags) ? 1u : 0u;
}

void MoleDigPile::OnKilled(HitInfo& hit) {
    if (GetState() == kStateBurst) return;
    // This flag must precede the request for the same reason as in Update; it also makes IsDugUp
    // true, which lets a true pile signal the boss.
    m_combat.m_bIgnoreHits = 1;
    m_hitDirX = hit.desc.direction.x;
    Debris::SpawnFan(m_env, GetPosition(), kDebrisPieces, m_hitDirX, 19.0f, 21.0f);
    m_sound.Play(0, kSoundCrumble);
    RequestState(kStateBurst);
}
