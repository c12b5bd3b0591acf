/*
 * Scans the characters each frame until the guest is found, then waits for the time and the view
 * and starts both animations once. The search ends with the guest, so the table must turn up by
 * that scan.
 */
#include "cinema/CinemaEventAwkwardTable.h"

#include "cinema/VignetteCast.h"
#include "stage/tqEnv.h"
#include "towns/NPC.h"

void CinemaEventAwkwardTable::Update(float dt) {
    m_time += dt;
    if (!m_guest) {
        NPC* npcs[VignetteCast::kMaxNpcs] = {};
        const uint32_t count = VignetteCast::FindNpcs(m_pEnv, npcs);
        for (uint32_t i = 0; i < count; ++i) {
            if (npcs[i]->IsNamed("table")) m_table = VignetteCast::Keep(npcs[i]);
            else if (npcs[i]->IsNamed("pq")) m_guest = VignetteCast::Keep(npcs[i]);
        }
        return;
    }
    // The wait includes the search, so a guest who comes into view late starts at once.
    if (m_started || m_time <= kWait || !VignetteCast::InView(m_pEnv, m_guest->GetPosition())) return;
    m_started = true;
    // A stage without its table still lets the guest squirm alone.
    if (m_table) VignetteCast::PlayLoop(m_table, "awkward");
    else VignetteCast::LogMissing(m_loggedTable, "CinemaEventAwkwardTable", "character \"table\"");
    VignetteCast::PlayLoop(m_guest, "awkward");
    m_time = 0.0f;
}
