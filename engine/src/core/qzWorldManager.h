#pragma once
// Runs the worlds, the screen transitions and the state switches. (Filled in with the worlds work.)

class qzWorld;

class qzWorldManager {
public:
    static void AddWorld(qzWorld* world);
    static void Update(float dt);
    // Destroys all worlds and both transition effects.
    static void Shutdown();
};
