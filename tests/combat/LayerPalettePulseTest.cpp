#include "combat/LayerPalettePulse.h"

#include <gtest/gtest.h>

#include "fixture/qzLayerWriter.h"
#include "qzEnv.h"
#include "qzLayerManager.h"
#include "qzRenderDevice.h"
#include "support/qzRenderTestEnv.h"

namespace {
// Two tile layers and a third that no pulse lists.
fixture::LayerFileDesc ThreeLayers() {
    fixture::LayerFileDesc file;
    file.images.push_back(fixture::TileAtlas({0xff0000ffu, 0xff00ff00u}, 16, &file.uvs));
    for (const char* name : {"far", "near", "front"}) {
        fixture::LayerDesc layer;
        layer.name = name;
        layer.batches = {fixture::LayerBatchDesc{}};
        file.layers.push_back(layer);
    }
    return file;
}

class LayerPalettePulseTest : public qzRenderTestEnv {
protected:
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        m_folder->Write("stage.ltb", fixture::WriteLayerFile(ThreeLayers()));
        ASSERT_TRUE(m_layers.Setup("stage.ltb"));
        m_env.m_layerManager = &m_layers;
        m_pulse.m_layerCount = 2;
        m_pulse.m_layers[0] = 0;
        m_pulse.m_layers[1] = 1;
        m_pulse.m_enabled = true;
    }
    void TearDown() override {
        m_layers.Release();
        m_device->FlushDeferredDeletes();
        qzRenderTestEnv::TearDown();
    }
    // Advances the running pulses to the given age.
    void RunTo(float age) {
        m_pulse.Update(age - m_age);
        m_age = age;
    }

    qzEnv m_env;
    qzLayerManager m_layers;
    LayerPalettePulse m_pulse{&m_env};
    float m_age = 0.0f;
};
}  // namespace

TEST_F(LayerPalettePulseTest, WaveRisesHoldsAndFallsFromTheFirstLayerToTheLast) {
    struct Sample {
        float age;
        uint32_t first, second;
    };
    // Ramp 0.4 s, hold 0.1 s: the first layer takes half the ramp, the second all of it.
    const Sample samples[] = {
        {0.055f, 0, 0}, {0.065f, 1, 0}, {0.115f, 1, 0}, {0.125f, 2, 1}, {0.235f, 2, 1}, {0.245f, 2, 2},
        {0.45f, 2, 2},  {0.575f, 2, 2}, {0.585f, 1, 2}, {0.635f, 1, 2}, {0.645f, 0, 2}, {0.655f, 0, 2},
        {0.665f, 0, 1}, {0.775f, 0, 1}, {0.785f, 0, 0}, {0.895f, 0, 0},
    };
    m_pulse.StartPulse();
    for (const Sample& s : samples) {
        RunTo(s.age);
        EXPECT_EQ(m_layers.GetPaletteSwap(0), s.first) << "first layer at " << s.age << " s";
        EXPECT_EQ(m_layers.GetPaletteSwap(1), s.second) << "second layer at " << s.age << " s";
        EXPECT_EQ(m_layers.GetPaletteSwap(2), 0u) << "unlisted layer at " << s.age << " s";
    }
    EXPECT_EQ(m_pulse.GetPulseCount(), 1u);
    RunTo(0.905f);
    EXPECT_EQ(m_pulse.GetPulseCount(), 0u) << "a pulse lives 0.9 s";
}

TEST_F(LayerPalettePulseTest, OverlappingPulsesShowTheHigherLevelThroughTheSwapTable) {
    m_pulse.m_swaps[0] = 4;
    m_pulse.m_swaps[1] = 7;
    m_pulse.m_swaps[2] = 11;
    m_pulse.StartPulse();
    RunTo(0.6f);  // first pulse fading: layer 0 at level 1, layer 1 at level 2
    m_pulse.StartPulse();
    RunTo(0.7f);  // second pulse at 0.1 s: layer 0 at level 1, layer 1 base; first: layer 0 base, layer 1 level 1
    EXPECT_EQ(m_layers.GetPaletteSwap(0), 7u);
    EXPECT_EQ(m_layers.GetPaletteSwap(1), 7u);
    RunTo(0.75f);  // second at 0.15 s: layer 0 level 2, layer 1 level 1
    EXPECT_EQ(m_layers.GetPaletteSwap(0), 11u);
    EXPECT_EQ(m_layers.GetPaletteSwap(1), 7u);
    EXPECT_EQ(m_pulse.GetPulseCount(), 2u);
    RunTo(1.0f);  // the first has ended; the second holds everything at the top
    EXPECT_EQ(m_pulse.GetPulseCount(), 1u);
    EXPECT_EQ(m_layers.GetPaletteSwap(0), 11u);
    EXPECT_EQ(m_layers.GetPaletteSwap(1), 11u);
    RunTo(1.6f);
    EXPECT_EQ(m_pulse.GetPulseCount(), 0u);
    EXPECT_EQ(m_layers.GetPaletteSwap(0), 4u) << "with no pulse left the layers rest on the base swap";
    EXPECT_EQ(m_layers.GetPaletteSwap(1), 4u);
}

TEST_F(LayerPalettePulseTest, DisabledComponentLeavesTheLayersAlone) {
    m_layers.SetPaletteSwap(0, 5);
    m_pulse.m_enabled = false;
    m_pulse.StartPulse();
    RunTo(0.2f);
    EXPECT_EQ(m_layers.GetPaletteSwap(0), 5u);
    EXPECT_EQ(m_layers.GetPaletteSwap(1), 0u);
    EXPECT_EQ(m_pulse.GetPulseCount(), 1u) << "pulses do not age while disabled";
    m_pulse.m_enabled = true;
    m_pulse.Update(0.0f);
    EXPECT_EQ(m_layers.GetPaletteSwap(0), 0u) << "the first update restores the base swap";
}
