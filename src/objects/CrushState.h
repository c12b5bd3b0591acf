#pragma once
// The crush record of a body that the crushing tests read: the body's touching sides and the categories met
// on them, and up to three side sensors. Enemies and pickups make one for their body with m_enabled set and no
// sensors; the hero's side sensors fill them.
#include <cstdint>

#include "qzObject.h"

class qzPhysicsComponent;

// What a side sensor reports: pushed (sensor 0) or blocked (sensors 1 and 2) on each side, and sensor 0's push
// speed (negative leftward).
struct CrushSideSensor {
    bool m_left = false;
    bool m_right = false;
    float m_pushSpeed = 0.0f;
};

class CrushState : public qzComponent {
public:
    explicit CrushState(qzPhysicsComponent* body) : m_character(body) {}
    void Update(float) override {}

    bool m_enabled = true;
    qzPhysicsComponent* m_character;
    const CrushSideSensor* m_sensor0 = nullptr;  // pushed
    const CrushSideSensor* m_sensor1 = nullptr;  // blocked
    const CrushSideSensor* m_sensor2 = nullptr;  // blocked
};
