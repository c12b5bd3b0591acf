/*
 * Keeps one shop button's item, price and status in step with the icon and labels that draw them.
 * The pieces hang from a single transform, are created on demand and are mostly hidden instead of
 * deleted, so SetItem can turn the same button into another good. Constructing a good builds its
 * pieces first and then lets RefreshState apply the active save record, which may change the price
 * or mark the place sold out. SetItem does not consult the record, and later changes to the record
 * show only after another RefreshState.
 */
#include "hud/ShopMenuItem.h"

#include <cstdio>
#include <cstring>

#include "hud/InterfaceTables.h"
#include "hud/ItemDefines.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/LevelMapStageTable.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzLocalizedFormat.h"
#include "qzMenuManager.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kAlignLabel = 0x24;
constexpr float kLabelWidth = 6.0f;
const qzVec3 kExitLabelOffset(0.01f, -1.0f, 0.0f);
const qzVec3 kNewLabelOffset(0.01f, -1.3f, 0.0f);
const qzVec3 kPriceOffset(0.0f, -2.0f, 0.0f);
constexpr float kIchorDrop = 0.6f;
// Seconds per colour step, then the longer holds at the brightest and at the darkest index. A full
// blink runs 0 for 0.4, 1 for 0.1, 2 for 0.2 and 1 for 0.1, which is 0.8 seconds.
constexpr float kBlinkStep = 0.1f, kBlinkTop = 0.2f, kBlinkBottom = 0.4f;
constexpr int32_t kFairyTolvin = 203;
constexpr int32_t kJapaneseConstructorItem = 37, kJapaneseSetItem = 5;
// Indexed by m_status, so the order must follow kStatus_Exit to kStatus_ExitDone.
constexpr const char* kExitDescriptions[4] = {"shop_exit_desc", "shop_exit_dumbril_desc", "shop_exit_recipe_desc",
                                               "shop_exit_desc_done"};

qzRenderPass* ItemPass() { return qzRenderPass::Get(qzMenuManager::kDefaultPass); }
SaveSlotRecord& ItemRecord() { return SaveManager::Get()->GetActiveRecord(); }
bool IsIchor(int32_t item) { return item >= 46 && item <= 49; }
// A bit outside 0 to 31 reads as clear, which also avoids an undefined shift.
bool Bit(uint32_t word, int32_t bit) { return bit >= 0 && bit < 32 && ((word >> bit) & 1u) != 0; }
bool JapaneseText() { return SessionManager::Exists() && IsJapaneseText(); }

qzTexture* Palette(int32_t index) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes && index >= 0 ? palettes->GetPalette(index, true) : nullptr;
}

// The potion bag's capacity: 10 for the crowned hero or with the big bag, else 5.
uint32_t PotionCapacity(const SaveSlotRecord& save) { return save.uPlayerType == 3 || save.uMealsToServe != 0 ? 10u : 5u; }
}  // namespace

ShopMenuItem::ShopMenuItem(const qzVec3& position, int32_t status) : m_status(status), m_position(position) {
    m_transform = new qzTransformComponent();
    m_transform->m_position = position;
    AddComponent(m_transform, true);
    m_strings.Bind(kStrings);
}

ShopMenuItem* ShopMenuItem::CreateExit(const qzVec3& position, int32_t variant) {
    ShopMenuItem* button = new ShopMenuItem(position, variant);
    // The sold-out place returns early because it carries no label.
    if (variant == kStatus_SoldOut) {
        button->m_item = kSoldOutItem;
        return button;
    }
    // Exit item ids run parallel to the statuses: variant 1 gives item 51, variant 3 gives item
    // 53.
    button->m_item = kExitItem + variant;
    button->BuildExitLabel();
    return button;
}

ShopMenuItem::ShopMenuItem(const qzVec3& position, int32_t item, int32_t price)
    : ShopMenuItem(position, kStatus_ForSale) {
    m_item = item;
    m_price = price;
    // An item without a sprite bank gets neither icon nor price text, so the other methods check
    // both for null. The item and price are set beforehand because building the pieces reads them.
    if (ItemDefines::Get(item).bank[0] != '\0') {
        BuildIcon(true);
        BuildPriceText();
        UpdatePriceText();
    }
    // Comes last so that a sold-out result can hide the pieces just built.
    RefreshState();
}

ShopMenuItem::~ShopMenuItem() = default;

void ShopMenuItem::Update(float dt) {
    StepBlink(dt);
    qzMenuItem::Update(dt);
}

