/*
 * Checks the manager that hands out palette textures by table row, by path and by name, and that
 * remaps them while a sepia override is active. The base fixture gives each test a folder of
 * palette images; a test may overwrite some of them, then creates the manager and compares its
 * textures colour by colour with the fixture's own data. Rows are read at their first use, so an
 * image must be changed before its row is asked for. The later tests cover the static helpers that
 * join palettes and recolour a frame, and the hook through which sprite sets get their palette.
 */
#include "media/PaletteManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzPaletteWriter.h"
#include "qzAnbSpriteSet.h"
#include "qzRandom.h"
#include "qzTexture.h"
#include "support/qzLogCapture.h"
#include "support/qzRenderTestEnv.h"

namespace {
// A null texture gives an empty vector, so a missing palette shows up as a size mismatch instead
// of a crash.
std::vector<uint32_t> Colours(const qzTexture* texture) {
    std::vector<uint32_t> colours(texture ? texture->GetWidth() * texture->GetHeight() : 0);
    if (!colours.empty()) memcpy(colours.data(), texture->GetPixels(), colours.size() * 4);
    return colours;
}

// A count of 0 stands for no stated count, and JoinPalettes then takes the full width of the
// image.
std::unique_ptr<qzTexture> MakePalette(const std::vector<uint32_t>& colours, float count = 0.0f) {
    auto texture = std::make_unique<qzTexture>();
    texture->Create(qzTexture::kFormat_RGBA, colours.data(), uint32_t(colours.size()), 1);
    texture->m_paletteEntryCount = count;
    return texture;
}

// n opaque colours that differ from each other and from the end colour.
std::vector<uint32_t> Ramp(uint32_t n, uint32_t seed = 1) {
    std::vector<uint32_t> colours;
    // The low byte of i + seed repeats only after 256 steps, which keeps the colours distinct for
    // any n up to 256.
    for (uint32_t i = 0; i < n; ++i) colours.push_back(fixture::Rgba((i * 3 + seed) & 0xff, 7, (i + seed) & 0xff));
    return colours;
}

// The expected colours come from the fixture and not from the manager, so a wrong remap cannot
// confirm itself.
uint32_t Source(uint32_t i) { return fixture::PaletteColours(PaletteManager::kOverrideSourcePalette)[i]; }
uint32_t Sepia(uint32_t i) { return fixture::PaletteColours(PaletteManager::kSepiaPalette)[i]; }

class PaletteManagerTest : public qzRenderTestEnv {
protected:
    // The manager is not created here, which leaves each test room to rewrite or remove images
    // before it calls Load.
    void SetUp() override {
        qzRenderTestEnv::SetUp();
        CreateDevice();
        ASSERT_TRUE(fixture::WritePalettes(m_root));
    }
    void TearDown() override {
        m_palettes.reset();
        qzRenderTestEnv::TearDown();
    }
    // Has an effect only before the row's first use, because a row that has been read keeps its
    // texture.
    void WriteRow(int32_t row, const std::vector<uint32_t>& colours) {
        m_folder->Write(kPalettePaths[row], fixture::WritePalettePng(colours));
    }
    PaletteManager& Load() {
        m_palettes = std::make_unique<PaletteManager>();
        return *m_palettes;
    }
    std::unique_ptr<PaletteManager> m_palettes;
};
}  // namespace

