#pragma once
// The giant enchantress of the final tower. (Her fight comes with the bosses; until then only the record her
// defeat leaves for the endings is here.)
#include <cstdint>

class GigaEnchantressBoss {
public:
    // The player whose hero the endings show: 0 when player 0 was active at her defeat, else the first active.
    static int32_t s_endingPlayer;
};
