/*
 * Runs the alchemy page for touch input. The constructor builds a background, slot icons, labels,
 * info texts and one touch rectangle per slot, and the region reports presses to OnRegionPressed.
 * A press moves the cursor and may then drink a tonic, open a part menu or be refused. Update
 * polls while the panel is shown: it closes a finished part menu, then redraws when the inventory
 * flag, the equipment snapshot or the seen marks have changed. Item lookup, categories and glow
 * frames are borrowed from PlagueInventoryMenu, so both pages read the save in the same way.
 */
#include "hud/PlagueTouchPanel.h"

#include <cstring>

#include "heroes/PlagueBombManager.h"
#include "hud/AlchemyPartMenu.h"
#include "hud/BombShowcase.h"
#include "hud/GearItems.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "hud/HudTables.h"
#include "hud/InterfaceTables.h"
#include "hud/InventoryMenu.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "hud/PlagueInventoryMenu.h"
#include "media/PaletteAnimComponent.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/SoundTables.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzFileReader.h"
#include "qzPlatform.h"
#include "qzShapeDraw.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kPlagueTouchPanelUiScene = 1;
constexpr int32_t kPowderCategory = 1;
constexpr int32_t kHealthStat = 7;  // the statistics word of tonics drunk
constexpr uint32_t kMaxShownCount = 99;
constexpr uint8_t kTonicHealth = 2;
constexpr uint32_t kTonicMaxHealthCap = 20;
constexpr uint32_t kShuffleOutfit = 6;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
constexpr uint32_t kLeftAligned = 1, kLeftCentred = 9;
// Centre offset and half extents of each slot's touch rectangle; the arcana's also covers its texts.
constexpr float kRects[PlagueTouchPanel::kSlotCount][4] = {
    {0, 0, 2.2f, 2.2f}, {0, 0, 2.2f, 2.2f}, {0, 0, 2.2f, 2.2f},
    {0, 0, 2.2f, 2.2f}, {0, 0, 2.2f, 2.2f}, {8.4f, 0.1f, 10.8f, 2.2f},
};
constexpr float kArcanaCursorShift = 0.1f;

SaveSlotRecord& PanelRecord() { return SaveManager::Get()->GetActiveRecord(); }

// The stage's pieces; the touch inventory's state has no stage world.
Player* PanelStagePlayer() {
    // An environment can exist without active players, and then this gives null. DrinkTonic copes
    // with that: a raise is still written to the save, while a heal is dropped.
    tqEnv* env = tqWorld::TryGetEnv();
    return env && env->m_activePlayerCount > 0 ? env->m_pPlayer[0] : nullptr;
}
HUD* PanelStageHud() {
    tqEnv* env = tqWorld::TryGetEnv();
    return env ? env->m_pHud[0] : nullptr;
}

int32_t EquippedItem(int32_t slot) { return PlagueInventoryMenu::ShownItem(slot); }
}  // namespace

PlagueTouchPanel::PlagueTouchPanel(qzRenderPass* pass) : m_pass(pass) {
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
    // The emitter and the region are members of the panel and are registered with false; the
    // children made with new are registered with true.
    m_children.AddComponent(&m_emitter, false);
    m_region.m_listener = this;
    m_children.AddComponent(&m_region, false);
    Build();
    m_shownEquipment.Take(PanelRecord());
}

PlagueTouchPanel::~PlagueTouchPanel() {
    // The listener is detached first, so a press cannot reach a panel that is being torn down. The
    // part menu pointer is merely dropped, because the object is still in m_children and goes with
    // the other children.
    m_region.m_listener = nullptr;
    m_partMenu = nullptr;
    m_children.DestroyComponents();
}

// Returns a component even when the font is not in the data. It is then neither set up nor made
// visible, but callers can still place it and give it text without a null check. A boxWidth of 0
// sets no box.
qzTextComponent* PlagueTouchPanel::NewText(const char* font, const char* text, uint32_t colour, uint32_t alignment,
                                           int32_t lines, bool upperCase, float boxWidth) {
    auto* component = new qzTextComponent();
    if (qzFileReader::IsInData(font)) {
        component->Setup(m_pass, font, text, colour, alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, upperCase, false,
                         qzTextBox{});
        component->m_renderObject.m_shownLines = lines;
        if (boxWidth > 0.0f) component->SetBox(1, boxWidth, 0.0f, 0.0f);
        component->SetVisible(true);
    }
    m_children.AddComponent(component, true);
    return component;
}

