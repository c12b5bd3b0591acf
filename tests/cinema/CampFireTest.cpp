/*
 * Checks the camp fire's scene as a state machine: which dream follows which stage, what its waves
 * hold, in what order the states run and where the scene leaves to. The static choices are tested
 * as tables; the other tests build a stage with a hero and a fire, step frames and often compare
 * the recorded path of states. The paths are a night without a dream, the catch dream, the dream
 * with a fight, the alchemist's visit and plain idling. The previous stage, progress flags and
 * player type must be set before the fire is built, because it chooses its path from them.
 */
#include "cinema/CampFire.h"
#include "objects/CampFireFlame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cinema/CampFireFallingActor.h"
#include "fixture/qzCampFireBanks.h"
#include "fixture/qzLayerWriter.h"
#include "combat/SparkleComponent.h"
#include "heroes/PlagueOstrel.h"
#include "hud/CaptionText.h"
#include "media/ControllerLight.h"
#include "media/DialogueManager.h"
#include "objects/Chest.h"
#include "objects/PlagueEssence.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "player/PlayerFixture.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/GameState.h"
#include "SceneFixture.h"

namespace campfire_test {

// Pixels of the level file to one world unit.
constexpr float kPixels = 10.0f;

// Turns a place in world units into a level node. The file's y runs downwards, so the sign flips:
// (-8, 8) is written as (-80, -80).
fixture::LevelNodeDesc Point(const char* name, float x, float y) {
    fixture::LevelNodeDesc node;
    node.name = name;
    node.x = x * kPixels;
    node.y = -y * kPixels;
    return node;
}

// The factory, but the dreams' wave enemies stand in as plain objects: the scene, not the enemies, is under test.
qzEntity* WaveEnemyStandIn(qzEnv* env, qzSpawnPoint* point, uint32_t type, const qzVec3& at, const qzVec3& size,
                           float rotation, int32_t layer, int32_t managed) {
    // A type found in the fire's own spawn records becomes a bare object at the same place. Other
    // types go on to the real factory, so the chest, for one, is the real thing.
    for (const CampFire::RecordRow& row : CampFire::kRecordRows) {
        if (uint32_t(row.objectType) == type) return new LevelObject("WaveEnemy", static_cast<tqEnv*>(env), nullptr, at);
    }
    return ObjectFactory::CreateForSpawn(env, point, type, at, size, rotation, layer, managed);
}

class CampFireTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        qzSpawnManager::s_createObject = &WaveEnemyStandIn;
        // The previous state is static and Build overwrites it, so it is kept here and put back in
        // TearDown.
        m_savedPrevious = qzWorldManager::s_previousState;
        player_test::WriteHeroFiles(*m_folder);
        for (const auto& [path, recipe] : fixture::CampFireBanks()) WriteBank(path.c_str(), recipe);
        // The hero files bring their own string table: the captions' keys go back in (English = the key).
        fixture::StringTableRecipe strings;
        // With one column whose cells equal their keys, a caption's text can be compared with the
        // key itself.
        strings.columns = {"English"};
        for (const char* key : {CampFire::kCatchKey, CampFire::kSaveKey, "menu_player_short"}) {
            strings.rows.push_back(key);
            strings.cells.push_back({key});
        }
        m_folder->Write("menus/menus.stb", fixture::WriteStringTable(strings));
    }
    // The heroes go first, while the stage they were made in still stands.
    void TearDown() override {
        m_heroes.clear();
        SceneFixture::TearDown();
        qzWorldManager::s_previousState = m_savedPrevious;
    }

    // The dream stage: ground at y 0, the dream's centre 10 units up, the wave markers, the stage and dream
    // layers; one hero at x 0 and the camp fire at x 4, built for state 28 after `previous`.
    void Build(int32_t previous, uint32_t progressFlags = 0, int32_t state = GAMESTATE_DREAM_SEQUENCE) {
        // Set before the fire is made, which reads where the game came from to pick its dream.
        qzWorldManager::s_currentState = state;
        qzWorldManager::s_previousState = previous;
        SaveManager::Get()->GetActiveRecord().uProgressFlags = progressFlags;
        fixture::LevelDesc level;
        fixture::LevelLayerDesc ground;
        ground.name = "collision_hard1";
        ground.category = 0x1;
        ground.flags = 0x2;
        ground.rects = {{-800, 0, 1600, 100, 0, 0}};
        level.layers = {ground};
        // The four corner markers, at x -8 and 8 and y 8 and 1, are the places where the wave
        // records put their enemies.
        level.namedPoints = {Point("marker1", 0.0f, 10.0f), Point("marker_ul", -8.0f, 8.0f), Point("marker_ur", 8.0f, 8.0f),
                             Point("marker_ll", -8.0f, 1.0f), Point("marker_lr", 8.0f, 1.0f)};
        m_heroes.clear();  // a rebuilt stage deletes the one the heroes were made in
        BuildStage(level, qzVec3(0.0f, 6.0f, 0.0f));
        fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 4 : -1; });
        // Copied before the list is cleared, because the nine named layers are made from these.
        // The index wraps round, so several names may share the same tiles; the tests look at
        // names and visibility.
        const std::vector<fixture::LayerDesc> base = layers.layers;
        layers.layers.clear();
        const char* names[] = {"BG", "PFBG3", "PFBG2", "PFBG1", "PF", "BG_DREAM", "PFBG2_DREAM", "PFBG1_DREAM", "PF_DREAM"};
        for (size_t i = 0; i < std::size(names); ++i) {
            fixture::LayerDesc layer = base[i % base.size()];
            layer.name = names[i];
            layers.layers.push_back(layer);
        }
        LoadLayers(layers);
        // Culling is off so that objects outside the view stay; the test about the view turns it
        // on again after building.
        m_env->m_culling = 0;
        // The hero's centre is 0.8 above the ground at y 0. The list owns him, while the
        // environment is handed a plain pointer.
        m_heroes.emplace_back(new player_test::TestPlayer(m_env.get(), nullptr, qzVec3(0.0f, 0.8f, 0.0f),
                                                          player_test::kArmouredTuning, 0));
        m_hero = m_heroes.back().get();
        m_hero->m_objectType = OBJECTTYPE_PLAYER;
        m_env->AddPlayer(m_hero, true);
        m_hero->Activate();
        // Made last, so the markers, the layers and the player are there when the fire is
        // constructed.
        m_fire = new CampFire(m_env.get(), nullptr, qzVec3(4.0f, 0.5f, 0.0f), qzVec3(1.0f, 1.0f, 1.0f));
        qzEntity::AddChild(m_env->GetRootEntity(), m_fire);
    }
    int32_t State() const { return m_fire->GetState(); }
    // Steps until the fire is in `state` (recording each new state), at most `limit` frames.
    bool RunTo(int32_t state, int limit = 6000) {
        // The state is checked before a frame is run, so a state already reached costs nothing.
        // Repeats in a row are recorded once. Frames stepped outside this method leave no record,
        // and Build does not clear the list.
        for (int i = 0; i < limit; ++i) {
            if (State() == state) return true;
            Frame();
            if (m_states.empty() || m_states.back() != State()) m_states.push_back(State());
        }
        return State() == state;
    }
    bool Visible(const char* layer) const { return m_layers->IsLayerVisible(m_layers->FindLayer(layer)); }

    // Owns the heroes; m_hero points at the latest one.
    std::vector<std::unique_ptr<player_test::TestPlayer>> m_heroes;
    player_test::TestPlayer* m_hero = nullptr;
    // Held by the entity tree and replaced by each Build.
    CampFire* m_fire = nullptr;
    std::vector<int32_t> m_states;
    int32_t m_savedPrevious = 0;
};

