#pragma once
// One choice of a body swap row: a gender toggle (kinds 0 to 3: body male, body female, text male, text female)
// shown as a framed symbol lit while it holds, or a button (4 random, 5 default, 6 opposite) shown as a framed
// label. A highlight frame shows while the option is selected.
#include <cstdint>

#include "qzEntity.h"

class BodySwapRow;
class TiledRectAnim;
class qzAnimComponent;
class qzLocalizedStringTable;
class qzTextComponent;

class BodySwapOption : public qzEntity {
public:
    static constexpr uint32_t kHighlightColour = 0xfffcc038u;

    BodySwapOption(BodySwapRow* row, qzLocalizedStringTable* strings, int32_t kind);
    // The symbol shows frame 1 while the option holds, frame 0 otherwise.
    void Update(float dt) override;
    void SetSelected(bool selected);
    // Where the option's frames start, relative to its row.
    static float OffsetX(int32_t kind, bool english);

    int32_t m_kind;
    BodySwapRow* m_pRow;
    TiledRectAnim* m_pFrame = nullptr;
    TiledRectAnim* m_pHighlight = nullptr;
    qzAnimComponent* m_pSymbol = nullptr;  // kinds 0 to 3
    qzTextComponent* m_pLabel = nullptr;   // kinds 4 to 6
};
