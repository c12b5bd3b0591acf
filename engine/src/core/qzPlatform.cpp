/*
 * Holds the process-wide language choice and Steam presence. English stands until Init runs, and
 * stays if Steam is not running, gives no language or names one that the table lacks. Init makes
 * the storefront's language both current and detected; a later SetLanguage changes only the
 * current one.
 */
#include "qzPlatform.h"

#include "qzAssert.h"
#include "qzString.h"
#include "steam/qzSteamApps.h"
#include "steam/qzSteamApi.h"

namespace {
// Indexed by qzLanguage, so the order must follow the enum; a name left out would leave a null
// pointer at the end.
const char* const kLanguageNames[kLanguage_Count] = {
    "English", "French", "Italian", "German", "Spanish", "Japanese - Kanji", "Japanese - Kana", "Russian",
    "Brazilian Portuguese",
};

struct SteamLanguage {
    const char* steamName;
    uint32_t language;
};
// Compared in this order; Kana has no storefront name.
const SteamLanguage kSteamLanguages[] = {
    {"german", kLanguage_German},   {"italian", kLanguage_Italian}, {"french", kLanguage_French},
    {"spanish", kLanguage_Spanish}, {"russian", kLanguage_Russian}, {"brazilian", kLanguage_BrazilianPortuguese},
    {"japanese", kLanguage_JapaneseKanji},
};
}  // namespace

qzPlatform& qzPlatform::Get() {
    static qzPlatform s_platform;
    return s_platform;
}

void qzPlatform::Init() {
    // The 1 ms system timer period has no counterpart here: SDL_Delay already sleeps at that grain.
    if (SteamAPI_IsSteamRunning()) {
        m_steamRunning = true;
        // Presumed from Steam running alone, with no query of remote storage; SetCloudAvailable
        // corrects it later.
        m_cloudAvailable = true;
        const qzSteamApps* apps = SteamApps();
        const char* steamLanguage = apps ? apps->GetCurrentGameLanguage() : nullptr;
        if (steamLanguage) {
            for (const SteamLanguage& entry : kSteamLanguages) {
                if (qzStrEqual(steamLanguage, entry.steamName)) {
                    m_language = entry.language;
                    break;
                }
            }
        }
    }
    m_detectedLanguage = m_language;
}

const char* qzPlatform::GetLanguageName(uint32_t language) {
    QZ_ASSERT(language < kLanguage_Count);
    // Repeats the assert's test so that a bad value cannot index past the table where execution
    // continues after the assert.
    if (language >= kLanguage_Count) return kLanguageNames[kLanguage_English];
    return kLanguageNames[language];
}

void qzPlatform::SetLanguage(uint32_t language) {
    QZ_ASSERT(language < kLanguage_Count);
    if (language < kLanguage_Count) m_language = language;
}

bool qzPlatform::IsLanguageOffered(uint32_t language) const {
    QZ_ASSERT(language < kLanguage_Count);
    return language < kLanguage_Count && m_offered[language];
}

void qzPlatform::SetLanguageOffered(uint32_t language, bool offered) {
    QZ_ASSERT(language < kLanguage_Count);
    // Leaving early on an unchanged value protects the count: offering French twice would
    // otherwise add it twice.
    if (language >= kLanguage_Count || m_offered[language] == offered) return;
    m_offered[language] = offered;
    if (offered) ++m_offeredCount;
    else --m_offeredCount;
}
