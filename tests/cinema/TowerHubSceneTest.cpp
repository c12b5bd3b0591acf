/*
 * Builds a small hub stage with a hero and runs the scene through its states: rest (1), the
 * enchantress's introduction (2 to 5) and the tower fall (6). Which one comes first depends on the
 * save flags, the previous game state, the debug scene index and the respawn point, so all of
 * these are set before the scene is made. The tests then write the hero's idle times directly or
 * end the dialogues themselves, and check the state, sounds, positions and saved flags after each
 * step. The script tests add loaded dialogues and put the save record back afterwards.
 */
#include "cinema/TowerHubScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "bosses/EnchantressActor.h"
#include "combat/AfterImage.h"
#include "fixture/qzTowerHubBanks.h"
#include "media/DialogueManager.h"
#include "player/PlayerFixture.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "SceneFixture.h"

namespace tower_hub_scene_test {

// Level nodes are given in pixels, ten to a unit.
constexpr float kPixels = 10.0f;

// BuildHub must run before MakeScene, and RespawnAt, where a test needs it, between the two: it
// looks up a named point of the built stage, and the scene reads the record while it is being
// made.
class TowerHubSceneTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        // Both values are global and would carry over into the next test, so they are kept here
        // and put back in TearDown.
        m_savedPrevious = qzWorldManager::s_previousState;
        m_savedCutscene = g_debugSceneIndex;
        player_test::WriteHeroFiles(*m_folder);
        for (const auto& [path, recipe] : fixture::TowerHubBanks()) WriteBank(path.c_str(), recipe);
        // The old watch is deleted before the new one is made; a plain assignment would have both
        // alive for a moment.
        m_unlocks.reset();
        m_unlocks = std::make_unique<qzUnlockWatch>(128);  // room for achievement 84
    }
    void TearDown() override {
        // The heroes belong to the stage that the fixture is about to delete, so they go first.
        m_heroes.clear();
        SceneFixture::TearDown();
        qzWorldManager::s_previousState = m_savedPrevious;
        g_debugSceneIndex = m_savedCutscene;
    }
    // The hub with its named points and one hero.
    void BuildHub(int32_t previous) {
        qzWorldManager::s_currentState = GAMESTATE_TOWER_HUB;
        qzWorldManager::s_previousState = previous;
        fixture::LevelDesc level;
        for (const auto& [name, x, y] : {std::tuple<const char*, float, float>{"locket_start", 3.3f, 1.7f},
                                         {"enchantress_spawn", 12.0f, 4.0f}, {"tower_fall", 20.0f, 0.0f}}) {
            fixture::LevelNodeDesc node;
            node.name = name;
            node.x = x * kPixels;
            // Pixel y runs downward: the point at (12, 4) is written as (120, -40).
            node.y = -y * kPixels;
            level.namedPoints.push_back(node);
        }
        m_heroes.clear();  // a rebuilt stage deletes the one the heroes were made in
        BuildStage(level, qzVec3(0.0f, 4.0f, 0.0f));
        m_heroes.emplace_back(new player_test::TestPlayer(m_env.get(), nullptr, qzVec3(0.0f, 0.8f, 0.0f),
                                                          player_test::kArmouredTuning, 0));
        m_hero = m_heroes.back().get();
        m_hero->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(m_hero, true);
        m_hero->Activate();
    }
    // The scene as the factory builds it.
    TowerHubScene* MakeScene() {
        auto* scene = new TowerHubScene(m_env.get(), nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), scene);
        return scene;
    }
    TowerHubScene* Build(int32_t previous) {
        BuildHub(previous);
        return MakeScene();
    }
    // The respawn record at the named point moved by (dx, dy), as the stage records it (the session lifts it).
    void RespawnAt(const char* point, float dx, float dy) {
        qzVec3 at;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(m_env->m_pSpawnManager->GetNamedPointPosition(point, at));
        RespawnRecord record;
        record.m_x = at.x + dx;
        record.m_y = at.y + dy;
        record.m_set = 1;
        SessionManager::Get()->SetRespawnPoint(record);
    }
    // The state asked for but not yet entered. The scene asks for its first state while it is
    // made, so this can be read before any update.
    static int32_t Due(const TowerHubScene* scene) { return scene->m_stateMachine.m_requestedState; }
    // The hero's time in an idle state crosses t between two of the scene's updates.
    void IdleCrossing(int32_t state, float t) {
        m_hero->m_stateMachine.m_state = state;
        // For t = 30 the previous time is 29.99 and the current one 30.005, so exactly one update
        // sees 30 passed.
        m_hero->m_stateMachine.m_prevTimeInState = t - 0.01f;
        m_hero->m_stateMachine.m_timeInState = t + 0.005f;
        Step();
        // Once both times are equal, further steps can't see the same crossing again.
        m_hero->m_stateMachine.m_prevTimeInState = m_hero->m_stateMachine.m_timeInState;
    }
    // Counts how often the achievement was unlocked, not just whether it was, so a repeat shows
    // up.
    int Achievements() const {
        const std::vector<uint32_t>& unlocked = Unlocked();
        return int(std::count(unlocked.begin(), unlocked.end(), uint32_t(TowerHubScene::kCometAchievement)));
    }

    std::vector<std::unique_ptr<player_test::TestPlayer>> m_heroes;
    player_test::TestPlayer* m_hero = nullptr;
    int32_t m_savedPrevious = 0;
    int32_t m_savedCutscene = 0;
};

