/*
 * Runs the card menu in one of two modes: filling the deck from the library, or setting cards into
 * the crown beside an ability grid. The constructor copies the collection out of SessionManager,
 * the editing works on those copies, and the destructor writes them back. Update drives each
 * frame: it reads the input, lets the current state's method act on it, then moves the scroll, the
 * cards and the cursor. States change through Enter, which first runs Exit on the old one. Taking
 * a card lowers its library count at once, while sending one back raises the count when its flight
 * lands, so a flight home carries a copy that no list holds.
 */
#include "cards/DeckEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

#include "cards/CardCursor.h"
#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "cards/CrownAbilityBar.h"
#include "cards/CrownAbilityTable.h"
#include "frontend/ConfirmButtons.h"
#include "hud/MessagePrompt.h"
#include "hud/TiledRectAnim.h"
#include "save/SessionManager.h"
#include "qzAnimComponent.h"
#include "qzBox.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "qzStringTable.h"
#include "qzTextComponent.h"
#include "tables/SoundTables.h"

namespace {
constexpr const char* kEditorStrings = "menus/menus.stb";
constexpr float kEditorTextZ = -6.75f;
constexpr float kEditorCursorScale = 0.25f;
constexpr float kIconBoxWidth = 2.0f, kIconBoxHeight = 1.5f;
constexpr float kDeckCursorScale = 1.0f;
constexpr float kScrollEase = 0.25f;  // of the way to the target each frame
// Heights over the base for the two ends of the marker's travel; ScrollMarkerY blends between
// them.
constexpr float kMarkerTop = 4.7f, kMarkerBottom = -5.78f;
const qzVec3 kCountOffset(1.4f, -1.6f, -0.2f);  // the count sits at the cell's lower right
const qzVec3 kPreviewAt(-16.4f, -8.4f, -6.75f);
const qzVec3 kHeldLift(0.0f, 0.0f, -3.0f);      // the held card rides above the cursor
constexpr int32_t kFlightLayer = 3;             // a card in flight passes over the lying ones
constexpr float kFlightSeconds = 0.3f;
// The lines above and below the headers and the band behind the title: half extents and heights over the base.
constexpr float kBandHalfWidth = 43.2f, kLineHalfHeight = 0.05f, kBandHalfHeight = 5.04f;
constexpr float kLineLow = 8.85f, kLineHigh = 10.05f, kBandY = 12.8f, kBandZ = 2.0f;
constexpr uint32_t kLineColour = 0xFFFFFFFFu, kBandColour = 0xFF000000u;
const qzVec3 kLibraryPanelAt(-18.5f, DeckEditor::kBase + 8.3f, -0.1f), kDeckPanelAt(14.7f, DeckEditor::kBase + 8.3f, -0.1f);
constexpr float kSlotFrameZ = 8.2f, kBadgeLift = 0.05f;  // the badge sits just behind its count
constexpr float kScrollX = -1.1f, kScrollTop = 4.6f, kScrollBottom = -2.98f, kScrollZ = 8.0f;
constexpr int32_t kBadgeWideAbove = 9;  // two digits take the wide badge
const qzVec3 kPromptAt(0.0f, 0.0f, -10.0f);
// The frames: the info panel's, the bottom bar's (one row showing) and the one opening over the library.
constexpr int32_t kPanelFrameStyle = 2, kBarFrameStyle = 12;
const qzVec3 kLowerFrameAt(-20.0f, DeckEditor::kBase - 5.48f, -3.0f), kBottomBarAt(-20.0f, DeckEditor::kBase - 9.8f, -4.0f);
const qzVec3 kOpenFrameAt(-22.4f, 9.6f, 8.5f);
constexpr uint32_t kOpenFrameColumns = 14, kOpenFrameRows = 12;
const qzVec3 kCrownAt(-0.4f, -1.6f, 15.0f);
const qzVec3 kLibraryHeaderAt(-13.8f, DeckEditor::kBase + 9.8f, 1.25f);
const qzVec3 kSortLabelAt(2.2f, DeckEditor::kBase - 10.2f, -6.75f);
// The sceptre stands left of the library panel, top to bottom.
constexpr const char* kScepterSequences[] = {"scepterTop", "scepterTop2", "scepterMiddle", "scepterBottom"};
// Four pieces, each 3.2 below the last: 6.4, 3.2, 0 and -3.2 over the base.
constexpr float kScepterX = -28.6f, kScepterTopY = 6.4f, kScepterStep = 3.2f, kScepterZ = -0.2f;
// Kept as text because RefreshAbilityText passes the colour as a string argument into the
// localized format.
constexpr const char* kGainColour = "0x00FF00";
constexpr const char* kLossColour = "0xFF0000";

// The border mode cuts the screen's top 1.5: the title comes down to the base so it stays in view.
qzVec3 TitlePosition() {
    // Without a render device the title takes the uncut height of 11. The mode is read when the
    // constructor places the title.
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return qzVec3(0.0f, device && device->IsBorderMode() ? DeckEditor::kBase + 11.0f : 11.0f, 1.25f);
}
constexpr uint32_t kEditorCentred = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY;
constexpr uint32_t kEditorLeftAligned = qzRenderObjectFont::kAlign_Left | qzRenderObjectFont::kAlign_CentreY;
// The held play and menu actions of each direction, in the order of DeckEditor::Direction.
constexpr const char* kEditorActions[DeckEditor::kDirections][2] = {
    {"left", "leftMenu"}, {"right", "rightMenu"}, {"up", "upMenu"}, {"down", "downMenu"}};
}  // namespace

uint32_t DeckEditor::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Column 1, row 2 lands at x 10.4 + 2.5 = 12.9 and y 6.64 - 3.84 = 2.8. Unlike the card grids this
// one does not hang from kBase.
qzVec3 DeckEditor::AbilityPosition(int32_t column, int32_t row) {
    return qzVec3(10.4f + 2.5f * float(column), 6.64f - 1.92f * float(row), -10.0f);
}

// Works in tenths of a unit, so kRowPixels and the scroll share one scale and a growing scroll
// lifts the cells. Entry 0 unscrolled sits at x -17.7, 6.2 over the base. A higher layer gives a
// smaller z, which is nearer: layer 1 is at 8.1, layer 3 at 7.9.
qzVec3 DeckEditor::LibraryCellPosition(int32_t index, float scroll, int32_t layer) {
    return qzVec3((float(index % kColumns) * kRowPixels - 177.0f) / 10.0f,
                  kBase - (float(index / kColumns) * kRowPixels - 62.0f) / 10.0f + scroll / 10.0f,
                  8.1f + float(1 - layer) / 10.0f);
}

// Slot 0 sits at x 3.8 and 6.2 over the base, the same height as an unscrolled library row, so
// ToDeck and ToLibrary can carry a row straight across. Layer 2 gives z 7.9, in front of layer 1
// at 8.0.
qzVec3 DeckEditor::DeckSlotPosition(int32_t slot, int32_t layer) {
    return qzVec3((float(slot % kColumns) * kRowPixels + 38.0f) / 10.0f,
                  kBase - (float(slot / kColumns) * kRowPixels - 62.0f) / 10.0f, 8.0f + float(1 - layer) / 10.0f);
}

