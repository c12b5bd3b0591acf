/*
 * Runs a six-slot equipment page driven by buttons. The constructor builds the menu, icons, labels
 * and bomb view, then Refresh fills them from the active save record. Input arrives through
 * OnSelectionChanged, which writes the texts, and OnAccept, which drinks a tonic or opens a part
 * menu as a child component. Update polls that child, removes it once it has closed, and compares
 * the save with a stored snapshot and mark word, so changes made elsewhere reach the icons and
 * glows. Slot positions in the grid, categories and navigation come from one table that the static
 * helpers read without an instance. While one particular outfit is worn, the part icons are random
 * and the part menus stay shut.
 */
#include "hud/PlagueInventoryMenu.h"

#include <cstdio>
#include <cstring>

#include "heroes/PlagueBombManager.h"
#include "hud/AlchemyPartMenu.h"
#include "hud/BombShowcase.h"
#include "hud/CornerCursor.h"
#include "hud/GearItems.h"
#include "hud/HUD.h"
#include "hud/HealthHUD.h"
#include "hud/HudTables.h"
#include "hud/InterfaceTables.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "media/PaletteAnimComponent.h"
#include "media/PaletteManager.h"
#include "objects/ItemPickup.h"
#include "player/Player.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "tables/SoundTables.h"
#include "qzAnimComponent.h"
#include "qzAnimInstanced.h"
#include "qzBox.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzShapeDraw.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kUiScene = 1;
constexpr int32_t kFirstHiddenValue = 204;  // an equipped value from here on is no item
constexpr uint32_t kPlagueInventoryMenuShuffleOutfit = 6;
constexpr int32_t kTallDescriptionItem = 88;
constexpr int32_t kPlagueInventoryMenuHealthStat = 7;  // the statistics word of tonics drunk
constexpr uint32_t kInventoryMaxShown = 99;
constexpr uint8_t kPlagueInventoryMenuTonicHealth = 2;
constexpr uint32_t kPlagueInventoryMenuTonicMaxHealthCap = 20;
constexpr int32_t kFramePalette = 348;
constexpr int32_t kGlowSlots = 4;
constexpr uint8_t kGlowEntry = 2;
constexpr uint32_t kInventoryWhite = 0xFFFFFFFFu, kPlagueInventoryMenuBlack = 0xFF000000u;
constexpr const char kGroup[] = "alchemy";

struct SlotRow {
    int32_t column, row, category;
    int32_t links[4];  // up, down, left, right: slot indices
};
// Indexed by slot. Slots 0 to 3 form row 0, slots 4 and 5 form row 1, and the links wrap: left
// from slot 0 goes to 3, down from slot 2 goes to 5, and up or down from slot 5 goes to 1. The
// arcana must stay last, because the glow arrays end just before it.
constexpr SlotRow kSlots[PlagueInventoryMenu::kSlotCount] = {
    {0, 0, 5, {4, 4, 3, 1}}, {1, 0, 0, {5, 5, 0, 2}}, {2, 0, 1, {5, 5, 1, 3}},
    {3, 0, 2, {5, 5, 2, 0}}, {0, 1, 3, {0, 0, 5, 5}}, {1, 1, 4, {1, 1, 4, 4}},
};
constexpr int32_t kLinkInputs[4] = {kMenuInput_Up, kMenuInput_Down, kMenuInput_Left, kMenuInput_Right};

// The random part a shuffling slot shows, by category.
struct ShuffleRange {
    int32_t first, count;
};
// Indexed by part category 0 to 4. The tonic's category 5 has no entry, so Shuffle has to skip
// that slot before it looks here. The first entry yields items 67 to 72.
constexpr ShuffleRange kShuffles[5] = {{67, 6}, {79, 5}, {73, 4}, {85, 5}, {90, 9}};

// Returns the live record by reference, so writes made through it, as in DrinkTonic, change the
// active save directly.
SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

