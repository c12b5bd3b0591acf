// The reaper's magic mirror scene on the scene fixture: the mirror's speed ramp and its lights, the acolyte's
// alarm, turns, pacing and hiding, the three cracks and the shattering in slow motion, the mirrored windows, and
// a stage without its acolyte, point or layers.
#include "cinema/CinemaEventMagicMirror.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "cinema/CinemaActor.h"
#include "cinema/EndingVignetteFixture.h"
#include "combat/AnimEffect.h"
#include "combat/Debris.h"
#include "frontend/MirrorSpin.h"
#include "objects/AnimTile.h"
#include "towns/MirrorAcolyteNPC.h"
#include "qzAnimComponent.h"
#include "qzCameraShake.h"
#include "qzGameCamera.h"
#include "qzLayerManager.h"
#include "qzRenderPass.h"

namespace magic_mirror_test {
// Plays the mirror scene on a small stage and checks it at fixed points of its state time. Build
// lays out tiles, points and layers, runs the spawn pass, fits the acolyte with a sprite and only
// then makes the controller that carries the scene. After that a test moves on with Tick or RunTo
// and reads what changed: layer rates, lights, facing, tile sequences, debris and camera shake.
// RunTo only goes forward, so the checks within a test must follow the order of the scene.
constexpr const char* kTileBank = "test/mirrorTiles.anb";
constexpr const char* kAcolyteBank = "test/acolyte.anb";
constexpr const char* kGlassBank = "levels/tilesets_v2/tower_of_end/animatedTiles/glassParticles.anb";
const std::vector<std::string> kAllLayers = {"mirrorGlass1", "mirrorGlass2", "mirrorDepth1", "mirrorDepth2",
                                             "mirrorDepth3", "mirrorDepth4", "mirrorGlassCrack"};

class CinemaEventMagicMirrorTest : public EndingVignetteFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        LoadPalettes();
        constexpr uint32_t kGrey = 0xFFC0C0C0u;
        // Windows need a whole, a breaking and a broken sequence, because the tests follow the
        // tiles through all three.
        WriteBank(kTileBank, fixture::StillsBank({"window1", "window2", "window3", "window1Shatter", "window2Shatter",
                                                  "window3Shatter", "window1Shattered", "window2Shattered",
                                                  "window3Shattered", "crack1", "crack2", "crack3", "shatter"},
                                                 kGrey));
        WriteBank(kAcolyteBank, fixture::StillsBank({"idle", "walk", "hideAway"}, kGrey));
        WriteBank("objects/fishingRod.anb", fixture::StillsBank({"exclamation"}, kGrey));
        WriteBank(kGlassBank, fixture::StillsBank({"smallP", "mediumP"}, kGrey));
    }

    // The defaults describe the full stage, and a test switches parts off. Stage() could not serve
    // as a default argument of Build, since the initialisers of a nested struct are not usable
    // until the enclosing class is complete.
    struct Stage {
        bool acolyte = true;
        bool mirrorPoint = true;
        std::vector<std::string> layers = kAllLayers;
    };
    // The village with the acolyte at (2, 0), the mirror at x 0, the hole at x -10, windows on both sides of the
    // mirror, one crack tile above it, and the named layers; the reaper's campaign.
    void Build() { Build(Stage()); }
    void Build(const Stage& stage) {
        // State and campaign are set first, before any object of the stage exists that could read
        // them.
        qzWorldManager::s_currentState = GAMESTATE_CINEMA_ENDING_FLYBY_START;
        SaveManager::Get()->GetActiveRecord().uPlayerType = PLAYERTYPE_VOROZER;
        fixture::LevelDesc level;
        // Has to stay the first node, because Points()[0] below is handed to the controller. The
        // spawn pass leaves it out and Build makes the controller itself.
        level.spawnNodes.push_back(Node(OBJECTTYPE_CAMERA_CONTROLLER, 0.0f, 0.0f, {{"PATH", "pan"}, {"TIME", "600"}},
                                        tqEnv::kSpawnMode_Removed));
        if (stage.acolyte) level.spawnNodes.push_back(Node(OBJECTTYPE_MIRROR_NPC, 20.0f, 0.0f, {}, tqEnv::kSpawnMode_AtOnce));
        const struct {
            float x, y;
            const char* sequence;
        } tiles[] = {{-8.0f, 0.0f, "window1"}, {-6.0f, 0.0f, "window3"}, {6.0f, 0.0f, "window2"}, {0.0f, 4.0f, "crack1"}};
        for (const auto& tile : tiles) {
            // World positions become level coordinates, ten times as large and with y pointing
            // down: the crack at (0, 4) is written as 0, -40.
            level.spawnNodes.push_back(Node(OBJECTTYPE_ANIM_TILE, tile.x * 10.0f, -tile.y * 10.0f,
                                            {{"animResource", kTileBank}, {"animSequence", tile.sequence}}, 3));
        }
        level.paths = {fixture::StraightSpline("pan", {{0, 0, 0}, {8.0f, 0, 0}}, 1.0f)};
        if (stage.mirrorPoint) level.namedPoints.push_back(Point(CinemaEventMagicMirrorTest::kMirror, 0.0f));
        level.namedPoints.push_back(Point(MirrorAcolyteNPC::kHolePoint, -10.0f));
        fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
        // One layer serves as the template for the whole list; the copies differ only in name.
        const fixture::LayerDesc base = layers.layers[0];
        layers.layers.clear();
        for (const std::string& name : stage.layers) {
            fixture::LayerDesc layer = base;
            layer.name = name;
            layers.layers.push_back(layer);
        }
        BuildStage(level, qzVec3(), &layers);
        m_env->m_culling = 0;
        Step();  // the spawn pass
        // Only possible after the spawn pass has made the acolyte. On a stage without one the loop
        // does nothing and m_keeper stays null.
        for (MirrorAcolyteNPC* keeper : Objects<MirrorAcolyteNPC>(OBJECTTYPE_MIRROR_NPC)) {
            keeper->m_sprite = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
            keeper->m_sprite->SetAnb(kAcolyteBank);
            // Ties the sprite to the acolyte's own transform, so that it follows when he moves or
            // is scaled.
            keeper->m_sprite->SetParent(&keeper->m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
            keeper->m_sprite->Play("idle", -1, 1.0f);
            keeper->AddComponent(keeper->m_sprite, true);
            m_keeper = keeper;
        }
        // Made last, so that the scene starts with the acolyte and his sprite, the tiles and the
        // layers already in place.
        m_controller = new CameraController(m_env.get(), Points()[0], qzVec3());
        qzEntity::AddChild(m_env->GetRootEntity(), m_controller);
        m_vignette = FindVignette<CinemaEventMagicMirror>(m_controller);
    }
    static constexpr const char* kMirror = "magic_mirror";
    static fixture::LevelNodeDesc Point(const char* name, float x) {
        fixture::LevelNodeDesc point;
        point.name = name;
        point.x = x * 10.0f;
        return point;
    }
    // This clock follows the stage's time scale: in slow motion a frame adds only a fifth of
    // kStep.
    float Time() const { return m_vignette->m_stateMachine.GetStateTime(); }
    // One frame, the camera's shakes run as the game's camera runs them.
    void Tick() {
        Frame();
        m_camera->Update(kStep);
    }
    // Frames until the state time reaches t; false past the limit.
    bool RunTo(float t, int limit = 60 * 20) {
        // The limit counts frames, not state time, and starts anew with each call. The 0.45 s of
        // slow motion alone take about 135 frames.
        for (int i = 0; i < limit && Time() < t; ++i) Tick();
        return Time() >= t;
    }
    float StrongestShake() const {
        // No shake reads as 0, so callers can compare strengths without a null check.
        const qzCameraShake* shake = m_camera->GetStrongestShake();
        return shake ? shake->GetIntensity() : 0.0f;
    }
    float Rate(const char* layer) const { return m_layers->GetLayerAnimRate(m_layers->FindLayer(layer)); }
    // The tile placed nearest to x (the build's tiles stand at least 2 apart).
    AnimTile* TileAt(float x) const {
        AnimTile* nearest = nullptr;
        for (AnimTile* tile : Objects<AnimTile>(OBJECTTYPE_ANIM_TILE)) {
            // Only x is compared, so TileAt(0) finds the crack tile although it hangs 4 up. On a
            // tie the earlier tile stays, and without tiles the result is null.
            if (!nearest || std::fabs(tile->GetPosition().x - x) < std::fabs(nearest->GetPosition().x - x)) nearest = tile;
        }
        return nearest;
    }
    std::vector<int32_t> DebrisTypes() const {
        std::vector<int32_t> types;
        m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
            // Dead pieces are left out, so the list shows the debris of the moment and not all
            // that was ever thrown.
            if (auto* piece = dynamic_cast<Debris*>(child); piece && !child->IsDead()) types.push_back(piece->m_type);
        });
        // Sorted so that the expected lists do not depend on the order in which the pieces were
        // added.
        std::sort(types.begin(), types.end());
        return types;
    }

    CameraController* m_controller = nullptr;
    CinemaEventMagicMirror* m_vignette = nullptr;
    MirrorAcolyteNPC* m_keeper = nullptr;
};