void PlagueTouchPanel::Build() {
    const char* font = InterfaceTables::kMenuFont;
    // Comes before the other pieces because the counter, info icon, slots and labels take their
    // places from this animation's property points.
    if (!m_background) {
        m_background = new qzAnimComponent(m_pass);
        if (qzFileReader::IsInData(InterfaceTables::kTouchPlagueBank)) m_background->SetAnb(InterfaceTables::kTouchPlagueBank);
        m_background->Play(InterfaceTables::kTouchPlagueFramesSequence, -1, 1.0f);
        m_children.AddComponent(m_background, true);
    }
    if (!m_arcanaTitle) m_arcanaTitle = NewText(font, " ", kTitleColour, kLeftAligned, 2, true, 18.0f);
    if (!m_arcanaDesc) m_arcanaDesc = NewText(font, " ", kWhite, kLeftAligned, 8, true, 17.0f);
    if (!m_infoText) {
        m_infoText = NewText(font, " ", kInfoColour, kLeftAligned, 2, true, 28.0f);
        m_infoText->m_renderObject.m_extraSpacing = 0.2f;
    }
    if (!m_counter) {
        // The "99" is a placeholder; Refresh overwrites it with the real count and places the
        // counter again.
        m_counter = NewText(HudTables::kSmallFont, "99", kWhite, kLeftAligned, 1, false, 4.0f);
        m_counter->m_position = m_background->GetPropertyPoint(InterfaceTables::kTouchPlagueCountPoint);
    }
    if (!m_infoIcon) {
        m_infoIcon = new ItemIcon();
        m_infoIcon->Create(m_background->GetPropertyPoint(InterfaceTables::kTouchPlagueInfoPoint), m_pass, false, 0);
        m_infoIcon->SetBorder(m_pass, true);
        m_children.AddComponent(m_infoIcon, true);
    }
    if (!m_cursor) {
        m_cursor = new qzAnimComponent(m_pass);
        if (qzFileReader::IsInData(InterfaceTables::kTouchPlagueBank)) m_cursor->SetAnb(InterfaceTables::kTouchPlagueBank);
        m_cursor->Play("cursor", -1, 1.0f);
        m_children.AddComponent(m_cursor, true);
    }
    if (!m_showcase) {
        m_showcase = new BombShowcase(m_pass, qzVec3(-5.8f, 6.2f, -0.2f));
        m_children.AddComponent(m_showcase, true);
        m_showcase->Refresh();
    }
    // This order matters: PlaceTexts records m_descHome and BuildSlots creates the icons and slot
    // positions, which Refresh, RefreshGlows and MoveCursor use further down.
    PlaceTexts();
    BuildSlots();
    BuildLabels();
    if (!m_labelDrawer) {
        m_labelDrawer = new qzShapeDraw(m_pass, 2 * kLabelCount, 0);
        m_children.AddComponent(m_labelDrawer, true);
    }
    Refresh();
    RefreshGlows();
    MoveCursor(0);
    // Slot 0 is now the selected slot, but the cursor itself is parked at kParkedX until the next
    // MoveCursor puts it on a slot.
    m_cursor->m_position = qzVec3(kParkedX, 0.0f, 0.0f);
    const tqEnv* env = tqWorld::TryGetEnv();
    m_partsLocked = env && env->m_mode == kGameStateMode_Challenge;
}

void PlagueTouchPanel::BuildSlots() {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        qzVec3 at = m_background->GetPropertyPoint(InterfaceTables::kTouchPlagueSlotPoints[slot]);
        at.z = -0.5f;
        m_slotPositions[slot] = at;
        m_slotIcons[slot] = new ItemIcon();
        m_slotIcons[slot]->Create(at, m_pass, false, 0);
        m_children.AddComponent(m_slotIcons[slot], true);
        const float* r = kRects[slot];
        // For the arcana the rectangle runs from 8.4 - 10.8 = -2.4 to 8.4 + 10.8 = 19.2 relative
        // to the slot's x, so a press on its title or description selects it too. The slot index
        // is the rectangle's id.
        m_region.AddRect(slot, at.x + r[0], at.y + r[1], 0.0f, r[2], r[3], 0.0f, true);
        if (slot >= kGlowCount) continue;
        // The frame sits at -0.51 and the icon at -0.5, so the two do not share a depth. A slot
        // without a glow has left the loop body by now.
        PlagueInventoryMenu::AddGlowFrame(m_children, m_pass, qzVec3(at.x - 0.8f, at.y - 0.8f, -0.51f),
                                          &m_glowFrames[slot], &m_glows[slot]);
    }
}

