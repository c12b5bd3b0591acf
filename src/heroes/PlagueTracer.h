#pragma once
// The floor-crawling flame of the tracer powder (PLAGUE_TRACER, 220). Built so far: its kind (1 is the hidden,
// faster tracer) with its speed, and the attack id its bomb stamps on every flame it spawns, which the
// alchemist's bomb manager counts. (The crawl, its look and its attack come with the bomb's detonation.)
#include <cstdint>

#include "stage/LevelObject.h"

class tqEnv;

class PlagueTracer : public LevelObject {
public:
    static constexpr uint32_t kObjectType = 220;
    static constexpr int32_t kKindHidden = 1;
    static constexpr float kSpeed = 11.5f, kHiddenSpeed = 14.0f;

    // Not linked anywhere: its creator adds it under the environment's root.
    PlagueTracer(tqEnv* env, const qzVec3& position, int32_t kind);

    int32_t GetKind() const { return m_kind; }
    float GetSpeed() const { return m_kind == kKindHidden ? kHiddenSpeed : kSpeed; }
    uint32_t GetAttackId() const { return m_attackId; }
    // Flames of one bomb share the bomb's attack id.
    void SetAttackId(uint32_t id) { m_attackId = id; }

    int32_t m_playerIndex = -1;
    qzVec3 m_direction;  // along the surface it starts on
    qzVec3 m_normal;     // of that surface; zero in the air

private:
    int32_t m_kind;
    uint32_t m_attackId;
};
