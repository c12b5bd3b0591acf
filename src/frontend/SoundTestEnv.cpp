/*
 * Runs a jukebox screen with a song list for each cleared campaign and, beside two or more of
 * them, a combined list. The constructor works out the lists, starts a song and builds the screen;
 * from then on Update reads the song's clock, moves the progress bar and the two performers,
 * handles the end of the song and then takes input. Input works on two levels, choosing a list and
 * choosing a song, told apart by m_choosingList. The list on show and the list being played are
 * separate, as are the mode picked and the mode in force, so browsing leaves the music alone.
 */
#include "frontend/SoundTestEnv.h"

#include <cmath>
#include <cstdio>

#include "frontend/ConfirmButtons.h"
#include "frontend/ScreenSprite.h"
#include "hud/ArrowWidget.h"
#include "hud/CharacterPortraitIcon.h"
#include "hud/SliderWidget.h"
#include "hud/TiledRectAnim.h"
#include "media/AssetManager.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "media/PaletteManager.h"
#include "save/SaveData.h"
#include "tables/GameState.h"
#include "tables/Installation.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzHashString.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzRandom.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"
#include "qzTextComponent.h"
#include "qzWorldManager.h"

namespace {
// The campaign tables: event, name-key kind, name-key number (the key takes number + 1).
constexpr SoundTestSong kArmouredSongs[] = {
    {52, 0, 0},  {36, 0, 1},  {47, 0, 3},  {30, 0, 2},  {61, 0, 4},  {62, 0, 5},  {63, 0, 6},  {66, 0, 7},
    {67, 0, 8},  {59, 0, 9},  {69, 0, 10}, {37, 0, 11}, {21, 0, 12}, {28, 0, 13}, {27, 0, 14}, {16, 0, 15},
    {17, 0, 16}, {33, 0, 17}, {34, 0, 18}, {40, 0, 19}, {14, 0, 20}, {42, 0, 22}, {32, 0, 23}, {20, 0, 24},
    {48, 0, 25}, {31, 0, 26}, {57, 0, 27}, {10, 0, 28}, {39, 0, 29}, {35, 0, 30}, {38, 0, 31}, {18, 0, 32},
    {51, 0, 33}, {50, 0, 34}, {49, 0, 35}, {41, 0, 36}, {26, 0, 37}, {43, 0, 38}, {53, 0, 39}, {15, 0, 21},
    {54, 0, 40}, {56, 0, 41}, {23, 0, 42}, {22, 0, 43}, {25, 0, 44}, {19, 0, 45}};
// The name kind is separate from the list, so a table can mix names: {543, 1, 4} takes
// "songscroll_pl_5_name", while {52, 0, 0} takes "songscroll_1_name".
constexpr SoundTestSong kAlchemistSongs[] = {
    {52, 0, 0},   {36, 0, 1},   {47, 0, 3},   {543, 1, 4},  {61, 0, 4},   {534, 1, 6},  {533, 1, 7},
    {541, 1, 8},  {549, 1, 9},  {62, 0, 5},   {63, 0, 6},   {66, 0, 7},   {67, 0, 8},   {539, 1, 11},
    {21, 0, 12},  {28, 0, 13},  {16, 0, 15},  {33, 0, 17},  {34, 0, 18},  {40, 0, 19},  {14, 0, 20},
    {42, 0, 22},  {32, 0, 23},  {20, 0, 24},  {48, 0, 25},  {31, 0, 26},  {57, 0, 27},  {10, 0, 28},
    {39, 0, 29},  {35, 0, 30},  {38, 0, 31},  {18, 0, 32},  {51, 0, 33},  {50, 0, 34},  {49, 0, 35},
    {41, 0, 36},  {26, 0, 37},  {43, 0, 38},  {53, 0, 39},  {15, 0, 21},  {54, 0, 40},  {56, 0, 41},
    {23, 0, 42},  {538, 1, 12}, {544, 1, 13}, {542, 1, 14}, {19, 0, 45}};
// Event 0 appears here as a real song, so a zero event cannot be used as a sign for no song.
constexpr SoundTestSong kReaperSongs[] = {
    {52, 0, 0},   {36, 0, 1},   {47, 0, 3},   {642, 2, 20}, {632, 2, 17}, {630, 2, 11}, {641, 2, 22},
    {69, 0, 10},  {637, 2, 6},  {0, 2, 12},   {14, 0, 20},  {6, 2, 13},   {32, 0, 23},  {8, 2, 15},
    {48, 0, 25},  {4, 2, 9},    {57, 0, 27},  {2, 2, 7},    {39, 0, 29},  {5, 2, 10},   {38, 0, 31},
    {1, 2, 5},    {51, 0, 33},  {50, 0, 34},  {7, 2, 14},   {41, 0, 36},  {3, 2, 8},    {43, 0, 38},
    {631, 2, 4},  {634, 2, 3},  {9, 2, 16},   {15, 0, 21},  {56, 0, 41},  {23, 0, 42},  {651, 2, 24},
    {635, 2, 1},  {640, 2, 18}, {636, 2, 0},  {644, 2, 21}, {19, 0, 45}};
constexpr int32_t kArmouredCount = int32_t(sizeof(kArmouredSongs) / sizeof(kArmouredSongs[0]));
constexpr int32_t kAlchemistCount = int32_t(sizeof(kAlchemistSongs) / sizeof(kAlchemistSongs[0]));
constexpr int32_t kReaperCount = int32_t(sizeof(kReaperSongs) / sizeof(kReaperSongs[0]));
static_assert(kArmouredCount == 46 && kAlchemistCount == 47 && kReaperCount == 40, "song table lengths");

// Indexed by the name kind of a song; GetSongNameByKey turns away kinds outside 0 to 2.
constexpr const char* kNameKeyFormats[] = {"songscroll_%i_name", "songscroll_pl_%i_name", "songscroll_spq_%i_name"};
// The dialogue speakers whose names title the campaign lists: "TQM_", "PLQ_", "SPQ_".
constexpr int32_t kListSpeakers[] = {0, 3, 4};

constexpr uint32_t kAlignCentred = 12;
constexpr uint32_t kAlignNumber = 1;
constexpr uint32_t kAlignName = 81;
constexpr uint32_t kAlignSlotLabel = 84;
constexpr float kBottomY = -10.726666f;
constexpr float kLabelZ = -2.0f;

qzRenderPass* TextPass() { return qzRenderPass::Get(qzRenderPass::kPass_Screen); }
qzRenderPass* SpritePass() { return qzRenderPass::Get(qzRenderPass::kPass_Screen); }

// Called when the screen is built and again when it goes, so the clear pass is left black with its
// colour clear switched on.
void ClearSoundTestToBlack() {
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    clear->SetClearColour(0xFF000000u);
    clear->m_clearColourFlag = 1;
}

qzAnimComponent* NewSprite(const char* bank, const char* sequence, const qzVec3& position) {
    return NewScreenSprite(SpritePass(), bank, sequence, position);
}

// Without a palette manager, or when the palette cannot be fetched, the sprite keeps the palette
// it has.
void SetPalette(qzAnimComponent* sprite, int32_t palette) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    if (!palettes) return;
    if (qzTexture* texture = palettes->GetPalette(palette, true)) sprite->m_sprite.m_palette = texture;
}

