#pragma once
// The one record of the running minigame: its score, the target it shows, whether balls score (running) and
// whether the HUD shows the score. The ball game's bumpers and the dialogue texts read the same record.
#include <cstdint>

struct MinigameScore {
    uint32_t m_score = 0;
    uint8_t m_running = 0;
    uint8_t m_showOnHud = 0;
    uint32_t m_target = 0;
    static MinigameScore s_current;
};
