#pragma once
// The developer console drawn over the bottom half of the game image; one per process.
#include <cstdint>

class qzConsole {
public:
    static void Init();
    static void Shutdown();
    static void Update(float dt);
    static bool IsInitialised() { return s_initialised != 0; }

    static uint32_t GetUpdateCount() { return s_updateCount; }
    static uint32_t GetShutdownCount() { return s_shutdownCount; }

private:
    static uint8_t s_initialised;
    static uint32_t s_updateCount;
    static uint32_t s_shutdownCount;
};
