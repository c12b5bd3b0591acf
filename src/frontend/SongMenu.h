#pragma once
// The song-scroll list a town's musician opens as the world's modal menu: four tiled windows, a header with the
// hero's name, a scroll icon and a counter, a title and a description, and a paged grid of eight scrolls.
// Choosing a song plays it as the world's music and tells the owner through m_songChosen and m_chosenIndex;
// start asks the bard for the song's story through m_describeNumber and state 5.
#include <cstddef>
#include <cstdint>

#include "hud/RelicUpgradeShop.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class ArrowWidget;
class TiledRectAnim;
class qzAnimComponent;
class qzMenuItem;
class qzTextComponent;
struct SaveSlotRecord;

class SongMenu : public qzMenuImplementor, public qzComponent, public qzObject, public StateListener {
public:
    enum State : int32_t { kState_Closed = 0, kState_Browsing = 1, kState_Opening = 3, kState_Closing = 4,
                           kState_Describing = 5 };
    enum Sound : int32_t { kSound_Move = 72, kSound_Open = 385, kSound_Close = 386, kSound_Opened = 387 };
    static constexpr int32_t kModalKind = 7;
    static constexpr int32_t kWindows = 4;
    static constexpr int32_t kPalette_Normal = 151, kPalette_Flash = 154;
    static constexpr int32_t kPalette_AlchemistNormal = 214, kPalette_AlchemistFlash = 155;
    static constexpr float kDescribeGuard = 0.2f;  // seconds in state 5 before the dialogue's end counts
    static constexpr size_t kNameBufferSize = 100;
    static constexpr const char* kLayout = "menus/shop.mnb";
    static constexpr const char* kStrings = "menus/menus.stb";
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kNumberFont = "fonts/04b_03_10.fnt";
    static constexpr const char* kScrollBank = "objects/songScroll.anb";
    static constexpr const char* kArrowBank = "menus/cursors.anb";
    static constexpr const char* kCursorBank = "menus/store.anb";
    // The three-character katakana title word of the hero's Japanese (kanji) name; it goes on a line of its own.
    static constexpr const char* kKanjiTitleWord = "\xE3\x83\x8A\xE3\x82\xA4\xE3\x83\x88";
    static constexpr int32_t kSlots = 8;  // per page, 4 columns by 2 rows
    static constexpr int32_t kColumns = 4;
    static constexpr int32_t kSongCount = 46;
    static constexpr int32_t kAlchemistSongCount = 15;
    // Music event ids of sound scene 2, by 0-based song. Song 42 is 55 here where the sound test plays 56.
    static constexpr int32_t kSongMenuMusic[kSongCount] = {
        52, 36, 30, 47, 61, 62, 63, 66, 67, 59, 69, 37, 21, 28, 27, 16, 17, 33, 34, 40, 14, 15, 42,
        32, 20, 48, 31, 57, 10, 39, 35, 38, 18, 51, 50, 49, 41, 26, 43, 53, 54, 55, 23, 22, 25, 19};
    static constexpr int32_t kAlchemistSongMusic[kAlchemistSongCount] = {36,  47,  61,  537, 543, 10,  534, 533,
                                                                        541, 549, 39,  539, 538, 544, 542};
    // Handed-in scrolls at which the alchemist's song n becomes available.
    static constexpr uint32_t kAlchemistSongThresholds[kAlchemistSongCount] = {0,  0,  0,  0,  3,  6,  10, 16,
                                                                               22, 28, 32, 36, 39, 40, 41};

    // Song number m is 1-based: the armoured hero's turned-in bit m, or the alchemist's threshold.
    static bool HasSong(const SaveSlotRecord& record, bool alchemist, int32_t m);
    // The header's first figure: collected scrolls for the armoured hero, available songs for the alchemist.
    static uint32_t CountAvailable(const SaveSlotRecord& record, bool alchemist);
    // "%02i/%02i" of the available and total songs.
    static void FormatCounter(const SaveSlotRecord& record, bool alchemist, char* out, size_t size);
    static int32_t PageCount(int32_t songCount) { return songCount / kSlots + 1; }
    static bool IsSlotShown(int32_t page, int32_t slot, int32_t shownCount) { return page * kSlots + slot < shownCount; }
    static bool IsRightArrowShown(int32_t page, int32_t shownCount) { return (page + 1) * kSlots < shownCount; }
    // The page after the selection moved from the previous slot to the slot: right from the last column turns to
    // the next page (the first after the last), left from the first column to the previous one.
    static int32_t TurnPage(int32_t page, int32_t pageCount, int32_t previousSlot, int32_t slot);
    // A song collected (for the alchemist: available) and never chosen in the menu blinks.
    static bool IsNewSong(const SaveSlotRecord& record, bool alchemist, int32_t n);
    // The first half of each second of the blink timer.
    static bool IsBlinkOn(float blinkTimer);