bool WearsShuffleOutfit() { return Record().uPlayerArmor == kPlagueInventoryMenuShuffleOutfit; }

HUD* StageHud() {
    tqEnv* env = tqWorld::TryGetEnv();
    return env ? env->m_pHud[0] : nullptr;
}

Player* StagePlayer() {
    tqEnv* env = tqWorld::TryGetEnv();
    return env ? env->m_pPlayer[0] : nullptr;
}

bool IsFlashing(const HealthHUD& display) {
    for (const HealthHUD::Pip& pip : display.m_pips) {
        if (pip.flashTime > 0.0f) return true;
    }
    return false;
}
}  // namespace

bool PlagueTonicAllowed() {
    tqWorld* world = tqWorld::TryGet();
    if (!world || !world->m_pEnv) return false;
    const Player* player = world->m_pEnv->m_pPlayer[0];
    if (!player || player->IsDead()) return false;
    // Either flag is enough to pass this line; it refuses when both are off.
    if (!world->m_bPauseAllowed && !world->m_bMenuAllowed) return false;
    return world->CanOpenMenus() && !qzWorldManager::IsTransitioning();
}

uint32_t PlagueInventoryMenu::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

int32_t PlagueInventoryMenu::SlotKey(int32_t column, int32_t row) {
    // Column 1, row 0 gives "slot_10", and its hash is the key. The menu items, their links and
    // SlotOf depend on the same hashes, so the format has to change for them together or not at
    // all.
    char key[32];
    std::snprintf(key, sizeof(key), "slot_%i%i", column, row);
    return int32_t(qzHashString(key));
}

int32_t PlagueInventoryMenu::SlotKey(int32_t slot) { return SlotKey(kSlots[slot].column, kSlots[slot].row); }

int32_t PlagueInventoryMenu::SlotCategory(int32_t slot) { return kSlots[slot].category; }

// A part comes from the equipment word of its category, while the tonic has no such word and shows
// as long as the count is above 0. The comparison is unsigned, so a word such as 0xFFFFFFFF also
// counts as no item and gives 0.
int32_t PlagueInventoryMenu::ShownItem(int32_t slot) {
    const SaveSlotRecord& record = Record();
    const int32_t category = kSlots[slot].category;
    if (category == kTonicCategory) return record.uPlayerPotion != 0 ? kTonicItem : 0;
    const uint32_t equipped = record.rPlayerEquipment[category];
    return equipped >= uint32_t(kFirstHiddenValue) ? 0 : int32_t(equipped);
}

bool PlagueInventoryMenu::HasPartOfCategory(int32_t category) {
    const SaveSlotRecord& record = Record();
    for (const BombPartRow& row : PlagueBombManager::kBombPartTable) {
        if (row.m_group == category && PlagueBombManager::HasPart(row.m_itemType, record)) return true;
    }
    return false;
}

// Build has to come first, because Refresh writes into the icons, glow frames and showcase it
// creates. Taking the snapshot last gives Update a state to compare with that matches what was
// just drawn.
PlagueInventoryMenu::PlagueInventoryMenu(qzRenderPass* pass, qzTextComponent* descText, qzTextComponent* nameText,
                                         qzTextComponent* countText)
    : m_pass(pass), m_descText(descText), m_nameText(nameText), m_countText(countText) {
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_strings.Bind(InterfaceTables::kMenuStrings);
    Build();
    Refresh();
    m_shownEquipment.Take(Record());
}

// A part menu still open leaves its part seen, as choosing it would have.
PlagueInventoryMenu::~PlagueInventoryMenu() {
    if (m_partMenu) PlagueBombManager::MarkPartSeen(int32_t(Record().rPlayerEquipment[m_partMenu->m_category]));
    DestroyComponents();
}

