#include "bosses/GigaEnchantressBoss.h"

int32_t GigaEnchantressBoss::s_endingPlayer = 0;
