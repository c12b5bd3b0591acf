#include "bosses/BossDeathFlash.h"

bool BossDeathFlash::s_active = false;
BossDeathFlash* BossDeathFlash::s_current = nullptr;
uint32_t s_enemyFreeze = 0;

BossDeathFlash::~BossDeathFlash() {
    if (s_current != this) return;
    s_current = nullptr;
    s_active = false;
}
