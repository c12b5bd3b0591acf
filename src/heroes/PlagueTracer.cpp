#include "heroes/PlagueTracer.h"

#include "combat/HitInfo.h"
#include "stage/tqEnv.h"

PlagueTracer::PlagueTracer(tqEnv* env, const qzVec3& position, int32_t kind)
    : LevelObject("PlagueTracer", env, nullptr, position), m_kind(kind), m_attackId(HitInfo::NextAttackId()) {
    m_objectType = kObjectType;
}
