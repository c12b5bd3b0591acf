// The save documents, their checks and upgrades, and the slot queries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixture/qzInputWriter.h"
#include "fixture/qzSaveWriter.h"
#include "game/Game.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "tables/Installation.h"
#include "qzController.h"
#include "qzFileSettings.h"
#include "qzInput.h"
#include "qzPlatform.h"
#include "support/qzGoldenBytes.h"
#include "support/qzTempFolder.h"

namespace {
// Adds the magic entry to the document before writing it out, so the caller's document is changed.
// The text that comes back belongs to the caller and is released with free, which is why it is
// copied into the vector first.
fixture::Bytes Serialize(qzFileSettings& document) {
    document.SetString(qzFileSettings::kMagicName, qzFileSettings::kMagicValue, -1, -1, true);
    uint32_t length = 0;
    char* text = document.Serialize(length);
    fixture::Bytes bytes(text, text + length);
    free(text);
    return bytes;
}

void Parse(qzFileSettings& document, const fixture::Bytes& bytes) {
    document.Parse(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

// Distinct values in every kind of field, in the global block and in the first and last slots.
std::unique_ptr<SaveFileData> GoldenSave() {
    // The values are picked to show a lost bit or a wrong type: 1ull << 40 doesn't fit in 32 bits,
    // 0x8000000000000001 has both the top and the bottom bit set, and -2.5 carries a sign. They
    // are also baked into golden/saveData.bin, so changing one here means a new golden file.
    auto data = std::make_unique<SaveFileData>();
    SaveGlobalBlock& block = data->global;
    block.uAchievementUnlocked[0] = 1;
    block.uAchievementUnlocked[124] = 1;
    block.fVolumeSfx = 0.25f;
    block.fVolumeMusic = 1.0f;
    block.sLanguage = 7;
    block.fTotalPlayTime = 12345.5;
    block.uChallengeKQFlags2 = 0x8000000000000001ull;
    SaveSlotRecord& first = data->slots[0];
    first.fPlayTime = 61.25;
    strcpy(first.m_rPlayerName, "SHOVEL");
    first.uPlayerMoney = 9999;
    first.rTreasureFlags[3] = 0xffffffffu;
    first.rEncounterPosY[8] = -2.5f;
    first.uDeathScreenCount = 1ull << 40;
    SaveSlotRecord& last = data->slots[kSaveSlot_Count - 1];
    last.uPlayerType = 2;
    strcpy(last.m_rPlayerName, "REAPER");
    last.rSubWeaponUpgradeLevel[24] = 3;
    return data;
}

SaveInputBlock GoldenInput() {
    SaveInputBlock input;
    input.bValid = 1;
    input.bValidKeyboard = 1;
    // Codes rise with the action index, so two swapped actions would show. The 70 keeps an
    // action's keyboard code different from its gamepad code, and the alternates stay unbound so
    // that a test can set one of its own.
    for (uint32_t i = 0; i < kInputActionCount; ++i) {
        input.uInputGamepad[i] = i;
        input.uInputGamepadAlt[i] = kPadCodeUnbound;
        input.uInputKeyboard[i] = 70 + i;
        input.uInputKeyboardAlt[i] = kKeyCodeUnbound;
    }
    return input;
}

// Puts the shared state that these tests change back to a known point. The edition is set both
// before and after a test, because the validation and reset code reads it and a test may leave
// another one behind.
struct SaveDataTest : ::testing::Test {
    SaveDataTest() { Game::SetEdition(kEdition_All); }
    ~SaveDataTest() override {
        Game::SetEdition(kEdition_All);
        Installation::SetCrownedStory(false);
        // Bindings applied later (a menu, a new controller) read this block: a test's bindings must not outlive it.
        SaveData::GetInputBlock() = m_savedInput;
        // An input rewrite requested here fails without a save folder: its outcome must not reach the next game.
        if (SaveManager::Exists()) SaveManager::Get()->ForgetResults();
    }

    // Copied while the fixture is being built, before the test body can touch the shared input
    // block; the destructor writes it back.
    const SaveInputBlock m_savedInput = SaveData::GetInputBlock();
};
}  // namespace

TEST_F(SaveDataTest, SaveDocumentMatchesItsGoldenFileAndReadsBack) {
    const auto data = GoldenSave();
    qzFileSettings document;
    SaveData::WriteSave(*data, document);
    const fixture::Bytes bytes = Serialize(document);
    EXPECT_TRUE(golden::MatchesGoldenFile("golden/saveData.bin", bytes));

    qzFileSettings reread;
    // Reads the stored golden file and not the bytes just produced, so this half shows that a save
    // already on disk can still be loaded.
    Parse(reread, golden::ReadDataFile("golden/saveData.bin"));
    auto loaded = std::make_unique<SaveFileData>();
    SaveData::ReadSave(reread, *loaded);
    EXPECT_STREQ(loaded->slots[0].m_rPlayerName, "SHOVEL");
    EXPECT_EQ(loaded->slots[0].uDeathScreenCount, 1ull << 40);
    EXPECT_EQ(loaded->slots[0].rEncounterPosY[8], -2.5f);
    EXPECT_EQ(loaded->slots[kSaveSlot_Count - 1].rSubWeaponUpgradeLevel[24], 3u);
    EXPECT_EQ(loaded->global.uChallengeKQFlags2, 0x8000000000000001ull);
    EXPECT_EQ(loaded->global.fTotalPlayTime, 12345.5);
    EXPECT_EQ(loaded->global.sLanguage, 7);
    qzFileSettings rewritten;
    SaveData::WriteSave(*loaded, rewritten);
    // Writing the loaded save again has to give the same bytes, which also covers the fields of
    // GoldenSave that have no check of their own above.
    EXPECT_TRUE(golden::SameBytes(bytes, Serialize(rewritten)));
}

TEST_F(SaveDataTest, InputDocumentMatchesItsGoldenFileAndReadsBack) {
    qzFileSettings document;
    SaveData::WriteInput(document, GoldenInput());
    const fixture::Bytes bytes = Serialize(document);
    EXPECT_TRUE(golden::MatchesGoldenFile("golden/input.bin", bytes));

    qzFileSettings reread;
    Parse(reread, golden::ReadDataFile("golden/input.bin"));
    SaveInputBlock loaded;
    SaveData::ReadInput(loaded, reread);
    const SaveInputBlock expected = GoldenInput();
    // Compares the whole block byte by byte, so a field added to SaveInputBlock is covered without
    // a new line here.
    EXPECT_EQ(memcmp(&loaded, &expected, sizeof(loaded)), 0);
}

TEST_F(SaveDataTest, MissingKeysKeepTheirValuesAndLongNamesAreCut) {
    qzFileSettings document;
    // Key suffixes count from 1 while the array counts from 0, so _2 is slots[1]. The suffix 21
    // belongs to no slot, and its entry must be passed over without harm.
    Parse(document, fixture::WriteSettings({{"uPlayerMoney_2", "77"},
                                            {"m_rPlayerName_2", std::string(40, 'N')},
                                            {"uPlayerMoney_21", "5"}}));
    auto data = std::make_unique<SaveFileData>();
    // Set before the read to something other than the default, so that a key missing from the file
    // can be told from a field that was reset.
    data->slots[1].uPlayerHealthUpgrade = 4;
    SaveData::ReadSave(document, *data);
    EXPECT_EQ(data->slots[1].uPlayerMoney, 77u);
    EXPECT_EQ(data->slots[1].uPlayerHealthUpgrade, 4u) << "absent from the file";
    EXPECT_EQ(std::string(data->slots[1].m_rPlayerName), std::string(27, 'N')) << "27 characters and the terminator";
    EXPECT_EQ(data->global.uSaveID, kSaveID);
}

TEST_F(SaveDataTest, ReadingAWholeSaveMatchesReadingItsParts) {
    // The first entry of a name answers, a value that does not convert leaves the field and is written back with
    // it, an array token that does not convert leaves its element, and keys of no field are left alone.
    const fixture::Bytes bytes = fixture::WriteSettings({{"uPlayerMoney_20", "5"},
                                                         {"uPlayerMoney_20", "6"},
                                                         {"fVolumeSfx", "loud"},
                                                         {"uSaveVersion", "5"},
                                                         {"rStats_1", "1 2 x 4"},
                                                         {"m_rPlayerName_3", "ANNA"},
                                                         {"uDeathCount_2", "77"},
                                                         {"uNoSuchField", "1"},
                                                         {"sLanguage", "-7"},
                                                         {"uPlayerType_21", "2"}});
    // Reading can change a document, since a value that doesn't convert is replaced in it. Each
    // way of reading therefore gets its own copy, and the two documents are compared afterwards as
    // well as the two results.
    qzFileSettings whole, parts;
    Parse(whole, bytes);
    Parse(parts, bytes);
    auto read = std::make_unique<SaveFileData>();
    SaveData::ReadSave(whole, *read);
    auto byParts = std::make_unique<SaveFileData>();
    SaveData::ReadGlobal(byParts->global, parts);
    // ReadSlot takes the slot number used in the keys, which is one more than the array index.
    for (uint32_t slot = 0; slot < kSaveSlot_Count; ++slot) SaveData::ReadSlot(byParts->slots[slot], parts, slot + 1);
    EXPECT_EQ(memcmp(read.get(), byParts.get(), sizeof(SaveFileData)), 0);
    EXPECT_TRUE(golden::SameBytes(Serialize(whole), Serialize(parts)));

    EXPECT_EQ(read->slots[19].uPlayerMoney, 5u);
    EXPECT_EQ(read->global.fVolumeSfx, 0.5f);
    // The text "loud" gave way to the value the field kept: 3F000000 is the bit pattern of the
    // float 0.5 in hexadecimal.
    EXPECT_EQ(whole.Find("fVolumeSfx")->m_pValue, std::string("X3F000000"));
    EXPECT_EQ(read->global.uSaveVersion, 5u);
    // The tokens 1 2 x 4 fill elements by position. The x leaves element 2 at its 0 but still uses
    // up its place, so the 4 lands in element 3, and element 4 has no token at all.
    const uint32_t stats[] = {1, 2, 0, 4, 0};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(read->slots[0].rStats[i], stats[i]) << "element " << i;
    EXPECT_STREQ(read->slots[2].m_rPlayerName, "ANNA");
    EXPECT_EQ(read->slots[1].uDeathCount, 77u);
    EXPECT_EQ(read->global.sLanguage, -7);
    EXPECT_EQ(read->slots[19].uPlayerType, 0u);
}

TEST_F(SaveDataTest, LoadedFilesAreCheckedUpgradedAndClamped) {
    // A language that isn't offered is turned into -1 on validation, so 3 has to be offered for
    // the check on sLanguage below to hold.
    qzPlatform::Get().SetLanguageOffered(3, true);
    qzFileSettings document;
    fixture::SettingsEntries entries = fixture::SampleSaveEntries(5);
    for (auto& entry : entries) {
        // The entry is changed in place because the first entry of a name is the one that answers;
        // a second fVolumeSfx added at the end would be ignored.
        if (entry.first == "fVolumeSfx") entry.second = fixture::SettingsFloat(1.5f);
    }
    entries.push_back({"uScreenEffectType", "4"});
    Parse(document, fixture::WriteSettings(entries));
    auto data = std::make_unique<SaveFileData>();
    SaveData::ReadSave(document, *data);
    SaveInputBlock input;
    // The result tells whether the input file should be written again, not whether the save was
    // good. The save is upgraded here, yet the answer is false because the input block is a fresh
    // one.
    EXPECT_FALSE(SaveData::ValidateLoaded(true, *data, true, input));

    const SaveGlobalBlock& block = data->global;
    EXPECT_EQ(block.uSaveVersion, kSaveVersion) << "relabelled";
    EXPECT_EQ(block.uRelicInputType, 1u | 2u | 4u) << "version 5: bit 1 follows bit 0, bit 2 always";
    // Works out to 0x183: bits 0, 1, 7 and 8 are set and bit 2 is clear after the upgrade.
    EXPECT_EQ(block.uMessagePromptsViewed, (7u | 0x80u | 0x100u) & ~4u);
    EXPECT_EQ(block.fVolumeSfx, 1.0f);
    EXPECT_EQ(block.fVolumeMusic, 0.75f);
    EXPECT_EQ(block.sLanguage, 3);
    EXPECT_EQ(block.uScreenEffectType, 0u);
    EXPECT_EQ(block.uCampaignsCleared, 3u) << "bits follow the campaign victories";
    EXPECT_EQ(data->slots[0].uPlayerMoney, 4321u) << "playable slots stay";
    EXPECT_STREQ(data->slots[2].m_rPlayerName, "ALCHEMIST");
}

TEST_F(SaveDataTest, OptionClamps) {
    // Volumes are held between 0 and 1, and a NaN takes the default 0.5 instead of one of the
    // bounds. A language out of range, such as 12 or -5, becomes -1, and so does 4, which is
    // within range but not offered.
    struct Case {
        float volume;
        int32_t language;
        float expectedVolume;
        int32_t expectedLanguage;
    };
    qzPlatform::Get().SetLanguageOffered(4, false);
    const Case cases[] = {{1.5f, 12, 1.0f, -1}, {-0.5f, -5, 0.0f, -1}, {0.3f, 2, 0.3f, 2}, {0.3f, 4, 0.3f, -1},
                          {std::numeric_limits<float>::quiet_NaN(), 9, 0.5f, -1}};
    for (const Case& c : cases) {
        auto data = std::make_unique<SaveFileData>();
        data->global.fVolumeMusic = c.volume;
        data->global.sLanguage = c.language;
        // Achievement 45 stands for a campaign victory here: clamping also derives
        // uCampaignsCleared from the achievements, and this one gives bit 1, the value 2.
        data->global.uAchievementUnlocked[45] = 1;
        SaveData::ClampOptions(*data);
        EXPECT_EQ(data->global.fVolumeMusic, c.expectedVolume) << c.volume;
        EXPECT_EQ(data->global.sLanguage, c.expectedLanguage) << c.language;
        EXPECT_EQ(data->global.uCampaignsCleared, 2u);
    }
}

TEST_F(SaveDataTest, ForeignOrUnreadableFilesFallBackToDefaults) {
    auto data = std::make_unique<SaveFileData>();
    // A wrong save id condemns the whole save, not just the id: the volume and the money in slot 4
    // go back to their defaults too.
    data->global.uSaveID = 5;
    data->global.fVolumeMusic = 0.1f;
    data->slots[4].uPlayerMoney = 3;
    SaveInputBlock input;
    input.bValid = 1;
    input.uInputID = 7;
    SaveData::ValidateLoaded(true, *data, true, input);
    EXPECT_EQ(data->global.uSaveID, kSaveID);
    EXPECT_EQ(data->global.fVolumeMusic, 0.5f);
    EXPECT_EQ(data->slots[4].uPlayerMoney, 0u);
    EXPECT_EQ(input.bValid, 0u) << "a foreign input file's bindings are not used";

    // The new block has its proper id and claims to be valid, so it is the false passed for the
    // input file that makes ValidateLoaded clear bValid.
    input = SaveInputBlock();
    input.bValid = 1;
    SaveData::ValidateLoaded(false, *data, false, input);
    EXPECT_EQ(input.bValid, 0u);
}

TEST_F(SaveDataTest, InputUpgradeFromVersionOneClearsTheShoulderAlternatesAndRangeChecksCodes) {
    qzFileSettings document;
    Parse(document, fixture::WriteSettings(fixture::SampleInputEntries(1)));
    SaveInputBlock input;
    SaveData::ReadInput(input, document);
    // These codes are put in after the read, so they reach validation as they would from a damaged
    // file. Both lie past the known codes and become unbound, while the primary binding of buttonL
    // is in range and stays at 9.
    input.uInputGamepad[kInputAction_Start] = 900;
    input.uInputKeyboard[kInputAction_Start] = 4000000000u;
    auto data = std::make_unique<SaveFileData>();
    EXPECT_TRUE(SaveData::ValidateLoaded(true, *data, true, input)) << "the upgraded file wants rewriting";
    EXPECT_EQ(input.uVersion, kInputVersion);
    EXPECT_TRUE(SaveData::IsInputUpgradePending()) << "the shoulder defaults are read on the main thread";
    EXPECT_EQ(input.uInputGamepadAlt[kInputAction_ButtonA], kPadCodeUnbound) << "26 to 31 are gone";
    EXPECT_EQ(input.uInputGamepadAlt[kInputAction_ButtonB], kPadCodeUnbound);
    EXPECT_EQ(input.uInputGamepadAlt[kInputAction_ButtonL], kPadCodeUnbound);
    EXPECT_EQ(input.uInputKeyboardAlt[kInputAction_ButtonR], kKeyCodeUnbound);
    EXPECT_EQ(input.uInputGamepad[kInputAction_ButtonL], 9u) << "primary bindings stay";
    EXPECT_EQ(input.uInputGamepad[kInputAction_Start], kPadCodeUnbound);
    EXPECT_EQ(input.uInputKeyboard[kInputAction_Start], kKeyCodeUnbound);

    // When the bindings are applied, the primary shoulder bindings become the first ones of player 0's
    // controller: pad 13 and key 49 for buttonL, pad 10 and key 46 for buttonR in this map.
    qzTempFolder folder;
    // The map is in place before the controllers are created, because the expected shoulder
    // bindings come from it.
    folder.Write("controls_default.imb",
                 fixture::WriteInputMap({{"buttonL", {{{fixture::kPad, 13}}, {{fixture::kKey, 49}}}},
                                         {"buttonR", {{{fixture::kPad, 10}}, {{fixture::kKey, 46}}}}}));
    qzInput controllers;
    SaveInputBlock& applied = SaveData::GetInputBlock();
    // ApplyInputBindings works on the shared block, so the upgraded one is copied there. The local
    // input keeps the values from before and serves below to show that buttonA did not change.
    applied = input;
    SaveData::ApplyInputBindings();
    EXPECT_FALSE(SaveData::IsInputUpgradePending());
    EXPECT_EQ(applied.uInputGamepad[kInputAction_ButtonL], 13u);
    EXPECT_EQ(applied.uInputKeyboard[kInputAction_ButtonL], 49u);
    EXPECT_EQ(applied.uInputGamepad[kInputAction_ButtonR], 10u);
    EXPECT_EQ(applied.uInputKeyboard[kInputAction_ButtonR], 46u);
    EXPECT_EQ(applied.uInputGamepad[kInputAction_ButtonA], input.uInputGamepad[kInputAction_ButtonA]) << "others stay";
    EXPECT_EQ(applied.uInputGamepadAlt[kInputAction_ButtonL], kPadCodeUnbound);
    SaveManager::Get()->m_indicatorTimer = 0.0f;
}

// The edition decides which heroes a slot may hold; validation always ends and never wipes the slot again. The
// crowned hero's slot holds where his campaign is played: his own edition, or every campaign's with his pack.
TEST_F(SaveDataTest, SlotValidationByEdition) {
    // The money in the slot is the witness for a reset: it drops to 0 when the slot is wiped and
    // stays at 50 when it isn't. The type after the check can change without a wipe, as with type
    // 4 under kEdition_All, which becomes 0 while the money stays. Type 7 in the alchemist's
    // edition goes through both steps: first it becomes 0, then that hero isn't allowed there, so
    // the slot is wiped and given type 1.
    struct Case {
        int32_t edition;
        bool crownedStory;
        uint32_t type;
        bool reset;
        uint32_t typeAfter;
    };
    const Case cases[] = {
        {kEdition_All, false, 0, false, 0},      {kEdition_All, false, 3, true, 0},
        {kEdition_All, true, 3, false, 3},       {kEdition_Alchemist, false, 0, true, 1},
        {kEdition_Alchemist, false, 1, false, 1}, {kEdition_Reaper, false, 1, true, 2},
        {kEdition_First, false, 3, true, 0},     {kEdition_First, true, 3, true, 0},
        {kEdition_Battle, false, 0, false, 0},   {kEdition_Crowned, true, 0, true, 3},
        {kEdition_Crowned, true, 3, false, 3},   {kEdition_Crowned, true, 2, true, 3},
        // A type past the hero tables takes hero 0 (logged), then the edition's check.
        {kEdition_All, false, 4, false, 0},      {kEdition_All, false, 0xFFFFFFFFu, false, 0},
        {kEdition_Alchemist, false, 7, true, 1},
    };
    for (const Case& c : cases) {
        Game::SetEdition(c.edition);
        Installation::SetCrownedStory(c.crownedStory);
        SaveSlotRecord record;
        record.uPlayerType = c.type;
        record.uPlayerMoney = 50;
        SaveData::ValidateSlot(record);
        const std::string label = "edition " + std::to_string(c.edition) + (c.crownedStory ? " with" : " without") +
                                  " the crowned story, type " + std::to_string(c.type);
        EXPECT_EQ(record.uPlayerMoney, c.reset ? 0u : 50u) << label;
        EXPECT_EQ(record.uPlayerType, c.typeAfter) << label;
        record.uPlayerMoney = 60;
        // A wiped slot must come out with a hero the edition accepts, or each load would wipe it
        // again. New money is put in first, because a slot that was just reset already holds 0 and
        // a second wipe wouldn't show.
        SaveData::ValidateSlot(record);
        EXPECT_EQ(record.uPlayerMoney, 60u) << "a checked slot passes the next check: " << label;
    }
}

// At start-up the story packs in the data decide the edition and the crowned hero's presence; a loaded save's
// crowned-hero file then survives the load with his pack in the data and is reset without it.
TEST_F(SaveDataTest, ACrownedHerosFileSurvivesALoadOnlyWithHisStoryPack) {
    // The king's pack is enough alone, or together with both other packs. Beside the tolvin pack
    // alone it isn't, and the slot is reset to hero 0 there.
    const struct {
        std::vector<const char*> packs;
        bool kept;
    } cases[] = {
        {{"story_tolvin.pak", "story_plague.pak", "story_king.pak"}, true},
        {{"story_tolvin.pak", "story_plague.pak"}, false},
        {{"story_king.pak"}, true},
        {{"story_tolvin.pak", "story_king.pak"}, false},
    };
    for (const auto& c : cases) {
        std::string label;
        qzTempFolder data;
        for (const char* pack : c.packs) {
            // The pack holds a single byte, so it is the presence of the named file, not its
            // content, that decides here.
            data.Write(pack, fixture::Bytes{'p'});
            label += std::string(label.empty() ? "" : ", ") + pack;
        }
        // Sets the edition and the crowned hero's presence from the files just written, so it has
        // to run before ValidateLoaded, which checks slots against both.
        ASSERT_TRUE(Game::DetectEdition());
        auto saved = std::make_unique<SaveFileData>();
        saved->slots[4].uPlayerType = 3;
        saved->slots[4].uPlayerMoney = 500;
        qzFileSettings document;
        SaveData::WriteSave(*saved, document);
        auto loaded = std::make_unique<SaveFileData>();
        SaveData::ReadSave(document, *loaded);
        SaveInputBlock input;
        SaveData::ValidateLoaded(true, *loaded, true, input);
        EXPECT_EQ(loaded->slots[4].uPlayerType, c.kept ? 3u : 0u) << label;
        EXPECT_EQ(loaded->slots[4].uPlayerMoney, c.kept ? 500u : 0u) << label;
    }
}

// A damaged slot whose table indexes are past their tables loads with each such value at its default; the rest
// of the slot survives. Each row is one damaged key of slot 2, read from a save document.
TEST_F(SaveDataTest, DamagedSlotIndexesTakeTheirDefaultsOnLoad) {
    // A read-back of the field: element 0 of the chalices, or the second chalice.
    using Read = uint32_t (*)(const SaveSlotRecord&);
    const Read type = [](const SaveSlotRecord& r) { return r.uPlayerType; };
    const Read armour = [](const SaveSlotRecord& r) { return r.uPlayerArmor; };
    const Read relic = [](const SaveSlotRecord& r) { return r.uPlayerSubWeaponCurrent; };
    const Read cell = [](const SaveSlotRecord& r) { return r.uPlayerSubWeaponSlotCurrent; };
    const Read recipe = [](const SaveSlotRecord& r) { return r.uAlchemyRecipeLevel; };
    const Read chalice0 = [](const SaveSlotRecord& r) { return r.rChaliceContents[0]; };
    const Read chalice1 = [](const SaveSlotRecord& r) { return r.rChaliceContents[1]; };
    struct Case {
        const char* key;
        const char* saved;
        Read read;
        uint32_t expected;
    };
    // Most fields are tried on both sides of their limit: armour 8 stays and 9 falls back, relic
    // 24 stays and 25 falls back. The fallback is 0 except for armour, whose default is 1.
    // Chalices are judged one by one, so "4 3" loses its first value and keeps the 3.
    const Case cases[] = {
        {"uPlayerType_2", "4", type, 0},
        {"uPlayerType_2", "2", type, 2},
        {"uPlayerArmor_2", "9", armour, 1},
        {"uPlayerArmor_2", "8", armour, 8},
        {"uPlayerArmor_2", "256", armour, 1},  // would read as armour 0 in the player's byte
        {"uPlayerSubWeaponCurrent_2", "25", relic, 0},
        {"uPlayerSubWeaponCurrent_2", "24", relic, 24},
        {"uPlayerSubWeaponSlotCurrent_2", "13", cell, 0},
        {"uPlayerSubWeaponSlotCurrent_2", "12", cell, 12},
        {"uAlchemyRecipeLevel_2", "5", recipe, 0},
        {"uAlchemyRecipeLevel_2", "4294967295", recipe, 0},
        {"uAlchemyRecipeLevel_2", "4", recipe, 4},
        {"rChaliceContents_2", "4 3", chalice0, 0},
        {"rChaliceContents_2", "4 3", chalice1, 3},
        {"rChaliceContents_2", "3 4294967295", chalice0, 3},
        {"rChaliceContents_2", "3 4294967295", chalice1, 0},
    };
    for (const Case& c : cases) {
        auto data = std::make_unique<SaveFileData>();
        // A value unrelated to the damaged key. If the whole slot were reset instead of the one
        // field, this would read 0.
        data->slots[1].uPlayerMoney = 70;
        qzFileSettings document;
        SaveData::WriteSave(*data, document);
        // WriteSave has already put this key in the document, so the damaged text replaces a good
        // value and the other keys stay as a real save would have them.
        document.SetString(c.key, c.saved);
        auto loaded = std::make_unique<SaveFileData>();
        SaveData::ReadSave(document, *loaded);
        SaveInputBlock input;
        SaveData::ValidateLoaded(true, *loaded, true, input);
        EXPECT_EQ(c.read(loaded->slots[1]), c.expected) << c.key << " = " << c.saved;
        EXPECT_EQ(loaded->slots[1].uPlayerMoney, 70u) << "the rest of the slot survives " << c.key << " = " << c.saved;
    }

    // The global block's last campaign is a hero type too.
    auto data = std::make_unique<SaveFileData>();
    // The first value past the hero types falls back to 0; 3, the highest type, is kept by the
    // second call.
    data->global.uLastCampaignTypePlayed = 4;
    SaveInputBlock input;
    SaveData::ValidateLoaded(true, *data, true, input);
    EXPECT_EQ(data->global.uLastCampaignTypePlayed, 0u);
    data->global.uLastCampaignTypePlayed = 3;
    SaveData::ValidateLoaded(true, *data, true, input);
    EXPECT_EQ(data->global.uLastCampaignTypePlayed, 3u);
}

TEST_F(SaveDataTest, ProgressResetKeepsPersistentFields) {
    SaveSlotRecord record;
    record.uProgressFlags = 5;
    record.uPlayerMoney = 6;
    record.rStageTimes[12] = 1.0f;
    record.uDeathCount = 8;
    record.uPlayerType = 1;
    record.uPlayerArmor = 4;
    // With true, the progress goes and what the player owns stays: the money is still 6 while the
    // flags, stage times and deaths are 0. With false, further down, the money goes too and the
    // armour returns to 1, with its bit set in uArmorCollected.
    SaveData::ResetProgress(record, true);
    EXPECT_EQ(record.uProgressFlags, 0u);
    EXPECT_EQ(record.rStageTimes[12], 0.0f);
    EXPECT_EQ(record.uDeathCount, 0u);
    EXPECT_EQ(record.uPlayerMoney, 6u);
    EXPECT_EQ(record.uPlayerType, 1u) << "edition 0 leaves the hero";
    SaveData::ResetProgress(record, false);
    EXPECT_EQ(record.uPlayerMoney, 0u);
    EXPECT_EQ(record.uPlayerArmor, 1u);
    EXPECT_EQ(record.uArmorCollected, 1u);
    // An edition with a hero of its own sets the type even when persistent fields are kept, so the
    // flag alone doesn't protect uPlayerType.
    Game::SetEdition(kEdition_Reaper);
    SaveData::ResetProgress(record, true);
    EXPECT_EQ(record.uPlayerType, 2u);
}

TEST_F(SaveDataTest, ANextCycleCountsTheGameKeepsTheCycleBitsAndStopsAt100) {
    SaveSlotRecord record;
    record.uProgressFlags = 1u << 11;
    // With all 32 bits set beforehand, what is left afterwards is exactly the mask of bits carried
    // over: the low 17 for the tower, and bits 0, 8, 9, 10, 18, 23 and 28 for the dialogue.
    record.uTowerFlags = 0xFFFFFFFFu;
    record.uDialogueFlags = 0xFFFFFFFFu;
    record.uPlayerMoney = 6;
    SaveData::StartNextCycle(record);
    EXPECT_EQ(record.uGameCompleteCount, 1u);
    EXPECT_EQ(record.uTowerFlags, 0x1FFFFu);
    EXPECT_EQ(record.uDialogueFlags, 0x10840701u);
    EXPECT_EQ(record.uProgressFlags, 0u);
    EXPECT_EQ(record.uPlayerMoney, 6u);
    // Together with the first call this makes 150 cycles, well past the limit, so the count has to
    // stop at 100 and not wrap or run on.
    for (int i = 0; i < 149; ++i) SaveData::StartNextCycle(record);
    EXPECT_EQ(record.uGameCompleteCount, 100u);
}

TEST_F(SaveDataTest, UnlockedAchievementsAreCountedByNonZeroEntries) {
    SaveGlobalBlock block;
    EXPECT_EQ(SaveData::CountUnlockedAchievements(block), 0);
    block.uAchievementUnlocked[0] = 1;
    // An entry of 7 still counts as one achievement. Adding up the values would give 9 instead of
    // 3.
    block.uAchievementUnlocked[124] = 7;
    block.uAchievementUnlocked[60] = 1;
    EXPECT_EQ(SaveData::CountUnlockedAchievements(block), 3);
}

TEST_F(SaveDataTest, SlotQueriesAndCompletion) {
    SaveSlotRecord record;
    // Four bits find all the ghosts for hero 0, but the hunt is complete once bit 4 is set as
    // well. The same 0x1f is too little for the alchemist, whose nine rooms need more than these
    // five bits.
    record.uGhostRoomsCleared = 0xf;
    EXPECT_TRUE(record.AllGhostsFound());
    EXPECT_FALSE(record.GhostHuntComplete());
    record.uGhostRoomsCleared = 0x1f;
    EXPECT_TRUE(record.GhostHuntComplete());
    record.uPlayerType = 1;
    EXPECT_FALSE(record.AllGhostsFound()) << "the alchemist has nine ghost rooms";

    SaveSlotRecord hero;
    // Bits 1 and 12 count as relics, 13 and 24 as curios, and bit 0 as neither. The curio levels
    // are 2 and 3, which add up to 5. HasRelic(33) looks at bit 1, because 33 mod 32 is 1.
    hero.uSubWeaponCollected = (1u << 1) | (1u << 12) | (1u << 13) | (1u << 24) | 1u;
    hero.rSubWeaponUpgradeLevel[13] = 2;
    hero.rSubWeaponUpgradeLevel[24] = 3;
    EXPECT_TRUE(hero.HasRelic(33)) << "index taken mod 32";
    EXPECT_EQ(hero.CountRelics(), 2u);
    EXPECT_EQ(hero.CountCurios(), 2u);
    EXPECT_EQ(hero.SumCurioLevels(), 5u);
    // Armoured hero: 3 meal tickets, 2 upgrades, armour bits 1, 1 scroll, 2 relics, magic 2, health 1 = 12 of 86.
    hero.uMealTicketCollected = 0x7 | 0x40;
    hero.uPlayerUpgrades = 0x3;
    hero.uSongScrollsCollected = 1;
    hero.uPlayerMagicUpgrade = 2;
    hero.uPlayerHealthUpgrade = 1;
    EXPECT_FLOAT_EQ(hero.GetCompletion(), 12.0f / 86.0f);
    // Reaper: upgrade bit 0, armour bits 0-6 of 0x1ff = 7, curio levels 5, curios 2, magic 2, health 1, skulls.
    hero.uPlayerType = 2;
    hero.uArmorCollected = 0x1ff;
    // Sets all 32 bits to show that the two past the 30 skulls add nothing. The total is 48 of
    // 140; the meal tickets, the song scroll and the two relics are still set on the record but
    // have no part in the reaper's sum.
    hero.rStageCollectables[0] = 0xffffffffu;  // 30 skulls count
    EXPECT_FLOAT_EQ(hero.GetCompletion(), (1 + 7 + 5 + 2 + 2 + 1 + 30) / 140.0f);
}

// Saved bindings replace the defaults of every controller: bindings 0 and 1 of each kind the block holds.
TEST_F(SaveDataTest, SavedBindingsReachTheControllers) {
    // The controllers must exist before the bindings are applied, since it is their bindings that
    // get replaced.
    qzInput input;
    SaveInputBlock& block = SaveData::GetInputBlock();
    block = GoldenInput();
    block.uInputGamepadAlt[kInputAction_ButtonA] = 12;
    SaveData::ApplyInputBindings();
    const char* buttonA = SaveData::kActionNames[kInputAction_ButtonA];
    for (uint32_t channel : {0u, 15u}) {
        const qzController* controller = input.GetController(channel);
        // The second argument picks the keyboard when true and the gamepad when false; the third
        // is the binding's place, 0 for the primary and 1 for the alternate.
        EXPECT_EQ(controller->GetBinding(buttonA, false, 0), int32_t(kInputAction_ButtonA)) << "channel " << channel;
        EXPECT_EQ(controller->GetBinding(buttonA, false, 1), 12) << "channel " << channel;
        EXPECT_EQ(controller->GetBinding(buttonA, true, 0), int32_t(70 + kInputAction_ButtonA)) << "channel " << channel;
    }
    block.bValidKeyboard = 0;
    // The block now holds a keyboard code that must not arrive: with bValidKeyboard at 0 the
    // controller has to pass it over, so reading 99 back would mean the flag was ignored.
    block.uInputKeyboard[kInputAction_ButtonA] = 99;
    SaveData::ApplyControllerConfig(0);
    EXPECT_NE(input.GetController(0)->GetBinding(buttonA, true, 0), 99) << "keyboard bindings stay the map's";
}

TEST(SaveDataTreasure, EachGroupKeepsItsOwnBitsAndAnIdPastBit31IsNeverWritten) {
    SaveSlotRecord save;
    SaveData::SetTreasureCollected(2, save, 5);
    SaveData::SetTreasureCollected(3, save, 31);
    EXPECT_EQ(save.rTreasureFlags[2], 0x20u);
    EXPECT_EQ(save.rTreasureFlags[3], 0x80000000u);
    EXPECT_TRUE(SaveData::IsTreasureCollected(2, save, 5));
    EXPECT_FALSE(SaveData::IsTreasureCollected(1, save, 5)) << "another group";
    EXPECT_FALSE(SaveData::IsTreasureCollected(2, save, 4));
    SaveData::SetTreasureCollected(0, save, 32);
    EXPECT_EQ(save.rTreasureFlags[0], 0u) << "bit 32 wraps onto no bit";
    // Bit 31 of group 3 is set above, and 63 mod 32 is 31, so an id that wrapped would answer true
    // here. Ids past 31 are refused on reading as well as on writing.
    EXPECT_FALSE(SaveData::IsTreasureCollected(3, save, 63));
}

TEST_F(SaveDataTest, ChallengeBitsPickTheCampaignsWordAndASlotPast127IsFatal) {
    // The fixture restores the input block but not the global one, so this test keeps its own copy
    // and puts it back before the fatal call.
    const SaveGlobalBlock saved = SaveData::GetGlobalBlock();
    SaveGlobalBlock& block = SaveData::GetGlobalBlock();
    block = SaveGlobalBlock();
    const struct {
        uint32_t campaign;
        uint64_t slot;
        // Points into the shared block. The block is reset by assignment in the loop, so it stays
        // where it is and the pointers remain good.
        const uint64_t* word;
        uint64_t bits;
    } rows[] = {{3, 70, &block.uChallengeKQFlags2, 1ull << 6},   {0, 9, &block.uChallengeTQFlags, 1ull << 9},
                {1, 63, &block.uChallengePQFlags, 1ull << 63},  {2, 64, &block.uChallengeSPQFlags2, 1ull},
                {0, 127, &block.uChallengeTQFlags2, 1ull << 63}, {7, 100, &block.uChallengeTQFlags, 1ull << 36}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.campaign << " " << row.slot);
        block = SaveGlobalBlock();
        EXPECT_FALSE(SaveData::IsChallengeCleared(row.campaign, row.slot));
        SaveData::SetChallengeCleared(row.campaign, row.slot);
        EXPECT_TRUE(SaveData::IsChallengeCleared(row.campaign, row.slot));
        EXPECT_EQ(*row.word, row.bits);
        // Counts the words in use by walking on from uChallengeTQFlags, which depends on the eight
        // challenge words standing next to each other with this one first. Keep that layout in
        // SaveGlobalBlock, or change this loop with it.
        const uint64_t* words = &block.uChallengeTQFlags;
        int setWords = 0;
        for (int i = 0; i < 8; ++i) setWords += words[i] != 0;
        EXPECT_EQ(setWords, 1) << "one bit in one word";
    }
    SaveData::GetGlobalBlock() = saved;
    // The death test runs the call in a child process, so the failed assertion ends that process
    // and not the test run. The text must match the condition as the assertion prints it.
    EXPECT_DEATH(SaveData::SetChallengeCleared(0, 128), "slot < 128");
}
