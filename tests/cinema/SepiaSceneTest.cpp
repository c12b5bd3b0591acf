/*
 * Drives the sepia flashback's state machine on a kit-built stage and checks the states it passes,
 * their timing, and what they do to the hero, the companion, the sounds and the world manager's
 * request. Build sets the game states, makes the level, hero and scene in that order, and leaves
 * the scene's first update to the test. From there a test runs frames, or jumps ahead by
 * requesting a state that the next update enters. The story tests also load dialogues and finish
 * them on the way. World manager statics, the save record and the session manager outlive a stage,
 * so values left in them carry over to the next Build.
 */
#include "cinema/SepiaScene.h"
#include "player/PlayerUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "bosses/EnchantressActor.h"
#include "fixture/qzSepiaBanks.h"
#include "media/DialogueManager.h"
#include "player/PlayerFixture.h"
#include "towns/NPC.h"
#include "qzAnimComponent.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzLevel.h"
#include "qzPhysicsComponent.h"
#include "qzRenderPass.h"
#include "qzShapeDraw.h"
#include "stage/tqEnv.h"
#include "tables/GameState.h"
#include "towns/LuanNPC.h"
#include "SceneFixture.h"

namespace sepia_scene_test {

// The default camera room starts at x = -80: its left 12.8 units end at -67.2.
constexpr float kInStrip = -75.0f;
// 67.2 units right of the strip's end, so a hero placed here gets no walk-in.
constexpr float kOutside = 0.0f;

class SepiaSceneTest : public SceneFixture {
protected:
    void SetUp() override {
        // The base fixture comes first because it makes the folder that the hero files and banks
        // are written to; they must be there before Build loads a stage.
        SceneFixture::SetUp();
        // Build overwrites this static, which outlives the test, so TearDown puts the old value
        // back.
        m_savedPrevious = qzWorldManager::s_previousState;
        player_test::WriteHeroFiles(*m_folder);
        for (const auto& [path, recipe] : fixture::SepiaBanks()) WriteBank(path.c_str(), recipe);
    }
    void TearDown() override {
        // The heroes were made in the stage's environment, so they go before the base fixture
        // takes the stage down.
        m_heroes.clear();
        SceneFixture::TearDown();
        qzWorldManager::s_previousState = m_savedPrevious;
    }
    // A flashback level in the game state with Luan at luanX and one hero at heroX, then the scene as the
    // factory builds it, before its first update.
    SepiaScene* Build(int32_t state, int32_t previous, float heroX, float luanX,
                      std::vector<fixture::LevelLayerDesc> layers = {}) {
        // Both states are set before the scene exists, because its scene number and the retry
        // check follow from them.
        qzWorldManager::s_currentState = state;
        qzWorldManager::s_previousState = previous;
        fixture::LevelDesc level;
        level.layers = std::move(layers);
        // The heroes have no floor; Luan has its own ground at y 0, where its body stands.
        const bool hasLuanGround = std::any_of(level.layers.begin(), level.layers.end(),
                                               [](const fixture::LevelLayerDesc& layer) { return layer.name == LuanNPC::kGroundLayer; });
        // A test may pass its own ground for Luan; it is then used as given and no second layer of
        // that name is added.
        if (!hasLuanGround) level.layers.push_back({LuanNPC::kGroundLayer, 0x1, 0x2, {{-1600, 0, 8000, 100, 0, 0}}});
        level.spawnNodes = m_extraNodes;
        // Nodes are placed in pixels, ten to a unit, with y pointing down: luanX 8 becomes 80, and
        // -8 is 0.8 units above the ground, the height the hero gets below.
        level.spawnNodes.push_back(Node(OBJECTTYPE_LUAN_NPC, luanX * 10.0f, -8.0f));
        fixture::LevelNodeDesc end;  // beyond the camera room: the walk in the room never ends there
        end.name = "endScene";
        end.x = 5000.0f;
        level.namedPoints.push_back(end);
        m_heroes.clear();  // a rebuilt stage deletes the one the heroes were made in
        BuildStage(level, qzVec3(heroX, 4.0f, 0.0f));
        // The hero is built directly and not from a spawn node, so its type, its place among the
        // players and its activation are set by hand. m_heroes owns it; the environment is given a
        // bare pointer.
        m_heroes.emplace_back(new player_test::TestPlayer(m_env.get(), nullptr, qzVec3(heroX, 0.8f, 0.0f),
                                                          player_test::kArmouredTuning, 0));
        m_hero = m_heroes.back().get();
        m_hero->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(m_hero, true);
        m_hero->Activate();
        m_env->m_bSuppressDeathCheck = true;  // the level has no floor
        // The level takes one step before the scene joins it, so the scene's own first update is
        // still to come when Build returns.
        Step();
        auto* scene = new SepiaScene(m_env.get(), nullptr);
        // The stage holds the scene from here on. The returned pointer must not be deleted, and it
        // is stale once Build is called again.
        qzEntity::AddChild(m_env->GetRootEntity(), scene);
        return scene;
    }
    // Searches the level at each call, so it turns null once Luan has been removed.
    LuanNPC* Luan() const {
        const std::vector<LuanNPC*> found = Objects<LuanNPC>(OBJECTTYPE_LUAN_NPC);
        return found.empty() ? nullptr : found.front();
    }
    // The state asked for but not yet entered; GetState still answers the old one until the
    // machine updates.
    static int32_t Due(const SepiaScene* scene) { return scene->m_stateMachine.m_requestedState; }
    // Frames of dt until the scene leaves state or the frame budget ends; answers the frames run.
    int RunWhile(SepiaScene* scene, int32_t state, int budget) {
        int frames = 0;
        // Runs nothing if the scene is already in another state. A result equal to the budget does
        // not tell whether the state changed on the last frame, so callers check GetState as well.
        // Frames times kStep gives seconds: 105 frames are 1.75 s.
        while (scene->GetState() == state && frames < budget) {
            Frame();
            ++frames;
        }
        return frames;
    }

