/*
 * Runs a scripted kiss scene as a state machine: a talk leads to the kiss, then an aftermath that
 * ends in either the NPC's death or the heroes'. Tower flags in the active save carry the outcome
 * from one kiss to the next and decide which side falls. When the heroes fall, a session respawn
 * record is left near the NPC; the constructor recognises it after the death tally and starts in
 * the return state instead of waiting. Input is held off through much of the scene, so the later
 * states have to give it back.
 */
#include "towns/NPCBehaviorKissOfDeath.h"

#include <bitset>
#include <cmath>

#include "combat/HitInfo.h"
#include "media/AssetManager.h"
#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"
#include "qzAnimComponent.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kDeathTallyState = 190;
constexpr float kReturnReach = 6.4f;
constexpr float kKissStep = 1.3f;
constexpr uint32_t kHomeFrame = 11;
constexpr float kKissTime = 6.0f;
constexpr int32_t kSoundDies = 405, kSoundDeathA = 407, kSoundDeathB = 192, kSoundDead = 246;
constexpr float kStrikeDamage = 100000.0f;

// The session's respawn record: here, in the current stage, with its kind and last word.
void SetKissRespawn(const qzVec3& at, int32_t kind, int32_t lastWord) {
    // The kind and last word travel in the record's facing and order fields; without a session
    // nothing is stored.
    if (!SessionManager::Exists()) return;
    RespawnRecord record = RespawnRecord::Here(at);
    record.m_facing = kind;
    record.m_order = lastWord;
    SessionManager::Get()->SetRespawnPoint(record);
}
}  // namespace

NPCBehaviorKissOfDeath::NPCBehaviorKissOfDeath(NPC* npc, NPCTalkComponent* talk)
    : NPCStateBehavior(npc, talk) {
    m_npc->m_cullMode = 2;
    m_home = m_npc->m_spawnPoint ? m_npc->m_spawnPoint->GetSpawnPosition() : m_npc->GetPosition();
    if (m_talk) {
        m_talk->m_interactHalfWidth = 3.6f;
        m_talk->m_nearMargin = m_talk->m_farMargin = 0.8f;
    }
    int32_t state = kState_Waiting;
    // Both conditions are needed: the world state just left must be the death tally, and the
    // record must lie within 6.4 of home on x and on y. A home at (100, 20) with a record at (98,
    // 18.6) differs by 2 and 1.4, so it counts as a return.
    if (qzWorldManager::s_previousState == kDeathTallyState && SessionManager::Exists()) {
        RespawnRecord respawn;
        SessionManager::Get()->GetRespawnPoint(respawn);
        if (std::fabs(respawn.m_x - m_home.x) < kReturnReach && std::fabs(respawn.m_y - m_home.y) < kReturnReach) {
            state = kState_Return;
        }
    }
    // Counts how many of the masked progress bits are set, in whatever order they were earned.
    const uint32_t progress = SaveManager::Get()->GetActiveRecord().uProgressFlags & kProgressMask;
    if (int32_t(std::bitset<32>(progress).count()) < kNeededProgress) {
        // Too early in the story: the character is not there at all.
        if (m_npc->m_sprite) m_npc->m_sprite->SetVisible(false);
        if (m_talk) m_talk->m_enabled = false;
        // Update stops at this flag, and returning here leaves the state machine without a
        // request, so no scene can start.
        m_npc->m_flags |= kEntityFlag_Dead;
        return;
    }
    m_stateMachine.RequestState(state);
}

void NPCBehaviorKissOfDeath::AllInput(bool on) {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
        if (Player* p = PlayerUtil::GetPlayer(i)) p->SetInputEnabled(on);
    }
}

void NPCBehaviorKissOfDeath::AllIdle() {
    for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
        if (Player* p = PlayerUtil::GetPlayer(i)) p->RequestState(Player::kStateIdle);
    }
}

void NPCBehaviorKissOfDeath::Update(float dt) {
    if (m_npc->qzEntity::IsDead()) return;
    m_dt = dt;
    // The old talking flag has to be saved before the new one is read, and both before the state
    // machine runs, since the states look for the moment a talk ends.
    m_wasTalking = m_talkingNow;
    m_talkingNow = m_talk && m_talk->m_talking ? 1 : 0;
    m_stateMachine.Update(dt);
    m_sound.Update(dt);
}

