/*
 * Builds and runs a menu of the bomb parts the player owns in one category and writes the chosen
 * part straight into the active save record. Build lays out one row per owned part, with buttons
 * or touch deciding the spacing, links, arrow, press areas and marker. Moves arrive through
 * OnSelectionChanged and touches through OnRegionPressed; both store the item in the record and in
 * m_equipped, then show its texts and mark it seen. Update compares those two copies to follow
 * changes made elsewhere, and runs down the close timer. Rows are tied together by index:
 * m_rowItems, RowKey and the press area ids all use the same number.
 */
#include "hud/AlchemyPartMenu.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "heroes/PlagueBombManager.h"
#include "hud/ArrowIndicator.h"
#include "hud/GearItems.h"
#include "hud/HudTables.h"
#include "hud/InterfaceTables.h"
#include "hud/ItemDefines.h"
#include "hud/ItemIcon.h"
#include "hud/PaletteBlink.h"
#include "hud/TiledRectAnim.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzShapeDraw.h"
#include "qzSoundManager.h"
#include "tables/SoundTables.h"
#include "qzTextComponent.h"

namespace {
constexpr int32_t kArcana = 4, kBurst = 3;
constexpr int32_t kEquipmentWords = 10;
constexpr int32_t kAlchemyPartMenuUiScene = 1;
constexpr int32_t kTallDescriptionItem = 88;
constexpr uint32_t kPartWhite = 0xFFFFFFFFu;
constexpr const char kRowGroup[] = "alchemy";

struct Layout {
    float iconX = -3.8f, firstY = 1.8f, step = -1.3f, nameX = 0.8f, nameY = 0.4f, separator = -1.6f;
};

// Starts from the button defaults and overrides only what differs, so the order matters: the
// category cases come last and replace the general touch values. Row i then sits at firstY + i *
// step; for kArcana on touch, row 2 is at 7.2 - 4.4 = 2.8.
Layout MakeLayout(int32_t category, bool touch, uint32_t language) {
    Layout layout;
    if (touch) {
        layout.iconX = -7.0f, layout.firstY = 6.4f, layout.step = -3.2f, layout.nameX = 2.4f;
    }
    if (category == kBurst && !touch) layout.firstY = 1.2f;
    if (category == kArcana) {
        if (touch) {
            layout.firstY = 7.2f, layout.step = -2.2f, layout.separator = -1.2f;
            if (language == kLanguage_English) layout.nameX = 1.2f;
        } else {
            layout.firstY = 6.6f, layout.step = -1.4f, layout.nameX = 1.0f;
        }
    }
    return layout;
}

// The five languages with the wider button frame.
bool WideLanguage(uint32_t language) {
    return language == kLanguage_French || language == kLanguage_Italian || language == kLanguage_Spanish ||
           language == kLanguage_BrazilianPortuguese;
}

void PlayInterfaceSound(int32_t event) { SoundTables::PlayOnScene(kAlchemyPartMenuUiScene, event); }

// Accepts a null row and a row without a blink. The colour is put back to white because stopping
// alone could leave the name in whatever colour the blink last gave it.
void StopBlink(qzMenuItem* row) {
    if (!row) return;
    if (PaletteBlink* blink = row->FindComponent<PaletteBlink>()) {
        blink->m_running = false;
        if (blink->m_owner) blink->m_owner->SetColour(kPartWhite);
    }
}
}  // namespace

uint32_t AlchemyPartMenu::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Hashes a text made from the row index, so row 3 gives the key of "slot_03". Every lookup by row
// must go through here to match the key that Build stored in the item.
int32_t AlchemyPartMenu::RowKey(int32_t row) {
    char key[32];
    std::snprintf(key, sizeof(key), "slot_%i%i", 0, row);
    return int32_t(qzHashString(key));
}

AlchemyPartMenu::AlchemyPartMenu(qzRenderPass* pass, int32_t category, qzTextComponent* nameText,
                                 qzTextComponent* descText, int32_t touchMode)
    : m_category(category), m_pass(pass), m_touchMode(touchMode), m_nameText(nameText), m_descText(descText) {
    Build();
}

// The arrow listens to the menu, which tells it of every row it deletes: it goes last.
AlchemyPartMenu::~AlchemyPartMenu() {
    // The arrow is not in m_children, so it needs its own delete here and its own Update call; in
    // touch mode it is never created.
    m_children.DestroyComponents();
    delete m_arrow;
}