void PlagueInventoryMenu::Build() {
    m_menu = new qzMenuManager(this);
    m_menu->m_pass = m_pass;
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_menu->m_strings.Bind(InterfaceTables::kMenuStrings);
    AddComponent(m_menu, true);

    // The menu moves its selection transform onto every selected slot; the cursor rides on it.
    m_cursor = new CornerCursor(m_pass);
    m_cursor->m_halfExtents = qzVec3(0.6f, 0.75f, 0.0f);
    m_cursor->m_position = qzVec3(-3.8f, 1.15f, 0.0f);
    AddComponent(m_cursor, true);
    m_cursor->StoreOffset(qzVec3(0.0f, -0.1f, 0.0f));
    m_cursor->SetParent(&m_menu->m_selectionTransform, qzRenderComponent::kSync_Position);

    m_slotsAnim = new qzAnimComponent(m_pass);
    if (qzFileReader::IsInData(InterfaceTables::kPlagueInventoryBank)) {
        m_slotsAnim->SetAnb(InterfaceTables::kPlagueInventoryBank);
    }
    m_slotsAnim->m_position = qzVec3(0.0f, 0.0f, 2.0f);
    m_slotsAnim->Play(InterfaceTables::kPlagueSlotsSequence, -1, 1.0f);
    m_slotsAnim->SetVisible(true);
    AddComponent(m_slotsAnim, true);

    BuildSlots();
    // Starts on slot 1, a bomb part, rather than on the tonic in slot 0. The slots must exist by
    // now: the key belongs to an item that BuildSlots added, and OnSelectionChanged reads that
    // slot's icon.
    m_menu->Select(SlotKey(1), true, false);
    BuildLabels();

    m_labelDrawer = new qzShapeDraw(m_pass, 2 * kLabelCount, 0);
    AddComponent(m_labelDrawer, true);
    m_showcase = new BombShowcase(m_pass, qzVec3(0.0f, 0.0f, 0.0f));
    AddComponent(m_showcase, true);

    if (WearsShuffleOutfit()) {
        // The upper bound grows with the slot, so the icons change out of step: slot 0 waits 0.25
        // to 0.5 seconds, slot 5 anything up to 1.0. Timers left at 0 would run out together on
        // the first Shuffle.
        for (int32_t i = 0; i < kSlotCount; ++i) m_shuffleTimers[i] = qzRandomRange(0.25f, 0.5f + 0.1f * float(i));
    }
    const tqEnv* env = tqWorld::TryGetEnv();
    m_partsLocked = env && env->m_mode == kGameStateMode_Challenge;
}

// Makes one menu item per slot, holding a transform, an icon and an action, at the point the slots
// animation supplies; that animation must therefore be set up first. Links are stored as key
// hashes, so slot 0 can name slot 4 before slot 4 has been added.
void PlagueInventoryMenu::BuildSlots() {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        const SlotRow& row = kSlots[slot];
        const qzVec3 point = m_slotsAnim->GetPropertyPoint(InterfaceTables::kPlagueSlotPoints[slot]);
        auto* item = new qzMenuItem();
        item->m_key = SlotKey(slot);
        item->SetGroup(kGroup);
        auto* transform = new qzTransformComponent();
        transform->m_position = point;
        item->AddComponent(transform, true);
        m_icons[slot] = new ItemIcon();
        m_icons[slot]->Create(point, m_pass, false, ShownItem(slot));
        item->AddComponent(m_icons[slot], true);
        auto* action = new qzMenuAction(m_menu, item->m_key);
        for (int32_t d = 0; d < 4; ++d) action->SetLink(kLinkInputs[d], SlotKey(row.links[d]));
        action->m_spare = row.category;
        item->AddComponent(action, true);
        m_menu->AddItem(item);
        // Slots 0 to 4 get a glow; the arcana in slot 5 has none, and the glow arrays have no
        // element for it. The corner lies 0.8 to the left of and below the slot's point.
        if (slot < kGlowCount) {
            AddGlowFrame(*this, m_pass, point - qzVec3(0.8f, 0.8f, 0.0f), &m_glowFrames[slot], &m_glows[slot]);
        }
    }
}