// A longer row starts further left, by 2.3 for each slot: with four slots, column 0 is at -8.0 -
// 9.2 = -17.2. The length must therefore be the current length of the same row, or the cursor and
// the cards part ways.
qzVec3 DeckEditor::CrownSlotPosition(int32_t row, int32_t column, int32_t length, int32_t layer) {
    return qzVec3((float(column) * kRowPixels - 80.0f) / 10.0f - float(length) * 2.3f,
                  kBase - (float(row) * 56.0f - 50.0f) / 10.0f, 12.0f + float(1 - layer) / 10.0f);
}

float DeckEditor::ScrollMarkerY(float scroll, int32_t rows) {
    const float range = float(rows - kVisibleRows) * kRowPixels;
    const float share = range > 0.0f ? std::clamp(scroll / range, 0.0f, 1.0f) : 0.0f;
    return kBase + kMarkerTop + (kMarkerBottom - kMarkerTop) * share;
}

// The state starts at -1 so that the first Enter has no old state to run Exit on. Enter comes last
// because it uses the cursor, the texts and the collection set up before it.
DeckEditor::DeckEditor(int32_t mode, bool hideWorld)
    : m_mode(mode), m_hideWorld(hideWorld), m_state(-1), m_pass(qzRenderPass::Get(qzRenderPass::kPass_Screen)) {
    // The saved flags are matched to the passes by index, so this loop and the one in the
    // destructor must walk kWorldPasses the same way.
    if (m_hideWorld) {
        for (size_t i = 0; i < std::size(kWorldPasses); ++i) {
            qzRenderPass* pass = qzRenderPass::Get(kWorldPasses[i]);
            m_passWasEnabled[i] = pass->m_enabled;
            pass->m_enabled = 0;
        }
    }
    // Bound before the first AddText, which looks its key up in this table.
    m_strings.Bind(kEditorStrings);
    m_cursor = std::make_unique<CardCursor>(m_pass);
    m_bands = std::make_unique<qzShapeDraw>(m_pass, 6, 0);
    // The pass orders by the drawer's own depth, not its vertices': behind the title and headers.
    m_bands->SetPosition(qzVec3(0.0f, 0.0f, kBandZ));
    if (IsCrownMode()) {
        for (int32_t c = 0; c < CrownAbilityTable::kCategories; ++c) {
            m_bars[c] = std::make_unique<CrownAbilityBar>(this, c, m_pass);
        }
        m_title = AddText("crownmenu_title", TitlePosition(), kEditorCentred);
        m_libraryHeader = AddText("crownmenu_crown", kLibraryHeaderAt, kEditorLeftAligned);
        m_sortLabel = AddText(nullptr, kSortLabelAt, kEditorLeftAligned);
        // Stays hidden until ShowSortLabel has given it a text.
        m_sortLabel->SetVisible(false);
        m_header = AddText("crownmenu_abilities", qzVec3(7.5f, kBase + 9.8f, 1.25f), kEditorLeftAligned);
        m_help = AddText("crownmenu_replace", qzVec3(-8.2f, kBase - 10.2f, kEditorTextZ), kEditorLeftAligned);
        m_backHint = AddText("deck_back", qzVec3(13.0f, kBase - 10.2f, kEditorTextZ), kEditorLeftAligned);
        m_infoTitle = AddText(nullptr, qzVec3(-14.0f, kBase - 6.0f, kEditorTextZ), kEditorLeftAligned);
        m_infoDescription = AddText(nullptr, qzVec3(-14.0f, kBase - 7.0f, kEditorTextZ), kEditorLeftAligned);
        BuildLibraryPieces();
        m_crownPiece = WidgetPieces::NewSprite(m_pass, kCrownBank, "crown");
        m_crownPiece->m_position = kCrownAt;
        m_children.AddComponent(m_crownPiece, true);
        for (int32_t k = 0; k < 4; ++k) {
            m_scepterPieces[k] = AddPiece(kScepterSequences[k],
                                          qzVec3(kScepterX, kBase + kScepterTopY - kScepterStep * float(k), kScepterZ));
        }
    } else {
        m_title = AddText("deck_header", TitlePosition(), kEditorCentred);
        m_libraryHeader = AddText("deck_library", kLibraryHeaderAt, kEditorLeftAligned);
        m_header = AddText("deck_deck", qzVec3(7.5f, kBase + 9.8f, 1.25f), kEditorLeftAligned);
        m_help = AddText("deck_select", qzVec3(-8.2f, kBase - 10.2f, kEditorTextZ), kEditorLeftAligned);
        m_backHint = AddText("deck_back", qzVec3(13.0f, kBase - 10.2f, kEditorTextZ), kEditorLeftAligned);
        m_infoTitle = AddText(nullptr, qzVec3(-14.0f, kBase - 6.0f, kEditorTextZ), kEditorLeftAligned);
        m_infoDescription = AddText(nullptr, qzVec3(-14.0f, kBase - 7.0f, kEditorTextZ), kEditorLeftAligned);
        BuildDeckPieces();
    }
    m_lowerFrame = AddFrame(kPanelFrameStyle, 25, 5, kLowerFrameAt);
    m_bottomBar = AddFrame(kBarFrameStyle, 25, 2, kBottomBarAt);
    m_bottomBar->HideRows();
    // Emptied before ReadCollection, which returns early without a session; the cursor methods
    // read these arrays either way.
    std::fill(std::begin(m_deck), std::end(m_deck), kNone);
    for (auto& row : m_crown) std::fill(std::begin(row), std::end(row), kNone);
    ReadCollection();
    if (IsCrownMode()) ShowLibrary(false);
    Enter(IsCrownMode() ? kState_CrownSlots : kState_Library);
}

// The order matters. Copies in the hand or on their way home are counted back before
// WriteCollection, or they would be missing from the saved collection. ReturnToLibrary also
// rewrites the count texts, so the components must still exist at that point.
DeckEditor::~DeckEditor() {
    delete m_prompt;
    if (m_held != kNone) ReturnToLibrary(m_held);
    // Cards still flying home count as landed.
    for (const Flight& flight : m_flights) {
        if (flight.homeId != kNone) ReturnToLibrary(flight.homeId);
    }
    m_flights.clear();
    WriteCollection();
    // The bars were built with a pointer to this editor, so they go while its members are still
    // there.
    for (auto& bar : m_bars) bar.reset();
    m_children.DestroyComponents();
    m_cursor.reset();
    m_bands.reset();
    // The passes go back as they were: a pass another screen had switched off stays off.
    if (m_hideWorld) {
        for (size_t i = 0; i < std::size(kWorldPasses); ++i) qzRenderPass::Get(kWorldPasses[i])->m_enabled = m_passWasEnabled[i];
    }
}

qzAnimComponent* DeckEditor::AddPiece(const char* sequence, const qzVec3& at) {
    qzAnimComponent* piece = WidgetPieces::NewSprite(m_pass, kEditBank, sequence);
    piece->m_position = at;
    m_children.AddComponent(piece, true);
    return piece;
}