// Returns a reference into the active record, so assigning to it changes the save data at once.
// The modulo keeps the index below kEquipmentWords.
uint32_t& AlchemyPartMenu::EquippedWord() const {
    return SaveManager::Get()->GetActiveRecord().rPlayerEquipment[uint32_t(m_category) % kEquipmentWords];
}

qzMenuItem* AlchemyPartMenu::GetRow(int32_t row) const { return m_menu->FindItem(RowKey(row)); }

// A hash can't be turned back into an index, so this rehashes each row until one matches. It
// returns -1 for a key that belongs to no row, which callers must check before indexing
// m_rowItems.
int32_t AlchemyPartMenu::RowIndexOf(int32_t key) const {
    for (int32_t i = 0; i < GetRowCount(); ++i) {
        if (RowKey(i) == key) return i;
    }
    return -1;
}

void AlchemyPartMenu::Build() {
    // Select is called further down, and OnSelectionChanged uses this flag to return before it
    // writes to the record.
    m_building = true;
    const bool touch = m_touchMode == kMode_Touch;
    const uint32_t language = qzPlatform::Get().GetLanguage();
    m_menu = new qzMenuManager(this);
    m_menu->m_pass = m_pass;
    if (qzFileReader::IsInData(InterfaceTables::kMenuStrings)) m_menu->m_strings.Bind(InterfaceTables::kMenuStrings);
    m_children.AddComponent(m_menu, true);
    if (!touch) {
        m_arrow = new ArrowIndicator(m_pass);
        m_arrow->m_autoFit = false;
        m_arrow->Update(0.0f);
        m_arrow->StoreOffset(qzVec3(0.4f, -0.2f, 0.0f));
        // Following the position of the menu's selection transform keeps the arrow beside the
        // selected row.
        m_arrow->SetParent(&m_menu->m_selectionTransform, qzRenderComponent::kSync_Position);
        m_menu->m_listener = m_arrow;
    }
    m_region = new PointerRegion();
    m_region->m_listener = this;
    m_children.AddComponent(m_region, true);

    Layout layout = MakeLayout(m_category, touch, language);
    // On touch the marker is as tall as one row step: twice 1.6 is 3.2, and twice 1.1 is 2.2 for
    // kArcana.
    m_markerHalfExtents = qzVec3(8.7f, touch && m_category == kArcana ? 1.1f : 1.6f, 1.0f);

    std::vector<int32_t> owned;
    const SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    // Rows appear in table order, whatever order the parts were gained in.
    for (const BombPartRow& row : PlagueBombManager::kBombPartTable) {
        if (row.m_group == m_category && PlagueBombManager::HasPart(row.m_itemType, record)) owned.push_back(row.m_itemType);
    }
    // Counted before the placeholder goes in. With no parts owned there is still one blank row
    // with item 0, but ownedCount stays 0 and that row gets no links.
    const int32_t ownedCount = int32_t(owned.size());
    if (owned.empty()) owned.push_back(0);

    // Touch defaults to upper case and buttons to lower; the languages listed below override that
    // in both modes. The result also picks the font, so the two must be settled together.
    bool upperCase = touch;
    if (language == kLanguage_French || language == kLanguage_Italian || language == kLanguage_German ||
        language == kLanguage_Spanish || language == kLanguage_BrazilianPortuguese || language == kLanguage_Russian) {
        upperCase = false;
    } else if (language == kLanguage_JapaneseKanji) {
        upperCase = true, layout.nameY = 0.6f;
    } else if (language == kLanguage_JapaneseKana) {
        upperCase = true, layout.nameY = 0.44f;
    }
    const char* font = upperCase ? InterfaceTables::kMenuFont : HudTables::kSmallFont;
    const bool hasFont = qzFileReader::IsInData(font);
    const uint32_t equippedWord = EquippedWord();

    int32_t initialKey = RowKey(0);
    const int32_t rows = int32_t(owned.size());
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t item = owned[size_t(i)];
        const float y = layout.firstY + float(i) * layout.step;
        // Separators go only between rows, hence no line after the last. With the general touch
        // layout, row 0 at 6.4 has its line at 4.8, halfway to row 1 at 3.2.
        if (touch && i + 1 < rows && qzFileReader::IsInData(InterfaceTables::kTouchPlagueBank)) {
            auto* separator = new qzAnimComponent(m_pass);
            separator->SetAnb(InterfaceTables::kTouchPlagueBank);
            separator->Play(InterfaceTables::kSubMenuBorderSequence);
            separator->m_position = qzVec3(0.0f, y + layout.separator, -2.0f);
            m_children.AddComponent(separator, true);
        }
        auto* row = new qzMenuItem();
        row->m_key = RowKey(i);
        row->SetGroup(kRowGroup);
        auto* transform = new qzTransformComponent();
        transform->m_position = qzVec3(layout.iconX, y, -1.4f);
        row->AddComponent(transform, true);
        auto* icon = new ItemIcon();
        icon->Create(transform->m_position, m_pass, false, item);
        if (touch) icon->SetBorder(m_pass, true);
        row->AddComponent(icon, true);
        // The test for 0 keeps the placeholder row from matching an empty equipment word. If no
        // row matches, row 0 stays the initial selection.
        if (item != 0 && uint32_t(item) == equippedWord) {
            initialKey = row->m_key;
            m_markerCentre = qzVec3(0.0f, y, -1.4f);
        }
        if (touch) {
            // The area's id is the row index, which OnRegionPressed uses directly to find the row
            // and its item.
            m_region->AddRect(i, 0.0f, y, 0.0f, 8.4f, m_category == kArcana ? 1.1f : 1.6f, 0.0f, true);
        }
        if (hasFont) {
            auto* name = new qzTextComponent();
            const char* text = item == 0 ? " " : m_menu->m_strings.GetOrBlank(ItemDefines::Get(item).nameKey);
            name->Setup(m_pass, font, text, kPartWhite, 1, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, upperCase, false,
                        qzTextBox{});
            name->m_position = qzVec3(layout.iconX + layout.nameX, y + layout.nameY, -1.4f);
            name->SetVisible(true);
            row->AddComponent(name, true);
            if (item != 0 && !PlagueBombManager::IsPartSeen(item)) {
                auto* blink = new PaletteBlink(name);
                blink->m_running = !touch;  // the touch panel leaves the name gold
                row->AddComponent(blink, true);
            }
        }
        auto* action = new qzMenuAction(m_menu, row->m_key);
        action->m_spare = item;
        // Links wrap around: with three parts, Up from row 0 goes to (0 + 3 - 1) % 3 = 2 and Down
        // from row 2 goes to 0. Adding ownedCount avoids a negative remainder, and the guard
        // avoids a modulo by zero.
        if (!touch && ownedCount > 0) {
            action->SetLink(kMenuInput_Up, RowKey((i + ownedCount - 1) % ownedCount));
            action->SetLink(kMenuInput_Down, RowKey((i + 1) % ownedCount));
        }
        row->AddComponent(action, true);
        m_menu->AddItem(row);
        // Pushed once per row in the same order as the keys, so m_rowItems[i] is always the item
        // of RowKey(i).
        m_rowItems.push_back(item);
    }
    m_menu->Select(initialKey, true, false);
    // Remembers the current notify word so that Update rescans the rows only when it changes.
    m_seenWord = SaveManager::Get()->GetActiveRecord().uEquipmentNotify;

    if (touch) {
        m_region->m_waitForRelease = true;
        // Both side areas share one id, so a press on either side of the panel is handled the same
        // way.
        m_region->AddRect(kBesidePanelId, -14.4f, -1.6f, 0.0f, 5.4f, 10.0f, 0.0f, false);
        m_region->AddRect(kBesidePanelId, 14.4f, -1.6f, 0.0f, 5.4f, 10.0f, 0.0f, false);
        m_markerDrawer = new qzShapeDraw(m_pass, 4, 0);
        m_children.AddComponent(m_markerDrawer, true);
    }

    uint32_t columns = WideLanguage(language) ? 9 : 8, frameRows = 5;
    float offset = -0.6f;
    if (touch) {
        columns = 11, frameRows = 24, offset = -10.8f;
    } else if (m_category == kArcana) {
        columns = 10, frameRows = 8, offset = 1.0f;
    }
    m_frame = new TiledRectAnim(touch ? 11 : 2, touch);
    m_frame->SetRenderPass(m_pass);
    m_frame->Build(columns, frameRows);
    m_frame->SetVisible(true);
    // Integer division drops the half column of an odd width, so the next line moves the frame a
    // further 0.8 left. Nine columns give four tiles plus 0.8.
    float x = -float(columns / 2) * TiledRectAnim::kTileSize;
    if (columns % 2) x -= 0.8f;
    m_frame->m_position = qzVec3(x, float(frameRows / 2) * TiledRectAnim::kTileSize + offset, -1.0f);
    m_children.AddComponent(m_frame, true);
    DrawMarker();
    m_building = false;
}

