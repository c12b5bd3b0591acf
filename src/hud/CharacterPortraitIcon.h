#pragma once
// A campaign's character shown small in a framed box: a portrait sprite, or for one kind a text label.
// Lists of characters grey out the ones not selected.
#include <cstdint>

#include "qzEntity.h"

class TiledRectAnim;
class qzAnimComponent;
class qzEnv;
class qzRenderPass;
class qzTextComponent;
class qzTexture;

class CharacterPortraitIcon : public qzEntity {
public:
    enum Kind : int32_t { kKind_Figure = 4, kKind_Label = 5, kKind_Battle = 6 };
    static constexpr uint32_t kGreyText = 0xFFC4C0BCu;
    static constexpr uint32_t kWhite = 0xFFFFFFFFu;
    static constexpr const char* kBattleBank = "dialogue/charPortraitsBattle.anb";
    static constexpr const char* kLabelKey = "soundTest_all";

    CharacterPortraitIcon(qzEnv* env, int32_t which, qzRenderPass* pass);

    // Coloured palette when on, its grey variant when off; a label turns grey when off.
    void SetSelected(bool on);
    bool IsSelected() const { return m_selected; }

    // The coloured palette of a kind (-1: none) and the grey one shown when not selected.
    static int32_t ColourPalette(int32_t which);
    static int32_t GreyPalette(int32_t colourPalette);

    int32_t GetKind() const { return m_kind; }
    // The palette index the sprite is drawn with now (-1 for a label).
    int32_t GetShownPalette() const { return m_shownPalette; }
    qzAnimComponent* GetSprite() const { return m_sprite; }
    qzTextComponent* GetLabel() const { return m_label; }
    TiledRectAnim* GetFrame() const { return m_frame; }

private:
    int32_t m_kind;
    int32_t m_palette;
    int32_t m_shownPalette = -1;
    bool m_selected = true;
    qzAnimComponent* m_sprite = nullptr;
    qzTexture* m_bankPalette = nullptr;  // the palette the sprite's bank gave it
    qzTextComponent* m_label = nullptr;
    TiledRectAnim* m_frame = nullptr;
};