TEST_F(TowerHubSceneTest, FirstStateByReturnSaveAndConsole) {
    struct Row {
        uint32_t flags;
        int32_t previous;
        int32_t cutscene;
        bool atLocket;
        int32_t state;
    };
    const uint32_t seen = TowerHubScene::kIntroBit;
    // Coming from the plains brings the introduction (2) until its bit is set. Scene index 102
    // brings it even with the bit set and from the village, while 101 does not. The fall (6) needs
    // both the return from the death tally and the respawn at the locket; with only one of them it
    // stays out.
    const Row rows[] = {
        {0, GAMESTATE_PLAINS, -1, false, 2},     {seen, GAMESTATE_PLAINS, -1, false, 1},
        {0, GAMESTATE_VILLAGE, -1, false, 1},    {seen, GAMESTATE_VILLAGE, 102, false, 2},
        {0, GAMESTATE_VILLAGE, 101, false, 1},   {0, GAMESTATE_MENU_DEATHTALLY, -1, true, 6},
        {0, GAMESTATE_MENU_DEATHTALLY, 102, true, 6},  // the fall wins over a due introduction
        {0, GAMESTATE_MENU_DEATHTALLY, -1, false, 1},  {0, GAMESTATE_PLAINS, -1, true, 2},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(TowerHubScene::FirstState(row.flags, row.previous, row.cutscene, row.atLocket), row.state)
            << row.flags << " " << row.previous << " " << row.cutscene << " " << row.atLocket;
    }
}

TEST_F(TowerHubSceneTest, TheLocketRespawnIsRecognisedExactly) {
    g_debugSceneIndex = TowerHubScene::kCutsceneIntro;
    BuildHub(GAMESTATE_MENU_DEATHTALLY);
    // The fall looks for a respawn 0.6 left of the named point: x = 3.3 - 0.6 = 2.7.
    RespawnAt("locket_start", -0.6f, 0.0f);
    TowerHubScene* scene = MakeScene();
    EXPECT_EQ(Due(scene), 6);
    // The fall comes first, but the introduction stays due.
    EXPECT_TRUE(scene->m_playIntro);
    EXPECT_EQ(m_hero->m_noMoneyDrop, 1);

    g_debugSceneIndex = -1;
    BuildHub(GAMESTATE_MENU_DEATHTALLY);
    // A difference of 0.0005 in height is enough to miss, so the match leaves no room even for
    // small offsets.
    RespawnAt("locket_start", -0.6f, 0.0005f);  // beside it
    EXPECT_EQ(Due(MakeScene()), 1);
}