// The touch panel calls this too, with its own owner, so the results go through out pointers
// instead of members. Without palettes the frame is still made but the glow pointer is left
// untouched, so the caller must have set it to null beforehand.
void PlagueInventoryMenu::AddGlowFrame(qzObject& owner, qzRenderPass* pass, const qzVec3& corner,
                                       qzAnimComponent** frameOut, PaletteAnimComponent** glowOut) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    auto* frame = new qzAnimComponent(pass);
    if (qzFileReader::IsInData(InterfaceTables::kInventoryFramesBank)) {
        frame->SetAnb(InterfaceTables::kInventoryFramesBank, palettes ? palettes->GetPalette(kFramePalette, true) : nullptr);
    }
    frame->Play(InterfaceTables::kNewFrameSequence, -1, 1.0f);
    frame->m_position = corner;
    frame->SetVisible(false);
    owner.AddComponent(frame, true);
    *frameOut = frame;
    // The glow swaps palette colours, which needs the palettes.
    if (!palettes) return;
    auto* glow = new PaletteAnimComponent(frame, kFramePalette, kGlowSlots, kFramePalette);
    glow->m_replacedEntry = kGlowEntry;
    owner.AddComponent(glow, true);
    *glowOut = glow;
}

// Can be called repeatedly: the effect is started only when it is not the one already running, so
// a glow in progress is not restarted. The frame must exist; the glow may be null, and then the
// frame shows without the colour change.
void PlagueInventoryMenu::SetGlowing(qzAnimComponent* frame, PaletteAnimComponent* glow, bool unseen) {
    frame->SetVisible(unseen);
    if (!glow) return;
    const bool glowing = glow->GetEffectId() == kGlowEffect;
    if (unseen && !glowing) glow->StartEffect(kGlowEffect, false, -1.0f);
    else if (!unseen && glowing) glow->Stop();
}

void PlagueInventoryMenu::BuildLabels() {
    const uint32_t language = qzPlatform::Get().GetLanguage();
    const bool hasFont = qzFileReader::IsInData(HudTables::kSmallFont);
    for (int32_t i = 0; i < kLabelCount; ++i) {
        qzVec3 point = m_slotsAnim->GetPropertyPoint(InterfaceTables::kPlagueLabelPoints[i]);
        // Spanish moves the last label 0.3 to the right, text and box together, because the point
        // itself changes. The Russian shift below goes into the text position alone, and the box
        // stays where it was.
        if (language == kLanguage_Spanish && i == kLabelCount - 1) point.x += 0.3f;
        const float russianShift = language == kLanguage_Russian ? 0.1f : 0.0f;
        auto* item = new qzMenuItem();
        item->SetGroup(kGroup);
        auto* text = new qzTextComponent();
        if (hasFont) {
            text->Setup(m_pass, HudTables::kSmallFont, m_strings.GetOrBlank(InterfaceTables::kPlagueLabelKeys[i]),
                        kInventoryWhite, 9,
                        qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, false, qzTextBox{});
            text->SetVisible(true);
        }
        text->m_position = point + qzVec3(0.0f, 0.2f + russianShift, -1.0f);
        item->AddComponent(text, true);
        m_menu->AddItem(item);
        m_labels[i] = text;
        // The box reaches from 0.1 below the point to 0.5 above it and ends 0.05 past the measured
        // text. A point at x 2 with a text width of 3 gives a box from 2 to 5.05.
        m_labelMin[i] = qzVec3(point.x, point.y - 0.1f, point.z);
        m_labelMax[i] = qzVec3(point.x + text->GetTextWidth() + 0.05f, point.y + 0.5f, point.z);
    }
}