void DeckEditor::BuildDeckPieces() {
    BuildLibraryPieces();
    m_deckPanel = AddPiece("deck", kDeckPanelAt);
    for (int32_t k = 0; k < kDeckSlots; ++k) {
        qzVec3 at = DeckSlotPosition(k);
        at.z = kSlotFrameZ;
        m_slotFrames[k] = AddPiece("openSquare", at);
    }
}

// Shared by both modes; BuildDeckPieces adds the deck panel and slot frames on top.
void DeckEditor::BuildLibraryPieces() {
    m_libraryPanel = AddPiece("library", kLibraryPanelAt);
    m_scrollPieces[0] = AddPiece("scrollBarTop", qzVec3(kScrollX, kBase + kScrollTop, kScrollZ));
    m_scrollPieces[1] = AddPiece("scrollBarmiddle", qzVec3(kScrollX, kBase + (kScrollTop + kScrollBottom) * 0.5f, kScrollZ));
    // The bottom cap is the top one turned upside down.
    m_scrollPieces[2] = AddPiece("scrollBarTop", qzVec3(kScrollX, kBase + kScrollBottom, kScrollZ));
    m_scrollPieces[2]->m_scale.y = -1.0f;
    // Zero rows put the marker at its top position; PlaceLibrary moves it from then on. It sits
    // 0.1 nearer than the bar.
    m_scrollPieces[3] = AddPiece("scrollBarMarker", qzVec3(kScrollX, ScrollMarkerY(0.0f, 0), kScrollZ - 0.1f));
}

TiledRectAnim* DeckEditor::AddFrame(int32_t style, uint32_t columns, uint32_t rows, const qzVec3& at) {
    TiledRectAnim* frame = new TiledRectAnim(style, false);
    frame->SetRenderPass(m_pass);
    frame->Build(columns, rows);
    frame->SetVisible(true);
    frame->m_position = at;
    m_children.AddComponent(frame, true);
    return frame;
}

// A null key gives an empty text, for labels that are filled in later.
qzTextComponent* DeckEditor::AddText(const char* key, const qzVec3& at, uint32_t alignment) {
    qzTextComponent* text = WidgetPieces::NewText(m_pass, key ? m_strings.GetOrBlank(key) : "", kTextColour, alignment,
                                                  WidgetPieces::kFontSize, at);
    m_children.AddComponent(text, true);
    return text;
}

void DeckEditor::Play(int32_t sound) { SoundTables::Play(m_emitter, kSoundScene, sound); }

// Copies the session's collection into the editor and builds a count, a card and a badge for each
// library entry. In crown mode the deck ids are kept without sprites, and in deck mode the crown
// ids are, so WriteCollection can write both back whichever mode ran.
void DeckEditor::ReadCollection() {
    SessionManager* session = SessionManager::GetIfExists();
    if (!session) return;
    const CardCollection& cards = session->GetCardCollection();
    // Set once there is something to save. WriteCollection checks it, so an editor opened without
    // a session does not overwrite the stored collection with empty lists.
    m_collectionRead = true;
    // The session's count is capped to the size of m_library, and the crown lengths below are
    // clamped in the same way before they are used as loop limits.
    m_libraryCount = std::min(cards.m_libraryCount, kLibraryMax);
    for (int32_t i = 0; i < m_libraryCount; ++i) {
        m_library[i].id = cards.m_library[i].id;
        m_library[i].copies = cards.m_library[i].copies;
    }
    std::copy(std::begin(cards.m_deck), std::end(cards.m_deck), m_deck);
    for (int32_t r = 0; r < kCrownRows; ++r) {
        m_crownLengths[r] = std::clamp(cards.m_crownLengths[r], 0, kCrownColumns);
        // Cells past the row's length are set to kNone rather than keeping what the session holds
        // there.
        for (int32_t c = 0; c < kCrownColumns; ++c) m_crown[r][c] = c < m_crownLengths[r] ? cards.m_crown[r][c] : kNone;
    }
    for (int32_t i = 0; i < m_libraryCount; ++i) {
        m_library[i].count = AddText(nullptr, LibraryCellPosition(i, 0.0f) + kCountOffset, kEditorCentred);
        m_library[i].card = NewCard(m_library[i].id, LibraryCellPosition(i, 0.0f));
        m_library[i].badge = AddPiece("numBg1", LibraryCellPosition(i, 0.0f) + kCountOffset);
        // Comes after the badge is made, because it also picks the badge's look.
        RefreshCount(i);
    }
    if (IsCrownMode()) {
        for (int32_t r = 0; r < kCrownRows; ++r) {
            for (int32_t c = 0; c < m_crownLengths[r]; ++c) {
                if (m_crown[r][c] != kNone) m_crownCards[r][c] = NewCard(m_crown[r][c], CrownSlotPosition(r, c, m_crownLengths[r]));
            }
        }
        // Brings the session's ability levels in line with the crown just read.
        FollowCrown();
        return;
    }
    for (int32_t k = 0; k < kDeckSlots; ++k) {
        if (m_deck[k] != kNone) m_deckCards[k] = NewCard(m_deck[k], DeckSlotPosition(k));
    }
}

// Callers must accept null: the id still counts in the lists, there is just nothing to draw or
// fly.
CardGameCard* DeckEditor::NewCard(int32_t id, const qzVec3& at) {
    // An id the card data lacks keeps its place in the lists without a sprite.
    if (!CardDataManager::GetHeader() || !CardDataManager::FindCard(id)) return nullptr;
    CardGameCard* card = new CardGameCard(this, id);
    card->SetPosition(at);
    m_children.AddComponent(card, true);
    return card;
}

// Removes a card from the flights and the components before deleting it, since UpdateCards uses
// each flight's card without a null check. A caller that keeps its own pointer has to clear it.
void DeckEditor::DropCard(CardGameCard* card) {
    if (!card) return;
    m_flights.erase(std::remove_if(m_flights.begin(), m_flights.end(), [card](const Flight& f) { return f.card == card; }),
                    m_flights.end());
    m_children.RemoveComponent(card);
    delete card;
}

int32_t DeckEditor::FindEntry(int32_t id) const {
    for (int32_t i = 0; i < m_libraryCount; ++i) {
        if (m_library[i].id == id) return i;
    }
    return kNone;
}

// Sends a removed card back to its library cell. The copy is counted on landing, not here, which
// is why the id travels with the flight. With no sprite or no cell to fly to, the return is
// settled at once.
void DeckEditor::FlyHome(CardGameCard* card, int32_t id) {
    const int32_t entry = FindEntry(id);
    if (!card || entry == kNone) {
        DropCard(card);
        ReturnToLibrary(id);
        return;
    }
    // The target is fixed at take-off from the current scroll. On landing the entry is looked up
    // by id again, so a sort during the flight still raises the right count.
    Fly(card, LibraryCellPosition(entry, m_scroll, kFlightLayer), id);
}