TEST_F(TowerHubSceneTest, ALongIdleBringsTheCometAndTheAchievementOncePerCrossing) {
    // With the introduction already seen and the village as the previous state, the scene starts
    // at rest, where the long idle counts.
    SaveManager::Get()->GetActiveRecord().uProgressFlags = TowerHubScene::kIntroBit;
    TowerHubScene* scene = Build(GAMESTATE_VILLAGE);
    Step();
    ASSERT_EQ(scene->GetState(), 1);
    IdleCrossing(103, 20.0f);
    EXPECT_EQ(scene->GetComet(), nullptr);
    // Idle states 103 and 104 both count, and the comet comes at 28.75 s, 1.25 s before the
    // achievement at 30 s.
    IdleCrossing(104, 28.75f);
    ASSERT_NE(scene->GetComet(), nullptr);
    EXPECT_TRUE(scene->m_cometSepia);
    const float startX = scene->GetComet()->GetPosition().x;
    EXPECT_FLOAT_EQ(startX, 20.0f);  // "enchantress_spawn" + 8
    EXPECT_EQ(Achievements(), 0);
    IdleCrossing(104, 30.0f);
    EXPECT_EQ(Achievements(), 1);
    // The hero stays past 30 s, but without a new crossing the achievement does not come again.
    Step(5);
    EXPECT_EQ(Achievements(), 1);
    // It drifts left, then goes once its outro is over, and a second long idle does not bring it back.
    Step(60);
    EXPECT_EQ(scene->GetComet(), nullptr);
    IdleCrossing(103, 28.75f);
    EXPECT_EQ(scene->GetComet(), nullptr);
    IdleCrossing(103, 30.0f);
    // Unlike the comet, which comes once per scene, the achievement is asked for at each crossing
    // of 30 s.
    EXPECT_EQ(Achievements(), 2);
}

// The scripted scenes: their dialogues are loaded and finished by the test.
class TowerHubScriptTest : public TowerHubSceneTest {
protected:
    void SetUp() override {
        TowerHubSceneTest::SetUp();
        // The whole record is copied, because the tests write its flags and the introduction saves
        // its own bit.
        m_savedSlot = SaveManager::Get()->GetActiveRecord();
        LoadDialogue({TowerHubScene::kIntroDialogue, "towerFall_01", "towerFall_02"});
    }
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord() = m_savedSlot;
        TowerHubSceneTest::TearDown();
    }
    // Returns the number of frames spent in the state. A result equal to the budget means the
    // state most likely never ended, so callers check the state afterwards.
    int RunWhile(const TowerHubScene* scene, int32_t state, int budget) {
        int frames = 0;
        for (; scene->GetState() == state && frames < budget; ++frames) Frame();
        return frames;
    }
    // A death at the locket brings the tower fall.
    TowerHubScene* BuildFall(uint32_t dialogueFlags, uint32_t progressFlags) {
        SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
        slot.uDialogueFlags = dialogueFlags;
        // The introduction's bit is added to every row's flags, so only the fall can be due.
        slot.uProgressFlags = progressFlags | TowerHubScene::kIntroBit;
        BuildHub(GAMESTATE_MENU_DEATHTALLY);
        RespawnAt("locket_start", -0.6f, 0.0f);
        TowerHubScene* scene = MakeScene();
        // The height is taken before the first frame, because the fall moves the hero down in it.
        m_heroYBefore = m_hero->GetPosition().y;
        Frame();
        return scene;
    }
    float m_heroYBefore = 0.0f;

    SaveSlotRecord m_savedSlot;
};

