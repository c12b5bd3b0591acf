#pragma once
// Built by the object factory for BARD_NPC (169): the town's musician. Picking the song list opens its song
// menu; it tells the story of the song the menu asks about and performs the song chosen there. In the event
// stages its dialogue's level-select cue opens the stage board.
#include <cstddef>
#include <cstdint>

#include "stage/LevelObject.h"

class CardboardMenu;
class SongMenu;

class BardNPC : public LevelObject {
public:
    static constexpr const char* kPreExplainKey = "NPC_bard_scrollPreExplain_01";
    static constexpr const char* kLevelSelectTrigger = "TriggerLevelSelect";
    BardNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
        : LevelObject("BardNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {}

    void Update(float dt) override;
    // The player picked the song list: the menu is built on first use and opened.
    void OpenSongList();
    // Before the story of a song handed in (1-based): its name goes into the dialogue's lines, then the bard's
    // lead-in line starts.
    void ExplainSong(int32_t number);
    // The dialogue key of a song's story; false when it does not fit.
    static bool FormatDescriptionKey(int32_t number, char* out, size_t size);

    // The board is built on first use, a component of this entity, and opened.
    void OpenLevelSelect();

    SongMenu* GetSongMenu() const { return m_songMenu; }
    CardboardMenu* GetBoard() const { return m_board; }
    int32_t GetPerformedSong() const { return m_performedSong; }

private:
    void CreateSongMenu();

    SongMenu* m_songMenu = nullptr;  // a component of this entity
    CardboardMenu* m_board = nullptr;  // a component of this entity
    int32_t m_performedSong = -1;    // 0-based, -1 none
};