// A homeId of kNone means the card stays where it lands; any other id makes UpdateCards delete the
// card and count the copy on arrival. A card without a sprite needs no flight, as its id is
// already in its slot.
void DeckEditor::Fly(CardGameCard* card, const qzVec3& to, int32_t homeId) {
    if (!card) return;
    // A card turned back mid-flight starts its new flight where it is.
    m_flights.erase(std::remove_if(m_flights.begin(), m_flights.end(), [card](const Flight& f) { return f.card == card; }),
                    m_flights.end());
    m_flights.push_back({card, card->GetPosition(), to, 0.0f, homeId});
}

int32_t DeckEditor::GetCardsFlyingHome() const {
    return int32_t(std::count_if(m_flights.begin(), m_flights.end(), [](const Flight& f) { return f.homeId != kNone; }));
}

// Moves each flight along and settles those that arrive. The easing starts fast and slows down:
// after 0.15 of the 0.3 seconds, p is 0.5 and the card has covered 0.5 * 1.5 = 0.75 of the way.
void DeckEditor::UpdateCards(float dt) {
    // The cards stay in their menu state: the editor glides them, face up, without the table's flip.
    for (size_t i = 0; i < m_flights.size();) {
        Flight& flight = m_flights[i];
        flight.time += dt;
        const float p = std::min(flight.time / kFlightSeconds, 1.0f);
        const float eased = p * (2.0f - p);
        flight.card->SetPosition(flight.from + (flight.to - flight.from) * eased);
        if (p < 1.0f) {
            ++i;
            continue;
        }
        // Copied because the erase below ends the life of the reference. The index is not advanced
        // after an erase: the next flight has moved into this place.
        const Flight landed = flight;
        // Erased before DropCard runs, since that searches the same list by card and would
        // otherwise shift it under this index.
        m_flights.erase(m_flights.begin() + std::ptrdiff_t(i));
        if (landed.homeId != kNone) {
            DropCard(landed.card);
            ReturnToLibrary(landed.homeId);
        }
    }
    if (m_heldCard) m_heldCard->SetPosition(m_cursor->GetShownPosition() + kHeldLift);
}

// Recomputes the ability levels from the whole crown rather than adding or subtracting one card,
// so it can be called after any change without drifting. It has to run after m_crown is updated.
void DeckEditor::FollowCrown() {
    SessionManager* session = SessionManager::GetIfExists();
    const CardDataHeader* data = CardDataManager::GetHeader();
    // Without the card data the cards' modifiers are unknown: the levels stay as they are.
    if (!m_collectionRead || !session || !data) return;
    int32_t levels[CardCollection::kAbilityCategories];
    CardCollection::SumCrown(data, m_crown, m_crownLengths, levels);
    session->SetCardAbilityLevels(levels);
}

// Saves what the lists hold at this moment. A held card or one flying home is in none of them, so
// the caller must return those first.
void DeckEditor::WriteCollection() {
    SessionManager* session = SessionManager::GetIfExists();
    if (!m_collectionRead || !session) return;
    CardCollection& cards = session->GetCardCollection();
    cards.m_libraryCount = m_libraryCount;
    for (int32_t i = 0; i < m_libraryCount; ++i) cards.m_library[i] = CardCollection::Entry{m_library[i].id, m_library[i].copies};
    std::copy(std::begin(m_deck), std::end(m_deck), cards.m_deck);
    for (int32_t r = 0; r < kCrownRows; ++r) {
        cards.m_crownLengths[r] = m_crownLengths[r];
        std::copy(std::begin(m_crown[r]), std::end(m_crown[r]), cards.m_crown[r]);
    }
    session->StoreCardCollection();
}

// Brings the number, its colour and the badge in line with the copies; call it after each change
// to them. Nine copies keep numBg1, ten switch to numBg2.
void DeckEditor::RefreshCount(int32_t entry) {
    const LibraryEntry& item = m_library[entry];
    if (!item.count) return;
    item.count->SetTextf("%d", item.copies);
    item.count->SetColour(item.copies == 0 ? kExhaustedColour : kTextColour);
    if (item.badge && item.badge->GetBank()) {
        const char* look = item.copies > kBadgeWideAbove ? "numBg2" : "numBg1";
        // Played just when the look differs, so a badge that already shows it is not started
        // again.
        if (!item.badge->IsSequence(look) && item.badge->HasSequence(look)) item.badge->Play(look);
    }
}

// Uses the target, not the eased scroll, so the answer is right while the list is still gliding.
// Adding a half before the cut to an integer rounds to the nearest row: a quotient of 1.9999 gives
// 2, not 1.
int32_t DeckEditor::TopRow() const { return int32_t(m_scrollTarget / kRowPixels + 0.5f); }

void DeckEditor::MoveLibraryCursor(int32_t entry) {
    m_libraryCursor = entry;
    // An empty library leaves the cursor at 0 with no entry behind it, so the count is tested
    // before the id is used.
    RefreshAbilityText(m_libraryCount > 0 ? m_library[entry].id : kShownEmpty);
    m_cursor->MoveTo(LibraryCellPosition(entry, m_scroll), false);
}

void DeckEditor::MoveDeckCursor(int32_t slot) {
    m_deckCursor = slot;
    // The removal help is red over an empty slot: there is nothing to take out.
    if (m_help && !m_replace && GetState() == kState_Deck) m_help->SetColour(m_deck[slot] == kNone ? kExhaustedColour : kTextColour);
    // The slot may be empty, in which case the panel explains the empty slot instead of a card.
    RefreshAbilityText(m_deck[slot] != kNone ? m_deck[slot] : kShownEmpty);
    m_cursor->MoveTo(DeckSlotPosition(slot, 2), false);
}

// Crosses to the right-hand grid at the same height on screen; the caller picks the column nearest
// the side it left by. With the cursor in row 4 and row 2 at the top, the shown row is 2.
void DeckEditor::ToDeck(int32_t column) {
    const int32_t row = std::clamp(m_libraryCursor / kColumns - TopRow(), 0, kVisibleRows - 1);
    Play(kSound_Move);
    if (IsCrownMode()) {
        // The crown menu's right-hand grid is the abilities': a shown row leads to every third category.
        m_abilityRow = row * 3;
        m_abilityColumn = column;
        Enter(kState_Abilities);
        return;
    }
    m_deckCursor = row * kColumns + column;
    Enter(kState_Deck);
}

// The reverse of ToDeck. The wanted cell may lie past the end of a short list, so it falls back to
// the last entry: index 8 with five entries becomes 4. An empty library leaves the cursor alone.
void DeckEditor::ToLibrary(int32_t column) {
    if (m_libraryCount > 0) {
        const int32_t row = TopRow() + m_deckCursor / kColumns;
        m_libraryCursor = std::min(row * kColumns + column, m_libraryCount - 1);
    }
    Play(kSound_Move);
    Enter(kState_Library);
}

// Adds one copy to the entry with this id. An id without an entry changes no count.
void DeckEditor::ReturnToLibrary(int32_t id) {
    const int32_t entry = FindEntry(id);
    if (entry == kNone) return;
    ++m_library[entry].copies;
    RefreshCount(entry);
}