    // Copies the name into out (size bytes with the terminator), cut on a UTF-8 character boundary when it does
    // not fit; with kanji a line break goes in front of the title word.
    static void FitHeroName(const char* name, bool kanji, char* out, size_t size);

    SongMenu();
    ~SongMenu() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    void UseAlchemistSongs();
    // Only while closed: takes the world's modal slot and starts opening.
    void Open();
    // The armoured hero's song name for the bard's dialogue, which its lines' "%s" then show; the returned text
    // stays until the next call.
    const char* GetSongName(uint8_t number);

    // qzMenuImplementor
    bool CanSelect(int32_t, int32_t) override { return MaySelect(); }
    bool MaySelect() const { return GetState() == kState_Browsing; }
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;
    void OnExtraButton(int32_t key) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    bool IsAlchemist() const { return m_alchemist; }
    int32_t GetPage() const { return m_page; }
    int32_t GetPageCount() const { return m_pageCount; }
    int32_t GetSongCount() const { return m_songCount; }
    int32_t GetPreviousSlot() const { return m_previousSlot; }
    int32_t GetSlotPalette(int32_t slot) const { return m_slotPalettes[slot]; }
    qzMenuManager* GetMenu() const { return m_menu; }
    qzMenuItem* GetSlotItem(int32_t slot) const { return m_items[slot]; }
    qzAnimComponent* GetSlotIcon(int32_t slot) const { return m_slotIcons[slot]; }
    qzTextComponent* GetNumberLabel(int32_t slot) const { return m_numberLabels[slot]; }
    qzAnimComponent* GetArrow(int32_t i) const { return m_arrows[i]; }
    qzTextComponent* GetCounterText() const { return m_counterText; }
    qzTextComponent* GetHeroNameText() const { return m_heroNameText; }
    qzTextComponent* GetTitleText() const { return m_titleText; }
    qzMenuItem* GetWindowItem(int32_t i) const { return m_windowItems[i]; }
    TiledRectAnim* GetWindowFrame(int32_t i) const { return m_windowFrames[i]; }

    // The music of the chosen song; -1 before one is chosen.
    int32_t GetChosenMusic() const;

    bool m_songChosen = false;
    int32_t m_chosenIndex = 0;
    int32_t m_describeNumber = -1;

private:
    void BuildWindows();
    void BuildList();
    void RefreshPage();
    void Teardown();
    void Blink(float dt);
    void Play(int32_t sound) { RelicUpgradeShop::PlaySound(m_emitter, sound); }
    void SetSlotPalette(int32_t slot, int32_t palette);
    // The 0-based song of the item, or -1 when the key names no grid slot.
    int32_t SongOfKey(int32_t key) const;
    int32_t SlotOfKey(int32_t key) const;
    void Request(int32_t state) { RelicUpgradeShop::RequestState(m_stateMachine, state); }
    void SetLabelText(qzTextComponent* text, const char* format, int32_t number);

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    TiledRectAnim* m_windowFrames[kWindows] = {};
    qzMenuItem* m_windowItems[kWindows] = {};
    TiledRectAnim* m_tileFrame = nullptr;
    qzTextComponent* m_titleText = nullptr;
    qzTextComponent* m_descText = nullptr;
    qzMenuManager* m_menu = nullptr;
    qzTextComponent* m_heroNameText = nullptr;
    qzTextComponent* m_counterText = nullptr;
    qzAnimComponent* m_songIcon = nullptr;
    qzAnimComponent* m_arrows[2] = {};
    ArrowWidget* m_cursor = nullptr;
    int32_t m_selectedKey = 0;  // 0: none
    int32_t m_previousSlot = 0;
    int32_t m_normalPalette = kPalette_Normal;
    int32_t m_flashPalette = kPalette_Flash;
    int32_t m_page = 0;
    int32_t m_songCount = kSongCount;
    int32_t m_shownCount = kSongCount;
    int32_t m_pageCount = PageCount(kSongCount);
    float m_blinkTimer = 0.0f;
    qzLocalizedStringTable m_labels;
    bool m_silent = true;
    bool m_alchemist = false;
    const int32_t* m_songTable = kSongMenuMusic;
    const char* m_nameFormat = "songscroll_%i_name";
    const char* m_descFormat = "songscroll_%i_desc";
    qzMenuItem* m_items[kSlots] = {};
    qzAnimComponent* m_slotIcons[kSlots] = {};
    qzTextComponent* m_numberLabels[kSlots] = {};
    int32_t m_slotPalettes[kSlots] = {};
};
