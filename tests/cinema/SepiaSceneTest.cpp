#include "cinema/SepiaScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "player/PlayerFixture.h"
#include "save/SaveManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "towns/LuanNPC.h"
#include "SceneFixture.h"

namespace sepia_scene_test {

// The default camera room starts at x = -80: its left 12.8 units end at -67.2.
constexpr float kInStrip = -75.0f;
constexpr float kOutside = 0.0f;

class SepiaSceneTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        m_savedPrevious = qzWorldManager::s_previousState;
        player_test::WriteHeroFiles(*m_folder);
    }
    void TearDown() override {
        m_heroes.clear();
        SceneFixture::TearDown();
        qzWorldManager::s_previousState = m_savedPrevious;
    }
    // A flashback level in the game state with Luan at luanX and one hero at heroX, then the scene as the
    // factory builds it, before its first update.
    SepiaScene* Build(int32_t state, int32_t previous, float heroX, float luanX) {
        qzWorldManager::s_currentState = state;
        qzWorldManager::s_previousState = previous;
        fixture::LevelDesc level;
        level.spawnNodes.push_back(Node(OBJECTTYPE_LUAN_NPC, luanX * 10.0f, -8.0f));
        fixture::LevelNodeDesc end;  // beyond the camera room: the walk in the room never ends there
        end.name = "endScene";
        end.x = 5000.0f;
        level.namedPoints.push_back(end);
        m_heroes.clear();  // a rebuilt stage deletes the one the heroes were made in
        BuildStage(level, qzVec3(heroX, 4.0f, 0.0f));
        m_heroes.emplace_back(new player_test::TestPlayer(m_env.get(), nullptr, qzVec3(heroX, 0.8f, 0.0f),
                                                          player_test::kArmouredTuning, 0));
        m_hero = m_heroes.back().get();
        m_hero->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(m_hero, true);
        m_hero->Activate();
        m_env->m_bSuppressDeathCheck = true;  // the level has no floor
        Step();
        auto* scene = new SepiaScene(m_env.get(), nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), scene);
        return scene;
    }
    LuanNPC* Luan() const {
        const std::vector<LuanNPC*> found = Objects<LuanNPC>(OBJECTTYPE_LUAN_NPC);
        return found.empty() ? nullptr : found.front();
    }
    static int32_t Due(const SepiaScene* scene) { return scene->m_stateMachine.m_requestedState; }
    // Frames of dt until the scene leaves state or the frame budget ends; answers the frames run.
    int RunWhile(SepiaScene* scene, int32_t state, int budget) {
        int frames = 0;
        while (scene->GetState() == state && frames < budget) {
            Frame();
            ++frames;
        }
        return frames;
    }

    std::vector<std::unique_ptr<player_test::TestPlayer>> m_heroes;
    player_test::TestPlayer* m_hero = nullptr;
    int32_t m_savedPrevious = 0;
};

TEST_F(SepiaSceneTest, SceneAndFirstStateByGameState) {
    const struct {
        int32_t gameState, scene, first;
    } rows[] = {
        {GAMESTATE_SEPIA_INTRO, 0, 2},  {GAMESTATE_SEPIA_SHIELD, 1, 7},  {GAMESTATE_CHALLENGE_SHIELDSPQ, 1, 7},
        {GAMESTATE_SEPIA_DEATH, 2, 12}, {GAMESTATE_SEPIA_POST, 3, 25},   {GAMESTATE_CHALLENGE_37, 4, 10},
        {GAMESTATE_PLAINS, 0, 2},       {GAMESTATE_MENU_DEATHTALLY, 0, 2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SepiaScene::SceneFor(row.gameState), row.scene) << row.gameState;
        EXPECT_EQ(SepiaScene::FirstState(SepiaScene::SceneFor(row.gameState)), row.first) << row.gameState;
    }
}

TEST_F(SepiaSceneTest, ARetryOrAStartOutsideTheLeftStripSkipsTheWalkAndTheCaption) {
    const struct {
        int32_t previous;
        float heroX;
        bool walk;
    } rows[] = {
        {GAMESTATE_TOWER_HUB, kInStrip, true},
        {GAMESTATE_MENU_DEATHTALLY, kInStrip, false},
        {GAMESTATE_TOWER_HUB, kOutside, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.heroX);
        SepiaScene* scene = Build(GAMESTATE_SEPIA_INTRO, row.previous, row.heroX, row.heroX + 8.0f);
        EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uDialogueFlags & 0x10u, 0x10u);
        LuanNPC* luan = Luan();
        ASSERT_NE(luan, nullptr);
        Step();
        EXPECT_EQ(scene->m_isRetry, row.previous == GAMESTATE_MENU_DEATHTALLY);
        EXPECT_EQ(scene->m_introWalkSkipped, !row.walk);
        if (row.walk) {
            EXPECT_NEAR(m_hero->GetPosition().x, row.heroX - 12.8f, 0.01f);
            EXPECT_NEAR(luan->GetPosition().x, row.heroX + 8.0f - 12.8f, 0.01f);
            EXPECT_FALSE(m_hero->InputOn());
            EXPECT_EQ(scene->GetState(), 2);
            EXPECT_NE(Due(scene), 3);
        } else {
            EXPECT_NEAR(luan->GetPosition().x, row.heroX - 4.0f, 0.01f);
            EXPECT_FALSE(luan->m_move);
            EXPECT_GE(scene->GetState(), 3);
            EXPECT_EQ(scene->m_caption, nullptr);
        }
    }
}