    std::vector<std::unique_ptr<player_test::TestPlayer>> m_heroes;
    // Borrowed from m_heroes; replaced by each Build.
    player_test::TestPlayer* m_hero = nullptr;
    int32_t m_savedPrevious = 0;
    // Extra spawn nodes for the next Build, placed ahead of Luan's. They stay set until replaced.
    std::vector<fixture::LevelNodeDesc> m_extraNodes;
};

// The death scene and the ending: their banks and dialogues are in place; the test finishes each dialogue.
class SepiaStoryTest : public SepiaSceneTest {
protected:
    void SetUp() override {
        SepiaSceneTest::SetUp();
        LoadDialogue({"enchantressConvert_Luan01", "enchantressConvert_Intro01", "enchantressConvert_Outro01",
                      "Ending_Luan1_01", "Ending_Luan2_01"});
    }
    // Runs until the scene is in `state`, finishing every dialogue on the way; records the states passed.
    bool RunTo(SepiaScene* scene, int32_t state, int budget = 3000) {
        // Returns at once, recording nothing, when the scene is already in the state. The default
        // budget of 3000 frames is 50 s of stage.
        for (int i = 0; i < budget && scene->GetState() != state; ++i) {
            // Skipped before the frame, so the scene finds the dialogue finished in that same
            // update.
            if (!DialogueManager::Get().IsFinished()) DialogueManager::Get().SkipToEnd();
            Frame();
            // Recorded after the frame and only on a change. A state entered and left within one
            // frame is missed, and so are frames run outside RunTo; a state reached by RunWhile is
            // picked up by the first frame of the next RunTo if it still lasts.
            if (m_states.empty() || m_states.back() != scene->GetState()) m_states.push_back(scene->GetState());
        }
        return scene->GetState() == state;
    }
    // The ending's level: the reaper's NPC beside Luan and the hero.
    SepiaScene* BuildEnding() {
        fixture::LevelNodeDesc vorozer = Node(OBJECTTYPE_NPC, 100.0f, -8.0f);
        // The name is what marks this NPC as the reaper; the test expects it in the scene's
        // m_vorozer. It stands at 100 pixels, 10 units right of the hero, with Luan 4 units to the
        // hero's left.
        vorozer.properties.push_back({NPC::kNameProperty, "vorozer"});
        vorozer.properties.push_back({NPC::kAnimProperty, SepiaScene::kScytheBank});
        m_extraNodes = {vorozer};
        return Build(GAMESTATE_SEPIA_POST, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
    }
    int LiveSparks(const SepiaScene* scene) const {
        int n = 0;
        // A slot counts while its reference still leads to an entity, so sparks that have died
        // drop out without the table being cleared.
        for (const qzEntityRef& ref : scene->m_energy) n += ref.Get() ? 1 : 0;
        return n;
    }

    // The states seen by RunTo over the whole test, in order and without repeats in a row.
    std::vector<int32_t> m_states;
};

// Both functions are static, so no stage is built. The last two rows are game states without a
// flashback of their own; they fall back to scene 0 and its first state, 2.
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
    // The first row meets both conditions for the walk; each of the others breaks one of them, so
    // either alone is shown to skip it.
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
        // Read before the scene's first update: the dialogue flag must already be set by then.
        EXPECT_EQ(SaveManager::Get()->GetActiveRecord().uDialogueFlags & 0x10u, 0x10u);
        LuanNPC* luan = Luan();
        ASSERT_NE(luan, nullptr);
        Step();
        EXPECT_EQ(scene->m_isRetry, row.previous == GAMESTATE_MENU_DEATHTALLY);
        EXPECT_EQ(scene->m_introWalkSkipped, !row.walk);
        if (row.walk) {
            // Both are shifted left by the strip's width and keep their spacing. The hero goes
            // from -75 to -87.8, outside the room that starts at -80, and Luan from -67 to -79.8.
            EXPECT_NEAR(m_hero->GetPosition().x, row.heroX - 12.8f, 0.01f);
            EXPECT_NEAR(luan->GetPosition().x, row.heroX + 8.0f - 12.8f, 0.01f);
            EXPECT_FALSE(m_hero->InputOn());
            EXPECT_EQ(scene->GetState(), 2);
            // The first update must not already ask for state 3, or the walk would be cut short.
            EXPECT_NE(Due(scene), 3);
        } else {
            // Without the walk Luan is put 4 units behind the hero, whatever his place in the
            // level, and stands still.
            EXPECT_NEAR(luan->GetPosition().x, row.heroX - 4.0f, 0.01f);
            EXPECT_FALSE(luan->m_move);
            // A lower bound, since the scene may pass through more than one state in the step.
            EXPECT_GE(scene->GetState(), 3);
            EXPECT_EQ(scene->m_caption, nullptr);
        }
    }
}

