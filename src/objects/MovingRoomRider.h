#pragma once
// Moves an object with the moving room its spawn point belongs to. (Moving rooms come with their own work;
// until then no spawn point lies in one and the rider does nothing.)
#include "qzObject.h"

class qzEntity;

class MovingRoomRider : public qzComponent {
public:
    explicit MovingRoomRider(qzEntity* owner) : m_pOwnerEntity(owner) {}
    void Update(float) override {}

    qzEntity* m_pOwnerEntity;
};
