// The versus battle in the whole program, on the demo data: the village's battle stage entered as the developer
// menu enters it, its round counted in, fought and closed.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "battle/BattleFighter.h"
#include "battle/BattleManager.h"
#include "fixture/qzBattleManifest.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "tables/GameState.h"
#include "qzMain.h"
#include "qzWorldManager.h"
#include "support/qzDemoGameSuite.h"
#include "support/qzSoundRecorder.h"

namespace battle_demo_test {

class BattleDemo : public qzDemoGameSuite {
protected:
    void TearDown() override {
        BattleManager::ResetSession();
        qzDemoGameSuite::TearDown();
    }
    // What a setup screen would fill: two slots of the generic fighter in a gem battle.
    static void FillTwoGenerics(int32_t goal, float minutes) {
        BattleSession& session = BattleManager::ResetSession();
        session.nPlayerCharacter[0] = session.nPlayerCharacter[1] = fixture::kBattleGenericEntry;
        session.nBattleMode = BattleSession::kBattleModeGems;
        session.nGemGoal = goal;
        session.fTimeLimit = minutes;
    }
    static tqEnv* Env() {
        tqWorld* world = tqWorld::TryGet();
        return world ? world->m_pEnv : nullptr;
    }
    static BattleManager* Manager() { return Env() ? Env()->m_pBattleManager : nullptr; }
    bool RunUntil(const std::function<bool()>& done, int budget) {
        for (int i = 0; i < budget; ++i) {
            if (done()) return true;
            m_game.m_app.RunFrame();
        }
        return done();
    }
    bool RunToRound(int32_t state, int budget) {
        return RunUntil([&] { return Manager() && Manager()->GetRoundState() == state; }, budget);
    }
};

TEST_F(BattleDemo, AnEmptySessionStartsTwoRandomFightersAndTheRoundCountsIn) {
    BattleManager::ResetSession();
    qzSoundRecorder sounds;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_BATTLE_VILLAGE));
    ASSERT_NE(Manager(), nullptr);
    for (int32_t slot = 0; slot < 4; ++slot) {
        Player* player = Env()->m_pPlayer[slot];
        ASSERT_NE(player, nullptr) << slot;
        ASSERT_NE(player->AsBattleFighter(), nullptr) << slot;
        EXPECT_EQ(Manager()->FighterInPlay(slot) != nullptr, slot < 2) << slot;
    }
    ASSERT_TRUE(RunToRound(BattleManager::kStateFight, 60 * 6));
    EXPECT_EQ(sounds.Count(412), 3);
    EXPECT_EQ(sounds.Count(129), 3);
    EXPECT_EQ(sounds.Count(326), 1);
}

TEST_F(BattleDemo, AShortGemBattleWithoutGemsIsADrawAtTimeUpAndLeavesForTheTally) {
    FillTwoGenerics(5, 0.05f);
    qzSoundRecorder sounds;
    ASSERT_TRUE(m_game.RunToState(GAMESTATE_BATTLE_VILLAGE));
    ASSERT_TRUE(RunToRound(BattleManager::kStateFight, 60 * 6));
    ASSERT_TRUE(RunToRound(BattleManager::kStateTimeUp, 60 * 5));
    std::vector<int32_t> cues;
    for (const qzSoundRecorder::Play& play : sounds.Plays()) {
        if (play.scene == 2 && (play.eventId == 203 || play.eventId == 588 || play.eventId == 461)) cues.push_back(play.eventId);
    }
    EXPECT_EQ(cues, (std::vector<int32_t>{588, 203, 588, 461})) << "the hurry-up at once, then the time-up";
    const BattleSession& session = BattleManager::s_session;
    EXPECT_EQ(std::vector<int32_t>(session.nWinner, session.nWinner + 4), (std::vector<int32_t>{1, 1, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(session.nRank, session.nRank + 4), (std::vector<int32_t>{0, 0, -1, -1}));
    EXPECT_TRUE(RunUntil([] { return qzWorldManager::s_pendingState == BattleManager::kTallyState ||
                                     qzWorldManager::s_currentState == BattleManager::kTallyState; },
                         60 * 5));
}

}  // namespace battle_demo_test
