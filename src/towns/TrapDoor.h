#pragma once
// A guard's trap door: the tile layer "trapDoor" and the character boxes of "collision_hard1", which ride with
// it. Open is 6.4 above the level's place, shut is the level's place; a move takes 2.0 s and carries the boxes
// by their pending velocity, so the physics pushes what stands in the way.
#include <cstdint>

#include "qzVec3.h"

class qzPhysicsCharacter;
class qzSpawnPoint;
class tqEnv;

class TrapDoor {
public:
    static constexpr float kRise = 6.4f;
    static constexpr float kMoveTime = 2.0f;

    // Finds the layers (a missing one is logged with node and skipped) and hands the boxes to the character
    // manager with a fixed step time, as no entity updates them.
    void Attach(tqEnv* env, const qzSpawnPoint* node);
    // Puts the door back in the level's place and the boxes out of the character manager, unless the stage is
    // going.
    void Detach();
    // Open at once: the boxes jump and wake, the layer is placed.
    void RaiseAtOnce();
    // Starts a move up or down from the start.
    void Start(bool raising);
    // Advances a running move by dt (nothing when dt is 0); true on the frame it ends, which stops it.
    bool Advance(float dt);
    bool Moving() const { return m_raising || m_dropping; }

    qzVec3 m_offset;
    float m_time = 0.0f;
    uint8_t m_raising = 0;
    uint8_t m_dropping = 0;
    int32_t m_layer = -1;
    int32_t m_collision = -1;

private:
    template <typename Fn>
    void ForEachBox(Fn&& fn) const;
    void Place(const qzVec3& offset) const;

    tqEnv* m_env = nullptr;
};