// Does nothing outside touch mode or while m_equipped is 0. Only the height comes from the marker
// centre; the box stays centred across the panel.
void AlchemyPartMenu::DrawMarker() {
    if (m_touchMode != kMode_Touch || !m_markerDrawer || m_equipped == 0) return;
    qzBox box;
    box.m_centre = qzVec3(0.0f, m_markerCentre.y, 0.0f);
    box.m_halfExtents = m_markerHalfExtents;
    m_markerDrawer->DrawBox(box, kMarkerColour, true);
}

void AlchemyPartMenu::Update(float dt) {
    const bool button = m_touchMode == kMode_Button;
    // A mismatch means the record and the menu disagree, for instance after other code changed the
    // equipment or after OnRegionPressed zeroed m_equipped. The matching row is then selected and
    // pressed as if by the player, but silently.
    if (int32_t(EquippedWord()) != m_equipped) {
        for (int32_t i = 0; i < GetRowCount() && i < int32_t(kMatchedRows); ++i) {
            if (m_rowItems[size_t(i)] != int32_t(EquippedWord())) continue;
            m_silentSelection = true;
            m_menu->Select(RowKey(i), true, false);
            // Set again because OnSelectionChanged clears the flag when it uses it, and
            // OnRegionPressed needs it too to stay quiet.
            m_silentSelection = true;
            OnRegionPressed(i);
            // OnRegionPressed has just set m_closing, but following the record must not count as
            // the player's choice.
            m_closing = false;
            break;
        }
        if (button) {
            m_closeTimer = 0.0f;
            m_acceptState = kAccept_Ready;
            // The row may have been caught in the hidden half of its blink, so it is shown again.
            if (m_chosenRow) m_chosenRow->SetVisible(true, true);
        }
    }
    if (m_closeTimer > 0.0f) {
        m_closeTimer -= dt;
        if (button && m_arrow) {
            m_arrow->SetVisible(true);
            m_arrow->m_blinkRunning = true;
        }
        // Flickers the chosen row in steps of a sixtieth of a second, five shown and five hidden:
        // 0.55 s left gives 33 % 10 = 3, shown, and 0.45 s gives about 7, hidden. The step that
        // takes the timer to zero or below leaves a remainder of at most 0, so the row ends
        // visible.
        if (button && m_chosenRow) m_chosenRow->SetVisible(int32_t(m_closeTimer * 60.0f) % 10 < 5, true);
    }
    const uint32_t seen = SaveManager::Get()->GetActiveRecord().uEquipmentNotify;
    // Parts can be marked seen outside this menu as well, so a changed word stops the blink on
    // each row whose part now counts as seen.
    if (seen != m_seenWord) {
        for (int32_t i = 0; i < GetRowCount() && i < int32_t(kMatchedRows); ++i) {
            const int32_t item = m_rowItems[size_t(i)];
            if (item != 0 && PlagueBombManager::IsPartSeen(item)) StopBlink(GetRow(i));
        }
        m_seenWord = seen;
    }
    DrawMarker();
    m_emitter.Update(dt);
    m_children.UpdateComponents(dt);
    if (m_arrow) m_arrow->Update(dt);
}

