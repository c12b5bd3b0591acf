#pragma once
// What the machine and the storefront say: language, offered languages, Steam and cloud presence, saving.
#include <cstdint>

enum qzLanguage : uint32_t {
    kLanguage_English = 0,
    kLanguage_French = 1,
    kLanguage_Italian = 2,
    kLanguage_German = 3,
    kLanguage_Spanish = 4,
    kLanguage_JapaneseKanji = 5,
    kLanguage_JapaneseKana = 6,
    kLanguage_Russian = 7,
    kLanguage_BrazilianPortuguese = 8,
    kLanguage_Count = 9,
};

class qzPlatform {
public:
    // Built on first use, destroyed at exit.
    static qzPlatform& Get();

    // Once, from the boot world: Steam presence and the storefront's language.
    void Init();

    // The name doubles as the string-table column name.
    static const char* GetLanguageName(uint32_t language);

    bool IsJapanese() const { return m_language == kLanguage_JapaneseKanji || m_language == kLanguage_JapaneseKana; }
    // Steam running and its cloud both there.
    bool IsSteamRunning() const { return m_steamRunning && m_cloudAvailable; }

    uint32_t GetLanguage() const { return m_language; }
    void SetLanguage(uint32_t language);
    uint32_t GetDetectedLanguage() const { return m_detectedLanguage; }
    void SetDetectedLanguage(uint32_t language) { m_detectedLanguage = language; }

    bool IsSteamRunningFlag() const { return m_steamRunning; }
    bool IsCloudAvailable() const { return m_cloudAvailable; }
    // The save thread clears it when remote storage is missing.
    void SetCloudAvailable(bool available) { m_cloudAvailable = available; }
    bool IsSaveEnabled() const { return m_saveEnabled; }
    void SetSaveEnabled(bool enabled) { m_saveEnabled = enabled; }

    bool IsLanguageOffered(uint32_t language) const;
    // Keeps the offered count in step.
    void SetLanguageOffered(uint32_t language, bool offered);
    uint32_t GetOfferedCount() const { return m_offeredCount; }

private:
    qzPlatform() = default;

    uint32_t m_language = kLanguage_English;
    bool m_steamRunning = false;
    bool m_cloudAvailable = false;
    bool m_saveEnabled = true;
    uint32_t m_detectedLanguage = kLanguage_English;
    bool m_offered[kLanguage_Count] = {true, true, true, true, true, true, true, true, true};
    uint32_t m_offeredCount = kLanguage_Count;
};
