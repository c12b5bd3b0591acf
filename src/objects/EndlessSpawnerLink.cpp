/*
 * Lowers the spawner's live count at most once for each Set, because Release clears the reference
 * and a repeated call finds nothing.
 */
#include "objects/EndlessSpawnerLink.h"

#include "objects/EndlessSpawner.h"

void EndlessSpawnerLink::Set(EndlessSpawner* spawner) { qzEntityRef::Set(&m_ref, spawner); }

EndlessSpawner* EndlessSpawnerLink::Get() const { return static_cast<EndlessSpawner*>(m_ref.Get()); }

void EndlessSpawnerLink::Release() {
    EndlessSpawner* spawner = Get();
    if (!spawner) return;
    if (spawner->m_liveCount > 0) --spawner->m_liveCount;
    qzEntityRef::Set(&m_ref, nullptr);
}