bool JapaneseKanji() { return qzPlatform::Get().GetLanguage() == kLanguage_JapaneseKanji; }
}  // namespace

// ---- the list arrows and the page panel ----

SoundTestListArrows::SoundTestListArrows(qzEnv* env, const qzVec3& left, const qzVec3& right) : qzEntity(env, nullptr) {
    const char* sequences[2] = {"arrow_left", "arrow_right"};
    const qzVec3 offsets[2] = {left, right};
    // Both arrows hang on the entity's own transform at their offsets, so they move and scale with
    // it. If the bank is not in the data, the arrow is still created but gets no animation.
    for (int32_t i = 0; i < 2; ++i) {
        qzAnimComponent* arrow = new qzAnimComponent(TextPass());
        if (qzFileReader::IsInData(SoundTestEnv::kArrowBank)) {
            arrow->SetAnb(SoundTestEnv::kArrowBank);
            arrow->Play(sequences[i], -1, 0.0f);
        }
        arrow->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
        arrow->StoreOffset(offsets[i]);
        arrow->SetVisible(true);
        AddComponent(arrow, true);
        m_arrows[i] = arrow;
    }
}

// The slider shows the page within the list. SetSongList replaces the whole panel for a new list,
// and RefreshPage then sets the slider's value or hides it.
SoundTestPagePanel::SoundTestPagePanel(qzEnv* env, int32_t list) : qzEntity(env, nullptr), m_list(list) {
    m_slider = new SliderWidget(env, SpritePass(), 5.0f);
    m_slider->SetPosition(qzVec3(-16.96f, -2.24f, -2.0f));
    m_slider->SetValue(0.0f);
    qzEntity::AddChild(this, m_slider);
}

// ---- catalogue ----

const SoundTestSong* SoundTestEnv::GetSongTable(int32_t list, int32_t* count) {
    // The combined list has no table of its own: it gives null and a count of 0, as does an
    // unknown number such as -1. Callers compare their index with the count before they use the
    // pointer.
    const SoundTestSong* table = nullptr;
    int32_t n = 0;
    switch (list) {
    case kList_Armoured: table = kArmouredSongs, n = kArmouredCount; break;
    case kList_Alchemist: table = kAlchemistSongs, n = kAlchemistCount; break;
    case kList_Reaper: table = kReaperSongs, n = kReaperCount; break;
    default: break;
    }
    if (count) *count = n;
    return table;
}

// Each pass takes the first list not placed yet whose campaign is both cleared and installed, so
// the order is armoured, alchemist, reaper. The combined list is reached when no campaign is left,
// and needs two lists before it and an edition of 0 or less. With cleared = 5, everything
// installed and edition 0, the result is armoured, reaper, combined, and the last entry stays -1.
int32_t SoundTestEnv::ComputeOfferedLists(uint32_t cleared, bool hasFirst, bool hasAlchemist, bool hasReaper,
                                          int32_t edition, int32_t (&lists)[kMaxLists]) {
    bool placed[kMaxLists] = {};
    int32_t count = 0;
    for (int32_t& list : lists) list = -1;
    for (int32_t position = 0; position < kMaxLists; ++position) {
        int32_t list = -1;
        if (!placed[kList_Armoured] && hasFirst && (cleared & 1u)) list = kList_Armoured;
        else if (!placed[kList_Alchemist] && (cleared & 2u) && hasAlchemist) list = kList_Alchemist;
        else if (!placed[kList_Reaper] && (cleared & 4u) && hasReaper) list = kList_Reaper;
        else if (!placed[kList_All] && edition <= 0 && count >= 2) list = kList_All;
        // Nothing qualified in this pass; the entries not filled keep their -1.
        if (list < 0) continue;
        placed[list] = true;
        lists[count++] = list;
    }
    return count;
}

void SoundTestEnv::ComputeLists() {
    m_listCount = ComputeOfferedLists(SaveData::GetGlobalBlock().uCampaignsCleared, Installation::HasFirstCampaign(),
                                      Installation::HasAlchemistCampaign(), Installation::HasReaperCampaign(),
                                      Installation::GetEdition(), m_listTypes);
    // Builds the reverse map from a list to its place on the screen, with -1 for a list that is
    // not offered.
    for (int32_t& position : m_listPositions) position = -1;
    for (int32_t i = 0; i < m_listCount; ++i) m_listPositions[m_listTypes[i]] = i;
}

int32_t SoundTestEnv::GetListPosition(int32_t list) const {
    return list >= 0 && list < kMaxLists ? m_listPositions[list] : -1;
}

// Only beside a combined list: the campaign lists, in display order, each event once at its first place.
void SoundTestEnv::BuildCombinedList() {
    // The count is reset before the early return, so without a combined list its song count is 0.
    m_allCount = 0;
    if (GetListPosition(kList_All) < 0) return;
    int32_t total = 0;
    for (int32_t i = 0; i < m_listCount; ++i) total += m_listTypes[i] == kList_All ? 0 : GetSongCount(m_listTypes[i]);
    // The total includes events that several lists share, so it is an upper bound for the entries
    // stored below.
    QZ_ASSERT_TEXT(total < kMaxSongs, "songCount < kMaxSongs");
    for (int32_t i = 0; i < m_listCount; ++i) {
        const int32_t list = m_listTypes[i];
        if (list == kList_All) continue;
        int32_t count = 0;
        const SoundTestSong* table = GetSongTable(list, &count);
        for (int32_t position = 0; position < count && m_allCount < kMaxSongs; ++position) {
            // Songs are compared by event. With the armoured and alchemist lists, the 46 armoured
            // songs come first; events 52, 36 and 47 are then skipped as known, and 543 becomes
            // entry 46, remembered as position 3 of the alchemist list.
            bool seen = false;
            for (int32_t k = 0; k < m_allCount && !seen; ++k) {
                seen = GetSongEvent(m_allSongs[k].list, m_allSongs[k].position) == table[position].eventId;
            }
            if (!seen) m_allSongs[m_allCount++] = {list, position};
        }
    }
}

int32_t SoundTestEnv::GetSongCount(int32_t list) const {
    // This count is not valid until BuildCombinedList has run. The constructor plays its first
    // song earlier, which works because the first list offered is never the combined one.
    if (list == kList_All) return m_allCount;
    int32_t count = 0;
    GetSongTable(list, &count);
    return count;
}

int32_t SoundTestEnv::GetSongEvent(int32_t list, int32_t index) const {
    // The 0 given for a bad index is also a real event, so callers that start a sound have to
    // check the range themselves.
    if (index < 0 || index >= GetSongCount(list)) return 0;
    // The entries point at campaign lists and never at the combined one, so this goes one level
    // deep.
    if (list == kList_All) return GetSongEvent(m_allSongs[index].list, m_allSongs[index].position);
    return GetSongTable(list, nullptr)[index].eventId;
}

