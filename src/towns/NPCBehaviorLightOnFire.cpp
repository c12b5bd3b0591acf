/*
 * Drives a statue character that climbs one colour with each burn. On construction the spawn
 * point's memo and the save's tower flags choose its look, line and manner. From then on Update
 * runs the state machine: OnStateEnter does a state's one-time work, OnStateUpdate times it and
 * requests the next, so lit leads to burning and burning to burnt, while a miss goes back to
 * waiting. The new colour bit is saved on entering the burn, and the burnt state relies on that
 * when it decides whether to swap in the dragon's sprite.
 */
#include "towns/NPCBehaviorLightOnFire.h"

#include <cmath>

#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzEnv.h"
#include "qzSpawnPoint.h"

namespace {
constexpr float kLitTime = 0.7f, kBurnTime = 1.7f, kMissedTime = 2.2f;
constexpr float kHeldWanderTime = 3.0f;
// The stop at the spawn point is considered only while the wander timer is at or below this.
constexpr float kStopWindow = 1.5f;
constexpr int32_t kSoundBurn = 356, kSoundDragon = 141, kSoundColour = 154, kSoundMissed = 326;
constexpr int32_t kMissMarkKind = 11;  // the exclamation over a statue a flame missed
const qzVec3 kMissMarkLift(0.0f, 4.2f, 0.0f);

}  // namespace

uint32_t NPCBehaviorLightOnFire::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorLightOnFire::NPCBehaviorLightOnFire(NPC* npc, NPCTalkComponent* talk)
    : NPCStateBehavior(npc, talk) {
    // The burning state sets this value to 1, so a statue rebuilt on a later visit picks the burnt
    // wording of its colour's line.
    qzSpawnPoint* point = npc ? npc->m_spawnPoint : nullptr;
    m_burnt = point && point->m_objectValues[0] > 0.0f ? 1 : 0;
    ApplyColour(SaveManager::Get()->GetActiveRecord().uTowerFlags, m_burnt != 0);
    m_stateMachine.RequestState(kState_Waiting);
    m_stateMachine.Update(0.0f);
}

void NPCBehaviorLightOnFire::SetPalette(int32_t index) {
    // The index is remembered even when there is no sprite or palette manager to apply it to.
    m_palette = index;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (m_npc && m_npc->m_sprite && palettes) m_npc->m_sprite->m_sprite.m_palette = palettes->GetPalette(index, true);
}

// The look and manner of the highest colour the save holds, as the statue is built.
void NPCBehaviorLightOnFire::ApplyColour(uint32_t flags, bool burnt) {
    if (!m_npc) return;
    // Only green and silver have separate palettes for Japanese text; red and purple share theirs.
    const bool japanese = IsJapaneseText();
    const char* key = nullptr;
    // Tested from the highest bit down because lower bits stay set: red with purple is 0x60000 and
    // must give purple, not red.
    if (flags & kDragon) {
        if (m_npc->m_sprite) {
            m_npc->m_sprite->m_sprite.m_palette = nullptr;
            m_npc->m_sprite->SetAnb(kDragonBank);
            m_npc->m_sprite->Play("idle", -1, 1.0f, true);
        }
        m_npc->m_walkSpeedScale = 1.5f;
        m_stopAtSpawn = 0;
        key = "fireOstrel_dragon_01";
    } else if (flags & kSilver) {
        SetPalette(japanese ? 360 : 18);
        m_npc->m_alwaysMoveNoTalk = 1;
        m_npc->m_pauseScale = 0.2f;
        key = burnt ? "fireOstrel_burnSilver_01" : "fireOstrel_silver_01";
    } else if (flags & kGreen) {
        SetPalette(japanese ? 359 : 17);
        m_npc->m_walkSpeedScale = 2.0f;
        key = burnt ? "fireOstrel_burnGreen_01" : "fireOstrel_green_01";
    } else if (flags & kPurple) {
        SetPalette(19);
        m_npc->m_pauseScale = 1.25f;
        key = burnt ? "fireOstrel_burnPurple_01" : "fireOstrel_purple_01";
    } else if (flags & kRed) {
        SetPalette(16);
        m_npc->m_pauseScale = 0.75f;
        key = burnt ? "fireOstrel_burnRed_01" : "fireOstrel_red_01";
    } else {
        m_npc->m_frozen = 1;  // an unlit statue stands still
    }
    if (key && m_talk) m_talk->SetOverrideKey(key, 1);
}

