/*
 * Checks how animation bank files are opened, searched, shared and refused. A recipe is filled in,
 * often damaged in one place, and turned into bytes by the fixture writer. The bytes then go
 * straight to Open, which reports a refusal as text, or through a temporary folder to Acquire,
 * which counts references and ends the process on a damaged file. Where a test names an error text
 * for Open it compares the whole text, so rewording a message in the bank code breaks it.
 */
#include "qzAnbBank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture/qzAnbWriter.h"
#include "fixture/qzFuzzSeeds.h"
#include "qzHashString.h"
#include "support/qzFileBuffer.h"
#include "support/qzGoldenBytes.h"
#include "support/qzTempFolder.h"

namespace {
using fixture::AnbRecipe;
using fixture::Bytes;

// Two images and three sequences, two of which share the name "run" and so the same hash. Tests
// take a fresh copy and change what they need.
AnbRecipe TwoRuns() {
    AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(4, 4, 0xff0000ff), fixture::SolidAnbImage(2, 2, 0xff00ff00)};
    recipe.sequences = {{"idle", {{0, 0.1f, {}}}, {}}, {"run", {{1, 0.1f, {}}, {0, 0.2f, {}}}, {}}, {"run", {{0, 0.5f, {}}}, {}}};
    return recipe;
}

// Opens a copy of the bytes; answers the error, empty when the bank was accepted.
std::string OpenError(const Bytes& bytes) {
    // The buffer dies when this function returns, so only text leaves it, never the header.
    qzFileBuffer file(bytes);
    const char* error = nullptr;
    qzAnbHeaderNode* header = qzAnbBank::Open(file.data, file.size, "test.anb", &error);
    // A refusal that sets no text still answers "(no text)", because an empty answer would read as
    // acceptance.
    return header ? std::string() : std::string(error ? error : "(no text)");
}
}  // namespace

TEST(qzAnbBank, DuplicateSequenceHashAnswersTheLowerIndex) {
    qzTempFolder folder;
    folder.Write("two.anb", fixture::WriteAnb(TwoRuns()));
    qzAnbBankRef bank = qzAnbBank::Acquire("two.anb");
    ASSERT_TRUE(bank);
    EXPECT_EQ(bank->GetSequenceIndex(qzHashString("run")), 1);
    EXPECT_EQ(bank->FindSequenceByName("run"), bank->GetSequence(1));
    // Sequence 1 has two frames and sequence 2 has one, so a count of 2 shows that the first "run"
    // was found.
    EXPECT_EQ(bank->FindSequence(qzHashString("run"))->m_frameCount, 2u);
    EXPECT_EQ(bank->GetSequenceIndex(qzHashString("jump")), -1);
    EXPECT_EQ(bank->FindSequenceByName("jump"), nullptr);
    EXPECT_EQ(qzAnbBank::GetFrame(bank->GetSequence(1), 1)->m_duration, 0.2f);
    // A named image is looked up by its name's hash: the number the instanced batch draws.
    EXPECT_EQ(bank->FindImageIndex("idle"), 0);
    // The numbers match the image in each sequence's first frame: "idle" starts on image 0, the
    // first "run" on image 1.
    EXPECT_EQ(bank->FindImageIndex("run"), 1);
    EXPECT_EQ(bank->FindImageIndex("jump"), -1);
}

TEST(qzAnbBank, SharedWhileReferencedAndReadAgainAfterTheLastRelease) {
    qzTempFolder folder;
    folder.Write("two.anb", fixture::WriteAnb(TwoRuns()));
    // The count is compared with its value at the start, so banks already cached by other code do
    // not matter.
    const uint32_t before = qzAnbBank::GetCachedCount();
    qzAnbBankRef first = qzAnbBank::Acquire("two.anb");
    qzAnbBankRef second = qzAnbBank::Acquire("two.anb");
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->GetRefCount(), 2);
    first.Reset();
    EXPECT_EQ(second->GetRefCount(), 1);
    second.Reset();
    EXPECT_EQ(qzAnbBank::GetCachedCount(), before) << "the last release did not free the bank";

    // The file changed on disk: a new request reads it again.
    AnbRecipe one = TwoRuns();
    // Only "idle" stays. The bank read earlier had three sequences, so a count of 1 can come only
    // from the rewritten file.
    one.sequences.resize(1);
    folder.Write("two.anb", fixture::WriteAnb(one));
    qzAnbBankRef again = qzAnbBank::Acquire("two.anb");
    EXPECT_EQ(again->GetSequenceCount(), 1u);
    EXPECT_EQ(again->GetRefCount(), 1);
}