// The text lives in one member buffer, so the next name lookup overwrites it; callers that need it
// longer have to copy it.
const char* SoundTestEnv::GetSongNameByKey(int32_t kind, int32_t number) {
    if (kind < 0 || kind > 2) return nullptr;
    char key[64];
    snprintf(key, sizeof(key), kNameKeyFormats[kind], number + 1);
    snprintf(m_nameBuffer, sizeof(m_nameBuffer), "%s", m_strings.Get(key));
    return m_nameBuffer;
}

const char* SoundTestEnv::GetSongName(int32_t list, int32_t index) {
    if (index < 0 || index >= GetSongCount(list)) return nullptr;
    if (list == kList_All) return GetSongName(m_allSongs[index].list, m_allSongs[index].position);
    const SoundTestSong& song = GetSongTable(list, nullptr)[index];
    return GetSongNameByKey(song.nameKind, song.nameNumber);
}

// In the combined list a song keeps the number of its own list: entry 46 from the example above is
// position 3 of the alchemist list and shows as number 4.
const char* SoundTestEnv::FormatSongNumber(char* buffer, size_t size, int32_t index, int32_t list) {
    if (list == kList_All && index >= 0 && index < m_allCount) {
        return FormatSongNumber(buffer, size, m_allSongs[index].position, m_allSongs[index].list);
    }
    qzLocalizedFormat::Format(buffer, size, m_strings.Get("soundTest_songno"), "soundTest_songno", {index + 1});
    return buffer;
}

// ---- player ----

void SoundTestEnv::PlaySong(int32_t list, int32_t index) {
    // The old song is stopped and released before anything else, so two songs never sound
    // together, even when the new index turns out to be no song.
    if (m_song) m_song->Stop(true);
    m_song.Reset();
    m_eventId = GetSongEvent(list, index);
    // A position past the list (no list at all) is no song: event 0 is a real one.
    qzSoundScene* music = qzSoundManager::Get().GetSceneCount() > kMusicScene ? qzSoundManager::Get().GetScene(kMusicScene)
                                                                            : nullptr;
    if (music && index >= 0 && index < GetSongCount(list)) m_song = music->Play(m_eventId);
    // The constructor starts its first song when the now-playing text exists but the next label
    // does not, hence the two checks.
    if (m_nowPlaying) {
        char text[512];
        const char* name = GetSongName(list, index);
        // Copied out of the member buffer that GetSongName shares between calls, before the other
        // strings are looked up.
        char nameCopy[512];
        snprintf(nameCopy, sizeof(nameCopy), "%s", name ? name : " ");
        // The text names the mode in force, so m_mode has to be set before PlaySong is called, as
        // ChooseSong does.
        qzLocalizedFormat::Format(text, sizeof(text), m_strings.Get("soundTest_NowPlaying"), "soundTest_NowPlaying",
                                  {static_cast<const char*>(nameCopy), m_strings.Get(kModeKeys[m_mode])});
        m_nowPlaying->SetText(text);
        m_nowPlaying->Update(0.0f);
    }
    if (m_nextLabel) {
        SetLabel(m_nextLabel, HasNextSong() ? "soundTest_Next" : "soundTest_Restart");
        m_nextLabel->Update(0.0f);
    }
    // A new song starts with its loop not yet dealt with and the playlist running again;
    // UpdatePlayerEnd acts on both flags.
    m_loopHandled = false;
    m_finished = false;
}

// Playing in order ends when the next index would be the start again: with 46 songs and start 1,
// song 0 is the last, since (0 + 1) % 46 is 1. Both repeat modes always have a next song, and the
// single-song modes never do.
bool SoundTestEnv::HasNextSong() const {
    const int32_t n = GetSongCount(m_playingList);
    switch (m_mode) {
    case kMode_PlayAllInOrder: return n > 0 && (m_songIndex + 1) % n != m_startIndex;
    case kMode_PlayAllShuffle: return m_shufflePos + 1 < n;
    case kMode_RepeatAll:
    case kMode_RepeatAllShuffled: return true;
    default: return false;
    }
}

void SoundTestEnv::AdvancePlaylist() {
    m_playTimer = 0.0f;
    const int32_t n = GetSongCount(m_playingList);
    // An empty list would make the remainders below divide by zero. In the playlist modes it
    // counts as finished, so UpdatePlayerEnd does not ask again in each frame. The comparison
    // relies on those modes being numbered from kMode_PlayAllInOrder on.
    if (n <= 0) {
        if (m_mode >= kMode_PlayAllInOrder) m_finished = true;
        return;
    }
    switch (m_mode) {
    case kMode_PlayAllInOrder:
        // The index wraps past the end of the list, and coming back to the start ends the run
        // without playing that song again.
        m_songIndex = (m_songIndex + 1) % n;
        if (m_songIndex == m_startIndex) m_finished = true;
        else PlaySong(m_playingList, m_songIndex);
        break;
    case kMode_PlayAllShuffle:
        ++m_shufflePos;
        if (m_shufflePos >= n) {
            m_finished = true;
        } else {
            m_songIndex = m_order[m_shufflePos];
            PlaySong(m_playingList, m_songIndex);
        }
        break;
    case kMode_RepeatAll:
        m_songIndex = (m_songIndex + 1) % n;
        PlaySong(m_playingList, m_songIndex);
        break;
    case kMode_RepeatAllShuffled:
        ++m_shufflePos;
        // The order is used up, so a new one is made. The random song is stored in m_songIndex
        // first because ShufflePlaylist puts that song at the front; reading m_order[0] below then
        // gives the same song.
        if (m_shufflePos >= n) {
            m_shufflePos = 0;
            const uint32_t draw = qzRandomInt();
            m_songIndex = int32_t(draw % uint32_t(n));
            ShufflePlaylist();
        }
        m_songIndex = m_order[m_shufflePos];
        PlaySong(m_playingList, m_songIndex);
        break;
    default: break;
    }
}

// Starts from the plain order and swaps two random places 2 * n times. The current song is then
// moved to the front, so that the run begins with it and does not meet it again later. m_songIndex
// must lie within the playing list.
void SoundTestEnv::ShufflePlaylist() {
    const int32_t n = GetSongCount(m_playingList);
    if (n <= 0) return;
    for (int32_t i = 0; i < n; ++i) m_order[i] = i;
    for (int32_t step = 0; step < 2 * n; ++step) {
        const uint32_t a = qzRandomInt() % uint32_t(n);
        const uint32_t b = qzRandomInt() % uint32_t(n);
        if (a == b) continue;
        const int32_t swap = m_order[a];
        m_order[a] = m_order[b];
        m_order[b] = swap;
    }
    // With the order 2, 0, 1 and current song 1, the search stops at place 2. The 2 from the front
    // goes there and the order becomes 1, 0, 2, so no song is lost or doubled.
    int32_t at = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (m_order[i] != m_songIndex) continue;
        at = i;
        break;
    }
    m_order[at] = m_order[0];
    m_order[0] = m_songIndex;
}

