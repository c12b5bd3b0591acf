#pragma once
// Box2D's debug drawing of physics worlds; for now only the switch that the console's "drawcollision" and
// "drawphysics" commands toggle and the physics worlds read.
#include <cstdint>

class qzPhysicsDebugDraw {
public:
    static uint8_t s_debugSwitch;
};
