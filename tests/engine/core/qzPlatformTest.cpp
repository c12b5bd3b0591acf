/*
 * Checks how qzPlatform chooses a language and reports Steam, its cloud and saving. The tests
 * steer Steam through two environment variables and SteamAPI_Init, then call Init on the platform
 * and read the result. Steam has to be started or found absent before that Init, because the
 * platform takes its language from Steam there. Other tests set languages and offered flags
 * directly.
 */
#include "qzPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <optional>
#include <string>

#include "steam/qzSteamApi.h"

namespace qz_platform_test {
// The platform, the Steam stand-in and its environment are the process's: each test puts back what it found.
class qzPlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_steamRunning = SteamAPI_IsSteamRunning();
        m_running = Read("QZ_STEAM_RUNNING");
        m_language = Read("QZ_STEAM_LANGUAGE");
    }
    void TearDown() override {
        qzPlatform::Get() = m_platform;
        // The variables go back first, so that a SteamAPI_Init below runs under the environment
        // the test found.
        Restore("QZ_STEAM_RUNNING", m_running);
        Restore("QZ_STEAM_LANGUAGE", m_language);
        if (m_steamRunning != SteamAPI_IsSteamRunning()) {
            if (m_steamRunning) SteamAPI_Init();
            else SteamAPI_Shutdown();
        }
    }

private:
    // Copies the text because a later setenv may invalidate the pointer from getenv. An empty
    // optional means the variable was unset, which differs from being set to an empty string.
    static std::optional<std::string> Read(const char* name) {
        const char* value = getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }

    // A copy, not a reference, taken when the fixture is built and so before the test body can
    // change anything. TearDown assigns it back whole.
    const qzPlatform m_platform = qzPlatform::Get();
    bool m_steamRunning = false;
    std::optional<std::string> m_running, m_language;
};

TEST_F(qzPlatformTest, SteamAbsentLeavesEnglishAndNoFlags) {
    unsetenv("QZ_STEAM_RUNNING");
    // Called after the variable is removed, so Steam counts as absent when the platform's Init
    // asks.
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

TEST_F(qzPlatformTest, SteamLanguageSelectsTheGameLanguage) {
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
        // Each case starts from English, so another language must come from this Init and not from
        // the case before.
        platform.SetLanguage(kLanguage_English);
        platform.Init();
        EXPECT_EQ(platform.GetLanguage(), c.expected) << c.steamLanguage;
        EXPECT_EQ(platform.GetDetectedLanguage(), c.expected) << c.steamLanguage;
        EXPECT_TRUE(platform.IsSteamRunning()) << c.steamLanguage;
    }
    platform.SetCloudAvailable(false);
    EXPECT_FALSE(platform.IsSteamRunning()) << "Steam without its cloud does not count as running";
}

TEST_F(qzPlatformTest, LanguageNamesAndJapanese) {
    // Listed in the order of the language values, since the loop uses the value as index; 5 and 6
    // are the two Japanese entries.
    const char* const names[] = {"English", "French", "Italian", "German", "Spanish", "Japanese - Kanji",
                                 "Japanese - Kana", "Russian", "Brazilian Portuguese"};
    qzPlatform& platform = qzPlatform::Get();
    for (uint32_t language = 0; language < kLanguage_Count; ++language) {
        EXPECT_STREQ(qzPlatform::GetLanguageName(language), names[language]);
        platform.SetLanguage(language);
        EXPECT_EQ(platform.IsJapanese(), language == 5 || language == 6) << "language " << language;
    }
}

TEST_F(qzPlatformTest, OfferedCountFollowsTheFlags) {
    qzPlatform& platform = qzPlatform::Get();
    platform.SetLanguageOffered(kLanguage_Russian, false);
    // Repeated to show that the count follows the flags and not the number of calls: two of the
    // nine languages are off, which leaves 7, not 6.
    platform.SetLanguageOffered(kLanguage_Russian, false);
    platform.SetLanguageOffered(kLanguage_JapaneseKana, false);
    EXPECT_EQ(platform.GetOfferedCount(), 7u);
    EXPECT_FALSE(platform.IsLanguageOffered(kLanguage_Russian));
    // Russian returns while Kana stays off: 7 + 1 = 8.
    platform.SetLanguageOffered(kLanguage_Russian, true);
    EXPECT_EQ(platform.GetOfferedCount(), 8u);
}

// Needs no fixture, as the static call runs in a child process and leaves this one's state alone.
// kLanguage_Count is the first value past the valid ones.
TEST(qzPlatformDeathTest, LanguageNameOutOfRangeIsFatal) {
    EXPECT_DEATH(qzPlatform::GetLanguageName(kLanguage_Count), "language < kLanguage_Count");
}
}  // namespace qz_platform_test
