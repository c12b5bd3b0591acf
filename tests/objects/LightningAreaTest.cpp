/*
 * Exercises storm areas that darken or light named tile layers, the stage light and silhouettes,
 * along with the lightning ball and bolt that share the header. Areas come from level nodes whose
 * keys choose their behaviour; Build makes the stage, loads the tile layers and takes one Step,
 * after which the tests follow each area's state and read the colours back from the stage. Ball
 * and bolt are created by hand and need their sprite banks written first. The reduced flashing
 * setting is global, so it is set before the stage is built and cleared in TearDown.
 */
#include "objects/LightningArea.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bosses/VorozerOstrelBoss.h"
#include "enemies/OrbitProjectile.h"
#include "fixture/qzMagicBallBanks.h"
#include "objects/SilhouetteComponent.h"
#include "objects/StageObjectFixture.h"
#include "save/SaveData.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzCameraShake.h"
#include "qzRenderPass.h"

namespace lightning_area_test {

constexpr uint32_t kBlack = 0xff000000u, kWhite = 0xffffffffu;

// Something drawn that turns black in the storm.
struct Shade : LevelObject {
    // The silhouette is given its entity and its sprite by hand before it is added. Colour then
    // reads the sprite's own colour, which is what the silhouette blackens and gives back.
    explicit Shade(tqEnv* env) : LevelObject("Shade", env, nullptr, qzVec3()) {
        anim = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_World));
        AddComponent(anim, true);
        silhouette = new SilhouetteComponent();
        silhouette->m_pEntity = this;
        silhouette->m_pAnim = anim;
        AddComponent(silhouette, true);
    }
    uint32_t Colour() const { return qzRenderObjectSprite::PackColour(anim->m_sprite.m_colour); }
    qzAnimComponent* anim;
    SilhouetteComponent* silhouette;
};

class LightningAreaTest : public StageObjectFixture {
protected:
    void TearDown() override {
        // Global save data outlives the fixture, so a value left at 1 would change how strikes
        // look in the tests that follow.
        SaveData::GetGlobalBlock().uScreenEffectType = 0;
        StageObjectFixture::TearDown();
    }
    // An area of 200 x 200 pixels (half extents 10) centred near (x, 5), spawned whatever the view.
    static fixture::LevelNodeDesc Area(float x, std::vector<fixture::LevelPropertyDesc> keys) {
        // Level nodes are in pixels, ten to a unit, with y pointing down: x = 20 becomes 200, and
        // -50 becomes a height of 5.
        fixture::LevelNodeDesc node = Node(OBJECTTYPE_LIGHTNING_AREA, x * 10.0f, -50.0f, std::move(keys), 3);
        node.scaleX = node.scaleY = 200.0f;
        return node;
    }
    void Build(const std::vector<fixture::LevelNodeDesc>& areas, float cameraX) {
        fixture::LevelDesc level;
        level.spawnNodes = areas;
        BuildStage(level, qzVec3(cameraX, 5.0f, 0.0f));
        // The layer indices are looked up after this load and again on each Build, as some tests
        // build several stages in a row.
        LoadLayers(fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 4 : -1; }));
        m_env->m_culling = 0;
        m_sky = m_layers->FindLayer("sky");
        m_ground = m_layers->FindLayer("ground");
        Step();
    }
    std::vector<LightningArea*> Areas() const { return Objects<LightningArea>(OBJECTTYPE_LIGHTNING_AREA); }
    uint32_t GroundTint() const { return m_layers->GetLayerTint(m_ground); }
    // The top byte is masked off so that only the colour is compared: 0 adds nothing, 0xffffff is
    // full white.
    uint32_t SkyAdd() const { return m_layers->GetLayerAddColor(m_sky) & 0xffffffu; }
    // Runs until the area is in the state, at most for the budget of frames; answers whether it got there.
    bool RunToState(LightningArea* area, int32_t state, int budget) {
        // No frame is run if the area is already in the state, and the return value tells a state
        // reached on the last frame from a budget used up.
        for (int i = 0; i < budget && area->GetState() != state; ++i) Step();
        return area->GetState() == state;
    }

    int32_t m_sky = -1, m_ground = -1;
};

