#pragma once
// The crush record of a body that the crushing tests read: the body's touching sides and the categories met
// on them. Enemies and pickups make one for their body with m_enabled set; the hero's side sensors come with
// the hero's crush handling.
#include <cstdint>

#include "qzObject.h"

class qzPhysicsComponent;

class CrushState : public qzComponent {
public:
    explicit CrushState(qzPhysicsComponent* body) : m_character(body) {}
    void Update(float) override {}

    bool m_enabled = true;
    qzPhysicsComponent* m_character;
};
