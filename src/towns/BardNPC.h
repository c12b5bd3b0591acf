#pragma once
// Built by the object factory for BARD_NPC (169): the town's musician, a town character. He buys the song scrolls
// found in the stages (500 gold apiece), tells the story of one of them, and performs any learned song chosen from
// his song list, giving off notes while he plays. In the crowned hero's campaign his dialogue's level-select cue
// opens the stage board instead of the list.
#include <cstddef>
#include <cstdint>

#include "qzSoundEmitter.h"
#include "towns/MusicianNotes.h"
#include "towns/NPC.h"

class CardboardMenu;
class SongMenu;

class BardNPC : public NPC {
public:
    static constexpr const char* kBank = "NPCs/bard.anb";  // his look when the node names none
    static constexpr const char* kPreExplainKey = "NPC_bard_scrollPreExplain_01";
    static constexpr const char* kPostExplainKey = "NPC_bard_scrollPostExplain_01";
    static constexpr const char* kAllScrollsKey = "NPC_bard_scrollAllCollected_01";
    static constexpr const char* kLevelSelectTrigger = "TriggerLevelSelect";
    // uDialogueFlags: met, the all-scrolls line heard, the cameo heard; uMapEncounterFlags: the cameo asked for.
    static constexpr uint32_t kMetFlag = 1u << 0, kAllScrollsFlag = 1u << 18, kCameoFlag = 1u << 27;
    static constexpr uint32_t kCameoEncounterFlag = 0x1000;
    static constexpr uint32_t kAllScrollsPlayed = 46;
    static constexpr uint32_t kFirstSongs = 0x3Eu;  // scrolls 1 to 5: known from the start
    static constexpr uint32_t kScrollPrice = 500;
    static constexpr int32_t kSoundExchange = 287;
    static constexpr uint32_t kAllScrollsAchievement = 1;
    static constexpr int32_t kLevelMusic = 60;  // playing as he is built, it ends his song
    static constexpr int32_t kCrownedPlayerType = 3;
    static constexpr uint32_t kCelebrateNameCode = 29;

    BardNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex);
    ~BardNPC() override;

    void Update(float dt) override;
    void OnTalkEvent(int32_t event) override;

    // The song list opens (his "Play" line does this).
    void OpenSongList();
    // The board opens (his level-select cue does this in the crowned hero's campaign).
    void OpenLevelSelect();
    // Before the story of a scroll: its song's name goes into the dialogue's lines, then his lead-in line starts.
    void ExplainSong(int32_t number);
    // The dialogue key of a song's story; false when it does not fit.
    static bool FormatDescriptionKey(int32_t number, char* out, size_t size);

    SongMenu* GetSongMenu() const { return m_songMenu; }
    CardboardMenu* GetBoard() const { return m_board; }
    // The song list's index of the song chosen last, -1 none.
    int32_t GetPerformedSong() const { return m_performedSong; }
    // The music he performs, 0 none.
    int32_t GetSong() const { return m_song; }
    uint8_t GetExplainedScroll() const { return m_explainedScroll; }
    uint8_t GetNoteCount() const { return m_notes.count; }

private:
    void ChooseGreeting();
    void StartSong();
    // Every new scroll handed in: paid, and one of them to be explained.
    void Exchange();
    void OnDialogueCue(const char* trigger);
    void CycleMusic();
    bool Playing(const char* sequence) const;
    void PlayLooping(const char* sequence);
    float& SongMark();

    SongMenu* m_songMenu = nullptr;    // a component of this entity
    CardboardMenu* m_board = nullptr;  // a component of this entity
    qzSoundEmitter m_emitter;
    int32_t m_song = 0;
    int32_t m_performedSong = -1;
    MusicianNotes::Timed m_notes;
    uint8_t m_explainedScroll = 0;
    uint8_t m_explained = 0;
    uint8_t m_cameo = 0;
    float m_spareMark = 0.0f;  // the song mark of a bard built without a spawn point
};