// Writes the tonic count, capped at 99 when clamp is set: 120 tonics show as 99, or as 120 with
// clamp off. The colour compares the real count with the bag's capacity, so the cap does not
// influence it.
void PlagueInventoryMenu::WriteCount(bool clamp) {
    if (!m_countText) return;
    const SaveSlotRecord& record = Record();
    const uint32_t potions = record.uPlayerPotion;
    m_countText->SetTextf("%u", clamp && potions > kInventoryMaxShown ? kInventoryMaxShown : potions);
    m_countText->SetColour(potions >= ItemPickup::GetHealthBagCapacity(record) ? kFullColour : kInventoryWhite);
}

void PlagueInventoryMenu::Refresh() {
    WriteCount(true);
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        m_icons[slot]->SetItem(ShownItem(slot), false);
        m_icons[slot]->Update(0.0f);
    }
    RefreshGlows();
    // The texts are rewritten by treating the current slot as newly selected. The icons must be up
    // to date before this, since OnSelectionChanged reads the item from the icon and not from the
    // save. The flag keeps the call from sounding like a move.
    if (const qzMenuItem* selected = m_menu->GetSelectedItem()) {
        m_silentSelection = true;
        OnSelectionChanged(selected->m_key);
    }
    m_showcase->Refresh();
}

void PlagueInventoryMenu::RefreshGlows() {
    for (int32_t slot = 0; slot < kGlowCount; ++slot) {
        SetGlowing(m_glowFrames[slot], m_glows[slot], PlagueBombManager::HasUnseenPartInGroup(kSlots[slot].category));
    }
    // Remembered so that Update can notice a later change of the marks and call this again.
    m_seenMarks = Record().uEquipmentNotify;
}

// Turns a menu key back into a slot by comparing hashes. A key that belongs to no slot gives -1,
// which OnAccept and OnSelectionChanged ignore.
int32_t PlagueInventoryMenu::SlotOf(int32_t key) const {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        if (SlotKey(slot) == key) return slot;
    }
    return -1;
}

void PlagueInventoryMenu::Update(float dt) {
    // DrinkTonic sets this when it raises maximum health. The following update then does nothing
    // else: no timers run, no label boxes are drawn and no child is updated.
    if (m_skipUpdate) {
        m_skipUpdate = 0;
        return;
    }
    if (m_selectionLock > 0.0f) m_selectionLock -= dt;
    UpdateHealthDisplay(dt);
    DrawLabelBackgrounds();
    if (WearsShuffleOutfit()) Shuffle(dt);
    // The part menu is polled here instead of being deleted from its own code, and it is gone
    // before UpdateComponents walks the children.
    if (m_partMenu && m_partMenu->IsClosed()) {
        ClosePartMenu();
        Refresh();
    }
    // The snapshot is taken even while a part menu is open, but the redraw is held back. Nothing
    // is lost by that, because the closing branch above calls Refresh regardless of the snapshot.
    if (m_shownEquipment.Differs(Record())) {
        m_shownEquipment.Take(Record());
        if (!m_partMenu) Refresh();
    }
    if (Record().uEquipmentNotify != m_seenMarks) RefreshGlows();
    m_emitter.Update(dt);
    UpdateComponents(dt);
}

// The world is paused while the inventory is open, so the page runs the health display's fill and flash.
void PlagueInventoryMenu::UpdateHealthDisplay(float dt) {
    HUD* hud = StageHud();
    HealthHUD* display = hud ? hud->m_pPlayerHealth : nullptr;
    if (!display) return;
    // Read before the display updates, so the step that finishes the fill still advances m_pAnim.
    // A flash on its own runs the display but not that animation.
    const bool settled = hud->IsHealthSettled();
    if (IsFlashing(*display) || !settled) display->Update(dt);
    if (!settled && display->m_pAnim) display->m_pAnim->Update(dt);
}

void PlagueInventoryMenu::DrawLabelBackgrounds() {
    for (int32_t i = 0; i < kLabelCount; ++i) {
        qzBox box;
        // Converts corners to centre and half size: x from 2 to 5 becomes centre 3.5 and half
        // extent 1.5.
        box.m_centre = (m_labelMin[i] + m_labelMax[i]) * 0.5f;
        box.m_halfExtents = (m_labelMax[i] - m_labelMin[i]) * 0.5f;
        m_labelDrawer->DrawBox(box, kPlagueInventoryMenuBlack, true);
    }
}