TEST(qzAnbBank, PropertiesOfEveryLevelAreFound) {
    AnbRecipe recipe = TwoRuns();
    recipe.properties = {{"bank_flag", fixture::kAnbProperty_Bool, {1}}};
    // The rect's last three numbers are read back below as m_value 3, m_height 4 and m_angle 0.5.
    recipe.sequences[0].frames[0].properties = {{"hit", fixture::kAnbProperty_Rect, {1, 2, 3, 4, 0.5f}}};
    qzFileBuffer file(fixture::WriteAnb(recipe));
    const char* error = nullptr;
    qzAnbHeaderNode* header = qzAnbBank::Open(file.data, file.size, "test.anb", &error);
    ASSERT_NE(header, nullptr) << error;
    auto* sequence = reinterpret_cast<qzAnbSequenceNode*>(header->m_node.GetChild(0));
    const qzAnbProperty* hit = qzAnbBank::FindProperty(qzAnbBank::GetFrameProperties(qzAnbBank::GetFrame(sequence, 0)),
                                                       qzHashString("hit"));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetType(), 7u);
    EXPECT_EQ(hit->m_value, 3.0f);
    EXPECT_EQ(hit->m_height, 4.0f);
    EXPECT_EQ(hit->m_angle, 0.5f);
    // "hit" was written on frame 0 only; looking in the sequence's own list does not reach down
    // into its frames.
    EXPECT_EQ(qzAnbBank::FindProperty(qzAnbBank::GetSequenceProperties(sequence), qzHashString("hit")), nullptr);
}

TEST(qzAnbBank, DamagedBanksAreRefusedWithTheirFault) {
    // The unchanged recipe must pass first, so that each refusal below can be put down to the one
    // change made to it.
    EXPECT_EQ(OpenError(fixture::WriteAnb(TwoRuns())), "");

    AnbRecipe badImage = TwoRuns();
    // The bank has images 0 and 1, so 2 is the first index out of range.
    badImage.sequences[0].frames[0].image = 2;
    AnbRecipe zeroDuration = TwoRuns();
    zeroDuration.sequences[1].frames[1].duration = 0.0f;
    AnbRecipe shortPixels = TwoRuns();
    // Image 1 is 2 x 2, and 8 entries no longer match that size; image 0 stays whole, so the check
    // has to reach the second image.
    shortPixels.images[1].pixels.resize(8);
    AnbRecipe tooManyPieces = TwoRuns();
    tooManyPieces.images[0].pieces.resize(qzAnbBank::kMaxPieces);  // with image 1's piece, one too many
    AnbRecipe justEnough = TwoRuns();
    // 10921 pieces here and image 1's single piece make 10922, exactly the limit. The limit counts
    // the pieces of the whole bank, not of one image.
    justEnough.images[0].pieces.resize(qzAnbBank::kMaxPieces - 1);

    EXPECT_EQ(OpenError(fixture::WriteAnb(badImage)), "frame shows an image the bank lacks");
    EXPECT_EQ(OpenError(fixture::WriteAnb(zeroDuration)), "frame duration not positive");
    EXPECT_EQ(OpenError(fixture::WriteAnb(shortPixels)), "texture pixels damaged");
    EXPECT_EQ(OpenError(fixture::WriteAnb(tooManyPieces)), "10923 pieces, more than one draw can index (10922)");
    EXPECT_EQ(OpenError(fixture::WriteAnb(justEnough)), "");

    // No bank header under the root.
    Bytes noHeader = fixture::WriteAnb(TwoRuns());
    const uint32_t headerType = 13;
    // Blanks the first 32-bit word equal to the header type. If none were found the bytes would
    // stay a good bank, and the check below would fail on an empty error.
    for (size_t i = 0x18; i + 4 <= noHeader.size(); i += 4) {
        if (memcmp(&noHeader[i], &headerType, 4) == 0) {
            const uint32_t other = 0;
            memcpy(&noHeader[i], &other, 4);
            break;
        }
    }
    EXPECT_EQ(OpenError(noHeader), "no bank header under the root");
    // Cut to 40 bytes, the bank must be refused, but which check notices first is left open.
    EXPECT_NE(OpenError(Bytes(noHeader.begin(), noHeader.begin() + 40)), "");
}

