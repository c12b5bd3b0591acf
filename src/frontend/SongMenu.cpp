/*
 * Runs a paged grid of song scrolls through a state machine: opening animates the windows,
 * browsing builds the grid, and closing or describing tears the widgets down again. The menu
 * manager reports moves and presses through the callbacks, which turn an item key into a slot, and
 * slot plus page into a 0-based song. The active save record decides which songs are there and
 * takes a bit when one is chosen. Page, selected key and previous slot are shared between these
 * steps, so a rebuild has to set the previous slot before it selects an item.
 */
#include "frontend/SongMenu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/ScreenSprite.h"
#include "hud/ArrowWidget.h"
#include "hud/RelicUpgradeShop.h"
#include "hud/TiledRectAnim.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzHashString.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzSoundManager.h"
#include "qzTextComponent.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "stage/tqWorld.h"
#include "towns/SongScroll.h"

namespace {
// Bit numbers outside 0 to 63 count as unset, which keeps the shift defined for the 64-bit mask.
bool HasBit(uint64_t mask, int32_t bit) { return bit >= 0 && bit < 64 && (mask >> bit) & 1u; }
}  // namespace

// The armoured hero's song m is simply bit m. The alchemist's depends on how many scrolls were
// handed in: with 10 of them, song 7 (threshold 10) is there and song 8 (threshold 16) is not.
bool SongMenu::HasSong(const SaveSlotRecord& record, bool alchemist, int32_t m) {
    if (!alchemist) return HasBit(record.uSongScrollsTurnedIn, m);
    if (m < 1 || m > kAlchemistSongCount) return false;
    return SongScroll::CountPlayed(record) >= kAlchemistSongThresholds[m - 1];
}

// For the alchemist this counts the thresholds already reached, so it agrees with HasSong: 10
// scrolls handed in reach 0, 0, 0, 0, 3, 6 and 10, which makes 7 songs.
uint32_t SongMenu::CountAvailable(const SaveSlotRecord& record, bool alchemist) {
    if (!alchemist) return SongScroll::CountCollected(record);
    const uint32_t turnedIn = SongScroll::CountPlayed(record);
    uint32_t count = 0;
    for (uint32_t threshold : kAlchemistSongThresholds) count += threshold <= turnedIn;
    return count;
}

// An alchemist with 7 songs gets "07/15"; the buffer needs 6 bytes for that with the terminator.
void SongMenu::FormatCounter(const SaveSlotRecord& record, bool alchemist, char* out, size_t size) {
    const int32_t total = alchemist ? kAlchemistSongCount : kSongCount;
    snprintf(out, size, "%02i/%02i", int32_t(CountAvailable(record, alchemist)), total);
}

// Left and right links stay in their row and wrap, and with four columns the first and last are no
// neighbours, so a step between them can only be a wrap. From slot 3 to slot 0, or 7 to 4, goes a
// page forward; 0 to 3 goes back. Moves up and down keep the column and leave the page alone.
int32_t SongMenu::TurnPage(int32_t page, int32_t pageCount, int32_t previousSlot, int32_t slot) {
    const int32_t last = kColumns - 1;
    if (previousSlot % kColumns == last && slot % kColumns == 0) return page + 1 < pageCount ? page + 1 : 0;
    if (slot % kColumns == last && previousSlot % kColumns == 0) return page > 0 ? page - 1 : pageCount - 1;
    return page;
}

// Here n is 0-based while the masks are 1-based, hence n + 1. The armoured hero is tested against
// the collected mask, not the turned-in mask that HasSong reads, so the two can give different
// answers for one song.
bool SongMenu::IsNewSong(const SaveSlotRecord& record, bool alchemist, int32_t n) {
    const bool have = alchemist ? HasSong(record, true, n + 1) : HasBit(record.uSongScrollsCollected, n + 1);
    return have && !HasBit(record.uSongScrollsPlayed, n + 1);
}

// A timer of 0.25 gives 15 and is on, 0.75 gives 45 and is off, 1.2 gives 72, wraps to 12 and is
// on again.
bool SongMenu::IsBlinkOn(float blinkTimer) { return int32_t(blinkTimer * 60.0f) % 60 < 30; }

// ---- the menu ----

