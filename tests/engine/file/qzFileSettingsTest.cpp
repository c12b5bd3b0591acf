/*
 * Tests a settings document of name=value lines through its whole round: text is parsed into
 * ordered entries, getters look them up and convert them, setters replace or append them, and the
 * text is written back to memory or to a file. The helpers turn entries and files into strings, so
 * a failed comparison prints the whole document. Getters can change the document, since a value
 * that does not convert is replaced by the default; the tests therefore look at the stored text as
 * well as the answer. Save and Load add a QZFS entry to this picture, which serialising alone does
 * not.
 */
#include "qzFileSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fixture/qzSettingsWriter.h"
#include "support/qzGoldenBytes.h"
#include "support/qzTempFolder.h"

namespace {
using fixture::Bytes;
using fixture::SettingsEntries;

// Builds the strings from the stored lengths, so the result does not depend on terminators in the
// entries.
SettingsEntries EntriesOf(const qzFileSettings& settings) {
    SettingsEntries entries;
    settings.GetEntries().ForEach([&](qzFileSettings::Entry* entry) {
        entries.emplace_back(std::string(entry->m_pName, entry->m_nameLength),
                             std::string(entry->m_pValue, entry->m_valueLength));
    });
    return entries;
}

// The brackets make blanks and empty values visible: an entry a without a value reads "[a]=[]",
// while no entries at all read "(none)".
std::string Describe(const SettingsEntries& entries) {
    std::string text;
    for (const auto& [name, value] : entries) text += "[" + name + "]=[" + value + "] ";
    return text.empty() ? "(none)" : text;
}

void ParseText(qzFileSettings& settings, const std::string& text) {
    settings.Parse(text.data(), static_cast<uint32_t>(text.size()));
}

// Serialize hands over a buffer that the caller releases with free, so the text is copied first. A
// null buffer is taken as empty text.
std::string Serialized(const qzFileSettings& settings) {
    uint32_t length = 0;
    char* text = settings.Serialize(length);
    std::string result(text ? text : "", length);
    free(text);
    return result;
}

// A missing file gives a marker of its own, so it cannot be mistaken for an empty one.
std::string FileText(const qzTempFolder& folder, const std::string& name) {
    FILE* file = fopen(folder.Join(name).c_str(), "rb");
    if (!file) return "(missing)";
    std::string text;
    char buffer[256];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, read);
    fclose(file);
    return text;
}
}  // namespace

