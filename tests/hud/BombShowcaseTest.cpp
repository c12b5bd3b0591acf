// The bomb showcase follows the alchemist's casing, powder and fuse; the palette blink cycles a text's colour.
#include "hud/BombShowcase.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "fixture/qzPaletteWriter.h"
#include "hud/InterfaceRig.h"
#include "hud/PaletteBlink.h"
#include "media/PaletteManager.h"
#include "save/SaveManager.h"
#include "qzAnimComponent.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace bomb_showcase_test {

// Builds the showcase from the equipment words of the active save record and checks which
// sequence, palette and frame its two animations show. The first word selects the casing's
// sequence, the second the casing's palette and the third the fuse's sequence. Changed words take
// effect at the next Refresh, which must leave a part that has not changed running where it was. A
// second fixture steps a palette blink through time and compares the colours it writes to a text.
class BombShowcaseTest : public PaletteInterfaceRig {
protected:
    // Only writes the record. A showcase built earlier does not follow until Refresh is called.
    void Equip(uint32_t casing, uint32_t powder, uint32_t fuse) {
        uint32_t* words = SaveManager::Get()->GetActiveRecord().rPlayerEquipment;
        words[0] = casing, words[1] = powder, words[2] = fuse;
    }
    std::unique_ptr<BombShowcase> Make() {
        return std::make_unique<BombShowcase>(qzRenderPass::Get(qzRenderPass::kPass_Screen), qzVec3(2.0f, 3.0f, -1.0f));
    }
    const qzTexture* Palette(const char* path) const { return m_palettes->GetPaletteByPath(path); }
};

TEST_F(BombShowcaseTest, ANewSaveShowsTheDefaultBombAnimatedWithTheFuseJustInFront) {
    std::unique_ptr<BombShowcase> showcase = Make();
    EXPECT_TRUE(showcase->m_casing->IsSequence("caseBounce"));
    EXPECT_TRUE(showcase->m_fuse->IsSequence("fuseStandard"));
    // Checked first because two missing palettes would both be null and compare equal on the next
    // line.
    ASSERT_NE(Palette("palettes/plagueBombBlack.png"), nullptr);
    EXPECT_EQ(showcase->m_casing->m_sprite.m_palette, Palette("palettes/plagueBombBlack.png"));
    // The fuse shares the casing's x and sits 0.01 away in depth: -1 - 0.01 = -1.01.
    EXPECT_EQ(showcase->m_fuse->m_position.z, -1.01f);
    EXPECT_EQ(showcase->m_fuse->m_position.x, 2.0f);
    // Both run: after two frames' worth of time each shows its second frame.
    for (int i = 0; i < 7; ++i) showcase->Update(InterfaceRig::kStep);
    EXPECT_EQ(showcase->m_casing->GetFrameIndex(), 1u);
    EXPECT_EQ(showcase->m_fuse->GetFrameIndex(), 1u);
    // A refresh with nothing changed does not restart the running default.
    showcase->Refresh();
    // A restart would have put both animations back on frame 0.
    EXPECT_EQ(showcase->m_casing->GetFrameIndex(), 1u);
    EXPECT_EQ(showcase->m_fuse->GetFrameIndex(), 1u);
}

TEST_F(BombShowcaseTest, EachPartShowsItsSequenceOrPaletteAndUnknownValuesTheDefault) {
    struct Row {
        uint32_t casing, powder, fuse;
        const char* casingSequence;
        const char* palette;
        const char* fuseSequence;
    };
    // Known casings run from 67 to 72, powders from 79 to 84 and fuses from 73 to 78. The last
    // rows probe the edges: 73 is one past the casings, 85 one past the powders, 78 one short of
    // the powders and 79 one past the fuses, and each falls back to the default even where the
    // number is valid for another part.
    const Row rows[] = {
        {68, 80, 74, "caseFloat", "palettes/plagueBombCascade.png", "fuseLong"},
        {69, 81, 75, "caseLob", "palettes/plagueBombCluster.png", "fuseQuick"},
        {70, 82, 76, "caseOrbit", "palettes/plagueBombComponent.png", "fuseImpact"},
        {71, 83, 77, "caseDrop", "palettes/plagueBombSparkler.png", "fuseRemote"},
        {72, 84, 78, "caseWire", "palettes/plagueBombTracer.png", "fuseSticky"},
        {67, 79, 73, "caseBounce", "palettes/plagueBombBlack.png", "fuseStandard"},
        {0, 0, 0, "caseBounce", "palettes/plagueBombBlack.png", "fuseStandard"},
        {73, 85, 66, "caseBounce", "palettes/plagueBombBlack.png", "fuseStandard"},
        {0xFFFFFFFFu, 78, 79, "caseBounce", "palettes/plagueBombBlack.png", "fuseStandard"},
    };
    std::unique_ptr<BombShowcase> showcase = Make();
    // One showcase serves all rows, so each Refresh has to replace what the previous row left,
    // including going back from special parts to the default ones.
    for (const Row& row : rows) {
        Equip(row.casing, row.powder, row.fuse);
        showcase->Refresh();
        EXPECT_TRUE(showcase->m_casing->IsSequence(row.casingSequence)) << row.casing;
        EXPECT_EQ(showcase->m_casing->m_sprite.m_palette, Palette(row.palette)) << row.powder;
        EXPECT_TRUE(showcase->m_fuse->IsSequence(row.fuseSequence)) << row.fuse;
        // Changing sequence must leave both parts running at normal speed.
        EXPECT_EQ(showcase->m_casing->GetSpeed(), 1.0f);
        EXPECT_EQ(showcase->m_fuse->GetSpeed(), 1.0f);
    }
}

