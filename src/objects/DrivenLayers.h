#pragma once
// The level layers a crushing layer or a moving room carries along its path: up to six tile layers, moved for
// drawing through the layer manager, and up to six collision layers whose character boxes are adopted and
// driven by velocity, so the physics sweeps them and pushes what they meet. Marking the boxes with the crushing
// category while they move is what the crush tests read.
#include <cstdint>

#include "qzVec3.h"

class LevelObject;
class qzPhysicsCharacter;

class DrivenLayers {
public:
    static constexpr int32_t kSlots = 6;
    static constexpr int32_t kNone = -1;
    static constexpr uint32_t kMovingCategory = 0x1000;

    DrivenLayers();

    // Reads "LAYER", "LAYER1" .. "LAYER5", then firstCollisionKey and "COLLISION1" .. "COLLISION5", each list
    // until its first missing key. A missing "LAYER", a first layer the stage lacks (when firstLayerMustExist)
    // and a sixth numbered key are level-data faults that stop the game, naming the node.
    void Read(const LevelObject* owner, const char* firstCollisionKey, bool firstLayerMustExist);
    // Every used tile layer drawn at offset.
    void PlaceTiles(const LevelObject* owner, const qzVec3& offset) const;
    // The collision layers' character boxes become the owner's: displaced by offset at once and swept by the
    // character manager from now on.
    void Adopt(LevelObject* owner, const qzVec3& offset);
    // Moves the boxes by delta over dt: as a pending velocity for the coming physics step, or at once when dt
    // is 0. They carry the crushing category exactly while they move. Answers the velocity (delta itself when
    // dt is 0).
    qzVec3 Drive(const LevelObject* owner, const qzVec3& delta, float dt) const;
    // Puts the boxes back where the level had them (offset is the owner's last displacement) and out of the
    // character manager; they stay the level's.
    void Release(const LevelObject* owner, const qzVec3& offset) const;
    // Whether any box has a contact of any of the categories on its top side.
    bool IsTopTouchedBy(const LevelObject* owner, uint32_t categories) const;

    int32_t m_iLayerIndex[kSlots];
    int32_t m_collisionLayerIndex[kSlots];

private:
    template <typename Fn>
    void ForEachBox(const LevelObject* owner, Fn&& fn) const;
};
