#pragma once
// The delayed spawner of the wave battles. Each enemy it builds names it in m_pTracker and is held here in
// m_enemy, which the enemy clears at its death and destruction. (Running the waves comes with the wave
// battles; this keeps the link the enemies rely on.)
#include <cstdint>

#include "qzEntity.h"

class WaveSpawner : public qzEntity {
public:
    explicit WaveSpawner(qzEnv* env) : qzEntity(env, nullptr) {}

    qzEntityRef m_enemy;
    int32_t m_mode = 0;  // how the waves follow one another
};