TEST_F(BombShowcaseTest, ABurstOrArcanaChangesNothing) {
    Equip(70, 83, 76);
    std::unique_ptr<BombShowcase> showcase = Make();
    for (int i = 0; i < 7; ++i) showcase->Update(InterfaceRig::kStep);
    uint32_t* words = SaveManager::Get()->GetActiveRecord().rPlayerEquipment;
    // Words 3 and 4 lie beyond the three the showcase uses. Filling them must not restart
    // anything, so both parts are still on frame 1 after the refresh.
    words[3] = 86;
    words[4] = 92;
    showcase->Refresh();
    EXPECT_TRUE(showcase->m_casing->IsSequence("caseOrbit"));
    EXPECT_EQ(showcase->m_casing->GetFrameIndex(), 1u);
    EXPECT_EQ(showcase->m_casing->m_sprite.m_palette, Palette("palettes/plagueBombSparkler.png"));
    EXPECT_TRUE(showcase->m_fuse->IsSequence("fuseImpact"));
    EXPECT_EQ(showcase->m_fuse->GetFrameIndex(), 1u);
}

// The colours a text shows over time, sampled every step.
class PaletteBlinkTest : public InterfaceRig {};

TEST_F(PaletteBlinkTest, DefaultsShowGoldThenBounceWithAPeriodOfOneNinetyFiveSeconds) {
    constexpr uint32_t kRed = 0xFF001488u, kOrange = 0xFF007CACu, kGold = 0xFF00B8F8u;
    qzTextComponent text;
    text.SetColour(0xFFFFFFFFu);
    PaletteBlink blink(&text);
    EXPECT_EQ(text.m_renderObject.m_colour, kGold) << "gold at once";
    // Millisecond steps, recorded as runs of one colour; each run lasts its time to within two steps.
    std::vector<std::pair<uint32_t, int>> runs = {{kGold, 0}};
    // The eight expected runs add up to 2950 steps. Going on to 4400 makes sure the eighth has
    // ended and been counted in full.
    for (int step = 0; step < 4400; ++step) {
        blink.Update(0.001f);
        if (text.m_renderObject.m_colour == runs.back().first) ++runs.back().second;
        else runs.push_back({text.m_renderObject.m_colour, 1});
    }
    // The colours bounce from gold through orange to red and back. The first gold lasts only 400
    // steps and later ones 1350, so a period is measured over runs 1 to 4: 100 + 400 + 100 + 1350
    // = 1950.
    const std::pair<uint32_t, int> expected[] = {{kGold, 400},   {kOrange, 100}, {kRed, 400},   {kOrange, 100},
                                                 {kGold, 1350},  {kOrange, 100}, {kRed, 400},   {kOrange, 100}};
    ASSERT_GE(runs.size(), std::size(expected));
    int period = 0;
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(runs[i].first, expected[i].first) << "run " << i;
        EXPECT_NEAR(runs[i].second, expected[i].second, 2) << "run " << i;
        if (i >= 1 && i <= 4) period += runs[i].second;
    }
    EXPECT_NEAR(period, 1950, 4);
    text.SetColour(kOrange);
    blink.m_running = false;
    // Five seconds is longer than any hold, so a running blink would have moved on from this
    // orange.
    blink.Update(5.0f);
    EXPECT_EQ(text.m_renderObject.m_colour, kOrange) << "a stopped blink writes nothing";
}

TEST_F(PaletteBlinkTest, ACallersOwnTableAndTimingsAreUsedAndAnOwnedTableIsFreed) {
    qzTextComponent text;
    PaletteBlink blink(&text);
    uint32_t* colours = new uint32_t[2]{0xFF0000FFu, 0xFF00FF00u};
    blink.m_colours = colours;
    blink.m_colourCount = 2;
    // Hands the array over to the blink, which is why the test has no delete of its own.
    blink.m_ownsColours = true;
    // With all three times equal to the update step, each Update moves the blink on by exactly one
    // stage.
    blink.m_stepTime = blink.m_holdFirst = blink.m_holdLast = 0.2f;
    // Starting on the last colour with the timer full, the first Update goes to colour 0. The next
    // two show colour 1, for its step and its hold, then colour 0 returns for one update and
    // colour 1 follows.
    blink.m_index = 1;
    blink.m_timer = 0.2f;
    // The last colour shows for a step and then its hold, the first for its hold alone.
    const uint32_t expected[] = {0xFF0000FFu, 0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu, 0xFF00FF00u};
    for (uint32_t colour : expected) {
        blink.Update(0.2f);
        EXPECT_EQ(text.m_renderObject.m_colour, colour);
    }
    PaletteBlink ownerless(nullptr);
    ownerless.Update(1.0f);  // nothing to write to
}

}  // namespace bomb_showcase_test