TEST_F(CinemaEventMagicMirrorTest, TheMirrorSpeedsUpOverTwoSecondsHoldsAndStopsInTheFrameOfTheFirstCrack) {
    Build();
    ASSERT_NE(m_vignette, nullptr);
    const std::set<uint32_t> cycle(std::begin(MirrorSpin::kLightCycle), std::end(MirrorSpin::kLightCycle));
    std::set<uint32_t> seen;
    float last = 0.0f;
    uint32_t lightAtStop = 0;
    bool stopped = false;
    while (Time() < 11.0f) {
        // The time before the tick is kept so that the frame crossing 2.0 s can be told apart; it
        // belongs to neither the ramp nor the steady stretch and its speed is not compared.
        const float before = Time();
        Tick();
        const float t = Time(), v = m_vignette->GetMirrorSpeed();
        SCOPED_TRACE(testing::Message() << "t = " << t);
        EXPECT_FLOAT_EQ(Rate("mirrorGlass1"), 0.15f * v);
        EXPECT_FLOAT_EQ(Rate("mirrorDepth3"), 0.25f * v);
        EXPECT_FLOAT_EQ(Rate("mirrorGlass2"), 0.0f) << "the bust's glass is no mirror layer";
        if (t < 2.0f) {
            const float u = t / 2.0f;
            // At t = 1, u is 0.5 and the speed 1.25 + 5.75 * 0.125 = 1.97; at t = 2 it reaches 7.
            // Near the end it climbs by about 0.14 a frame, so the tolerance allows for a lag of
            // one frame.
            EXPECT_NEAR(v, 1.25f + 5.75f * u * u * u, 0.16f) << "cubic in";
            EXPECT_GE(v, last);
        } else if (t < 4.3f && before >= 2.0f) {
            EXPECT_FLOAT_EQ(v, 7.0f);
        } else if (t >= 4.3f) {
            EXPECT_FLOAT_EQ(v, 0.0f) << "the ramp is over: the drop is immediate";
            // Taken in the first frame at or after 4.3 s; each later frame up to 11 s is compared
            // with it.
            if (!stopped) lightAtStop = LightColour();
            stopped = true;
            EXPECT_EQ(LightColour(), lightAtStop) << "the lights hold their last colour";
        }
        // Leaves out the first moments and the stopped mirror, so that only colours shown while it
        // spins are collected.
        if (v > 1.0f && t > 0.1f) {
            EXPECT_EQ(cycle.count(LightColour()), 1u);
            seen.insert(LightColour());
        }
        last = v;
    }
    EXPECT_EQ(seen.size(), 4u) << "the lights cycle while the mirror spins";
    // Until now the lights kept the colour they had at 4.3 s; the shattering replaces it.
    ASSERT_TRUE(RunTo(11.5f));
    EXPECT_EQ(LightColour(), m_palettes->GetColourAt(CinemaActor::HeroPaletteId(), 4)) << "the shatter's colour";
}

