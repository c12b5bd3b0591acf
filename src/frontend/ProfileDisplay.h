#pragma once
// The save-slot card of the file select: the slot's name, portrait, health, magic or meter, money, play time,
// collection count, completion and name-code markers and the campaign's items, read from the slot's record.
// The owner shows it with SetVisible (true) followed by Show, and hides it for an empty slot.
#include <cstddef>
#include <cstdint>

#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzVec3.h"

class HealthHUD;
class ItemIcon;
class MeterHUD;
class qzAnimComponent;
class qzAnimInstanced;
class qzTextComponent;
struct SaveSlotRecord;

class ProfileDisplay : public qzComponent {
public:
    static constexpr int32_t kFixedIcons = 6;
    static constexpr int32_t kMaxExtraIcons = 64;
    static constexpr uint32_t kLabelColour = 0xFF0038FCu;  // RGBA (252, 56, 0, 255)
    static constexpr const char* kHudBank = "HUD/HUD.anb";
    static constexpr const char* kScrollBank = "objects/songScroll.anb";
    static constexpr const char* kCursorsBank = "menus/cursors.anb";
    static constexpr const char* kItemsBank = "HUD/items.anb";
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kStrings = "menus/menus.stb";

    ProfileDisplay();
    ~ProfileDisplay() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // Shows or hides the pips, every picture and text and the six fixed icons; the meter and the grid icons
    // are hidden either way, so Show must follow a call with true.
    void SetVisible(bool show);
    // Fills the card from save slot nSaveFile (0..19).
    void Show(int32_t nSaveFile);

    // The play time as the card prints it: hours at most 999; NaN or negative reads as 0.
    static void FormatPlayTime(char* out, size_t size, double seconds);

    qzTextComponent* GetNameText() const { return m_name; }
    qzTextComponent* GetPlayTimeText() const { return m_playTime; }
    qzTextComponent* GetMoneyText() const { return m_money; }
    qzTextComponent* GetMagicText() const { return m_magic; }
    qzTextComponent* GetCoinText() const { return m_coins; }
    qzTextComponent* GetCollectionText() const { return m_collection; }
    qzTextComponent* GetClearedText() const { return m_cleared; }
    qzTextComponent* GetGamePlusText() const { return m_gamePlus; }
    qzAnimComponent* GetPortrait() const { return m_portrait; }
    qzAnimComponent* GetCollectionIcon() const { return m_collectionIcon; }
    qzAnimComponent* GetMagicIcon() const { return m_magicIcon; }
    qzAnimComponent* GetCoinIcon() const { return m_coinIcon; }
    qzAnimComponent* GetMarkerIcon() const { return m_marker; }
    MeterHUD* GetMeter() const { return m_meter; }
    HealthHUD* GetHealth() const { return m_health; }
    ItemIcon* GetFixedIcon(int32_t k) const { return m_fixedIcons[k]; }
    int32_t GetExtraIconCount() const { return m_extraCount; }
    ItemIcon* GetExtraIcon(int32_t i) const { return m_extraIcons[i]; }

private:
    qzTextComponent* NewText(const char* text, const qzVec3& position, uint32_t flags);
    qzAnimComponent* NewSprite(const char* bank, const char* sequence, const qzVec3& position);
    void SetSlotItemIcons(const SaveSlotRecord& slot, int32_t first, int32_t last);
    ItemIcon* AddItemIcon(const qzVec3& position, int32_t itemType, bool framed);
    void ClearItemIcons();
    void ShowRelicGrid(const SaveSlotRecord& slot, bool reaper);
    void ShowPartGrid(const SaveSlotRecord& slot);
    void DeleteMeterAndCoin();

    qzObject m_children;
    qzAnimInstanced* m_pips = nullptr;
    HealthHUD* m_health = nullptr;
    qzTextComponent* m_name = nullptr;
    qzTextComponent* m_cleared = nullptr;
    qzTextComponent* m_gamePlus = nullptr;
    qzTextComponent* m_magic = nullptr;
    qzTextComponent* m_money = nullptr;
    qzTextComponent* m_coins = nullptr;
    MeterHUD* m_meter = nullptr;
    qzAnimComponent* m_portrait = nullptr;
    qzAnimComponent* m_clockIcon = nullptr;
    qzAnimComponent* m_moneyIcon = nullptr;
    qzAnimComponent* m_magicIcon = nullptr;
    qzAnimComponent* m_collectionIcon = nullptr;
    qzAnimComponent* m_coinIcon = nullptr;
    qzAnimComponent* m_marker = nullptr;
    qzTextComponent* m_collection = nullptr;
    qzTextComponent* m_playTime = nullptr;
    ItemIcon* m_fixedIcons[kFixedIcons] = {};
    qzLocalizedStringTable m_labels;
    ItemIcon* m_extraIcons[kMaxExtraIcons] = {};
    int32_t m_extraCount = 0;
    float m_kanjiLift = 0.0f;
};
