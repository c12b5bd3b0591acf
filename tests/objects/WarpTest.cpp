/*
 * Moves a hero in and out of a warp's column and checks what the warp sets off: a request for
 * another game state, a story bit, a won challenge or the escape menu. The outcome is read from
 * the world manager's pending state, the save record, the session and the warp's own menu pointer.
 * A request left pending holds the warp back, so the tests drop it before expecting the warp to
 * act again. The hero stands outside at the start, and a step is needed after a move for the warp
 * to notice it.
 */
#include "objects/Warp.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cards/ChallengeRunner.h"
#include "hud/PauseMenu.h"
#include "objects/HeroStageFixture.h"
#include "save/SaveSlotFields.h"
#include "stage/tqWorld.h"
#include "qzHashString.h"
#include "qzLevelProperty.h"
#include "qzSpawnPoint.h"
#include "support/qzStateRequest.h"

namespace warp_test {

class WarpTest : public HeroStageFixture {
protected:
    void SetUp() override {
        HeroStageFixture::SetUp();
        // The world comes first: its own environment is the current one until the stage's is built.
        m_world = new tqWorld(nullptr, 0);
        BuildStage(fixture::LevelDesc{}, qzVec3(10.0f, 5.0f, 0.0f));
        m_env->m_culling = 0;
        m_hero = AddHero(kOutside);
    }
    void TearDown() override {
        DropStateRequest();
        // The session manager is a singleton that outlives the test, so the bits and the name code
        // set here would otherwise carry over into the next one.
        SessionManager::Get()->m_newProgressBits = 0;
        SessionManager::Get()->SetNameCode(Warp::kCodeCrownedNoExit, false);
        HeroStageFixture::TearDown();
        // Made before the stage, the world is deleted after it.
        delete m_world;
    }
    Warp* Make(bool escape = false) {
        qzSpawnPoint* point = nullptr;
        if (escape) {
            m_keys.push_back({{qzHashString("ESCAPE"), "TRUE"}});
            m_points.emplace_back(new qzSpawnPoint());
            point = m_points.back().get();
            // The point keeps a bare pointer into the inner vector. It stays valid when m_keys
            // grows, because moving a vector leaves its buffer where it is.
            point->m_properties = m_keys.back().data();
            point->m_propertyCount = 1;
        }
        auto* warp = new Warp(m_env.get(), point, kAt);
        qzEntity::AddChild(m_env->GetRootEntity(), warp);
        return warp;
    }
    void Enter() { m_hero->SetPosition(kAt); }
    void Leave() { m_hero->SetPosition(kOutside); }
    // What the world does each frame with the menu it holds.
    void StepWithMenu(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // The menu gets its update ahead of the stage's step. The pointer is read again on
            // each pass because the menu may close, or a new one open, between frames.
            if (m_world->m_pPauseObject) m_world->m_pPauseObject->Update(kStep);
            Step();
        }
    }

    static constexpr qzVec3 kAt{10.0f, 0.0f, 0.0f};
    static constexpr qzVec3 kOutside{4.0f, 0.0f, 0.0f};
    player_test::TestPlayer* m_hero = nullptr;
    tqWorld* m_world = nullptr;
    std::vector<std::vector<qzLevelProperty>> m_keys;
    std::vector<std::unique_ptr<qzSpawnPoint>> m_points;
};

TEST_F(WarpTest, WalkingInRequestsTheReturnStateOrTheLevelMapFromThreeStates) {
    // The crowned type makes the ordinary return state differ from the level map. Without that the
    // last row could not be told apart from the first three, which the assertion below guards.
    Make();
    // The crowned hero's campaign returns to a village, not to the level map.
    SaveManager::Get()->GetActiveRecord().uPlayerType = Warp::kPlayerTypeCrowned;
    ASSERT_NE(SessionManager::Get()->GetReturnGameState(false), GAMESTATE_MENU_LEVELMAP);
    const struct {
        int32_t state;
        int32_t next;
    } rows[] = {{26, GAMESTATE_MENU_LEVELMAP}, {29, GAMESTATE_MENU_LEVELMAP}, {31, GAMESTATE_MENU_LEVELMAP},
                {GAMESTATE_PLAINS, SessionManager::Get()->GetReturnGameState(false)}};
    Step();
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "no one in the column";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        qzWorldManager::s_currentState = row.state;
        Enter();
        Step();
        EXPECT_EQ(qzWorldManager::s_pendingState, row.next);
        // Both the request and the hero's presence are cleared, so each row begins with a fresh
        // entry and nothing pending.
        DropStateRequest();
        Leave();
        Step();
    }
}