TEST_F(TowerHubScriptTest, TheEnchantressArrivesSpeaksAndLeavesAndTheIntroductionIsSaved) {
    SaveManager::Get()->GetActiveRecord().uProgressFlags = 0;
    TowerHubScene* scene = Build(GAMESTATE_PLAINS);
    Frame();
    ASSERT_EQ(scene->GetState(), 2);
    // The hero wakes (state 105): input goes at 1 s, the enchantress comes at 3 s.
    IdleCrossing(105, 1.0f);
    EXPECT_FALSE(m_hero->InputOn());
    EXPECT_EQ(scene->GetState(), 2);
    IdleCrossing(105, 3.0f);
    Frame();
    ASSERT_EQ(scene->GetState(), 3);
    EXPECT_EQ(Plays(TowerHubScene::kArrivalSound), 1);
    // The sound comes first; she herself appears only when state 3 ends.
    EXPECT_EQ(scene->m_enchantress, nullptr);
    const int frames = RunWhile(scene, 3, 200);
    // 1.75 s are 105 frames at 60 a second, well inside the budget of 200.
    EXPECT_NEAR(frames * kStep, 1.75f, 2.0f * kStep);
    ASSERT_NE(scene->m_enchantress, nullptr);
    EXPECT_FLOAT_EQ(scene->m_enchantress->GetPosition().x, 12.0f);
    EXPECT_TRUE(scene->m_enchantress->IsFacingLeft()) << "turned toward the hero";
    EXPECT_EQ(Plays(TowerHubScene::kSurpriseSound), 1);
    EXPECT_FLOAT_EQ(m_hero->m_gravity, -96.0f);
    // State 39 may still be requested or already entered, depending on whether the hero was
    // updated after the scene; both are right.
    EXPECT_EQ(m_hero->m_stateMachine.m_requestedState == 39 || m_hero->GetState() == 39, true);
    ASSERT_EQ(scene->GetState(), 4);
    EXPECT_TRUE(Talking());
    Frames(30);
    EXPECT_EQ(scene->GetState(), 4) << "waits for the dialogue";
    DialogueManager::Get().SkipToEnd();
    Frames(2);
    ASSERT_EQ(scene->GetState(), 5);
    // Kept in a local, as the scene's own pointer becomes null once she is gone.
    EnchantressActor* enchantress = scene->m_enchantress;
    ASSERT_NE(enchantress, nullptr);
    Frame();
    EXPECT_EQ(enchantress->GetState(), 6);
    EXPECT_EQ(Plays(TowerHubScene::kArrivalSound), 2);
    while (scene->m_stateMachine.GetStateTime() + kStep < 0.8f) Frame();
    // The loop above stops one frame short of 0.8 s, so she must still be there now and gone after
    // the next frame.
    EXPECT_NE(scene->m_enchantress, nullptr);
    Frame();
    EXPECT_EQ(scene->m_enchantress, nullptr) << "gone at 0.8 s";
    // Her leaving does not save the introduction yet; the bit is written when state 5 ends.
    EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uProgressFlags & TowerHubScene::kIntroBit, 0u);
    RunWhile(scene, 5, 100);
    EXPECT_EQ(scene->GetState(), 1);
    EXPECT_NE(SaveManager::Get()->GetActiveRecord().uProgressFlags & TowerHubScene::kIntroBit, 0u);
    EXPECT_TRUE(m_hero->InputOn());
    EXPECT_FALSE(scene->m_playIntro);
}

TEST_F(TowerHubScriptTest, TheTowerFallPicksItsFigureByTheDialogueAndStageBits) {
    struct Row {
        uint32_t dialogue, progress;
        bool kestrin;
    };
    // 0x1FE holds bits 1 to 8, one for each of the eight stages, and 0x0FE leaves out the last.
    // Dialogue bit 0x2000 brings Kestrin, and bit 0x80000 turns the choice back to the acolyte
    // only together with all eight stage bits.
    const Row rows[] = {
        {0x0u, 0x1FEu, false},
        {0x2000u, 0x0u, true},
        {0x2000u | 0x80000u, 0x1FEu, false},  // all eight stages and every boss: the acolyte again
        {0x2000u | 0x80000u, 0x0FEu, true},   // seven stages only
        {0x2000u, 0x1FEu, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dialogue);
        SCOPED_TRACE(row.progress);
        TowerHubScene* scene = BuildFall(row.dialogue, row.progress);
        ASSERT_EQ(scene->GetState(), 6);
        EXPECT_EQ(scene->m_fallKestrin, row.kestrin);
        EXPECT_EQ(scene->m_fallAfterImage != nullptr, row.kestrin);
        // The dialogue is ended so that the next row does not start with this one still running.
        DialogueManager::Get().SkipToEnd();
    }
}

