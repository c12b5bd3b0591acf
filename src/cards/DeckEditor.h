#pragma once
// The card-game deck editor (mode 0) and the crowned hero's crown menu (mode 1), a component its owner adds and
// updates; the owner reads the done flag and destroys it. Both work on the session's card collection. The deck
// editor moves copies between the library and the 12-slot deck; the crown menu shows the seven ability bars and
// the grid of the crown abilities and fills the crown's two rows of slots from the same library, which "select"
// sorts by one category at a time. A card taken flies from its library cell to its slot; one given back flies
// home and counts again when it lands.
#include <cstdint>
#include <memory>
#include <vector>

#include "frontend/WidgetPieces.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzVec3.h"

class CardCursor;
class qzAnimComponent;
class CardGameCard;
class CrownAbilityBar;
class MessagePrompt;
class qzController;
class qzRenderPass;
class qzShapeDraw;
class qzTextComponent;
class TiledRectAnim;

class DeckEditor : public qzComponent {
public:
    enum State : int32_t {
        kState_Replace = 0,
        kState_Library = 1,
        kState_CrownSlots = 2,
        kState_OpenLibrary = 3,
        kState_CloseLibrary = 4,
        kState_Deck = 5,
        kState_Abilities = 6,
        kState_LeaveCheck = 7,
        kState_Leave = 8,
    };
    enum Direction : int32_t { kLeft, kRight, kUp, kDown, kDirections };
    static constexpr int32_t kCrownMode = 1;
    static constexpr int32_t kShownEmpty = -1;  // the info panel on an empty slot
    static constexpr int32_t kShownBlank = -2;  // the info panel blank
    static constexpr uint32_t kTextColour = 0xFFFFFFFFu;
    // The panels, slot frames, scroll bar and count badges.
    static constexpr const char* kEditBank = "cards/deckEdit.anb";
    static constexpr const char* kEditSequences[] = {"library",      "deck",         "openSquare",      "scrollBarTop",
                                                     "scrollBarmiddle", "scrollBarMarker", "numBg1",     "numBg2",
                                                     "scepterTop",   "scepterTop2",  "scepterMiddle",   "scepterBottom"};
    static constexpr const char* kCrownBank = "cards/crownSlots.anb";
    static constexpr float kBase = -0.8f;
    static constexpr float kCrownLeaveSeconds = 0.3f;
    static constexpr int32_t kSoundScene = 0;
    static constexpr int32_t kLibraryMax = 64;
    static constexpr int32_t kColumns = 4;
    static constexpr int32_t kDeckSlots = 12;
    static constexpr int32_t kCrownRows = 2;
    static constexpr int32_t kCrownColumns = 4;
    static constexpr float kOpenLibrarySeconds = 0.4f;
    static constexpr float kCloseLibrarySeconds = 0.1f;
    static constexpr int32_t kVisibleRows = 3;
    static constexpr float kRowPixels = 46.0f;
    static constexpr uint32_t kExhaustedColour = 0xFF0000FFu;
    static constexpr int32_t kDeckFailMessage = 40;
    static constexpr int32_t kNone = -1;
    enum Sound : int32_t { kSound_Move = 82, kSound_Edge = 253, kSound_Refused = 316, kSound_Placed = 84, kSound_Back = 77 };
    // The static passes the hide-world flag switches off: the stencil masks, the three world passes, the world's
    // debug pass and the stage HUD. The clear stays, so the screen behind the editor is plain.
    static constexpr uint32_t kWorldPasses[] = {2, 3, 4, 5, 7, 12};
    static constexpr const char* kStringKeys[] = {"crownmenu_title", "crownmenu_abilities", "crownmenu_replace",
                                                  "deck_back", "deck_empty_title", "deck_empty", "deck_header",
                                                  "deck_library", "deck_deck", "deck_select", "deck_replace",
                                                  "deck_remove", "crownmenu_replace_lib", "crownmenu_crown",
                                                  "crownmenu_select_sort", "crownmenu_ability_add",
                                                  "crownmenu_ability_minus"};

    struct LibraryEntry {
        int32_t id = kNone;
        int32_t copies = 0;  // copies free to take
        qzTextComponent* count = nullptr;
        CardGameCard* card = nullptr;
        qzAnimComponent* badge = nullptr;
    };

