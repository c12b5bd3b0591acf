#pragma once
// Built by the object factory for OOLONG_NPC (222): the alchemist's song collector, a town character. He catches
// the music sheets thrown in the level, performs the song chosen from his song list ("Play" in his talk) and
// swallows a bomb thrown at his head, breathing out its powder's puffs; the first bomb of a visit brings out
// the stage's song scroll while the player lacks it.
#include <cstdint>

#include "qzSoundEmitter.h"
#include "towns/MusicianNotes.h"
#include "towns/NPC.h"

class SongMenu;
struct SaveSlotRecord;

class OolongNPC : public NPC {
public:
    static constexpr int32_t kNoSong = 9999;
    static constexpr uint32_t kMetFlag = 1u << 17;       // uDialogueFlags
    static constexpr uint32_t kAllSongsFlag = 1u << 18;  // uDialogueFlags
    static constexpr uint32_t kAllSongsPlayed = 41;
    static constexpr int32_t kFirstAlchemistScroll = 47, kLastAlchemistScroll = 61;
    static constexpr int32_t kIdleMusic = 537;
    static constexpr int32_t kLevelMusic = 60;
    static constexpr float kSheetReach = 7.52f;  // above his feet, at any horizontal distance
    static constexpr int32_t kMaxSheets = 5, kMaxBombs = 10;
    static constexpr float kBombReach = 1.2f;
    static constexpr float kSheetQuiet = 0.25f;
    static constexpr int32_t kNotePalette = 345;
    static constexpr int32_t kSoundCatch = 566, kSoundPuff = 294;
    static constexpr int32_t kCatchEffect = 7;
    static constexpr float kBreathStartAngle = 1.32f, kBreathSpeed = 19.0f, kBreathSway = 3.2f;
    static constexpr float kPuffTime = 0.0833f, kCascadeTime = 1.5f, kSparklerTime = 0.1333f, kTracerTime = 0.2333f;
    static constexpr uint32_t kAllPowders = 0x3F;
    static constexpr uint32_t kPowderAchievement = 60;
    static constexpr int32_t kScrollItem = 29;
    static constexpr float kScrollLift = 8.4f;
    static constexpr const char* kPlayTrigger = "Play";

    OolongNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex);
    ~OolongNPC() override;

    void Update(float dt) override;
    void OnTalkEvent(int32_t event) override;

    // Scrolls 47 to 61 handed in: the alchemist's own songs.
    static uint32_t CountAlchemistSongs(const SaveSlotRecord& record);
    // The song list opens (the "Play" line of his talk does this).
    void OpenSongList();

    SongMenu* GetSongMenu() const { return m_songMenu; }
    // The music id he performs, kNoSong for none.
    int32_t GetSong() const { return m_song; }
    int32_t GetPowder() const { return m_powder; }
    bool IsNewSongPending() const { return m_newSongPending != 0; }
    bool WasScrollGiven() const { return m_scrollGiven != 0; }

private:
    void ChooseGreeting();
    void StartSong();
    void CatchSheets();
    void CatchBombs();
    void BombBreath(float dt);
    void Puff();
    void StopChosenSong();
    bool Playing(const char* sequence) const;
    void PlayOnce(const char* sequence);
    float& RevisitMark();
    float& StateMark();

    uint32_t m_alchemistSongs = 0;
    SongMenu* m_songMenu = nullptr;  // a component of this entity
    qzSoundEmitter m_emitter;
    int32_t m_song = kNoSong;
    MusicianNotes::Timed m_notes;
    uint8_t m_scrollGiven = 0;
    uint8_t m_newSongPending = 0;
    uint8_t m_wasCelebrating = 0;
    float m_sheetTimer = 0.0f;
    float m_breathTimer = 0.0f;
    float m_breathAngle = 0.0f;
    float m_breathTime = 0.0f;
    int32_t m_powder = 0;
    float m_spareMarks[2] = {0.0f, 0.0f};  // the marks of a character built without a spawn point
};