// Walks m_blinkIndex up to 2 and back down to 0, at most one step per call however long dt is.
void ShopMenuItem::StepBlink(float dt) {
    if (!m_newLabel) return;
    m_blinkTimer -= dt;
    if (m_blinkTimer <= 0.0f) {
        m_blinkTimer = kBlinkStep;
        if (m_blinkRising) {
            if (++m_blinkIndex >= 2) {
                m_blinkIndex = 2;
                m_blinkRising = false;
                m_blinkTimer = kBlinkTop;
            }
        } else if (m_blinkIndex == 0 || --m_blinkIndex == 0) {
            // The test for 0 before the decrement keeps the unsigned index from wrapping and
            // reading past kBlinkColours.
            m_blinkIndex = 0;
            m_blinkRising = true;
            m_blinkTimer = kBlinkBottom;
        }
    }
    m_newLabel->SetColour(kBlinkColours[m_blinkIndex]);
}

void ShopMenuItem::BuildIcon(bool constructing) {
    const ItemDefine& row = ItemDefines::Get(m_item);
    if (!m_icon) {
        m_icon = new qzAnimComponent(ItemPass());
        m_icon->SetParent(m_transform, qzRenderComponent::kSync_Position);
        AddComponent(m_icon, true);
    }
    qzVec3 offset;
    // A bank that is absent from the data is skipped, so no sequence is played and no shop_offset
    // is read.
    if (qzFileReader::IsInData(row.bank)) {
        m_icon->SetAnb(row.bank, row.bankPalette >= 0 ? Palette(row.bankPalette) : nullptr);
        const int32_t japaneseItem = constructing ? kJapaneseConstructorItem : kJapaneseSetItem;
        if (m_icon->GetBank()) {
            if (m_item == japaneseItem && JapaneseText() && m_icon->HasSequence("JPN")) {
                m_icon->Play("JPN", -1, 0.0f, true);
                m_icon->SetFrame(0);
            } else {
                m_icon->Play(row.sequence, -1, 1.0f, true);
                // A row with a frame of 0 or more shows that one frame; a negative frame leaves
                // the sequence playing.
                if (row.frame >= 0) {
                    m_icon->Play(row.sequence, -1, 0.0f, true);
                    m_icon->SetFrame(uint32_t(row.frame));
                }
            }
            if (row.itemPalette >= 0) {
                if (qzTexture* palette = Palette(row.itemPalette)) m_icon->GetSprite().m_palette = palette;
            }
            if (m_icon->FindPropertyByName("shop_offset")) offset = m_icon->GetPropertyPoint("shop_offset");
        }
    }
    if (constructing && IsIchor(m_item) && m_price == 0) offset.y -= kIchorDrop;
    m_icon->StoreOffset(offset);
    m_icon->SetVisible(true);
}

void ShopMenuItem::BuildPriceText() {
    // The hiding rule below runs only when the text is first made; SetItem repeats it for a text
    // that already exists.
    if (m_priceText) return;
    m_priceText = NewLabel(nullptr, kPriceOffset);
    m_priceText->SetColour(kPriceColour);
    const bool hidden = (IsIchor(m_item) && m_price == 0) || m_item == kFairyTolvin;
    m_priceText->SetVisible(!hidden);
}

void ShopMenuItem::BuildExitLabel() {
    if (!m_exitLabel) m_exitLabel = NewLabel("shop_exit_icon", kExitLabelOffset);
    m_exitLabel->SetText(m_strings.Get("shop_exit_icon"));
    m_exitLabel->SetVisible(true);
}

qzTextComponent* ShopMenuItem::NewLabel(const char* key, const qzVec3& offset) {
    qzTextComponent* text = new qzTextComponent();
    qzTextBox box;
    box.type = 1;
    box.width = kLabelWidth;
    if (qzFileReader::IsInData(kNumberFont)) {
        // The price text has no key and starts as a blank until UpdatePriceText fills it.
        text->Setup(ItemPass(), kNumberFont, key ? m_strings.Get(key) : " ", kLabelColour, kAlignLabel,
                    qzVec3(1.0f, 1.0f, 1.0f), 0, 1, false, false, box);
    }
    text->SetParent(m_transform, qzRenderComponent::kSync_Position);
    text->StoreOffset(offset);
    text->SetVisible(true);
    AddComponent(text, true);
    return text;
}

// Takes the pointer by reference and nulls it, so the null checks elsewhere hold and the label can
// be built again later.
void ShopMenuItem::DeleteChild(qzTextComponent*& text) {
    if (!text) return;
    RemoveComponent(text);
    delete text;
    text = nullptr;
}

