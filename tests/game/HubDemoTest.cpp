// The hub in process on the demo data: the mirror keeper's line opens the mirror, whose confirmed stage is warped
// to with its map node stored; the bard opens the song menu, whose chosen song becomes the world's music, and
// closing it gives the modal slot back.
#include <gtest/gtest.h>

#include <cstring>

#include "fixture/qzDemoEnemyGymWriter.h"
#include "fixture/qzDemoHubWriter.h"
#include "frontend/MirrorMenu.h"
#include "frontend/SongMenu.h"
#include "hud/HUD.h"
#include "player/Player.h"
#include "media/DialogueManager.h"
#include "qzMain.h"
#include "qzTransitionEffect.h"
#include "qzWorldManager.h"
#include "save/SaveManager.h"
#include "stage/LevelObject.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "support/qzDemoGame.h"
#include "support/qzOwnProcess.h"
#include "tables/GameState.h"
#include "towns/BardNPC.h"
#include "towns/MirrorAcolyteNPC.h"
#include "towns/NPC.h"

namespace hub_demo_test {

QZ_OWN_PROCESS_SUITE(HubDemo);

constexpr int32_t kPlainsRow = 4;  // the mirror's row of the plains

// The hub's object of that spawn name and class, or null.
template <typename T>
T* Find(const char* name, const char* className) {
    tqWorld* world = tqWorld::TryGet();
    qzEntity* entity = world && world->m_pEnv ? world->m_pEnv->FindEntityByName(name) : nullptr;
    LevelObject* object = static_cast<LevelObject*>(entity);
    return object && strcmp(object->GetClassName(), className) == 0 ? static_cast<T*>(object) : nullptr;
}

// Boots the game into the hub and finds one of its characters there; null when either fails.
template <typename T>
T* RunToHubAndFind(qzDemoGame& game, const char* name, const char* className) {
    if (!game.RunToSplash() || !game.RunToState(GAMESTATE_TOWER_HUB)) return nullptr;
    return Find<T>(name, className);
}

template <typename Menu>
bool RunUntilState(qzDemoGame& game, const Menu& menu, int32_t state) {
    for (int i = 0; i < 120 && menu.GetState() != state; ++i) game.m_app.RunFrame();
    return menu.GetState() == state;
}

TEST(HubDemo, TheKeepersMirrorWarpsToTheConfirmedPlainsWithItsNodeStored) {
    qzDemoGame game;
    MirrorAcolyteNPC* keeper = RunToHubAndFind<MirrorAcolyteNPC>(game, "mirror_keeper", "MirrorAcolyteNPC");
    ASSERT_NE(keeper, nullptr);
    SaveSlotRecord& record = SaveManager::Get()->GetActiveRecord();
    record.uProgressFlags = 0;
    record.uPreviousMapNode = 0;  // no node: the first listed stage is selected
    keeper->Talk();
    for (int i = 0; i < 60 && !keeper->GetMenu(); ++i) game.Press("buttonA");
    MirrorMenu* menu = keeper->GetMenu();
    ASSERT_NE(menu, nullptr);
    tqWorld* world = tqWorld::TryGet();
    EXPECT_EQ(world->m_pauseKind, MirrorMenu::kModalKind);
    ASSERT_TRUE(RunUntilState(game, *menu, MirrorMenu::kState_Browsing));
    for (int i = 0; i < MirrorMenu::kRows && menu->GetSelectedRow() != kPlainsRow; ++i) game.Press("right");
    ASSERT_EQ(menu->GetSelectedRow(), kPlainsRow);

    game.Press("buttonA");
    const DialogueManager& dialogue = DialogueManager::Get();
    for (int i = 0; i < 60 && dialogue.GetOptionCount() == 0; ++i) game.Press("buttonA");
    ASSERT_EQ(dialogue.GetOptionCount(), 2u) << "the question's yes and no";
    game.Press("buttonA");
    for (int i = 0; i < 600 && qzWorldManager::s_pendingState != GAMESTATE_PLAINS; ++i) game.m_app.RunFrame();
    ASSERT_EQ(qzWorldManager::s_pendingState, GAMESTATE_PLAINS);
    ASSERT_NE(qzWorldManager::s_effects[qzWorldManager::kEffect_Out], nullptr);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_Out]->GetType(), MirrorMenu::kWarpOut);
    ASSERT_NE(qzWorldManager::s_effects[qzWorldManager::kEffect_In], nullptr);
    EXPECT_EQ(qzWorldManager::s_effects[qzWorldManager::kEffect_In]->GetType(), MirrorMenu::kWarpIn);
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uPreviousMapNode, MirrorMenu::NodeKeyOf(kPlainsRow));
    EXPECT_TRUE(game.RunUntilSettled(GAMESTATE_PLAINS));
}

