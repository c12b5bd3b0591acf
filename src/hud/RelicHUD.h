#pragma once
// The relic slots: slots 1 to 10 are the armoured hero's relics, 11 and 12 his chalices, 13 to 24 the
// reaper's (curios in the save data); 26 means no relic. RelicHUD shows one slot's icon.
#include <cstdint>

struct SaveSlotRecord;

// One row of the relic slot table.
struct RelicSlotRow {
    int32_t itemType;
    uint8_t magicCost;
    uint32_t flags;  // read by the shop and the curio shop
    uint32_t price;
    uint32_t upgradePrice;
};

constexpr int32_t kRelicSlotCount = 25;
constexpr int32_t kRelicSlotNone = 26;
constexpr RelicSlotRow kRelicSlots[kRelicSlotCount] = {
    {0, 0, 0, 0, 0},          {33, 4, 2, 2000, 0},      {34, 8, 128, 2000, 0},    {35, 2, 8, 3500, 0},
    {36, 6, 16, 3500, 0},     {37, 8, 32, 3500, 0},     {38, 6, 64, 3500, 0},     {39, 20, 256, 5000, 0},
    {40, 4, 4, 5000, 0},      {41, 6, 0, 1250, 0},      {42, 6, 0, 2500, 0},      {43, 0, 0, 0, 0},
    {44, 0, 0, 0, 0},         {146, 10, 0, 5, 4000},    {147, 10, 256, 5, 4000},  {148, 18, 0, 8, 4000},
    {149, 14, 0, 3, 4000},    {150, 18, 64, 7, 4000},   {151, 7, 2, 6, 4000},     {152, 10, 32, 5, 4000},
    {153, 25, 16, 7, 4000},   {154, 20, 4, 10, 4000},   {155, 40, 8, 10, 4000},   {156, 20, 128, 9, 4000},
    {157, 6, 0, 3500, 4000},
};

// Item types 33 to 45 give 1 to 13; others the first row of that type; 0 when none.
int16_t GetRelicSlot(int32_t itemType);
// Slot 11 or 12: the item type of what the chalice holds; any other slot 0.
int32_t GetChaliceItemType(int32_t slot);
bool AllRelicsOwned(uint32_t mask);
bool AllCuriosOwned(uint32_t mask);
bool AllCuriosUpgraded(uint32_t mask);
// The record's upgrade level of a slot; 0 outside slots 1 to 24 (the saved array has 25 entries, 0 to 24).
uint32_t GetRelicUpgradeLevel(const SaveSlotRecord& record, int32_t slot);
// Magic cost of a slot; with modifiers a running challenge's cost rule and the slot's name code apply.
uint8_t GetRelicMagicCost(int32_t slot, bool applyModifiers);

#include "qzObject.h"
#include "qzVec3.h"

class qzAnimComponent;
class qzRenderPass;

// One relic slot's icon: the slot's item picture, a chalice in its contents' palette, a reaper relic's upgrade
// level as its frame with the fancy border once upgraded, and on demand the overheat icon.
class RelicHUD : public qzComponent {
public:
    RelicHUD(const qzVec3& position, qzRenderPass* pass, int32_t slot);
    ~RelicHUD() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void SetRelic(int32_t slot);
    void SetVisible(bool show);
    void ShowOverheatIcon(qzRenderPass* pass, bool show);
    void CreateFancyBorder();

    int32_t m_chaliceShown = 0;  // the contents the icon was drawn with
    qzAnimComponent* m_pIcon = nullptr;
    qzAnimComponent* m_pFancyBorder = nullptr;
    qzAnimComponent* m_pOverheatIcon = nullptr;
    int32_t m_relicSlot = 0;
    bool m_refreshPending = false;
    bool m_watchChalice = true;
    bool m_chaliceBank = false;
    qzVec3 m_position;
    qzObject m_children;

private:
    // The slot's upgrade level as the icon shows it (slot 24: always 1), at most 2.
    static uint32_t ShownLevel(int32_t slot);
    void ApplyPalette(int32_t palette);
};