TEST_F(WarpTest, APendingSwitchHoldsItAndARelicStageSetsItsBitOnce) {
    Make();
    qzWorldManager::s_currentState = GAMESTATE_RELIC_2;
    uint32_t& progress = SaveSlotFields::StoryFlags(SaveManager::Get()->GetActiveRecord());
    qzWorldManager::s_pendingState = GAMESTATE_PLAINS;
    Enter();
    Step(3);
    EXPECT_EQ(progress & (1u << 20), 0u) << "held while another switch is pending";
    // The hero has stayed in the column all along, so the warp has to try again by itself once the
    // way is free.
    DropStateRequest();
    Step();
    EXPECT_NE(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "fires on a later frame";
    EXPECT_EQ(progress, 1u << 20);
    EXPECT_EQ(SessionManager::Get()->m_newProgressBits, 1u << 20);
    // The stage finished a second time: the bit is there already and is not newly gained.
    SessionManager::Get()->m_newProgressBits = 0;
    DropStateRequest();
    Step();
    EXPECT_EQ(progress, 1u << 20);
    EXPECT_EQ(SessionManager::Get()->m_newProgressBits, 0u);
}

TEST_F(WarpTest, InAChallengeItWinsTheChallengeUnlessTheCrownedHerosExitIsBarred) {
    m_env->m_mode = kGameStateMode_Challenge;
    auto* runner = new ChallengeRunner();
    m_env->AddComponent(runner, true);
    Make();
    // The bar needs both the name code and the crowned type. Below, the type alone is changed
    // while the code stays set and the hero stays inside, and the challenge is won.
    SessionManager::Get()->SetNameCode(Warp::kCodeCrownedNoExit, true);
    SaveManager::Get()->GetActiveRecord().uPlayerType = Warp::kPlayerTypeCrowned;
    Enter();
    Step(2);
    EXPECT_FALSE(runner->IsCleared());
    SaveManager::Get()->GetActiveRecord().uPlayerType = 0;
    Step();
    EXPECT_TRUE(runner->IsCleared());
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << "a challenge stage is not left";
}

TEST_F(WarpTest, AnEscapeWarpReopensItsMenuThreeSecondsAfterItClosedOrAtOnceWhenSteppedOutAndBackIn) {
    Warp* warp = Make(true);
    EXPECT_FALSE(warp->m_exitsStage);
    Enter();
    Step();
    ASSERT_NE(warp->m_pMenu, nullptr);
    EXPECT_EQ(m_world->m_pPauseObject, warp->m_pMenu);
    // Answers No as soon as the menu reaches its confirm state, then waits for the warp to let go
    // of it. Both waits are limited to 60 frames, so a menu that gets stuck fails the test instead
    // of hanging it.
    const auto answerNo = [&] {
        for (int i = 0; i < 60 && warp->m_pMenu->GetState() != PauseMenu::kState_Confirm; ++i) StepWithMenu();
        ASSERT_EQ(warp->m_pMenu->GetState(), PauseMenu::kState_Confirm);
        warp->m_pMenu->OnAccept(PauseMenu::kKey_No2);
        for (int i = 0; i < 60 && warp->m_pMenu; ++i) StepWithMenu();
        ASSERT_EQ(warp->m_pMenu, nullptr) << "deleted once it closed";
    };
    answerNo();
    // 170 steps of 1/60 s are 2.83 s; the 20 that follow bring the wait to 3.17 s, past the limit.
    StepWithMenu(170);  // under 3 s
    EXPECT_EQ(warp->m_pMenu, nullptr);
    StepWithMenu(20);
    ASSERT_NE(warp->m_pMenu, nullptr) << "open again after 3 s";
    answerNo();
    Leave();
    // The step outside lets the warp see that the hero has left, which is what ends the wait
    // early.
    Step();
    Enter();
    Step();
    EXPECT_NE(warp->m_pMenu, nullptr) << "at once after stepping out and back in";
    EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState);
}

TEST_F(WarpTest, AHeroInItsIntroPassesThroughAndAWarpPlacedToSpawnAtOnceIsNeverCulled) {
    m_points.emplace_back(new qzSpawnPoint());
    m_points.back()->m_record.m_kind = 3;
    auto* placed = new Warp(m_env.get(), m_points.back().get(), kAt);
    EXPECT_EQ(placed->m_cullMode, 0);
    // Never added to the root entity, so the test has to delete it itself.
    delete placed;
    EXPECT_EQ(Make()->m_cullMode, 3) << "kept without a spawn point";

    Enter();
    for (int32_t intro : {29, 32}) {
        m_hero->m_stateMachine.ReplaceState(intro);
        ASSERT_TRUE(m_hero->IsInIntroState());
        Warp* warp = Make();
        // The warp is updated directly instead of stepping the stage, so the hero's own update
        // cannot take it out of the intro state first.
        warp->Update(kStep);
        EXPECT_EQ(qzWorldManager::s_pendingState, qzWorldManager::kNoState) << intro;
        DropStateRequest();
        warp->DetachAndDelete();
    }
}

}  // namespace warp_test