// One colour up; the old bits stay, so a dragon lit again stays a dragon.
void NPCBehaviorLightOnFire::Upgrade() {
    // A reference into the active record, so each bit set below lands in the save data directly.
    // m_npc must not be null here; OnStateEnter checks it before calling.
    uint32_t& flags = SaveManager::Get()->GetActiveRecord().uTowerFlags;
    const bool japanese = IsJapaneseText();
    const char* key;
    // The highest bit held picks the next one: 0x60000 (red and purple) takes the purple branch
    // and becomes 0xE0000 with green added.
    if (flags & kSilver) {
        flags |= kDragon;
        key = "fireOstrel_burnDragon_01";
        // The sprite bank is left alone here, so the statue keeps its old shape during the burn
        // and changes on entering the burnt state.
        m_npc->m_walkSpeedScale = 1.5f;
    } else if (flags & kGreen) {
        flags |= kSilver;
        SetPalette(japanese ? 360 : 18);
        key = "fireOstrel_burnSilver_01";
        m_npc->m_alwaysMoveNoTalk = 1;
        // Green doubled the walking speed, so silver has to put it back to 1 when reached by a
        // burn.
        m_npc->m_walkSpeedScale = 1.0f;
        m_npc->m_pauseScale = 0.25f;
    } else if (flags & kPurple) {
        flags |= kGreen;
        SetPalette(japanese ? 359 : 17);
        key = "fireOstrel_burnGreen_01";
        m_npc->m_walkSpeedScale = 2.0f;
    } else if (flags & kRed) {
        flags |= kPurple;
        SetPalette(19);
        key = "fireOstrel_burnPurple_01";
        m_npc->m_pauseScale = 1.25f;
    } else {
        flags |= kRed;
        SetPalette(16);
        key = "fireOstrel_burnRed_01";
        m_npc->m_pauseScale = 0.75f;
    }
    if (m_talk) m_talk->SetOverrideKey(key, 1);
}

// The burn's glow: white added to the sprite by the amount (0 none, 1 and above full).
void NPCBehaviorLightOnFire::SetFlash(float amount) {
    m_flash = amount;
    if (!m_npc || !m_npc->m_sprite) return;
    // Clamped before the conversion because the burn passes amounts above 1, and a float beyond
    // 255 does not fit the byte.
    const uint8_t add = uint8_t(std::fmin(std::fmax(amount, 0.0f), 1.0f) * 255.0f);
    for (int i = 0; i < 3; ++i) m_npc->m_sprite->m_sprite.m_addColour[i] = add;
}

void NPCBehaviorLightOnFire::Update(float dt) {
    m_stateMachine.Update(dt);
    m_sound.Update(dt);
}

void NPCBehaviorLightOnFire::SetPendingLine(const char* key) {
    if (m_talk) m_talk->SetOverrideKey(key, 1);
}

void NPCBehaviorLightOnFire::OnStateEnter() {
    m_updatesInState = 0;
    if (!m_npc) return;
    qzAnimComponent* sprite = m_npc->m_sprite;
    switch (GetState()) {
    case kState_Lit:
        if (sprite) sprite->Play("shieldBreak", -1, 1.0f, true);
        m_npc->m_walking = 0;
        // The statue can be hit in mid-conversation; the dialogue is skipped to its end before
        // talking is disabled.
        if (m_talk && m_talk->m_talking) DialogueManager::Get().SkipToEnd();
        if (m_talk) m_talk->m_interactionDisabled = 1;
        m_npc->m_frozen = 1;
        break;
    case kState_Burning:
        if (m_talk) m_talk->m_interactionDisabled = 1;
        m_npc->m_frozen = 1;
        m_npc->m_walking = 0;
        // A statue without a spawn point keeps no memo.
        if (m_npc->m_spawnPoint) m_npc->m_spawnPoint->m_objectValues[0] = 1.0f;
        m_sound.Play(0, kSoundBurn);
        Upgrade();
        break;
    case kState_Burnt:
        // Upgrade has already run for this burn, so the bit is set for a statue that has just
        // become a dragon too. The bank must change before "idle" is played below, so that the
        // sequence starts from the new one.
        if (sprite && (SaveManager::Get()->GetActiveRecord().uTowerFlags & kDragon)) {
            sprite->m_sprite.m_palette = nullptr;
            sprite->SetAnb(kDragonBank);
        }
        Debris::SpawnSparkleCross(m_npc->GetEnv(), m_npc->GetPosition(), 0.0f, 0.0f, nullptr, false);
        if (sprite) {
            sprite->Play("idle", -1, 1.0f, true);
            SetFlash(0.0f);
        }
        m_npc->m_walking = 0;
        if (m_talk) m_talk->m_interactionDisabled = 0;
        m_npc->m_frozen = 0;
        // From here the statue no longer halts at its spawn point. One rebuilt later halts there
        // again unless it is a dragon.
        m_stopAtSpawn = 0;
        break;
    case kState_Missed:
        if (sprite) sprite->Play("idle", -1, 2.0f, true);
        // The mark is hung on the root entity, not on the statue, so the statue's flips do not
        // move it.
        if (qzEnv* env = m_npc->GetEnv(); env && env->GetRootEntity()) {
            AnimEffect* mark = AnimEffect::AnimEffectOfKind(env, m_npc->GetPosition() + kMissMarkLift, kMissMarkKind);
            qzEntity::AddChild(env->GetRootEntity(), mark);
        }
        m_npc->m_walking = 0;
        m_sound.Play(0, kSoundMissed);
        if (m_talk) m_talk->m_interactionDisabled = 1;
        break;
    default: break;
    }
}

