#pragma once
// The sound test (state 204): the song lists a save has unlocked, shown as pages of song scrolls; the player
// picks a list, a song and a play mode. Its playlist player plays the music in sound scene 2 with six modes
// (loop one, play one, in order, shuffled, repeat all, repeat shuffled), detects the end of each song from the
// sound's length and drives a progress bar. Leaving it requests the title screen.
#include <cstdint>

#include "qzEntity.h"
#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzSoundEmitter.h"
#include "qzSoundEventHandle.h"

class ArrowWidget;
class CharacterPortraitIcon;
class SliderWidget;
class qzAnimComponent;
class qzController;
class qzMenuItem;
class qzTextComponent;

// One row of a campaign's song table: the music event, the name-key kind and its number (the key takes
// number + 1).
struct SoundTestSong {
    int32_t eventId;
    int32_t nameKind;  // 0 "songscroll_%i_name", 1 "songscroll_pl_%i_name", 2 "songscroll_spq_%i_name"
    int32_t nameNumber;
};

// A song of the combined list: its campaign list and its position there.
struct SoundTestEntry {
    int32_t list;
    int32_t position;
};

// The two arrows beside the list icons while more than one list is offered.
class SoundTestListArrows : public qzEntity {
public:
    SoundTestListArrows(qzEnv* env, const qzVec3& left, const qzVec3& right);
    qzAnimComponent* GetArrow(int32_t i) const { return m_arrows[i]; }

private:
    qzAnimComponent* m_arrows[2] = {};
};

// The page bar of one shown list: a vertical slider of five pieces.
class SoundTestPagePanel : public qzEntity {
public:
    SoundTestPagePanel(qzEnv* env, int32_t list);
    SliderWidget* GetSlider() const { return m_slider; }
    int32_t GetList() const { return m_list; }

private:
    int32_t m_list;
    SliderWidget* m_slider = nullptr;
};

class SoundTestEnv : public qzEnv, public qzMenuImplementor {
public:
    enum List : int32_t { kList_Armoured = 0, kList_Alchemist = 1, kList_Reaper = 2, kList_All = 5 };
    enum Mode : int32_t {
        kMode_LoopSingle = 0,
        kMode_PlaySingle = 1,
        kMode_PlayAllInOrder = 2,
        kMode_PlayAllShuffle = 3,
        kMode_RepeatAll = 4,
        kMode_RepeatAllShuffled = 5,
        kModeCount = 6,
    };
    enum Sound : int32_t {
        kSound_Back = 77,
        kSound_EnterList = 78,
        kSound_Move = 80,
        kSound_Mode = 82,
        kSound_EmptySlot = 316,
    };
    enum Repeat : int32_t { kRepeat_Left = 0, kRepeat_Right, kRepeat_Up, kRepeat_Down, kRepeat_Confirm, kRepeatCount };
    static constexpr int32_t kMaxSongs = 2048;
    static constexpr int32_t kMaxLists = 6;
    static constexpr int32_t kSongsPerPage = 18;
    static constexpr int32_t kGridColumns = 6, kGridRows = 3;
    static constexpr int32_t kEffectsScene = 0;
    static constexpr int32_t kMusicScene = 2;
    static constexpr int32_t kControllersMax = 16;
    static constexpr const char* kPak = "sound_test.pak";
    static constexpr const char* kLayout = "menus/soundTest.mnb";
    static constexpr const char* kStrings = "menus/menus.stb";
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kNumberFont = "fonts/04b_03_10.fnt";
    static constexpr const char* kScrollBank = "objects/songScroll.anb";
    static constexpr const char* kBardBank = "NPCs/bardOstrel.anb";
    static constexpr const char* kDancerBank = "NPCs/dancer.anb";
    static constexpr const char* kArrowBank = "menus/cursors.anb";
    static constexpr const char* kCursorBank = "menus/store.anb";
    static constexpr int32_t kPalette_Scroll = 151;
    static constexpr int32_t kPalette_ScrollCollected = 152;
    static constexpr int32_t kPalette_ScrollFlash = 154;
    static constexpr uint32_t kTitleColour = 0xff0000ffu;
    static constexpr uint32_t kNameColour = 0xff0038fcu;
    static constexpr uint32_t kGrey = 0xffc4c0bcu;
    static constexpr uint32_t kWhite = 0xffffffffu;
    static constexpr float kFirstRepeat = 0.3f, kNextRepeat = 0.125f;  // seconds
    static constexpr float kTitleFade = 0.75f;
    static constexpr int32_t kTitleOutType = 5, kTitleInType = 6;
    static constexpr float kListIconY = 6.8f, kListIconZ = -3.0f;
    static constexpr float kListIconStep = 3.75f;
    static constexpr const char* kModeKeys[kModeCount] = {
        "soundTest_LoopSingle",    "soundTest_PlaySingle", "soundTest_PlayAllInOrder",
        "soundTest_PlayAllShuffle", "soundTest_RepeatAll", "soundTest_RepeatAllShuffled"};

