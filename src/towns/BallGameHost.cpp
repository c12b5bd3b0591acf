#include "towns/BallGameHost.h"

#include "objects/BallToy.h"
#include "qzEnv.h"

uint32_t BallGameHost::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

BallToy* BallGameHost::DropBall(qzEnv* env, const qzVec3& position, bool bonus) {
    auto* ball = new BallToy(env, position, this, bonus);
    qzEntity::AddChild(env->GetRootEntity(), ball);
    ++m_liveBalls;
    return ball;
}