TEST(qzFileSettings, ParseFollowsTheDocumentGrammar) {
    struct Case {
        const char* text;
        SettingsEntries expected;
    };
    // Blanks around the equals sign are dropped, but those at the end of a value stay. An empty
    // value counts when a line end follows, as in "a=\n", and not when the document ends there. If
    // a name is cut off by a blank and no equals sign comes next, one character is lost and a new
    // name starts: "a bc=1" loses the b and gives c=1, and "a b=1" has no name left. Either \r or
    // \n ends a line, so in "a=1\r2" the 2 is a line without an equals sign and is dropped.
    const Case cases[] = {
        {"", {}},
        {"a=1", {{"a", "1"}}},
        {"a = 1", {{"a", "1"}}},
        {"a\t=\t1\n", {{"a", "1"}}},
        {"a=1 ", {{"a", "1 "}}},
        {"a=x = y", {{"a", "x = y"}}},
        {"a=1\r\nb=2\rc=3\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"a=1\n\n\nb=2", {{"a", "1"}, {"b", "2"}}},
        {"a=1\n  \tb=2", {{"a", "1"}, {"b", "2"}}},
        {"a=\nb=2", {{"a", ""}, {"b", "2"}}},
        {"a=", {}},
        {"noequals\nb=2", {{"b", "2"}}},
        {"=5\nb=2", {{"b", "2"}}},
        {"a b=1", {}},
        {"a bc=1", {{"c", "1"}}},
        {"  ab=1", {{"b", "1"}}},
        {"a=1\na=2", {{"a", "1"}, {"a", "2"}}},
        {"a=1\r2\nb=3", {{"a", "1"}, {"b", "3"}}},
        {"long_name_7=several words of value\nb=\t2", {{"long_name_7", "several words of value"}, {"b", "2"}}},
    };
    for (const Case& c : cases) {
        qzFileSettings settings;
        ParseText(settings, c.text);
        EXPECT_EQ(Describe(EntriesOf(settings)), Describe(c.expected)) << "document \"" << c.text << "\"";
    }
}

TEST(qzFileSettings, ParseReadsNoFurtherThanTheLength) {
    // The unterminated last line ends at the length, not at a terminator.
    const char text[] = {'a', '=', '1', '2', '3'};
    qzFileSettings settings;
    // The array holds five characters and no terminator; a length of 4 cuts the value after the 2.
    settings.Parse(text, 4);
    EXPECT_EQ(Describe(EntriesOf(settings)), Describe({{"a", "12"}}));
}

TEST(qzFileSettings, DuplicateNamesFindTheFirstAndSaveBoth) {
    qzFileSettings settings;
    ParseText(settings, "a=1\nb=2\na=3\n");
    // Finding b first primes the in-order shortcut, which must not answer the second a.
    ASSERT_NE(settings.Find("b"), nullptr);
    ASSERT_NE(settings.Find("a"), nullptr);
    EXPECT_STREQ(settings.Find("a")->m_pValue, "1");
    EXPECT_EQ(settings.GetUInt("b", 0), 2u);
    EXPECT_EQ(settings.GetUInt("a", 0), 1u);

    // A setter changes the entry that Find would give, so the second a keeps its 3.
    settings.SetUInt("a", 9);
    EXPECT_EQ(Serialized(settings), "a=9\nb=2\na=3\n");
}

TEST(qzFileSettings, AClearedDocumentTakesTheNextOneWhole) {
    // Enough entries to fill several of the document's blocks, and a replaced value with a block of its own.
    std::string first;
    // Value lengths run from 0 to 39. The empty ones, such as key0, are followed by a newline and
    // so still count towards the 300 entries.
    for (int i = 0; i < 300; ++i) first += "key" + std::to_string(i) + "=" + std::string(size_t(i % 40), 'v') + "\n";
    qzFileSettings settings;
    ParseText(settings, first);
    settings.SetString("key7", std::string(5000, 'w').c_str());
    ASSERT_EQ(settings.GetCount(), 300u);

    settings.Clear();
    EXPECT_EQ(settings.GetCount(), 0u);
    EXPECT_EQ(settings.Find("key7"), nullptr);
    ParseText(settings, "a=1\nkey7=2\n");
    // The new value is longer than the "1" it replaces, so it cannot simply be written over it.
    settings.SetString("a", "replaced");
    settings.SetUInt(qzFileSettings::Name("b"), 3);
    EXPECT_EQ(settings.GetUInt("key7", 0), 2u);
    EXPECT_EQ(Serialized(settings), "a=replaced\nkey7=2\nb=3\n");
    // Filled with question marks so that a text shorter than GetTextLength would show. The length
    // counts no terminator, or the comparison with the serialised text would fail.
    std::string written(settings.GetTextLength(), '?');
    settings.WriteText(&written[0]);
    EXPECT_EQ(written, Serialized(settings));
}

TEST(qzFileSettings, InOrderReadsFollowTheDocument) {
    qzFileSettings settings;
    ParseText(settings, "x=1\ny=2\nz=3\n");
    EXPECT_EQ(settings.GetUInt("x", 0), 1u);
    EXPECT_EQ(settings.GetUInt("y", 0), 2u);
    EXPECT_EQ(settings.GetUInt("z", 0), 3u);
    // Going back to x breaks the document's order, so the lookup has to search again instead of
    // answering from the entry after z.
    EXPECT_EQ(settings.GetUInt("x", 0), 1u);
    EXPECT_EQ(settings.Find("w"), nullptr);
}

TEST(qzFileSettings, ReplaceOnParseKeepsOneEntryPerName) {
    qzFileSettings settings;
    settings.SetReplaceOnParse(true);
    ParseText(settings, "a=1\nb=2\na=3\n");
    // The later value lands in the first a's place, ahead of b, and does not move to the end.
    EXPECT_EQ(Describe(EntriesOf(settings)), Describe({{"a", "3"}, {"b", "2"}}));
}

TEST(qzFileSettings, GettersConvertOrRepairWithTheDefault) {
    struct Case {
        const char* value;
        const char* getter;
        std::string answer;
        const char* storedAfter;
    };
    // An X starts the bits of a decimal number in hex: X3F000000 is 0.5f, and the default 4 is
    // stored as X40800000. Unsigned getters accept leading blanks, signs and trailing text; -1
    // wraps to 4294967295, and 99999999999 keeps its low 32 bits, 99999999999 - 23 * 2^32 =
    // 1215752191. The 64-bit getter stops at its largest value instead. GetInt is stricter: the
    // blank in "1 " or a number above 2147483647 makes it store the default.
    const Case cases[] = {
        {"X3F000000", "float", "0.5", "X3F000000"},
        {"0.5", "float", "0.5", "0.5"},
        {"half", "float", "4", "X40800000"},
        {"1 ", "uint", "1", "1 "},
        {"1 ", "int", "4", "4"},
        {"-12", "int", "-12", "-12"},
        {"3000000000", "int", "4", "4"},
        {"", "int", "4", "4"},
        {"x", "uint", "4", "4"},
        {" 7", "uint", "7", " 7"},
        {"+7", "uint", "7", "+7"},
        {"7x", "uint", "7", "7x"},
        {"-1", "uint", "4294967295", "-1"},
        {"99999999999", "uint", "1215752191", "99999999999"},
        {"-", "uint", "4", "4"},
        {" ", "uint", "4", "4"},
        {"-1", "uint64", "18446744073709551615", "-1"},
        {"18446744073709551616", "uint64", "18446744073709551615", "18446744073709551616"},
        {"18446744073709551615", "uint64", "18446744073709551615", "18446744073709551615"},
        {"y", "uint64", "4", "4"},
        {"X3FF8000000000000", "double", "1.5", "X3FF8000000000000"},
        {"2.5", "double", "2.5", "2.5"},
        {"two", "double", "4", "X4010000000000000"},
    };
    for (const Case& c : cases) {
        qzFileSettings settings;
        settings.SetString("key", c.value);
        std::string answer;
        const std::string getter = c.getter;
        if (getter == "float") answer = std::to_string(settings.GetFloat("key", 4.0f));
        if (getter == "double") answer = std::to_string(settings.GetDouble("key", 4.0));
        if (getter == "uint") answer = std::to_string(settings.GetUInt("key", 4));
        if (getter == "int") answer = std::to_string(settings.GetInt("key", 4));
        if (getter == "uint64") answer = std::to_string(settings.GetUInt64("key", 4));
        const bool decimal = getter == "float" || getter == "double";
        // Decimal answers go through to_string on both sides, so "4" in the table and 4.000000
        // from the getter compare equal.
        EXPECT_EQ(answer, decimal ? std::to_string(std::stod(c.answer)) : c.answer)
            << c.getter << " of \"" << c.value << "\"";
        EXPECT_STREQ(settings.Find("key")->m_pValue, c.storedAfter) << c.getter << " of \"" << c.value << "\"";
    }
}

// A missing name gives the default without storing it, unlike a value that is there but does not
// convert.
TEST(qzFileSettings, GettersOfAMissingKeyAddNothing) {
    qzFileSettings settings;
    EXPECT_EQ(settings.GetUInt("a", 7), 7u);
    EXPECT_EQ(settings.GetFloat("b", 1.5f), 1.5f);
    uint32_t out[2] = {5, 6};
    EXPECT_EQ(settings.GetUIntArray("c", out, 2), 0u);
    EXPECT_EQ(out[1], 6u);
    EXPECT_EQ(settings.GetCount(), 0u);
}

TEST(qzFileSettings, SettersWriteTheirTextForms) {
    qzFileSettings settings;
    settings.SetFloat("f", 1.0f);
    settings.SetDouble("d", -2.0);
    settings.SetInt("i", -3);
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would start
    // from a wider type.
    settings.SetInt("imin", -2147483647 - 1);
    settings.SetUInt("zero", 0);
    settings.SetUInt64("u", 1ull << 40);
    const uint32_t uints[] = {1, 22, 333};
    settings.SetUIntArray("ua", uints, 3);
    const float floats[] = {1.0f, 0.0f};
    settings.SetFloatArray("fa", floats, 2);
    // Decimal numbers are written as their bits, where the leading C of the double holds the sign
    // of -2. Whole numbers are written in decimal, and array elements are joined by one blank.
    EXPECT_EQ(Serialized(settings),
              "f=X3F800000\nd=XC000000000000000\ni=-3\nimin=-2147483648\nzero=0\nu=1099511627776\nua=1 22 333\n"
              "fa=X3F800000 X00000000\n");
}

TEST(qzFileSettings, ArrayGettersFillAtMostCountElements) {
    qzFileSettings settings;
    settings.SetString("a", "1 2 3");
    uint32_t two[2] = {0, 0};
    EXPECT_EQ(settings.GetUIntArray("a", two, 2), 2u);
    EXPECT_EQ(two[0], 1u);
    EXPECT_EQ(two[1], 2u);

    uint32_t five[5] = {9, 9, 9, 9, 9};
    // All three elements are filled, yet the answer is 2: it matches the blanks between elements
    // and not their number. With room for two, the call above also gives 2, because it stops
    // before the third.
    EXPECT_EQ(settings.GetUIntArray("a", five, 5), 2u);
    const uint32_t expected[5] = {1, 2, 3, 9, 9};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(five[i], expected[i]) << "element " << i;

    settings.SetString("f", "X3F800000 bad 0.25");
    float floats[3] = {7.0f, 7.0f, 7.0f};
    // Three tokens have two blanks between them, so the answer is 2. The bad token still uses up
    // its position, and 0.25 lands in the third element.
    EXPECT_EQ(settings.GetFloatArray("f", floats, 3), 2u);
    EXPECT_EQ(floats[0], 1.0f);
    EXPECT_EQ(floats[1], 7.0f) << "a token that does not convert keeps its element";
    EXPECT_EQ(floats[2], 0.25f);
}

TEST(qzFileSettings, LongArraysSurviveTheText) {
    float values[500];
    // Fractions such as 1/3 have no exact decimal form, so only a text that keeps the bits can
    // pass the memcmp.
    for (int i = 0; i < 500; ++i) values[i] = 1.0f / float(i + 1);
    qzFileSettings settings;
    settings.SetFloatArray("long", values, 500);
    float read[500] = {};
    // 500 elements have 499 blanks between them. The comparison of the whole array shows that the
    // last element was read too.
    EXPECT_EQ(settings.GetFloatArray("long", read, 500), 499u);
    EXPECT_EQ(memcmp(read, values, sizeof(values)), 0);
}

TEST(qzFileSettingsDeathTest, ArrayGetterWithoutRoomDies) {
    qzFileSettings settings;
    settings.SetString("a", "1");
    uint32_t out[1];
    // The key exists, so the count of 0 is the only thing wrong with the call.
    EXPECT_DEATH(settings.GetUIntArray("a", out, 0), "defaultSize");
}

TEST(qzFileSettings, LoadReportsEachOutcome) {
    qzTempFolder folder;
    folder.Write("empty.bin", {});
    folder.Write("good.bin", fixture::WriteSettings({{"a", "1"}, {"b", "2"}}));

    qzFileSettings settings;
    // This entry shows that a Load that opens nothing still clears the document.
    settings.SetString("stale", "1");
    EXPECT_EQ(settings.Load("missing.bin", kFileMode_DataRead), qzFileSettings::kLoad_NotOpened);
    EXPECT_EQ(settings.GetCount(), 0u);
    EXPECT_FALSE(settings.IsLoaded());

    EXPECT_EQ(settings.Load("good.bin", kFileMode_DataRead), qzFileSettings::kLoad_Ok);
    EXPECT_TRUE(settings.IsLoaded());
    // The QZFS line written by the fixture comes back as an ordinary entry, so two settings load
    // as three entries.
    EXPECT_EQ(Describe(EntriesOf(settings)), Describe({{"QZFS", "1"}, {"a", "1"}, {"b", "2"}}));

    EXPECT_EQ(settings.Load("empty.bin", kFileMode_DataRead), qzFileSettings::kLoad_Empty);
    EXPECT_EQ(settings.GetCount(), 0u);
    EXPECT_FALSE(settings.IsLoaded());
}

TEST(qzFileSettings, SaveWritesTheMagicFirstAndReportsEachOutcome) {
    qzTempFolder folder;
    qzFileSettings settings;
    EXPECT_EQ(settings.Save("empty.bin", kFileMode_DataWrite, false), qzFileSettings::kSave_Ok);
    EXPECT_EQ(FileText(folder, "empty.bin"), "QZFS=1\n");

    qzFileSettings magicLater;
    magicLater.SetString("a", "1");
    // Save sets the value to 1 but leaves the entry where it is, so QZFS comes first only when the
    // document did not have it yet.
    magicLater.SetString("QZFS", "7");
    EXPECT_EQ(magicLater.Save("later.bin", kFileMode_DataWrite, false), qzFileSettings::kSave_Ok);
    EXPECT_EQ(FileText(folder, "later.bin"), "a=1\nQZFS=1\n");

    // A data write does not create missing folders, so the file cannot be opened.
    EXPECT_EQ(settings.Save("no/such/folder/x.bin", kFileMode_DataWrite, false), qzFileSettings::kSave_NotOpened);

    // Larger than the stream's buffer, so the write itself meets the full device.
    settings.SetString("big", std::string(100000, 'v').c_str());
    // On Linux /dev/full can be opened but refuses writes for lack of space, which separates a
    // write error from a failed open.
    EXPECT_EQ(settings.Save("/dev/full", kFileMode_DataWrite, false), qzFileSettings::kSave_WriteError);
}

TEST(qzFileSettings, SaveAndLoadKeepValuesBitForBit) {
    qzTempFolder folder;
    qzFileSettings out;
    // Negative zero compares equal to zero, so only the memcmp below can tell whether its sign
    // survived.
    const float floats[] = {0.1f, -0.0f, 3.4e38f};
    out.SetFloatArray("floats", floats, 3);
    out.SetDouble("pi", 3.141592653589793);
    out.SetInt("neg", -7);
    out.SetString("text", "with blanks  inside ");
    ASSERT_EQ(out.Save("round.bin", kFileMode_DataWrite, false), qzFileSettings::kSave_Ok);

    qzFileSettings in;
    ASSERT_EQ(in.Load("round.bin", kFileMode_DataRead), qzFileSettings::kLoad_Ok);
    float read[3] = {};
    EXPECT_EQ(in.GetFloatArray("floats", read, 3), 2u);
    EXPECT_EQ(memcmp(read, floats, sizeof(floats)), 0);
    EXPECT_EQ(in.GetDouble("pi", 0.0), 3.141592653589793);
    EXPECT_EQ(in.GetInt("neg", 0), -7);
    EXPECT_STREQ(in.Find("text")->m_pValue, "with blanks  inside ");
    // The loaded document has the QZFS entry from the file. The two texts can match only because
    // Save put that entry into out as well.
    EXPECT_EQ(Serialized(in), Serialized(out));
}

TEST(qzFileSettings, KitDocumentMatchesGoldenAndTheEngineWritesTheSameBytes) {
    const fixture::SettingsEntries recipe = fixture::GoldenRenderSettings();
    const Bytes kit = fixture::WriteSettings(recipe);
    EXPECT_TRUE(golden::MatchesGoldenFile("golden/render.bin", kit));

    qzFileSettings settings;
    // Serialising adds no QZFS line, while the fixture's writer does, so it is set by hand and
    // first to get the same bytes.
    settings.SetString("QZFS", "1");
    for (const auto& [name, value] : recipe) settings.SetString(name.c_str(), value.c_str());
    const std::string engine = Serialized(settings);
    EXPECT_TRUE(golden::SameBytes(kit, Bytes(engine.begin(), engine.end())));

    // Parses the stored file and not the bytes built above, so the reading side is checked against
    // the golden data itself.
    const Bytes file = golden::ReadDataFile("golden/render.bin");
    qzFileSettings parsed;
    parsed.Parse(reinterpret_cast<const char*>(file.data()), static_cast<uint32_t>(file.size()));
    EXPECT_EQ(parsed.GetInt("posX", 0), -40);
    EXPECT_EQ(parsed.GetFloat("gamma", 0.0f), 0.5f);
    EXPECT_EQ(parsed.GetFloat("screenSizeMultiplier", 0.0f), 1.0f);
}