TEST_F(TowerHubScriptTest, DarkKestrinTeleportsAwayWithItsAfterImageAndTheHubRestsWhenHeIsGone) {
    TowerHubScene* scene = BuildFall(0x2000u, 0x0u);
    ASSERT_EQ(scene->GetState(), 6);
    qzEntity* figure = scene->GetFallFigure();
    ASSERT_NE(figure, nullptr);
    EXPECT_FLOAT_EQ(figure->GetPosition().x, 20.0f);
    EXPECT_TRUE(figure->IsFacingLeft());
    // The hero has been set down about 4.8 units, and control stays off until the dialogue is
    // over.
    EXPECT_NEAR(m_hero->GetPosition().y, m_heroYBefore - 4.79925f, 0.05f);
    EXPECT_FALSE(m_hero->InputOn());
    AfterImage* trail = scene->m_fallAfterImage;
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(figure->FindComponent<AfterImage>(), trail);
    // The trail is there from the beginning but stays off until the figure leaves.
    EXPECT_FALSE(trail->m_enabled);
    Frames(20);
    EXPECT_FALSE(scene->m_fallStarted) << "waits for the dialogue";
    DialogueManager::Get().SkipToEnd();
    Frame();
    ASSERT_TRUE(scene->m_fallStarted);
    EXPECT_TRUE(trail->m_enabled);
    EXPECT_EQ(trail->m_copyCount, 3);
    // He turns from the hero to the way he goes, from x = 20 toward 32.8.
    EXPECT_TRUE(figure->IsFacingRight());
    EXPECT_TRUE(m_hero->InputOn());
    EXPECT_EQ(m_hero->m_restoreLevelMusic, 0) << "only the reaper brings the level music back";
    // Cubic in-out over 2.5 s: half way at 1.25 s, the whole 12.8 at the end.
    for (int i = 0; i < 75; ++i) Frame();
    // 75 frames are 1.25 s, where the curve is at one half: 12.8 x 0.5 = 6.4. It is steepest
    // there, about 0.26 units a frame, so a start one frame off would already miss the 0.15
    // allowed.
    EXPECT_NEAR(figure->GetPosition().x, 20.0f + 6.4f, 0.15f);
    EXPECT_EQ(scene->GetState(), 6);
    // Culled once it leaves the view: the hub rests.
    for (int i = 0; i < 200 && scene->GetFallFigure(); ++i) Frame();
    EXPECT_EQ(scene->GetFallFigure(), nullptr);
    // The scene sees that the figure is gone in its own update, and the change of state takes
    // effect after that.
    Frames(2);
    EXPECT_EQ(scene->m_fallAfterImage, nullptr);
    EXPECT_EQ(scene->GetState(), 1);
}

TEST_F(TowerHubScriptTest, TheAcolyteWalksOffAtItsSpeed) {
    TowerHubScene* scene = BuildFall(0x0u, 0x0u);
    ASSERT_EQ(scene->GetState(), 6);
    // Set before the dialogue ends, because the player type is looked at when the figure starts to
    // leave.
    m_hero->m_playerType = PLAYERTYPE_VOROZER;
    DialogueManager::Get().SkipToEnd();
    Frame();
    ASSERT_TRUE(scene->m_fallStarted);
    EXPECT_EQ(m_hero->m_restoreLevelMusic, 1) << "the reaper brings the level music back at its next room change";
    qzEntity* figure = scene->GetFallFigure();
    ASSERT_NE(figure, nullptr);
    const float start = scene->m_fallStart.x;
    Frames(30);
    // 8 units a second toward start + 12.8.
    EXPECT_NEAR(figure->GetPosition().x - start, 4.0f, 0.3f);
}

}  // namespace tower_hub_scene_test
