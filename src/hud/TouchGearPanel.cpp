/*
 * Builds the gear page's framed box, its title and description texts and six slot icons, then
 * keeps them in step with the active save record. A touch on a slot comes from the pointer region
 * as its index and goes through Select, which moves the selection frame, sets the texts and
 * rebuilds the detail icons. RefreshIcons compares each slot's icon with the gear it should hold
 * and calls Select again when the chosen slot has changed. Heap-made parts are handed to
 * m_children, while the slot and detail arrays keep plain pointers to them.
 */
#include "hud/TouchGearPanel.h"

#include "hud/BloodSkulls.h"
#include "hud/ButtonTag.h"
#include "hud/GearItems.h"
#include "hud/HudTables.h"
#include "hud/InputIcon.h"
#include "hud/InterfaceTables.h"
#include "hud/InventoryMenu.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "hud/RelicHUD.h"
#include "hud/TiledRectAnim.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzTextComponent.h"
#include "qzTextTag.h"
#include "qzWorldManager.h"
#include "tables/SoundTables.h"

namespace {
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kLeftAligned = 1, kTouchGearPanelCentred = 4;
constexpr int32_t kBloodSkull = 134, kDiggingTool = 18, kHealthUpgrade = 8, kRelicTrade = 31;
constexpr int32_t kLargeBag = 65, kAlchemist = 1;
constexpr int32_t kMaxChildrenPerKind = 20;

const SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

// A name key of exactly one space marks an item without texts. An invalid type is looked up as
// item 0, so the table is not indexed out of range.
bool IsBlankName(int32_t itemType) {
    const char* key = ItemDefines::Get(ItemDefines::IsValid(itemType) ? itemType : 0).nameKey;
    return key && key[0] == ' ' && key[1] == '\0';
}

// The input icons of a text's "b" tags take its visibility; a key text shows only where its icon uses one.
void SetButtonTagsVisible(qzTextComponent* text, bool show) {
    // The cache may be null, for which the loop condition ends the loop at once.
    const qzGlyphCacheEntry* entries = text->m_renderObject.GetGlyphCache();
    for (int32_t i = 0; entries && i < text->m_renderObject.GetGlyphCacheSize(); ++i) {
        if (!(entries[i].flags & qzGlyphCacheEntry::kEntry_OpenTag) || !entries[i].item) continue;
        auto* tag = static_cast<qzTextTag*>(const_cast<void*>(entries[i].item));
        // The type has to be checked before the cast to ButtonTag below, since other kinds of tag
        // share the cache.
        if (tag->m_type != qzTextTag::kType_Button) continue;
        InputIcon* icon = static_cast<ButtonTag*>(tag)->GetIcon();
        if (!icon) continue;
        if (icon->GetGlyph()) icon->GetGlyph()->SetVisible(show);
        icon->m_keyText.SetVisible(show && icon->m_keyTextShown);
    }
}
}  // namespace

TouchGearPanel::TouchGearPanel(qzRenderPass* pass, int32_t playerIndex) : m_pass(pass), m_playerIndex(playerIndex) {
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
    // The emitter and the region are members, so they are added with false; parts made with new
    // are added with true.
    m_children.AddComponent(&m_emitter, false);
    m_region.m_listener = this;
    m_children.AddComponent(&m_region, false);
    Build();
}

TouchGearPanel::~TouchGearPanel() {
    // The listener is cleared first, so the region no longer points at a panel that is being
    // destroyed. The body runs while the members listed in m_children still exist.
    m_region.m_listener = nullptr;
    m_children.DestroyComponents();
}