// Item 0 blanks both texts. The part is marked seen even when there are no text components to
// fill.
void AlchemyPartMenu::ShowItem(qzMenuItem* row, int32_t item) {
    if (m_nameText && m_descText) {
        if (item == 0) {
            m_nameText->SetText(" ");
            m_descText->SetText(" ");
        } else {
            m_nameText->SetText(m_menu->m_strings.GetOrBlank(ItemDefines::Get(item).nameKey));
            m_descText->SetText(m_menu->m_strings.GetOrBlank(ItemDefines::Get(item).descKey));
            m_descText->m_renderObject.m_extraSpacing = item == kTallDescriptionItem ? 0.3f : 0.2f;
        }
    }
    MarkSeen(row, item);
}

void AlchemyPartMenu::MarkSeen(qzMenuItem* row, int32_t item) {
    // Returning early for seen parts avoids writing the same mark again on every move.
    if (item == 0 || PlagueBombManager::IsPartSeen(item)) return;
    PlagueBombManager::MarkPartSeen(item);
    StopBlink(row);
}

void AlchemyPartMenu::OnSelectionChanged(int32_t key) {
    if (m_silentSelection) {
        // The flag silences one call only and must be cleared here, or the player's next move
        // would be silent too.
        m_silentSelection = false;
    } else if (!m_menu->GetSelectedItem() || m_menu->GetSelectedItem()->m_key != key) {
        SoundTables::Play(m_emitter, 0, kMoveSound);
    }
    // Opening the menu changes nothing: only a move of the player's equips.
    if (m_building || !m_nameText || !m_descText) return;
    const int32_t index = RowIndexOf(key);
    if (index < 0) return;
    const int32_t item = m_rowItems[size_t(index)];
    EquippedWord() = uint32_t(item);
    // Kept equal to the word just written; otherwise the next Update would take the difference for
    // an outside change and replay the selection.
    m_equipped = item;
    InventoryChangedFlag = true;
    ShowItem(GetRow(index), item);
}

