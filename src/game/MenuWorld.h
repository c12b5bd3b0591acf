#pragma once
// The world of a menu state: loads the state's pack and holds the one screen environment of the state.
#include <cstdint>

#include "qzWorld.h"

class MenuWorld : public qzWorld {
public:
    // While the hold time is below this and a transition plays, the screen does not advance.
    static constexpr float kTransitionHoldTime = 0.65f;
    static constexpr float kLevelMapHoldTime = 0.7f;
    // The level map does not count play time while this name code is active.
    static constexpr uint32_t kNameCode_NoPlayTime = 232;
    // The title screen waits at most this long for the sound groups, seconds.
    static constexpr float kSoundWaitLimit = 10.0f;

    MenuWorld();
    ~MenuWorld() override;
    void Update(float dt) override;

    // Set by the destructor: the game reads that a menu world has gone.
    static inline uint8_t s_menuWorldGone = 0;

    uint8_t m_countsPlayTime = 0;  // every update adds dt to the total play time
    float m_holdTime = 0.0f;  // seconds

private:
    // Null for states whose screen shows nothing.
    static qzEnv* CreateScreen(int32_t state);
    // The states whose screen is the title screen (its own and the fallback).
    static bool ShowsTitleMenu(int32_t state);
    void BuildScreen();
    // True while the title screen still waits for the sound groups; builds it once they are loaded.
    bool WaitForSoundGroups(float dt);
    void SetUpScreen(qzEnv* screen);

    int32_t m_state;
    bool m_waitingForSound = false;
    float m_soundWaitTime = 0.0f;  // seconds
};