namespace {
constexpr uint32_t kSongMenuWhite = 0xFFFFFFFFu;
constexpr uint32_t kAlignTexts = 81, kAlignCounter = 80, kAlignName = 84, kAlignLabel = 84;
constexpr float kTextWidth = 15.0f, kLineSpacing = 0.2f, kDescriptionDrop = 0.8f;
// The order matters: the first three windows are opened and closed with an animation, while the
// fourth is merely hidden and shown.
constexpr const char* kWindowNames[SongMenu::kWindows] = {"window1", "window2", "window3", "window4"};
// The shared song-name text the bard's dialogue names a song with.
char s_songName[256] = {};

qzRenderPass* SpritePass() { return qzRenderPass::Get(qzMenuManager::kDefaultPass); }
qzRenderPass* TextPass() { return qzRenderPass::Get(qzMenuManager::kDefaultPass); }

// Without a render device the default vector is used, so layout code can add the offset without a
// check.
qzVec3 Border() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device ? device->GetBorderOffset() : qzVec3();
}

// Returned by reference, so the bits set in OnAccept and OnExtraButton land in the active record
// itself.
SaveSlotRecord& Record() { return SaveManager::Get()->GetActiveRecord(); }

bool AlchemistSave() { return Record().uPlayerType == 1; }

qzAnimComponent* NewIcon(const char* bank, const char* sequence, const qzVec3& at) {
    return NewScreenSprite(SpritePass(), bank, sequence, at);
}

// When the font is not in the data, Setup is skipped but a component is still returned, so callers
// need no null check. The caller has to hand the result to AddComponent.
qzTextComponent* NewText(const char* font, uint32_t alignment, bool upperCase, bool ignoreAlternates, float width,
                         int32_t lines, const qzVec3& at) {
    qzTextComponent* text = new qzTextComponent();
    qzTextBox box;
    box.type = 1;
    box.width = width;
    if (qzFileReader::IsInData(font)) {
        text->Setup(TextPass(), font, " ", kSongMenuWhite, alignment, qzVec3(1.0f, 1.0f, 1.0f), 0, lines, upperCase,
                    ignoreAlternates, box);
    }
    text->m_position = at;
    text->SetVisible(true);
    return text;
}

// Whole UTF-8 characters of text that fit in room bytes.
size_t FittingBytes(const char* text, size_t room) {
    // The byte at the cut is the first one dropped. If it is a UTF-8 continuation byte (10xxxxxx),
    // the cut would split a character, so it moves back to that character's lead byte. With the
    // bytes 61 C3 A9 and room for 2, byte 2 is A9, so the length falls to 1 and the whole two-byte
    // character goes.
    size_t length = strlen(text);
    if (length <= room) return length;
    length = room;
    while (length > 0 && (uint8_t(text[length]) & 0xC0) == 0x80) --length;
    return length;
}
}  // namespace

void SongMenu::FitHeroName(const char* name, bool kanji, char* out, size_t size) {
    if (size == 0) return;
    // Terminating first leaves a valid empty string behind even when the name is null.
    out[0] = '\0';
    if (!name) return;
    std::string broken = name;
    // The break goes in before the text is measured, so its byte counts against the buffer like
    // the others. A name without the title word stays on one line.
    if (kanji) {
        const size_t at = broken.find(kKanjiTitleWord);
        if (at != std::string::npos) broken.insert(at, "\n");
    }
    // One byte is held back for the terminator written below.
    const size_t length = FittingBytes(broken.c_str(), size - 1);
    memcpy(out, broken.c_str(), length);
    out[length] = '\0';
}

SongMenu::SongMenu() {
    // These two are members of the menu, so they are added with false, where widgets made with new
    // are added with true.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_emitter, false);
    m_labels.Bind(kStrings);
    // Open refuses to start while a request is pending, so the first request is put through the
    // machine here with a zero step.
    m_stateMachine.RequestState(kState_Closed);
    m_stateMachine.Update(0.0f);
    if (AlchemistSave()) UseAlchemistSongs();
}

// Teardown has to come before ClearWindows: it unlinks the window items and deletes the menu,
// after which the items and frames are cleared separately. The state machine is a member and is
// taken out before the remaining components are destroyed.
SongMenu::~SongMenu() {
    RelicUpgradeShop::ReleaseModalSlot(this, true);
    Teardown();
    RelicUpgradeShop::ClearWindows(m_windowItems, m_windowFrames);
    m_emitter.StopAll();
    RemoveComponent(&m_stateMachine);
    DestroyComponents();
}