// A group counts as complete when its whole set of flags is there: stage 12 with 0x82 gives dream
// 1, but with 0x80, one bit short, gives 0. Stage 15 likewise fails with 0x30 and with 0x18, each
// lacking one bit of 0x38. Stages 11, 20 and 189 give 0 whatever flags are set in their rows.
TEST_F(CampFireTest, DreamIndexComesFromTheStageGroupJustCompleted) {
    struct Row {
        int32_t previous;
        uint32_t flags;
        int32_t index;
    };
    const Row rows[] = {
        {11, 0xFFFFFFFFu, 0}, {12, 0x82u, 1}, {13, 0x82u, 1}, {12, 0x80u, 0}, {14, 0x38u, 2}, {16, 0x38u, 2},
        {15, 0x30u, 0}, {15, 0x18u, 0},       {17, 0x144u, 3}, {19, 0x144u, 3}, {18, 0x140u, 0}, {20, 0xFFFFFFFFu, 0}, {189, 0x1FFu, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CampFire::GetDreamIndex(row.previous, row.flags), row.index) << row.previous << " " << row.flags;
    }
}

// The order of the checks matters. Type 1 goes to 23 even in multiplayer, and the other
// multiplayer rows go to 202. Alone, type 3 chooses by village, where 1 gives 25, 2 gives 26 and
// other values fall back to 23; types 0 and 9 end at 189.
TEST_F(CampFireTest, LeavingGoesByCampaignPlayersAndVillage) {
    struct Row {
        uint32_t type;
        bool multiplayer;
        uint32_t village;
        int32_t next;
    };
    const Row rows[] = {
        {1, true, 0, 23},  {1, false, 2, 23}, {0, true, 0, 202}, {2, true, 1, 202}, {3, true, 1, 202},
        {2, false, 0, 24}, {3, false, 1, 25}, {3, false, 2, 26}, {3, false, 0, 23}, {3, false, 7, 23},
        {0, false, 1, 189}, {9, false, 0, 189},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(CampFire::NextState(row.type, row.multiplayer, row.village), row.next)
            << row.type << " " << row.multiplayer << " " << row.village;
    }
}

