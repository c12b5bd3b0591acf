/*
 * Runs a stand with three orb slots, each holding either an orb or a timer that counts down to its
 * next one. On each update in state 0 the nearest hero is tested for need and distance, and if
 * both fit, GiveOrbs sends off the settled orbs and empties their slots. RegrowOrbs then counts
 * down the empty slots and refills them through SpawnOrb.
 */
#include "objects/DarknessWell.h"

#include "heroes/LeechOrb.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SaveSlotFields.h"
#include "stage/tqEnv.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzRenderPass.h"

DarknessWell::DarknessWell(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale)
    : LevelObject("DarknessWell", env, spawnPoint, position), m_stateMachine(this) {
    m_stateMachine.RequestState(0);
    AddComponent(&m_stateMachine, false);
    SetCullModeFromSpawn();
    AddComponent(&m_sound, false);
    m_anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
    m_anim->SetAnb(kBank);
    m_anim->Play("Default", -1, 1.0f);
    m_anim->m_localOffset = qzVec3(0.0f, 0.0f, kSpriteDepth);
    m_anim->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(m_anim, true);
    SetPosition(position);
    if (scale.x < 0.0f) FaceLeft();
    for (int32_t slot = 0; slot < kSlots; ++slot) SpawnOrb(slot, false);
}

DarknessWell::~DarknessWell() {
    // Orbs already sent to a hero have left their slots, so only those still held here are marked
    // dead.
    for (qzEntityRef& ref : m_orbs) {
        if (qzEntity* orb = ref.Get()) orb->m_flags |= kEntityFlag_Dead;
    }
    m_sound.StopAll();
    RemoveComponent(&m_sound);
    RemoveComponent(&m_stateMachine);
}

LeechOrb* DarknessWell::GetOrb(int32_t slot) const { return static_cast<LeechOrb*>(m_orbs[slot].Get()); }

void DarknessWell::SpawnOrb(int32_t slot, bool appear) {
    auto* orb = new LeechOrb(static_cast<tqEnv*>(m_env), GetPosition() + kOrbOffsets[slot], kOrbKind);
    qzEntityRef::Set(&m_orbs[slot], orb);
    const int32_t state = appear ? LeechOrb::kStateRegrown : LeechOrb::kStateFloat;
    if (orb->GetState() != state) orb->RequestState(state);
    qzEntity::AddChild(m_env->GetRootEntity(), orb);
}

void DarknessWell::OnStateEnter() {
    if (m_stateMachine.GetState() == 0) m_anim->Play("Default", -1, 1.0f);
}

void DarknessWell::OnStateUpdate() {
    if (m_stateMachine.GetState() != 0) return;
    Player* hero = PlayerUtil::GetNearestActivePlayer(GetPosition());
    if (hero && WantsDarkness(hero)) {
        const qzVec3 d = hero->GetPosition() - GetPosition();
        // Squared lengths are compared, with 9.6 squared being 92.16: an offset of 6 by 7 gives 85
        // and is in reach, 7 by 7 gives 98 and is not.
        if (d.x * d.x + d.y * d.y + d.z * d.z < kReach * kReach) GiveOrbs(hero);
    }
    RegrowOrbs(m_stateMachine.m_lastDt);
}

// Darkness below its maximum; in new-game-plus, health below its maximum.
bool DarknessWell::WantsDarkness(const Player* hero) {
    if (hero->m_magic < hero->m_maxMagic) return true;
    SaveManager* saves = SaveManager::GetIfExists();
    return saves && SaveSlotFields::CycleWord(saves->GetActiveRecord()) > 0 && !hero->IsHealthFull();
}

// Orbs still growing back stay.
void DarknessWell::GiveOrbs(Player* hero) {
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        LeechOrb* orb = GetOrb(slot);
        if (!orb || orb->GetState() == LeechOrb::kStateRegrown) continue;
        m_sound.Play(0, kSoundOrb);
        orb->SetTarget(hero);
        orb->Start();
        // The slot must be emptied here, because RegrowOrbs skips a slot whose orb can still be
        // found.
        qzEntityRef::Set(&m_orbs[slot], nullptr);
        m_regrow[slot] = qzRandomRange(kRegrowMin, kRegrowMax);
    }
}

void DarknessWell::RegrowOrbs(float dt) {
    for (int32_t slot = 0; slot < kSlots; ++slot) {
        // GiveOrbs alone starts a timer, so an empty slot whose timer is not above zero stays
        // empty.
        if (GetOrb(slot) || m_regrow[slot] <= 0.0f) continue;
        m_regrow[slot] -= dt;
        if (m_regrow[slot] > 0.0f) continue;
        m_sound.Play(0, kSoundOrb);
        SpawnOrb(slot, true);
    }
}