// Table, key formats, song count and palettes change together, because OnAccept checks an index
// against m_songCount and then reads m_songTable with it. For any other save just the counts are
// worked out again. 46 songs give 46 / 8 + 1 = 6 pages, 15 songs give 2.
void SongMenu::UseAlchemistSongs() {
    if (AlchemistSave()) {
        m_alchemist = true;
        m_songTable = kAlchemistSongMusic;
        m_nameFormat = "songscroll_pl_%i_name";
        m_descFormat = "songscroll_pl_%i_desc";
        m_songCount = kAlchemistSongCount;
        m_normalPalette = kPalette_AlchemistNormal;
        m_flashPalette = kPalette_AlchemistFlash;
    }
    m_shownCount = m_songCount;
    m_pageCount = PageCount(m_songCount);
}

void SongMenu::Open() {
    // The pending test stops a second call from asking again before the machine has taken up the
    // first request.
    if (GetState() != kState_Closed || m_stateMachine.m_requestPending) return;
    if (tqWorld* world = tqWorld::TryGet()) world->RequestTransition(kModalKind, this);
    Request(kState_Opening);
}

const char* SongMenu::GetSongName(uint8_t number) {
    // The language is selected before the lookup, so the name comes from the table of the current
    // language.
    m_labels.SelectLanguage();
    char key[64];
    snprintf(key, sizeof(key), "songscroll_%i_name", int32_t(number));
    const char* name = BodySwap::ApplyTextSwaps(m_labels.Get(key));
    // A missing name becomes an empty string. The buffer is shared by the whole program, so a
    // later call overwrites what an earlier one returned.
    snprintf(s_songName, sizeof(s_songName), "%s", name ? name : "");
    // The dialogue's lines name the song through their "%s".
    DialogueManager::Get().SetInsertText(s_songName);
    return s_songName;
}

void SongMenu::Update(float dt) {
    UpdateComponents(dt);
    // Entering the closing state deletes the menu, but the window items outlive it to play their
    // closing animation, so they are updated by hand here.
    if (GetState() == kState_Closing && !m_menu) RelicUpgradeShop::UpdateWindowItems(m_windowItems, kWindows, dt);
}

// ---- states ----

void SongMenu::OnStateEnter() {
    const int32_t from = m_stateMachine.GetPreviousState();
    switch (GetState()) {
    case kState_Opening:
        m_silent = true;
        Play(kSound_Open);
        BuildWindows();
        if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = true;
        break;
    case kState_Browsing: {
        // The key is saved first because BuildList selects the first item, and OnSelectionChanged
        // then overwrites m_selectedKey. It is non-zero when the list comes back after a
        // description, so the cursor returns to the same song on the same page.
        const int32_t stored = m_selectedKey;
        if (from == kState_Opening) {
            BuildList();
            if (m_windowFrames[3]) m_windowFrames[3]->SetVisible(true);
        }
        if (stored != 0 && m_menu) {
            // Selecting the stored item again is no move: it must not turn the page.
            m_previousSlot = std::max(SlotOfKey(stored), 0);
            m_silent = true;
            m_menu->Select(stored, true, false);
        }
        if (m_cursor) m_cursor->SetVisible(true);
        if (m_titleText) m_titleText->SetVisible(true);
        if (m_descText) m_descText->SetVisible(true);
        break;
    }
    case kState_Closing:
        Play(kSound_Close);
        // The widgets go at once, but Teardown unlinks the window items first, so the three frames
        // below still exist and can animate shut. Page and key are reset so that the next opening
        // starts at the first song.
        Teardown();
        m_page = 0;
        m_selectedKey = 0;
        for (int32_t i = 0; i < 3; ++i) {
            if (m_windowFrames[i]) m_windowFrames[i]->Close();
        }
        if (m_windowFrames[3]) m_windowFrames[3]->SetVisible(false);
        break;
    case kState_Describing:
        // Unlike closing, this clears the windows without an animation and keeps m_page and
        // m_selectedKey, which the next browsing state restores.
        Teardown();
        RelicUpgradeShop::ClearWindows(m_windowItems, m_windowFrames);
        m_silent = true;
        break;
    default: break;
    }
}