TEST_F(LightningAreaTest, AnAlwaysDarkAreaTurnsDarkOnceInViewAndNeverStrikes) {
    Build({Area(100, {{"ALWAYSDARK", ""}, {"BLACKLAYER", "ground"}, {"WHITELAYER", "sky"}})}, 20.0f);
    ASSERT_EQ(Areas().size(), 1u);
    LightningArea* area = Areas()[0];
    Step(30);
    EXPECT_EQ(area->GetState(), LightningArea::kLightningWait) << "out of view";
    EXPECT_EQ(GroundTint(), kWhite);
    // The area spans x from 90 to 110, so a camera at 20 is far from it and one at 100 looks at
    // its centre.
    PlaceCamera(qzVec3(100.0f, 5.0f, 0.0f));
    std::vector<int32_t> states;
    for (int frame = 0; frame < 600; ++frame) {
        Step();
        // Only changes of state are recorded. A list with the single entry Dark therefore shows
        // that the area was dark from the first frame after the camera moved and never left that
        // state in 600 frames, or 10 s.
        if (states.empty() || states.back() != area->GetState()) states.push_back(area->GetState());
    }
    EXPECT_EQ(states, std::vector<int32_t>{LightningArea::kLightningDark});
    EXPECT_TRUE(area->m_bDark);
    EXPECT_EQ(GroundTint(), kBlack);
    EXPECT_EQ(SkyAdd(), 0u);
    EXPECT_EQ(LightColour(), kBlack);
    EXPECT_EQ(Plays(LightningArea::kThunderSound), 0);
}

TEST_F(LightningAreaTest, TheFirstStrikeInViewFlickersForAtMostPointFourThreeSeconds) {
    Build({Area(20, {{"BLACKLAYER", "ground"}, {"WHITELAYER", "sky"}})}, 20.0f);
    LightningArea* area = Areas()[0];
    ASSERT_TRUE(RunToState(area, LightningArea::kLightningStrike, 5));
    EXPECT_EQ(Plays(LightningArea::kThunderSound), 1);
    EXPECT_FLOAT_EQ(area->m_fStrikeLength, 0.43f) << "min(the longest strike 0.7, 0.43)";
    // Starts below zero so that a strike with no lit frame at all fails the check that lastLit is
    // above 0.3.
    float lastLit = -1.0f;
    bool litSeenWithWhiteSky = false;
    while (area->GetState() == LightningArea::kLightningStrike) {
        const float t = area->m_stateMachine.GetStateTime();
        if (!area->m_bDark) {
            lastLit = t;
            // Both layers have to be lit in the same frame; a white sky over a ground that is
            // still black does not count.
            litSeenWithWhiteSky = litSeenWithWhiteSky || (SkyAdd() == 0xffffffu && GroundTint() == kWhite);
        } else if (t >= 0.43f) {
            EXPECT_EQ(GroundTint(), kBlack) << "dark after the flicker, at " << t;
        }
        Step();
    }
    EXPECT_GT(lastLit, 0.3f) << "the flicker runs through most of its time";
    EXPECT_LT(lastLit, 0.43f);
    EXPECT_TRUE(litSeenWithWhiteSky);
    EXPECT_EQ(area->GetState(), LightningArea::kLightningDark) << "the strike period ends in the dark";
}