// The challenge's walk-in takes the input away while the heroes walk in and gives it back when it ends.
TEST_F(SepiaStoryTest, TheChallengeWalkInGivesTheInputBackWhenItEnds) {
    SepiaScene* scene = Build(GAMESTATE_CHALLENGE_37, GAMESTATE_TOWER_HUB, kInStrip, kInStrip + 8.0f);
    Step();
    ASSERT_EQ(scene->GetState(), 10);
    PlayerUtil::SetAllPlayersInputEnabled(false);  // as the walk-in takes it
    ASSERT_FALSE(m_hero->InputOn());
    ASSERT_TRUE(RunTo(scene, 11));
    EXPECT_TRUE(m_hero->InputOn());
}

TEST_F(SepiaSceneTest, TheCampTalkBranchesToTheGiftOrThePlayOrRepeatsTheReminder) {
    // The first argument wins: with it true the answer is 8 whatever the second says. Without it
    // the second decides between 9 and another round of 7.
    EXPECT_EQ(SepiaScene::AfterCampTalk(true, false), 8);
    EXPECT_EQ(SepiaScene::AfterCampTalk(true, true), 8);
    EXPECT_EQ(SepiaScene::AfterCampTalk(false, true), 9);
    EXPECT_EQ(SepiaScene::AfterCampTalk(false, false), 7);

    // Neither branch nor caltrops: the talk keeps coming back until they are owned.
    SepiaScene* scene = Build(GAMESTATE_SEPIA_SHIELD, GAMESTATE_TOWER_HUB, kInStrip, kInStrip + 2.0f);
    Frame();
    // The whole budget, 5 s, must be used up in state 7; the next line rules out a change on the
    // very last frame.
    EXPECT_EQ(RunWhile(scene, 7, 300), 300);
    ASSERT_EQ(scene->GetState(), 7);
    // Ownership is looked up again as the talk repeats, so setting the bit in the save record is
    // enough to move a running scene on.
    SaveManager::Get()->GetActiveRecord().uSubWeaponCollected |= SepiaScene::kCaltropsWeaponBit;
    Frames(2);
    EXPECT_EQ(scene->GetState(), 9);
}