void ShopMenuItem::DeleteIcon() {
    if (!m_icon) return;
    RemoveComponent(m_icon);
    delete m_icon;
    m_icon = nullptr;
}

// The given price stands until the caller runs RefreshState. m_tradeRelic, m_stageRow and
// m_upgradeBit keep their old values, so the caller sets them for the new good.
void ShopMenuItem::SetItem(int32_t item, int32_t price) {
    m_item = item;
    m_price = price;
    // Must be reset before SetShown, which would otherwise hide the pieces of a button that had
    // been sold out.
    m_status = kStatus_ForSale;
    const bool drawn = item > 0 && item < ItemDefines::kItemTypeCount && ItemDefines::Get(item).bank[0] != '\0';
    if (drawn) {
        BuildIcon(false);
        BuildPriceText();
        m_priceText->SetVisible(!(IsIchor(item) && price == 0) && item != kFairyTolvin);
        UpdatePriceText();
    } else {
        if (m_icon) m_icon->SetVisible(false);
        if (m_priceText) m_priceText->SetVisible(false);
    }
    if (m_exitLabel) m_exitLabel->SetVisible(false);
    if (drawn) SetShown(true);
}

void ShopMenuItem::MakeRecipeExit() {
    m_status = kStatus_ExitRecipe;
    m_item = kRecipeExitItem;
    BuildExitLabel();
    // Icon and price are deleted here, not hidden; a later SetItem creates them anew.
    DeleteIcon();
    DeleteChild(m_priceText);
}

void ShopMenuItem::SetNewLabel(bool on) {
    if (!on) {
        DeleteChild(m_newLabel);
        return;
    }
    // m_blinkIndex keeps its value from an earlier label. Starting at 2 while rising is harmless,
    // since StepBlink clamps the result back to 2.
    if (!m_newLabel) m_newLabel = NewLabel("shop_label_new", kNewLabelOffset);
    m_blinkRising = true;
    m_blinkTimer = kBlinkTop;
    m_newLabel->SetColour(kBlinkColours[m_blinkIndex]);
    m_newLabel->SetVisible(true);
}

void ShopMenuItem::SetTexts(qzTextComponent* nameText, qzTextComponent* descriptionText) {
    QZ_ASSERT_TEXT(nameText, "pName");
    QZ_ASSERT_TEXT(descriptionText, "pDescription");
    m_strings.SelectLanguage();
    const ItemDefine& row = ItemDefines::Get(m_item);
    const char* description = IsExit() ? kExitDescriptions[m_status] : row.descKey;
    // With a stage row set, these two goods are named by a localized format that joins the stage's
    // name and the good's own.
    if ((m_item == 138 || m_item == 139) && m_stageRow != 0) {
        const char* stageKey = LevelMapStageTable::GetStageDisplayKey(m_stageRow, ItemRecord().uPlayerType);
        char name[256];
        qzLocalizedFormat::Format(name, sizeof(name), m_strings.Get("upgradeShop_split"), "upgradeShop_split",
                                  {m_strings.Get(stageKey), m_strings.Get(row.nameKey)});
        nameText->SetText(name);
    } else {
        nameText->SetText(m_strings.Get(row.nameKey));
    }
    // Until the global block has the bit of the current player type, item 156 shows its
    // alternative description.
    if (m_item == 156 && !Bit(SaveData::GetGlobalBlock().uRelicInputType, int32_t(ItemRecord().uPlayerType))) {
        description = "relic_spq_skeleton_desc_lvl1_alt";
    }
    descriptionText->SetText(m_strings.Get(description));
}

void ShopMenuItem::SetPrice(int32_t price) {
    if (price == m_price) return;
    m_price = price;
    UpdatePriceText();
}

