#pragma once
// One row of the body swap screen: a frame, a label (a special row's name or the character's speaker name) and
// its options. Character rows are -4 to -1 for the all, random, default and opposite rows, else the index in
// the body-swap character table; the second player's row edits only that player's body of character 0.
#include <cstdint>

#include "qzEntity.h"

class BodySwapEnv;
class BodySwapOption;
class TiledRectAnim;
class qzLocalizedStringTable;
class qzTextComponent;

class BodySwapRow : public qzEntity {
public:
    static constexpr int32_t kMaxOptions = 4;
    static constexpr uint32_t kSecondPlayerColour = 0xff00a800u;
    static constexpr uint32_t kSecondPlayerVersusColour = 0xfffc7800u;

    BodySwapRow(BodySwapEnv* screen, qzLocalizedStringTable* strings, int32_t characterIndex, int32_t playerIndex);
    // The label follows the character's text gender (English, first player) or takes the second player's colour.
    void Update(float dt) override;
    // -1 selects none.
    void Select(int32_t option);
    BodySwapEnv* GetScreen() const { return m_pScreen; }

    int32_t m_characterIndex;
    int32_t m_playerIndex;
    int32_t m_optionCount = 0;
    int32_t m_selected = -1;
    int32_t m_kinds[kMaxOptions] = {};
    BodySwapOption* m_options[kMaxOptions] = {};
    TiledRectAnim* m_pFrame = nullptr;
    qzTextComponent* m_label = nullptr;
    int32_t m_lastTextMale = -1;  // the text gender the label last showed; -1 before the first frame

private:
    void ShowSpeakerName(bool textSwapped);

    BodySwapEnv* m_pScreen;
};
