#pragma once
// The town ball game's view of the minigame record, for the stage's bumpers: whether a game runs (balls score)
// and the points scored in it.
#include <cstdint>

#include "hud/MinigameScore.h"

struct BallGameState {
    static bool Running() { return MinigameScore::s_current.m_running != 0; }
    static uint32_t& Points() { return MinigameScore::s_current.m_score; }

    static void Start() {
        MinigameScore::s_current.m_running = 1;
        MinigameScore::s_current.m_score = 0;
    }
    static void End() { MinigameScore::s_current.m_running = 0; }
    // Back to no game, for a stage's end and for tests.
    static void Reset() { MinigameScore::s_current = MinigameScore(); }
};