TEST_F(CinemaEventMagicMirrorTest, TheAcolyteIsAlarmedTurnsAboutSixTimesThenPacesAndHides) {
    Build();
    ASSERT_NE(m_keeper, nullptr);
    const qzVec3 home = m_keeper->GetPosition();
    ASSERT_TRUE(RunTo(2.0f));
    bool marked = false;
    m_env->GetRootEntity()->GetChildren().ForEach([&](qzEntity* child) {
        if (auto* mark = dynamic_cast<AnimEffect*>(child)) {
            marked = true;
            EXPECT_EQ(mark->GetPosition(), home + qzVec3(0.0f, 4.4f, 0.0f));
        }
    });
    EXPECT_TRUE(marked) << "the exclamation mark over the acolyte";
    // Build started this sprite at speed 1.0, so the tenfold speed comes from the scene's alarm.
    EXPECT_FLOAT_EQ(m_keeper->m_sprite->GetSpeed(), 10.0f);
    std::vector<float> turns;
    bool left = m_keeper->IsFacingLeft();
    while (Time() < 4.2f) {
        Tick();
        // Each change is measured against the last facing seen, so it does not matter which way he
        // looks at first.
        if (m_keeper->IsFacingLeft() != left) {
            left = m_keeper->IsFacingLeft();
            turns.push_back(Time());
        }
    }
    const float expected[] = {2.2f, 2.5f, 2.7f, 3.0f, 3.2f, 3.3f};
    // Must hold before the loop, which uses the number of turns to index the six expected times.
    ASSERT_EQ(turns.size(), 6u);
    // The gaps are uneven, 0.3, 0.2, 0.3, 0.2 and 0.1 s, so each turn is compared by itself. A
    // turn shows only at the end of its frame, hence the allowance of one frame.
    for (size_t i = 0; i < turns.size(); ++i) EXPECT_NEAR(turns[i], expected[i], kStep + 1e-4f);
    EXPECT_EQ(m_keeper->GetPosition(), home) << "it stands while turning";
    EXPECT_EQ(m_keeper->GetActivity(), MirrorAcolyteNPC::kActivity_Talk);
    ASSERT_TRUE(RunTo(4.3f));
    EXPECT_EQ(m_keeper->GetActivity(), MirrorAcolyteNPC::kActivity_Pacing);
    ASSERT_TRUE(RunTo(6.4f));
    EXPECT_NE(m_keeper->GetPosition().x, home.x) << "pacing";
    ASSERT_TRUE(RunTo(6.5f));
    EXPECT_EQ(m_keeper->GetActivity(), MirrorAcolyteNPC::kActivity_Hiding);
    ASSERT_TRUE(RunTo(9.0f));
    EXPECT_TRUE(m_keeper->m_sprite->IsSequence("hideAway"));
    // The hole is at x -10 and his starting place at x 2, so he has crossed about 12 units in the
    // 2.5 s since he began to hide.
    EXPECT_NEAR(m_keeper->GetPosition().x, -10.0f, 0.8f);
}