void PlagueTouchPanel::BuildLabels() {
    for (int32_t i = 0; i < kLabelCount; ++i) {
        const qzVec3 point = m_background->GetPropertyPoint(InterfaceTables::kTouchPlagueLabelPoints[i]);
        m_labels[i] = NewText(HudTables::kSmallFont, m_strings.GetOrBlank(InterfaceTables::kTouchPlagueLabelKeys[i]), kWhite,
                              kLeftCentred, 1, false, 0.0f);
        m_labels[i]->m_position = point + qzVec3(0.0f, 0.2f, -1.0f);
        const qzVec3& at = m_labels[i]->m_position;
        // The box starts at the text's own position, is 0.4 high and ends 0.05 past the text.
        // ReloadLanguage repeats the calculation of the far corner, so a change here belongs there
        // as well.
        m_labelMin[i] = at;
        m_labelMax[i] = qzVec3(at.x + m_labels[i]->GetTextWidth() + 0.05f, at.y + 0.4f, at.z);
    }
}

void PlagueTouchPanel::PlaceTexts() {
    const uint32_t language = qzPlatform::Get().GetLanguage();
    // These four languages get the title and description set higher and the description lines
    // closer together; the title, for example, sits at -4.1 instead of -4.4.
    const bool european = language == kLanguage_French || language == kLanguage_Italian ||
                          language == kLanguage_German || language == kLanguage_Spanish;
    m_arcanaTitle->m_position = qzVec3(8.0f, european ? -4.1f : -4.4f, 0.0f);
    m_arcanaDesc->m_position = qzVec3(7.5f, european ? -5.1f : -5.6f, -1.0f);
    m_arcanaDesc->m_renderObject.m_extraSpacing = european ? 0.1f : 0.2f;
    // The base from which Refresh lowers the description under a two-line title. It has to be
    // stored after the placement above and before Refresh runs.
    m_descHome = m_arcanaDesc->m_position;
    const bool kanji = language == kLanguage_JapaneseKanji;
    m_infoText->m_position = qzVec3(0.8f, kanji ? -10.7f : -9.6f, 1.0f);
    m_infoText->m_renderObject.m_alignment = kanji ? kLeftCentred : kLeftAligned;
}

void PlagueTouchPanel::Show() {
    m_region.m_enabled = true;
    SetShown(true);
}

void PlagueTouchPanel::Hide() {
    // Switched off together with the pictures, so a hidden panel takes no presses.
    m_region.m_enabled = false;
    SetShown(false);
}

void PlagueTouchPanel::SetShown(bool on) {
    // Set before anything else, because RefreshGlows and ShowInfo read it to decide what may be
    // visible.
    m_shown = on;
    m_children.GetComponents().ForEach([this, on](qzComponent* component) {
        // Visibility goes through a cast for each known type. A child of another type, such as the
        // label drawer or a palette glow, is passed over and keeps its state.
        if (component->IsType(qzTextComponent::StaticTypeId())) {
            static_cast<qzTextComponent*>(component)->SetVisible(on);
        } else if (component->IsType(ItemIcon::StaticTypeId())) {
            static_cast<ItemIcon*>(component)->SetVisible(on);
        } else if (component->IsType(BombShowcase::StaticTypeId())) {
            if (m_showcase->m_casing) m_showcase->m_casing->SetVisible(on);
            if (m_showcase->m_fuse) m_showcase->m_fuse->SetVisible(on);
        } else if (component->IsType(qzAnimComponent::StaticTypeId())) {
            // Glow frames show only while their group glows.
            auto* anim = static_cast<qzAnimComponent*>(component);
            bool glowFrame = false;
            for (qzAnimComponent* frame : m_glowFrames) glowFrame = glowFrame || frame == anim;
            // Hiding covers the glow frames too. On showing they are skipped here, and
            // RefreshGlows below decides which of them appear.
            if (!glowFrame || !on) anim->SetVisible(on);
        }
    });
    // Blanked before Refresh, which fills the line again for the selected slot. With the arcana
    // selected it stays blank, as that part's texts have their own place.
    ClearInfo();
    if (on) {
        Refresh();
        RefreshGlows();
    }
    DeletePartMenu();
}