TEST_F(LightningAreaTest, WithReducedFlashingTheStrikeStaysLitAndSilhouettesOff) {
    // Set before Build so that it already holds when the area is spawned and first updated.
    SaveData::GetGlobalBlock().uScreenEffectType = 1;
    Build({Area(20, {{"BLACKLAYER", "ground"}, {"WHITELAYER", "sky"}})}, 20.0f);
    auto* shade = new Shade(m_env.get());
    qzEntity::AddChild(m_env->GetRootEntity(), shade);
    LightningArea* area = Areas()[0];
    ASSERT_TRUE(RunToState(area, LightningArea::kLightningStrike, 5));
    Step();
    int flickerFrames = 0;
    // The state time is a sum of frame times, so the small margin keeps a frame that lands almost
    // exactly on the end from being counted as lit.
    while (area->m_stateMachine.GetStateTime() < area->m_fStrikeLength - 0.001f) {
        ++flickerFrames;
        EXPECT_FALSE(area->m_bDark);
        EXPECT_EQ(GroundTint(), kWhite);
        EXPECT_EQ(LightColour(), kWhite);
        EXPECT_EQ(shade->Colour(), kWhite) << "no silhouette while lit";
        Step();
    }
    // 0.43 s is about 25 frames; the bound leaves room for the few spent before the loop.
    EXPECT_GT(flickerFrames, 20);
    Step(2);
    EXPECT_TRUE(area->m_bDark) << "dark again once the strike's flicker time is over";
    EXPECT_EQ(GroundTint(), kBlack);
    EXPECT_EQ(shade->Colour(), kBlack);
}

TEST_F(LightningAreaTest, AnAreaDestroyedWithTheCameraOnItsBlackSideLeavesTheStageDark) {
    const struct {
        float cameraX;  // the area's centre is at x = 10
        uint32_t tintAfter;
        uint32_t lightAfter;
    } rows[] = {{25.0f, kBlack, kBlack}, {0.0f, kWhite, 0x12345678u}};
    for (const auto& row : rows) {
        // An odd colour, neither black nor white, so that a light handed back to its default can
        // be told from one merely set to white.
        ControllerLight::SetDefault(0x12345678u);
        Build({Area(10, {{"BLACKRIGHT", ""}, {"NOSTARTSTRIKE", ""}, {"BLACKLAYER", "ground"}})}, row.cameraX);
        LightningArea* area = Areas()[0];
        ASSERT_TRUE(RunToState(area, LightningArea::kLightningDark, 120)) << row.cameraX;
        ASSERT_EQ(GroundTint(), kBlack);
        // No Step follows, so the checks below see what the destruction itself leaves behind. With
        // BLACKRIGHT, a camera at 25 is on the black side of the centre at 10 and the dark stays;
        // a camera at 0 is on the other side and the colours return.
        area->DetachAndDelete();
        EXPECT_EQ(GroundTint(), row.tintAfter) << "camera at " << row.cameraX;
        EXPECT_EQ(LightColour(), row.lightAfter) << "camera at " << row.cameraX;
        EXPECT_FALSE(LightningArea::HasRegistry()) << "the last area takes the registry with it";
    }
}

TEST_F(LightningAreaTest, ASilhouetteIsDarkWhileAnyLiveAreaIsDark) {
    // Both areas lie in the same place and the disabled one comes first, so a silhouette that
    // asked only the first area would stay white.
    Build({Area(20, {{"DISABLE", ""}}), Area(20, {{"ALWAYSDARK", ""}})}, 20.0f);
    auto* shade = new Shade(m_env.get());
    qzEntity::AddChild(m_env->GetRootEntity(), shade);
    std::vector<LightningArea*> areas = Areas();
    ASSERT_EQ(areas.size(), 2u);
    Step(3);
    EXPECT_FALSE(areas[0]->m_bDark);
    EXPECT_TRUE(areas[1]->m_bDark);
    EXPECT_EQ(shade->Colour(), kBlack) << "the second area is dark";
    EXPECT_TRUE(shade->silhouette->m_bBlack);
    // A frozen frame leaves no area live: the silhouette gives the colours back.
    m_env->Update(0.0f);
    EXPECT_EQ(shade->Colour(), kWhite);
    EXPECT_TRUE(shade->silhouette->m_bRestored);
    Step();
    EXPECT_EQ(shade->Colour(), kBlack);
    areas[1]->DetachAndDelete();
    Step();
    EXPECT_EQ(shade->Colour(), kWhite) << "the disabled area is not dark";
}