TEST_F(SepiaSceneTest, TheCampTalkBranchesToTheGiftOrThePlayOrRepeatsTheReminder) {
    EXPECT_EQ(SepiaScene::AfterCampTalk(true, false), 8);
    EXPECT_EQ(SepiaScene::AfterCampTalk(true, true), 8);
    EXPECT_EQ(SepiaScene::AfterCampTalk(false, true), 9);
    EXPECT_EQ(SepiaScene::AfterCampTalk(false, false), 7);

    // Neither branch nor caltrops: the talk keeps coming back until they are owned.
    SepiaScene* scene = Build(GAMESTATE_SEPIA_SHIELD, GAMESTATE_TOWER_HUB, kInStrip, kInStrip + 2.0f);
    Frame();
    EXPECT_EQ(RunWhile(scene, 7, 300), 300);
    ASSERT_EQ(scene->GetState(), 7);
    SaveManager::Get()->GetActiveRecord().uSubWeaponCollected |= SepiaScene::kCaltropsWeaponBit;
    Frames(2);
    EXPECT_EQ(scene->GetState(), 9);
}

TEST_F(SepiaSceneTest, TheCaltropsGiftArmsTheHeroAndPlaysOn) {
    SepiaScene* scene = Build(GAMESTATE_SEPIA_SHIELD, GAMESTATE_TOWER_HUB, kInStrip, kInStrip + 2.0f);
    Step();
    scene->RequestState(8);
    Step();
    ASSERT_EQ(scene->GetState(), 8);
    EXPECT_EQ(m_hero->m_subWeapon, SepiaScene::kCaltropsSubWeapon);
    EXPECT_EQ(Plays(384), 1);
    EXPECT_FALSE(m_hero->InputOn());
    const int frames = RunWhile(scene, 8, 200);
    EXPECT_EQ(scene->GetState(), 9);
    EXPECT_NEAR(frames * kStep, 1.75f, 2.0f * kStep);
}

TEST_F(SepiaSceneTest, TheImpactSlowMotionLastsOneAndAHalfRealSecondsAtAnyFrameRate) {
    for (const float dt : {1.0f / 30.0f, 1.0f / 60.0f}) {
        SCOPED_TRACE(dt);
        SepiaScene* scene = Build(GAMESTATE_SEPIA_DEATH, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
        m_env->Update(dt);
        // Entered as state 17 hands over: at the end of a frame, so the first slowed frame is the next one.
        scene->RequestState(18);
        scene->m_stateMachine.Update(0.0f);
        ASSERT_EQ(scene->GetState(), 18);
        ASSERT_FLOAT_EQ(m_env->m_timeScale, SepiaScene::kSlowMotion);
        int frames = 0;
        while (m_env->m_timeScale != 1.0f && frames < 1000) {
            m_env->Update(dt);
            ++frames;
        }
        EXPECT_NEAR(frames * dt, 1.5f, dt + 0.001f);
    }
}

TEST_F(SepiaSceneTest, TheEndTakesAButtonOnlyAfterFiveSecondsAndLeavesForTheSplashOnce) {
    SepiaScene* scene = Build(GAMESTATE_SEPIA_POST, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
    Frame();
    scene->RequestState(31);
    Frame();
    ASSERT_EQ(scene->GetState(), 31);
    while (scene->m_stateMachine.GetStateTime() + kStep <= SepiaScene::kTheEndWait) Frame({kPadA});
    EXPECT_EQ(Pending().state, qzWorldManager::kNoState);
    Frames(2);
    Frame({kPadStart});
    Request splash;
    splash.state = GAMESTATE_MENU_SPLASH;
    splash.outType = 16;
    splash.outDuration = 2.0f;
    splash.outHold = 1.0f;
    splash.inType = 2;
    splash.inDuration = qzWorldManager::DefaultDuration(2);
    EXPECT_TRUE(Pending() == splash) << Pending().state << " " << Pending().outType;
    ClearRequest();
    Frame({kPadA});
    EXPECT_EQ(Pending().state, qzWorldManager::kNoState);
}

TEST_F(SepiaSceneTest, TheIntroSavesAndLeavesOnceAndOnlyTheDeathSceneHonoursASkip) {
    SepiaScene* intro = Build(GAMESTATE_SEPIA_INTRO, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
    Step();
    intro->RequestState(6);
    intro->m_stateMachine.Update(0.0f);
    ASSERT_EQ(intro->GetState(), 6);
    const int frames = RunWhile(intro, 6, 150);
    EXPECT_EQ(intro->m_exitCount, 1);
    EXPECT_NE(Pending().state, qzWorldManager::kNoState);
    EXPECT_GE(frames * kStep, 1.5f - kStep);
    ClearRequest();

    for (const int32_t state : {GAMESTATE_SEPIA_SHIELD, GAMESTATE_SEPIA_DEATH}) {
        SepiaScene* scene = Build(state, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
        Step();
        scene->m_skipPrompt.m_skipRequested = true;
        scene->Update(0.0f);
        EXPECT_EQ(scene->m_exitCount, state == GAMESTATE_SEPIA_DEATH ? 1 : 0) << state;
        ClearRequest();
    }
}

}  // namespace sepia_scene_test
