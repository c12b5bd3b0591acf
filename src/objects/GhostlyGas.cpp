/*
 * Runs a block through a cycle of solid, gone and forming, with a puffed state for hits on the
 * empty spot. Hits arrive in OnDamaged, which picks the next state; OnStateEnter then sets the
 * animation, sound and combat masks, and OnStateUpdate watches the state's time or its animation
 * to move on. The attack mask is set on entering the solid state and cleared on entering gone or
 * puffed, so a forming block is harmless yet can be struck.
 */
#include "objects/GhostlyGas.h"

#include "combat/CombatSound.h"
#include "stage/NodeKeys.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kGhostlyGasSpriteDepth = -0.7f, kBreakDepth = -0.8f;
const HitDesc kGasHit = HazardHit(1.0f, 0.5f);

struct Turn {
    float angle;
    float x, y;  // the sprite's offset, so that the turned block keeps its cell
};
// The offset brings the turned sprite's middle back to (0, 0.8). For rotation 1 the quarter turn
// moves that point to (0.8, 0), and adding (-0.8, 0.8) restores it. Values outside 1 to 3 leave
// the sprite unturned.
Turn TurnOf(int32_t rotation) {
    switch (rotation) {
        case 1: return {-1.5707964f, -0.8f, 0.8f};
        case 2: return {3.1415927f, 0.0f, 1.6f};
        case 3: return {1.5707964f, 0.8f, 0.8f};
        default: return {0.0f, 0.0f, 0.0f};
    }
}
}  // namespace

GhostlyGas::GhostlyGas(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("GhostlyGas", env, spawnPoint, position, scale), m_stateMachine(this) {
    m_objectType = kObjectType;
    AddComponent(&m_sound, false);
    AddComponent(&m_stateMachine, false);
    if (spawnPoint) {
        m_respawnTime = NodeFloat(spawnPoint, "respawn", m_respawnTime);
        m_rotation = ClampToInt(NodeFloat(spawnPoint, "rotation", 0.0f), INT32_MIN, INT32_MAX, 0);
    }
    const Turn turn = TurnOf(m_rotation);

    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("idle", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(turn.x, turn.y, kGhostlyGasSpriteDepth);
    m_anim->m_rotation = turn.angle;
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);

    m_breakAnim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_breakAnim->SetAnb(kBank);
    m_breakAnim->Play("idle", -1, 1.0f);
    m_breakAnim->m_localOffset = qzVec3(0.0f, 0.0f, kBreakDepth);
    m_breakAnim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_breakAnim, true);
    // Hidden until a burst shows it, so that it does not lie over the idle block.
    m_breakAnim->SetVisible(false);

    m_combat.Init(env, m_anim, 1.0f, kStruckByHeroes, 0);
    m_combat.SetRotateWithAnim(true);
    m_combat.SetAttack(kGasHit);
    m_combat.SyncAttackToOwner();
    m_combat.m_pHitSource = this;
    AddComponent(&m_combat, false);

    m_silhouette.m_pEntity = this;
    m_silhouette.m_pAnim = m_anim;
    AddComponent(&m_silhouette, false);
    // Requested last, since entering the state uses the animation and the combat core set up
    // above.
    m_stateMachine.RequestState(kState_Solid);
}

// The four components are members, destroyed before the base class destructor runs, so the entity
// must let go of them here.
GhostlyGas::~GhostlyGas() {
    m_sound.StopAll();
    RemoveComponent(&m_silhouette);
    RemoveComponent(&m_combat);
    RemoveComponent(&m_stateMachine);
    RemoveComponent(&m_sound);
}

uint32_t GhostlyGas::GetHitResponse(const HitInfo& hit) {
    const int32_t kind = hit.desc.attackKind;
    return kind == 28 || kind == 29 ? 0u : 0x40081u;
}