    DeckEditor(int32_t mode, bool hideWorld);
    ~DeckEditor() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    bool IsDone() const { return m_done; }
    bool IsCrownMode() const { return m_mode == kCrownMode; }
    int32_t GetState() const { return m_state; }
    // The card id the info panel shows, or kShownEmpty / kShownBlank.
    int32_t GetShownId() const { return m_shownId; }
    // The info panel for a card id (its preview, name and description), kShownEmpty or kShownBlank.
    void RefreshAbilityText(int32_t id);
    CardGameCard* GetPreview() const { return m_preview; }
    // The info panel: the title and description of the crown ability at (category, level entry column).
    void RefreshAbilityInfo(int32_t row, int32_t column);
    int32_t GetAbilityRow() const { return m_abilityRow; }
    int32_t GetAbilityColumn() const { return m_abilityColumn; }
    CrownAbilityBar* GetBar(int32_t category) const { return m_bars[category].get(); }
    CardCursor* GetCursor() const { return m_cursor.get(); }
    qzTextComponent* GetInfoTitle() const { return m_infoTitle; }
    qzTextComponent* GetInfoDescription() const { return m_infoDescription; }
    qzTextComponent* GetHelp() const { return m_help; }
    qzTextComponent* GetTitle() const { return m_title; }
    // Where the card cursor frames an ability icon.
    static qzVec3 AbilityPosition(int32_t column, int32_t row);
    // Library cell i at the scroll (pixels) and deck slot k; layer 1 is the card cursor's on the library, 2 on
    // the deck.
    static qzVec3 LibraryCellPosition(int32_t index, float scroll, int32_t layer = 1);
    static qzVec3 DeckSlotPosition(int32_t slot, int32_t layer = 1);
    // The scroll marker's y for a library of that many rows, from the top of the list to its bottom.
    static float ScrollMarkerY(float scroll, int32_t rows);
    // Crown slot (row, column) in a row of that length.
    static qzVec3 CrownSlotPosition(int32_t row, int32_t column, int32_t length, int32_t layer = 1);
    // Orders the library by the sort category's modifier, then by the sum of the other six, highest first.
    void SortLibrary();
    int32_t GetSortCategory() const { return m_sortCategory; }
    qzTextComponent* GetSortLabel() const { return m_sortLabel; }
    qzTextComponent* GetHeader() const { return m_header; }
    qzTextComponent* GetLibraryHeader() const { return m_libraryHeader; }
    int32_t GetCrownCard(int32_t row, int32_t column) const { return m_crown[row][column]; }
    int32_t GetCrownLength(int32_t row) const { return m_crownLengths[row]; }
    int32_t GetCrownRow() const { return m_crownRow; }
    int32_t GetCrownColumn() const { return m_crownColumn; }
    CardGameCard* GetCrownSprite(int32_t row, int32_t column) const { return m_crownCards[row][column]; }
    qzAnimComponent* GetCrownPiece() const { return m_crownPiece; }
    qzAnimComponent* GetScepterPiece(int32_t k) const { return m_scepterPieces[k]; }
    bool IsLibraryShown() const { return m_libraryShown; }
    TiledRectAnim* GetLowerFrame() const { return m_lowerFrame; }
    TiledRectAnim* GetBottomBar() const { return m_bottomBar; }
    // The frame opening over the library while the crown menu opens it.
    TiledRectAnim* GetOpenFrame() const { return m_openFrame; }

    int32_t GetLibraryCount() const { return m_libraryCount; }
    const LibraryEntry& GetLibraryEntry(int32_t index) const { return m_library[index]; }
    int32_t GetLibraryCursor() const { return m_libraryCursor; }
    int32_t GetDeckCard(int32_t slot) const { return m_deck[slot]; }
    int32_t GetDeckCursor() const { return m_deckCursor; }
    int32_t GetHeldCard() const { return m_held; }
    float GetScroll() const { return m_scroll; }
    float GetScrollTarget() const { return m_scrollTarget; }
    MessagePrompt* GetPrompt() const { return m_prompt; }
    // The two white lines and the black band behind the title, drawn each frame.
    const qzShapeDraw* GetBands() const { return m_bands.get(); }
    qzAnimComponent* GetLibraryPanel() const { return m_libraryPanel; }
    qzAnimComponent* GetDeckPanel() const { return m_deckPanel; }
    qzAnimComponent* GetSlotFrame(int32_t slot) const { return m_slotFrames[slot]; }
    qzAnimComponent* GetScrollPiece(int32_t k) const { return m_scrollPieces[k]; }  // top, middle, bottom, marker
    // The sprites: a deck slot's card (flying there or lying), the held card, the cards flying home.
    CardGameCard* GetDeckSprite(int32_t slot) const { return m_deckCards[slot]; }
    CardGameCard* GetHeldSprite() const { return m_heldCard; }
    int32_t GetCardsFlyingHome() const;

