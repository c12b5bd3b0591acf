#pragma once
// Runs the worlds of the current game state and switches states: the out transition covers the screen,
// every world is destroyed, the game's hook builds the new state's world, the in transition uncovers it.
// A set of static values built by static initialisation, not an object the game creates.
#include <cstdint>

#include "qzList.h"

class qzTransitionEffect;
class qzWorld;

class qzWorldManager {
public:
    static constexpr int32_t kNoState = 273;
    enum { kEffect_Out = 0, kEffect_In = 1 };
    // Builds and adds the new state's world.
    using WorldChangeHook = void (*)(int32_t previousState, int32_t newState);

    // Back to the values of static initialisation (worlds and effects must be gone).
    static void Init();
    // Ignored while a state is pending. Negative durations take the type's default.
    static void RequestState(int32_t outType, int32_t state, int32_t inType, float inDuration, float outDuration,
                             float outHold);
    // Takes ownership of both effects; while a state is pending it deletes them and does nothing else.
    static void SetTransition(qzTransitionEffect* out, qzTransitionEffect* in, int32_t state);
    static void Update(float dt);
    static void AddWorld(qzWorld* world);
    static void DestroyWorlds();
    // Destroys all worlds and both transition effects.
    static void Shutdown();

    static bool IsStatePending() { return s_pendingState != kNoState; }
    static bool IsTransitioning() { return s_effects[kEffect_Out] || s_effects[kEffect_In]; }
    static bool IsTransitionOpaque();
    static float GetTransitionTime();
    // 0.1 s for the fades and the plain cover, 0.75 s for every other type.
    static float DefaultDuration(int32_t type);

    static qzList<qzWorld> s_worlds;
    static int32_t s_currentState;
    static int32_t s_pendingState;
    static int32_t s_previousState;
    static WorldChangeHook s_worldChangeHook;
    // Installed by the application layer: the game's state-switch notice and the application clock (ms).
    struct AppHooks {
        void (*m_stateSwitch)() = nullptr;
        uint32_t (*m_getTicks)() = nullptr;
        // The tick count the application seeded the generator with at start.
        uint32_t (*m_getStartTicks)() = nullptr;
    };
    static AppHooks s_appHooks;
    static qzTransitionEffect* s_effects[2];
    static int32_t s_activeEffect;
    static int32_t s_phase;  // progress of a switch, 0 when idle
    // Early switch: the old worlds go as soon as the out effect covers, and its hold absorbs the load time.
    static uint8_t s_switchWhenCovered;
    static float s_timeSinceSwitch;

private:
    static void UpdateWorlds(float dt);
    static void UpdateActiveEffect(float dt);
    static void SwitchState();
    static void DeleteEffect(int32_t which);
};
