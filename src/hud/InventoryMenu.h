#pragma once
// The stage's inventory menu, opened with "select": per hero a relic page (the armoured hero's relics or the
// reaper's curios, a grid of twelve cells that equips as the cursor moves), a gear page (six progress items with
// their counts), the alchemist's alchemy page, or the crowned hero's deck editor. The HUD of player 0 owns it;
// while open it holds the stage as the world's modal object of kind 2.
#include <cstdint>

#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class ArrowWidget;
class DeckEditor;
class ItemIcon;
class PlagueInventoryMenu;
class PlayerLabel;
class TiledRectAnim;
class qzAnimComponent;
class qzLocalizedStringTable;
class qzTextComponent;

class InventoryMenu : public qzMenuImplementor, public qzComponent, public StateListener {
public:
    enum State : int32_t {
        kState_Closed = 0,
        kState_Relics = 1,
        kState_Alchemy = 2,
        kState_Gear = 5,
        kState_Deck = 6,
        kState_Opening = 7,
        kState_Closing = 8,
    };
    static constexpr int32_t kOverlayKind = 2;
    static constexpr int32_t kOpenSound = 74, kCloseSound = 77, kTabSound = 78, kMoveSound = 72;
    static constexpr int32_t kCells = 12, kColumns = 6, kRows = 2;
    static constexpr int32_t kGearSlots = 6;
    static constexpr int32_t kExtraIcons = 10;
    static constexpr int32_t kLocketPalette = 391;

    // Writes an item's title and description (either may be null) from the strings: gear items with their
    // counts for the current hero, every other item its table keys.
    static void SetItemTexts(const qzLocalizedStringTable& strings, int32_t itemType, qzTextComponent* title,
                             qzTextComponent* description);
    // The page a hero opens on and returns to from the gear page.
    static int32_t DefaultPage(uint32_t playerType);
    // How far the page's items move in a language other than English: tab_left, tab_right and tab_button in x,
    // the description and the magic cost in y.
    struct LanguageOffsets {
        float tabLeft, tabRight, tabButton, description, magicCost;
    };
    static LanguageOffsets GetLanguageOffsets(uint32_t language);
    // The key of the relic cell in column i and row j, and of gear slot i.
    static int32_t CellKey(int32_t column, int32_t row);
    static int32_t GearKey(int32_t slot);

    InventoryMenu();
    ~InventoryMenu() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    // qzMenuImplementor
    void OnSelectionChanged(int32_t key) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    qzMenuManager* GetMenu() const { return m_menu; }
    ArrowWidget* GetSelectionFrame() const { return m_selectionFrame; }
    TiledRectAnim* GetFrame() const { return m_frame; }
    qzMenuItem* GetWindowItem() const { return m_windowItem; }
    PlagueInventoryMenu* GetAlchemyPage() const { return m_alchemy; }
    DeckEditor* GetDeckEditor() const { return m_deckEditor; }
    ItemIcon* GetExtraIcon(int32_t index) const { return index >= 0 && index < kExtraIcons ? m_extraIcons[index] : nullptr; }
    qzTextComponent* GetTitleText() const { return m_titleText; }
    qzTextComponent* GetDescriptionText() const { return m_descriptionText; }
    qzTextComponent* GetMagicCostText() const { return m_magicCostText; }
    qzAnimComponent* GetMagicIcon() const { return m_magicIcon; }
    int32_t GetCellKey(int32_t cell) const { return cell >= 0 && cell < kCells ? m_cellKeys[cell] : 0; }
    int32_t GetPlayerIndex() const { return m_playerIndex; }

    bool m_silentSelect = true;  // the next selection change plays no sound

private:
    void OpeningTest();
    void PageInput();
    void BuildBase();
    void BuildRelicPage();
    void BuildGearPage();
    void BuildAlchemyPage();
    void ApplyLanguageOffsets();
    void ShowSelectionFrame();
    void ShowLabel(bool show);
    void TearDown();
    void DeleteExtraIcons();
    ItemIcon* AddExtraIcon(int32_t itemType, const qzVec3& position);
    void ShowRelicTexts(qzMenuItem* item, int32_t itemType, int32_t slot);
    void ShowGearTexts(int32_t itemType);
    void RemoveItems(const char* group);
    void GoTo(int32_t state) { m_stateMachine.RequestState(state); }
    uint32_t Hero() const;
    qzTextComponent* BindText(const char* name);

    qzAnimComponent* m_menuBG = nullptr;
    qzMenuItem* m_menuBGItem = nullptr;
    qzTextComponent* m_titleText = nullptr;
    qzTextComponent* m_magicCostText = nullptr;
    qzAnimComponent* m_magicIcon = nullptr;
    qzTextComponent* m_descriptionText = nullptr;
    qzMenuManager* m_menu = nullptr;
    qzMenuItem* m_windowItem = nullptr;
    bool m_windowOwned = false;  // unlinked from the menu at teardown: the inventory deletes it
    TiledRectAnim* m_frame = nullptr;
    ItemIcon* m_extraIcons[kExtraIcons] = {};
    qzSoundEmitter m_emitter;
    ArrowWidget* m_selectionFrame = nullptr;
    int32_t m_cellKeys[kCells] = {};
    int32_t m_equippedKey = 0;
    uint8_t m_lastShownCell = 0;
    qzStateMachine m_stateMachine{this};
    PlagueInventoryMenu* m_alchemy = nullptr;
    qzVec3 m_descriptionPosition;
    int32_t m_playerIndex = -1;
    PlayerLabel* m_label = nullptr;
    qzAnimComponent* m_locketIcon = nullptr;
    DeckEditor* m_deckEditor = nullptr;
    qzObject m_children;
    qzObject m_extras;  // the extra icons, which a selection change inside the menu's update replaces
};
