#pragma once
// The world of the mine-cart states (kind 4). One at a time. (The ride itself comes with the minigame work.)
#include <cstdint>

#include "qzSingleton.h"
#include "qzWorld.h"

class CartWorld : public qzWorld, public qzSingleton<CartWorld> {
public:
    static constexpr uint32_t kLevelPathSize = 512;

    CartWorld(const char* levelPath, int32_t mode);

    const char* GetLevelPath() const { return m_levelPath; }
    int32_t GetMode() const { return m_mode; }

private:
    char m_levelPath[kLevelPathSize];
    int32_t m_mode;
};
