/*
 * Declares a component that is both a touch page and a pointer listener: rectangle ids that reach
 * OnPress are passed straight on as slot numbers, while a release only raises a flag. Icons and
 * positions share the slot number as their index, and the glow and label arrays are one entry
 * shorter. Widgets are held as pointers that start null, whereas the region, strings and sound
 * emitter are members that live and die with the panel.
 */
#pragma once
// The alchemist's page of the pointer-driven inventory: the tonic and the five bomb-part slots of the button page,
// the tonic count, the assembled bomb, the equipped arcana's texts in a box of their own and an information line
// for the slot last pressed. Pressing a slot acts at once: the tonic slot drinks, a part slot opens its part menu in
// touch mode. A press acts once until the finger lifts.
#include <cstdint>

#include "hud/EquipmentSnapshot.h"
#include "hud/PointerRegion.h"
#include "hud/TouchPage.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

// These types appear below only behind pointers, so naming them is enough; types held by value,
// such as PointerRegion, need their full headers.
class AlchemyPartMenu;
class BombShowcase;
class ItemIcon;
class PaletteAnimComponent;
class qzAnimComponent;
class qzRenderPass;
class qzShapeDraw;
class qzTextComponent;

class PlagueTouchPanel : public qzComponent, public TouchPage, public PointerListener {
public:
    // Slots run from 0 to 5, but glows only from 0 to 4, so the last slot, kArcanaSlot, has none.
    static constexpr int32_t kSlotCount = 6, kGlowCount = 5, kLabelCount = 5;
    static constexpr int32_t kTonicSlot = 0, kArcanaSlot = 5;
    static constexpr int32_t kTonicItem = 59;
    static constexpr int32_t kOpenSound = 80, kRefusedSound = 253, kDrinkSound = 284;
    static constexpr uint32_t kInfoColour = 0xFFFCC038u, kTitleColour = 0xFFFC7800u, kFullColour = 0xFF00B800u;
    static constexpr float kParkedX = -100.0f;

    explicit PlagueTouchPanel(qzRenderPass* pass);
    ~PlagueTouchPanel() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    // TouchPage
    void Show() override;
    void Hide() override;
    void ReloadLanguage(bool isCurrent) override;
    // PointerListener
    void OnPress(int32_t id) override { OnRegionPressed(id); }
    // The id is dropped, so the release of whichever rectangle ends the press for the whole panel.
    void OnRelease(int32_t) override { OnRegionReleased(); }
    void OnRegionPressed(int32_t slot);
    void OnRegionReleased() { m_released = true; }

    void SetShown(bool on);
    void Refresh();
    void RefreshGlows();
    void MoveCursor(int32_t slot);
    void PlaceTexts();

    // The index is not checked here or in GetSlotIcon; callers must pass 0 to 5.
    const qzVec3& GetSlotPosition(int32_t slot) const { return m_slotPositions[slot]; }
    ItemIcon* GetSlotIcon(int32_t slot) const { return m_slotIcons[slot]; }
    ItemIcon* GetInfoIcon() const { return m_infoIcon; }
    qzTextComponent* GetInfoText() const { return m_infoText; }
    qzTextComponent* GetArcanaTitle() const { return m_arcanaTitle; }
    qzTextComponent* GetArcanaDescription() const { return m_arcanaDesc; }
    qzTextComponent* GetCounter() const { return m_counter; }
    qzTextComponent* GetLabel(int32_t label) const { return m_labels[label]; }
    qzAnimComponent* GetCursor() const { return m_cursor; }
    // Slot 5 yields nullptr because 5 < 5 fails, so callers going through all six slots must test
    // the result.
    qzAnimComponent* GetGlowFrame(int32_t slot) const { return slot < kGlowCount ? m_glowFrames[slot] : nullptr; }
    AlchemyPartMenu* GetPartMenu() const { return m_partMenu; }
    // Hands out the member itself, so a caller can change its listener and flags directly; the
    // reference must not outlive the panel.
    PointerRegion& GetRegion() { return m_region; }
    int32_t GetSelectedSlot() const { return m_selectedSlot; }
    const qzVec3& GetDescriptionHome() const { return m_descHome; }
    bool IsShown() const { return m_shown; }

    bool m_partsLocked = false;  // a challenge run

private:
    void Build();
    qzTextComponent* NewText(const char* font, const char* text, uint32_t colour, uint32_t alignment, int32_t lines,
                             bool upperCase, float boxWidth);
    void BuildSlots();
    void BuildLabels();
    void ShowInfo(int32_t itemType, bool powderPrompt);
    void ClearInfo();
    void ShowEquippedPart(int32_t slot);
    void DrinkTonic();
    void CloseFinishedPartMenu();
    void DeletePartMenu();
    void DrawLabelBoxes();

    qzAnimComponent* m_background = nullptr;
    qzTextComponent* m_arcanaTitle = nullptr;
    qzTextComponent* m_arcanaDesc = nullptr;
    qzTextComponent* m_counter = nullptr;
    qzTextComponent* m_infoText = nullptr;
    ItemIcon* m_infoIcon = nullptr;
    qzSoundEmitter m_emitter;
    qzAnimComponent* m_cursor = nullptr;
    bool m_shown = false;
    int32_t m_selectedSlot = 0;
    int32_t m_lastSelectedSlot = 0;
    qzLocalizedStringTable m_strings;
    PointerRegion m_region;
    ItemIcon* m_slotIcons[kSlotCount] = {};
    qzVec3 m_slotPositions[kSlotCount];
    // Has no default value, unlike the other pointers here, so the constructor must set it.
    qzRenderPass* m_pass;
    BombShowcase* m_showcase = nullptr;
    AlchemyPartMenu* m_partMenu = nullptr;
    int32_t m_partMenuSlot = 0;
    // PointerRegion can repeat OnPress on each update while a press stays inside a rectangle, so
    // this flag is needed to tell a new press from a continuing one. It starts true because no
    // press is pending yet.
    bool m_released = true;
    EquipmentSnapshot m_shownEquipment;  // what the page shows
    uint32_t m_seenMarks = 0;
    qzVec3 m_descHome;
    qzAnimComponent* m_glowFrames[kGlowCount] = {};
    PaletteAnimComponent* m_glows[kGlowCount] = {};
    qzShapeDraw* m_labelDrawer = nullptr;
    qzTextComponent* m_labels[kLabelCount] = {};
    qzVec3 m_labelMin[kLabelCount];
    qzVec3 m_labelMax[kLabelCount];
    // Declared last and therefore destroyed first, while the members above it still exist.
    qzObject m_children;
};