    SoundTestEnv();
    ~SoundTestEnv() override;
    void Update(float dt) override;

    // qzMenuImplementor: the song grid's slots.
    void OnAccept(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;
    void OnExtraButton(int32_t key) override;

    // The campaign tables (list 0, 1, 2) and their lengths; null and 0 for any other list.
    static const SoundTestSong* GetSongTable(int32_t list, int32_t* count);
    // The lists a save offers, in display order, for the cleared-campaign bits and the installation; answers
    // how many (at most kMaxLists).
    static int32_t ComputeOfferedLists(uint32_t campaignsCleared, bool hasFirst, bool hasAlchemist, bool hasReaper,
                                       int32_t edition, int32_t (&lists)[kMaxLists]);

    // Catalogue.
    int32_t GetSongCount(int32_t list) const;
    int32_t GetSongEvent(int32_t list, int32_t index) const;
    // Null for a position at or past the list's count.
    const char* GetSongName(int32_t list, int32_t index);
    const char* GetSongNameByKey(int32_t kind, int32_t number);
    const char* FormatSongNumber(char* buffer, size_t size, int32_t index, int32_t list);

    // Player.
    void PlaySong(int32_t list, int32_t index);
    bool HasNextSong() const;
    void AdvancePlaylist();
    void ShufflePlaylist();
    void ChooseSong(int32_t index);
    void NextOrRestart();
    // The select button: the next mode is dialled in (wrapping), applied at the next song choice.
    void CycleMode();

    // Screen.
    void SetSongList(int32_t list);
    void BuildSongPage();
    void RefreshPage();
    void EnterSongMenu();
    void CreateSongCursor();
    void ApplyKeyRepeat(int32_t index, bool& pressed);
    // Lays the text out first when it has no lines yet.
    void OverrideTagColour(qzTextComponent* text, uint32_t colour, bool release);

    int32_t GetListCount() const { return m_listCount; }
    int32_t GetListType(int32_t position) const {
        return position >= 0 && position < kMaxLists ? m_listTypes[position] : -1;
    }
    int32_t GetListPosition(int32_t list) const;
    int32_t GetAllCount() const { return m_allCount; }
    const SoundTestEntry& GetAllEntry(int32_t i) const { return m_allSongs[i]; }
    const int32_t* GetOrder() const { return m_order; }
    int32_t GetShufflePos() const { return m_shufflePos; }
    int32_t GetPlayingList() const { return m_playingList; }
    int32_t GetShownList() const { return m_shownList; }
    int32_t GetSongIndex() const { return m_songIndex; }
    int32_t GetStartIndex() const { return m_startIndex; }
    int32_t GetMode() const { return m_mode; }
    int32_t GetPendingMode() const { return m_pendingMode; }
    int32_t GetEventId() const { return m_eventId; }
    bool IsFinished() const { return m_finished; }
    bool IsLoopHandled() const { return m_loopHandled; }
    bool IsChoosingList() const { return m_choosingList; }
    bool IsSongHeld() const { return bool(m_song); }
    const qzSoundEventHandle& GetSong() const { return m_song; }
    float GetPlayTimer() const { return m_playTimer; }
    float GetSongLength() const { return m_songLength; }
    float GetProgress() const { return m_progress; }
    int32_t GetPage() const { return m_page; }
    int32_t GetPageCount() const { return m_pageCount; }
    int32_t GetSelectedSlot() const { return m_selectedSlot; }
    qzMenuManager* GetGrid() const { return m_grid; }
    qzMenuItem* GetSlotItem(int32_t slot) const;
    qzAnimComponent* GetSlotIcon(int32_t slot) const { return m_slotIcons[slot]; }
    qzTextComponent* GetSlotLabel(int32_t slot) const { return m_slotLabels[slot]; }
    CharacterPortraitIcon* GetListIcon(int32_t position) const { return m_listIcons[position]; }
    SoundTestListArrows* GetArrows() const { return m_arrows; }
    SoundTestPagePanel* GetPagePanel() const { return m_pagePanel; }
    SliderWidget* GetProgressBar() const { return m_progressBar; }
    ArrowWidget* GetCursor() const { return m_cursor; }
    qzTextComponent* GetTitleText() const { return m_title; }
    qzTextComponent* GetNowPlayingText() const { return m_nowPlaying; }
    qzTextComponent* GetNumberText() const { return m_number; }
    qzTextComponent* GetNameText() const { return m_name; }
    qzTextComponent* GetPlayLabel() const { return m_playLabel; }
    qzTextComponent* GetNextLabel() const { return m_nextLabel; }
    qzTextComponent* GetModeLabel() const { return m_modeLabel; }
    qzAnimComponent* GetBard() const { return m_bard; }
    qzAnimComponent* GetDancer() const { return m_dancer; }

private:
    void ComputeLists();
    void BuildCombinedList();
    void UpdatePlayerClock(float dt);
    void UpdatePlayerEnd();
    void UpdateActors();
    void UpdateBlink();
    void HandleInput();
    void RequestTitle();
    void LeaveSongMenu();
    void SetLabel(qzTextComponent* text, const char* key);
    void SetModeLabel(int32_t mode);
    void ShowNextLabel();
    // The play label after a choice: resume or pause for the playing song of the shown list, else "play".
    void ShowPlayState(int32_t index);
    qzTextComponent* NewText(const char* text, uint32_t colour, uint32_t flags, const qzVec3& position,
                             float boxWidth, bool ignoreAlternates);
    int32_t SlotOfKey(int32_t key) const;
    void PlaySound(int32_t event);
    qzController* Controller() const;

    // Catalogue.
    int32_t m_listCount = 0;
    int32_t m_listTypes[kMaxLists];
    int32_t m_listPositions[kMaxLists];  // by list type
    SoundTestEntry m_allSongs[kMaxSongs] = {};
    int32_t m_allCount = 0;
    int32_t m_order[kMaxSongs] = {};
    int32_t m_shufflePos = 0;
    // Player.
    int32_t m_playingList = -1;
    int32_t m_shownList = -1;
    int32_t m_songIndex = 1;
    int32_t m_startIndex = 1;
    int32_t m_mode = kMode_LoopSingle;
    int32_t m_pendingMode = kMode_LoopSingle;
    int32_t m_eventId = 0;
    qzSoundEventHandle m_song;
    bool m_finished = false;
    bool m_loopHandled = false;
    float m_songLength = 0.0f;
    float m_songPosition = 0.0f;
    float m_loopStart = 0.0f, m_loopEnd = 0.0f;
    float m_progress = 0.0f;
    float m_playTimer = 0.0f;
    // Screen.
    float m_dt = 0.0f;
    qzLocalizedStringTable m_strings;
    qzSoundEmitter m_emitter;
    char m_nameBuffer[512] = {};
    qzAnimComponent* m_bard = nullptr;
    qzAnimComponent* m_dancer = nullptr;
    qzMenuManager* m_layout = nullptr;
    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_nowPlaying = nullptr;
    qzTextComponent* m_number = nullptr;
    qzTextComponent* m_name = nullptr;
    qzTextComponent* m_playLabel = nullptr;
    qzTextComponent* m_nextLabel = nullptr;
    qzTextComponent* m_modeLabel = nullptr;
    CharacterPortraitIcon* m_listIcons[kMaxLists] = {};
    int32_t m_listPos = 0;
    SoundTestListArrows* m_arrows = nullptr;
    SoundTestPagePanel* m_pagePanel = nullptr;
    SliderWidget* m_progressBar = nullptr;
    qzMenuManager* m_grid = nullptr;
    qzAnimComponent* m_slotIcons[kSongsPerPage] = {};
    qzTextComponent* m_slotLabels[kSongsPerPage] = {};
    ArrowWidget* m_cursor = nullptr;
    int32_t m_selectedKey = 0;
    int32_t m_songCount = 0;
    int32_t m_pageCount = 1;
    int32_t m_page = 0;
    int32_t m_selectedSlot = 0;
    bool m_choosingList = true;
    bool m_dimScrolls = true;
    float m_repeatTimers[kRepeatCount] = {};
    bool m_firstRepeat[kRepeatCount] = {true, true, true, true, true};
};
