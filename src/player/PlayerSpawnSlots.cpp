/*
 * Empties a hero's weak slots through two parallel tables, one of groups and one of their sizes,
 * which must keep the same order and length. Releasing the summon empties its slot even when the
 * summon has no state machine to ask.
 */
#include "player/PlayerSpawnSlots.h"

#include "qzStateMachine.h"

void PlayerSpawnSlots::Init() {
    qzEntityRef* groups[] = {m_slotA, m_slotB, m_slotF, m_slotG, &m_held, &m_held2, m_slotE,
                             m_slotH, m_slotC, &m_summon, m_slotI, m_slotD, m_slotJ, m_slotK};
    const size_t sizes[] = {2, 2, 2, 2, 1, 1, 2, 2, 4, 1, 2, 3, 2, 2};
    for (size_t g = 0; g < sizeof(sizes) / sizeof(sizes[0]); ++g) {
        for (size_t i = 0; i < sizes[g]; ++i) Take(groups[g][i], nullptr);
    }
}

void PlayerSpawnSlots::ReleaseSummon() {
    qzEntity* summon = m_summon.Get();
    if (!summon) return;
    if (qzStateMachine* machine = summon->FindComponent<qzStateMachine>()) {
        if (machine->GetState() != kSummonReleaseState) machine->RequestState(kSummonReleaseState);
    }
    Take(m_summon, nullptr);
}