// Only image 0 of a single-texture bank carries a texture: the others' 0 x 0 nodes are never read.
TEST(qzAnbBank, StringPropertiesReadBackAndMustEndInsideTheFile) {
    AnbRecipe recipe = TwoRuns();
    recipe.sequences[0].frames[0].properties = {fixture::AnbString("text_string", "story_page_1"),
                                                {"flag", fixture::kAnbProperty_Bool, {1}}};
    // Last in the file: its NUL is the file's last byte.
    recipe.properties = {fixture::AnbString("defaultPal", "pal")};
    const Bytes good = fixture::WriteAnb(recipe);
    qzFileBuffer file(good);
    const char* error = nullptr;
    qzAnbHeaderNode* header = qzAnbBank::Open(file.data, file.size, "test.anb", &error);
    ASSERT_NE(header, nullptr) << error;
    auto* sequence = reinterpret_cast<qzAnbSequenceNode*>(header->m_node.GetChild(0));
    const qzAnbPropertyList* frame = qzAnbBank::GetFrameProperties(qzAnbBank::GetFrame(sequence, 0));
    const char* text = qzAnbBank::GetPropertyString(qzAnbBank::FindProperty(frame, qzHashString("text_string")));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "story_page_1");
    // Asking for the string of a property of another type gives null, not its raw value.
    EXPECT_EQ(qzAnbBank::GetPropertyString(qzAnbBank::FindProperty(frame, qzHashString("flag"))), nullptr) << "a bool";
    // Null is accepted, so the result of a failed FindProperty can be passed straight in.
    EXPECT_EQ(qzAnbBank::GetPropertyString(nullptr), nullptr);
    // The header's children are the 3 sequences, then the 2 images, then the bank's own property
    // list at index 5.
    const auto* bankList = reinterpret_cast<const qzAnbPropertyList*>(header->m_node.GetChild(3 + 2));
    EXPECT_STREQ(qzAnbBank::GetPropertyString(qzAnbBank::FindProperty(bankList, qzHashString("defaultPal"))), "pal");

    // The next step relies on this: with the NUL replaced, "pal" becomes "pall" and runs up to the
    // end of the file.
    ASSERT_EQ(good.back(), 0);
    Bytes unterminated = good;
    unterminated.back() = 'l';
    EXPECT_EQ(OpenError(unterminated), "string property not ended inside the file");
    // The string slot emptied: the node's slot lies 8 bytes before the characters the writer placed after it.
    Bytes noText = good;
    // "pal" and its NUL take 4 bytes, so the 8-byte slot starts 12 bytes before the end of the
    // file.
    memset(&noText[good.size() - 4 - 8], 0, 8);
    EXPECT_EQ(OpenError(noText), "string property not ended inside the file");
}

TEST(qzAnbBank, OnlyTheFirstImageOfASingleTextureBankNeedsATexture) {
    struct Case {
        bool singleTexture;
        uint32_t emptyImage;
        const char* error;
    };
    // An empty error means the bank is accepted, as OpenError answers it.
    const Case cases[] = {{true, 1, ""},
                          {false, 1, "texture size out of range"},
                          {true, 0, "texture size out of range"}};
    for (const Case& c : cases) {
        AnbRecipe recipe = TwoRuns();
        recipe.singleTexture = c.singleTexture;
        fixture::AnbImage& image = recipe.images[c.emptyImage];
        image.textureWidth = image.textureHeight = 0;
        image.pixels.clear();
        EXPECT_EQ(OpenError(fixture::WriteAnb(recipe)), c.error)
            << "single " << c.singleTexture << ", empty image " << c.emptyImage;
    }
}

TEST(qzAnbBank, FuzzSeedsAreAcceptedBanks) {
    const std::vector<Bytes> seeds = fixture::FuzzSeeds("AnbBank");
    // With no seeds the loop would check nothing and the test would still pass.
    ASSERT_FALSE(seeds.empty());
    for (size_t i = 0; i < seeds.size(); ++i) EXPECT_EQ(OpenError(seeds[i]), "") << "seed " << i;
}

TEST(qzAnbBank, KitFileMatchesGoldenBytesAndLoads) {
    AnbRecipe recipe;
    recipe.images = {fixture::SolidAnbImage(2, 2, 0xff0000ff)};
    recipe.sequences = {{"idle", {{0, 0.25f, {{"active", fixture::kAnbProperty_Bool, {1}}}}}, {}}};
    recipe.properties = {{"origin", fixture::kAnbProperty_Point, {1, -2}}};
    const Bytes kit = fixture::WriteAnb(recipe);
    EXPECT_TRUE(golden::MatchesGoldenFile("golden/small.anb", kit));
    // Opens the stored file, not the bytes just written, so the reader is also held to the format
    // on disk.
    EXPECT_EQ(OpenError(golden::ReadDataFile("golden/small.anb")), "");
}

TEST(qzAnbBankDeathTest, DamagedFileStopsNamingIt) {
    qzTempFolder folder;
    AnbRecipe recipe = TwoRuns();
    recipe.images[0].pieces.resize(qzAnbBank::kMaxPieces + 1);
    folder.Write("huge.anb", fixture::WriteAnb(recipe));
    // Unlike Open, Acquire does not return on a damaged file. EXPECT_DEATH runs it in a child
    // process and matches its error output, where the file name must come before the fault.
    EXPECT_DEATH(qzAnbBank::Acquire("huge.anb"), "huge.anb.*more than one draw can index");
}
