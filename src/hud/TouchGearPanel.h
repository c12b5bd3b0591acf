#pragma once
// The gear page of the pointer-driven inventory: a box with the chosen gear item's title and description over a
// row of six framed slots, selected by touching them. The digging tool, the alchemist's large potion bag and the
// relic trade add small detail icons for the chosen item. Slots follow the save while the panel shows.
#include <cstdint>

#include "hud/PointerRegion.h"
#include "hud/TouchPage.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"

class ItemIcon;
class qzAnimComponent;
class qzRenderPass;
class qzTextComponent;

class TouchGearPanel : public qzComponent, public TouchPage, public PointerListener {
public:
    static constexpr int32_t kSlots = 6, kDetailIcons = 10;
    static constexpr int32_t kSelectSound = 80;
    static constexpr float kSlotY = -8.8f;
    static constexpr uint32_t kTitleColour = 0xFFFC7800u;

    TouchGearPanel(qzRenderPass* pass, int32_t playerIndex);
    ~TouchGearPanel() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    // TouchPage
    void Show() override;
    void Hide() override;
    void ReloadLanguage(bool isCurrent) override;
    // PointerListener
    void OnPress(int32_t id) override;
    void OnRelease(int32_t) override {}

    void Select(int32_t index, bool playSound);
    void RefreshIcons();
    void SetShown(bool show);

    static float SlotX(int32_t slot) { return 4.8f * float(slot) - 12.8f + (slot >= 3 ? 1.6f : 0.0f); }

    int32_t GetCurrentIndex() const { return m_currentIndex; }
    int32_t GetSlotItem(int32_t slot) const { return slot >= 0 && slot < kSlots ? m_slotItems[slot] : 0; }
    ItemIcon* GetSlotIcon(int32_t slot) const { return slot >= 0 && slot < kSlots ? m_slotIcons[slot] : nullptr; }
    ItemIcon* GetDetailIcon(int32_t entry) const { return entry >= 0 && entry < kDetailIcons ? m_details[entry] : nullptr; }
    qzTextComponent* GetTitle() const { return m_title; }
    qzTextComponent* GetDescription() const { return m_description; }
    qzAnimComponent* GetSelectionFrame() const { return m_selectionFrame; }
    PointerRegion& GetRegion() { return m_region; }
    bool IsShown() const { return m_shown; }

private:
    void Build();
    qzTextComponent* NewText(uint32_t colour, uint32_t alignment, int32_t lines, float boxWidth, const qzVec3& at);
    void PlayBloodSkull(ItemIcon* icon) const;
    void ClearDetails();
    ItemIcon* AddDetail(int32_t entry, int32_t itemType, const qzVec3& position);
    void AddDetails(int32_t itemType);

    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_description = nullptr;
    qzSoundEmitter m_emitter;
    qzAnimComponent* m_selectionFrame = nullptr;
    bool m_shown = false;
    int32_t m_requestedIndex = 0;
    int32_t m_currentIndex = 0;
    qzLocalizedStringTable m_strings;
    PointerRegion m_region;
    ItemIcon* m_slotIcons[kSlots] = {};
    int32_t m_slotItems[kSlots] = {};
    qzRenderPass* m_pass;
    ItemIcon* m_details[kDetailIcons] = {};
    int32_t m_playerIndex;  // kept for the owner; the gear is the active slot's
    qzObject m_children;
};