void SongMenu::OnStateUpdate() {
    const float dt = m_stateMachine.m_lastDt;
    switch (GetState()) {
    case kState_Opening:
        // The first frame stands for the three that open together; if it is missing, the state
        // moves on at once.
        if (!m_windowFrames[0] || !m_windowFrames[0]->IsAnimating()) {
            Play(kSound_Opened);
            Request(kState_Browsing);
        }
        break;
    case kState_Browsing: Blink(dt); break;
    case kState_Closing:
        if (RelicUpgradeShop::FinishClosing(this, m_windowFrames[0])) Request(kState_Closed);
        break;
    case kState_Describing:
        // The short guard keeps a dialogue that has not started yet from counting as finished.
        // Afterwards the whole menu is opened again.
        if (m_stateMachine.GetStateTime() > kDescribeGuard && DialogueManager::Get().IsFinished()) {
            Request(kState_Opening);
        }
        break;
    default: break;
    }
}

// The machine already holds the new state here: the state left is the previous one.
void SongMenu::OnStateExit() {
    // Leaving any state but closing keeps the world's modal flag set, so it stays up through a
    // description and the reopening.
    if (m_stateMachine.GetPreviousState() != kState_Closing) return;
    RelicUpgradeShop::ClearWindows(m_windowItems, m_windowFrames);
    if (tqWorld* world = tqWorld::TryGet()) world->m_bModalMenuOpen = false;
}

// ---- building ----

void SongMenu::BuildWindows() {
    // Reopening after a close or a description finds no menu, since Teardown deleted it, and
    // builds a new one.
    if (!m_menu) {
        m_menu = new qzMenuManager(this);
        m_menu->m_applyBorderOffset = true;
        m_menu->m_variant = int32_t(Record().uPlayerType) + 1;
        if (qzFileReader::IsInData(kLayout)) {
            m_menu->Load(kLayout);
            m_menu->Build("base");
        }
        m_menu->m_startIsExtra = true;
        m_menu->m_inputMode = 1;
        AddComponent(m_menu, true);
    }
    for (int32_t i = 0; i < kWindows; ++i) {
        // Without the layout file no item is found and the frames stay null, which is why their
        // users test them.
        m_windowItems[i] = m_menu->FindItemByName(kWindowNames[i]);
        m_windowFrames[i] = m_windowItems[i] ? m_windowItems[i]->FindComponent<TiledRectAnim>() : nullptr;
        TiledRectAnim* frame = m_windowFrames[i];
        if (!frame) continue;
        // Held back until the browsing state shows it.
        if (i == 3) {
            frame->SetVisible(false);
            continue;
        }
        frame->Open();
    }
}

