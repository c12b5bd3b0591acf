// The name keyboard on the interface rig with the kit's "nameEntry" layout: typing, the overflow character,
// deleting, kana keyboards, the column buttons, the default name and preloaded names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fixture/qzDemoScreensWriter.h"
#include "frontend/NameEntryPrompt.h"
#include "hud/InterfaceRig.h"
#include "qzMenuAction.h"
#include "qzMenuItem.h"
#include "qzPlatform.h"
#include "qzTextComponent.h"

namespace name_entry_prompt_test {

class NameEntryRig : public InterfaceRig {
protected:
    void SetUp() override {
        InterfaceRig::SetUp();
        ASSERT_TRUE(fixture::WriteDemoScreens(m_folder->GetPath()));
        fixture::StringTableRecipe strings = fixture::InterfaceStringsRecipe();
        for (const auto& [key, text] : fixture::NameEntryStrings()) {
            strings.rows.push_back(key);
            strings.cells.push_back({text, "FR:" + text, "JA:" + text});
        }
        m_folder->Write(InterfaceTables::kMenuStrings, fixture::WriteStringTable(strings));
        m_language = qzPlatform::Get().GetLanguage();
    }
    void TearDown() override {
        m_prompt.reset();
        qzPlatform::Get().SetLanguage(m_language);
        InterfaceRig::TearDown();
    }
    NameEntryPrompt& Open(uint32_t language, int32_t defaultName = 0) {
        qzPlatform::Get().SetLanguage(language);
        m_prompt = std::make_unique<NameEntryPrompt>(defaultName);
        return *m_prompt;
    }
    void Type(int32_t column, int32_t row) { m_prompt->OnAccept(NameEntryPrompt::KeyOf(column, row)); }
    void Frame(std::initializer_list<int> buttons) {
        Input(buttons);
        m_prompt->Update(kStep);
    }
    void Press(int button) {
        Frame({button});
        Frame({});
    }
    int32_t Selected() const {
        qzMenuItem* item = m_prompt->GetMenu()->GetSelectedItem();
        return item ? item->m_key : 0;
    }
    uint32_t KeyValue(int32_t column, int32_t row) const {
        qzMenuAction* action = m_prompt->GetMenu()->FindAction(NameEntryPrompt::KeyOf(column, row));
        return action ? uint32_t(action->m_spare) : 0;
    }
    std::string Name() const { return std::string(m_prompt->m_rName); }
    // Every byte after the text is 0.
    bool TailIsClear() const {
        const size_t length = strlen(m_prompt->m_rName);
        for (size_t i = length; i < NameEntryPrompt::kNameSize; ++i) {
            if (m_prompt->m_rName[i] != 0) return false;
        }
        return true;
    }