TEST_F(CinemaEventMagicMirrorTest, TheGlassCracksThreeTimesAndShattersWithTheWindowsInSlowMotion) {
    Build();
    ASSERT_NE(m_vignette, nullptr);
    const int32_t crackLayer = m_layers->FindLayer("mirrorGlassCrack");
    EXPECT_FALSE(m_layers->IsLayerVisible(crackLayer)) << "hidden from the start";
    ASSERT_EQ(Objects<AnimTile>(OBJECTTYPE_ANIM_TILE).size(), 4u);
    AnimTile* crack = TileAt(0.0f);
    AnimTile* leftWindow = TileAt(-8.0f);
    AnimTile* rightWindow = TileAt(6.0f);
    ASSERT_TRUE(crack && leftWindow && rightWindow);
    // Read before the first tick, because turning a window also shifts its sprite offset.
    const float leftOffset = leftWindow->m_pAnim->m_localOffset.x;
    const float rightOffset = rightWindow->m_pAnim->m_localOffset.x;
    Tick();
    EXPECT_GT(StrongestShake(), 1.9f) << "the endless shake";
    Tick();
    Tick();
    // Only the windows left of the mirror turn about, once.
    EXPECT_FLOAT_EQ(leftWindow->m_transform.m_scale.x, -1.0f);
    // The scale alone could not tell one turn from three, as both leave -1; the single shift of
    // 1.6 after three frames does.
    EXPECT_FLOAT_EQ(leftWindow->m_pAnim->m_localOffset.x, leftOffset + 1.6f);
    EXPECT_FLOAT_EQ(TileAt(-6.0f)->m_transform.m_scale.x, -1.0f);
    EXPECT_FLOAT_EQ(rightWindow->m_transform.m_scale.x, 1.0f);
    EXPECT_FLOAT_EQ(rightWindow->m_pAnim->m_localOffset.x, rightOffset);

    struct Crack {
        float at;
        float shake;
        std::vector<int32_t> shards;
        const char* crackSequence;
    };
    // The empty list at 6.8 s says two things: the second crack throws no shards, and those of the
    // first are gone by then. The eight at 9.1 s are therefore new ones.
    const Crack steps[] = {{4.3f, 14.0f, {83, 83, 83, 83, 83, 83, 84, 84}, "crack1"},
                          {6.8f, 14.0f, {}, "crack2"},
                          {9.1f, 22.0f, {83, 83, 83, 83, 83, 83, 84, 84}, "crack3"}};
    for (const Crack& step : steps) {
        SCOPED_TRACE(step.at);
        ASSERT_TRUE(RunTo(step.at));
        // The endless shake goes on underneath at about 2, so the strongest shake is that of the
        // crack itself.
        EXPECT_FLOAT_EQ(StrongestShake(), step.shake);
        EXPECT_EQ(DebrisTypes(), step.shards);
        EXPECT_TRUE(crack->m_pAnim->IsSequence(step.crackSequence));
        EXPECT_TRUE(m_layers->IsLayerVisible(crackLayer));
    }
    EXPECT_EQ(m_vignette->m_crackRef.Get(), crack);

    // The shattering: the slow motion runs from 11.5 to 11.95 s of state time.
    float slowFrom = -1.0f, slowTo = -1.0f;
    int slowFrames = 0;
    while (Time() < 12.5f) {
        Tick();
        if (m_env->m_timeScale == CinemaEventMagicMirror::kSlowMotion) {
            // The breaking is checked only in the first slow frame, when its shards, sequences and
            // hidden layers must all have appeared together.
            if (slowFrom < 0.0f) {
                slowFrom = Time();
                EXPECT_FLOAT_EQ(StrongestShake(), 20.0f);
                // Exactly eight of each type, so the shards of the third crack have to be gone by
                // 11.5 s as well.
                std::vector<int32_t> sixteen(8, 83);
                sixteen.insert(sixteen.end(), 8, 84);
                EXPECT_EQ(DebrisTypes(), sixteen);
                EXPECT_TRUE(crack->m_pAnim->IsSequence("shatter"));
                EXPECT_FLOAT_EQ(crack->m_pAnim->m_scale.x, -1.0f);
                EXPECT_FLOAT_EQ(m_layers->GetLayerDepth(crackLayer), -4.0f);
                EXPECT_FLOAT_EQ(m_layers->GetLayerScroll(crackLayer).y, 0.0f);
                for (const char* name : MirrorSpin::kLayerNames) EXPECT_FALSE(m_layers->IsLayerVisible(m_layers->FindLayer(name))) << name;
                EXPECT_TRUE(leftWindow->m_pAnim->IsSequence("window1Shatter"));
                EXPECT_TRUE(rightWindow->m_pAnim->IsSequence("window2Shatter"));
            }
            ++slowFrames;
        } else if (slowFrom >= 0.0f && slowTo < 0.0f) {
            slowTo = Time();
        }
    }
    EXPECT_NEAR(slowFrom, 11.5f, kStep + 1e-4f);
    // Tighter than the start, since frames are now only a fifth of kStep apart on this clock.
    EXPECT_NEAR(slowTo, 11.95f, 0.2f * kStep + 1e-4f);
    // The frame that slows the stage ran at full speed; every later one adds a fifth of a frame to the clock.
    EXPECT_NEAR(slowFrames, (11.95f - slowFrom) / (0.2f * kStep) + 1.0f, 1.5f) << "the slow part is longer in real time";
    EXPECT_FALSE(crack->m_pAnim->m_visible) << "the shattered crack vanishes once played";
    // Unlike the crack tile, which is hidden, the windows stay in view on their broken sequence.
    EXPECT_TRUE(leftWindow->m_pAnim->IsSequence("window1Shattered"));
    EXPECT_TRUE(TileAt(-6.0f)->m_pAnim->IsSequence("window3Shattered"));
    EXPECT_TRUE(rightWindow->m_pAnim->IsSequence("window2Shattered"));

    ASSERT_TRUE(RunTo(15.0f));
    EXPECT_EQ(m_camera->GetStrongestShake(), nullptr) << "every shake cleared, the endless one too";
}