void SongMenu::BuildList() {
    if (!m_menu) return;
    const qzVec3 border = Border();
    // Adds the song page's items to the menu that already holds the windows.
    if (m_menu->GetLayout()) m_menu->Build(AlchemistSave() ? "song_plague" : "song");
    if (!m_tileFrame) {
        m_tileFrame = new TiledRectAnim(12, false);
        m_tileFrame->m_pass = SpritePass();
        m_tileFrame->Build(21, 2);
        m_tileFrame->SetPosition(-16.8f, 2.3f + border.y, 1.0f);
        m_tileFrame->HideRows();
        AddComponent(m_tileFrame, true);
    }
    qzTextComponent* texts[2] = {};
    const char* textItems[2] = {"item_title", "item_description"};
    for (int32_t i = 0; i < 2; ++i) {
        qzMenuItem* item = m_menu->FindItemByName(textItems[i]);
        texts[i] = item ? item->FindComponent<qzTextComponent>() : nullptr;
        if (!texts[i]) continue;
        texts[i]->SetBox(1, kTextWidth, 0.0f, 0.0f);
        texts[i]->m_renderObject.m_extraSpacing = kLineSpacing;
        texts[i]->m_renderObject.m_alignment = kAlignTexts;
    }
    // Both texts belong to menu items, so Teardown drops these pointers and leaves the deleting to
    // the menu.
    m_titleText = texts[0];
    m_descText = texts[1];
    if (m_descText) m_descText->StoreOffset(qzVec3(0.0f, -kDescriptionDrop, 0.0f));
    if (!m_songIcon) {
        m_songIcon = NewIcon(kScrollBank, "idle", qzVec3(-16.0f, 5.0f + border.y, 2.0f));
        AddComponent(m_songIcon, true);
    }
    if (!m_counterText) {
        m_counterText = NewText(kFont, kAlignCounter, true, false, 12.0f, 1, qzVec3(-18.0f, 4.8f + border.y, 2.0f));
        char counter[16];
        FormatCounter(Record(), m_alchemist, counter, sizeof(counter));
        m_counterText->SetText(counter);
        AddComponent(m_counterText, true);
    }
    if (!m_heroNameText) {
        const bool kanji = qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji;
        char name[kNameBufferSize];
        FitHeroName(DialogueManager::Get().GetCharacterName(int32_t(Record().uPlayerType)), kanji, name, sizeof(name));
        m_heroNameText = NewText(kFont, kAlignName, true, kanji, 8.0f, 2, qzVec3(-16.0f, 11.0f + border.y, 2.0f));
        m_heroNameText->m_renderObject.m_extraSpacing = kLineSpacing;
        // An empty name is replaced by a space.
        m_heroNameText->SetText(name[0] ? name : " ");
        AddComponent(m_heroNameText, true);
    }
    if (!m_cursor) {
        m_cursor = new ArrowWidget(kCursorBank, "cursorLarge", SpritePass());
        // Parented to the menu's selection transform, the cursor follows the selected item by
        // itself.
        m_cursor->SetParent(&m_menu->m_selectionTransform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        m_cursor->StoreOffset(qzVec3(0.0f, -0.6f, 0.0f));
        AddComponent(m_cursor, true);
        m_menu->m_listener = m_cursor;
    }
    if (!m_arrows[0]) {
        m_arrows[0] = NewIcon(kArrowBank, "arrow_left", qzVec3(-11.2f, 6.6f + border.y, 2.0f));
        m_arrows[1] = NewIcon(kArrowBank, "arrow_right", qzVec3(1.2f, 6.6f + border.y, 2.0f));
        AddComponent(m_arrows[0], true);
        AddComponent(m_arrows[1], true);
    }
    // Links hold hashed names rather than pointers, so a slot can link to one that the loop has
    // not made yet. The format must match the item names below.
    auto keyOf = [](int32_t col, int32_t row) {
        char name[32];  // "item_" and two of any int
        snprintf(name, sizeof(name), "item_%i%i", col, row);
        return int32_t(qzHashString(name));
    };
    for (int32_t s = 0; s < kSlots; ++s) {
        // Slot 5 is column 1, row 1, and stands at x = 2.8 - 9.0 = -6.2 and y = 9.6 - 4.2 = 5.4
        // plus the border.
        const int32_t col = s % kColumns, row = s / kColumns;
        const qzVec3 at(2.8f * float(col) - 9.0f, 9.6f - 4.2f * float(row) + border.y, 2.0f);
        char name[32];
        snprintf(name, sizeof(name), "item_%i%i", col, row);
        qzMenuItem* item = NewPlacedMenuItem(name, at);
        m_slotIcons[s] = NewIcon(kScrollBank, "idle", at + qzVec3(0.0f, -0.8f, 0.0f));
        // The icon belongs to the item and goes with it, while the number label further down
        // belongs to the menu object and is deleted by Teardown.
        item->AddComponent(m_slotIcons[s], true);
        qzMenuAction* action = new qzMenuAction(m_menu, item->m_key);
        // The slot number travels in m_spare; SlotOfKey reads it back from there.
        action->m_spare = s;
        // With two rows, up and down both lead to the other row. Adding 3 modulo 4 is one step
        // left, so column 0 links to column 3, the wrap that TurnPage looks for.
        action->SetLink(kMenuInput_Up, keyOf(col, (row + 1) % 2));
        action->SetLink(kMenuInput_Down, keyOf(col, (row + 1) % 2));
        action->SetLink(kMenuInput_Left, keyOf((col + 3) % kColumns, row));
        action->SetLink(kMenuInput_Right, keyOf((col + 1) % kColumns, row));
        item->AddComponent(action, true);
        m_numberLabels[s] = NewText(kNumberFont, kAlignLabel, false, true, 12.0f, 1, at + qzVec3(-0.01f, -1.2f, 0.0f));
        AddComponent(m_numberLabels[s], true);
        m_items[s] = item;
        m_menu->AddItem(item);
    }
    // The first selection of a new list is no move from the slot left before: it must not turn the page.
    m_previousSlot = 0;
    m_silent = true;
    m_menu->Select(m_items[0]->m_key, true, false);
    // The selection above stays on its page and so refreshes nothing; this call fills the new
    // icons and labels.
    RefreshPage();
}

void SongMenu::RefreshPage() {
    // Restarting the timer makes a freshly shown page begin in the lit half of the blink.
    m_blinkTimer = 0.0f;
    for (int32_t s = 0; s < kSlots; ++s) {
        qzAnimComponent* icon = m_slotIcons[s];
        qzTextComponent* label = m_numberLabels[s];
        if (!icon || !label) continue;
        // Slot 3 of page 2 is n = 19 and is labelled "No.20".
        const int32_t n = m_page * kSlots + s;
        label->SetTextf("No.%i", n + 1);
        const bool shown = IsSlotShown(m_page, s, m_shownCount);
        if (shown) {
            // The same eight icons serve all pages, so each visit sets the bank again: a scroll
            // for a song that is there, a question mark for one that is not.
            if (HasSong(Record(), m_alchemist, n + 1)) {
                if (qzFileReader::IsInData(kScrollBank)) {
                    icon->SetAnb(kScrollBank);
                    icon->Play("idle", -1, 1.0f);
                }
                SetSlotPalette(s, m_normalPalette);
            } else if (qzFileReader::IsInData(kArrowBank)) {
                icon->SetAnb(kArrowBank);
                icon->Play("question_mark", -1, 1.0f);
            }
        }
        icon->SetVisible(shown);
        label->SetVisible(shown);
    }
    // Hiding an arrow does not block the move; TurnPage still wraps. With 46 songs the right arrow
    // shows on page 4 (40 < 46) and not on page 5.
    if (m_arrows[0]) m_arrows[0]->SetVisible(m_page != 0);
    if (m_arrows[1]) m_arrows[1]->SetVisible(IsRightArrowShown(m_page, m_shownCount));
}

void SongMenu::SetSlotPalette(int32_t slot, int32_t palette) {
    // The number is noted even when no palette can be fetched; the sprite then keeps the one it
    // has.
    m_slotPalettes[slot] = palette;
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!palettes || !m_slotIcons[slot]) return;
    if (qzTexture* texture = palettes->GetPalette(palette, true)) m_slotIcons[slot]->m_sprite.m_palette = texture;
}