TEST_F(LightningAreaTest, LayerKeysPastTheEightSlotsAreLoggedAndLeftOut) {
    std::vector<fixture::LevelPropertyDesc> keys = {{"BLACKLAYER", "ground"}, {"WHITELAYER", "sky"}};
    // Odd numbers name hills and even ones ground, so a key stored in the wrong slot shows up.
    // With the plain BLACKLAYER this makes nine black keys for eight slots.
    for (int i = 1; i <= 8; ++i) keys.push_back({"BLACKLAYER" + std::to_string(i), i % 2 ? "hills" : "ground"});
    // The keys are read while the stage is built, so the capture has to enclose Build.
    StartLogCapture();
    Build({Area(20, keys)}, 20.0f);
    const std::string log = StopLogCapture();
    LightningArea* area = Areas()[0];
    for (uint32_t i = 0; i < LightningArea::kLayerSlots; ++i) {
        // Slot 0 holds the plain key and slot i the key numbered i: slot 3 is hills, slot 4
        // ground. White slots without a key stay at -1.
        EXPECT_EQ(area->GetBlackLayers()[i], i == 0 || i % 2 == 0 ? m_ground : m_layers->FindLayer("hills")) << i;
        EXPECT_EQ(area->GetWhiteLayers()[i], i == 0 ? m_sky : -1) << i;
    }
    EXPECT_NE(log.find("\"BLACKLAYER8\""), std::string::npos) << log;
}

TEST_F(LightningAreaTest, ABallWithANegativeXScaleMirrorsItsFourPiecesStartAngles) {
    fixture::AnbRecipe ball;
    ball.images = {fixture::SolidAnbImage(8, 8, 0xffffff80u)};
    ball.sequences = {{"magicCharge", {{0, 0.1f, {}}}, {}},
                      {"lightningBallExplosion", {{0, 0.05f, {}}, {0, 0.05f, {}}}, {}}};
    WriteBank(LightningBall::kBank, ball);
    for (const auto& [path, recipe] : fixture::MagicBallBanks()) {
        if (std::string(path) == fixture::kOrbitLightningBank) WriteBank(path, recipe);
    }
    const struct {
        bool mirrored;
        float angles[4];
    } rows[] = {{false, {0.0f, 1.5707964f, 3.1415927f, 4.712389f}},
                {true, {0.0f, -1.5707964f, -3.1415927f, -4.712389f}}};
    for (const auto& row : rows) {
        Build({}, 20.0f);
        // The sounds below are expected once for each ball, so plays from the previous row must
        // not be counted.
        m_sounds->Clear();
        const qzVec3 end(24.0f, 8.0f, 0.0f);
        auto* lightning = new LightningBall(m_env.get(), qzVec3(20.0f, 2.0f, 0.0f), end);
        // Turned before it enters the stage, so it is already mirrored when it sends out its
        // pieces.
        if (row.mirrored) lightning->FlipFacing();
        qzEntity::AddChild(m_env->GetRootEntity(), lightning);
        std::vector<OrbitProjectile*> pieces;
        for (int frame = 0; frame < 120 && pieces.empty(); ++frame) {
            Step();
            pieces = Objects<OrbitProjectile>(OrbitProjectile::kObjectType);
        }
        ASSERT_EQ(pieces.size(), 4u) << row.mirrored;
        for (int i = 0; i < 4; ++i) {
            // The pieces start a quarter turn apart: 0, 90, 180 and 270 degrees in radians, with
            // the sign reversed for a mirrored ball. The angular speed is the same in both rows,
            // so only the start angles are mirrored, not the direction of the orbit.
            EXPECT_FLOAT_EQ(pieces[i]->m_orbitAngle, row.angles[i]) << row.mirrored << " piece " << i;
            EXPECT_EQ(pieces[i]->m_angularSpeed, -2.25f);
            EXPECT_EQ(pieces[i]->m_kind, 4);
            // The pieces circle the ball's end point, not the place where it started.
            EXPECT_EQ(pieces[i]->m_orbitCentre, end);
        }
        EXPECT_TRUE(Objects<LightningBall>(LightningBall::kObjectType).empty()) << "the ball is gone";
        EXPECT_EQ(Plays(684), 1);
        EXPECT_EQ(Plays(707), 1);
    }
}