void NPCBehaviorLightOnFire::OnStateUpdate() {
    if (!m_npc) return;
    ++m_updatesInState;
    const float time = m_stateMachine.m_timeInState;
    qzAnimComponent* sprite = m_npc->m_sprite;
    switch (GetState()) {
    case kState_Waiting: {
        qzSpawnPoint* point = m_npc->m_spawnPoint;
        const float facing = m_npc->IsFacingLeft() ? -1.0f : 1.0f;
        // Stops the walk when the statue reaches or passes its spawn x in the direction it faces:
        // walking right towards x 5, it halts on the first update at 5 or more. m_stopFacing
        // starts at 0, which matches neither direction, so the first stop may come from either
        // side.
        if (!m_stopAtSpawn || !m_npc->m_walking || !point || m_npc->m_wanderTimer > kStopWindow ||
            facing == m_stopFacing) {
            break;
        }
        const float x = m_npc->GetPosition().x;
        const float spawnX = point->GetSpawnPosition().x;
        if ((facing > 0.0f && x >= spawnX) || (facing < 0.0f && x <= spawnX)) {
            m_npc->m_walking = 0;
            m_npc->StopAndIdle();
            // Remembering the direction lets the statue walk on the same way without being caught
            // again at once; the next stop needs the opposite facing.
            m_stopFacing = facing;
        }
        break;
    }
    case kState_Lit:
        // Rewritten on each update so the timer cannot run out in this state.
        m_npc->m_wanderTimer = kHeldWanderTime;
        // Counted in updates, not seconds, so the rate of turning follows the frame rate: at 60
        // updates a second it turns about every tenth of a second.
        if (m_updatesInState % 6 == 0) m_npc->FlipFacing();
        if (time >= kLitTime) RequestState(kState_Burning);
        break;
    case kState_Burning: {
        const bool dragon = (SaveManager::Get()->GetActiveRecord().uTowerFlags & kDragon) != 0;
        // Rises quickly, then creeps on: 0.4 seconds gives 0.5 + 0.1 = 0.6, and 0.8 gives 1.2,
        // which SetFlash shows as full white.
        SetFlash(std::fmin(time / 0.8f, 1.0f) + time * 0.25f);
        if (dragon && m_stateMachine.HasStateTimeCrossed(1.4f)) m_sound.Play(0, kSoundDragon);
        if (!dragon && m_stateMachine.HasStateTimeCrossed(1.5f)) m_sound.Play(0, kSoundColour);
        if (time >= kBurnTime) RequestState(kState_Burnt);
        break;
    }
    case kState_Missed:
        // Held above kStopWindow, so back in the waiting state the spawn stop stays off until the
        // timer has dropped to 1.5.
        m_npc->m_wanderTimer = kHeldWanderTime;
        if (time <= 1.0f && m_updatesInState % 10 == 0) m_npc->FlipFacing();
        // After a second of turning about it holds this pose; the sequence check keeps it from
        // restarting on every update.
        if (time > 1.0f && time <= 2.0f && sprite && !sprite->IsSequence("blockUp")) sprite->Play("blockUp", -1);
        if (time >= kMissedTime) {
            RequestState(kState_Waiting);
            // Entering the waiting state does no work of its own, so what the miss changed is
            // undone here.
            if (m_talk) m_talk->m_interactionDisabled = 0;
            if (sprite && !sprite->IsSequence("idle")) sprite->Play("idle", -1);
        }
        break;
    default: break;
    }
}