void SongMenu::Blink(float dt) {
    m_blinkTimer += dt;
    const bool on = IsBlinkOn(m_blinkTimer);
    for (int32_t s = 0; s < kSlots; ++s) {
        // Slots that are not new are left untouched, so whoever ends a blink has to put the normal
        // palette back, as OnAccept does.
        if (m_slotIcons[s] && IsNewSong(Record(), m_alchemist, m_page * kSlots + s)) {
            SetSlotPalette(s, on ? m_flashPalette : m_normalPalette);
        }
    }
}

void SongMenu::Teardown() {
    // The items are taken out of their list before the menu is deleted, so they survive for the
    // closing animation or for ClearWindows.
    for (qzMenuItem* item : m_windowItems) {
        if (item) item->m_node.Unlink();
    }
    // The cursor is the menu's listener, so the link is cut before either of them is deleted.
    if (m_menu) m_menu->m_listener = nullptr;
    DeleteOwnedComponent(*this, m_tileFrame);
    DeleteOwnedComponent(*this, m_menu);
    // These, the items and the slot icons were owned through the menu just deleted, so the
    // pointers are cleared without a delete.
    m_titleText = m_descText = nullptr;
    for (qzMenuItem*& item : m_items) item = nullptr;
    for (qzAnimComponent*& icon : m_slotIcons) icon = nullptr;
    DeleteOwnedComponent(*this, m_songIcon);
    DeleteOwnedComponent(*this, m_counterText);
    DeleteOwnedComponent(*this, m_heroNameText);
    DeleteOwnedComponent(*this, m_cursor);
    DeleteOwnedComponent(*this, m_arrows[0]);
    DeleteOwnedComponent(*this, m_arrows[1]);
    for (qzTextComponent*& label : m_numberLabels) DeleteOwnedComponent(*this, label);
}

