/*
 * Tests BgPaletteCycleReact, which sets the controller light to the palette entry that a tile
 * batch's colour cycle has reached. Some tests call the static CycleIndex with chosen shifts and
 * starts; others attach the same batch to a live object, step the stage and read the light back.
 * Palette entries carry their own index in red, so a light colour tells which entry it came from.
 * A marker colour set on the light beforehand shows whether the object wrote to it.
 */
#include "objects/BgPaletteCycleReact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cards/ChallengeRunner.h"
#include "objects/StageObjectFixture.h"
#include "tables/ObjectType.h"
#include "qzRenderObjectTiles.h"
#include "qzTexture.h"

namespace bg_palette_cycle_react_test {

// Colour of palette entry i: red i, green 16, blue 32, alpha 0 (the light forces it opaque).
uint32_t EntryColour(uint32_t i) { return i | (16u << 8) | (32u << 16); }

class BgPaletteCycleReactTest : public StageObjectFixture {
protected:
    void SetUp() override {
        StageObjectFixture::SetUp();
        BuildStage(fixture::LevelDesc{}, qzVec3());
    }
    // A palette one row of width entries; cycleEnd 0 cycles the whole width.
    void MakePalette(uint32_t width, float cycleEnd) {
        std::vector<uint32_t> pixels(width);
        for (uint32_t i = 0; i < width; ++i) pixels[i] = EntryColour(i);
        // The batch holds a plain pointer to the texture, so it is set again whenever a new
        // palette replaces and frees the old one. The field m_paletteEntryCount acts as the end of
        // the cycle: 12 with a start of 4 cycles entries 4 to 11.
        m_palette = std::make_unique<qzTexture>();
        m_palette->Create(qzTexture::kFormat_RGBA, pixels.data(), width, 1);
        m_palette->m_paletteEntryCount = cycleEnd;
        m_batch.m_paletteTexture = m_palette.get();
    }
    BgPaletteCycleReact* Lights() {
        auto* lights = new BgPaletteCycleReact(m_env.get(), nullptr);
        qzEntity::AddChild(m_env->GetRootEntity(), lights);
        return lights;
    }
    // Stores the shift and start in the batch before asking for the index, so tests also call it
    // just to prepare the next Step. The -99 would show an entry that CycleIndex left unwritten.
    int32_t Index(float shift, float start, int32_t* entry = nullptr) {
        m_batch.m_paletteCyclePosition = shift;
        m_batch.m_paletteStart = start;
        int32_t e = -99;
        const int32_t k = BgPaletteCycleReact::CycleIndex(m_batch, &e);
        if (entry) *entry = e;
        return k;
    }