    std::unique_ptr<NameEntryPrompt> m_prompt;
    uint32_t m_language = 0;
};

using NameEntryPromptTest = NameEntryRig;

TEST_F(NameEntryPromptTest, NinthCharacterOverflowsAndBackRemovesItFirst) {
    NameEntryPrompt& prompt = Open(kLanguage_English);
    // A B C D E F G H (row 0), then I twice in the overflow place, then 0 replaces it.
    for (int32_t column = 0; column < 8; ++column) Type(column, 0);
    EXPECT_EQ(Name(), "ABCDEFGH");
    EXPECT_EQ(prompt.GetCharCount(), 8u);
    Type(8, 0);
    EXPECT_EQ(Name(), "ABCDEFGHI");
    EXPECT_EQ(prompt.GetCharCount(), 8u);
    EXPECT_EQ(prompt.GetByteLength(), 8u);
    Type(0, 3);
    EXPECT_EQ(Name(), "ABCDEFGH0");
    EXPECT_EQ(m_sounds->Count(NameEntryPrompt::kSound_Type), 10);
    prompt.OnBack(0);
    EXPECT_EQ(Name(), "ABCDEFGH");
    EXPECT_EQ(prompt.GetCharCount(), 8u);
    prompt.OnBack(0);
    EXPECT_EQ(Name(), "ABCDEFG");
    EXPECT_EQ(prompt.GetCharCount(), 7u);
    EXPECT_TRUE(TailIsClear());
    EXPECT_EQ(m_sounds->Count(NameEntryPrompt::kSound_Delete), 2);
    // The cursor stands in the cell after the counted characters.
    EXPECT_FLOAT_EQ(prompt.GetCursorText()->m_position.x, -3.6f + 0.8f * 7.0f);
}

TEST_F(NameEntryPromptTest, BackOnAnEmptyNameIsSilentAndTheFirstSelectionToo) {
    NameEntryPrompt& prompt = Open(kLanguage_English);
    EXPECT_EQ(Selected(), NameEntryPrompt::KeyOf(0, 0));
    prompt.OnBack(0);
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(m_sounds->Count(NameEntryPrompt::kSound_Delete), 0);
    EXPECT_EQ(m_sounds->Count(NameEntryPrompt::kSound_Move), 0);
    Press(kRight);
    EXPECT_EQ(Selected(), NameEntryPrompt::KeyOf(1, 0));
    EXPECT_EQ(m_sounds->Count(NameEntryPrompt::kSound_Move), 1);
}

TEST_F(NameEntryPromptTest, AlphanumericGridOutsideJapaneseShowsOnlyDoneAndWrapsColumnsZeroToEight) {
    NameEntryPrompt& prompt = Open(kLanguage_English);
    EXPECT_EQ(prompt.GetKeyboardMode(), NameEntryPrompt::kKeyboardMode_Alphanumeric);
    for (int32_t key = 63; key <= 65; ++key) {
        ASSERT_NE(prompt.GetMenu()->FindItem(key), nullptr);
        EXPECT_FALSE(prompt.GetMenu()->FindItem(key)->m_visible) << key;
        EXPECT_EQ(prompt.GetMenu()->FindAction(key), nullptr) << key;
    }
    EXPECT_TRUE(prompt.GetMenu()->FindItem(NameEntryPrompt::kNameEntryKey_Done)->m_visible);
    // The grid of the Part: row 2 ends "- . , ! ' & .", row 3 is the digits and "_".
    const char row2[] = "WXYZ-.,!'&.";
    const char row3[] = "0123456789_";
    for (int32_t column = 0; column < 11; ++column) {
        EXPECT_EQ(KeyValue(column, 2), uint32_t(uint8_t(row2[column]))) << column;
        EXPECT_EQ(KeyValue(column, 3), uint32_t(uint8_t(row3[column]))) << column;
    }
    // Down from the bottom row of column 4 wraps to the top; from column 9 it reaches done.
    prompt.GetMenu()->Select(NameEntryPrompt::KeyOf(4, 3), true, false);
    Press(kDown);
    EXPECT_EQ(Selected(), NameEntryPrompt::KeyOf(4, 0));
    prompt.GetMenu()->Select(NameEntryPrompt::KeyOf(9, 3), true, false);
    Press(kDown);
    EXPECT_EQ(Selected(), NameEntryPrompt::kNameEntryKey_Done);
    Press(kUp);
    EXPECT_EQ(Selected(), NameEntryPrompt::KeyOf(9, 3));
}

TEST_F(NameEntryPromptTest, JapaneseOpensInHiraganaAndKatakanaRaisesOnlyTheKana) {
    NameEntryPrompt& prompt = Open(kLanguage_JapaneseKanji);
    EXPECT_EQ(prompt.GetKeyboardMode(), NameEntryPrompt::kKeyboardMode_Hiragana);
    EXPECT_EQ(KeyValue(0, 0), 0x3042u);   // あ
    EXPECT_EQ(KeyValue(6, 2), 32u);       // a blank key types a plain space
    Type(0, 0);
    EXPECT_EQ(Name(), "\u3042");
    EXPECT_EQ(prompt.GetByteLength(), 3u);
    prompt.OnBack(0);
    EXPECT_EQ(Name(), "");
    EXPECT_EQ(prompt.GetByteLength(), 0u);
    EXPECT_TRUE(TailIsClear());

    prompt.OnAccept(NameEntryPrompt::kNameEntryKey_Katakana);
    EXPECT_EQ(prompt.GetKeyboardMode(), NameEntryPrompt::kKeyboardMode_Katakana);
    EXPECT_EQ(KeyValue(0, 0), 0x30A2u);   // ア
    EXPECT_EQ(KeyValue(15, 2), 0x3001u);  // 、 stays
    EXPECT_EQ(KeyValue(17, 2), 0x30FCu);  // ー stays
    EXPECT_EQ(KeyValue(18, 2), 0xFF1Fu);  // ？ stays
    Type(0, 0);
    Type(1, 0);
    EXPECT_EQ(Name(), "\u30A2\u30A4");
    EXPECT_EQ(prompt.GetCharCount(), 2u);
    EXPECT_EQ(prompt.GetByteLength(), 6u);
}

TEST_F(NameEntryPromptTest, KanaButtonsReturnToTheColumnTheyWereReachedFrom) {
    NameEntryPrompt& prompt = Open(kLanguage_JapaneseKanji);
    prompt.GetMenu()->Select(NameEntryPrompt::KeyOf(12, 4), true, false);
    Press(kDown);
    EXPECT_EQ(Selected(), NameEntryPrompt::kNameEntryKey_Alphanumeric);
    Press(kUp);
    EXPECT_EQ(Selected(), NameEntryPrompt::KeyOf(12, 4));
    Press(kDown);
    Press(kRight);
    EXPECT_EQ(Selected(), NameEntryPrompt::kNameEntryKey_Done);
    Press(kUp);
    EXPECT_EQ(Selected(), NameEntryPrompt::KeyOf(15, 4));
}

TEST_F(NameEntryPromptTest, DoneOnAnEmptyNameStoresTheCampaignsDefaultNameInTheCurrentLanguage) {
    struct Row {
        uint32_t language;
        int32_t defaultName;
        const char* name;
    };
    const Row rows[] = {{kLanguage_English, 1, "Plague"},
                        {kLanguage_French, 2, "FR:Vorozer"},
                        {kLanguage_English, 3, "King"},
                        // A hero value outside the table reads as the armoured hero.
                        {kLanguage_English, 7, "Tolvin"}};
    for (const Row& row : rows) {
        NameEntryPrompt& prompt = Open(row.language, row.defaultName);
        prompt.OnAccept(NameEntryPrompt::kNameEntryKey_Done);
        EXPECT_TRUE(prompt.m_bDone);
        EXPECT_EQ(Name(), row.name);
        EXPECT_EQ(prompt.GetCharCount(), 0u) << "count and length are left as they are";
        m_prompt.reset();
    }
    EXPECT_EQ(m_sounds->Count(NameEntryPrompt::kSound_Done), 4);
    // A typed name stays.
    NameEntryPrompt& prompt = Open(kLanguage_English, 1);
    Type(2, 0);
    prompt.OnAccept(NameEntryPrompt::kNameEntryKey_Done);
    EXPECT_EQ(Name(), "C");
}

TEST_F(NameEntryPromptTest, SetNameCountsEightAndKeepsANinthAsOverflowAndCutsDamagedNames) {
    NameEntryPrompt& prompt = Open(kLanguage_English);
    prompt.SetName("ABCDEFGH");
    EXPECT_EQ(prompt.GetCharCount(), 8u);
    EXPECT_EQ(prompt.GetByteLength(), 8u);
    EXPECT_FLOAT_EQ(prompt.GetCursorText()->m_position.x, -3.6f + 0.8f * 8.0f);
    prompt.SetName("ABCDEFGHIJ");
    EXPECT_EQ(Name(), "ABCDEFGHI");
    EXPECT_EQ(prompt.GetByteLength(), 8u);
    Type(0, 3);
    EXPECT_EQ(Name(), "ABCDEFGH0");
    // A broken sequence ends the name; a name of long sequences stops at 27 bytes on a character boundary.
    prompt.SetName("AB\xE3\x81");
    EXPECT_EQ(Name(), "AB");
    EXPECT_EQ(prompt.GetCharCount(), 2u);
    prompt.SetName("\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80"
                   "\xF0\x9F\x98\x80\xF0\x9F\x98\x80");
    EXPECT_EQ(strlen(prompt.m_rName), 24u);
    EXPECT_EQ(prompt.GetCharCount(), 6u);
    EXPECT_TRUE(TailIsClear());
    // Two more characters count, a third stands as the overflow: 27 bytes and the terminator.
    Type(0, 0);
    Type(1, 0);
    Type(2, 0);
    EXPECT_EQ(prompt.GetCharCount(), 8u);
    EXPECT_EQ(strlen(prompt.m_rName), 27u);
    EXPECT_EQ(prompt.m_rName[NameEntryPrompt::kNameSize - 1], 0);
}

TEST_F(NameEntryPromptTest, CursorBlinksTwentyOneFramesOnNineteenOff) {
    NameEntryPrompt& prompt = Open(kLanguage_English);
    // Steps of 1/64 s keep the clock exact: after step k the sixtieths are k x 60 / 64, shown while their whole
    // part mod 40 is at most 20: steps 1 to 22 (20.6), hidden 23 (21.6) to 42 (39.4), shown again at 43 (40.3).
    std::string pattern;
    for (int step = 1; step <= 43; ++step) {
        prompt.Update(1.0f / 64.0f);
        pattern += prompt.GetCursorText()->IsVisible() ? '1' : '0';
    }
    EXPECT_EQ(pattern, std::string(22, '1') + std::string(20, '0') + "1");
}

}  // namespace name_entry_prompt_test