// ---- input ----

int32_t SongMenu::SlotOfKey(int32_t key) const {
    qzMenuAction* action = m_menu ? m_menu->FindAction(key) : nullptr;
    return action ? action->m_spare : -1;
}

int32_t SongMenu::SongOfKey(int32_t key) const {
    const int32_t slot = SlotOfKey(key);
    return slot < 0 ? -1 : m_page * kSlots + slot;
}

void SongMenu::SetLabelText(qzTextComponent* text, const char* format, int32_t number) {
    if (!text) return;
    char key[64];
    snprintf(key, sizeof(key), format, number);
    // The armoured hero's text passes through the body-swap replacements; the alchemist's is shown
    // as it stands.
    const char* value = m_labels.Get(key);
    text->SetText(m_alchemist ? value : BodySwap::ApplyTextSwaps(value));
}

void SongMenu::OnSelectionChanged(int32_t key) {
    m_selectedKey = key;
    // The silent flag swallows one sound, for a selection made by code, and clears itself so that
    // the player's next move is heard.
    if (!m_silent) Play(kSound_Move);
    m_silent = false;
    const int32_t slot = SlotOfKey(key);
    if (slot < 0) return;
    // From slot 3 to slot 0 on page 0 the page becomes 1, the icons are refreshed, and n is 8,
    // which shows song 9. The song index has to be worked out after the turn.
    const int32_t page = TurnPage(m_page, m_pageCount, m_previousSlot, slot);
    if (page != m_page) {
        m_page = page;
        RefreshPage();
    }
    const int32_t n = m_page * kSlots + slot;
    if (n < m_shownCount && HasSong(Record(), m_alchemist, n + 1)) {
        SetLabelText(m_titleText, m_nameFormat, n + 1);
        SetLabelText(m_descText, m_descFormat, n + 1);
    } else {
        if (m_titleText) m_titleText->SetText(" ");
        if (m_descText) m_descText->SetText(" ");
    }
    // Stored last, since TurnPage above needs the slot that was left.
    m_previousSlot = slot;
}

void SongMenu::OnAccept(int32_t key) {
    if (GetState() != kState_Browsing) return;
    const int32_t n = SongOfKey(key);
    if (n < 0 || n >= m_songCount || !HasSong(Record(), m_alchemist, n + 1)) return;
    // The bit set next ends the song's blinking, and Blink then no longer touches the slot, so a
    // flash palette would stick without this.
    SetSlotPalette(SlotOfKey(key), m_normalPalette);
    // The 64-bit one is needed because song numbers run up to 46, past the width of an int shift.
    Record().uSongScrollsPlayed |= uint64_t(1) << (n + 1);
    if (tqWorld* world = tqWorld::TryGet()) {
        world->StopMusic();
        world->PlayMusic(m_songTable[n]);
    }
    // The owner learns of the choice through these two fields; the menu stays open in its browsing
    // state.
    m_songChosen = true;
    m_chosenIndex = n;
}

int32_t SongMenu::GetChosenMusic() const {
    // Checked against the same count that belongs to the table, so the index below stays inside
    // it.
    if (!m_songChosen || m_chosenIndex < 0 || m_chosenIndex >= m_songCount) return -1;
    return m_songTable[m_chosenIndex];
}

void SongMenu::OnExtraButton(int32_t) {
    // The alchemist's songs have no story to ask for. The press works on the stored selection, not
    // on the key passed in.
    if (GetState() != kState_Browsing || m_alchemist) return;
    const int32_t n = SongOfKey(m_selectedKey);
    if (n < 0 || n >= m_songCount || !HasSong(Record(), false, n + 1)) return;
    // The number is 1-based, as in the text keys. Asking for the story also marks the song as
    // played, so it stops blinking when the list returns.
    m_describeNumber = n + 1;
    Record().uSongScrollsPlayed |= uint64_t(1) << (n + 1);
    Request(kState_Describing);
}

void SongMenu::OnBack(int32_t) {
    // A press during opening, closing or a description is ignored.
    if (GetState() == kState_Browsing) Request(kState_Closing);
}
