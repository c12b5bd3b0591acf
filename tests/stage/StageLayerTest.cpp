/*
 * Looks up stage layers by name through StageLayer::Find and passes the resulting index to the
 * tint, add colour and depth calls. The contract under test is that a failed lookup gives kNoLayer
 * after logging the name, and that the other calls accept this index and do nothing. Stage and
 * layers are loaded separately, so a lookup can also run before there are layers.
 */
#include "stage/StageLayer.h"

#include <gtest/gtest.h>

#include <string>

#include "objects/StageObjectFixture.h"
#include "qzHashString.h"

namespace stage_layer_test {

class StageLayerTest : public StageObjectFixture {};

TEST_F(StageLayerTest, AMissingLayerIsLoggedWithItsNodeAndEveryOperationSkipsIt) {
    fixture::LevelNodeDesc storm = Node(0, 0, 0, {}, tqEnv::kSpawnMode_Removed);
    storm.name = "storm";
    BuildStage({{}, {storm}, {}, {}, {}});
    const qzSpawnPoint* node = Points()[0];
    EXPECT_EQ(StageLayer::Find(m_env.get(), "ground", node), StageLayer::kNoLayer) << "no layer manager yet";
    LoadLayers(fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 4 : -1; }));
    const int32_t ground = StageLayer::Find(m_env.get(), "ground", node);
    EXPECT_EQ(ground, 2);
    StartLogCapture();
    const int32_t missing = StageLayer::Find(m_env.get(), "lava", node);
    const std::string log = StopLogCapture();
    EXPECT_EQ(missing, StageLayer::kNoLayer);
    char where[32];
    // The log names the node by the hash of its name, as eight hex digits padded with zeros, so
    // the expected text is built in the same format.
    snprintf(where, sizeof where, "%08x", qzHashString("storm"));
    EXPECT_NE(log.find(where), std::string::npos) << log;
    EXPECT_NE(log.find("\"lava\""), std::string::npos) << log;

    // Read from one layer but compared with every layer below, so the check relies on all layers
    // starting with the same add colour.
    const uint32_t addBefore = m_layers->GetLayerAddColor(ground);
    StageLayer::SetTint(m_env.get(), missing, 0xff000000u);
    StageLayer::SetAddColor(m_env.get(), missing, 0xffffffu);
    for (int32_t i = 0; i < m_layers->GetLayerCount(); ++i) {
        EXPECT_EQ(m_layers->GetLayerTint(i), 0xffffffffu) << i;
        EXPECT_EQ(m_layers->GetLayerAddColor(i), addBefore) << i;
    }
    // The same calls with a valid index take effect, which shows that the index, and not the
    // setters, kept the layers unchanged above.
    StageLayer::SetTint(m_env.get(), ground, 0xff000000u);
    StageLayer::SetAddColor(m_env.get(), ground, 0xffffffu);
    EXPECT_EQ(m_layers->GetLayerTint(ground), 0xff000000u);
    EXPECT_EQ(m_layers->GetLayerAddColor(ground), 0xffffffu);
    EXPECT_EQ(m_layers->GetLayerTint(0), 0xffffffffu) << "the sky keeps its colours";
}

// A shop sinks heroes to the depth of "PF_BG1": a stage without that layer reads no depth at all.
TEST_F(StageLayerTest, ADepthIsReadOnlyFromALayerTheStageHas) {
    BuildStage({});
    fixture::LayerFileDesc file = fixture::OutdoorLayers(1, [](uint32_t, uint32_t y) { return y > 12 ? 4 : -1; });
    LoadLayers(file);
    StartLogCapture();
    const int32_t missing = StageLayer::Find(m_env.get(), "PF_BG1", nullptr);
    const std::string log = StopLogCapture();
    EXPECT_NE(log.find("\"PF_BG1\""), std::string::npos) << log;
    // -7 marks the outputs as untouched: a failed read returns false and must not write either of
    // them.
    float depth = -7.0f, scale = -7.0f;
    EXPECT_FALSE(StageLayer::GetDepth(m_env.get(), missing, &depth, &scale));
    EXPECT_EQ(depth, -7.0f);
    EXPECT_EQ(scale, -7.0f);

    file.layers[1].name = "PF_BG1";
    file.layers[1].z = 12.5f;
    file.layers[1].drawScale = 0.75f;
    // The index is looked up again after the reload, as the earlier result was kNoLayer; the
    // renamed layer is now found at its position in the file, 1.
    LoadLayers(file);
    const int32_t layer = StageLayer::Find(m_env.get(), "PF_BG1", nullptr);
    ASSERT_EQ(layer, 1);
    EXPECT_TRUE(StageLayer::GetDepth(m_env.get(), layer, &depth, &scale));
    EXPECT_EQ(depth, 12.5f);
    EXPECT_EQ(scale, 0.75f);
}

}  // namespace stage_layer_test