TEST_F(CampFireTest, WavesOfTheSecondGroupFollowTheLists) {
    SaveManager::Get()->GetActiveRecord().uMealTicketCollected = 0x3;
    Build(14, 0x38u);
    ASSERT_EQ(m_fire->m_dreamIndex, 2);
    // First wave: two ostrels below, four crow bombers above, two encroachers, four angle bouncers.
    struct Spawn {
        uint32_t type;
        float x, y, facing, delay;
        bool counted;
    };
    // Each position is one of the corner markers. The facing is 1 on the left and -1 on the right,
    // except for the angle bouncers, which have it the other way round.
    const Spawn first[] = {
        {OBJECTTYPE_OSTREL_ENEMY, -8, 1, 1, 0, true},     {OBJECTTYPE_OSTREL_ENEMY, 8, 1, -1, 0, true},
        {OBJECTTYPE_CROW_BOMBER, -8, 8, 1, 5, false},     {OBJECTTYPE_CROW_BOMBER, 8, 8, -1, 5, false},
        {OBJECTTYPE_CROW_BOMBER, -8, 8, 1, 9, false},     {OBJECTTYPE_CROW_BOMBER, 8, 8, -1, 9, false},
        {OBJECTTYPE_ENCROACHER, -8, 8, 1, 6, false},      {OBJECTTYPE_ENCROACHER, 8, 8, -1, 6, false},
        {OBJECTTYPE_ANGLE_BOUNCER, -8, 1, -1, 0, false},  {OBJECTTYPE_ANGLE_BOUNCER, 8, 1, 1, 0, false},
        {OBJECTTYPE_ANGLE_BOUNCER, -8, 1, -1, 6, false},  {OBJECTTYPE_ANGLE_BOUNCER, 8, 1, 1, 6, false},
    };
    const WaveDesc& wave = m_fire->m_waveTypes[0];
    EXPECT_EQ(wave.threshold, 0);
    size_t n = 0;
    // The list ends with a null pointer, not a stored length, so n also counts the entries.
    for (; wave.spawns[n]; ++n) {
        // Stops before the expected table is read past its end, should the wave be longer.
        ASSERT_LT(n, std::size(first));
        const WaveSpawnDesc& r = *wave.spawns[n];
        SCOPED_TRACE(n);
        EXPECT_EQ(uint32_t(r.type), first[n].type);
        EXPECT_FLOAT_EQ(r.position.x, first[n].x);
        EXPECT_FLOAT_EQ(r.position.y, first[n].y);
        // The facing travels in the x of the size.
        EXPECT_FLOAT_EQ(r.size.x, first[n].facing);
        EXPECT_FLOAT_EQ(r.delay, first[n].delay);
        EXPECT_EQ(r.counted, first[n].counted);
    }
    // Catches a list that is too short, which the loop alone would accept.
    EXPECT_EQ(n, std::size(first));
    // Second wave, repeats included: ostrels 2, 3, crow 8 twice, encroachers, the first four bouncers.
    const uint32_t second[] = {OBJECTTYPE_OSTREL_ENEMY,  OBJECTTYPE_OSTREL_ENEMY,  OBJECTTYPE_CROW_BOMBER,
                               OBJECTTYPE_CROW_BOMBER,   OBJECTTYPE_ENCROACHER,    OBJECTTYPE_ENCROACHER,
                               OBJECTTYPE_ANGLE_BOUNCER, OBJECTTYPE_ANGLE_BOUNCER, OBJECTTYPE_ANGLE_BOUNCER,
                               OBJECTTYPE_ANGLE_BOUNCER};
    const WaveDesc& wave2 = m_fire->m_waveTypes[1];
    EXPECT_EQ(wave2.threshold, 1);
    for (n = 0; wave2.spawns[n]; ++n) {
        ASSERT_LT(n, std::size(second));
        EXPECT_EQ(uint32_t(wave2.spawns[n]->type), second[n]) << n;
    }
    EXPECT_EQ(n, std::size(second));
    // The pointers are equal, so the repeat is the same record listed twice and not a copy.
    EXPECT_EQ(wave2.spawns[2], wave2.spawns[3]);  // record 8 twice
    EXPECT_FLOAT_EQ(wave2.spawns[9]->delay, 3.0f);
    // A chest stands beside the fire: meal tickets 0 and 1 are taken, 2 is not.
    Frame();
    ASSERT_NE(m_fire->m_chest, nullptr);
    EXPECT_EQ(m_fire->m_chest->m_loot, 30);
}