void SoundTestEnv::ChooseSong(int32_t index) {
    m_playTimer = 0.0f;
    // Choosing the song that is already playing from this list toggles its pause and changes
    // nothing else; a newly picked mode is not taken over here.
    if (GetSongEvent(m_shownList, index) == m_eventId && m_playingList == m_shownList && m_song) {
        m_song->SetPaused(!m_song->IsPaused());
        return;
    }
    // Only a new song makes the shown list the playing one and puts the picked mode in force.
    m_playingList = m_shownList;
    m_songIndex = index;
    m_mode = m_pendingMode;
    PlaySong(m_playingList, m_songIndex);
    m_shufflePos = 0;
    // The start index marks where playing in order stops and where a restart begins. The shuffle
    // comes after it and after m_songIndex, so that the chosen song stands first in the new order.
    m_startIndex = m_songIndex;
    if (m_mode == kMode_PlayAllShuffle || m_mode == kMode_RepeatAllShuffled) ShufflePlaylist();
}

// With no song to follow, the run goes back to the song it was started with. The index is set
// before the shuffle, which puts that song first again.
void SoundTestEnv::NextOrRestart() {
    if (HasNextSong()) {
        AdvancePlaylist();
        return;
    }
    m_songIndex = m_startIndex;
    PlaySong(m_playingList, m_startIndex);
    m_shufflePos = 0;
    if (m_mode == kMode_PlayAllShuffle || m_mode == kMode_RepeatAllShuffled) ShufflePlaylist();
}

void SoundTestEnv::CycleMode() {
    // Steps the picked mode and wraps to 0 after the last one. The running song keeps its mode
    // until ChooseSong starts another song.
    m_pendingMode = m_pendingMode + 1 >= kModeCount ? 0 : m_pendingMode + 1;
    SetModeLabel(m_pendingMode);
    PlaySound(kSound_Mode);
}

// Reads length, position and loop points in seconds. Without a song the last values stay, so the
// progress bar holds its place between two songs.
void SoundTestEnv::UpdatePlayerClock(float dt) {
    if (m_song) {
        m_songLength = float(m_song->GetLengthMs()) / 1000.0f;
        m_songPosition = m_song->GetPositionSeconds();
        uint32_t start = 0, end = 0;
        m_song->GetLoopPointsMs(&start, &end);
        m_loopStart = float(start) / 1000.0f;
        m_loopEnd = float(end) / 1000.0f;
    }
    float fraction = 0.0f;
    // Before the end, the fraction is position over length. A looping song runs past its length,
    // and the bar then shows the place within the loop section: with length 100, loop 20 to 100
    // and position 130, that is 30 of 80, or 0.375. A length of 0 leaves the bar at 0.
    if (m_songLength > 0.0f) {
        if (m_songPosition < m_songLength) {
            fraction = std::fmod(m_songPosition, m_songLength) / m_songLength;
        } else {
            const float section = m_loopEnd - m_loopStart;
            // No loop section: past the end is the end.
            fraction = section > 0.0f ? std::fmod(m_songPosition - m_songLength, section) / section : 1.0f;
        }
    }
    m_progress = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
    // The timer runs only while the song sounds. A pause sets it back to 0, so the blinking starts
    // anew on resume.
    if (m_song && !m_song->IsPaused()) m_playTimer += dt;
    else m_playTimer = 0.0f;
}

void SoundTestEnv::UpdatePlayerEnd() {
    // The playlist has run out while a song is still held, so that song is cut off here.
    if (m_finished && m_song) {
        m_song->Stop(true);
        m_song.Reset();
    }
    if (m_song) {
        // Looping is settled once for each song: single-loop mode keeps it, and the other modes
        // ask for it to be switched off, again in each frame until DisableLoop reports success.
        if (!m_loopHandled) {
            if (m_mode == kMode_LoopSingle) m_loopHandled = true;
            else m_loopHandled = m_song->DisableLoop();
        }
        // A song that ran past its length is over and gets released; the next frame finds no song
        // and goes to the branch below. The zero check skips a song whose length is not known.
        if (m_mode != kMode_LoopSingle && m_songLength != 0.0f && m_songPosition > m_songLength) {
            m_song->Stop(true);
            m_song.Reset();
            if (m_mode == kMode_PlaySingle && m_playLabel) SetLabel(m_playLabel, "menu_song_play");
        }
    } else if (!m_finished) {
        // No song is held and the playlist is not finished: single-loop mode starts the same song
        // again, play-once mode stays silent, and the other modes move on.
        if (m_mode == kMode_LoopSingle) PlaySong(m_playingList, m_songIndex);
        else if (m_mode != kMode_PlaySingle) AdvancePlaylist();
    }
}

// ---- screen ----