// Acts on one input a frame, and the order of the tests decides which wins: directions first, then
// back, select and confirm.
void DeckEditor::UpdateLibrary() {
    if (m_libraryCount == 0) {
        // Nothing to rest on: confirm is refused and the sides lead to the deck.
        if (m_confirm) Play(kSound_Refused);
        else if (m_pressed[kLeft]) ToDeck(kColumns - 1);
        else if (m_pressed[kRight]) ToDeck(0);
        else if (m_back && IsCrownMode()) CloseLibrary();
        else if (m_back && m_leaveAllowed) Enter(kState_LeaveCheck);
        return;
    }
    const int32_t row = m_libraryCursor / kColumns, column = m_libraryCursor % kColumns;
    const int32_t lastRow = (m_libraryCount - 1) / kColumns;
    int32_t next = m_libraryCursor;
    if (m_pressed[kUp]) {
        if (row == 0) Play(kSound_Edge);
        else next -= kColumns;
    } else if (m_pressed[kDown]) {
        if (row == lastRow) Play(kSound_Edge);
        else next = std::min(next + kColumns, m_libraryCount - 1);
    } else if (m_pressed[kLeft]) {
        if (column == 0) return ToDeck(kColumns - 1);
        --next;
    } else if (m_pressed[kRight]) {
        // The last entry counts as the right edge too, even in the middle of a row.
        if (column == kColumns - 1 || m_libraryCursor == m_libraryCount - 1) return ToDeck(0);
        ++next;
    } else if (m_back) {
        if (IsCrownMode()) CloseLibrary();
        else if (m_leaveAllowed) Enter(kState_LeaveCheck);
        return;
    } else if (m_select && IsCrownMode()) {
        // Sorts by the category the label names now, then advances, so the label shows what the
        // next press will do.
        SortLibrary();
        m_sortCategory = (m_sortCategory + 1) % CrownAbilityTable::kCategories;
        ShowSortLabel();
        return;
    } else if (m_confirm) {
        LibraryEntry& entry = m_library[m_libraryCursor];
        if (entry.copies <= 0) {
            Play(kSound_Refused);
            return;
        }
        // Taken off before the card exists on the other side. From here the copy lives in a slot
        // or in the hand until it is sent home.
        --entry.copies;
        RefreshCount(m_libraryCursor);
        if (entry.copies == 0 && m_help) m_help->SetColour(kExhaustedColour);
        Play(kSound_Placed);
        const qzVec3 from = LibraryCellPosition(m_libraryCursor, m_scroll, kFlightLayer);
        CardGameCard* card = NewCard(entry.id, from);
        if (IsCrownMode()) {
            const int32_t length = m_crownLengths[m_crownRow];
            m_crown[m_crownRow][m_crownColumn] = entry.id;
            m_crownCards[m_crownRow][m_crownColumn] = card;
            FollowCrown();
            Fly(card, CrownSlotPosition(m_crownRow, m_crownColumn, length), kNone);
            Enter(kState_CloseLibrary);
            return;
        }
        // The first free slot in order is filled, wherever the deck cursor was. With no free slot
        // the card goes to the hand and the player picks one to replace.
        int32_t* slot = std::find(std::begin(m_deck), std::end(m_deck), kNone);
        if (slot != std::end(m_deck)) {
            const int32_t k = int32_t(slot - m_deck);
            *slot = entry.id;
            m_deckCards[k] = card;
            Fly(card, DeckSlotPosition(k), kNone);
        } else {
            m_held = entry.id;
            m_heldCard = card;
            Enter(kState_Replace);
        }
        return;
    }
    // An edge leaves next unchanged, so the edge sound is not followed by the move sound.
    if (next != m_libraryCursor) {
        Play(kSound_Move);
        MoveLibraryCursor(next);
    }
}

// Serves two tasks. Normally confirm takes a card out and the sides lead back to the library.
// While m_replace is set a card is in the hand: confirm swaps it in, the sides stop at the edge
// and back returns it to the library.
void DeckEditor::UpdateDeck() {
    const int32_t row = m_deckCursor / kColumns, column = m_deckCursor % kColumns;
    int32_t next = m_deckCursor;
    if (m_pressed[kUp] || m_pressed[kDown]) {
        const bool up = m_pressed[kUp];
        if ((up && row == 0) || (!up && row == kDeckSlots / kColumns - 1)) Play(kSound_Edge);
        else next += up ? -kColumns : kColumns;
    } else if (m_pressed[kLeft] || m_pressed[kRight]) {
        const bool left = m_pressed[kLeft];
        if ((left && column == 0) || (!left && column == kColumns - 1)) {
            if (m_replace) Play(kSound_Edge);
            else ToLibrary(left ? kColumns - 1 : 0);
            return;
        }
        next += left ? -1 : 1;
    } else if (m_confirm) {
        // A reference into m_deck, so the assignments below change the slot itself.
        int32_t& card = m_deck[m_deckCursor];
        if (!m_replace && card == kNone) {
            Play(kSound_Refused);
            return;
        }
        if (card != kNone) FlyHome(m_deckCards[m_deckCursor], card);
        // The flight has taken over the sprite and deletes it on landing, so the slot must not
        // keep the pointer.
        m_deckCards[m_deckCursor] = nullptr;
        card = kNone;
        Play(kSound_Placed);
        if (m_replace) {
            card = m_held;
            m_deckCards[m_deckCursor] = m_heldCard;
            Fly(m_heldCard, DeckSlotPosition(m_deckCursor), kNone);
            // Cleared once the slot holds the card; otherwise the destructor would count the same
            // copy back as well.
            m_held = kNone;
            m_heldCard = nullptr;
            Enter(kState_Library);
        } else {
            // Moving to the same slot refreshes the panel and the help colour now that it is
            // empty.
            MoveDeckCursor(m_deckCursor);
        }
        return;
    } else if (m_back && m_leaveAllowed) {
        if (!m_replace) return Enter(kState_LeaveCheck);
        // The old deck card was never touched, so cancelling has just the held one to send back.
        FlyHome(m_heldCard, m_held);
        m_held = kNone;
        m_heldCard = nullptr;
        Play(kSound_Back);
        Enter(kState_Library);
        return;
    }
    if (next != m_deckCursor) {
        Play(kSound_Move);
        MoveDeckCursor(next);
    }
}

// Moves the window no further than needed to contain the cursor's row. With three rows showing
// from row 2, a cursor in row 5 sets the top to row 3. The ease then closes a quarter of the gap
// each frame: towards 50 from 0 it goes to 12.5, then 21.875.
void DeckEditor::UpdateScroll() {
    const int32_t row = m_libraryCursor / kColumns, top = TopRow();
    if (row < top) m_scrollTarget = float(row) * kRowPixels;
    else if (row >= top + kVisibleRows) m_scrollTarget = float(row - (kVisibleRows - 1)) * kRowPixels;
    m_scroll += (m_scrollTarget - m_scroll) * kScrollEase;
    PlaceLibrary();
}