TEST_F(PaletteManagerTest, RowsTakeTheirCountFromTheEndColour) {
    WriteRow(7, {0, 1, 2, fixture::kPaletteEnd});  // end colour last
    PaletteManager& palettes = Load();
    struct Case {
        int32_t row;
        uint32_t width;
        float count;
    } cases[] = {
        {0, 16, 16.0f},   // no end colour
        {1, 16, 12.0f},   // end colour at 12
        {2, 8, 8.0f},     // end colour first: the width
        {3, 24, 20.0f},   // end colour at 20, colours after it
        {7, 4, 3.0f},
        {450, 64, 64.0f},
    };
    for (const Case& c : cases) {
        // Asking without the override gives the texture as loaded. Its width is that of the image,
        // while its count is the position of the end colour, so row 3 is 24 wide but counts 20.
        const qzTexture* texture = palettes.GetPalette(c.row, false);
        ASSERT_NE(texture, nullptr) << "row " << c.row;
        EXPECT_EQ(texture->GetWidth(), c.width) << "row " << c.row;
        EXPECT_EQ(texture->m_paletteEntryCount, c.count) << "row " << c.row;
        EXPECT_EQ(palettes.GetEntry(c.row).colourCount, c.count) << "row " << c.row;
        EXPECT_TRUE(texture->GetStoreTexture());
    }
}

TEST_F(PaletteManagerTest, JoinedRowsAppendRowsLoadedBeforeThem) {
    PaletteManager& palettes = Load();
    const std::vector<uint32_t> hero = Colours(palettes.GetPalette(0, false));
    const std::vector<uint32_t> rival = Colours(palettes.GetPalette(60, false));
    const std::vector<uint32_t> alchemist = Colours(palettes.GetPalette(236, false));
    const std::vector<uint32_t> flipDoor = fixture::PaletteColours(341);  // the image rows 341 and 342 share
    struct Case {
        int32_t row;
        std::vector<uint32_t> first;
        uint32_t firstCount;
        std::vector<uint32_t> second;
        uint32_t width;
    } cases[] = {
        {341, flipDoor, 12, hero, 32},       // 12 + 16 colours
        {342, flipDoor, 12, alchemist, 32},  // the same image, the alchemist appended
        {343, hero, 16, rival, 40},          // no image of its own
    };
    for (const Case& c : cases) {
        const PaletteEntry& entry = palettes.GetEntry(c.row);
        const std::vector<uint32_t> joined = Colours(entry.texture);
        ASSERT_EQ(joined.size(), c.width) << "row " << c.row;
        EXPECT_EQ(entry.colourCount, float(c.firstCount));
        EXPECT_EQ(entry.appendedCount, 16.0f);
        EXPECT_EQ(entry.texture->m_paletteEntryCount, float(c.firstCount + 16));
        for (uint32_t i = 0; i < c.firstCount; ++i) EXPECT_EQ(joined[i], c.first[i]) << "row " << c.row << " colour " << i;
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(joined[c.firstCount + i], c.second[i]) << "row " << c.row << " colour " << i;
        // The joined width is the next multiple of 8 above the sum, even when the sum is a
        // multiple itself: 12 + 16 = 28 gives 32, but 16 + 16 = 32 gives 40. The entries left over
        // are 0.
        for (uint32_t i = c.firstCount + 16; i < c.width; ++i) EXPECT_EQ(joined[i], 0u);
    }
}

TEST_F(PaletteManagerTest, SharedImagesAndLookupsByPathAndName) {
    PaletteManager& palettes = Load();
    for (auto pair : {std::make_pair(356, 358), std::make_pair(449, 584), std::make_pair(450, 454), std::make_pair(388, 594)}) {
        EXPECT_NE(palettes.GetPalette(pair.first, false), palettes.GetPalette(pair.second, false)) << "each row owns its texture";
        EXPECT_EQ(Colours(palettes.GetPalette(pair.first, false)), Colours(palettes.GetPalette(pair.second, false)))
            << "rows " << pair.first << " and " << pair.second;
    }
    // Rows 450 and 454 share this image, as 449 and 584 share the next one; the lookup by path
    // returns the lower row.
    EXPECT_EQ(palettes.GetPaletteByPath("palettes/globalPalette.png"), palettes.GetPalette(450, true));
    EXPECT_EQ(palettes.GetPaletteByPath("palettes/shadowSalesman.png"), palettes.GetPalette(449, true));
    EXPECT_EQ(palettes.GetPaletteByPath("palettes/missing.png"), nullptr);

    // A name is the path without its folder and extension, so a full path finds nothing. Where
    // rows share an image the lower one is found, as with 341 and 342, and row 343 has a name
    // although it has no image.
    const std::pair<const char*, int32_t> names[] = {
        {nullptr, -1},       {"tq_default", 0},        {"globalPalette", 450},       {"flipDoorDefault", 341},
        {"bqpal", 343},      {"figureScanIcon", 388},  {"figureScanIconGrey", 389}, {"tqSecret/tq_secret001", 167},
        {"tqMarshbrutesP2", 600}, {"palettes/tq_default.png", -1}, {"noSuchPalette", -1},
    };
    for (const auto& name : names) {
        EXPECT_EQ(palettes.FindIndexByName(name.first), name.second) << (name.first ? name.first : "null");
    }
}