    std::unique_ptr<qzTexture> m_palette;
    qzRenderObjectTiles m_batch;
};

TEST_F(BgPaletteCycleReactTest, TheCyclePositionFollowsTheDrawnShiftBothWays) {
    // The shift counts in whole 256ths, rounded down, and 16 of them make one entry: 0.5625 is
    // 144, entry 9, which wraps to 1 in a cycle of 8. Below zero the index counts down from 7, so
    // -16/256 gives 6 and -128/256, eight entries on, is back at 7.
    MakePalette(16, 12.0f);  // entries 4 to 11 cycle: n 8, a cycle is half the palette's shift range
    const struct {
        float shift;
        int32_t k;
    } cases[] = {{0.0f, 0},      {0.0625f, 1}, {0.0624f, 0} /* drawn as 15/256 */, {0.4999f, 7}, {0.5f, 0},
                 {0.5625f, 1},   {-0.0001f, 7} /* floor: -1/256 */,             {-0.0625f, 6}, {-0.5f, 7}};
    for (const auto& c : cases) {
        int32_t entry = 0;
        EXPECT_EQ(Index(c.shift, 4.0f, &entry), c.k) << "shift " << c.shift;
        EXPECT_EQ(entry, 4 + c.k) << "shift " << c.shift;
    }
}

TEST_F(BgPaletteCycleReactTest, APaletteWithoutACycleEndCyclesItsWholeWidth) {
    MakePalette(16, 0.0f);
    EXPECT_EQ(Index(0.5f, 0.0f), 8) << "n 16: half the shift range is half the palette";
    EXPECT_EQ(Index(0.9999f, 0.0f), 15);
}

TEST_F(BgPaletteCycleReactTest, ACycleOfNoEntriesIsNoCycleAndAnEntryOutsideThePaletteIsNeverRead) {
    MakePalette(16, 12.0f);
    EXPECT_EQ(Index(0.25f, 12.0f), -1) << "cycle end at its start: n = 0";
    EXPECT_EQ(Index(0.25f, 14.0f), -1) << "cycle end before its start";
    // A start past the palette's width puts the entry outside it: the light is not set from it.
    BgPaletteCycleReact* lights = Lights();
    // With the end at 40 and the start at 20 the cycle has 20 entries and is valid, but its first
    // entry, 20, lies past the palette's 16. The marker colour and the last index must stay as
    // they were.
    MakePalette(16, 40.0f);
    lights->m_batch = &m_batch;
    ControllerLight::SetAll(0xff010203u);
    Index(0.0f, 20.0f);
    Step();
    EXPECT_EQ(LightColour(), 0xff010203u);
    EXPECT_EQ(lights->m_lastIndex, -1);
}

TEST_F(BgPaletteCycleReactTest, ValuesThatAreNoNumberOrPastAnyPaletteGiveNoEntryInsideIt) {
    // C++ defines no result for turning a NaN or such large floats into an integer, so no exact
    // index is expected: a row passes with -1 or with an entry outside 0 to 15.
    const struct {
        float cycleEnd, shift, start;
    } rows[] = {{12.0f, std::nanf(""), 4.0f}, {12.0f, 0.25f, -1e20f}, {1e20f, -0.25f, 4.0f}};
    for (const auto& row : rows) {
        MakePalette(16, row.cycleEnd);
        int32_t entry = 0;
        const int32_t k = Index(row.shift, row.start, &entry);
        EXPECT_FALSE(k >= 0 && entry >= 0 && entry < 16) << "end " << row.cycleEnd << ", shift " << row.shift
                                                         << ", start " << row.start << ": " << k << ", " << entry;
    }
}

TEST_F(BgPaletteCycleReactTest, TheLightsTakeEachNewEntrysColourOnceAndStayWhileTheShiftStaysInIt) {
    MakePalette(16, 12.0f);
    BgPaletteCycleReact* lights = Lights();
    lights->m_batch = &m_batch;
    Index(0.0625f, 4.0f);
    Step();
    EXPECT_EQ(LightColour(), EntryColour(5) | 0xff000000u);
    EXPECT_EQ(lights->m_lastIndex, 1);
    // A light recorder: set behind its back, the lights must not be set again within the entry.
    ControllerLight::SetAll(0xff0000ffu);
    // 0.1 is drawn as 25/256, still in the second group of 16, so k stays 1; 0.13 is 33/256 and
    // moves on to k = 2, entry 4 + 2 = 6.
    Index(0.1f, 4.0f);
    Step();
    EXPECT_EQ(LightColour(), 0xff0000ffu) << "still entry 1";
    Index(0.13f, 4.0f);
    Step();
    EXPECT_EQ(LightColour(), EntryColour(6) | 0xff000000u);
}

TEST_F(BgPaletteCycleReactTest, BuiltWithoutANodeOrForAMissingLayerItHasNoBatchAndDoesNothing) {
    BgPaletteCycleReact* bare = Lights();
    EXPECT_EQ(bare->m_batch, nullptr);
    EXPECT_EQ(bare->m_cullMode, 2);
    fixture::LevelDesc level;
    level.spawnNodes.push_back(Node(OBJECTTYPE_BG_PALETTE_CYCLE_REACT, 0.0f, 0.0f, {{"layer", "neon"}}));
    BuildStage(level);
    LoadLayers(fixture::OutdoorLayers(1, [](uint32_t, uint32_t) { return -1; }));
    Step();
    const std::vector<BgPaletteCycleReact*> made = Objects<BgPaletteCycleReact>(OBJECTTYPE_BG_PALETTE_CYCLE_REACT);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0]->m_batch, nullptr);
    EXPECT_EQ(made[0]->m_layerIndex, -1);
    ControllerLight::SetAll(0xff010203u);
    Step(3);
    EXPECT_EQ(LightColour(), 0xff010203u);
}

TEST_F(BgPaletteCycleReactTest, LeavingDuringAChallengeGivesTheLightsBackTheirDefault) {
    ControllerLight::SetDefault(0xff00ff00u);
    BgPaletteCycleReact* lights = Lights();
    ControllerLight::SetAll(0xff0000ffu);
    lights->Kill();
    Step();
    EXPECT_EQ(LightColour(), 0xff0000ffu) << "no challenge running";
    // The light is still red from above; with a ChallengeRunner in the stage, the same Kill and
    // Step must now bring back the green default.
    m_env->AddComponent(new ChallengeRunner(), true);
    lights = Lights();
    lights->Kill();
    Step();
    EXPECT_EQ(LightColour(), 0xff00ff00u);
}

}  // namespace bg_palette_cycle_react_test
