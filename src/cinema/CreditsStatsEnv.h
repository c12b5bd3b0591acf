#pragma once
// The developer statistics screen (state 228): the global statistics summed over all players, a totals page
// and a page of averages per started game, switched with confirm and scrolled with up and down.
#include <cstddef>
#include <cstdint>

#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"

class qzTextComponent;

class CreditsStatsEnv : public qzEnv {
public:
    enum Page : int32_t { kPage_Totals = 0, kPage_Averages = 1 };
    static constexpr uint32_t kStageRows = 12;
    static constexpr float kRowStep = 1.6f;
    static constexpr float kFirstRowY = -11.2f;
    static constexpr float kScrollRate = 12.0f;  // units per unit of step; the step is 4 dt per held direction
    static constexpr float kVisibleLimit = 20.0f;
    static constexpr uint32_t kMaxHours = 999;
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr const char* kStrings = "menus/menus.stb";
    // Rows of the statistics table.
    enum StatRow : uint32_t {
        kStat_Started = 1, kStat_NewGames = 2, kStat_GigaDeath = 4,
        kStat_StageCompleted = 5, kStat_StageTime = 6, kStat_StageHaul = 7, kStat_StageDeaths = 8,
    };

    CreditsStatsEnv();
    ~CreditsStatsEnv() override;
    void Update(float dt) override;
    void Build();

    // "h:mm:ss" of a time in seconds, hours capped at 999.
    static void FormatTime(double seconds, char* out, size_t size);

    int32_t GetPage() const { return m_page; }
    const qzTransformComponent* GetScrollRoot() const { return m_scrollRoot; }
    // The first text of the display with this text, or null.
    const qzTextComponent* FindText(const char* text) const;

private:
    qzTextComponent* AddText(const char* text, float x, float y, uint32_t alignment, uint32_t colour = 0xFFFFFFFFu,
                             float boxWidth = 0.0f);

    qzObject* m_display = nullptr;  // owns every text of the table; not one of the env's components
    qzLocalizedStringTable m_strings;
    qzTransformComponent* m_scrollRoot = nullptr;
    int32_t m_page = kPage_Totals;
};
