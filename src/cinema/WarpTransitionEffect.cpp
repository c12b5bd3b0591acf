#include "cinema/WarpTransitionEffect.h"

#include <algorithm>

namespace {
bool IsZero(const qzVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
}  // namespace

WarpTransitionEffect::WarpTransitionEffect(qzEnv* env, Player* player, const qzVec3& from, const qzVec3& to,
                                           int32_t kind, float speed)
    : m_pEnv(env), m_pPlayer(player), m_from(from), m_to(IsZero(to) ? from : to), m_position(from), m_kind(kind),
      m_duration(std::max(speed, 0.0f)) {}

void WarpTransitionEffect::Update(float dt) {
    m_time += std::max(dt, 0.0f);
    const float t = m_duration > 0.0f ? std::min(m_time / m_duration, 1.0f) : 1.0f;
    m_position = m_from + (m_to - m_from) * t;
}