void NPCBehaviorKissOfDeath::OnStateEnter() {
    qzAnimComponent* sprite = m_npc->m_sprite;
    uint32_t& flags = SaveManager::Get()->GetActiveRecord().uTowerFlags;
    switch (GetState()) {
    case kState_Waiting: m_kissPending = 0; break;
    case kState_Kiss:
        DialogueManager::Get().SkipToEnd();
        if (Player* reaper = PlayerUtil::GetPlayer(0)) {
            reaper->RequestState(kKissedState);
            // A step of zero time lets the reaper's state machine act on the request without
            // moving its clock.
            reaper->m_stateMachine.Update(0.0f);
        }
        if (sprite) sprite->Play("kiss", 1, 1.0f, true);
        // Steps toward positive x for the kiss; the update undoes this at the home frame, and
        // leaving the state does so again.
        m_npc->SetPosition(m_npc->GetPosition() + qzVec3(kKissStep, 0.0f, 0.0f));
        AllInput(false);
        break;
    case kState_Aftermath:
        if (m_talk) {
            m_talk->SetOverrideKey("KOD_Post_1", 1);
            m_talk->m_startNow = 1;
        }
        AllIdle();
        // The first two kisses kill the character; from the third the reaper falls.
        if (flags & kDiedTwice) {
            flags |= kReaperStruck;
            m_reaperFalls = 1;
        } else if (flags & kReaperStruck) {
            m_reaperFalls = (qzRandomInt() & 1) == 0 ? 1 : 0;
        } else {
            m_reaperFalls = 0;
        }
        break;
    case kState_Dies:
        m_sound.Play(0, kSoundDies);
        if (m_talk) m_talk->m_enabled = false;
        DialogueManager::Get().SkipToEnd();
        AllIdle();
        // The first flag is tested before it is set, or one death would count as two. The first
        // death sets kDiedOnce, the second adds kDiedTwice, and the next aftermath then finds
        // kDiedTwice and turns on the reaper.
        if (flags & kDiedOnce) flags |= kDiedTwice;
        flags |= kDiedOnce;
        if (sprite) sprite->Play("death", 1, 1.0f, true);
        break;
    case kState_Dead:
        if (m_talk) {
            m_talk->m_enabled = true;
            m_talk->SetOverrideKey("KOD_PostDie_1", 1);
        }
        if (sprite) sprite->Play("deathIdle", -1, 1.0f, true);
        break;
    case kState_ReaperFalls: {
        Player* first = PlayerUtil::GetPlayer(0);
        // The record is written before the strike, so it is in place when the heroes die. It lies
        // 1.4 below the first player's position, well inside the reach the constructor tests.
        if (first) SetKissRespawn(first->GetPosition() - qzVec3(0.0f, 1.4f, 0.0f), -2, -3);
        DialogueManager::Get().SkipToEnd();
        if (AssetManager* assets = AssetManager::GetIfExists()) assets->m_forceReload = 1;
        // A challenge already won or lost keeps its heroes.
        const tqEnv* env = static_cast<const tqEnv*>(m_npc->GetEnv());
        const bool settled = env && env->m_bStageFinished;
        for (int32_t i = 0; !settled && i < PlayerUtil::GetPlayerActiveCount(); ++i) {
            Player* p = PlayerUtil::GetPlayerActive(i);
            if (!p || p->IsDead()) continue;
            // The aftermath holds the input off, which would refuse the strike.
            p->m_forceHits = 1;
            HitInfo hit;
            hit.desc.damage = kStrikeDamage;
            p->m_combat.ReceiveHit(0, hit);
            p->Update(0.0f);
        }
        break;
    }
    // Replaces the record left by the fall with one 0.6 left of "locket_start"; if that point is
    // not found, the old record stays.
    case kState_Return: {
        const tqEnv* env = static_cast<const tqEnv*>(m_npc->GetEnv());
        qzSpawnManager* spawns = env ? env->m_pSpawnManager : nullptr;
        const qzSpawnPoint* start = spawns ? spawns->FindSpawnPoint("locket_start") : nullptr;
        if (start) SetKissRespawn(start->GetSpawnPosition() + qzVec3(-0.6f, 0.0f, 0.0f), 1, 0);
        if (m_talk) {
            m_talk->m_enabled = true;
            m_talk->SetOverrideKey("KOD_PostSDie_1", 1);
            m_talk->m_startNow = 1;
            // The flag lives in the save record, so the money is handed over on the first return
            // and not on later ones.
            if (!(flags & kGiftGiven)) {
                flags |= kGiftGiven;
                m_talk->m_moneyReward = kGift;
            }
        }
        break;
    }
    default: break;
    }
    if (sprite) sprite->Update(0.0f);
}