// Components hold on to their old wording, so the labels are set again once the string table has
// switched language. An open part menu is dropped rather than translated. If the panel is not the
// current one, the item texts wait for Show, which refreshes them.
void PlagueTouchPanel::ReloadLanguage(bool isCurrent) {
    if (m_strings.IsBound()) m_strings.SelectLanguage();
    DeletePartMenu();
    MoveCursor(m_selectedSlot);
    ClearInfo();
    PlaceTexts();
    for (int32_t i = 0; i < kLabelCount; ++i) {
        m_labels[i]->SetText(m_strings.GetOrBlank(InterfaceTables::kTouchPlagueLabelKeys[i]));
        // The zero-time update comes between the new text and its measurement, so the box is sized
        // for the new wording. The near corner does not depend on the width and is left alone.
        m_labels[i]->Update(0.0f);
        const qzVec3& at = m_labels[i]->m_position;
        m_labelMax[i] = qzVec3(at.x + m_labels[i]->GetTextWidth() + 0.05f, at.y + 0.4f, at.z);
    }
    if (isCurrent) Refresh();
}

// The slot must lie within 0 and kSlotCount - 1, as it indexes m_slotPositions unchecked;
// OnRegionPressed filters its input before calling.
void PlagueTouchPanel::MoveCursor(int32_t slot) {
    m_selectedSlot = m_lastSelectedSlot = slot;
    const bool arcana = slot == kArcanaSlot;
    const char* sequence = arcana ? "cursorArcana" : "cursor";
    // Played only when the shape changes, so moving between two ordinary slots does not restart
    // the animation.
    if (!m_cursor->IsSequence(sequence)) m_cursor->Play(sequence, -1, 1.0f);
    m_cursor->SetVisible(m_shown);
    const qzVec3& at = m_slotPositions[slot];
    m_cursor->m_position = qzVec3(at.x + (arcana ? kArcanaCursorShift : 0.0f), at.y, -0.5f);
}

void PlagueTouchPanel::ClearInfo() {
    m_infoText->SetText(" ");
    m_infoIcon->SetItem(0, false);
}

// Item 0 blanks the line. With powderPrompt set, the item's prompt text is used if it has a key;
// otherwise the item's regular text goes in, without a name text.
void PlagueTouchPanel::ShowInfo(int32_t itemType, bool powderPrompt) {
    m_infoIcon->SetItem(itemType, false);
    m_infoIcon->SetVisible(m_shown);
    if (itemType == 0) {
        m_infoText->SetText(" ");
        return;
    }
    // An item type the table does not know falls back to entry 0, which keeps the lookup in range.
    const char* prompt = ItemDefines::Get(ItemDefines::IsValid(itemType) ? itemType : 0).promptKey;
    if (powderPrompt && prompt[0] != '\0') m_infoText->SetText(m_strings.GetOrBlank(prompt));
    else InventoryMenu::SetItemTexts(m_strings, itemType, nullptr, m_infoText);
}

void PlagueTouchPanel::ShowEquippedPart(int32_t slot) {
    ShowInfo(EquippedItem(slot), PlagueInventoryMenu::SlotCategory(slot) == kPowderCategory);
}

