// The hub in process on the demo data: the bard opens the song menu, whose chosen song becomes the world's
// music, and closing it gives the modal slot back.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/SongMenu.h"
#include "qzController.h"
#include "qzInput.h"
#include "qzKeyboard.h"
#include "qzMain.h"
#include "save/SaveManager.h"
#include "stage/LevelObject.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzDemoGame.h"
#include "support/qzOwnProcess.h"
#include "tables/GameState.h"
#include "towns/BardNPC.h"

namespace hub_demo_test {

QZ_OWN_PROCESS_SUITE(HubDemo);

void Press(qzDemoGame& game, const char* action) {
    const int32_t key = qzInput::Get()->GetController(0)->GetBinding(action, true, 0);
    ASSERT_GE(key, 0) << action;
    qzKeyboard::s_rawState[key] = 1.0f;
    game.m_app.RunFrame();
    qzKeyboard::s_rawState[key] = 0.0f;
    for (int frame = 0; frame < 10; ++frame) game.m_app.RunFrame();
}

// The hub's object of that spawn name and class, or null.
template <typename T>
T* Find(const char* name, const char* className) {
    tqWorld* world = tqWorld::TryGet();
    qzEntity* entity = world && world->m_pEnv ? world->m_pEnv->FindEntityByName(name) : nullptr;
    LevelObject* object = static_cast<LevelObject*>(entity);
    return object && strcmp(object->GetClassName(), className) == 0 ? static_cast<T*>(object) : nullptr;
}

TEST(HubDemo, TheBardsSongMenuPlaysTheChosenSongAndGivesTheModalSlotBack) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());
    ASSERT_TRUE(game.RunToState(GAMESTATE_TOWER_HUB));
    BardNPC* bard = Find<BardNPC>("bard", "BardNPC");
    ASSERT_NE(bard, nullptr);
    SaveManager::Get()->GetActiveRecord().uSongScrollsTurnedIn = uint64_t(1) << 1;  // song 1
    bard->OpenSongList();
    SongMenu* menu = bard->GetSongMenu();
    ASSERT_NE(menu, nullptr);
    tqWorld* world = tqWorld::TryGet();
    EXPECT_EQ(world->m_pauseKind, SongMenu::kModalKind);
    for (int i = 0; i < 120 && menu->GetState() != SongMenu::kState_Browsing; ++i) game.m_app.RunFrame();
    ASSERT_EQ(menu->GetState(), SongMenu::kState_Browsing);
    Press(game, "buttonA");
    EXPECT_EQ(world->m_musicId, SongMenu::kSongMenuMusic[0]);
    EXPECT_EQ(bard->GetPerformedSong(), 0);
    Press(game, "buttonB");
    for (int i = 0; i < 120 && menu->GetState() != SongMenu::kState_Closed; ++i) game.m_app.RunFrame();
    EXPECT_EQ(menu->GetState(), SongMenu::kState_Closed);
    EXPECT_EQ(world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(world->m_pPauseObject, nullptr);
}

}  // namespace hub_demo_test