void ShopMenuItem::RefreshState() {
    // Exits and sold-out places are left alone. Selling out replaces m_item, so only SetItem can
    // bring a good back.
    if (m_status != kStatus_ForSale) return;
    const SaveSlotRecord& save = ItemRecord();
    const int32_t item = m_item;
    if (item == 9) {
        static constexpr int32_t kMagicPrices[7] = {1500, 2200, 2800, 3400, 4000, 6000, 8000};
        // The upper check keeps the index inside the seven prices: an upgrade count of 2 costs
        // 2800, and 7 is sold out.
        if (save.uPlayerMagicUpgrade > 6) SetSoldOut();
        else SetPrice(kMagicPrices[save.uPlayerMagicUpgrade]);
    } else if (item >= 10 && item <= 15) {
        // Owned armour drops to price 0 and stays for sale, unlike owned upgrades and sub-weapons,
        // which sell out.
        if (Bit(save.uArmorCollected, item - 10)) SetPrice(0);
    } else if (item >= 19 && item <= 21) {
        if (Bit(save.uPlayerUpgrades, item - 19)) SetSoldOut();
    } else if (item >= 23 && item <= 27) {
        if (Bit(save.uArmorCollected, item - 23)) SetPrice(0);
    } else if (item == 30) {
        static constexpr int32_t kTicketPrices[3] = {1000, 4500, 6000};
        int32_t price = -1;
        // Bits 3 to 5 stand for the three tickets, and the first clear one sets the price. With
        // bit 3 set and bit 4 clear it is 4500; with all three set, price stays -1 and the place
        // sells out.
        for (int32_t i = 0; i < 3 && price < 0; ++i) {
            if (!Bit(save.uMealTicketCollected, 3 + i)) price = kTicketPrices[i];
        }
        if (price < 0) SetSoldOut();
        else SetPrice(price);
    } else if (item == 33 || item == 40 || item == 43 || item == 44) {
        const int32_t bit = item == 33 ? 1 : item == 40 ? 8 : item == 43 ? 11 : 12;
        if (Bit(save.uSubWeaponCollected, bit)) SetSoldOut();
    } else if (item == 60 || item == 168) {
        const uint32_t capacity = PotionCapacity(save);
        // Costs 100 per missing potion, limited to the whole hundreds the buyer has. With 350
        // money and 1 of 5 potions, 300 is affordable and 400 is missing, so the price is 300. The
        // capacity check also keeps the unsigned subtraction from wrapping. A full bag or less
        // than 100 money shows 100.
        if (save.uPlayerPotion < capacity && save.uPlayerMoney >= 100) {
            const uint32_t affordable = save.uPlayerMoney / 100 * 100;
            const uint32_t missing = (capacity - save.uPlayerPotion) * 100;
            SetPrice(int32_t(affordable < missing ? affordable : missing));
        } else {
            SetPrice(100);
        }
    } else if (item == 63) {
        // Reads the same upgrade counter as item 9, so progress in either good moves both.
        if (save.uPlayerMagicUpgrade > 1) SetSoldOut();
        else SetPrice(save.uPlayerMagicUpgrade == 0 ? 3000 : 7500);
    } else if (item == 65) {
        if (save.uMealsToServe != 0) SetSoldOut();
    } else if (item >= 158 && item <= 163) {
        if (Bit(save.uArmorCollected, item - 158)) SetPrice(0);
    } else if (item == 164) {
        // The reverse of the other armour: without bit 6 it is sold out, with it the price is 0.
        // The table's price never survives a refresh.
        if (!Bit(save.uArmorCollected, 6)) SetSoldOut();
        else SetPrice(0);
    }
}

void ShopMenuItem::SetSoldOut() {
    if (m_status == kStatus_SoldOut) return;
    m_status = kStatus_SoldOut;
    if (m_icon) m_icon->SetVisible(false);
    if (m_priceText) m_priceText->SetVisible(false);
    m_item = kSoldOutItem;
}

void ShopMenuItem::UpdatePriceText() {
    if (!m_priceText) return;
    char digits[16];
    const int length = snprintf(digits, sizeof(digits), "%i", m_price);
    // "100" has three characters and shifts by -0.05, while "1500" stays centred. The offset is
    // rebuilt from kPriceOffset each time, so shifts never add up.
    m_priceText->SetText(digits);
    // An odd count of characters sits half a pixel left so the digits stay on the pixel grid.
    m_priceText->StoreOffset(kPriceOffset + qzVec3(length % 2 != 0 ? -0.05f : 0.0f, 0.0f, 0.0f));
}

void ShopMenuItem::SetShown(bool shown) {
    SetVisible(shown, true);
    if (!shown) return;
    // The base shows every piece: keep those the good hides.
    if (m_priceText && ((IsIchor(m_item) && m_price == 0) || m_item == kFairyTolvin || IsSoldOut())) {
        m_priceText->SetVisible(false);
    }
    if (m_icon && IsSoldOut()) m_icon->SetVisible(false);
    // A button that was an exit before SetItem still owns its label, which must stay hidden under
    // a good.
    if (m_exitLabel && !IsExit()) m_exitLabel->SetVisible(false);
}

void ShopMenuItem::SetPosition(const qzVec3& position) {
    // Both copies must change together: GetPosition reads the member, while the icon and labels
    // follow the transform.
    m_position = position;
    m_transform->m_position = position;
}