TEST_F(SepiaSceneTest, TheCaltropsGiftArmsTheHeroAndPlaysOn) {
    SepiaScene* scene = Build(GAMESTATE_SEPIA_SHIELD, GAMESTATE_TOWER_HUB, kInStrip, kInStrip + 2.0f);
    Step();
    // Jumps straight to the gift without the talk; the request is taken up in the next step.
    scene->RequestState(8);
    Step();
    ASSERT_EQ(scene->GetState(), 8);
    // These are effects of entering the state: the sub-weapon is in hand, the sound has played
    // once and the input is off after a single step.
    EXPECT_EQ(m_hero->m_subWeapon, SepiaScene::kCaltropsSubWeapon);
    EXPECT_EQ(Plays(384), 1);
    EXPECT_FALSE(m_hero->InputOn());
    const int frames = RunWhile(scene, 8, 200);
    EXPECT_EQ(scene->GetState(), 9);
    // 1.75 s is 105 frames; two frames either way are allowed for the steps in which the state is
    // entered and left.
    EXPECT_NEAR(frames * kStep, 1.75f, 2.0f * kStep);
}

TEST_F(SepiaSceneTest, TheImpactSlowMotionLastsOneAndAHalfRealSecondsAtAnyFrameRate) {
    for (const float dt : {1.0f / 30.0f, 1.0f / 60.0f}) {
        SCOPED_TRACE(dt);
        SepiaScene* scene = Build(GAMESTATE_SEPIA_DEATH, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
        // The environment is updated directly because Frame has a fixed step of 1/60 s.
        m_env->Update(dt);
        // Entered as state 17 hands over: at the end of a frame, so the first slowed frame is the next one.
        scene->RequestState(18);
        // An update of no length enters the state without using up any of the slow motion.
        scene->m_stateMachine.Update(0.0f);
        ASSERT_EQ(scene->GetState(), 18);
        ASSERT_FLOAT_EQ(m_env->m_timeScale, SepiaScene::kSlowMotion);
        int frames = 0;
        while (m_env->m_timeScale != 1.0f && frames < 1000) {
            m_env->Update(dt);
            ++frames;
        }
        // The frames are counted in unscaled time: about 45 at 1/30 s and 90 at 1/60 s. A timer
        // running on the slowed clock would last longer than this allows.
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
    // A was held down for the whole wait, and still nothing has been requested.
    EXPECT_EQ(Pending().state, qzWorldManager::kNoState);
    // Two frames with the buttons up carry the clock past the wait and make the next press a new
    // one.
    Frames(2);
    Frame({kPadStart});
    // The expected request: transition 16 out over 2 s with a 1 s hold, then transition 2 in at
    // its default length. The colour is not part of the comparison.
    Request splash;
    splash.state = GAMESTATE_MENU_SPLASH;
    splash.outType = 16;
    splash.outDuration = 2.0f;
    splash.outHold = 1.0f;
    splash.inType = 2;
    splash.inDuration = qzWorldManager::DefaultDuration(2);
    EXPECT_TRUE(Pending() == splash) << Pending().state << " " << Pending().outType;
    // The first request is dropped so that a second one would show; the further press must not
    // leave again.
    ClearRequest();
    Frame({kPadA});
    EXPECT_EQ(Pending().state, qzWorldManager::kNoState);
}

TEST_F(SepiaSceneTest, TheIntroSavesAndLeavesOnceAndOnlyTheDeathSceneHonoursASkip) {
    SepiaScene* intro = Build(GAMESTATE_SEPIA_INTRO, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
    Step();
    intro->RequestState(6);
    // Enters state 6 without letting time pass, so the frames counted next start from its
    // beginning.
    intro->m_stateMachine.Update(0.0f);
    ASSERT_EQ(intro->GetState(), 6);
    const int frames = RunWhile(intro, 6, 150);
    // The count would reveal an exit repeated in later frames, which a pending request alone could
    // not.
    EXPECT_EQ(intro->m_exitCount, 1);
    EXPECT_NE(Pending().state, qzWorldManager::kNoState);
    // The scene must stay at least 1.5 s, less one frame of tolerance: 89 frames.
    EXPECT_GE(frames * kStep, 1.5f - kStep);
    ClearRequest();

    for (const int32_t state : {GAMESTATE_SEPIA_SHIELD, GAMESTATE_SEPIA_DEATH}) {
        SepiaScene* scene = Build(state, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
        Step();
        // Sets the prompt's result directly, so no button has to be held, and the update of no
        // length keeps the scene's own timing out of it.
        scene->m_skipPrompt.m_skipRequested = true;
        scene->Update(0.0f);
        EXPECT_EQ(scene->m_exitCount, state == GAMESTATE_SEPIA_DEATH ? 1 : 0) << state;
        // The death scene leaves a request behind; the next stage must start without one.
        ClearRequest();
    }
}

TEST_F(SepiaSceneTest, WhileTheFlashbackRunsNoLeechOrbsComeLuansGroundIsApartAndTheRelicsAreLocked) {
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    const uint32_t savedType = slot.uPlayerType;
    // 2 is the reaper's campaign. The record is shared, so the old value is put back at the end.
    slot.uPlayerType = 2;
    fixture::LevelLayerDesc ground;
    ground.name = LuanNPC::kGroundLayer;
    ground.category = 0x1;
    ground.flags = 0x2;
    ground.rects = {{-800, 0, 1600, 100, 0, 0}};
    SepiaScene* scene = Build(GAMESTATE_SEPIA_SHIELD, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f, {ground});
    // The flag is already down before the scene's first update and comes back up once the scene
    // has been killed and a step has run.
    EXPECT_EQ(SessionManager::Get()->m_sceneFlag, 0);
    const qzLevel* level = m_env->GetLevel();
    const int32_t layer = level->FindCollisionLayer(LuanNPC::kGroundLayer);
    ASSERT_GE(layer, 0);
    ASSERT_GT(level->m_collisionBodyCount[layer], 0);
    // Luan's ground is set apart by its group index; the category given in the level data must
    // survive the change.
    EXPECT_EQ(level->m_pCollisionBodies[layer][0]->GetGroupIndex(), LuanNPC::kGroundGroup);
    EXPECT_EQ(level->m_pCollisionBodies[layer][0]->GetCategoryBits(), 0x1u) << "category and mask are kept";
    Step();
    // Unlike the flag and the group, the lock is checked after the scene's first update.
    EXPECT_EQ(m_hero->m_relicsLocked, 1);
    scene->Kill();
    Step();
    EXPECT_EQ(SessionManager::Get()->m_sceneFlag, 1);
    slot.uPlayerType = savedType;
}

TEST_F(SepiaStoryTest, TheDeathSceneThrowsTheScytheTransformsTheLocketAndSavesAndLeaves) {
    SepiaScene* scene = Build(GAMESTATE_SEPIA_DEATH, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
    // Both props exist from the start but stay hidden until the throw and the fall.
    ASSERT_NE(scene->m_locket, nullptr);
    ASSERT_NE(scene->m_scythe, nullptr);
    EXPECT_FALSE(scene->m_locket->m_visible);
    EXPECT_FALSE(scene->m_scythe->m_visible);
    Frame();
    ASSERT_EQ(scene->GetState(), 12);
    EXPECT_TRUE(scene->m_skipPrompt.m_enabled);
    EXPECT_FALSE(m_hero->InputOn());
    ASSERT_TRUE(RunTo(scene, 16));
    ASSERT_NE(scene->m_enchantress, nullptr);
    const qzVec3 enchantress = scene->m_enchantress->GetPosition();
    // Her place is measured from the room's centre, 8.8 to the right and 3.76 up, not from the
    // hero.
    EXPECT_NEAR(enchantress.x, scene->m_roomCentre.x + 8.8f, 1e-4f);
    // She bobs 0.8 about where she appeared.
    constexpr float kBob = 0.8f + 1e-3f;
    EXPECT_NEAR(enchantress.y, scene->m_roomCentre.y + 3.76f, kBob);
    EXPECT_TRUE(scene->m_enchantress->IsFacingLeft());
    EXPECT_EQ(Plays(410), 1);
    // The scythe flies from her to the hero's x in 0.3 s from 6 s into state 17.
    ASSERT_TRUE(RunTo(scene, 17));
    const int frames17 = RunWhile(scene, 17, 1000);
    // 6 s of waiting and 0.3 s of flight make 378 frames, give or take three.
    EXPECT_NEAR(frames17 * kStep, 6.3f, 3.0f * kStep);
    ASSERT_EQ(scene->GetState(), 18);
    EXPECT_TRUE(scene->m_scythe->m_visible);
    ASSERT_NE(scene->m_flash, nullptr);
    for (qzRenderPass* pass : {scene->m_scythe->m_pass, scene->m_locket->m_pass, scene->m_flash->GetRenderPass()})
        EXPECT_EQ(pass, qzRenderPass::Get(qzRenderPass::kPass_World)) << "drawn with the world, blended";
    // It struck at the hero's x at her height, and flies on to the left edge of the view.
    EXPECT_NEAR(scene->m_scytheTween.from.x, m_hero->GetPosition().x, 1e-3f);
    EXPECT_NEAR(scene->m_scytheTween.from.y, scene->m_roomCentre.y + 3.76f, kBob);
    EXPECT_NEAR(scene->m_scytheTween.to.x, m_camera->GetViewRect().GetMin().x + 2.4f, 1e-3f);
    // The locket falls from the hero and the flash lasts 0.05 s of scaled time.
    EXPECT_TRUE(scene->m_locket->m_visible);
    EXPECT_NEAR(scene->m_locketTween[0].from.x, m_hero->GetPosition().x, 1e-3f);
    // The fall ends 6.4 units to the right of the hero and 0.32 below its start.
    EXPECT_NEAR(scene->m_locketTween[0].to.x - scene->m_locketTween[0].from.x, 6.4f, 1e-4f);
    EXPECT_NEAR(scene->m_locketTween[0].to.y - scene->m_locketTween[0].from.y, -0.32f, 1e-4f);
    EXPECT_EQ(Plays(125), 1);
    EXPECT_EQ(Plays(399), 1);
    Frame();
    // At full speed 0.05 s is three frames, and the slow motion stretches it, so the flash must
    // outlive the first one.
    EXPECT_GT(scene->m_flashTime, 0.0f);
    // The sparks gather on the locket in state 20 and are gone once it has transformed.
    ASSERT_TRUE(RunTo(scene, 20));
    int most = 0;
    while (scene->GetState() == 20) {
        Frame();
        // Sparks come and go, so the peak is kept. The last count is taken in the frame that
        // leaves state 20, when none may be left.
        most = std::max(most, LiveSparks(scene));
    }
    EXPECT_GT(most, 0);
    EXPECT_EQ(LiveSparks(scene), 0);
    // The table was large enough for the whole gathering.
    EXPECT_EQ(scene->m_droppedSparks, 0);
    EXPECT_EQ(Plays(174), 1);
    EXPECT_FLOAT_EQ(scene->m_enchantress->m_hoverTimes[0], 0.4f);
    EXPECT_FLOAT_EQ(scene->m_enchantress->m_hoverTimes[1], 1.0f);
    ASSERT_TRUE(RunTo(scene, 24));
    EXPECT_FALSE(scene->m_locket->m_visible) << "the hero holds it";
    EXPECT_EQ(Plays(412), 1);
    Frame();
    // She has a state machine of her own, which is checked one frame after the scene enters 24.
    EXPECT_EQ(scene->m_enchantress->GetState(), 7);
    RunWhile(scene, 24, 200);
    EXPECT_EQ(scene->m_exitCount, 1);
    EXPECT_NE(Pending().state, qzWorldManager::kNoState);
    // The numbers are not in playing order: 21 comes between 18 and 19.
    EXPECT_EQ(m_states, (std::vector<int32_t>{12, 13, 14, 15, 16, 17, 18, 21, 19, 20, 22, 23, 24}));
}

TEST_F(SepiaStoryTest, AFullSparkTableDropsTheNewSpark) {
    SepiaScene* scene = Build(GAMESTATE_SEPIA_DEATH, GAMESTATE_TOWER_HUB, kOutside, kOutside - 4.0f);
    Frame();
    std::vector<qzEntity*> held;
    // Fills each slot with a plain entity, so the next spark finds no free one.
    for (qzEntityRef& ref : scene->m_energy) {
        auto* spark = new qzEntity(m_env.get(), nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), spark);
        qzEntityRef::Set(&ref, spark);
    }
    scene->SpawnSpark();
    // The newcomer is counted and dropped; the sparks already held keep their slots.
    EXPECT_EQ(scene->m_droppedSparks, 1);
    EXPECT_EQ(LiveSparks(scene), SepiaScene::kSparkSlots);
    scene->KillSparks();
    // The slots are empty at once, without a step in between.
    EXPECT_EQ(LiveSparks(scene), 0);
}

TEST_F(SepiaStoryTest, TheEndingThrowsTheLocketToTheReaperAndShowsTheEnd) {
    SepiaScene* scene = BuildEnding();
    Frame();
    ASSERT_EQ(scene->GetState(), 25);
    ASSERT_NE(scene->m_vorozer, nullptr);
    ASSERT_NE(scene->m_theEnd, nullptr);
    EXPECT_FALSE(scene->m_theEnd->m_visible);
    EXPECT_TRUE(scene->m_vorozer->IsFacingLeft());
    ASSERT_TRUE(RunTo(scene, 28));
    ASSERT_NE(scene->m_locket, nullptr);
    EXPECT_TRUE(scene->m_locket->m_visible);
    const qzVec3 luan = Luan()->GetPosition();
    // The throw is already under way in the frame that enters state 28. With the places set by
    // Build it covers 12 units in 2 s, 0.1 a frame, so 0.2 allows for two frames.
    EXPECT_NEAR(scene->m_locket->m_position.x, luan.x + 0.8f, 0.2f);
    const qzVec3 reaper = scene->m_vorozer->GetPosition();
    // 2 s along x; up to 5.6 above the reaper in the first second, falling to 2.0 above him in the next.
    const int frames = RunWhile(scene, 28, 400);
    EXPECT_NEAR(frames * kStep, 2.0f, 2.0f * kStep);
    // It ends 1.2 units short of the reaper, on the side it came from, turned by a quarter circle.
    EXPECT_NEAR(scene->m_locket->m_position.x, reaper.x - 1.2f, 1e-3f);
    EXPECT_NEAR(scene->m_locket->m_position.y, reaper.y + 2.0f, 0.05f);
    EXPECT_FLOAT_EQ(scene->m_locket->m_rotation, -1.5707964f);
    EXPECT_EQ(Plays(293), 1) << "one shine";
    ASSERT_EQ(scene->GetState(), 29);
    EXPECT_FALSE(scene->m_locket->m_visible);
    ASSERT_TRUE(RunTo(scene, 31));
    EXPECT_EQ(m_states, (std::vector<int32_t>{25, 26, 27, 28, 29, 30, 31}));
    const qzVec3 target = m_camera->GetTarget();
    // The closing picture is placed from the camera's target, so it follows wherever the view has
    // ended up.
    EXPECT_NEAR(scene->m_theEnd->m_position.x, target.x - 0.4f, 1e-3f);
    EXPECT_NEAR(scene->m_theEnd->m_position.y, target.y + 2.4f, 1e-3f);
    while (scene->m_stateMachine.GetStateTime() + kStep < 4.0f) Frame();
    // The loop above stops one step short of 4 s; the next frame must show the picture, a second
    // before a button is accepted.
    EXPECT_FALSE(scene->m_theEnd->m_visible);
    Frame();
    EXPECT_TRUE(scene->m_theEnd->m_visible);
}

// A companion gone from the level (culled after a fall) is forgotten: the ending plays on without it.
TEST_F(SepiaStoryTest, TheSceneForgetsALuanThatIsGone) {
    SepiaScene* scene = BuildEnding();
    Frame();
    ASSERT_EQ(scene->m_luan, Luan());
    Luan()->Kill();
    // One second of frames, enough for the kill to be carried out and for the scene to go on
    // updating without him.
    Frames(60);
    // The scene's pointer must be cleared and not left on the deleted companion.
    EXPECT_EQ(scene->m_luan, nullptr);
    EXPECT_EQ(Luan(), nullptr);
}

}  // namespace sepia_scene_test