// Returns null when the menu font is not in the data, which is why the title and the description
// are checked before use. The text starts as a single space until Select fills it.
qzTextComponent* TouchGearPanel::NewText(uint32_t colour, uint32_t alignment, int32_t lines, float boxWidth,
                                         const qzVec3& at) {
    if (!qzFileReader::IsInData(InterfaceTables::kMenuFont)) return nullptr;
    auto* text = new qzTextComponent();
    text->Setup(m_pass, InterfaceTables::kMenuFont, " ", colour, alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true,
                false, qzTextBox{});
    text->m_renderObject.m_shownLines = lines;
    text->SetBox(1, boxWidth, 0.0f, 0.0f);
    text->m_position = at;
    text->SetVisible(true);
    m_children.AddComponent(text, true);
    return text;
}

// Slot icons must exist before the closing RefreshIcons and Select calls, which read m_slotIcons
// and m_slotItems.
void TouchGearPanel::Build() {
    auto* frame = new TiledRectAnim(2, false);
    frame->SetRenderPass(m_pass);
    frame->Build(20, 8);
    frame->m_position = qzVec3(-16.0f, frame->GetCenterOffset().y + 0.8f, 10.0f);
    frame->SetVisible(true);
    m_children.AddComponent(frame, true);

    if (!m_title) m_title = NewText(kTitleColour, kTouchGearPanelCentred, 1, 20.0f, qzVec3(0.0f, 6.2f, 0.0f));
    if (!m_description) {
        m_description = NewText(kWhite, kLeftAligned, 8, 24.0f, qzVec3(0.0f, 4.6f, -4.0f));
        if (m_description) m_description->m_renderObject.m_extraSpacing = 0.2f;
    }
    if (!m_selectionFrame && qzFileReader::IsInData(InterfaceTables::kCursorsBank)) {
        m_selectionFrame = new qzAnimComponent(m_pass);
        m_selectionFrame->SetAnb(InterfaceTables::kCursorsBank);
        m_selectionFrame->Play("selectionFrame", -1, 1.0f);
        m_children.AddComponent(m_selectionFrame, true);
    }

    for (int32_t i = 0; i < kSlots; ++i) {
        // Centres are 4.8 apart with an extra 1.6 between slots 2 and 3, giving -12.8, -8.0, -3.2,
        // 3.2, 8.0 and 12.8, a row symmetric about x = 0.
        const float x = SlotX(i);
        auto* slotFrame = new TiledRectAnim(3, false);
        slotFrame->SetRenderPass(m_pass);
        slotFrame->Build(4, 4);
        // The frame is placed 3.2 left of and 3.2 above the slot's centre, two steps of 1.6 each
        // way. Slot 0 at (-12.8, -8.8) gives (-16.0, -5.6).
        slotFrame->m_position = qzVec3(x - 3.2f, 1.6f * 2.0f + kSlotY, -2.0f);
        slotFrame->SetVisible(true);
        m_children.AddComponent(slotFrame, true);

        const int32_t type = GetGearItem(i);
        auto* icon = new ItemIcon();
        icon->Create(qzVec3(x, kSlotY, -5.0f), m_pass, false, type);
        m_children.AddComponent(icon, true);
        m_slotIcons[i] = icon;
        m_slotItems[i] = type;
        if (icon->m_itemType == kBloodSkull) {
            PlayBloodSkull(icon);
            icon->SetPosition(qzVec3(x, kSlotY, -5.0f));
        }
        // The rectangle's id is the slot index, which OnPress receives and passes straight to
        // Select.
        m_region.AddRect(i, x, kSlotY, -5.0f, 2.2f, 2.2f, 0.0f, true);
    }
    RefreshIcons();
    Select(0, false);
}

// Does nothing for an icon without a sprite or when the items bank is not in the data.
void TouchGearPanel::PlayBloodSkull(ItemIcon* icon) const {
    if (!icon->m_pSprite || !qzFileReader::IsInData(HudTables::kItemsBank)) return;
    const SaveSlotRecord& record = Record();
    // The final form needs at least 80 skulls and bit 9 of the dialogue flags still clear. With 80
    // skulls and the bit set, the plain sequence is used again.
    const bool final = CountBloodSkulls(record) >= 80 && !((record.uDialogueFlags >> 9) & 1u);
    const char* sequence = final ? "bloodSkullFinal" : "bloodSkull";
    icon->m_pSprite->SetAnb(HudTables::kItemsBank);
    // Starting the sequence only when it is not the current one keeps a running animation from
    // being restarted.
    if (!icon->m_pSprite->IsSequence(sequence)) icon->m_pSprite->Play(sequence, -1, 1.0f);
}