TEST_F(LightningAreaTest, ABoltWarnsFourTimesThenStrikesWithAShakeAndGoes) {
    fixture::AnbRecipe bolt;
    bolt.images = {fixture::SolidAnbImage(8, 8, 0xffffff80u)};
    // The lengths set the timing below: a warning lasts 0.1 s, or 6 frames, and the bolt 0.2 s, or
    // 12 frames.
    bolt.sequences = {{"warning", {{0, 0.1f, {}}}, {}}, {"bolt", {{0, 0.1f, {}}, {0, 0.1f, {}}}, {}}};
    WriteBank(LightningBolt::kBank, bolt);
    Build({}, 20.0f);
    auto* strike = new LightningBolt(m_env.get(), qzVec3(20.0f, 2.0f, 0.0f));
    // The lookups further down find the bolt by this type.
    strike->m_objectType = OBJECTTYPE_LIGHTNING_BALL + 1;
    qzEntity::AddChild(m_env->GetRootEntity(), strike);
    EXPECT_EQ(Plays(LightningBolt::kWarningSound), 1);
    // Four warnings take 24 frames, so after 23 the strike must still be to come; the three frames
    // that follow carry it past the change.
    Step(23);  // four warnings of 0.1 s
    EXPECT_EQ(Plays(LightningBolt::kStrikeSound), 0);
    Step(3);
    EXPECT_EQ(Plays(LightningBolt::kStrikeSound), 1);
    m_camera->Update(0.0f);  // finds the strongest shake
    ASSERT_NE(m_camera->GetStrongestShake(), nullptr);
    EXPECT_EQ(m_camera->GetStrongestShake()->GetIntensity(), 6.0f);
    ASSERT_EQ(Objects<LightningBolt>(OBJECTTYPE_LIGHTNING_BALL + 1).size(), 1u) << "the bolt plays before it goes";
    EXPECT_TRUE(strike->m_anim->IsSequence("bolt"));
    // 15 frames are more than the 12 the bolt sequence needs.
    Step(15);
    EXPECT_TRUE(Objects<LightningBolt>(OBJECTTYPE_LIGHTNING_BALL + 1).empty()) << "gone once the bolt has played";
}

TEST_F(LightningAreaTest, TheStormStrikesAndCalmsEveryAreaOfTheStage) {
    Build({Area(20, {{"ALWAYSDARK", ""}, {"BLACKLAYER", "ground"}}), Area(60, {{"ALWAYSDARK", ""}})}, 20.0f);
    ASSERT_EQ(Areas().size(), 2u);
    Step(30);
    // The switch is one call for the whole stage and shows in the areas at the next Step. It
    // overrides even ALWAYSDARK, and it also reaches the area at x = 60, 40 units from the camera.
    SetLightningStorm(true);
    Step();
    for (LightningArea* area : Areas()) EXPECT_EQ(area->GetState(), LightningArea::kLightningStrike);
    SetLightningStorm(false);
    Step();
    // Calming the storm does not put the areas back into the dark they were in before; they end up
    // disabled.
    for (LightningArea* area : Areas()) EXPECT_EQ(area->GetState(), LightningArea::kLightningDisabled);
}

}  // namespace lightning_area_test