TEST_F(PaletteManagerTest, MissingImagesLeaveTheirRowsEmptyAndAreReportedOnce) {
    // Row 60 is also the second part of joined row 343, so removing its image tests the join with
    // one part missing.
    std::remove(m_folder->Join(kPalettePaths[5]).c_str());
    std::remove(m_folder->Join(kPalettePaths[60]).c_str());
    qzLogCapture::Start();
    PaletteManager& palettes = Load();
    // The capture ends before any row is asked for, so the report has to come from creating the
    // manager. It is one line with the number of images and the first path.
    const std::string log = qzLogCapture::Stop();
    EXPECT_EQ(palettes.GetPalette(5, true), nullptr);
    EXPECT_NE(palettes.GetPalette(6, true), nullptr);
    EXPECT_NE(log.find("2 palette images not loaded (first \"palettes/tqRetrieval.png\")"), std::string::npos) << log;
    EXPECT_EQ(Colours(palettes.GetPalette(343, false)), [&] {
        std::vector<uint32_t> hero = Colours(palettes.GetPalette(0, false));
        // The 16 colours of row 0 alone still go up to the next multiple of 8, which gives 24
        // entries, the last 8 of them 0.
        hero.resize(24, 0);
        return hero;
    }()) << "the joined row keeps the part it has";
}

TEST_F(PaletteManagerTest, SepiaRemapsOnlyTheColoursOfThePaletteProper) {
    const uint32_t absent = fixture::Rgba(1, 2, 3);
    // The end colour at position 4 makes the count 4. Positions 0 and 5 hold colours that the
    // source palette has, so they would change if the remap did not leave out the first entry and
    // those from the count on.
    WriteRow(10, {Source(5), Source(3), absent, Source(7), fixture::kPaletteEnd, Source(9)});
    PaletteManager& palettes = Load();
    qzTexture* loaded = palettes.GetPalette(10, false);
    EXPECT_EQ(palettes.GetPalette(10, true), loaded) << "no override";
    EXPECT_FALSE(palettes.IsOverrideActive());

    palettes.SetSepiaOverride();
    ASSERT_TRUE(palettes.IsOverrideActive());
    qzTexture* remapped = palettes.GetPalette(10, true);
    ASSERT_NE(remapped, loaded);
    EXPECT_EQ(Colours(remapped), (std::vector<uint32_t>{Source(5), Sepia(3), absent, Sepia(7), fixture::kPaletteEnd, Source(9)}))
        << "colour 0, an absent colour and everything from the count on are kept";
    EXPECT_EQ(remapped->m_paletteEntryCount, 4.0f);
    EXPECT_EQ(palettes.GetPalette(10, false), loaded);

    // Suspending hides the override without clearing it: the loaded texture is handed out
    // meanwhile, and the same remapped texture returns afterwards.
    palettes.m_overrideSuspend = 1;
    EXPECT_FALSE(palettes.IsOverrideActive());
    EXPECT_EQ(palettes.GetPalette(10, true), loaded);
    palettes.m_overrideSuspend = 0;
    EXPECT_EQ(palettes.GetPalette(10, true), remapped) << "the cached copy comes back";

    // The colour is looked up in the source palette, and its position there picks the colour of
    // the given row: position 3 gives the third colour after the first. A colour that is not found
    // comes back unchanged.
    EXPECT_EQ(palettes.MapFromSourcePalette(451, Source(3)), Sepia(3));
    EXPECT_EQ(palettes.MapFromSourcePalette(451, absent), absent);
    // Row 10 was written with six colours, so position 40 has nothing to map to.
    EXPECT_EQ(palettes.MapFromSourcePalette(10, Source(40)), Source(40)) << "a position beyond the row keeps the colour";

    palettes.ClearOverride();
    EXPECT_EQ(palettes.GetPalette(10, true), loaded);
}

