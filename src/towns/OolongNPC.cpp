#include "towns/OolongNPC.h"

#include "frontend/SongMenu.h"

void OolongNPC::OpenSongList() {
    if (!m_songMenu) {
        m_songMenu = new SongMenu();
        AddComponent(m_songMenu, true);
    }
    m_songMenu->Open();
}

void OolongNPC::Update(float dt) {
    LevelObject::Update(dt);
    if (m_songMenu && m_songMenu->m_songChosen) m_performedSong = m_songMenu->m_chosenIndex;
}
