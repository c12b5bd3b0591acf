#include "bosses/MoleFlamingRock.h"

#include "tables/ObjectType.h"
#include "qzAnimComponent.h"

MoleFlamingRock::MoleFlamingRock(qzEnv* env, const qzVec3& position, const qzVec3& velocity, bool returnable)
    : FlamingRock(env, position, velocity), m_returnable(returnable) {
    m_objectType = OBJECTTYPE_MOLE_OSTREL_PROJ;
    m_accel = qzVec3(0.0f, kGravity, 0.0f);
    m_pAnim->m_localOffset.z = kDepth;
}
