#include "towns/BardNPC.h"

#include <cstdio>

#include "frontend/CardboardMenu.h"
#include "frontend/SongMenu.h"
#include "media/DialogueManager.h"

bool BardNPC::FormatDescriptionKey(int32_t number, char* out, size_t size) {
    const int written = snprintf(out, size, "NPC_bard_scroll_%s%i_desc_01", "", number);
    return written > 0 && size_t(written) < size;
}

void BardNPC::CreateSongMenu() {
    if (m_songMenu) return;
    m_songMenu = new SongMenu();
    m_songMenu->UseAlchemistSongs();
    AddComponent(m_songMenu, true);
}

void BardNPC::OpenSongList() {
    CreateSongMenu();
    m_songMenu->Open();
}

void BardNPC::ExplainSong(int32_t number) {
    CreateSongMenu();
    m_songMenu->GetSongName(uint8_t(number));
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.InitIfNeeded() && dialogue.HasLine(kPreExplainKey)) dialogue.Start(kPreExplainKey, false);
}

void BardNPC::OpenLevelSelect() {
    if (!m_board) {
        m_board = new CardboardMenu();
        AddComponent(m_board, true);
    }
    m_board->Open();
}

void BardNPC::Update(float dt) {
    LevelObject::Update(dt);
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.HasTrigger(kLevelSelectTrigger) && dialogue.IsFinished()) {
        dialogue.ClearTrigger();
        OpenLevelSelect();
    }
    if (!m_songMenu) return;
    if (m_songMenu->GetState() == SongMenu::kState_Describing && m_songMenu->m_describeNumber >= 0) {
        char key[64];
        DialogueManager& dialogue = DialogueManager::Get();
        // A story missing from the dialogue table is skipped: the menu comes back once the guard time is over.
        if (FormatDescriptionKey(m_songMenu->m_describeNumber, key, sizeof(key)) && dialogue.InitIfNeeded() &&
            dialogue.HasLine(key)) {
            dialogue.Start(key, false);
        }
        m_songMenu->m_describeNumber = -1;
    }
    if (m_songMenu->m_songChosen && m_songMenu->m_chosenIndex != m_performedSong) {
        m_performedSong = m_songMenu->m_chosenIndex;
    }
}