// Runs on each update while the panel is shown, so slots whose type already matches are skipped
// before any work is done.
void TouchGearPanel::RefreshIcons() {
    for (int32_t i = 0; i < kSlots; ++i) {
        ItemIcon* icon = m_slotIcons[i];
        const int32_t type = GetGearItem(i);
        if (!icon || type == icon->m_itemType) continue;
        icon->SetItem(type, false);
        // Stored before the Select call below, because Select reads the item from m_slotItems and
        // not from the icon.
        m_slotItems[i] = type;
        icon->SetVisible(true);
        if (icon->m_itemType == kBloodSkull) {
            PlayBloodSkull(icon);
            icon->SetPosition(qzVec3(SlotX(5), kSlotY, -5.0f));
        }
        // Select leaves the requested and current indices equal, so this rewrites the texts and
        // details of the chosen slot when its item has changed.
        if (i == m_requestedIndex) Select(m_currentIndex, false);
    }
}

// An index outside the six slots leaves the selection frame where it is, and GetSlotItem then
// yields item 0 for the texts.
void TouchGearPanel::Select(int32_t index, bool playSound) {
    m_requestedIndex = index;
    if (index >= 0 && index < kSlots && m_slotIcons[index] && m_selectionFrame) {
        const qzAnimComponent* sprite = m_slotIcons[index]->m_pSprite;
        m_selectionFrame->m_position = qzVec3(sprite ? sprite->m_position.x : 0.0f, kSlotY, -10.0f);
    }
    if (qzRenderDevice* device = qzRenderDevice::GetIfExists()) device->m_redrawRequest = 1;
    // Compared before m_currentIndex is overwritten, so selecting the slot that is already chosen
    // stays silent.
    if (playSound && index != m_currentIndex) SoundTables::Play(m_emitter, 0, kSelectSound);
    m_currentIndex = index;
    // Cleared before the blank-name return, so an item without texts does not keep the previous
    // item's details.
    ClearDetails();

    const int32_t type = GetSlotItem(index);
    if (IsBlankName(type)) {
        if (m_title) m_title->SetText(" ");
        if (m_description) m_description->SetText(" ");
        return;
    }
    InventoryMenu::SetItemTexts(m_strings, type, m_title, m_description);
    AddDetails(type);
}

// Expects m_details to be empty, as Select leaves it, because AddDetail overwrites an entry
// without deleting the icon it held.
void TouchGearPanel::AddDetails(int32_t itemType) {
    const SaveSlotRecord& record = Record();
    if (itemType == kDiggingTool) {
        const bool kanji = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji;
        // Placed relative to the description: 4.6 - 3.9 = 0.7, or 1.1 in kanji.
        const float y = (m_description ? m_description->m_position.y : 0.0f) - 3.9f + (kanji ? 0.4f : 0.0f);
        for (int32_t b = 0; b < 3; ++b) {
            // Bits 0 to 2 map to item types 19 to 21 at x = -3.4, 0.0 and 3.4. A missing upgrade
            // leaves its place empty, as the others do not close up.
            if ((record.uPlayerUpgrades >> b) & 1u) AddDetail(b, 19 + b, qzVec3(3.4f * float(b) - 3.4f, y, 0.0f));
        }
    } else if (itemType == kHealthUpgrade) {
        if (record.uPlayerType == kAlchemist && record.uMealsToServe != 0) {
            AddDetail(0, kLargeBag, qzVec3(0.0f, -2.4f, 0.0f));
        }
    } else if (itemType == kRelicTrade) {
        for (int32_t k = 1; k <= 8; ++k) {
            // Bit 0 is not used: k from 1 to 8 is the bit number, the m_details entry and the
            // kRelicSlots row alike. x runs from -8.4 for k = 1 to 8.4 for k = 8.
            if (!((record.uSubWeaponCollected >> k) & 1u) || m_details[k]) continue;
            ItemIcon* icon = AddDetail(k, kRelicSlots[k].itemType, qzVec3(2.4f * float(k) - 10.8f, -2.4f, 0.0f));
            if ((record.uSubWeaponTurnedIn >> k) & 1u) icon->ShowTradedInMark(m_pass);
        }
    }
}