SoundTestEnv::SoundTestEnv() {
    AddComponent(&m_emitter, false);
    if (AssetManager* assets = AssetManager::GetIfExists()) assets->LoadPak(kPak, AssetManager::kPakGroup_Stage);
    // The screen opens on the song at index 1, the second of its list, looping until the player
    // picks another mode.
    m_mode = m_pendingMode = kMode_LoopSingle;
    m_songIndex = m_startIndex = 1;
    // The icons, the first song and the shown list below all depend on this result.
    ComputeLists();
    DialogueManager& dialogue = DialogueManager::Get();
    dialogue.Init();
    ClearSoundTestToBlack();
    if (qzInput::Exists()) {
        const int32_t channel = qzInput::Get()->GetPlayerChannel(0);
        QZ_ASSERT_TEXT(channel < kControllersMax, "channel < QZ_CONTROLLERS_MAX");
    }
    // Bound before the first text is made, since the labels below look their strings up at once.
    m_strings.Bind(kStrings);

    m_bard = NewSprite(kBardBank, "idle", qzVec3(-15.0f, 3.8f, -2.0f));
    // The negative x scale mirrors the bard.
    m_bard->m_scale = qzVec3(-1.0f, 1.0f, -1.0f);
    AddComponent(m_bard, true);
    m_dancer = NewSprite(kDancerBank, "idle", qzVec3(16.0f, 3.8f, -2.0f));
    AddComponent(m_dancer, true);
    m_title = NewText(" ", kTitleColour, kAlignCentred, qzVec3(0.0f, 8.94f, -2.0f), 0.0f, false);
    // This manager carries the background window and has no owner to report to; the song grid gets
    // its own manager in BuildSongPage.
    m_layout = new qzMenuManager(nullptr);
    m_layout->Load(kLayout);
    m_layout->Build("base");
    AddComponent(m_layout, true);
    qzMenuItem* window = m_layout->FindItemByName("window2");
    if (TiledRectAnim* frame = window ? window->FindComponent<TiledRectAnim>() : nullptr) frame->SetVisible(true);

    // With three lists n is 0.5, so the first icon stands at a quarter of a step minus 4.296, and
    // the others follow one step apart.
    const float n = float(m_listCount) / 6.0f;
    for (int32_t i = 0; i < m_listCount; ++i) {
        CharacterPortraitIcon* icon = new CharacterPortraitIcon(this, m_listTypes[i], SpritePass());
        const float x = (1.0f - n) * kListIconStep * 0.5f - n * 8.592f + kListIconStep * float(i);
        icon->SetPosition(qzVec3(x, kListIconY, kListIconZ));
        icon->SetSelected(i == 0);
        qzEntity::AddChild(GetRootEntity(), icon);
        m_listIcons[i] = icon;
    }
    // With no list offered this is -1. The song count is then 0, and PlaySong starts nothing.
    m_shownList = m_playingList = m_listTypes[0];

    qzVec3 nowPlayingAt(0.25f, 2.4733334f, -2.0f);
    if (JapaneseKanji()) nowPlayingAt.y -= 0.3f;
    m_nowPlaying = NewText(" ", kWhite, kAlignCentred, nowPlayingAt, 0.0f, false);
    PlaySong(m_playingList, 1);

    m_number = NewText(" ", kGrey, kAlignNumber, qzVec3(9.45f, -1.42f, -2.0f), 16.0f, false);
    char number[128];
    // The song shown here is index 1, so the list needs at least two entries.
    if (GetSongCount(m_playingList) > 1) m_number->SetText(FormatSongNumber(number, sizeof(number), 1, m_playingList));
    m_name = NewText(" ", kGrey, kAlignName, qzVec3(1.5f, -3.3f, -2.0f), 16.0f, false);
    m_name->StoreOffset(qzVec3(1.6f, -0.95f, 0.0f));
    if (const char* name = GetSongName(m_playingList, 1)) m_name->SetText(name);
    m_playLabel = NewText(m_strings.Get("menu_song_choose"), kWhite, kAlignCentred, qzVec3(-11.25f, kBottomY, kLabelZ), 0.0f,
                          false);
    m_nextLabel = NewText(" ", kWhite, kAlignCentred, qzVec3(-7.5f, kBottomY, kLabelZ), 0.0f, false);
    // There is nothing to skip to while a list is being chosen; EnterSongMenu shows the label.
    m_nextLabel->SetVisible(false);
    m_modeLabel = NewText(m_strings.Get("menu_song_select"), kWhite, kAlignCentred, qzVec3(5.0f, kBottomY, kLabelZ), 0.0f,
                          false);
    m_progressBar = SliderWidget::CreateAlt(this, SpritePass(), 5.0f);
    m_progressBar->SetPosition(qzVec3(-4.8f, JapaneseKanji() ? 0.1f : 0.64f, 0.0f));
    for (qzAnimComponent* piece : m_progressBar->GetBackPieces()) {
        // Splits the packed colour into its four bytes, lowest byte first.
        for (int32_t byte = 0; byte < 4; ++byte) piece->m_sprite.m_colour[byte] = uint8_t(kNameColour >> (8 * byte));
    }
    m_progressBar->SetValue(0.0f);
    // The same -0.1 that Update subtracts, so the knob does not jump in the first frame.
    m_progressBar->GetKnob()->StoreOffset(qzVec3(-0.1f, 0.0f, 0.0f));
    qzEntity::AddChild(GetRootEntity(), m_progressBar);

    // Needs the list positions from ComputeLists, and has to run before the combined list can be
    // shown or counted.
    BuildCombinedList();
    m_dimScrolls = true;
    m_listPos = 0;
    SetSongList(m_listTypes[0]);
    // With a single list or none there is nothing to choose between, so the screen goes straight
    // to the songs, and the arrows are not made.
    if (m_listCount >= 2) {
        m_arrows = new SoundTestListArrows(this, qzVec3(-12.24f, 4.96f, -1.0f), qzVec3(11.76f, 4.96f, -1.0f));
        qzEntity::AddChild(GetRootEntity(), m_arrows);
    } else {
        EnterSongMenu();
        m_choosingList = false;
    }
}

SoundTestEnv::~SoundTestEnv() {
    if (AssetManager* assets = AssetManager::GetIfExists()) assets->UnloadStageContent();
    if (m_song) m_song->Stop(true);
    m_song.Reset();
    ClearSoundTestToBlack();
    // The emitter is a member rather than a heap object, so it is taken out of the component list
    // before the base class is destroyed.
    RemoveComponent(&m_emitter);
}

// The component is added to the screen here, so callers keep a pointer to it and must not add it
// again. A box width of 0 leaves the default box in place.
qzTextComponent* SoundTestEnv::NewText(const char* text, uint32_t colour, uint32_t flags, const qzVec3& position,
                                       float boxWidth, bool ignoreAlternates) {
    qzTextComponent* component = new qzTextComponent();
    qzTextBox box;
    if (boxWidth > 0.0f) box = qzTextBox{1, boxWidth, 0.0f, 0.0f};
    component->Setup(TextPass(), kFont, text, colour, flags, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, ignoreAlternates, box);
    component->m_position = position;
    component->SetVisible(true);
    component->Update(0.0f);
    AddComponent(component, true);
    return component;
}

void SoundTestEnv::SetLabel(qzTextComponent* text, const char* key) {
    text->SetText(m_strings.Get(key));
    // The zero step brings the text up to date now instead of with the next frame.
    text->Update(0.0f);
}

void SoundTestEnv::SetModeLabel(int32_t mode) {
    char text[256];
    qzLocalizedFormat::Format(text, sizeof(text), m_strings.Get("soundTest_Mode"), "soundTest_Mode",
                              {m_strings.Get(kModeKeys[mode])});
    m_modeLabel->SetText(text);
    m_modeLabel->Update(0.0f);
}

void SoundTestEnv::PlaySound(int32_t event) { m_emitter.Play(kEffectsScene, event); }

// Gives null without an input system, and falls back to controller 0 when the player has no
// channel.
qzController* SoundTestEnv::Controller() const {
    if (!qzInput::Exists()) return nullptr;
    const int32_t channel = qzInput::Get()->GetPlayerChannel(0);
    return qzInput::Get()->GetController(uint32_t(channel >= 0 ? channel : 0));
}

void SoundTestEnv::OverrideTagColour(qzTextComponent* text, uint32_t colour, bool release) {
    if (!text) return;
    // A text that has no lines yet is updated first, so that there are tags whose colours can be
    // overridden.
    if (text->GetLineCount() == 0) text->Update(0.0f);
    text->OverrideTagColours(colour, release);
}

void SoundTestEnv::SetSongList(int32_t list) {
    // The old panel goes first, and the new one must exist before BuildSongPage, because
    // RefreshPage sets the page slider inside it.
    if (m_pagePanel) m_pagePanel->Kill();
    m_pagePanel = new SoundTestPagePanel(this, list);
    qzEntity::AddChild(GetRootEntity(), m_pagePanel);
    m_shownList = list;
    m_title->SetColour(kTitleColour);
    // The space stays in the title when the list has no speaker name, or when no list is offered
    // at all.
    const char* argument = " ";
    if (list == kList_All) {
        argument = m_strings.Get(CharacterPortraitIcon::kLabelKey);
    } else if (list >= 0 && list <= kList_Reaper) {
        const char* name = DialogueManager::Get().GetCharacterName(kListSpeakers[list]);
        if (name) argument = name;
    }
    char title[512];
    qzLocalizedFormat::Format(title, sizeof(title), m_strings.Get("title_soundTest"), "title_soundTest", {argument});
    m_title->SetText(title);
    m_pagePanel->Update(0.0f);
    m_songCount = GetSongCount(list);
    m_pageCount = m_songCount / kSongsPerPage + 1;
    // Page, key and slot start over with the list. With slot 0 as the previous one, selecting the
    // first item is no move between rows and does not turn the page.
    m_page = 0;
    m_selectedKey = 0;
    m_selectedSlot = 0;
    m_title->Update(0.0f);
    // The controller light takes the first tag colour of the title, or white if the title has
    // none. The title is updated just before, so the new text is the one that is read.
    uint32_t light = kWhite;
    if (!m_title->GetFirstTagColour(&light)) light = kWhite;
    ControllerLight::SetAll(light);
    BuildSongPage();
}

