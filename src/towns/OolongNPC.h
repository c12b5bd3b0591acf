#pragma once
// Built by the object factory for OOLONG_NPC (222): the alchemist's song collector. Picking the song list opens
// its song menu; the song chosen there is the one it performs.
#include <cstdint>

#include "stage/LevelObject.h"

class SongMenu;

class OolongNPC : public LevelObject {
public:
    OolongNPC(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, int32_t layerIndex)
        : LevelObject("OolongNPC", env, spawnPoint, position, scale, 0.0f, layerIndex) {}

    void Update(float dt) override;
    // The menu is built on first use and opened.
    void OpenSongList();

    SongMenu* GetSongMenu() const { return m_songMenu; }
    int32_t GetPerformedSong() const { return m_performedSong; }

private:
    SongMenu* m_songMenu = nullptr;  // a component of this entity
    int32_t m_performedSong = -1;    // 0-based, -1 none
};