// Puts the count, card and badge of each entry in the cell for its index, so it must run after the
// scroll or the order changes. It is also what hides the cells when ShowLibrary clears
// m_libraryShown.
void DeckEditor::PlaceLibrary() {
    const float shownTop = m_scroll / kRowPixels;
    if (m_scrollPieces[3]) m_scrollPieces[3]->m_position.y = ScrollMarkerY(m_scroll, (m_libraryCount + kColumns - 1) / kColumns);
    for (int32_t i = 0; i < m_libraryCount; ++i) {
        LibraryEntry& entry = m_library[i];
        // Only the three rows in the window show; a row half scrolled out is gone.
        const float row = float(i / kColumns) - shownTop;
        const bool shown = m_libraryShown && row > -0.5f && row < float(kVisibleRows) - 0.5f;
        if (entry.count) {
            entry.count->m_position = LibraryCellPosition(i, m_scroll) + kCountOffset;
            entry.count->SetVisible(shown);
        }
        if (entry.card) {
            entry.card->SetPosition(LibraryCellPosition(i, m_scroll));
            entry.card->SetVisible(shown);
        }
        if (entry.badge) {
            entry.badge->m_position = LibraryCellPosition(i, m_scroll) + kCountOffset + qzVec3(0.0f, 0.0f, kBadgeLift);
            entry.badge->SetVisible(shown);
        }
    }
}

// Turns a text hash from the card data into a string and never returns null: a zero hash, an
// unbound table or a missing row gives an empty text.
const char* DeckEditor::CardText(uint32_t hash) const {
    const qzStringTable* table = m_strings.GetTable();
    const int32_t row = table && hash != 0 ? table->FindRowByHash(hash) : -1;
    const char* text = row >= 0 ? m_strings.GetRow(row) : nullptr;
    return text ? text : "";
}

// Fills the info panel and its preview card. kShownEmpty gives the texts for an empty place; a
// negative id or one the card data lacks blanks both lines. The old preview is dropped first, so
// at most one exists.
void DeckEditor::RefreshAbilityText(int32_t id) {
    m_shownId = id;
    DropCard(m_preview);
    m_preview = nullptr;
    // Title and description are created together, so one test covers both.
    if (!m_infoTitle) return;
    if (id == kShownEmpty) {
        m_infoTitle->SetText(m_strings.GetOrBlank("deck_empty_title"));
        m_infoDescription->SetText(m_strings.GetOrBlank("deck_empty"));
        return;
    }
    const CardRecord* card = id >= 0 && CardDataManager::GetHeader() ? CardDataManager::FindCard(id) : nullptr;
    if (!card) {
        m_infoTitle->SetText("");
        m_infoDescription->SetText("");
        return;
    }
    m_preview = NewCard(id, kPreviewAt);
    m_infoTitle->SetText(CardText(card->m_nameHash));
    if (!IsCrownMode()) {
        m_infoDescription->SetText(CardText(card->m_descriptionHash));
        return;
    }
    // The crown shows what the card does: one line per category it changes.
    std::string lines;
    for (int32_t c = 0; c < CrownAbilityTable::kCategories; ++c) {
        const int32_t v = card->m_abilities[c];
        if (v == 0) continue;
        // The sign is carried by the choice of text and colour, and the number is passed without
        // it. A value of -2 in category 0 uses the minus text, kLossColour, 2 and the name under
        // crownmenu_ability_1.
        const char* key = v > 0 ? "crownmenu_ability_add" : "crownmenu_ability_minus";
        char line[qzTextComponent::kFormatBufferSize];
        qzLocalizedFormat::Format(line, sizeof(line), m_strings.GetOrBlank(key), key,
                                  {v > 0 ? kGainColour : kLossColour, std::abs(v), CategoryName(c)});
        if (!lines.empty()) lines += "\n";
        lines += line;
    }
    m_infoDescription->SetText(lines.c_str());
}

// Grid columns count from 0 while the table is asked from 1, hence the added one. If the table has
// no entry, the panel keeps its last text.
void DeckEditor::RefreshAbilityInfo(int32_t row, int32_t column) {
    const CrownAbilityTable::Entry* entry = CrownAbilityTable::Find(row, column + 1);
    if (!entry || !m_infoTitle) return;
    m_infoTitle->SetText(m_strings.GetOrBlank(CrownAbilityTable::TitleKey(*entry).c_str()));
    m_infoDescription->SetText(m_strings.GetOrBlank(CrownAbilityTable::DescriptionKey(*entry).c_str()));
}

void DeckEditor::MoveAbilityCursor() {
    m_cursor->MoveTo(AbilityPosition(m_abilityColumn, m_abilityRow), false);
    RefreshAbilityInfo(m_abilityRow, m_abilityColumn);
}

// The one way to change state. It may call itself, as kState_LeaveCheck does when it passes
// straight on to kState_Leave; that works because m_state is set before the switch.
void DeckEditor::Enter(int32_t state) {
    // Set before Exit runs, which needs to know where the editor is going.
    m_entering = state;
    if (m_state >= 0) Exit(m_state);
    // Remembers where to return to. The abilities and the two leaving states are not recorded, so
    // coming back from them leads to the grid the player was in.
    if (state != kState_Abilities && state != kState_LeaveCheck && state != kState_Leave) m_previousState = state;
    m_state = state;
    m_timer = 0.0f;
    // Every state starts from the plain cursor with no box.
    m_cursor->SetCornerStyle(false);
    m_cursor->m_width = m_cursor->m_height = 0.0f;
    switch (state) {
    case kState_Library:
        // The inner max keeps the upper bound from becoming -1 in an empty library, which
        // std::clamp does not allow.
        m_libraryCursor = std::clamp(m_libraryCursor, 0, std::max(m_libraryCount - 1, 0));
        m_cursor->m_scale = kEditorCursorScale;
        if (m_help) {
            m_help->SetText(m_strings.GetOrBlank(IsCrownMode() ? "crownmenu_replace_lib" : "deck_select"));
            m_help->SetColour(kTextColour);
        }
        if (IsCrownMode()) {
            m_libraryHeader->SetText(m_strings.GetOrBlank("deck_library"));
            // Comes with this state rather than kState_OpenLibrary, so the list appears once the
            // opening frame has finished.
            ShowLibrary(true);
            ShowSortLabel();
        }
        MoveLibraryCursor(m_libraryCursor);
        break;
    case kState_OpenLibrary:
        RefreshAbilityText(kShownBlank);
        m_openFrame = AddFrame(kPanelFrameStyle, kOpenFrameColumns, kOpenFrameRows, kOpenFrameAt);
        m_openFrame->Open();
        break;
    case kState_CloseLibrary:
        ShowLibrary(false);
        if (m_sortLabel) m_sortLabel->SetVisible(false);
        m_cursor->m_scale = kEditorCursorScale;
        m_cursor->MoveTo(CrownSlotPosition(m_crownRow, m_crownColumn, m_crownLengths[m_crownRow]), false);
        break;
    case kState_Replace:
        m_replace = true;
        break;
    case kState_Deck:
        m_cursor->m_scale = kDeckCursorScale;
        if (m_help) {
            m_help->SetText(m_strings.GetOrBlank(m_replace ? "deck_replace" : "deck_remove"));
            // Set before MoveDeckCursor, which turns it red again when the slot is empty.
            m_help->SetColour(kTextColour);
        }
        MoveDeckCursor(m_deckCursor);
        break;
    case kState_CrownSlots:
        if (m_help) {
            m_help->SetText(m_strings.GetOrBlank("crownmenu_replace"));
            m_help->SetColour(kTextColour);
            m_help->SetVisible(true);
        }
        m_libraryHeader->SetText(m_strings.GetOrBlank("crownmenu_crown"));
        if (m_sortLabel) m_sortLabel->SetVisible(false);
        ShowLibrary(false);
        m_cursor->m_scale = kEditorCursorScale;
        // The row may be shorter than the one the column came from; a row without slots gives
        // column 0.
        m_crownColumn = std::clamp(m_crownColumn, 0, std::max(m_crownLengths[m_crownRow] - 1, 0));
        MoveCrownCursor();
        break;
    case kState_Abilities:
        if (m_help) m_help->SetVisible(false);
        if (m_sortLabel) m_sortLabel->SetVisible(false);
        m_cursor->SetCornerStyle(true);
        m_cursor->m_scale = kEditorCursorScale;
        m_cursor->m_width = kIconBoxWidth;
        m_cursor->m_height = kIconBoxHeight;
        RefreshAbilityText(kShownBlank);
        MoveAbilityCursor();
        break;
    case kState_LeaveCheck:
        // The crown menu leaves without the deck's test: its grid is never filled.
        if (IsCrownMode() || std::count(std::begin(m_deck), std::end(m_deck), kNone) == 0) {
            Enter(kState_Leave);
            return;
        }
        m_prompt = new MessagePrompt(m_pass, kPromptAt.x, kPromptAt.y, kPromptAt.z, kDeckFailMessage);
        break;
    case kState_Leave:
        Play(kSound_Back);
        if (IsCrownMode()) {
            RefreshAbilityText(kShownBlank);
        } else {
            // The deck is done at once, whereas the crown menu waits kCrownLeaveSeconds in Update.
            m_done = true;
        }
        break;
    default:
        break;
    }
}