void PlagueInventoryMenu::Shuffle(float dt) {
    for (int32_t slot = 0; slot < kSlotCount; ++slot) {
        // The tonic keeps its real icon. The test also protects the table lookup below, since
        // category 5 would read past the end of kShuffles.
        if (!m_icons[slot] || kSlots[slot].category == kTonicCategory) continue;
        m_shuffleTimers[slot] -= dt;
        if (m_shuffleTimers[slot] > 0.0f) continue;
        m_shuffleTimers[slot] = qzRandomRange(0.1f, 0.2f + 0.1f * float(slot));
        const uint32_t draw = qzRandomInt();
        const ShuffleRange& range = kShuffles[kSlots[slot].category];
        // For category 2, a draw of 10 gives 10 % 4 = 2 and so item 75. The draw is unsigned, so
        // the remainder cannot be negative.
        m_icons[slot]->SetItem(range.first + int32_t(draw % uint32_t(range.count)), false);
    }
    // Done on every call, whether or not an icon changed, so the casing and fuse are hidden again
    // after a showcase refresh.
    m_showcase->m_casing->SetVisible(false);
    m_showcase->m_fuse->SetVisible(false);
}

void PlagueInventoryMenu::OnSelectionChanged(int32_t key) {
    const int32_t slot = SlotOf(key);
    if (slot < 0) return;
    // Taken from the icon, so under the shuffle outfit this is a random part, and the texts show
    // question marks instead of naming it. An empty slot holds 0 and takes its texts from entry 0
    // of the item table.
    const int32_t shown = m_icons[slot]->m_itemType;
    if (m_nameText && m_descText) {
        if (WearsShuffleOutfit() && shown != 0 && shown != kTonicItem) {
            m_nameText->SetText("???");
            m_descText->SetText("");
        } else if (shown == kTonicItem) {
            m_nameText->SetText(m_strings.GetOrBlank(InterfaceTables::kPlagueTonicNameKey));
            m_descText->SetText(m_strings.GetOrBlank(InterfaceTables::kPlagueTonicDescKey));
            // Selecting the tonic is enough to mark it seen; it has no part menu that could do so.
            PlagueBombManager::MarkPartSeen(kTonicItem);
        } else {
            m_nameText->SetText(m_strings.GetOrBlank(ItemDefines::Get(shown).nameKey));
            m_descText->SetText(m_strings.GetOrBlank(ItemDefines::Get(shown).descKey));
        }
        m_descText->m_renderObject.m_extraSpacing = shown == kTallDescriptionItem ? 0.3f : 0.2f;
    }
    // Both branches set size and offset, because the cursor keeps the values of the slot it was on
    // before.
    if (kSlots[slot].category == kArcanaCategory) {
        m_cursor->m_halfExtents = qzVec3(0.55f, 0.7f, 0.0f);
        m_cursor->StoreOffset(qzVec3(0.05f, 0.15f, -0.5f));
    } else {
        m_cursor->m_halfExtents = qzVec3(0.6f, 0.75f, 0.0f);
        m_cursor->StoreOffset(qzVec3(0.0f, 0.1f, -0.5f));
    }
    // The flag mutes a single change and then clears itself. It starts out true, so the first
    // selection is silent as well.
    if (m_silentSelection) m_silentSelection = false;
    else SoundTables::Play(m_emitter, 0, kMoveSound);
}