TEST_F(PaletteManagerTest, RemappingAPaletteWiderThan256StopsThere) {
    // The image has 300 colours and no end colour, so only the limit of 256 can shorten the
    // remapped copy. Its width and its count must both be cut.
    std::vector<uint32_t> wide(300, Source(3));
    wide[0] = 0;
    WriteRow(20, wide);
    PaletteManager& palettes = Load();
    palettes.SetSepiaOverride();
    const std::vector<uint32_t> remapped = Colours(palettes.GetPalette(20, true));
    ASSERT_EQ(remapped.size(), 256u);
    EXPECT_EQ(remapped[1], Sepia(3));
    EXPECT_EQ(remapped[255], Sepia(3));
    EXPECT_EQ(palettes.GetPalette(20, true)->m_paletteEntryCount, 256.0f);
}

TEST_F(PaletteManagerTest, JoinPalettesRoundsUpToEightAndStaysBelow128) {
    // The two seeds put the low bytes of i + seed at 1 to 60 and 100 to 158, so no colour occurs
    // in both palettes and the seam at entry 60 can be checked exactly.
    auto sixty = MakePalette(Ramp(60, 1));
    auto fiftyNine = MakePalette(Ramp(59, 100));
    // JoinPalettes returns a new texture that the caller owns, hence the unique_ptr around the
    // result.
    std::unique_ptr<qzTexture> joined(PaletteManager::JoinPalettes(sixty.get(), fiftyNine.get(), 0.0f, 0.0f));
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->GetWidth(), 120u);
    EXPECT_EQ(joined->m_paletteEntryCount, 119.0f);
    const std::vector<uint32_t> colours = Colours(joined.get());
    EXPECT_EQ(colours[59], Ramp(60, 1)[59]);
    EXPECT_EQ(colours[60], Ramp(59, 100)[0]);
    EXPECT_EQ(colours[119], 0u);

    auto fifteen = MakePalette(Ramp(15));
    auto one = MakePalette(Ramp(1));
    const struct {
        float firstCount, secondCount;
        uint32_t width;
    } sizes[] = {{0, 0, 24}, {14, 0, 16}, {40, 0, 24}};  // 16, 15 colours; a count beyond the image is cut
    // The counts given replace the full width but never exceed it: 14 + 1 = 15 gives 16, while 40
    // is cut to 15 and 15 + 1 = 16 gives 24, the same as with no count.
    for (const auto& s : sizes) {
        std::unique_ptr<qzTexture> small(PaletteManager::JoinPalettes(fifteen.get(), one.get(), s.firstCount, s.secondCount));
        EXPECT_EQ(small->GetWidth(), s.width) << s.firstCount;
    }
    auto sixtyMore = MakePalette(Ramp(60, 50));
    // 60 + 60 = 120 is already a multiple of 8, so it goes up to 128, the first width that is
    // refused. One colour less, as above, still fits.
    EXPECT_DEATH(PaletteManager::JoinPalettes(sixty.get(), sixtyMore.get(), 0.0f, 0.0f), "width < 128");
}

// The highest valid row is 600. Each EXPECT_DEATH runs its call in a child process, so the assert
// does not end the test itself.
TEST_F(PaletteManagerTest, RowNumbersOutsideTheTableAssert) {
    PaletteManager& palettes = Load();
    EXPECT_DEATH(palettes.GetPalette(601, true), "index < kPaletteCount");
    EXPECT_DEATH(palettes.GetPalette(-1, false), "index >= 0");
    EXPECT_DEATH(PaletteManager::PaletteTextureCallback(-1), "index >= 0");
}

