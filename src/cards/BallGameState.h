#pragma once
// The globals of the town ball game, shared by its host and the stage's bumpers: whether a game runs and the
// points scored in it. (The game itself comes with the town minigames.)
#include <cstdint>

struct BallGameState {
    static bool s_running;
    static uint32_t s_points;

    static void Start() {
        s_running = true;
        s_points = 0;
    }
    static void End() { s_running = false; }
    // Back to no game, for a stage's end and for tests.
    static void Reset() {
        s_running = false;
        s_points = 0;
    }
};
