// The stage tally in process on the demo data, reached as a two-player stage returns to it: it counts both
// players' stage records, names the winner and leaves for the level map.
#include <gtest/gtest.h>

#include <string>

#include "frontend/TallyMenuEnv.h"
#include "save/SessionManager.h"
#include "support/qzDemoGame.h"
#include "support/qzOwnProcess.h"
#include "tables/GameState.h"
#include "qzEnv.h"
#include "qzMain.h"
#include "qzTextComponent.h"
#include "qzWorld.h"
#include "qzWorldManager.h"

namespace tally_demo_test {

QZ_OWN_PROCESS_SUITE(TallyDemo);

TallyMenuEnv* Screen() {
    const qzListNode<qzWorld>* world = qzWorldManager::s_worlds.GetHead();
    if (!world || !world->owner->m_envs.GetHead()) return nullptr;
    return dynamic_cast<TallyMenuEnv*>(world->owner->m_envs.GetHead()->owner);
}

TEST(TallyDemo, TwoPlayersRecordsAreCountedTheWinnerNamedAndTheLevelMapRequested) {
    qzDemoGame game;
    ASSERT_TRUE(game.RunToSplash());
    StageRecord* records = SessionManager::Get()->m_stageRecords;
    records[0] = StageRecord();
    records[0].m_defeats = 4;
    records[0].m_money = 20;
    records[1] = StageRecord();
    records[1].m_defeats = 1;
    records[1].m_deaths = 1;
    ASSERT_TRUE(game.RunToState(GAMESTATE_MENU_STAGE_TALLY));
    TallyMenuEnv* tally = Screen();
    ASSERT_NE(tally, nullptr);
    EXPECT_EQ(std::string(tally->m_titleText->m_renderObject.GetText()), "Results");
    EXPECT_EQ(std::string(tally->m_playerLabel[1]->m_renderObject.GetText()), "P2");
    for (int frame = 0; frame < 60 * 20 && tally->GetState() != TallyMenuEnv::kState_Winner; ++frame) {
        game.m_app.RunFrame();
    }
    ASSERT_EQ(tally->GetState(), TallyMenuEnv::kState_Winner);
    // 4 x 600 + 20 x 3 against 600 - 1200, which stops at 0.
    EXPECT_EQ(tally->m_bankedScore[0], 2460);
    EXPECT_EQ(tally->m_bankedScore[1], 0);
    EXPECT_EQ(std::string(tally->m_infoText->m_renderObject.GetText()), "Winner P1");
    EXPECT_TRUE(game.RunUntilSettled(GAMESTATE_MENU_LEVELMAP));
}

}  // namespace tally_demo_test