void NPCBehaviorKissOfDeath::OnStateUpdate() {
    const float time = m_stateMachine.m_timeInState;
    qzAnimComponent* sprite = m_npc->m_sprite;
    DialogueManager& dialogue = DialogueManager::Get();
    switch (GetState()) {
    case kState_Waiting:
        if (m_wasTalking) {
            AllInput(false);
            // The pending flag outlasts the moment the talk ends, because turning to the player
            // below may take more than one update.
            if (TalkJustEnded() || (dialogue.IsRunning("interrupt") && dialogue.GetPageTime() > 1.0f)) m_kissPending = 1;
        }
        if (m_kissPending && (!m_talk || m_talk->FacePlayer(m_home.x, m_dt))) {
            for (int32_t i = 0; i < PlayerUtil::GetPlayerCount(); ++i) {
                Player* p = PlayerUtil::GetPlayer(i);
                if (!p) continue;
                // A player to the right of the NPC must face left. With the NPC at 10 and the
                // player at 12 the comparison is true, so a player facing right is flipped.
                if ((m_npc->GetPosition().x < p->GetPosition().x) != p->IsFacingLeft()) p->FlipFacing();
                p->RequestState(61);
            }
            RequestState(kState_Kiss);
        }
        break;
    case kState_Kiss:
        AllInput(false);
        // Going home is tied to a frame of the kiss, not to a time, so the move matches the
        // drawing.
        if (sprite && sprite->IsSequence("kiss") && sprite->GetFrameIndex() == kHomeFrame) m_npc->SetPosition(m_home);
        if (sprite && sprite->IsSequence("kiss") && !sprite->IsPlaying()) sprite->Play("idle", -1, 1.0f, true);
        if (time >= kKissTime) RequestState(kState_Aftermath);
        break;
    case kState_Aftermath: {
        AllInput(false);
        // How long the "interrupt2" page stays up before the scene cuts in: 0.8 when the reaper
        // falls, 1.3 when the NPC dies. The talk's own end moves on without this wait.
        const float wait = m_reaperFalls ? 0.8f : 1.3f;
        if (TalkJustEnded() || (dialogue.IsRunning("interrupt2") && dialogue.GetPageTime() > wait)) {
            RequestState(m_reaperFalls ? kState_ReaperFalls : kState_Dies);
        }
        break;
    }
    case kState_Dies:
        // The aftermath held the input off; the heroes get it back shortly into the death, without
        // waiting for its animation to finish.
        if (m_stateMachine.HasStateTimeCrossed(0.2f)) AllInput(true);
        if (m_stateMachine.HasStateTimeCrossed(0.8f)) {
            m_sound.Play(0, kSoundDeathA);
            m_sound.Play(0, kSoundDeathB);
        }
        if (sprite && !sprite->IsPlaying()) {
            m_sound.Play(0, kSoundDead);
            RequestState(kState_Dead);
        }
        break;
    default: break;
    }
}

void NPCBehaviorKissOfDeath::OnStateExit() {
    switch (m_stateMachine.m_prevState) {
    // Repeats the move home in case the home frame was stepped over between two updates.
    case kState_Kiss: m_npc->SetPosition(m_home); break;
    case kState_Return:
        // Gives back the input and restores the first talk's key, so the next conversation can
        // lead to a kiss again.
        AllInput(true);
        if (m_talk) m_talk->SetOverrideKey("KOD_1", 1);
        break;
    default: break;
    }
}