TEST_F(CampFireTest, WavesOfTheFirstAndThirdGroupsAndNoChestOnceEveryTicketIsTaken) {
    // The bits of tickets 0, 1 and 2 are set, which leaves nothing for a chest to give.
    SaveManager::Get()->GetActiveRecord().uMealTicketCollected = 0x7;
    Build(13, 0x82u);
    ASSERT_EQ(m_fire->m_dreamIndex, 1);
    // The same single frame after which the chest stands in the test above, so a null pointer here
    // means none was made.
    Frame();
    EXPECT_EQ(m_fire->m_chest, nullptr);
    const uint32_t first[] = {OBJECTTYPE_SKELETON_ENEMY, OBJECTTYPE_SKELETON_ENEMY, OBJECTTYPE_SKELETON_ENEMY,
                              OBJECTTYPE_SKELETON_ENEMY, OBJECTTYPE_FLYING_RAT,     OBJECTTYPE_FLYING_RAT,
                              OBJECTTYPE_FLYING_RAT,     OBJECTTYPE_FLYING_RAT};
    const uint32_t second[] = {OBJECTTYPE_OSTREL_ENEMY,    OBJECTTYPE_OSTREL_ENEMY,    OBJECTTYPE_AMPHIBIAN_ENEMY,
                               OBJECTTYPE_AMPHIBIAN_ENEMY, OBJECTTYPE_GHOST_ENCROACHER, OBJECTTYPE_GHOST_ENCROACHER};
    // Flattens a null-ended list into a vector, so one comparison covers both its length and its
    // order.
    auto types = [](const WaveDesc& wave) {
        std::vector<uint32_t> out;
        for (size_t n = 0; wave.spawns[n]; ++n) out.push_back(uint32_t(wave.spawns[n]->type));
        return out;
    };
    EXPECT_EQ(types(m_fire->m_waveTypes[0]), std::vector<uint32_t>(std::begin(first), std::end(first)));
    EXPECT_EQ(types(m_fire->m_waveTypes[1]), std::vector<uint32_t>(std::begin(second), std::end(second)));
    // Records 25 then 24: the right-hand amphibian first.
    EXPECT_FLOAT_EQ(m_fire->m_waveTypes[1].spawns[2]->position.x, 8.0f);

    // Builds a new stage and fire, so the wave lists have to be fetched from the new m_fire. Stage
    // 18 with 0x144 completes the third group.
    Build(18, 0x144u);
    ASSERT_EQ(m_fire->m_dreamIndex, 3);
    const WaveDesc& third = m_fire->m_waveTypes[1];
    const uint32_t thirdTypes[] = {OBJECTTYPE_SPEAR_VIKING, OBJECTTYPE_SPEAR_VIKING, OBJECTTYPE_DIRE_WOLF,
                                   OBJECTTYPE_DIRE_WOLF,    OBJECTTYPE_DIRE_WOLF,    OBJECTTYPE_DIRE_WOLF,
                                   OBJECTTYPE_DIRE_WOLF,    OBJECTTYPE_DIRE_WOLF};
    EXPECT_EQ(types(third), std::vector<uint32_t>(std::begin(thirdTypes), std::end(thirdTypes)));
    EXPECT_FLOAT_EQ(third.spawns[4]->delay, 2.0f);  // record 31 twice
    EXPECT_EQ(third.spawns[4], third.spawns[5]);
    EXPECT_FLOAT_EQ(third.spawns[7]->delay, 10.0f);
}

TEST_F(CampFireTest, AThirdWaveIsRefused) {
    Build(14, 0x38u);
    // The count already stands at the limit, so a single call is one too many. The death check
    // runs it in a child process and leaves this one alive.
    int32_t count = CampFire::kWaveTypeCount;
    EXPECT_DEATH(m_fire->AddWaveType(count, 0, 0.0f, {1, 2}), "Max Waves!");
}

TEST_F(CampFireTest, WithoutADreamTheNightFadesAndThePlayersWalkOffToTheMap) {
    // Stage 12 belongs to the first group, but without its flags the group is unfinished and there
    // is no dream.
    Build(12, 0x0u);
    EXPECT_FALSE(m_fire->m_dreamEnabled);
    EXPECT_EQ(m_fire->m_shapeDraw->GetRenderPass(), qzRenderPass::Get(qzRenderPass::kPass_Screen)) << "the band lies on the screen";
    EXPECT_GE(Plays(CampFire::kCatchMusic), 1);
    ASSERT_TRUE(RunTo(17));
    // The night without a dream goes from 1 straight to 14 and 16, passing by the dream's states
    // and its waking through 13 and 15.
    EXPECT_EQ(m_states, (std::vector<int32_t>{0, 1, 14, 16, 17}));
    EXPECT_FALSE(m_env->m_bSuppressDeathCheck);
    // The scene waits in 17 for as long as the hero stays in the room.
    Frames(5);
    EXPECT_EQ(State(), 17);
    // Walking out of the room leaves.
    m_hero->SetPosition(m_fire->m_roomBox.m_centre.x + m_fire->m_roomBox.m_halfExtents.x, 0.8f, 0.0f, true);
    ASSERT_TRUE(RunTo(18, 3));
    const Request request = Pending();
    EXPECT_EQ(request.state, GAMESTATE_MENU_LEVELMAP);
    EXPECT_EQ(request.outType, 3);
    EXPECT_EQ(request.inType, 4);
}