    int32_t m_mode;
    bool m_hideWorld;
    bool m_leaveAllowed = true;  // written by the owner: while clear, back does not leave
    bool m_done = false;
    int32_t m_state;
    int32_t m_shownId = kShownBlank;
    qzSoundEmitter m_emitter;

private:
    void Enter(int32_t state);
    void Exit(int32_t state);
    void ReadInput(float dt);
    void UpdateLibrary();
    void UpdateDeck();
    void UpdateScroll();
    void PlaceLibrary();
    void CloseLibrary();
    void PlaceLibraryCursorBeside(int32_t column);
    void MoveLibraryCursor(int32_t entry);
    void MoveDeckCursor(int32_t slot);
    void ToDeck(int32_t column);
    void ToLibrary(int32_t column);
    void ReturnToLibrary(int32_t id);
    void RefreshCount(int32_t entry);
    int32_t FindEntry(int32_t id) const;
    CardGameCard* NewCard(int32_t id, const qzVec3& at);
    void DropCard(CardGameCard* card);
    void FlyHome(CardGameCard* card, int32_t id);
    void Fly(CardGameCard* card, const qzVec3& to, int32_t homeId);
    void UpdateCards(float dt);
    void DrawBands(float dt);
    const char* CardText(uint32_t hash) const;
    int32_t TopRow() const;
    void ReadCollection();
    void WriteCollection();
    void UpdateCrownSlots();
    void MoveCrownCursor();
    // The session's card-ability levels become the sum of the crown's cards.
    void FollowCrown();
    void ShowLibrary(bool shown);
    void ShowSortLabel();
    const char* CategoryName(int32_t category) const;
    void UpdateAbilities();
    void MoveAbilityCursor();
    void Play(int32_t sound);
    qzTextComponent* AddText(const char* key, const qzVec3& at, uint32_t alignment);
    qzAnimComponent* AddPiece(const char* sequence, const qzVec3& at);
    void BuildDeckPieces();
    void BuildLibraryPieces();
    TiledRectAnim* AddFrame(int32_t style, uint32_t columns, uint32_t rows, const qzVec3& at);

    qzLocalizedStringTable m_strings;
    qzRenderPass* m_pass;
    qzObject m_children;
    std::unique_ptr<CardCursor> m_cursor;
    std::unique_ptr<qzShapeDraw> m_bands;
    qzAnimComponent* m_libraryPanel = nullptr;
    qzAnimComponent* m_deckPanel = nullptr;
    qzAnimComponent* m_slotFrames[kDeckSlots] = {};
    qzAnimComponent* m_scrollPieces[4] = {};
    std::unique_ptr<CrownAbilityBar> m_bars[7];
    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_header = nullptr;
    qzTextComponent* m_libraryHeader = nullptr;
    qzTextComponent* m_sortLabel = nullptr;
    qzAnimComponent* m_crownPiece = nullptr;
    qzAnimComponent* m_scepterPieces[4] = {};
    int32_t m_crown[kCrownRows][kCrownColumns];
    int32_t m_crownLengths[kCrownRows] = {1, 1};
    CardGameCard* m_crownCards[kCrownRows][kCrownColumns] = {};
    int32_t m_sortCategory = 0;
    bool m_libraryShown = true;
    TiledRectAnim* m_lowerFrame = nullptr;
    TiledRectAnim* m_bottomBar = nullptr;
    TiledRectAnim* m_openFrame = nullptr;
    qzTextComponent* m_help = nullptr;
    qzTextComponent* m_backHint = nullptr;
    qzTextComponent* m_infoTitle = nullptr;
    qzTextComponent* m_infoDescription = nullptr;
    LibraryEntry m_library[kLibraryMax];
    int32_t m_libraryCount = 0;
    int32_t m_libraryCursor = 0;
    float m_scrollTarget = 0.0f;
    float m_scroll = 0.0f;
    int32_t m_deck[kDeckSlots];
    int32_t m_deckCursor = 0;
    int32_t m_held = kNone;  // the card taken while the deck was full
    CardGameCard* m_deckCards[kDeckSlots] = {};
    CardGameCard* m_heldCard = nullptr;
    CardGameCard* m_preview = nullptr;
    struct Flight {
        CardGameCard* card;
        qzVec3 from, to;
        float time;
        int32_t homeId;  // the entry it counts for when it lands, or kNone for a deck slot
    };
    std::vector<Flight> m_flights;
    bool m_replace = false;
    MessagePrompt* m_prompt = nullptr;
    bool m_collectionRead = false;
    uint8_t m_passWasEnabled[6] = {};
    int32_t m_previousState = kState_CrownSlots;
    int32_t m_crownRow = 0;
    int32_t m_crownColumn = 0;
    int32_t m_abilityRow = 0;
    int32_t m_abilityColumn = 0;
    float m_timer = 0.0f;
    WidgetPieces::KeyRepeat m_repeat[kDirections];
    bool m_pressed[kDirections] = {};
    bool m_confirm = false;
    bool m_back = false;
    bool m_select = false;
    int32_t m_entering = -1;  // the state being entered while the old one exits
};
