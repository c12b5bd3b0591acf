#pragma once
// The inventory's alchemy page: six slots (the tonic and the five bomb parts) showing what is equipped, four
// group labels and the assembled bomb. Accepting a part slot opens its part menu, which takes the input until
// it closes; accepting the tonic drinks one. Slots of a group with an unseen part glow.
#include <cstdint>

#include "hud/EquipmentSnapshot.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class AlchemyPartMenu;
class BombShowcase;
class CornerCursor;
class ItemIcon;
class PaletteAnimComponent;
class qzAnimComponent;
class qzRenderPass;
class qzShapeDraw;
class qzTextComponent;

// Whether the alchemist may drink a tonic now: a living player in the stage, the pause or inventory allowed,
// the inventory open to him and no screen transition running.
bool PlagueTonicAllowed();

class PlagueInventoryMenu : public qzComponent, public qzObject, public qzMenuImplementor {
public:
    static constexpr int32_t kSlotCount = 6, kLabelCount = 4, kGlowCount = 5;
    static constexpr int32_t kTonicCategory = 5, kArcanaCategory = 4;
    static constexpr int32_t kTonicItem = 59;
    static constexpr float kSelectionLock = 0.13333334f;  // seconds after a part menu closes
    static constexpr int32_t kGlowEffect = 9;
    static constexpr int32_t kMoveSound = 80, kOpenSound = 78, kRefusedSound = 253, kDrinkSound = 284;
    static constexpr uint32_t kFullColour = 0xFF00B800u;  // the count at the bag's capacity

    // Any text may be null: then the page writes none there.
    PlagueInventoryMenu(qzRenderPass* pass, qzTextComponent* descText, qzTextComponent* nameText,
                        qzTextComponent* countText);
    ~PlagueInventoryMenu() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    bool CanSelect(int32_t, int32_t) override { return MaySelect(); }
    bool MaySelect() const { return !m_partMenu && m_selectionLock <= 0.0f; }
    void OnAccept(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;

    // Re-reads the save into the icons, the count, the glows and the showcase.
    void Refresh();
    void RefreshGlows();
    // Ends the part menu and gives control back to the page.
    void ClosePartMenu();
    static bool HasPartOfCategory(int32_t category);

    // The menu-item key of the slot in column c, row r ("slot_%i%i").
    static int32_t SlotKey(int32_t column, int32_t row);
    static int32_t SlotKey(int32_t slot);
    // The item a slot shows for the save: the tonic while any are carried; a part; 0 for none or a damaged value.
    static int32_t ShownItem(int32_t slot);
    // The part category of slot 0 to 5 (5 the tonic).
    static int32_t SlotCategory(int32_t slot);
    // The glow frame of a slot at its lower-left corner, hidden, and its palette glow when the palettes exist.
    static void AddGlowFrame(qzObject& owner, qzRenderPass* pass, const qzVec3& corner, qzAnimComponent** frame,
                             PaletteAnimComponent** glow);
    // Shows the frame and runs its glow while its group holds an unseen part.
    static void SetGlowing(qzAnimComponent* frame, PaletteAnimComponent* glow, bool unseen);

    qzMenuManager* GetMenu() const { return m_menu; }
    ItemIcon* GetIcon(int32_t slot) const { return m_icons[slot]; }
    qzAnimComponent* GetGlowFrame(int32_t slot) const { return slot < kGlowCount ? m_glowFrames[slot] : nullptr; }
    PaletteAnimComponent* GetGlow(int32_t slot) const { return slot < kGlowCount ? m_glows[slot] : nullptr; }
    qzTextComponent* GetLabel(int32_t label) const { return m_labels[label]; }
    // The lower-left corner of a label's black box.
    const qzVec3& GetLabelBoxMin(int32_t label) const { return m_labelMin[label]; }
    BombShowcase* GetShowcase() const { return m_showcase; }
    qzShapeDraw* GetLabelDrawer() const { return m_labelDrawer; }
    float GetShuffleTimer(int32_t slot) const { return m_shuffleTimers[slot]; }

    uint8_t m_skipUpdate = 0;  // set: the next update only clears it
    qzSoundEmitter m_emitter;
    CornerCursor* m_cursor = nullptr;
    float m_selectionLock = 0.0f;
    bool m_silentSelection = true;
    bool m_partsLocked = false;  // a challenge run
    AlchemyPartMenu* m_partMenu = nullptr;

private:
    void Build();
    void BuildSlots();
    void BuildLabels();
    void WriteCount(bool clamp);
    void DrinkTonic();
    void Shuffle(float dt);
    void DrawLabelBackgrounds();
    void UpdateHealthDisplay(float dt);
    int32_t SlotOf(int32_t key) const;

    qzRenderPass* m_pass;
    qzAnimComponent* m_slotsAnim = nullptr;
    qzLocalizedStringTable m_strings;
    ItemIcon* m_icons[kSlotCount] = {};
    qzAnimComponent* m_glowFrames[kGlowCount] = {};
    PaletteAnimComponent* m_glows[kGlowCount] = {};
    qzMenuManager* m_menu = nullptr;
    qzTextComponent* m_descText;
    qzTextComponent* m_nameText;
    qzTextComponent* m_countText;
    BombShowcase* m_showcase = nullptr;
    EquipmentSnapshot m_shownEquipment;  // what the page shows
    uint32_t m_seenMarks = 0;
    qzShapeDraw* m_labelDrawer = nullptr;
    qzTextComponent* m_labels[kLabelCount] = {};
    qzVec3 m_labelMin[kLabelCount];
    qzVec3 m_labelMax[kLabelCount];
    float m_shuffleTimers[kSlotCount] = {};
};