TEST(HubDemo, TheBardsSongMenuPlaysTheChosenSongAndGivesTheModalSlotBack) {
    qzDemoGame game;
    BardNPC* bard = RunToHubAndFind<BardNPC>(game, "bard", "BardNPC");
    ASSERT_NE(bard, nullptr);
    SaveManager::Get()->GetActiveRecord().uSongScrollsTurnedIn = uint64_t(1) << 1;  // song 1
    bard->OpenSongList();
    SongMenu* menu = bard->GetSongMenu();
    ASSERT_NE(menu, nullptr);
    tqWorld* world = tqWorld::TryGet();
    EXPECT_EQ(world->m_pauseKind, SongMenu::kModalKind);
    ASSERT_TRUE(RunUntilState(game, *menu, SongMenu::kState_Browsing));
    game.Press("buttonA");
    EXPECT_EQ(world->m_musicId, SongMenu::kSongMenuMusic[0]);
    EXPECT_EQ(bard->GetPerformedSong(), 0);
    game.Press("buttonB");
    EXPECT_TRUE(RunUntilState(game, *menu, SongMenu::kState_Closed));
    EXPECT_EQ(world->m_pauseKind, tqWorld::kPause_None);
    EXPECT_EQ(world->m_pPauseObject, nullptr);
}

}  // namespace hub_demo_test

namespace hub_demo_test {

// The event levels left by an exit warp: the hero stands in each with the HUD and its pause menu, and the warp
// leads back to the map.
TEST(HubDemo, TheVillageAndTheKingsRoomGiveTheHeroTheHudAndThePauseMenuAndTheirWarpLeadsToTheMap) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());
    for (int32_t state : {GAMESTATE_VILLAGE, GAMESTATE_DUMBRIL_KING}) {
        ASSERT_TRUE(game.RunToState(state));
        for (int i = 0; i < 10; ++i) game.m_app.RunFrame();
        tqWorld* world = tqWorld::TryGet();
        ASSERT_NE(world, nullptr);
        tqEnv* env = world->m_pEnv;
        ASSERT_NE(env, nullptr);
        Player* hero = env->m_pPlayer[0];
        ASSERT_NE(hero, nullptr) << state;
        ASSERT_NE(env->m_pHud[0], nullptr) << state;
        EXPECT_NE(env->m_pHud[0]->m_pPauseMenu, nullptr) << state;
        EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << state;
        // Held at x on the floor until the camera has followed and the object of that spawn name and class stands.
        const float startX = hero->GetPosition().x, floorY = hero->GetPosition().y;
        const auto comeNear = [&](float x, const char* name, const char* className) {
            LevelObject* found = nullptr;
            for (int i = 0; i < 240 && !(found = Find<LevelObject>(name, className)); ++i) {
                hero->SetPosition(qzVec3(x, floorY, 0.0f));
                game.m_app.RunFrame();
            }
            return found;
        };
        if (state == GAMESTATE_VILLAGE) {
            // Through the open side into the tower room, where the hub corner stands.
            const float upgradesX = fixture::enemy_gym::kUpgradesX - fixture::enemy_gym::kTowerRoomLeft +
                                    fixture::demo_village::kGateRoomRight;
            EXPECT_NE(comeNear(upgradesX, "hub_upgrades", "TowerHubMissyUpgrades"), nullptr);
        }

        // The village's exit stands in its own room left of the gate room, built once the view is there.
        const float exitX = state == GAMESTATE_VILLAGE ? fixture::demo_village::kExitX : startX;
        LevelObject* exit = comeNear(exitX, "exit", "Warp");
        ASSERT_NE(exit, nullptr) << state;
        for (int i = 0; i < 30 && qzWorldManager::s_pendingState != GAMESTATE_MENU_LEVELMAP; ++i) {
            hero->SetPosition(exit->GetPosition());
            game.m_app.RunFrame();
        }
        EXPECT_EQ(qzWorldManager::s_pendingState, GAMESTATE_MENU_LEVELMAP) << state;
        ASSERT_TRUE(game.RunUntilSettled(GAMESTATE_MENU_LEVELMAP));
    }
}

// Missy and the fishing minion stand in the hub with their looks; Missy's first talk is her introduction, after
// which she is met and offers her hints.
TEST(HubDemo, MissyIntroducesHerselfOnceBesideTheFishingMinion) {
    qzDemoGame game;
    NPC* missy = RunToHubAndFind<NPC>(game, "missy", "NPC");
    ASSERT_NE(missy, nullptr);
    NPC* minion = Find<NPC>("fishing_minion", "NPC");
    ASSERT_NE(minion, nullptr);
    ASSERT_NE(missy->m_sprite, nullptr);
    ASSERT_NE(minion->m_sprite, nullptr);
    const SaveSlotRecord* record = &SaveManager::Get()->GetActiveRecord();
    ASSERT_EQ(record->uDialogueFlags & (1u << 20), 0u) << "not met in the demo's file";
    EXPECT_STREQ(missy->m_talk.GetOverrideKey(), "banterMissyIntro_01");
    EXPECT_EQ(minion->m_talk.GetOverrideKey(), nullptr) << "his part is still for sale";
    missy->m_talk.m_talking = true;
    game.m_app.RunFrame();
    missy->m_talk.m_talking = false;
    game.m_app.RunFrame();
    EXPECT_NE(record->uDialogueFlags & (1u << 20), 0u);
    EXPECT_STREQ(missy->m_talk.GetOverrideKey(), "banterMissyShop_01");
}

}  // namespace hub_demo_test
