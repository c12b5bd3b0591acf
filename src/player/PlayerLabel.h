#pragma once
// The small player-number label of the co-op and versus screens: a tiled frame with a text in it. Kinds 1 and 2
// are versus labels ("P1" tinted with the fighter's colour); the others read the pause screen's player line.
#include <cstdint>

#include "qzEntity.h"

class TiledRectAnim;
class qzLocalizedStringTable;
class qzTextComponent;

class PlayerLabel : public qzEntity {
public:
    PlayerLabel(qzEnv* env, int32_t kind, qzLocalizedStringTable* strings);

    int32_t m_kind;
    qzLocalizedStringTable* m_pStrings;
    int32_t m_playerIndex = 0;
    uint8_t m_shown = 0;
    TiledRectAnim* m_pFrame = nullptr;
    qzTextComponent* m_pText = nullptr;
};
