#pragma once
// The flash every boss starts at its defeat. Only its running flag exists so far: after-image trails and
// dying enemies read it to hide while a flash runs.
#include <cstdint>

#include "qzObject.h"

class BossDeathFlash : public qzComponent {
public:
    ~BossDeathFlash() override;
    void Update(float) override {}

    // A flash is running; s_current is that flash.
    static bool s_active;
    static BossDeathFlash* s_current;
};

// Set by boss encounters to hold every enemy still; enemies only read it.
extern uint32_t s_enemyFreeze;
