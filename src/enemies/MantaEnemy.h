#pragma once
// Built by the object factory for MANTA_ENEMY (84): a ray swimming back and forth on a gravity-free box,
// bobbing; it banks and turns when the water ahead is blocked or once it has swum its range from its start.
// Heroes may bounce on it.
#include "enemies/Enemy.h"
#include "qzTween.h"

class MantaEnemy : public Enemy {
public:
    enum : int32_t { kStateSwim = 15 };
    static constexpr const char* kBank = "enemies/manta.anb";
    static constexpr float kSwimSpeed = 14.0f;
    static constexpr float kTurnTime = 0.33333334f;  // the bank, and the speed-up after a turn

    MantaEnemy(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale);

    uint32_t GetHitResponse(const HitInfo& hit) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    qzTween m_speedTween;
    qzVec3 m_start;
    bool m_banking = false;
    float m_swimRange = 0.0f;  // "tileRange" in units; 0 without the key (blocked water turns it), -1 without a node
    float m_swimSpeed = kSwimSpeed;
    qzVec3 m_bodyHalf;

private:
    bool IsPastStart() const;
    void Swim();
};