void PlagueTouchPanel::Refresh() {
    const SaveSlotRecord& record = PanelRecord();
    for (int32_t slot = 0; slot < kSlotCount; ++slot) m_slotIcons[slot]->SetItem(EquippedItem(slot), false);
    m_showcase->Refresh();

    const uint32_t potions = record.uPlayerPotion;
    // With 120 tonics this shows 99, while the colour below still compares the real 120 with the
    // capacity.
    m_counter->SetTextf("%u", potions < kMaxShownCount ? potions : kMaxShownCount);
    const qzVec3 countAt = m_background->GetPropertyPoint(InterfaceTables::kTouchPlagueCountPoint);
    // A single digit is moved 0.05 to the right. The position is worked out afresh from the
    // property point, so repeated refreshes do not add up.
    m_counter->m_position = countAt + qzVec3(potions < 10 ? 0.05f : 0.0f, 0.0f, 0.0f);
    m_counter->SetColour(potions >= ItemPickup::GetHealthBagCapacity(record) ? kFullColour : kWhite);

    // Drinking the last tonic ends in the ClearInfo branch. With the arcana selected neither
    // branch runs, since its title and description are written separately below.
    if (m_selectedSlot == kTonicSlot) {
        if (potions == 0) ClearInfo();
        else ShowInfo(kTonicItem, false);
    } else if (m_selectedSlot != kArcanaSlot) {
        ShowEquippedPart(m_selectedSlot);
    }

    const int32_t arcana = EquippedItem(kArcanaSlot);
    if (arcana == 0) {
        m_arcanaTitle->SetText(" ");
        m_arcanaDesc->SetText(" ");
    } else {
        InventoryMenu::SetItemTexts(m_strings, arcana, m_arcanaTitle, m_arcanaDesc);
    }
    // The title is updated before its lines are counted. Two lines push the description down by
    // 0.8, measured from m_descHome and not from where it stands, so further refreshes do not push
    // it lower.
    m_arcanaTitle->Update(0.0f);
    m_arcanaDesc->m_position = m_descHome - qzVec3(0.0f, m_arcanaTitle->GetLineCount() > 1 ? 0.8f : 0.0f, 0.0f);
}

void PlagueTouchPanel::RefreshGlows() {
    for (int32_t slot = 0; slot < kGlowCount; ++slot) {
        const bool unseen = PlagueBombManager::HasUnseenPartInGroup(PlagueInventoryMenu::SlotCategory(slot));
        // The mark alone is not enough: on a hidden panel the frames stay off, and SetShown calls
        // this again when the panel appears.
        PlagueInventoryMenu::SetGlowing(m_glowFrames[slot], m_glows[slot], unseen && m_shown);
        if (m_glows[slot] && unseen) m_glows[slot]->Update(0.0f);
    }
    m_seenMarks = PanelRecord().uEquipmentNotify;
}

// Drops the menu without marking a part seen; CloseFinishedPartMenu does that itself beforehand.
// The menu leaves the list before the delete, so m_children keeps no dangling pointer.
void PlagueTouchPanel::DeletePartMenu() {
    if (!m_partMenu) return;
    m_children.RemoveComponent(m_partMenu);
    delete m_partMenu;
    m_partMenu = nullptr;
}

void PlagueTouchPanel::CloseFinishedPartMenu() {
    if (!m_partMenu || !m_partMenu->IsClosed()) return;
    // What is needed from the menu is read before DeletePartMenu frees it. For the arcana no part
    // is marked here and the info line is not rewritten.
    const int32_t category = m_partMenu->m_category;
    if (category != PlagueInventoryMenu::kArcanaCategory) {
        const int32_t part = int32_t(PanelRecord().rPlayerEquipment[category]);
        if (!PlagueBombManager::IsPartSeen(part)) PlagueBombManager::MarkPartSeen(part);
        ShowEquippedPart(m_partMenuSlot);
    }
    DeletePartMenu();
    // The finger that chose is still down.
    m_region.m_waitForRelease = true;
    // Taken now so that the comparison that follows in Update finds no difference and does not
    // refresh a second time on its account.
    m_shownEquipment.Take(PanelRecord());
    Refresh();
    RefreshGlows();
}

void PlagueTouchPanel::DrawLabelBoxes() {
    for (int32_t i = 0; i < kLabelCount; ++i) {
        qzBox box;
        box.m_centre = (m_labelMin[i] + m_labelMax[i]) * 0.5f + qzVec3(0.0f, 0.0f, 0.2f);
        box.m_halfExtents = (m_labelMax[i] - m_labelMin[i]) * 0.5f;
        m_labelDrawer->DrawBox(box, kBlack, true);
    }
}

void PlagueTouchPanel::Update(float dt) {
    if (m_shown) {
        CloseFinishedPartMenu();
        // The shared flag is cleared even when an open part menu holds the redraw back;
        // CloseFinishedPartMenu refreshes later in any case. On a hidden panel the flag stays set,
        // and Show refreshes without looking at it.
        if (InventoryChangedFlag || m_shownEquipment.Differs(PanelRecord())) {
            InventoryChangedFlag = false;
            if (!m_partMenu) {
                Refresh();
                RefreshGlows();
            }
            m_shownEquipment.Take(PanelRecord());
        }
        if (dt > 0.0f) DrawLabelBoxes();
        // Catches marks that change without a change of equipment. While a part menu is open the
        // difference simply remains until the menu has closed.
        if (!m_partMenu && PanelRecord().uEquipmentNotify != m_seenMarks) RefreshGlows();
    }
    // Outside the test above, so the children keep updating while the panel is hidden.
    m_children.UpdateComponents(dt);
}

