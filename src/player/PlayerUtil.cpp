#include "player/PlayerUtil.h"

#include "framework/HeroInfoTable.h"

#include <bitset>

uint32_t PlayerUtil::CountUpgradeBits(uint32_t playerType, uint32_t mask) {
    switch (playerType) {
    case 0:
    case 1: return static_cast<uint32_t>(std::bitset<32>(mask).count());
    case 2: return static_cast<uint32_t>(std::bitset<32>(mask & 0x7f).count());
    default: return 0;
    }
}

int32_t PlayerUtil::GetPlayerPaletteId(uint32_t playerType, uint32_t /*armour*/) {
    return HeroInfoTable::Get(int32_t(playerType)).m_paletteId;
}
