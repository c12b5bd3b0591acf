#pragma once
// The spinning potion bottle the potions master throws (POTION_MASTER_BOTTLE, 296). Its flight and burst come
// with the potions master; for now a burst only ends the bottle.
#include <cstdint>

#include "qzEntity.h"
#include "tables/ObjectType.h"

class PotionMasterBottle : public qzEntity {
public:
    PotionMasterBottle(qzEnv* env, const qzVec3& position, uint8_t special) : qzEntity(env, nullptr), m_special(special) {
        m_objectType = OBJECTTYPE_POTION_MASTER_BOTTLE;
        SetPosition(position);
    }

    void SetVelocity(float vx, float vy, float vz) { m_velocity = qzVec3(vx, vy, vz); }

    // Does nothing to a bottle already marked dead.
    void Burst(bool split) {
        if (IsDead()) return;
        m_split = split;
        m_flags |= kEntityFlag_Dead;
    }

    uint8_t m_special;
    bool m_split = false;  // how the last burst went
    qzVec3 m_velocity;
};