TEST_F(CampFireTest, TheCatchDreamPlaysFromTheFirstStage) {
    Build(GAMESTATE_PLAINS);
    // Index 0 also stands for having no dream, so it is this flag that tells the catch dream
    // apart.
    EXPECT_TRUE(m_fire->m_dreamEnabled);
    EXPECT_EQ(m_fire->m_dreamIndex, 0);
    EXPECT_EQ(m_fire->m_chest, nullptr);
    EXPECT_GE(Plays(CampFire::kCatchMusic), 1);
    EXPECT_EQ(Plays(CampFire::kWaveMusic), 0);
    EXPECT_TRUE(Visible("PF"));
    EXPECT_FALSE(Visible("PF_DREAM"));
    ASSERT_TRUE(RunTo(6));
    // From here the dream's layers show in place of the camp's.
    EXPECT_TRUE(Visible("PF_DREAM"));
    EXPECT_FALSE(Visible("PFBG3"));
    ASSERT_TRUE(RunTo(9));
    ASSERT_NE(m_fire->m_caption, nullptr);
    EXPECT_EQ(m_fire->m_caption->GetText(), CampFire::kCatchKey);
    // The catch dream has no fight, hence no spawner for waves.
    EXPECT_EQ(m_fire->GetWaveSpawner(), nullptr);
    ASSERT_TRUE(RunTo(11));
    Frame();
    // The figure returns 15 above the camera and 3.2 to 9.6 to one side.
    const qzVec3 camera = m_camera->GetTarget();
    const qzVec3 figure = m_fire->m_fallingActor->GetPosition();
    EXPECT_GT(std::fabs(figure.x - camera.x), 3.2f - 1e-3f);
    EXPECT_LT(std::fabs(figure.x - camera.x), 9.6f + 1e-3f);
    // The returning figure falls at 30 units a second, up to 0.5 in one frame, so the tolerance of
    // 0.6 covers the frame just run.
    EXPECT_NEAR(figure.y, camera.y + 15.0f, 0.6f);
    EXPECT_TRUE(m_env->m_bSuppressDeathCheck);
    ASSERT_TRUE(RunTo(12));
    // The scene slows time to 0.3 for the catch.
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 0.3f);
    // The hero walks under it and catches it.
    for (int i = 0; i < 600 && State() == 12; ++i) {
        const qzVec3 at = m_fire->m_fallingActor->GetPosition();
        // The hero is put beneath the figure when it is below 2.5, and follows its x from then on.
        if (at.y < 2.5f) m_hero->SetPosition(at.x, 0.8f, 0.0f, true);
        Frame();
    }
    EXPECT_EQ(State(), 13);
    Frames(3);
    EXPECT_EQ(m_fire->m_fallingActor->GetState(), CampFireFallingActor::kState_Caught);
    EXPECT_EQ(Plays(CampFireFallingActor::kCatchSound), 1);
    EXPECT_EQ(Plays(CampFire::kFlashSound), 1);
    ASSERT_TRUE(RunTo(17));
    m_hero->SetPosition(m_fire->m_roomBox.m_centre.x + m_fire->m_roomBox.m_halfExtents.x, 0.8f, 0.0f, true);
    ASSERT_TRUE(RunTo(18, 3));
    // State 13 was reached by the loop above, which does not record. It is in the list because it
    // outlasts the three frames after it and the next RunTo still sees it.
    EXPECT_EQ(m_states, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 17, 18}));
    EXPECT_EQ(Pending().state, GAMESTATE_MENU_LEVELMAP);
}

TEST_F(CampFireTest, AMissedFigureContinuesWithoutTheCatchSound) {
    Build(GAMESTATE_PLAINS);
    ASSERT_TRUE(RunTo(12));
    // Far to the left of the figure, which comes down within 9.6 units of the camera.
    m_hero->SetPosition(-30.0f, 0.8f, 0.0f, true);
    ASSERT_TRUE(RunTo(13, 1200));
    Frame();
    EXPECT_EQ(m_fire->m_fallingActor->GetState(), CampFireFallingActor::kState_Missed);
    ASSERT_TRUE(RunTo(15));
    EXPECT_EQ(Plays(CampFireFallingActor::kCatchSound), 0);
    // Normal speed is back after the slow catch.
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
}

