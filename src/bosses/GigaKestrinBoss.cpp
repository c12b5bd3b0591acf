#include "bosses/GigaKestrinBoss.h"

#include "tables/ObjectType.h"
#include "qzAssert.h"

GigaKestrinBoss* GigaKestrinBoss::s_singleton = nullptr;

GigaKestrinBoss::GigaKestrinBoss(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position)
    : LevelObject("GigaKestrinBoss", env, spawnPoint, position) {
    QZ_ASSERT(s_singleton == nullptr);
    s_singleton = this;
    m_objectType = OBJECTTYPE_GIGA_KESTRIN_BOSS;
}

GigaKestrinBoss::~GigaKestrinBoss() {
    if (s_singleton == this) s_singleton = nullptr;
}

void GigaKestrinBoss::OnRailPieceEnd(GrindRail* rail) {
    m_lastEndedPiece = rail;
    ++m_endedPieces;
}
