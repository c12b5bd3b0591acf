#pragma once
// Carries an object whose spawn node lies inside a moving room's node along with the room: its first update
// puts the object where the room has taken its part of the stage, later ones move it by the room's velocity.
// An object whose room node spawned nothing stays where it is.
#include "qzObject.h"

class qzEntity;
class qzSpawnPoint;

class MovingRoomRider : public qzComponent {
public:
    explicit MovingRoomRider(qzEntity* owner) : m_pOwnerEntity(owner) {}
    void Update(float dt) override;

    qzEntity* m_pOwnerEntity;
    // The node whose room it rides when not the owner's own (an object another object placed).
    const qzSpawnPoint* m_pNode = nullptr;
    bool m_firstUpdate = true;
};
