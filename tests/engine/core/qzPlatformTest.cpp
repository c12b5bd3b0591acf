#include "qzPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "steam/qzSteamApi.h"

TEST(qzPlatformTest, SteamAbsentLeavesEnglishAndNoFlags) {
    unsetenv("QZ_STEAM_RUNNING");
    SteamAPI_Init();
    qzPlatform& platform = qzPlatform::Get();
    platform.Init();
    EXPECT_EQ(platform.GetLanguage(), kLanguage_English);
    EXPECT_EQ(platform.GetDetectedLanguage(), kLanguage_English);
    EXPECT_FALSE(platform.IsSteamRunningFlag());
    EXPECT_FALSE(platform.IsCloudAvailable());
    EXPECT_FALSE(platform.IsSteamRunning());
    EXPECT_TRUE(platform.IsSaveEnabled());
    EXPECT_EQ(platform.GetOfferedCount(), 9u);
}

TEST(qzPlatformTest, SteamLanguageSelectsTheGameLanguage) {
    struct Case {
        const char* steamLanguage;
        uint32_t expected;
    };
    const Case cases[] = {
        {"german", kLanguage_German},       {"italian", kLanguage_Italian},
        {"french", kLanguage_French},       {"spanish", kLanguage_Spanish},
        {"russian", kLanguage_Russian},     {"brazilian", kLanguage_BrazilianPortuguese},
        {"japanese", kLanguage_JapaneseKanji},  // never Kana
        {"Japanese", kLanguage_English},    // byte for byte, no case folding
        {"english", kLanguage_English},     {"klingon", kLanguage_English},
    };
    setenv("QZ_STEAM_RUNNING", "1", 1);
    ASSERT_TRUE(SteamAPI_Init());
    qzPlatform& platform = qzPlatform::Get();
    for (const Case& c : cases) {
        setenv("QZ_STEAM_LANGUAGE", c.steamLanguage, 1);
        platform.SetLanguage(kLanguage_English);
        platform.Init();
        EXPECT_EQ(platform.GetLanguage(), c.expected) << c.steamLanguage;
        EXPECT_EQ(platform.GetDetectedLanguage(), c.expected) << c.steamLanguage;
        EXPECT_TRUE(platform.IsSteamRunning()) << c.steamLanguage;
    }
    platform.SetCloudAvailable(false);
    EXPECT_FALSE(platform.IsSteamRunning()) << "Steam without its cloud does not count as running";
}

TEST(qzPlatformTest, LanguageNamesAndJapanese) {
    const char* const names[] = {"English", "French", "Italian", "German", "Spanish", "Japanese - Kanji",
                                 "Japanese - Kana", "Russian", "Brazilian Portuguese"};
    qzPlatform& platform = qzPlatform::Get();
    for (uint32_t language = 0; language < kLanguage_Count; ++language) {
        EXPECT_STREQ(qzPlatform::GetLanguageName(language), names[language]);
        platform.SetLanguage(language);
        EXPECT_EQ(platform.IsJapanese(), language == 5 || language == 6) << "language " << language;
    }
}

TEST(qzPlatformTest, OfferedCountFollowsTheFlags) {
    qzPlatform& platform = qzPlatform::Get();
    platform.SetLanguageOffered(kLanguage_Russian, false);
    platform.SetLanguageOffered(kLanguage_Russian, false);
    platform.SetLanguageOffered(kLanguage_JapaneseKana, false);
    EXPECT_EQ(platform.GetOfferedCount(), 7u);
    EXPECT_FALSE(platform.IsLanguageOffered(kLanguage_Russian));
    platform.SetLanguageOffered(kLanguage_Russian, true);
    EXPECT_EQ(platform.GetOfferedCount(), 8u);
}

TEST(qzPlatformDeathTest, LanguageNameOutOfRangeIsFatal) {
    EXPECT_DEATH(qzPlatform::GetLanguageName(kLanguage_Count), "language < kLanguage_Count");
}
