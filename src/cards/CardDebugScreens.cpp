/*
 * Runs two text-row developer screens on a shared base that owns the rows, the cursor and the
 * reading of one action per update. Up and down move the cursor, left and right go to the screen's
 * Change, and RefreshRows then rebuilds the texts through the virtual FormatRow. The simulation
 * screen switches between a set-up state and a running state: entering the running state starts
 * the worker threads, and its updates add up their counters until the matches are played or back
 * is pressed. The match screen has no such states and hands its choices to the env on confirm.
 */
#include "cards/CardDebugScreens.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "cards/CardGameEnv.h"
#include "frontend/ConfirmButtons.h"
#include "frontend/WidgetPieces.h"
#include "qzInput.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"

namespace {
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kCentred = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY;
constexpr float kDepth = 1.25f, kRowStep = 1.2f, kTitleY = 10.0f;
constexpr uint32_t kArrowCap = 36, kGemCap = 8;
// The order must match the Action enum, because ReadAction returns the index found here as the
// action: "select" is 4, kSelect, and "buttonB" is 5, kBack.
constexpr const char* kActions[] = {"up", "down", "left", "right", "select", "buttonB"};

// Text beyond 63 characters is cut off by the buffer size.
std::string Printed(const char* format, int32_t value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}
std::string Printed(const char* format, const char* value) {
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

// Compares before subtracting, so the unsigned value cannot wrap below zero: 5 lowered by 10 with
// floor 0 fails 5 >= 10 and gives 0, while 30 gives 20.
void Lower(uint32_t& value, uint32_t step, uint32_t floor) { value = value >= floor + step ? value - step : floor; }
void Raise(uint32_t& value, uint32_t step, uint32_t cap) { value = std::min(value + step, cap); }
// A row's left (step < 0) or right by `by`, kept within floor..cap.
void Step(uint32_t& value, int32_t step, uint32_t by, uint32_t floor, uint32_t cap) {
    if (step < 0) Lower(value, by, floor);
    else Raise(value, by, cap);
}
constexpr uint32_t kNoCap = 0xFFFFFFFFu;
}  // namespace

// ---- the rows ----

CardDebugRows::CardDebugRows(const char* title) {
    AddComponent(&m_stateMachine, false);
    qzRenderPass* screen = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    m_title = WidgetPieces::NewText(screen, title, kTitleColour, kCentred, WidgetPieces::kFontSize,
                                    qzVec3(0.0f, kTitleY, kDepth));
    AddComponent(m_title, true);
    for (qzTextComponent*& row : m_rows) {
        row = WidgetPieces::NewText(screen, "", kRowColour, kCentred, WidgetPieces::kFontSize, qzVec3(0.0f, 0.0f, kDepth));
        AddComponent(row, true);
    }
    qzRenderPass* clear = qzRenderPass::Get(qzRenderPass::kPass_Clear);
    // Saved before black replaces it, so the destructor can give the pass its former colour back.
    m_savedClear = clear->GetClearColour();
    clear->SetClearColour(kBlack);
    m_stateMachine.RequestState(0);
}

CardDebugRows::~CardDebugRows() {
    qzRenderPass::Get(qzRenderPass::kPass_Clear)->SetClearColour(m_savedClear);
    // The state machine is a member of this object, so it leaves the component list before
    // DestroyComponents deals with the rest.
    RemoveComponent(&m_stateMachine);
    DestroyComponents();
}

void CardDebugRows::Update(float dt) { UpdateComponents(dt); }

void CardDebugRows::PlaceRow(int32_t row, float x, float y) {
    if (m_rows[row]) m_rows[row]->m_position = qzVec3(x, y, kDepth);
}

uint32_t CardDebugRows::RowColour(int32_t row) const { return m_rows[row]->m_renderObject.m_colour; }

void CardDebugRows::RefreshRows(int32_t cursor) {
    for (int32_t row = 0; row < kRows; ++row) {
        m_texts[row] = FormatRow(row);
        m_rows[row]->SetText(m_texts[row].c_str());
        m_rows[row]->SetColour(row == cursor ? kCursorColour : kRowColour);
    }
}

// Reports a single action per update. The list is searched in order, so up wins over down when
// both are held, and the confirm is looked at last.
int32_t CardDebugRows::ReadAction(bool confirmCounts) {
    qzInput* input = qzInput::GetIfExists();
    const qzController* pad = input ? input->GetController(0) : nullptr;
    if (!pad) return kNone;
    // The set-up screen's list is the four directions and the game's confirm; "select" and "buttonB" are the
    // simulation screen's (a swapped confirm is "buttonB", which must not read as back there).
    const int32_t count = confirmCounts ? int32_t(kSelect) : int32_t(std::size(kActions));
    for (int32_t a = 0; a < count; ++a) {
        if (pad->GetActionValueByName(kActions[a]) != 0.0f) return a;
    }
    if (confirmCounts && ConfirmButtons::IsConfirmPressed(pad, true)) return kConfirm;
    return kNone;
}

// Answers whether the action was a vertical one, not whether the cursor moved: up on row 0 changes
// nothing and still returns true, so callers are done with that update. Other actions, kNone
// included, return false.
bool CardDebugRows::MoveCursor(int32_t action) {
    if (action == kUp && m_cursor > 0) --m_cursor;
    else if (action == kDown && m_cursor < kRows - 1) ++m_cursor;
    else return action == kUp || action == kDown;
    RefreshRows(m_cursor);
    return true;
}

// ---- the simulation ----

uint32_t CardAiSimScreen::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

CardAiSimScreen::CardAiSimScreen() : CardDebugRows("RUVIDAD AI SIM") {
    for (int32_t row = 0; row < kRows; ++row) {
        // Rows 0 to 6 run down from y 9.0 to 1.8 at x 0; rows 7 to 12 start again at 9.0 at x 20
        // and end at 3.0.
        PlaceRow(row, row < 7 ? 0.0f : 20.0f, 9.0f - kRowStep * float(row < 7 ? row : row - 7));
    }
    m_statusText = WidgetPieces::NewText(qzRenderPass::Get(qzRenderPass::kPass_Screen), m_status.c_str(), kStatusColour,
                                         kCentred, WidgetPieces::kFontSize, qzVec3(0.0f, -8.0f, 1.25f));
    AddComponent(m_statusText, true);
}

// The threads work on m_workers, which is a member, so they must be joined before the members are
// destroyed.
CardAiSimScreen::~CardAiSimScreen() { StopWorkers(); }

// Steps by the size of the current decade. The upward tests exclude the boundary and the downward
// ones include it, so a step can be taken back: 900 goes up to 1000 and 1000 down to 900, while
// 1000 goes up to 2000 and 2000 down to 1000.
int32_t CardAiSimScreen::StepMatches(int32_t matches, int32_t step) {
    if (step > 0) {
        if (matches < 100) return matches + 10;
        if (matches < 1000) return matches + 100;
        if (matches < 10000) return matches + 1000;
        if (matches < 100000) return matches + 10000;
        return matches + 100000;
    }
    // 10 is the floor; going below it would leave no matches to play.
    if (matches <= 10) return matches;
    if (matches <= 100) return matches - 10;
    if (matches <= 1000) return matches - 100;
    if (matches <= 10000) return matches - 1000;
    if (matches <= 100000) return matches - 10000;
    return matches - 100000;
}

std::string CardAiSimScreen::FormatRow(int32_t row) const {
    // Rows 0 to 4 belong to the first side and 5 to 9 to the second; the shared rows from 10 on
    // ignore this value.
    const int32_t side = row < 5 ? 0 : 1;
    switch (row) {
    case 0: case 5: return Printed(side ? "2 level: %d" : "1 level: %d", int32_t(m_level[side]));
    case 1: case 6: return Printed(side ? "2 deck: %s" : "1 deck: %s", "random");
    case 2: case 7: return Printed(side ? "2 min arw: %d" : "1 min arw: %d", int32_t(m_minArrows[side]));
    case 3: case 8: return Printed(side ? "2 max arw: %d" : "1 max arw: %d", int32_t(m_maxArrows[side]));
    case 4: case 9: return Printed(side ? "2 balance: %d%%" : "1 balance: %d%%", int32_t(m_balance[side]));
    case 10: return Printed("Gems: %d", int32_t(m_gems));
    case 11: return Printed("Matches: %d", m_matches);
    default: return Printed("Treads: %d", m_threads);
    }
}

// The deck rows 1 and 6 fall to the default and do not change. For the arrows, a step that would
// put the minimum above the maximum is ignored, so with both at 12, right on the minimum and left
// on the maximum do nothing.
void CardAiSimScreen::Change(int32_t row, int32_t step) {
    const int32_t side = row < 5 ? 0 : 1;
    switch (row) {
    case 0: case 5:
        Step(m_level[side], step, 1, 0, kNoCap);
        break;
    case 2: case 7:
        // At least one arrow: a deck of no cards has nothing to play.
        if (step < 0) Lower(m_minArrows[side], 1, 1);
        else if (m_minArrows[side] < m_maxArrows[side]) ++m_minArrows[side];
        break;
    case 3: case 8:
        if (step < 0) {
            if (m_maxArrows[side] > m_minArrows[side]) --m_maxArrows[side];
        } else {
            Raise(m_maxArrows[side], 1, kArrowCap);
        }
        break;
    case 4: case 9:
        Step(m_balance[side], step, 10, 0, 100);
        break;
    case 10:
        Step(m_gems, step, 1, 0, kGemCap);
        break;
    case 11: m_matches = StepMatches(m_matches, step); break;
    // Has a floor of 0 but no upper limit here; ActiveWorkers clamps the number to kMaxWorkers
    // when the threads start, so a row showing 12 runs 8.
    case 12: m_threads = step < 0 ? std::max(0, m_threads - 1) : m_threads + 1; break;
    default: break;
    }
}

// The rows are first filled here rather than in the constructor, and they are redrawn with the
// cursor on each return to the set-up state.
void CardAiSimScreen::OnStateEnter() {
    if (GetState() == kState_Setup) {
        RefreshRows(m_cursor);
        return;
    }
    StartWorkers();
}

void CardAiSimScreen::StartWorkers() {
    // A second start (two updates in one frame both see select) must not orphan the threads already running.
    StopWorkers();
    // Kept apart from m_threads so that the totals are summed over the workers of this run.
    m_started = ActiveWorkers();
    for (int32_t i = 0; i < m_started; ++i) {
        CardSimWorker& worker = m_workers[i];
        for (int32_t side = 0; side < 2; ++side) {
            worker.minArrows[side] = m_minArrows[side];
            worker.maxArrows[side] = m_maxArrows[side];
            worker.balance[side] = m_balance[side];
            // Each side's level reaches no worker: both search with the default block.
            worker.params[side] = &CardAiParams::Default();
        }
        // Each worker is given the full number, not a share of it: 7 threads at 1000 matches make
        // the status line count towards 7000.
        worker.matches = uint32_t(std::max(m_matches, 0));
        worker.gems = m_gems;
        // Counters and flags are reset before the thread is created, since it may run at once; the
        // stop flag in particular is still set from the StopWorkers call above.
        worker.played = 0;
        worker.wins[0] = worker.wins[1] = 0;
        worker.draws = 0;
        worker.stop = false;
        worker.done = false;
        char name[32];
        std::snprintf(name, sizeof(name), "Card Sim %d", i + 1);
        worker.thread = SDL_CreateThread(CardSimWorker::Run, name, &worker);
        if (!worker.thread) {
            worker.done = true;
            continue;
        }
        worker.threadId = uint32_t(SDL_GetThreadID(worker.thread));
    }
}

// May be called repeatedly: a joined worker's thread pointer is cleared, so it is not waited for
// twice. It blocks the caller until the threads have ended, and leaves the counters as they were.
void CardAiSimScreen::StopWorkers() {
    for (CardSimWorker& worker : m_workers) {
        worker.stop = true;
        // Every thread started is joined, finished or not.
        if (worker.thread) {
            SDL_WaitThread(worker.thread, nullptr);
            worker.thread = nullptr;
        }
    }
}

void CardAiSimScreen::OnStateUpdate() {
    const int32_t action = ReadAction(false);
    if (GetState() == kState_Setup) {
        // A vertical action ends the update here, even at the first or last row.
        if (MoveCursor(action)) return;
        if (action == kLeft || action == kRight) {
            Change(m_cursor, action == kLeft ? -1 : 1);
            RefreshRows(m_cursor);
        } else if (action == kSelect) {
            m_stateMachine.RequestState(kState_Running);
            // No row is highlighted during a run, as the rows cannot be edited then.
            RefreshRows(-1);
        }
        return;
    }
    // Back is the one action the running state answers to. The status line keeps its last counts
    // afterwards.
    if (action == kBack) {
        StopWorkers();
        m_stateMachine.RequestState(kState_Setup);
        RefreshRows(m_cursor);
        return;
    }
    uint32_t played = 0, matches = 0, left = 0, right = 0, draws = 0;
    for (int32_t i = 0; i < m_started; ++i) {
        // The counters are read one by one while the workers go on, so a line shown mid-run may
        // have wins and draws that do not add up to the played count.
        played += m_workers[i].played.load();
        matches += m_workers[i].matches;
        left += m_workers[i].wins[0].load();
        right += m_workers[i].wins[1].load();
        draws += m_workers[i].draws.load();
    }
    char text[128];
    std::snprintf(text, sizeof(text), "%d/%d left:%d right:%d draws:%d", int32_t(played), int32_t(matches),
                  int32_t(left), int32_t(right), int32_t(draws));
    // The text component is touched when the line differs from the last one, not on every update.
    if (m_status != text) {
        m_status = text;
        m_statusText->SetText(text);
    }
    // Tested after the status line is written, so the final totals stay on screen. With 0 threads
    // both sums are 0 and the run ends on its first update.
    if (played == matches) {
        StopWorkers();
        m_stateMachine.RequestState(kState_Setup);
    }
}

// ---- the match set-up ----

uint32_t CardMatchSetupScreen::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

CardMatchSetupScreen::CardMatchSetupScreen(CardGameEnv* env) : CardDebugRows("RUVIDAD MATCH"), m_env(env) {
    for (int32_t row = 0; row < kRows; ++row) PlaceRow(row, 3.2f, 8.0f - kRowStep * float(row));
    // OnStateEnter is empty on this screen, so the rows are filled here. The base constructor
    // could not do it, because FormatRow is pure virtual there.
    RefreshRows(m_cursor);
}

std::string CardMatchSetupScreen::FormatRow(int32_t row) const {
    switch (row) {
    // Level 0 stands for a human player; a level from 1 up is shown as the computer's.
    case 0: return m_level[0] ? Printed("Blue AI: %d", int32_t(m_level[0])) : "Blue: Player";
    case 1: return m_level[1] ? Printed("Red AI: %d", int32_t(m_level[1])) : "Red: Player";
    case 2: return Printed("Gems: %d", int32_t(m_gems));
    case 3: return Printed("Auto AI: %s", m_autoAi ? "yes" : "no");
    case 4: return Printed("Fast AI: %s", m_fastAi ? "yes" : "no");
    case 5: return Printed("Blue deck: %s", "zeros");
    case 6: return Printed("Red deck: %s", "zeros");
    case 7: return Printed("Blue arrows min: %d", int32_t(m_minArrows[0]));
    case 8: return Printed("Blue arrows max: %d", int32_t(m_maxArrows[0]));
    case 9: return Printed("Blue arrows balance: %d%%", m_balance[0]);
    case 10: return Printed("Red arrows min: %d", int32_t(m_minArrows[1]));
    case 11: return Printed("Red arrows max: %d", int32_t(m_maxArrows[1]));
    default: return Printed("Red arrows balance: %d%%", m_balance[1]);
    }
}

void CardMatchSetupScreen::Change(int32_t row, int32_t step) {
    // Used by the arrow and balance rows: 7 to 9 are blue, side 0, and 10 to 12 red, side 1. The
    // two level rows index by the row itself.
    const int32_t side = row < 10 ? 0 : 1;
    switch (row) {
    case 0: case 1:
        Step(m_level[row], step, 1, 0, kNoCap);
        break;
    case 2:
        Step(m_gems, step, 1, 0, kGemCap);
        break;
    // The two yes/no rows flip on left and right alike.
    case 3: m_autoAi = !m_autoAi; break;
    case 4: m_fastAi = !m_fastAi; break;
    case 7: case 10:
        Step(m_minArrows[side], step, 1, 1, kArrowCap);
        break;
    case 8: case 11:
        Step(m_maxArrows[side], step, 1, 1, kArrowCap);
        break;
    case 9: case 12:
        // The balance is signed here, so it can dip below zero before the clamp: left at 0 makes
        // -5 and then 0. A step is 5, against 10 on the simulation screen.
        m_balance[side] = std::clamp(m_balance[side] + 5 * step, 0, 100);
        break;
    default: break;
    }
}

void CardMatchSetupScreen::OnStateUpdate() {
    const int32_t action = ReadAction(true);
    if (MoveCursor(action)) return;
    if (action == kLeft || action == kRight) {
        Change(m_cursor, action == kLeft ? -1 : 1);
        // Without an env a confirm is ignored, and the rows can still be edited.
        RefreshRows(m_cursor);
    } else if (action == kConfirm && m_env) {
        // Two decks of 12 cards, every entry card 0. Being static, the array outlives the call.
        static const int32_t kZeroDecks[24] = {};
        m_env->StartMatch(int32_t(m_level[0]), int32_t(m_level[1]), m_gems, m_autoAi, m_fastAi, kZeroDecks);
    }
}
