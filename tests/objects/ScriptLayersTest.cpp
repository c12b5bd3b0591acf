/*
 * Checks how a scripted-layers object drives seven layers from the single key it is built with:
 * the palette of "BG" and the showing or hiding of the rain layers. Build makes a stage with one
 * such object at x 0 and sets the layers' first state; the tests then move the camera, step frames
 * and read the outcome from m_layers. Rain turns the visibility of the six rain layers into a
 * string of digits, so both order and timing can be compared.
 */
#include "objects/ScriptLayers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzLayerManager.h"

namespace script_layers_test {

class ScriptLayersTest : public StageObjectFixture {
protected:
    // "BG" and "BGSpaceRain1".."BGSpaceRain6" (indexes 1 to 7) over the kit's sky, each shown or hidden at first.
    void Build(const char* key, float cameraX, bool shown = false) {
        fixture::LayerFileDesc layers = fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; });
        const fixture::LayerDesc hills = layers.layers[1];
        // Only the sky at index 0 is kept, so the names pushed next land on indexes 1 to 7.
        layers.layers.resize(1);
        for (const char* name : {"BG", "BGSpaceRain1", "BGSpaceRain2", "BGSpaceRain3", "BGSpaceRain4",
                                 "BGSpaceRain5", "BGSpaceRain6"}) {
            layers.layers.push_back(hills);
            layers.layers.back().name = name;
        }
        fixture::LevelDesc level;
        level.spawnNodes.push_back(Node(OBJECTTYPE_SCRIPT_LAYERS, 0.0f, 0.0f, {{key, "1"}}));
        BuildStage(level, qzVec3(cameraX, 0.0f, 0.0f), &layers);
        for (int32_t i = 1; i <= 7; ++i) m_layers->SetLayerVisible(i, shown);
        Step();
    }
    // The rain layers shown, by number.
    std::string Rain() const {
        std::string shown;
        for (int32_t number = 1; number <= 6; ++number) {
            // The layer index is the number plus one: "BGSpaceRain1" sits at index 2.
            if (m_layers->IsLayerVisible(1 + number)) shown += char('0' + number);
        }
        return shown;
    }
};

TEST_F(ScriptLayersTest, RainFadesInALayerEveryTwoSecondsOnceTheCameraPassesFromTheFifthToTheFirst) {
    Build("rain", -5.0f);
    std::vector<ScriptLayers*> all = Objects<ScriptLayers>(OBJECTTYPE_SCRIPT_LAYERS);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->m_cullMode, 0);
    Step(30);
    EXPECT_TRUE(m_layers->IsLayerVisible(1)) << "the sky darkened at once";
    EXPECT_EQ(m_layers->GetPaletteSwap(1), 7u);
    EXPECT_EQ(Rain(), "");
    PlaceCamera(qzVec3(1.0f, 0.0f, 0.0f));
    int frames = 0;
    while (Rain().empty() && frames < 10) Step(), ++frames;
    EXPECT_LE(frames, 2) << "on the first update past it";
    EXPECT_EQ(Rain(), "5");
    Step(118);
    EXPECT_EQ(Rain(), "5");
    Step(3);
    EXPECT_EQ(Rain(), "45") << "two seconds later";
    // Layers 3, 2 and 1 follow 120 frames apart; the 3 extra frames are slack.
    Step(3 * 120 + 3);
    EXPECT_EQ(Rain(), "12345") << "the first layer last";
    PlaceCamera(qzVec3(161.0f, 0.0f, 0.0f));
    Step(2);
    EXPECT_EQ(Rain(), "123456") << "160 past: all of them";
}

TEST_F(ScriptLayersTest, CloudsDarkenTheSkyInStepsAndClearRainHidesEverything) {
    Build("clouds", 0.0f);
    PlaceCamera(qzVec3(0.0f, 5.0f, 0.0f));
    Step(3);
    EXPECT_EQ(m_layers->GetPaletteSwap(1), 1u);
    // 6.25 s at 60 frames a second is 375 frames, and one more goes past it.
    Step(int(6.25f * 60.0f) + 1);
    EXPECT_EQ(m_layers->GetPaletteSwap(1), 2u);

    Build("clearrain", 0.0f, true);
    for (int32_t i = 1; i <= 7; ++i) EXPECT_FALSE(m_layers->IsLayerVisible(i)) << i;
}

}  // namespace script_layers_test