void PlagueTouchPanel::OnRegionPressed(int32_t slot) {
    // Presses are dropped during a pending state change and while a part menu is open, so a touch
    // meant for that menu cannot also act on the slots beneath it.
    if (qzWorldManager::IsStatePending() || m_partMenu || slot < 0 || slot >= kSlotCount) return;
    MoveCursor(slot);
    // The cursor follows the finger, but an action needs m_released, which the acting press uses
    // up. Until it is set again, further presses move the cursor and do nothing more.
    if (!m_released) return;
    m_released = false;
    if (slot == kTonicSlot) {
        DrinkTonic();
        return;
    }
    SaveSlotRecord& record = PanelRecord();
    const int32_t category = PlagueInventoryMenu::SlotCategory(slot);
    // Locked parts can still be looked at: the press is refused with a sound, but the equipped
    // part's information appears.
    if (m_partsLocked || record.uPlayerArmor == kShuffleOutfit) {
        SoundTables::PlayOnScene(kPlagueTouchPanelUiScene, kRefusedSound);
        ShowEquippedPart(slot);
        return;
    }
    // With nothing collected in this category no menu is opened. The tonic slot has returned
    // above, so the category is a part category here.
    if (record.rPlayerEquipmentCollected[category] == 0) {
        SoundTables::PlayOnScene(kPlagueTouchPanelUiScene, kRefusedSound);
        return;
    }
    SoundTables::Play(m_emitter, 0, kOpenSound);
    // The part menu gets no name and description texts from this panel. The slot is kept for
    // CloseFinishedPartMenu, which shows the equipped part once the menu has closed.
    m_partMenu = new AlchemyPartMenu(m_pass, category, nullptr, nullptr, AlchemyPartMenu::kMode_Touch);
    m_partMenuSlot = slot;
    m_children.AddComponent(m_partMenu, true);
}

// Having no tonic, or being at full health with the maximum at its cap, ends without a sound,
// while a moment at which drinking is not allowed plays the refusal. The count is lowered after
// the checks, so a press that fails costs nothing.
void PlagueTouchPanel::DrinkTonic() {
    SaveSlotRecord& record = PanelRecord();
    if (record.uPlayerPotion == 0) {
        ClearInfo();
        return;
    }
    if (!PlagueTonicAllowed()) {
        ShowInfo(kTonicItem, false);
        SoundTables::PlayOnScene(kPlagueTouchPanelUiScene, kRefusedSound);
        PlagueBombManager::MarkPartSeen(kTonicItem);
        return;
    }
    Player* player = PanelStagePlayer();
    HUD* hud = PanelStageHud();
    ShowInfo(kTonicItem, false);
    // With both counters at 0 the maximum is 8. It reaches 20 once they add up to 6, and from then
    // on a tonic heals 2 instead of raising the maximum.
    const uint32_t maxHealth = 8 + 2 * (record.uPlayerHealthUpgrade + record.uPlayerHealthSpecial);
    if (maxHealth < kTonicMaxHealthCap) {
        --record.uPlayerPotion;
        ++record.uPlayerHealthSpecial;
        ++record.rStats[kHealthStat];
        PlagueBombManager::MarkPartSeen(kTonicItem);
        if (player) {
            player->RaiseMaxHealth(kTonicHealth, false, true);
            if (hud) hud->FlashPlayerHealth();
        }
        SoundTables::PlayOnScene(kPlagueTouchPanelUiScene, kDrinkSound);
        // Redraws at once; if that was the last tonic, the info line written above is cleared
        // again, because the tonic slot is selected. The healing path below sets
        // InventoryChangedFlag instead and leaves the redraw to Update.
        Refresh();
        return;
    }
    if (!player || player->IsHealthFull()) return;
    player->AddHealth(kTonicHealth);
    --record.uPlayerPotion;
    ++record.rStats[kHealthStat];
    InventoryChangedFlag = true;
    SoundTables::PlayOnScene(kPlagueTouchPanelUiScene, kDrinkSound);
    if (hud) {
        if (hud->m_pPlayerHealth) hud->m_pPlayerHealth->Update(0.0f);
        hud->UpdateHealthBags(true);
    }
}