TEST_F(PaletteManagerTest, SetFrameColourCopiesNoMoreThanTheTargetHolds) {
    // The source is 16 wide but counts only 12, and the target starts out white, so entries 12 to
    // 15 show whether more than the count is copied.
    auto source = MakePalette(Ramp(16), 12.0f);
    auto target = MakePalette(std::vector<uint32_t>(16, 0xffffffffu));
    const uint64_t stamp = target->GetId();
    PaletteManager::SetFrameColour(target.get(), source.get(), 1, 0xff0000ffu);
    std::vector<uint32_t> expected = Ramp(16);
    expected[1] = 0xff0000ffu;
    std::fill(expected.begin() + 12, expected.end(), 0xffffffffu);
    EXPECT_EQ(Colours(target.get()), expected) << "the source's 12 colours, one replaced";
    EXPECT_EQ(target->m_paletteEntryCount, 12.0f);
    // The id changes with the contents, which lets a user of the texture notice that it was
    // rewritten in place.
    EXPECT_NE(target->GetId(), stamp);
    // Byte 4 is the first byte of entry 1, the low byte 0xff of the replaced colour. Reading it
    // from the device proves that more than the copy in memory changed.
    EXPECT_EQ(qzRenderTestEnv::ReadTexture(*target)[4], 0xffu) << "uploaded";

    // Here the target is the limit: of 12 source colours only 4 fit, the count becomes 4, and
    // entry 10 cannot be replaced.
    auto narrow = MakePalette(std::vector<uint32_t>(4, 0));
    PaletteManager::SetFrameColour(narrow.get(), source.get(), 10, 0xff0000ffu);
    const std::vector<uint32_t> ramp = Ramp(16);
    EXPECT_EQ(Colours(narrow.get()), std::vector<uint32_t>(ramp.begin(), ramp.begin() + 4)) << "an entry beyond it is dropped";
    EXPECT_EQ(narrow->m_paletteEntryCount, 4.0f);
}

TEST_F(PaletteManagerTest, ColourQueriesFollowTheOverride) {
    PaletteManager& palettes = Load();
    // Colour 4 of row 0 is source colour 1 + (0 x 7 + 4 x 5) % 63 = 21 in the kit's palettes.
    EXPECT_EQ(palettes.GetColour4(0), Source(21));
    // The two large numbers below are the first two draws after this seed, so nothing else may
    // draw from the generator in between. They select colours 52 and 33 out of 64.
    g_random.Seed(1);
    EXPECT_EQ(palettes.GetRandomOverrideColour(), Source(575746804u % 64));
    palettes.SetSepiaOverride();
    EXPECT_EQ(palettes.GetRandomOverrideColour(), Sepia(519702369u % 64));
    EXPECT_EQ(palettes.GetColour4(0), Sepia(21)) << "the sepia colour at the source colour's position";
}

