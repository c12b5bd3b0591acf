#pragma once
// The credits roll: the rows of "menus/credits.stb" that apply to this platform, campaign and language, laid
// out once below a scroll root, scrolled up through a hold, a scroll and a closing pulse, ending with the
// campaign's statistics; it hands over to the scene after the credits. Building it awards the end-of-campaign
// achievements.
#include <cstddef>
#include <cstdint>

#include "bosses/KingTrumpeters.h"
#include "cinema/SkipPrompt.h"
#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzSoundEmitter.h"
#include "qzStringTable.h"

class qzAnimComponent;
class qzParticleEffectComponent;
class qzTextComponent;
struct SaveSlotRecord;

class CreditsEnv : public qzEnv {
public:
    static constexpr const char* kTablePath = "menus/credits.stb";
    static constexpr const char* kReaperPak = "credits_roll_spq.pak";
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr int32_t kColumnCount = 7;
    enum Column : int32_t { kCol_Format, kCol_AnimRes, kCol_AnimSeq, kCol_Platform, kCol_Version, kCol_Column, kCol_Localize };
    static constexpr const char* kColumnNames[kColumnCount] = {"Format", "AnimRes", "AnimSeq", "Platform",
                                                               "Version", "Column", "Localize"};
    // Rows with one of these "Platform" cells are never shown; the fifth is our own console maker's tag.
    static constexpr const char* kExcludedPlatforms[5] = {"Torvash", "Toad", "nin", "mic", "vexil"};
    static constexpr int32_t kMusicEvent = 19;
    static constexpr float kLineStep = 1.6f;
    static constexpr float kLeftX = -9.6f, kRightX = 8.0f;
    static constexpr float kPageBreak = 12.8f, kHalfPageBreak = 8.0f;
    static constexpr float kHoldTime = 4.75f;
    static constexpr float kTrumpeterTime = 1.5f;
    static constexpr int32_t kTrumpeterCount = KingTrumpeters::kGroupSize;
    static constexpr float kFastSpeed = 2.5f, kSlowSpeed = 1.5f;  // units a second of roll time
    static constexpr float kSpeedUp = 12.0f;
    static constexpr float kPulseLineEnd = 1.2f;  // world y at which the closing line ends the scroll
    static constexpr float kFinishTime = 2.5f;
    static constexpr float kSkipDelay = 0.5f;
    static constexpr float kCullDistance = 20.0f;
    static constexpr float kSlowDownLead = 8.0f;
    static constexpr uint32_t kHoursLimit = 999;
    enum Phase : int32_t { kPhase_Hold = 0, kPhase_Scroll = 1, kPhase_Finish = 2 };
    static constexpr uint32_t kHeadingColours[4] = {0xfffcc038u, 0xff00b800u, 0xff78f8dcu, 0xff00b8fcu};
    static constexpr uint32_t kPulseColours[5] = {0xff8c0094u, 0xffd400dcu, 0xfffc78fcu, 0xfffcb8fcu, 0xfffcf8fcu};
    static constexpr int32_t kStageOrder[2][13] = {{0, 1, 7, 3, 4, 5, 6, 2, 8, 9, 10, 11, -1},
                                                   {0, 1, 7, 3, 4, 5, 6, 2, 8, 10, 12, 9, 11}};
    // The curio counters rStats[14..] name curios 13.. of the 25-row relic table (0..24).
    static constexpr int32_t kFirstCurioCounter = 14;
    static constexpr int32_t kCurioRows = 25;

    CreditsEnv();
    ~CreditsEnv() override;
    void Update(float dt) override;

    // "h:mm:ss" of t seconds, the hours held at 999; a NaN or negative time shows 0.
    static void FormatTime(double seconds, char* out, size_t size);
    // The row's campaign tokens let it through for the campaign (0..3).
    static bool VersionAllows(const char* cell, uint32_t campaign);
    static bool IsExcludedPlatform(const char* cell);
    // The winner of the curio counters: the first largest above 0, as a curio index; -1 for none.
    static int32_t FindFavouriteCurio(const SaveSlotRecord& record);

    int32_t GetPhase() const { return m_phase; }
    float GetScroll() const { return m_scrollRoot.m_position.y; }
    float GetSlowDownMark() const { return m_slowDownMark; }
    float GetTotalTime() const { return m_totalTime; }
    qzTextComponent* GetPulseLine() const { return m_pulseLine; }
    uint32_t GetHeadingColour() const { return m_headingColour; }
    SkipPrompt& GetSkipPrompt() { return m_skipPrompt; }
    KingTrumpeters* GetTrumpeter(int32_t index) const { return m_trumpeters[index]; }
    // The text lines in the order they were laid out.
    qzTextComponent* FindLine(const char* text) const;

private:
    void BuildLines();
    void ClearLines();
    void LayOutRow(uint32_t row);
    void Flush();
    qzTextComponent* AddLine(const char* text, uint32_t colour, uint32_t alignment, float x, float y, float depth,
                             float boxWidth = 0.0f);
    void LayOutStatistics();
    void AwardAchievements();
    void Decorate();
    void RequestExit();
    void UpdateStars(float dt);
    void SpawnTrumpeters();
    const char* Cell(uint32_t row, int32_t column) const;
    const char* Menu(const char* key) const;

    SkipPrompt m_skipPrompt;
    qzParticleEffectComponent* m_emitters[5] = {};
    qzAnimComponent* m_locket = nullptr;
    qzAnimComponent* m_tower = nullptr;
    static constexpr int32_t kStarCount = 144;
    qzAnimComponent* m_stars[kStarCount] = {};
    float m_starTimers[kStarCount] = {};
    int32_t m_starModes[kStarCount] = {};
    float m_slowDownMark = -1e30f;  // without a "stats" row the roll runs at the fast speed
    float m_phaseTime = 0.0f;
    float m_totalTime = 0.0f;
    int32_t m_phase = kPhase_Hold;
    qzSoundEmitter m_soundEmitter;
    qzLocalizedStringTable m_menuStrings;
    qzTransformComponent m_scrollRoot;
    qzStringTableRef m_table;
    uint32_t m_nextRow = 1;
    uint32_t m_rowCount = 0;
    float m_pulseTimer = 0.0f;
    qzTextComponent* m_pulseLine = nullptr;
    int32_t m_pulseIndex = 0;
    int32_t m_pulseStep = 1;
    uint32_t m_headingColour = 0;
    int32_t m_languageColumn = -1;
    int32_t m_englishColumn = -1;
    int32_t m_rColumns[kColumnCount] = {};
    bool m_trumpetersSpawned = false;
    KingTrumpeters* m_trumpeters[kTrumpeterCount] = {};
    uint32_t m_campaign = 0;

    // Layout state of BuildLines.
    float m_cursorY = 0.0f;
    int32_t m_leftCount = 0, m_rightCount = 0;
    float m_leftOffset = 0.0f, m_rightOffset = 0.0f;
    bool m_fullWidth = false;
};
