#include "enemies/FireBall.h"

#include "stage/tqEnv.h"

FireBall::FireBall(tqEnv* env, const qzVec3& position, const qzVec3& velocity, int32_t kind)
    : LevelObject("FireBall", env, nullptr, position), m_velocity(velocity), m_kind(kind) {
    m_combat.Init(env, nullptr, 1.0f, 0, 0);
    AddComponent(&m_combat, false);
}

void FireBall::Update(float dt) {
    m_transform.m_position = m_transform.m_position + m_velocity * dt;
    LevelObject::Update(dt);
}