void SoundTestEnv::BuildSongPage() {
    // A rebuild removes the old grid with its labels and icons. The cursor is detached as listener
    // first, and each part leaves the component list before it is deleted, so neither keeps a dead
    // pointer.
    if (m_grid) {
        if (m_cursor && m_grid->m_listener == m_cursor) m_grid->m_listener = nullptr;
        RemoveComponent(m_grid);
        delete m_grid;
        m_grid = nullptr;
        for (qzTextComponent*& label : m_slotLabels) {
            RemoveComponent(label);
            delete label;
            label = nullptr;
        }
        for (qzAnimComponent*& icon : m_slotIcons) {
            RemoveComponent(icon);
            delete icon;
            icon = nullptr;
        }
    }
    // The menu manager calls this screen back for moves and presses in the grid. It starts without
    // a cursor; CreateSongCursor adds one when the player enters the songs.
    m_grid = new qzMenuManager(this);
    m_grid->Load(kLayout);
    m_grid->Build("base");
    m_grid->m_startIsExtra = true;
    m_grid->m_inputMode = 1;
    AddComponent(m_grid, true);
    for (int32_t s = 0; s < kSongsPerPage; ++s) {
        // Slots fill the grid row by row, 2.7 apart across and 2.9 down.
        const int32_t col = s % kGridColumns, row = s / kGridColumns;
        const qzVec3 at(2.7f * float(col) - 15.2f, -2.9f * float(row) - 1.9f, 2.0f);
        char name[32];
        snprintf(name, sizeof(name), "item_%i%i", col, row);
        qzMenuItem* item = NewPlacedMenuItem(name, at);
        m_slotIcons[s] = NewSprite(kScrollBank, "idle", at);
        // Icons and labels are added to the screen and not to the menu item, so deleting the grid
        // does not remove them; the loops at the top do.
        AddComponent(m_slotIcons[s], true);
        qzMenuAction* action = new qzMenuAction(m_grid, item->m_key);
        // SlotOfKey finds the slot number here again.
        action->m_spare = s;
        // Must build the same names as the items above, because a link is the hash of the target's
        // name.
        auto keyOf = [](int32_t c, int32_t r) {
            char linked[32];
            snprintf(linked, sizeof(linked), "item_%i%i", c, r);
            return int32_t(qzHashString(linked));
        };
        // Adding 2 is a step up only with three rows, and adding 5 a step left only with six
        // columns, so both numbers have to follow the grid size. The wraps between first and last
        // row are what OnSelectionChanged reads as a page turn.
        action->SetLink(kMenuInput_Up, keyOf(col, (row + 2) % kGridRows));
        action->SetLink(kMenuInput_Down, keyOf(col, (row + 1) % kGridRows));
        action->SetLink(kMenuInput_Left, keyOf((col + 5) % kGridColumns, row));
        action->SetLink(kMenuInput_Right, keyOf((col + 1) % kGridColumns, row));
        item->AddComponent(action, true);
        qzTextComponent* label = new qzTextComponent();
        label->Setup(SpritePass(), kNumberFont, " ", kWhite, kAlignSlotLabel, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, true, true,
                     qzTextBox{});
        label->m_position = at + qzVec3(-0.01f, -0.2f, 0.0f);
        label->SetTextf("No.%i", s + 1);
        label->SetVisible(true);
        AddComponent(label, true);
        m_slotLabels[s] = label;
        m_grid->AddItem(item);
    }
    RefreshPage();
    m_grid->Update(0.0f);
}

void SoundTestEnv::RefreshPage() {
    for (int32_t s = 0; s < kSongsPerPage; ++s) {
        const int32_t n = m_page * kSongsPerPage + s;
        qzAnimComponent* icon = m_slotIcons[s];
        qzTextComponent* label = m_slotLabels[s];
        if (!icon || !label) continue;
        label->SetTextf("No.%i", n + 1);
        // The last page can run past the list; those slots are hidden but can still be selected.
        const bool shown = n < m_songCount;
        if (shown) {
            if (qzFileReader::IsInData(kScrollBank)) {
                icon->SetAnb(kScrollBank);
                icon->Play("idle", -1, 1.0f);
            }
            // The palette depends on m_dimScrolls, so callers set that flag before they build or
            // refresh a page.
            SetPalette(icon, m_dimScrolls ? kPalette_ScrollCollected : kPalette_Scroll);
        }
        icon->SetVisible(shown);
        label->SetVisible(shown);
        icon->Update(0.0f);
        label->Update(0.0f);
    }
    SliderWidget* slider = m_pagePanel ? m_pagePanel->GetSlider() : nullptr;
    if (!slider) return;
    // A single page needs no slider, and this also keeps the division below from dividing by zero.
    // Page 1 of 3 gives 1 / 2 = 0.5.
    if (m_pageCount == 1) {
        slider->SetVisible(false);
    } else {
        slider->SetVisible(true);
        slider->SetValue(float(m_page) / float(m_pageCount - 1));
    }
    slider->Update(0.0f);
}

void SoundTestEnv::EnterSongMenu() {
    // Cleared before the list is rebuilt, so that the icons come up in their normal palette.
    m_dimScrolls = false;
    SetSongList(m_listTypes[m_listPos]);
    // The cursor attaches to the grid, so it has to follow SetSongList, which makes a new one. It
    // also selects the first slot, which fills in number and name.
    CreateSongCursor();
    m_choosingList = false;
    m_number->SetColour(kWhite);
    OverrideTagColour(m_number, kWhite, true);
    m_name->SetColour(kNameColour);
    OverrideTagColour(m_name, kNameColour, true);
    // Starts the choice from the mode in force, dropping one that was picked earlier but not used.
    m_pendingMode = m_mode;
    m_playLabel->SetColour(kWhite);
    SetLabel(m_playLabel, "menu_song_play");
    SetModeLabel(m_pendingMode);
    ShowNextLabel();
    // The English labels fit side by side on one line. The other languages get two lines, with the
    // mode above and the play and next labels below.
    if (qzPlatform::Get().GetLanguage() == kLanguage_English) {
        m_playLabel->m_position = qzVec3(-15.25f, kBottomY, kLabelZ);
        m_modeLabel->m_position = qzVec3(8.6f, kBottomY, kLabelZ);
        m_nextLabel->m_position = qzVec3(-7.1f, kBottomY, kLabelZ);
    } else {
        m_modeLabel->m_position = qzVec3(0.0f, -9.8f, kLabelZ);
        m_playLabel->m_position = qzVec3(-8.25f, -11.226666f, kLabelZ);
        m_nextLabel->m_position = qzVec3(8.0f, -11.226666f, kLabelZ);
    }
    m_playLabel->Update(0.0f);
    m_modeLabel->Update(0.0f);
    m_nextLabel->Update(0.0f);
}