// A solid or forming block bursts. A hit on the empty spot asks for the puff, and one during a
// puff asks for it again.
void GhostlyGas::OnDamaged(HitInfo& hit) {
    hit.desc.damage = 0.0f;
    const int32_t state = GetState();
    m_stateMachine.RequestState(state == kState_Gone || state == kState_Puffed ? kState_Puffed : kState_Gone);
}

// Used where a sound needs its own volume, which is set on the handle; a sound that did not start
// gives none.
void GhostlyGas::PlaySound(int32_t eventId, float volume) {
    if (qzSoundManager::Get().GetSceneCount() <= 0) return;
    if (qzSoundEventHandle handle = m_sound.Play(0, eventId)) handle->SetVolume(volume);
}

// Every block copies the stage's step and the time spent in it, so blocks built at any moment pulse together.
void GhostlyGas::FollowSharedCounter() {
    // The frame index is wrapped to the current animation's length, and the time left is the rest
    // of the shared step: 0.03 into it, the period less 0.03 remains. The one-shot animations are
    // not driven this way, because their end moves the state on.
    const tqEnv* env = static_cast<const tqEnv*>(m_env);
    m_anim->m_frameIndex = m_anim->WrapFrameIndex(uint32_t(env->m_animPhase8));
    m_anim->SetFrameTimeLeft(tqEnv::kPhase8Period - env->m_animPhase8Timer);
}

void GhostlyGas::OnStateEnter() {
    switch (GetState()) {
        case kState_Solid:
            m_anim->Play("idle", -1, 1.0f);
            m_combat.SetAttackMask(kStrikesHeroes);
            m_combat.SetDefenseMask(kStruckByHeroes);
            break;
        case kState_Gone:
            // After a puff the block was already gone, so the burst is not shown or heard a second
            // time.
            if (m_stateMachine.GetPreviousState() != kState_Puffed) {
                m_breakAnim->SetVisible(true);
                m_breakAnim->Play("break", 1, 1.0f, true);
                PlayCombatSound(&m_sound, kSoundBurst);
            }
            m_anim->Play("destroyed", -1, 1.0f);
            m_combat.SetAttackMask(0);
            // Closed until kGuardTime has passed, so that the strike that burst the block does not
            // puff it straight away.
            m_combat.SetDefenseMask(0);
            break;
        case kState_Puffed:
            m_anim->Play("destroyedHit", 1, 1.0f, true);
            PlaySound(kSoundBurst, kPuffVolume);
            m_combat.SetAttackMask(0);
            m_combat.SetDefenseMask(0);
            break;
        case kState_Forming:
            m_anim->Play("form", 1, 1.0f, true);
            PlaySound(kSoundForm, kFormVolume);
            m_anim->SetVisible(true);
            m_combat.SetDefenseMask(kStruckByHeroes);
            break;
        default: break;
    }
}

void GhostlyGas::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
        case kState_Solid: FollowSharedCounter(); break;
        case kState_Gone: {
            if (t > kGuardTime) m_combat.SetDefenseMask(kStruckByHeroes);
            // Gone is the state that hides the burst. If a puff cuts it short, the sprite is dealt
            // with on the return to this state.
            if (m_breakAnim->m_visible && !m_breakAnim->IsPlaying()) m_breakAnim->SetVisible(false);
            FollowSharedCounter();
            const bool puffed = m_stateMachine.GetPreviousState() == kState_Puffed;
            // State time starts over after a puff. With the default respawn of 2 s the block then
            // waits 1.55 s from the end of the puff; a respawn under 0.45 s makes that limit
            // negative, so forming follows at the first update.
            if (t > (puffed ? m_respawnTime - kPuffShortening : m_respawnTime)) m_stateMachine.RequestState(kState_Forming);
            break;
        }
        case kState_Puffed:
            if (t > kGuardTime) m_combat.SetDefenseMask(kStruckByHeroes);
            if (!m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Gone);
            break;
        case kState_Forming:
            if (!m_anim->IsPlaying()) m_stateMachine.RequestState(kState_Solid);
            break;
        default: break;
    }
}
