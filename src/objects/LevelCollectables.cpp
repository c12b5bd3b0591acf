#include "objects/LevelCollectables.h"

uint32_t CoinTotalForLevel(int32_t gameState) {
    if (gameState >= 11 && gameState <= 21) return 30;
    if ((gameState >= 43 && gameState <= 45) || gameState == 27) return 20;
    if (gameState == 23) return 4;
    if (gameState == 25) return 6;
    return 0;
}

uint32_t SkullTotalForLevel(int32_t gameState) {
    if (gameState >= 11 && gameState <= 19) return 10;
    if (gameState == 20) return 5;
    if (gameState == 22) return 2;
    if (gameState == 24) return 3;
    return 0;
}