void PlagueInventoryMenu::OnAccept(int32_t key) {
    if (m_partMenu) return;
    const int32_t slot = SlotOf(key);
    if (slot < 0) return;
    const int32_t category = kSlots[slot].category;
    if (category == kTonicCategory) {
        DrinkTonic();
        return;
    }
    // A challenge run, a category without an owned part and the shuffle outfit are refused alike.
    // The tonic has already returned above, so none of the three stops drinking.
    if (m_partsLocked || !HasPartOfCategory(category) || WearsShuffleOutfit()) {
        SoundTables::PlayOnScene(kUiScene, kRefusedSound);
        return;
    }
    SoundTables::PlayOnScene(kUiScene, kOpenSound);
    // The part menu receives the page's own name and description texts, which may be null. Until
    // ClosePartMenu runs, MaySelect is false and further accepts return at once.
    m_partMenu = new AlchemyPartMenu(m_pass, category, m_nameText, m_descText, AlchemyPartMenu::kMode_Button);
    AddComponent(m_partMenu, true);
    m_cursor->SetVisible(false);
}

// Spends one tonic in one of two ways. Below the cap it raises maximum health by 2, even for a
// player at full health; at the cap it heals 2 and needs a player who is not full. The count drops
// after these checks, so a refusal costs no tonic.
void PlagueInventoryMenu::DrinkTonic() {
    SaveSlotRecord& record = Record();
    if (record.uPlayerPotion == 0) {
        SoundTables::PlayOnScene(kUiScene, kRefusedSound);
        return;
    }
    if (!PlagueTonicAllowed()) {
        PlagueBombManager::MarkPartSeen(kTonicItem);
        SoundTables::PlayOnScene(kUiScene, kRefusedSound);
        return;
    }
    Player* player = StagePlayer();
    HUD* hud = StageHud();
    // With 3 in uPlayerHealthUpgrade and 2 in uPlayerHealthSpecial this is 8 + 2 * 5 = 18, which
    // is under 20, so the tonic raises it to 20. The next one finds 20 and heals instead.
    const uint32_t maxHealth = 8 + 2 * (record.uPlayerHealthUpgrade + record.uPlayerHealthSpecial);
    if (maxHealth < kPlagueInventoryMenuTonicMaxHealthCap) {
        m_skipUpdate = 1;
        --record.uPlayerPotion;
        ++record.uPlayerHealthSpecial;
        ++record.rStats[kPlagueInventoryMenuHealthStat];
        InventoryChangedFlag = true;
        PlagueBombManager::MarkPartSeen(kTonicItem);
        // The counter above keeps the raise in the save; this applies the same 2 points to the
        // live player, when there is one.
        if (player) {
            player->RaiseMaxHealth(kPlagueInventoryMenuTonicHealth, false, true);
            if (hud) hud->FlashPlayerHealth();
        }
        SoundTables::PlayOnScene(kUiScene, kDrinkSound);
        WriteCount(false);
        return;
    }
    if (!player || player->IsHealthFull()) {
        SoundTables::PlayOnScene(kUiScene, kRefusedSound);
        return;
    }
    player->AddHealth(kPlagueInventoryMenuTonicHealth);
    --record.uPlayerPotion;
    ++record.rStats[kPlagueInventoryMenuHealthStat];
    InventoryChangedFlag = true;
    SoundTables::PlayOnScene(kUiScene, kDrinkSound);
    if (hud) {
        if (hud->m_pPlayerHealth) hud->m_pPlayerHealth->Update(0.0f);
        hud->UpdateHealthBags(true);
    }
}

void PlagueInventoryMenu::ClosePartMenu() {
    if (m_partMenu) {
        // Taken out of the component list before the delete, so that later updates and the
        // destructor do not meet a dangling pointer.
        RemoveComponent(m_partMenu);
        delete m_partMenu;
        m_partMenu = nullptr;
    }
    if (HUD* hud = StageHud()) HUD::RefreshItemIcon(hud, true);
    m_cursor->SetVisible(true);
    // CanSelect answers no until Update has counted this down, about eight updates at 60 a second.
    // Update lowers the lock before it gets here, so the closing update itself does not count.
    m_selectionLock = kSelectionLock;
}