ItemIcon* TouchGearPanel::AddDetail(int32_t entry, int32_t itemType, const qzVec3& position) {
    auto* icon = new ItemIcon();
    icon->Create(position, m_pass, false, itemType);
    m_children.AddComponent(icon, true);
    m_details[entry] = icon;
    return icon;
}

void TouchGearPanel::ClearDetails() {
    for (ItemIcon*& icon : m_details) {
        if (!icon) continue;
        // Taken out of m_children before the delete, so the list never holds a dangling pointer.
        m_children.RemoveComponent(icon);
        delete icon;
        icon = nullptr;
    }
}

void TouchGearPanel::SetShown(bool show) {
    m_shown = show;
    // Kinds in a fixed order, at most 20 children of each.
    int32_t anims = 0, texts = 0, icons = 0, frames = 0;
    m_children.GetComponents().ForEach([&](qzComponent* component) {
        if (component->IsType(TiledRectAnim::StaticTypeId())) {
            if (frames++ < kMaxChildrenPerKind) static_cast<TiledRectAnim*>(component)->SetVisible(show);
        } else if (component->IsType(ItemIcon::StaticTypeId())) {
            if (icons++ < kMaxChildrenPerKind) static_cast<ItemIcon*>(component)->SetVisible(show);
        } else if (component->IsType(qzTextComponent::StaticTypeId())) {
            if (texts++ >= kMaxChildrenPerKind) return;
            auto* text = static_cast<qzTextComponent*>(component);
            text->SetVisible(show);
            SetButtonTagsVisible(text, show);
        } else if (component->IsType(qzAnimComponent::StaticTypeId())) {
            if (anims++ < kMaxChildrenPerKind) static_cast<qzAnimComponent*>(component)->SetVisible(show);
        }
    });
    // Done after the ForEach, since a changed slot can lead to Select, which adds and removes
    // children. Changes made while the panel was hidden are picked up here.
    if (show) RefreshIcons();
}

// SetShown brings the slot items up to date first, so the Select that follows writes texts for the
// current gear.
void TouchGearPanel::Show() {
    m_region.m_enabled = true;
    SetShown(true);
    Select(m_currentIndex, false);
}

void TouchGearPanel::Hide() {
    m_region.m_enabled = false;
    SetShown(false);
}

void TouchGearPanel::ReloadLanguage(bool isCurrent) {
    if (m_strings.IsBound()) m_strings.SelectLanguage();
    // Selecting the same slot again fetches its texts in the new language and creates its detail
    // icons anew.
    Select(m_currentIndex, false);
    if (isCurrent) return;
    // Those new detail icons would otherwise show over another page, so they are hidden while this
    // page is not the current one.
    for (ItemIcon* icon : m_details) {
        if (icon) icon->SetVisible(false);
    }
}

void TouchGearPanel::OnPress(int32_t id) {
    // Touches are dropped while a change of world state is pending.
    if (qzWorldManager::IsStatePending()) return;
    Select(id, true);
}

void TouchGearPanel::Update(float dt) {
    if (m_shown) {
        // Catches changes that leave the slot's item type alone, such as a new digging upgrade,
        // which RefreshIcons would not notice. A hidden panel leaves the flag set.
        if (InventoryChangedFlag) {
            InventoryChangedFlag = false;
            Select(m_currentIndex, false);
        }
        RefreshIcons();
    }
    m_children.UpdateComponents(dt);
}