// In the waiting state the first accept only makes the menu ready, and a second one chooses. Once
// m_closing is set, further accepts are ignored, so the sound and timer start once.
void AlchemyPartMenu::OnAccept(int32_t key) {
    if (m_touchMode != kMode_Button || m_closing) return;
    if (m_acceptState == kAccept_Waiting) {
        m_acceptState = kAccept_Ready;
        return;
    }
    if (m_acceptState != kAccept_Ready) return;
    m_closing = true;
    m_acceptState = kAccept_Chosen;
    PlayInterfaceSound(kChooseSound);
    m_closeTimer = kChooseCloseTime;
    m_chosenRow = m_menu->FindItem(key);
}

// Back doesn't close the menu here; it only plays the refusal sound, and stays quiet once a choice
// is closing it.
void AlchemyPartMenu::OnBack(int32_t) {
    if (m_touchMode == kMode_Button && !m_closing) PlayInterfaceSound(kRefusedSound);
}

void AlchemyPartMenu::OnRegionPressed(int32_t id) {
    if (id == kBesidePanelId) {
        if (m_silentSelection) m_silentSelection = false;
        else SoundTables::Play(m_emitter, 0, kBesideSound);
        m_closing = true;
        return;
    }
    if (id < 0 || id >= GetRowCount()) {
        // Clearing m_equipped makes the next Update see a mismatch if the record still holds an
        // item, which brings the matching row back.
        m_equipped = 0;
        return;
    }
    qzMenuItem* row = GetRow(id);
    const qzVec3 position = row && row->GetTransform() ? row->GetTransform()->m_position : qzVec3();
    m_closeTimer = kPressCloseTime;
    if (m_touchMode == kMode_Touch) m_acceptState = kAccept_Waiting;
    // Pressing the marked row again while the menu is closing plays no sound and raises no
    // inventory change. The old marker height is needed for this test, so m_markerCentre must be
    // updated after it.
    if (!(m_closing && m_markerCentre.y == position.y)) {
        if (m_silentSelection) {
            m_silentSelection = false;
        } else {
            // Stops the previous move sound so that quick presses don't stack copies of it.
            m_emitter.StopByKey(kMoveSound, false);
            SoundTables::Play(m_emitter, 0, kMoveSound);
        }
        InventoryChangedFlag = true;
    }
    m_markerCentre = qzVec3(0.0f, position.y, position.z);
    m_acceptState = kAccept_Waiting;
    const int32_t item = m_rowItems[size_t(id)];
    m_equipped = item;
    EquippedWord() = uint32_t(item);
    ShowItem(row, item);
    m_closing = true;
}

void AlchemyPartMenu::OnRegionReleased() {
    // Only a release that follows a press counts. It replaces the press time with the release
    // time, so the countdown starts afresh when the finger lifts.
    if (m_acceptState != kAccept_Waiting) return;
    m_acceptState = kAccept_Ready;
    m_closeTimer = kReleaseCloseTime;
}
