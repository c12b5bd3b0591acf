#pragma once
// The world of every game state of kind 1 (a level). One at a time. (Its level, layers, camera, pauses and
// music come with the gameplay world work.)
#include <cstdint>

#include "qzSingleton.h"
#include "qzWorld.h"

class qzGameCamera;
class tqEnv;

class tqWorld : public qzWorld, public qzSingleton<tqWorld> {
public:
    static constexpr uint32_t kLevelPathSize = 512;

    tqWorld(const char* levelPath, int32_t mode);
    ~tqWorld() override;

    const char* GetLevelPath() const { return m_levelPath; }
    int32_t GetMode() const { return m_mode; }

    tqEnv* m_pEnv;
    qzGameCamera* m_pCamera;

    // Pause menus and the relic quick select.
    uint8_t m_bMenuAllowed = 1;
    uint8_t m_bControlHold = 0;  // set by objects that take control of the scene

private:
    char m_levelPath[kLevelPathSize];
    int32_t m_mode;
};
