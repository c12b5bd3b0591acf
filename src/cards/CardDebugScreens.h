#pragma once
// The card game's two developer screens, plain rows of text on black: the AI simulation (many computer matches on
// worker threads, counting the wins of each side and the draws) and the match set-up (who plays each side, gems,
// the computer's pace), which starts an ordinary match through its env.
#include <cstdint>
#include <string>

#include "cards/CardSimWorker.h"
#include "qzObject.h"
#include "qzStateMachine.h"

class CardGameEnv;
class qzTextComponent;

// What both screens share: the title, thirteen rows, the cursor row in white.
class CardDebugRows : public qzObject, public qzComponent, public StateListener {
public:
    static constexpr int32_t kRows = 13;
    static constexpr uint32_t kTitleColour = 0xFF0000FFu, kStatusColour = 0xFF00FFFFu, kRowColour = 0xFF00FF00u,
                              kCursorColour = 0xFFFFFFFFu;
    // The first action of the list pressed this update, or none.
    enum Action : int32_t { kNone = -1, kUp, kDown, kLeft, kRight, kSelect, kBack, kConfirm };

    explicit CardDebugRows(const char* title);
    ~CardDebugRows() override;
    void Update(float dt) override;
    void OnStateExit() override {}
    int32_t GetState() const { return m_stateMachine.GetState(); }
    const std::string& RowText(int32_t row) const { return m_texts[row]; }
    uint32_t RowColour(int32_t row) const;
    // Rewrites every row; no cursor row with -1.
    void RefreshRows(int32_t cursor);
    virtual std::string FormatRow(int32_t row) const = 0;
    // Up and down between the rows.
    bool MoveCursor(int32_t action);

    int32_t m_cursor = 0;

protected:
    static int32_t ReadAction(bool confirmCounts);
    void PlaceRow(int32_t row, float x, float y);

    qzStateMachine m_stateMachine{this};
    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_rows[kRows] = {};
    std::string m_texts[kRows];
    uint32_t m_savedClear = 0;
};

class CardAiSimScreen : public CardDebugRows {
public:
    static constexpr int32_t kMaxWorkers = 8;
    enum State : int32_t { kState_Setup = 0, kState_Running = 1 };

    CardAiSimScreen();
    ~CardAiSimScreen() override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    void OnStateEnter() override;
    void OnStateUpdate() override;
    std::string FormatRow(int32_t row) const override;
    // The row's left (-1) or right (+1).
    void Change(int32_t row, int32_t step);
    void StopWorkers();
    static int32_t StepMatches(int32_t matches, int32_t step);
    const std::string& GetStatus() const { return m_status; }
    int32_t ActiveWorkers() const { return std::max(0, std::min(m_threads, kMaxWorkers)); }

    uint32_t m_level[2] = {1, 1};
    uint32_t m_maxArrows[2] = {36, 36};
    uint32_t m_minArrows[2] = {12, 12};
    uint32_t m_balance[2] = {0, 0};
    uint32_t m_gems = 3;
    int32_t m_matches = 1000;
    int32_t m_threads = 7;
    CardSimWorker m_workers[kMaxWorkers];

private:
    void StartWorkers();
    int32_t m_started = 0;
    std::string m_status = "Select to run";
    qzTextComponent* m_statusText = nullptr;
};

class CardMatchSetupScreen : public CardDebugRows {
public:
    explicit CardMatchSetupScreen(CardGameEnv* env);
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    void OnStateEnter() override {}
    void OnStateUpdate() override;
    std::string FormatRow(int32_t row) const override;
    void Change(int32_t row, int32_t step);

    CardGameEnv* m_env;
    uint32_t m_level[2] = {0, 0};
    uint32_t m_gems = 3;
    uint32_t m_minArrows[2] = {12, 12};
    uint32_t m_maxArrows[2] = {36, 36};
    int32_t m_balance[2] = {0, 0};
    bool m_autoAi = true;
    bool m_fastAi = false;
};