TEST_F(CinemaEventMagicMirrorTest, AStageWithoutItsAcolytePointOrLayersPlaysWhatItHasAndLogsEachOnce) {
    Stage stage;
    stage.acolyte = false;
    stage.mirrorPoint = false;
    stage.layers = {"mirrorGlass1", "mirrorDepth2"};
    // Begins before Build, so that messages logged while the stage and the scene are being made
    // are captured too.
    StartLogCapture();
    Build(stage);
    ASSERT_NE(m_vignette, nullptr);
    // 16 s take the scene beyond the slow motion and the clearing of the shakes, so repeated
    // messages from any of its steps would be counted.
    ASSERT_TRUE(RunTo(16.0f));
    const std::string log = StopLogCapture();
    auto count = [&](const std::string& text) {
        size_t n = 0;
        // The layer names are searched with their quotation marks, so a longer name that merely
        // contains one does not count.
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("mirror acolyte"), 1u) << log;
    EXPECT_EQ(count("\"magic_mirror\""), 1u) << log;
    EXPECT_EQ(count("\"mirrorGlassCrack\""), 1u) << log;
    EXPECT_EQ(count("\"mirrorDepth4\""), 1u) << log;
    // The slow motion has to end by itself even on this reduced stage.
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
    EXPECT_FALSE(m_layers->IsLayerVisible(m_layers->FindLayer("mirrorGlass1")));
    EXPECT_FALSE(m_layers->IsLayerVisible(m_layers->FindLayer("mirrorDepth2")));
    EXPECT_TRUE(TileAt(-8.0f)->m_pAnim->IsSequence("window1Shattered")) << "the windows shatter all the same";
}

TEST_F(CinemaEventMagicMirrorTest, AStageEndedInTheSlowMotionGetsItsGameSpeedBack) {
    Build();
    // 11.6 s lies inside the slow stretch from 11.5 to 11.95 s; the assertion after it confirms
    // that there is a speed to restore.
    ASSERT_TRUE(RunTo(11.6f));
    ASSERT_FLOAT_EQ(m_env->m_timeScale, CinemaEventMagicMirror::kSlowMotion);
    // Ends the scene together with its controller, so m_controller and m_vignette must not be used
    // after this; the stage itself remains and its time scale can still be read.
    m_controller->DetachAndDelete();
    EXPECT_FLOAT_EQ(m_env->m_timeScale, 1.0f);
}

}  // namespace magic_mirror_test
