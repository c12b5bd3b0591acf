#pragma once
// The screen of the pointer-driven inventory (its own game state): the touch inventory and its music. It takes no
// input of its own and never leaves by itself; another part of the game requests the next state.
#include <cstdint>

#include "qzEnv.h"

class TouchInventory;

class TouchInventoryEnv : public qzEnv {
public:
    static constexpr int32_t kMusicScene = 2, kMusicEvent = 36;

    TouchInventoryEnv();
    ~TouchInventoryEnv() override;

    TouchInventory* GetInventory() const { return m_inventory; }

private:
    TouchInventory* m_inventory = nullptr;
};