// The scene drives the whole night: with culling on and the fire far outside the view (as the dream's fight stands
// far from it), it is never culled, and the fight still begins.
TEST_F(CampFireTest, TheSceneRunsOnWithTheFireFarOutOfView) {
    Build(14, 0x38u);
    // Set after Build, which switches culling off.
    m_env->m_culling = 1;
    m_fire->SetPosition(m_fire->GetPosition() + qzVec3(400.0f, 0.0f, 0.0f));
    // The reference turns null when the entity goes, whereas m_fire would be left dangling.
    qzEntityRef fire(m_fire);
    // The reference is tested before State(), which reads through m_fire.
    for (int i = 0; i < 6000 && fire.Get() && State() != 10; ++i) Frame();
    ASSERT_NE(fire.Get(), nullptr) << "the fire was culled";
    EXPECT_EQ(State(), 10);
    // Its flame and its waves' spawner, which it holds, stay as the view leaves them too.
    ASSERT_NE(m_fire->GetWaveSpawner(), nullptr);
    ASSERT_NE(m_fire->m_flame, nullptr);
    qzEntityRef spawner(m_fire->GetWaveSpawner()), flame(m_fire->m_flame);
    // The flame and the spawner have positions of their own, so each is moved out of view
    // separately.
    for (qzEntity* part : {spawner.Get(), flame.Get()}) part->SetPosition(part->GetPosition() + qzVec3(400.0f, 0.0f, 0.0f));
    Frames(30);
    EXPECT_NE(spawner.Get(), nullptr) << "the spawner was culled";
    EXPECT_NE(flame.Get(), nullptr) << "the flame was culled";
}

TEST_F(CampFireTest, AllPlayersDownDuringTheFightBringsTheFigureAtOnce) {
    Build(14, 0x38u);
    ASSERT_TRUE(RunTo(10));
    ASSERT_NE(m_fire->GetWaveSpawner(), nullptr);
    Frames(30);
    EXPECT_EQ(State(), 10);  // the fight lasts while a player stands
    // The health is set directly, so the test needs no enemy to strike him down.
    m_hero->m_combat.m_health = 0.0f;
    Frame();
    EXPECT_EQ(State(), 11);
    EXPECT_TRUE(m_env->m_bSuppressDeathCheck);
}

TEST_F(CampFireTest, WakingRemovesTheWavesAndWhatTheyMade) {
    Build(14, 0x38u);
    ASSERT_TRUE(RunTo(10));
    ASSERT_NE(m_fire->GetWaveSpawner(), nullptr);
    Frames(30);
    // Counts the living ostrels exactly four levels below the root, where the spawner's runners
    // keep what they spawn. Dead ones still waiting for removal are left out.
    auto ostrels = [&] {
        int n = 0;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* e) {
            e->GetChildren().ForEach([&](qzEntity* runner) {
                runner->GetChildren().ForEach([&](qzEntity* spawn) {
                    spawn->GetChildren().ForEach([&](qzEntity* enemy) {
                        n += enemy->m_objectType == OBJECTTYPE_OSTREL_ENEMY && !enemy->IsDead();
                    });
                });
            });
        });
        return n;
    };
    ASSERT_EQ(ostrels(), 2) << "the first wave's two ostrels";
    // Called directly instead of playing out the fight. The ostrels must be dead on return, before
    // another frame runs.
    m_fire->WakeUp();
    EXPECT_EQ(ostrels(), 0);
    // The count of wave spawns is read a few frames later, once the dead entities have been
    // cleared away.
    Frames(3);
    EXPECT_EQ(m_env->m_waveSpawnCount, 0);

    // A spawner killed before its waves end is gone when the scene wakes.
    Build(14, 0x38u);
    ASSERT_TRUE(RunTo(10));
    ASSERT_NE(m_fire->GetWaveSpawner(), nullptr);
    Frames(30);
    // The spawner goes first and gets two frames to disappear, so WakeUp meets a fire whose
    // spawner has already been killed.
    m_fire->GetWaveSpawner()->Kill();
    Frames(2);
    m_fire->WakeUp();
    Frames(3);
    EXPECT_EQ(ostrels(), 0);
    EXPECT_EQ(m_env->m_waveSpawnCount, 0);
}

TEST_F(CampFireTest, StartSkipsToTheFlashOnlyInTheCatchDreamOnceTheCameraIsRecorded) {
    Build(GAMESTATE_PLAINS);
    // The camera is recorded on the second frame, after that frame's skip check.
    Frame({kPadStart});
    Frame({kPadStart});
    EXPECT_EQ(State(), 0);
    // The third frame's check finds the camera recorded and jumps from 0 straight to 13.
    Frame({kPadStart});
    EXPECT_EQ(State(), 13);

    Build(14, 0x38u);
    // Start is held through 400 frames of the dream with a fight, where it must not skip.
    for (int i = 0; i < 400; ++i) Frame({kPadStart});
    EXPECT_NE(State(), 13);
    // Shows that the scene moved on by itself; being stuck at the beginning would also satisfy the
    // check above.
    EXPECT_GT(State(), 1);
}

