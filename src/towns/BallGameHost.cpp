/*
 * Keeps a list of live balls beside their count, so that a destroyed host can clear the owner link
 * of each ball still listed.
 */
#include "towns/BallGameHost.h"

#include <algorithm>

#include "objects/BallToy.h"
#include "qzEnv.h"

uint32_t BallGameHost::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

BallGameHost::~BallGameHost() {
    for (BallToy* ball : m_balls) ball->m_owner = nullptr;
}

BallToy* BallGameHost::DropBall(qzEnv* env, const qzVec3& position, bool bonus) {
    auto* ball = new BallToy(env, position, this, bonus);
    qzEntity::AddChild(env->GetRootEntity(), ball);
    m_balls.push_back(ball);
    ++m_liveBalls;
    return ball;
}

void BallGameHost::OnBallGone(BallToy* ball) {
    m_balls.erase(std::remove(m_balls.begin(), m_balls.end(), ball), m_balls.end());
    // The count is unsigned: lowering it at 0 would wrap to 65535.
    if (m_liveBalls > 0) --m_liveBalls;
}
