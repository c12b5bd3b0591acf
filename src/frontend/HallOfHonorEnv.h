#pragma once
// The demo's high-score screen: when the run that just ended beats one of the ten records of its stage, the
// player engraves three initials first; then the table of the stage for the current hero, the new row blinking.
// It leads on to the splash screen when opened from the title, else to the demo end screen.
#include <cstdint>

#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzStateMachine.h"

class qzAnimComponent;
class qzController;
class qzTextComponent;

class HallOfHonorEnv : public qzEnv, public StateListener {
public:
    enum State : int32_t { kState_Engrave = 0, kState_Table = 1 };
    static constexpr const char* kPak = "demo_highscore.pak";
    static constexpr const char* kBank = "menus/hallOfHonor.anb";
    static constexpr int32_t kMusicScene = 2, kMusicEvent = 47;
    static constexpr float kLetterRepeat = 0.25f, kInputDelay = 1.5f, kTimeout = 120.0f;  // seconds
    static constexpr float kBlinkStep = 0.1f;
    static constexpr int32_t kRows = 10;
    static constexpr uint32_t kHighlight = 0xFFFCC038u;
    static constexpr uint32_t kBlinkColours[5] = {0xFF8C0094u, 0xFFD400DCu, 0xFFFC78FCu, 0xFFFCB8FCu, 0xFFFCF8FCu};
    static constexpr uint32_t kMedalColours[3] = {0xFF78D8F8u, 0xFFBCBCBCu, 0xFF007CACu};
    static constexpr const char* kStageKeys[3] = {"map_plains", "map_zavodudov", "map_village"};
    static constexpr const char* kStringKeys[3] = {"demo_hallofhonor", "demo_engrave", "demo_yourscore"};

    HallOfHonorEnv();
    ~HallOfHonorEnv() override;
    void Update(float dt) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // "mm:ss" of a play time; 99:99 from two hours on, 00:00 for a negative or damaged time.
    static void FormatTime(float seconds, char* out, uint32_t size);

    int32_t GetState() const { return m_stateMachine.GetState(); }
    const char* GetInitials() const { return m_initials; }
    int32_t GetCursor() const { return m_cursor; }
    qzTextComponent* GetRowText(int32_t rank) const { return rank >= 0 && rank < kRows ? m_rowTexts[rank] : nullptr; }
    qzTextComponent* GetBlinkRow() const { return m_blinkRow; }
    qzTextComponent* GetYourScore() const { return m_yourScore; }
    qzTextComponent* GetTitle() const { return m_title; }

private:
    qzTextComponent* NewText(const char* text, uint32_t colour, uint32_t alignment, float x, float y);
    const char* Localized(const char* key) const;
    qzController* Controller() const;
    bool Pressed(const char* action) const;
    bool Held(const char* action) const;
    void UpdateEngrave();
    void EnterTable();
    void UpdateTable();
    void StepLetter(int32_t step);

    qzStateMachine m_stateMachine;
    qzLocalizedStringTable m_strings;
    qzAnimComponent* m_background = nullptr;
    qzTextComponent* m_initialsText = nullptr;
    qzTextComponent* m_cursorText = nullptr;
    uint8_t m_cursor = 0;
    char m_initials[4] = {'A', 'A', 'A', '\0'};
    float m_upHeldTime = 0.0f;
    float m_downHeldTime = 0.0f;
    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_rowTexts[kRows] = {};
    qzTextComponent* m_blinkRow = nullptr;
    qzTextComponent* m_yourScore = nullptr;
    float m_blinkTimer = 0.0f;
    int32_t m_blinkIndex = 0;
    int32_t m_blinkStep = 1;
    float m_lastDt = 0.0f;
};
