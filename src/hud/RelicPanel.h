#pragma once
// The relic page of the pointer-driven inventory: a box with the chosen relic's big icon, name, description and
// magic cost, over a grid of twelve cells that equip a relic when pressed. Relic mode serves the armoured hero's
// relics (slots 1 to 12), curio mode the reaper's curios (slots 13 to 24) with a third text for the upgraded
// effect. Cells follow the save: a relic owned while the panel shows appears at the next update.
#include <cstdint>

#include "hud/PointerRegion.h"
#include "hud/TouchPage.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"

class ItemIcon;
class RelicHUD;
class TiledRectAnim;
class qzAnimComponent;
class qzRenderPass;
class qzTextComponent;

class RelicPanel : public qzComponent, public TouchPage, public PointerListener {
public:
    enum Mode : int32_t { kMode_Relics = 0, kMode_Curios = 1 };
    static constexpr int32_t kCells = 12, kCellSlots = 21;
    static constexpr int32_t kEquipSound = 80;
    static constexpr uint32_t kTitleColour = 0xFFFC7800u, kUpgradeColour = 0xFFD400DCu;
    static constexpr int32_t kNoShownSlot = 255;

    RelicPanel(qzRenderPass* pass, int32_t playerIndex, int32_t mode);
    ~RelicPanel() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    // TouchPage
    void Show() override;
    void Hide() override;
    void ReloadLanguage(bool isCurrent) override;
    // PointerListener
    void OnPress(int32_t id) override { OnRegionPressed(id); }
    void OnRelease(int32_t) override {}
    void OnRegionPressed(int32_t cell);

    void SetShown(bool on);
    void ShowCell(int32_t cell, bool equip, bool forced, bool withSound);
    void RebuildIcons();
    void PlaceTexts();
    // Non-English languages and the curio mode take the wider box.
    bool UsesWideLayout() const;

    int32_t GetShownSlot() const { return m_shownSlot; }
    int32_t GetShownCell() const { return m_shownCell; }
    int32_t GetCellItem(int32_t cell) const { return cell >= 0 && cell < kCellSlots ? m_cellItems[cell] : 0; }
    RelicHUD* GetCellRelic(int32_t cell) const { return cell >= 0 && cell < kCellSlots ? m_cellRelics[cell] : nullptr; }
    ItemIcon* GetBigIcon() const { return m_bigIcon; }
    qzTextComponent* GetTitle() const { return m_title; }
    qzTextComponent* GetDescription() const { return m_description; }
    qzTextComponent* GetUpgradeText() const { return m_upgrade; }
    qzTextComponent* GetMagicCost() const { return m_magicCost; }
    qzAnimComponent* GetMagicIcon() const { return m_magicIcon; }
    PointerRegion* GetRegion() const { return m_region; }
    TiledRectAnim* GetOuterFrame() const { return m_outerFrame; }
    bool IsShown() const { return m_shown; }
    int32_t GetMode() const { return m_mode; }

private:
    void Build();
    int32_t BaseSlot() const { return m_mode == kMode_Curios ? 13 : 1; }
    qzTextComponent* NewText(const char* text, uint32_t colour, int32_t lines);
    void SetUpText(qzTextComponent* text, uint32_t colour, int32_t lines) const;
    void StackCurioTexts();

    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_description = nullptr;
    qzTextComponent* m_upgrade = nullptr;
    ItemIcon* m_bigIcon = nullptr;
    qzSoundEmitter m_emitter;
    qzAnimComponent* m_cursor = nullptr;
    qzTextComponent* m_magicCost = nullptr;
    qzAnimComponent* m_magicIcon = nullptr;
    bool m_magicIconWanted = false;
    int32_t m_shownSlot = kNoShownSlot;
    int32_t m_shownCell = 0;
    uint32_t m_collectedMask = 0;
    qzLocalizedStringTable m_strings;
    PointerRegion* m_region = nullptr;
    TiledRectAnim* m_outerFrame = nullptr;
    bool m_shown = false;
    int32_t m_cellItems[kCellSlots] = {};
    RelicHUD* m_cellRelics[kCellSlots] = {};
    qzAnimComponent* m_cellSprites[kCellSlots] = {};
    qzRenderPass* m_pass;
    qzAnimComponent* m_iconFrame = nullptr;
    int32_t m_playerIndex;
    int32_t m_columns = 6, m_rows = 2;
    int32_t m_mode;
    qzObject m_children;
};