TEST_F(PaletteManagerTest, AnimPaletteHookDropsItsReferenceAndFindsTheSetsPalette) {
    fixture::AnbRecipe bank;
    bank.images = {fixture::SolidAnbImage(4, 4, 0xff0000ff)};
    bank.sequences = {{"idle", {{0, 0.1f, {}}}, {}}};
    // Each case has a bank file of its own, so a set kept from one case cannot serve the next.
    m_folder->Write("own.anb", fixture::WriteAnb(bank));
    m_folder->Write("stranger.anb", fixture::WriteAnb(bank));
    m_folder->Write("plain.anb", fixture::WriteAnb(bank));
    PaletteManager& palettes = Load();
    // Creating the manager installs its two static functions as the hooks of the sprite sets.
    ASSERT_EQ(qzAnbSpriteSet::s_paletteHooks.m_animPalette, &PaletteManager::AnimPaletteCallback);
    ASSERT_EQ(qzAnbSpriteSet::s_paletteHooks.m_paletteTexture, &PaletteManager::PaletteTextureCallback);
    auto stranger = MakePalette(Ramp(8));
    // The request names the palette a set is loaded with: one belongs to row 3 of the manager, the
    // other is a texture the manager does not know.
    qzAnbSpriteSet::PaletteRequest own{palettes.GetPalette(3, false), false}, foreign{stranger.get(), false};
    auto call = [](const char* path, const qzAnbSpriteSet::PaletteRequest* request, int32_t index, bool* asBase) {
        // The set is acquired for this call alone. The hook has to drop the reference it is given,
        // or the number of cached sets would grow.
        return PaletteManager::AnimPaletteCallback(qzAnbSpriteSet::Acquire(path, request), index, nullptr, asBase);
    };

    bool asBase = false;
    const uint32_t cached = qzAnbSpriteSet::GetCachedCount();
    EXPECT_EQ(call("own.anb", &own, -1, &asBase), nullptr) << "no override";
    EXPECT_EQ(qzAnbSpriteSet::GetCachedCount(), cached) << "the last reference went with the call";

    palettes.SetSepiaOverride();
    // With no bank row given, the hook finds the row that owns the set's palette, here 3, and
    // returns that row's remapped texture.
    EXPECT_EQ(call("own.anb", &own, -1, &asBase), palettes.GetPalette(3, true));
    EXPECT_TRUE(asBase);
    EXPECT_EQ(call("own.anb", &own, 12, &asBase), palettes.GetPalette(12, true)) << "a bank row comes first";

    qzLogCapture::Start();
    EXPECT_EQ(call("stranger.anb", &foreign, -1, &asBase), nullptr);
    EXPECT_NE(qzLogCapture::Stop().find("Uh oh, can't find palette for override!\n"), std::string::npos);
    EXPECT_EQ(qzAnbSpriteSet::GetCachedCount(), cached);

    // This reference is held past the call, so the set stays alive and its count can be read
    // afterwards.
    qzAnbSpriteSetRef plain = qzAnbSpriteSet::Acquire("plain.anb");
    EXPECT_EQ(PaletteManager::AnimPaletteCallback(plain, -1, nullptr, &asBase), palettes.GetPalette(451, false));
    EXPECT_TRUE(plain->HasAltImages()) << "a set without a palette is given images against the override source";
    EXPECT_EQ(plain->GetRefCount(), 1) << "only the hook's own reference was dropped";
}

TEST_F(PaletteManagerTest, ARowIsReadAtItsFirstUseOnlyAndAJoinedRowJoinsTheRowsAsLoaded) {
    std::vector<uint32_t> hero;
    // Every colour of the row is taken from the source palette, so the override is sure to find
    // it. A row with unknown colours would look the same with and without the override.
    for (uint32_t i = 0; i < 16; ++i) hero.push_back(Source(i + 1));
    WriteRow(0, hero);
    PaletteManager& palettes = Load();
    // Written after the manager was created, so the colours can only match if the image is read at
    // the first use.
    WriteRow(7, Ramp(8, 3));
    EXPECT_EQ(Colours(palettes.GetPalette(7, false)), Ramp(8, 3)) << "the image as it stands at the first use";
    WriteRow(7, Ramp(8, 5));
    EXPECT_EQ(Colours(palettes.GetPalette(7, false)), Ramp(8, 3)) << "read once";

    // Row 343 joins rows 0 and 60; first used under the sepia override, it still joins row 0's own colours.
    palettes.SetSepiaOverride();
    // Asking for row 0 first makes its remapped copy exist before row 343 is joined, which is when
    // the join could pick up the wrong texture.
    ASSERT_NE(Colours(palettes.GetPalette(0, true))[1], hero[1]) << "the override remaps row 0";
    const std::vector<uint32_t> joined = Colours(palettes.GetEntry(343).texture);
    ASSERT_GE(joined.size(), hero.size());
    for (uint32_t i = 0; i < hero.size(); ++i) EXPECT_EQ(joined[i], hero[i]) << "colour " << i;
    palettes.ClearOverride();
}