TEST_F(CampFireTest, OutsideTheDreamStageTheFireOnlyIdles) {
    for (int32_t state : {216, 217}) {
        SCOPED_TRACE(state);
        // The count runs on through both passes of the loop, so the difference is taken for each.
        const int before = Plays(CampFire::kIdleMusic);
        Build(199, 0x0u, state);
        Frames(120);
        EXPECT_EQ(State(), CampFire::kIdleState);
        // Exactly one play in 120 frames: the music is started once and not again in each frame.
        EXPECT_EQ(Plays(CampFire::kIdleMusic) - before, 1);
        EXPECT_EQ(m_fire->m_fallingActor, nullptr);
        EXPECT_EQ(Pending().state, qzWorldManager::kNoState);
    }
}

TEST_F(CampFireTest, ARefusedLeaveIsAskedAgain) {
    Build(12, 0x0u);
    ASSERT_TRUE(RunTo(17));
    // The value merely occupies the slot, so the scene's own request is turned down.
    qzWorldManager::s_pendingState = 300;  // another switch is pending
    m_hero->SetPosition(m_fire->m_roomBox.m_centre.x - m_fire->m_roomBox.m_halfExtents.x, 0.8f, 0.0f, true);
    Frames(3);
    // The scene enters 18 although its request was refused, and the other switch stays pending.
    EXPECT_EQ(State(), 18);
    EXPECT_EQ(Pending().state, 300);
    // With the slot free, the next frame in 18 asks again and gets through.
    qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    Frame();
    EXPECT_EQ(Pending().state, GAMESTATE_MENU_LEVELMAP);
}

// The alchemist's visit: the campaign's hero comes as a whole hero with his own bank (which holds the two
// sequences the visit reads); the test gives the dialogue rows and walks him (his own movement is the hero's).
class CampFireVisitTest : public CampFireTest {
protected:
    // The player type must be 1 before a stage is built, since the fire brings the alchemist for
    // that campaign. The two dialogue rows carry the DEF_ prefix in front of the names the scene
    // uses.
    void SetUp() override {
        CampFireTest::SetUp();
        m_savedType = SaveManager::Get()->GetActiveRecord().uPlayerType;
        SaveManager::Get()->GetActiveRecord().uPlayerType = 1;
        player_test::WritePlagueFiles(*m_folder);
        LoadDialogue({std::string("DEF_") + CampFire::kStealFirst, std::string("DEF_") + CampFire::kStealSecond});
    }
    // The player type lives in the shared save record and the controller's light is set for all
    // channels, so both are put back before the base takes the stage down.
    void TearDown() override {
        SaveManager::Get()->GetActiveRecord().uPlayerType = m_savedType;
        ControllerLight::SetAll(0);
        CampFireTest::TearDown();
    }
    // Returns null where the scene has no visit, as in the ending stages.
    PlagueOstrel* BuildVisit(int32_t previous, uint32_t progressFlags = 0, int32_t state = GAMESTATE_DREAM_SEQUENCE) {
        Build(previous, progressFlags, state);
        return m_fire->m_alchemist;
    }

    uint32_t m_savedType = 0;
};