void DeckEditor::Exit(int32_t state) {
    // The cursor stays on the crown slot while the library closes over it.
    const bool closing = state == kState_Library && m_entering == kState_CloseLibrary;
    if (!closing && (state == kState_CrownSlots || state == kState_Library || state == kState_Deck)) {
        // Parks the cursor far below; the states that show it move it back in Enter.
        m_cursor->SetPosition(qzVec3(0.0f, -50.0f, 0.0f));
    }
    if (state == kState_Deck) {
        // Replacing ends with the deck state whichever way it is left, so the next visit starts as
        // a plain one.
        m_replace = false;
        if (m_backHint) m_backHint->SetText(m_strings.GetOrBlank("deck_back"));
    }
    if (state == kState_OpenLibrary && m_openFrame) {
        // Taken out of the components before it is deleted, so the list keeps no dead pointer.
        m_children.RemoveComponent(m_openFrame);
        delete m_openFrame;
        m_openFrame = nullptr;
    }
    if (state == kState_LeaveCheck) {
        delete m_prompt;
        m_prompt = nullptr;
    }
    if (state == kState_Abilities) {
        if (m_help) m_help->SetVisible(true);
        // m_previousState still names the state before the abilities, because Enter updates it
        // after Exit.
        if (m_sortLabel && m_previousState == kState_Library) m_sortLabel->SetVisible(true);
    }
}

// Gathers the frame's input into flags for the state methods. Either action of a direction counts
// as held, and m_repeat turns the hold into presses. Without a controller the flags come out false
// and the repeats are still told that nothing is held.
void DeckEditor::ReadInput(float dt) {
    qzInput* input = qzInput::GetIfExists();
    const qzController* pad = input ? input->GetController(0) : nullptr;
    for (int32_t d = 0; d < kDirections; ++d) {
        const bool held = pad && (pad->GetActionHeldByName(kEditorActions[d][0]) != 0.0f ||
                                  pad->GetActionHeldByName(kEditorActions[d][1]) != 0.0f);
        m_pressed[d] = m_repeat[d].Update(held, dt);
    }
    m_confirm = pad && ConfirmButtons::IsConfirmPressed(pad, false);
    m_back = pad && ConfirmButtons::IsBackPressed(pad);
    m_select = pad && pad->GetActionValueByName("select") != 0.0f;
}

void DeckEditor::CloseLibrary() {
    Play(kSound_Back);
    Enter(kState_CloseLibrary);
}

void DeckEditor::MoveCrownCursor() {
    // The length is tested first, so a row without slots shows as empty instead of reading a cell
    // outside it.
    const int32_t id = m_crownColumn < m_crownLengths[m_crownRow] ? m_crown[m_crownRow][m_crownColumn] : kNone;
    RefreshAbilityText(id != kNone ? id : kShownEmpty);
    m_cursor->MoveTo(CrownSlotPosition(m_crownRow, m_crownColumn, m_crownLengths[m_crownRow]), false);
}

void DeckEditor::UpdateCrownSlots() {
    const int32_t length = m_crownLengths[m_crownRow];
    // Confirm empties the slot before the library opens, so the ability levels fall at once and
    // backing out leaves the slot empty.
    if (m_confirm) {
        // A row without slots has nothing to change.
        if (length == 0) return Play(kSound_Refused);
        int32_t& card = m_crown[m_crownRow][m_crownColumn];
        if (card != kNone) FlyHome(m_crownCards[m_crownRow][m_crownColumn], card);
        m_crownCards[m_crownRow][m_crownColumn] = nullptr;
        card = kNone;
        FollowCrown();
        m_libraryCursor = 0;
        Enter(kState_OpenLibrary);
    } else if (m_pressed[kUp] || m_pressed[kDown]) {
        // The crown has two rows, so up and down both go to the other one: 1 - 0 = 1 and 1 - 1 =
        // 0.
        m_crownRow = 1 - m_crownRow;
        m_crownColumn = std::clamp(m_crownColumn, 0, std::max(m_crownLengths[m_crownRow] - 1, 0));
        Play(kSound_Move);
        MoveCrownCursor();
    } else if (m_pressed[kLeft] || m_pressed[kRight]) {
        const int32_t column = m_crownColumn + (m_pressed[kLeft] ? -1 : 1);
        Play(kSound_Move);
        // Stepping off either end leads to the abilities. In a row of length 0 both directions do
        // so.
        if (column < 0 || column >= length) {
            m_abilityRow = m_crownRow * 3;
            m_abilityColumn = m_pressed[kLeft] ? 3 : 0;
            Enter(kState_Abilities);
            return;
        }
        m_crownColumn = column;
        MoveCrownCursor();
    } else if (m_back && m_leaveAllowed) {
        Enter(kState_LeaveCheck);
    }
}