void SoundTestEnv::ShowNextLabel() {
    SetLabel(m_nextLabel, HasNextSong() ? "soundTest_Next" : "soundTest_Restart");
    m_nextLabel->SetVisible(true);
}

void SoundTestEnv::CreateSongCursor() {
    if (m_cursor) {
        // The grid must not keep the old cursor as its listener once that cursor is deleted.
        if (m_grid && m_grid->m_listener == m_cursor) m_grid->m_listener = nullptr;
        RemoveComponent(m_cursor);
        delete m_cursor;
    }
    m_cursor = new ArrowWidget(kCursorBank, "cursorLarge", SpritePass());
    // Follows the grid's selection transform, so a cursor belongs to one grid and is made again
    // for the next.
    m_cursor->SetParent(&m_grid->m_selectionTransform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    m_cursor->StoreOffset(qzVec3(0.0f, 0.5f, 0.0f));
    AddComponent(m_cursor, true);
    m_grid->m_listener = m_cursor;
    // The cursor is already the listener at this point, so it is in place for this first
    // selection.
    if (qzMenuItem* first = GetSlotItem(0)) m_grid->Select(first->m_key, true, false);
    m_dimScrolls = false;
}

// Rebuilds the item name from the slot, column first, and lets the grid look it up; a slot off the
// page gives null.
qzMenuItem* SoundTestEnv::GetSlotItem(int32_t slot) const {
    if (!m_grid || slot < 0 || slot >= kSongsPerPage) return nullptr;
    char name[16];
    snprintf(name, sizeof(name), "item_%i%i", slot % kGridColumns, slot / kGridColumns);
    return m_grid->FindItemByName(name);
}

// Gives -1 for a key without an item or an item without an action, and the callers then ignore the
// key.
int32_t SoundTestEnv::SlotOfKey(int32_t key) const {
    qzMenuItem* item = m_grid ? m_grid->FindItem(key) : nullptr;
    qzMenuAction* action = item ? item->FindComponent<qzMenuAction>() : nullptr;
    return action ? action->m_spare : -1;
}

void SoundTestEnv::ShowPlayState(int32_t index) {
    // Comparing the lists as well as the events matters, since one event can stand in several
    // lists.
    const bool playing = m_song && m_playingList == m_shownList && GetSongEvent(m_shownList, index) == m_eventId;
    if (playing) SetLabel(m_playLabel, m_song->IsPaused() ? "soundTest_Resume" : "soundTest_Pause");
    else SetLabel(m_playLabel, "menu_song_play");
}

void SoundTestEnv::OnSelectionChanged(int32_t key) {
    m_selectedKey = key;
    const int32_t s = SlotOfKey(key);
    if (s < 0) return;
    // A step from the last row to the first turns to the next page, and one from the first to the
    // last turns back; both wrap around the page count. Steps through a middle row stay on the
    // page.
    const int32_t previousRow = m_selectedSlot / kGridColumns, row = s / kGridColumns;
    if (previousRow == kGridRows - 1 && row == 0) {
        m_page = m_page + 1 >= m_pageCount ? 0 : m_page + 1;
        RefreshPage();
    } else if (row == kGridRows - 1 && previousRow == 0) {
        m_page = m_page - 1 < 0 ? m_pageCount - 1 : m_page - 1;
        RefreshPage();
    }
    m_playLabel->SetColour(kWhite);
    SetLabel(m_playLabel, "menu_song_play");
    // Worked out after a possible page turn, so that it names the song now under the cursor.
    const int32_t n = m_page * kSongsPerPage + s;
    // An empty slot on the last page clears number and name and greys the play label.
    if (n >= m_songCount) {
        m_number->SetText(" ");
        m_name->SetText(" ");
        m_playLabel->SetColour(kGrey);
    } else {
        char number[128];
        m_number->SetText(FormatSongNumber(number, sizeof(number), n, m_shownList));
        const char* name = GetSongName(m_shownList, n);
        m_name->SetText(name ? name : " ");
        if (m_song && m_playingList == m_shownList && GetSongEvent(m_shownList, n) == m_eventId) {
            SetLabel(m_playLabel, m_song->IsPaused() ? "soundTest_Resume" : "soundTest_Pause");
        }
    }
    // Kept for the next move, whose row is compared with this one.
    m_selectedSlot = s;
    m_playLabel->Update(0.0f);
}

void SoundTestEnv::OnAccept(int32_t key) {
    const int32_t s = SlotOfKey(key);
    if (s < 0) return;
    const int32_t n = m_page * kSongsPerPage + s;
    // An empty slot answers with a sound and leaves the music as it is.
    if (n >= m_songCount) {
        PlaySound(kSound_EmptySlot);
        return;
    }
    ChooseSong(n);
    m_playLabel->SetColour(kWhite);
    // ChooseSong has either started the song or toggled its pause, so the label offers the
    // opposite of the state it left.
    SetLabel(m_playLabel, m_song && m_song->IsPaused() ? "soundTest_Resume" : "soundTest_Pause");
}

void SoundTestEnv::OnExtraButton(int32_t) {
    // The playlist moves on, but the cursor stays where it is, so the play label is worked out
    // again for the selected slot.
    NextOrRestart();
    ShowPlayState(m_page * kSongsPerPage + m_selectedSlot);
    m_playLabel->Update(0.0f);
}

void SoundTestEnv::UpdateActors() {
    const bool playing = m_song && !m_song->IsPaused();
    if (playing) {
        // A new piece is drawn when the bard was idle or has finished the last one, so an
        // animation is never cut short by another while the song plays.
        if (m_bard->IsSequence("idle") || m_bard->GetLoopsLeft() == 0) {
            const uint32_t pick = qzRandomInt() % 4u;
            const char* music[4] = {"music1", "music2", "music3", "music4"};
            m_bard->Play(music[pick], 1, 1.0f, true);
        }
        if (m_dancer->IsSequence("idle") || m_dancer->GetLoopsLeft() == 0) {
            const uint32_t pick = qzRandomInt() % 2u;
            // One to three rounds of the dance, so the changes do not fall into a fixed beat.
            const uint32_t loops = qzRandomInt() % 3u + 1u;
            m_dancer->Play(pick == 0 ? "dance1" : "dance2", int32_t(loops), 0.75f, true);
        }
    } else {
        // Idle is started once and not again in each frame, which would hold the animation at its
        // beginning.
        if (!m_bard->IsSequence("idle")) m_bard->Play("idle", -1, 1.0f);
        if (!m_dancer->IsSequence("idle")) m_dancer->Play("idle", -1, 1.0f);
    }
}

void SoundTestEnv::UpdateBlink() {
    // On for the first of every two seconds: 0.5 gives 15 and is on, 1.5 gives 45 and is off, 2.2
    // gives 66, wraps to 6 and is on again.
    const bool blinkOn = int32_t(m_playTimer * 30.0f) % 60 < 30;
    // Nothing blinks while a list is being chosen or while the shown list is not the one playing.
    if (m_choosingList || m_shownList != m_playingList || !m_song) return;
    for (int32_t s = 0; s < kSongsPerPage; ++s) {
        if (!m_slotIcons[s]) continue;
        // The playing song blinks while it sounds and stays lit while it is paused; the other
        // slots get the normal palette back.
        const bool flash = GetSongEvent(m_shownList, m_page * kSongsPerPage + s) == m_eventId &&
                           (blinkOn || m_song->IsPaused());
        SetPalette(m_slotIcons[s], flash ? kPalette_ScrollFlash : kPalette_Scroll);
    }
}

// Turns a held button into single presses. The first frame passes because the timer is 0, and the
// following ones are swallowed until the timer passes the threshold and returns to 0, which lets
// the next frame through. The first wait uses kFirstRepeat, later ones kNextRepeat, and letting go
// resets both.
void SoundTestEnv::ApplyKeyRepeat(int32_t index, bool& pressed) {
    if (!pressed) {
        m_repeatTimers[index] = 0.0f;
        m_firstRepeat[index] = true;
        return;
    }
    const float threshold = m_firstRepeat[index] ? kFirstRepeat : kNextRepeat;
    if (m_repeatTimers[index] > 0.0f) pressed = false;
    m_repeatTimers[index] += m_dt;
    if (m_repeatTimers[index] > threshold) {
        m_repeatTimers[index] = 0.0f;
        m_firstRepeat[index] = false;
    }
}

void SoundTestEnv::RequestTitle() {
    // A state change already under way is not requested twice, though the sound plays each time.
    if (!qzWorldManager::IsStatePending()) {
        qzWorldManager::RequestState(kTitleOutType, GAMESTATE_MENU_TITLE, kTitleInType, kTitleFade, kTitleFade, 0.0f);
    }
    PlaySound(kSound_Back);
}

void SoundTestEnv::LeaveSongMenu() {
    // Both flags are set before SetSongList, which rebuilds the page in the dimmed palette. The
    // song itself goes on playing.
    m_dimScrolls = true;
    m_choosingList = true;
    SetSongList(m_listTypes[m_listPos]);
    m_number->SetColour(kGrey);
    OverrideTagColour(m_number, kGrey, false);
    m_name->SetColour(kGrey);
    OverrideTagColour(m_name, kGrey, false);
    m_playLabel->SetColour(kWhite);
    SetLabel(m_playLabel, "menu_song_choose");
    m_playLabel->m_position = qzVec3(-11.25f, kBottomY, kLabelZ);
    SetLabel(m_modeLabel, "menu_song_select");
    m_modeLabel->m_position = qzVec3(5.0f, kBottomY, kLabelZ);
    m_nextLabel->SetVisible(false);
    PlaySound(kSound_Back);
    // Without a cursor the grid must not react, so it is switched off, and it lets go of the
    // cursor before that is deleted below.
    m_grid->m_enabled = false;
    m_grid->m_listener = nullptr;
    if (m_cursor) {
        RemoveComponent(m_cursor);
        delete m_cursor;
        m_cursor = nullptr;
    }
}

void SoundTestEnv::HandleInput() {
    qzController* pad = Controller();
    auto down = [pad](const char* menuName, const char* name) {
        if (!pad) return false;
        const int32_t a = pad->GetActionIndex(menuName), b = pad->GetActionIndex(name);
        // Either of the two action names will do; an index below 0 means the controller does not
        // have that action.
        return (a >= 0 && pad->GetActionDownTime(a) != 0.0f) || (b >= 0 && pad->GetActionDownTime(b) != 0.0f);
    };
    bool confirm = ConfirmButtons::IsConfirmPressed(pad, true);
    bool back = ConfirmButtons::IsBackPressed(pad);
    bool left = down("leftMenu", "left"), right = down("rightMenu", "right");
    bool up = down("upMenu", "up"), downPressed = down("downMenu", "down");
    bool select = pad && pad->GetActionValueByName("select") != 0.0f;
    ApplyKeyRepeat(kRepeat_Left, left);
    ApplyKeyRepeat(kRepeat_Right, right);
    ApplyKeyRepeat(kRepeat_Up, up);
    ApplyKeyRepeat(kRepeat_Down, downPressed);
    ApplyKeyRepeat(kRepeat_Confirm, confirm);
    // The presses are dropped after the repeat timers have run, so a button held through a
    // transition is still tracked as held.
    if (qzWorldManager::IsTransitioning()) confirm = back = left = right = up = downPressed = select = false;

    if (m_choosingList) {
        m_dimScrolls = true;
        // One action is taken per frame, with back before left, right and confirm. Left and right
        // wrap around the lists and rebuild the page at once, so the player sees each list before
        // entering it.
        if (back) {
            RequestTitle();
        } else if (left && m_listCount > 0) {
            PlaySound(kSound_Move);
            m_listPos = m_listPos - 1 < 0 ? m_listCount - 1 : m_listPos - 1;
            SetSongList(m_listTypes[m_listPos]);
        } else if (right && m_listCount > 0) {
            PlaySound(kSound_Move);
            m_listPos = m_listPos + 1 >= m_listCount ? 0 : m_listPos + 1;
            SetSongList(m_listTypes[m_listPos]);
        } else if (confirm && m_listCount > 0) {
            PlaySound(kSound_EnterList);
            EnterSongMenu();
        }
    } else {
        // Back returns to the list choice only if there is one; with a single list it leaves for
        // the title, as the constructor skipped that step.
        if (back && m_listCount >= 2) {
            LeaveSongMenu();
        } else if (back) {
            RequestTitle();
        } else if (select) {
            CycleMode();
        } else if (left || right || up || downPressed) {
            // Only the sound is made here. The grid moves the selection through its links, and a
            // confirm press arrives through OnAccept.
            PlaySound(kSound_Move);
        }
    }
    // Run after the input, so the icons show a list change in the same frame.
    for (int32_t i = 0; i < m_listCount; ++i) {
        if (m_listIcons[i]) m_listIcons[i]->SetSelected(i == m_listPos);
    }
}

void SoundTestEnv::Update(float dt) {
    // Stored for ApplyKeyRepeat, which HandleInput calls at the end of this update.
    m_dt = dt;
    qzEnv::Update(dt);
    // Comes before UpdatePlayerEnd, so that a song just started is judged by its own length and
    // position and not by those of the song before.
    UpdatePlayerClock(dt);
    if (m_progressBar) {
        m_progressBar->SetValue(m_progress);
        // The knob travels the width of the bar's pieces in proportion to the progress, less the
        // small offset it starts with.
        m_progressBar->GetKnob()->StoreOffset(
            qzVec3(m_progress * m_progressBar->GetPieces() * SliderWidget::kSpacing - 0.1f, 0.0f, 0.0f));
    }
    UpdateActors();
    UpdateBlink();
    UpdatePlayerEnd();
    HandleInput();
}
