/*
 * Greets players back from a ride and pays a win once the greeting is over. The first Update calls
 * Greet, which reads and clears the session's result, starts a line and takes input away; later
 * updates wait for the dialogue to finish, give input back and pay any prize. m_waiting and
 * m_prizePending carry the visit between the two.
 */
#include "towns/NPCBehaviorPimple.h"

#include "media/DialogueManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "towns/NPC.h"
#include "towns/NPCTalkComponent.h"

uint32_t NPCBehaviorPimple::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

NPCBehaviorPimple::NPCBehaviorPimple(NPC* npc, NPCTalkComponent* talk) : m_npc(npc), m_talk(talk) {}

void NPCBehaviorPimple::Greet() {
    SessionManager* session = SessionManager::Exists() ? SessionManager::Get() : nullptr;
    const uint32_t ride = session ? session->m_guestArrival : 0;
    if (ride == 0) return;
    // Result 0 has already returned and 1 is a ride without a win, so any other value counts as
    // won.
    const bool won = ride != 1;
    // The first frame of a visit may come before any talk has loaded the dialogue.
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.InitIfNeeded()) dialogue.Start(won ? kLineWon : kLineRidden, true);
    m_prizePending = won ? 1 : 0;
    // Cleared so that the same ride is not greeted, or paid, on another visit.
    session->m_guestArrival = 0;
    m_waiting = 1;
    PlayerUtil::SetAllPlayersInputEnabled(false);
    PlayerUtil::TurnAllPlayersToward(m_npc);
    const qzVec3 at = m_npc->GetPosition();
    PlayerUtil::TeleportAllPlayers(qzVec3(at.x + kLineUpDx, at.y + kLineUpDy, at.z), kLineUpSpacing, 0);
    if (Player* first = PlayerUtil::GetPlayer(0)) qzEntity::FaceToward(first, m_npc);
}

void NPCBehaviorPimple::Update(float) {
    if (!m_npc) return;
    if (!m_started) {
        m_started = 1;
        Greet();
        return;
    }
    if (!m_waiting || !DialogueManager::Get().IsFinished()) return;
    m_waiting = 0;
    PlayerUtil::SetAllPlayersInputEnabled(true);
    if (!m_prizePending) return;
    m_prizePending = 0;
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    // Counted before the prize is looked up, because PrizeFor counts from 1: the tenth win still
    // pays 1000, the eleventh 200.
    ++slot.uMBRPayout;
    if (Player* first = PlayerUtil::GetPlayer(0)) first->AddMoney(PrizeFor(slot.uMBRPayout), true, false, false, false);
    if (m_talk) m_talk->m_sound.Play(0, kSoundPrize);
}