void DeckEditor::UpdateAbilities() {
    const int32_t rows = CrownAbilityTable::kCategories, columns = CrownAbilityTable::kShownLevels;
    if (m_back) {
        m_crownRow = m_crownColumn = 0;
        PlaceLibraryCursorBeside(kColumns - 1);
        Play(kSound_Back);
        Enter(m_previousState);
        return;
    }
    if (m_pressed[kUp] || m_pressed[kDown]) {
        // Wraps at both ends. Going up adds one less than the row count, so the sum never turns
        // negative: from row 0 of n rows it gives n - 1.
        m_abilityRow = (m_abilityRow + (m_pressed[kUp] ? rows - 1 : 1)) % rows;
    } else if (m_pressed[kLeft] || m_pressed[kRight]) {
        const int32_t column = m_abilityColumn + (m_pressed[kLeft] ? -1 : 1);
        if (column < 0 || column >= columns) {
            const bool left = column < 0;
            // Ability rows 0 to 3 lead to crown row 0, rows 4 to 7 to crown row 1. An eighth row
            // index would point past the crown's two rows.
            m_crownRow = m_abilityRow / 4;
            m_crownColumn = left ? std::max(m_crownLengths[m_crownRow] - 1, 0) : 0;
            PlaceLibraryCursorBeside(left ? kColumns - 1 : 0);
            Play(kSound_Move);
            // Leads back to the crown slots or the library, whichever opened the abilities, which
            // is why a library cursor is chosen here too.
            Enter(m_previousState);
            return;
        }
        m_abilityColumn = column;
    } else {
        return;
    }
    Play(kSound_Move);
    MoveAbilityCursor();
}

// The reverse of the step in ToDeck: ability rows 0 to 2 lead to the top shown row, 3 to 5 to the
// next. The result is held to the last entry.
void DeckEditor::PlaceLibraryCursorBeside(int32_t column) {
    if (m_libraryCount == 0) return;
    const int32_t row = TopRow() + m_abilityRow / 3;
    m_libraryCursor = std::min(row * kColumns + column, m_libraryCount - 1);
}

// Swaps between the library and the crown, which share the same part of the screen. The library's
// cells are not touched here; they follow m_libraryShown the next time PlaceLibrary runs.
void DeckEditor::ShowLibrary(bool shown) {
    m_libraryShown = shown;
    if (m_libraryPanel) m_libraryPanel->SetVisible(shown);
    for (qzAnimComponent* piece : m_scrollPieces) {
        if (piece) piece->SetVisible(shown);
    }
    for (qzAnimComponent* piece : m_scepterPieces) {
        if (piece) piece->SetVisible(shown);
    }
    if (m_crownPiece) m_crownPiece->SetVisible(!shown);
    for (auto& row : m_crownCards) {
        for (CardGameCard* card : row) {
            if (card) card->SetVisible(!shown);
        }
    }
}

const char* DeckEditor::CategoryName(int32_t category) const {
    // The string keys count from 1, so category 0 reads crownmenu_ability_1.
    const std::string key = "crownmenu_ability_" + std::to_string(category + 1);
    return m_strings.GetOrBlank(key.c_str());
}

void DeckEditor::ShowSortLabel() {
    if (!m_sortLabel) return;
    char text[qzTextComponent::kFormatBufferSize];
    const char* key = "crownmenu_select_sort";
    qzLocalizedFormat::Format(text, sizeof(text), m_strings.GetOrBlank(key), key, {CategoryName(m_sortCategory)});
    m_sortLabel->SetText(text);
    m_sortLabel->SetVisible(true);
}

// Orders by the chosen category, highest first, and breaks ties by the sum of the others. Sorting
// on category 0, a card with 2 and -1 gets keys 2 and -1, one with 2 and 0 gets 2 and 0 and comes
// first. A card without data has 0 for both keys.
void DeckEditor::SortLibrary() {
    struct Keyed {
        int32_t key, key2;
        LibraryEntry entry;
    };
    std::vector<Keyed> keyed;
    for (int32_t i = 0; i < m_libraryCount; ++i) {
        const CardRecord* card = CardDataManager::GetHeader() ? CardDataManager::FindCard(m_library[i].id) : nullptr;
        int32_t key = 0, key2 = 0;
        for (int32_t c = 0; card && c < CrownAbilityTable::kCategories; ++c) {
            (c == m_sortCategory ? key : key2) += card->m_abilities[c];
        }
        keyed.push_back({key, key2, m_library[i]});
    }
    // Stable, so equal cards keep the order the player saw.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key > b.key : a.key2 > b.key2;
    });
    // Each entry moves whole, with its copies, count, card and badge, so they stay together.
    for (int32_t i = 0; i < m_libraryCount; ++i) m_library[i] = keyed[size_t(i)].entry;
    // The sprites follow their entries to their new cells.
    PlaceLibrary();
    // The cursor keeps its index, where a different card may lie now, so the panel is refreshed.
    MoveLibraryCursor(m_libraryCursor);
}

void DeckEditor::DrawBands(float dt) {
    // The band first: the lines cross it.
    qzBox box;
    box.Set(qzVec3(0.0f, kBase + kBandY, 0.0f), kBandHalfWidth, kBandHalfHeight, 0.0f);
    m_bands->DrawBox(box, kBandColour, true);
    for (float y : {kLineLow, kLineHigh}) {
        box.Set(qzVec3(0.0f, kBase + y, 0.0f), kBandHalfWidth, kLineHalfHeight, 0.0f);
        m_bands->DrawBox(box, kLineColour, true);
    }
    m_bands->Update(dt);
}

// Input comes first, then the state, so a press acts in the same frame. The state, scroll and card
// steps may add, move or delete components and therefore run before the walk over m_children.
void DeckEditor::Update(float dt) {
    m_emitter.Update(dt);
    ReadInput(dt);
    m_timer += dt;
    switch (m_state) {
    case kState_Library: UpdateLibrary(); break;
    case kState_Replace:
        // Starts the choice in the first column, level with the library row the card came from.
        // This state lasts until the next update.
        m_deckCursor = std::clamp(m_libraryCursor / kColumns - TopRow(), 0, kVisibleRows - 1) * kColumns;
        Enter(kState_Deck);
        break;
    case kState_Deck: UpdateDeck(); break;
    case kState_LeaveCheck:
        if (m_prompt) m_prompt->Update(dt);
        // Enter runs Exit for this state, which deletes the prompt.
        if (!m_prompt || m_prompt->IsFinished()) Enter(m_previousState);
        break;
    case kState_CrownSlots: UpdateCrownSlots(); break;
    case kState_Abilities: UpdateAbilities(); break;
    case kState_OpenLibrary:
        // Waits for both the minimum time and the frame's animation, whichever ends later.
        if (m_timer >= kOpenLibrarySeconds && !(m_openFrame && m_openFrame->IsAnimating())) Enter(kState_Library);
        break;
    case kState_CloseLibrary:
        if (m_timer >= kCloseLibrarySeconds) Enter(kState_CrownSlots);
        break;
    case kState_Leave:
        if (m_timer >= kCrownLeaveSeconds) m_done = true;
        break;
    default: break;
    }
    UpdateScroll();
    UpdateCards(dt);
    DrawBands(dt);
    m_cursor->Advance(dt);
    m_cursor->Update(dt);
    m_children.UpdateComponents(dt);
    for (auto& bar : m_bars) {
        if (bar) bar->Update(dt);
    }
}