TEST_F(CampFireVisitTest, TheAlchemistWalksInRummagesPresentsTheOrbAndLeavesForTheVillage) {
    PlagueOstrel* alchemist = BuildVisit(12);
    ASSERT_NE(alchemist, nullptr);
    // He starts 25.6 to the left of the fire at x 4, which is x -21.6, with his feet at 2.1.
    EXPECT_FLOAT_EQ(alchemist->GetPosition().x, 4.0f - 25.6f);
    EXPECT_NEAR(alchemist->GetFootPosition().y, 0.5f + 1.6f, 0.01f);
    // His input is off; the scene moves him through forced directions instead.
    EXPECT_FALSE(alchemist->InputOn());
    // Without a dream the visit starts 4.5 s into state 1, a second before the night would fade.
    ASSERT_TRUE(RunTo(CampFire::kVisitState));
    EXPECT_EQ(m_states, (std::vector<int32_t>{0, 1, 20}));
    Frames(30);
    EXPECT_EQ(State(), 20);
    EXPECT_TRUE(alchemist->HasForced(Player::kForcedRight));
    const float stop = m_fire->m_startPos.x + CampFire::kVisitWalk;
    const float y = alchemist->GetPosition().y;
    // One unit short of the mark must not stop him, while 0.1 past it must.
    alchemist->SetPosition(stop - 1.0f, y, 0.0f, true);
    Frames(2);
    EXPECT_EQ(State(), 20) << "stops only past the mark";
    alchemist->SetPosition(stop + 0.1f, y, 0.0f, true);
    ASSERT_TRUE(RunTo(21, 3));
    EXPECT_TRUE(alchemist->IsFacingLeft());
    Frames(2);
    EXPECT_FALSE(alchemist->HasForced(Player::kForcedRight));
    EXPECT_TRUE(Talking());
    // Half a second of waiting shows that the dialogue ends this state and not a timer.
    Frames(30);
    EXPECT_EQ(State(), 21) << "waits for the dialogue";
    DialogueManager::Get().SkipToEnd();
    ASSERT_TRUE(RunTo(22, 3));
    Frames(2);
    EXPECT_TRUE(alchemist->GetAnim()->IsSequence(CampFire::kRummageAnim));
    // The sound comes later in the rummaging, not with its first frames; by state 23 it has played
    // once.
    EXPECT_EQ(Plays(CampFire::kRummageSound), 0);
    ASSERT_TRUE(RunTo(23, 300));
    EXPECT_EQ(Plays(CampFire::kRummageSound), 1);
    EXPECT_TRUE(alchemist->GetAnim()->IsSequence(CampFire::kPresentAnim));
    // The light stores the filtered colour, so the expected one goes through the same filter.
    EXPECT_EQ(ControllerLight::GetChannelColour(0), ControllerLight::FilterColour(CampFire::kEssenceLight));
    auto* essence = static_cast<PlagueEssence*>(m_fire->m_essence.Get());
    ASSERT_NE(essence, nullptr);
    // Facing left: 0.8 to the left of the alchemist, 3.52 up, where it bobs.
    EXPECT_NEAR(essence->m_base.x, alchemist->GetPosition().x - 0.8f, 1e-4f);
    EXPECT_NEAR(essence->m_base.y, alchemist->GetPosition().y + 3.52f, 1e-4f);
    // The essence carries the boss's type although there is no boss entity here to be its source.
    EXPECT_EQ(essence->m_sourceType, uint32_t(OBJECTTYPE_TOLVIN_OSTREL_BOSS));
    EXPECT_EQ(essence->m_source.Get(), nullptr);
    Frames(2);
    EXPECT_EQ(State(), 23);
    EXPECT_TRUE(Talking());
    DialogueManager::Get().SkipToEnd();
    ASSERT_TRUE(RunTo(24, 3));
    Frame();
    EXPECT_NE(alchemist->FindComponent<SparkleComponent>(), nullptr);
    // Both outcomes are accepted, because a killed essence may still be there, marked dead, in
    // this frame.
    EXPECT_TRUE(m_fire->m_essence.Get() == nullptr || m_fire->m_essence.Get()->IsDead());
    EXPECT_TRUE(alchemist->HasForced(Player::kForcedLeft));
    // He walks for 91 frames without a change and the scene leaves within ten more, so this state
    // lasts a little over a second and a half.
    Frames(90);
    EXPECT_EQ(State(), 24);
    ASSERT_TRUE(RunTo(18, 10));
    EXPECT_EQ(m_states, (std::vector<int32_t>{0, 1, 20, 21, 22, 23, 24, 18}));
    EXPECT_EQ(Pending().state, GAMESTATE_VILLAGE);
}

TEST_F(CampFireVisitTest, InTheDreamTheVisitFollowsTheSleepAndStartSkipsItUnlessADialogueIsOpen) {
    BuildVisit(GAMESTATE_PLAINS);
    ASSERT_TRUE(RunTo(CampFire::kVisitState));
    // In a dream night the visit comes after state 2, one step later than without a dream.
    EXPECT_EQ(m_states, (std::vector<int32_t>{0, 1, 2, 20}));
    // Puts him past the mark at once, so that the talk begins without the walk.
    m_fire->m_alchemist->SetPosition(5.0f, 2.1f, 0.0f, true);
    ASSERT_TRUE(RunTo(21, 3));
    Frame();
    ASSERT_TRUE(Talking());
    Frame({kPadStart});  // the dialogue takes the press
    Frame();
    EXPECT_NE(State(), 18) << "start does not skip while the alchemist speaks";
    EXPECT_EQ(Pending().state, qzWorldManager::kNoState);
    DialogueManager::Get().SkipToEnd();
    ASSERT_TRUE(RunTo(22, 3));
    // The same press with the dialogue closed skips the rest and leaves for the village.
    Frame({kPadStart});
    Frame();
    EXPECT_EQ(State(), 18);
    EXPECT_EQ(Pending().state, GAMESTATE_VILLAGE);
}

TEST_F(CampFireVisitTest, TheEndingStagesHaveNoVisitAndIgnoreStart) {
    for (int32_t state : {216, 217}) {
        SCOPED_TRACE(state);
        // The player type is still 1, so it is the stage that rules out the visit.
        EXPECT_EQ(BuildVisit(199, 0x0u, state), nullptr);
        Frame({kPadStart});
        Frames(3);
        EXPECT_EQ(State(), CampFire::kIdleState);
        EXPECT_EQ(Pending().state, qzWorldManager::kNoState);
    }
}

}  // namespace campfire_test
