/*
 * Runs the gatekeeper's first greeting and, with keepOut, his guard duty. On a save without the
 * greeted bit the constructor moves the players left and takes their input; Update then walks them
 * in, starts the greeting, and gives input back once it has ended. Guard runs after that in the
 * same Update and stays idle until the greeted bit is set.
 */
#include "towns/NPCBehaviorEntranceDialog.h"

#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "qzAnimComponent.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

namespace {
SaveSlotRecord& GatekeeperSlot() { return SaveManager::Get()->GetActiveRecord(); }
bool GatekeeperDialogueDone() { return DialogueManager::Get().IsFinished(); }
void GatekeeperPlay(NPC* npc, const char* sequence, float speed) {
    if (npc && npc->m_sprite) npc->m_sprite->Play(sequence, -1, speed);
}
}  // namespace

uint32_t NPCBehaviorEntranceDialog::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorEntranceDialog::NPCBehaviorEntranceDialog(NPC* npc, NPCTalkComponent* talk, bool keepOut)
    : m_env(npc ? static_cast<tqEnv*>(npc->GetEnv()) : nullptr), m_npc(npc), m_talk(talk), m_keepOut(keepOut ? 1 : 0) {
    // On a greeted save the timer and the pending flag stay zero, so Update goes straight to the
    // guard.
    if (GatekeeperSlot().uInfoFlags & kGreetedBit) return;
    PlayerUtil::MoveAllPlayersBy(kWalkInShift, 0.0f, 0.0f);
    // A pair starts half a unit less far back, at -7.1 instead of -7.6.
    if (PlayerUtil::GetPlayerActiveCount() == 2) PlayerUtil::MoveAllPlayersBy(0.5f, 0.0f, 0.0f);
    PlayerUtil::SetAllPlayersInputEnabled(false);
    m_greetingTimer = 1.0f;
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayMusic(kArrivalMusic);
    }
}

void NPCBehaviorEntranceDialog::Update(float dt) {
    if (!m_npc || !m_talk) return;
    // Step 1: the walk in, then the greeting.
    if (m_greetingTimer > 0.0f) {
        m_greetingTimer -= dt;
        if (m_greetingTimer < 1.0f) {
            PlayerUtil::ForEachActivePlayer([](Player* p) { p->m_forcedInput[Player::kForcedRight] = 1; });
        }
        if (m_keepOut) {
            // A guarded passage cuts the walk short: with him at x 20, the first player past 16.8
            // ends it.
            const float line = m_npc->GetPosition().x - kReach;
            PlayerUtil::ForEachActivePlayer([&](Player* p) {
                if (p->GetPosition().x > line) m_greetingTimer = 0.0f;
            });
        }
        if (m_greetingTimer <= 0.0f) {
            m_greetingTimer = 0.0f;
            m_talk->SetOverrideKey(kGreetLine, 1);
            m_talk->m_startNow = 1;
            m_greetingPending = 1;
            PlayerUtil::ForEachActivePlayer([](Player* p) { p->m_forcedInput[Player::kForcedRight] = 0; });
            // The zero-time update lets the talk start on the greeting key before the next line
            // replaces that key for later talks. Swapping the key first would lose the greeting.
            m_talk->Update(0.0f);
            m_talk->SetOverrideKey(kGreetAgainLine, 1);
        }
    }
    // Step 2.
    if (m_greetingPending && GatekeeperDialogueDone() && !m_talk->m_talking) {
        // The bit is stored only after the whole greeting, so a visit broken off earlier greets
        // again.
        GatekeeperSlot().uInfoFlags |= kGreetedBit;
        PlayerUtil::ForEachActivePlayer([](Player* p) {
            // Players who already have input are left as they are.
            if (p->InputOn()) return;
            p->ClearForcedInput();
            p->SetInputEnabled(true);
        });
        m_greetingPending = 0;
    }
    // Step 3.
    if (m_keepOut) Guard(dt);
}

// A cycle of six states around player 0 alone. Input is taken on leaving kWatching and returned
// only in kWarning, so a new state or early exit in between must still lead there, or the hero
// stays frozen.
void NPCBehaviorEntranceDialog::Guard(float dt) {
    if (m_guardState != kWatching) m_npc->m_idleTime = 0.0f;
    Player* hero = PlayerUtil::GetPlayer(0);
    if (!hero) return;
    const qzVec3 at = m_npc->GetPosition();
    const qzVec3 heroAt = hero->GetPosition();
    switch (m_guardState) {
    case kWatching: {
        // Behind depends on his facing: at x 10, facing left, the hero must be past 13.2; facing
        // right, below 6.8.
        const bool behind = m_npc->IsFacingLeft() ? heroAt.x > at.x + kReach : heroAt.x < at.x - kReach;
        if (heroAt.y < at.y || m_talk->m_talking || !GatekeeperDialogueDone() ||
            !(GatekeeperSlot().uInfoFlags & kGreetedBit) || !behind) {
            return;
        }
        // Saved before he moves, because kCarrying ends when he is back at this x.
        m_postX = at.x;
        hero->ClearActionFlags();
        hero->SetInputEnabled(false);
        m_guardState = kStopping;
        m_talk->m_interactionDisabled = 1;
        GatekeeperPlay(m_npc, "celebrate", 2.0f);
        m_npc->FaceTowardX(heroAt.x);
        DialogueManager::Get().Start(kStopLine, true);
        break;
    }
    case kStopping:
        if (GatekeeperDialogueDone()) m_guardState = kFetching;
        break;
    case kFetching:
        m_npc->FaceRight();
        GatekeeperPlay(m_npc, "walk", 4.0f);
        // He walks until he is 1.8 beyond the hero, so for a hero at 14 he turns back at 15.8 or
        // just past it.
        if (at.x < heroAt.x + 1.8f) {
            m_npc->SetPosition(at + qzVec3(10.0f * dt, 0.0f, 0.0f));
            break;
        }
        hero->RequestState(kHeldState);
        m_npc->FaceLeft();
        if (m_npc->m_sprite) m_npc->m_sprite->m_speed = 0.75f;
        m_guardState = kCarrying;
        break;
    case kCarrying: {
        m_npc->FaceLeft();
        // Both move by the same step, which keeps the gap between them constant on the way back.
        const qzVec3 step(-4.75f * dt, 0.0f, 0.0f);
        hero->SetPosition(heroAt + step);
        m_npc->SetPosition(at + step);
        if (m_npc->GetPosition().x > m_postX) break;
        m_guardState = kReleasing;
        hero->RequestState(kReleasedState);
        GatekeeperPlay(m_npc, "celebrate", 2.0f);
        break;
    }
    case kReleasing:
        // The scolding waits until the hero's state is 0 again after the release.
        if (hero->GetState() != 0) break;
        m_guardState = kWarning;
        DialogueManager::Get().Start(kStayOutLines[m_stayOutCount], true);
        // The count stops at 2, the last index of kStayOutLines, so later offences repeat the
        // third line and never read past the array.
        if (m_stayOutCount < 2) ++m_stayOutCount;
        break;
    case kWarning:
        if (!GatekeeperDialogueDone()) break;
        GatekeeperPlay(m_npc, "idle", 1.0f);
        hero->SetVelocity(qzVec3());
        hero->ClearForcedInput();
        hero->SetInputEnabled(true);
        m_talk->m_interactionDisabled = 0;
        m_guardState = kWatching;
        break;
    }
}
