#pragma once
// The bard's stage board in the event stages, opened as the world's modal menu: a row of four stages of the
// board table that fits the stage and the name code, a second row with the events already unlocked elsewhere,
// the selected entry's portrait and name, and the bard's dialogue to inform about an entry or to leave for it.
#include <cstdint>

#include "frontend/BoardTable.h"
#include "qzLocalizedStringTable.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class CornerCursor;
class TiledRectAnim;
class qzAnimComponent;
class qzMenuItem;
class qzTextComponent;

class CardboardMenu : public qzMenuImplementor, public qzComponent, public qzObject, public StateListener {
public:
    enum State : int32_t {
        kState_Closed = 0, kState_Choosing = 1, kState_Opening = 3, kState_Closing = 4, kState_Information = 6,
        kState_Question = 7
    };
    enum Sound : int32_t { kSound_Move = 72, kSound_Yes = 75, kSound_Open = 385, kSound_Close = 386, kSound_Opened = 387 };
    static constexpr int32_t kModalKind = 7;
    static constexpr int32_t kWindows = 3;
    static constexpr int32_t kBoardEntries = BoardTable::kEntries, kMaxEvents = BoardTable::kEvents, kSlots = 8,
                             kColumns = 4;
    static constexpr int32_t kYesScene = 1;
    static constexpr float kOpenTime = 0.16f, kDialogueGuard = 0.2f;
    static constexpr int32_t kPlayOut = 3, kPlayIn = 4;
    static constexpr uint32_t kNameCodeBoard = 232;  // also: nothing is saved
    static constexpr const char* kLayout = "menus/cardboard.mnb";
    static constexpr const char* kMapBank = "menus/levelMap.anb";
    static constexpr const char* kArrowBank = "menus/cursors.anb";
    static constexpr const char* kClearedNode = "nodeLevelCompleteKing";
    static constexpr const char* kQuestionKey = "cardboard_select";
    static constexpr const char* kYesTrigger = "TriggerYes";
    static constexpr const char* kStringKeys[] = {"cardboard_clear", "cardboard_unknown", "cardboard_unknown_desc",
                                                  "mirror_play"};
    static constexpr const auto& kBoardTables = BoardTable::kBoards;
    static constexpr const auto& kEventEntries = BoardTable::kEventEntries;

    // The four entries of the board that fits the name code and the current game state.
    static const BoardEntry* BoardVariantTable();
    static bool IsCleared(const BoardEntry& entry, uint64_t progressFlags);
    static bool IsAvailable(const BoardEntry& entry, uint64_t progressFlags);
    // The events offered in the given game state, in table order; answers how many.
    static int32_t ListEvents(int32_t gameState, uint64_t progressFlags, const BoardEntry* (&events)[kMaxEvents]);
    // Makes the owner's menu over the layout (built from "base", for the active save's hero) when it has none;
    // then the three window frames ("window1" to "window3") start widening from their centres, and those whose
    // bit is set in hiddenMask stay hidden until their owner shows them.
    static void OpenWindows(qzObject& owner, qzMenuImplementor* implementor, qzMenuManager*& menu, const char* layout,
                            qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows], uint32_t hiddenMask);
    // Deletes the three window items with their frames; the pointers are left null.
    static void DestroyWindows(qzMenuItem* (&items)[kWindows], TiledRectAnim* (&frames)[kWindows]);

    CardboardMenu();
    ~CardboardMenu() override;
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return 0; }

    // Only while closed: takes the world's modal slot and starts opening.
    void Open();

    // qzMenuImplementor
    bool CanSelect(int32_t from, int32_t to) override;
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;
    void OnExtraButton(int32_t key) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    int32_t GetEventCount() const { return m_eventCount; }
    int32_t GetSelected() const { return m_selected; }
    // The entry of a grid slot: the board's four, then the events; null for an empty slot.
    const BoardEntry* GetEntry(int32_t slot) const;
    qzMenuManager* GetMenu() const { return m_menu; }
    qzMenuItem* GetGridItem(int32_t slot) const { return slot >= 0 && slot < kSlots ? m_gridItems[slot] : nullptr; }
    qzAnimComponent* GetNode(int32_t slot) const { return slot >= 0 && slot < kSlots ? m_nodes[slot] : nullptr; }
    qzTextComponent* GetStageNameText() const { return m_stageNameText; }
    qzAnimComponent* GetPortrait() const { return m_portrait; }
    TiledRectAnim* GetWindowFrame(int32_t i) const { return m_windowFrames[i]; }
    bool IsPlayShown() const;
    static int32_t SlotKey(int32_t slot);

private:
    void Request(int32_t state);
    void Play(int32_t sound);
    void OpenLayout();
    void BuildBoard();
    void Teardown();
    void StartDialogue(const char* key, const char* insert);
    void PlayEntry();
    int32_t SlotOfKey(int32_t key) const;

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_emitter;
    qzLocalizedStringTable m_labels;
    qzMenuManager* m_menu = nullptr;
    qzMenuItem* m_windowItems[kWindows] = {};
    TiledRectAnim* m_windowFrames[kWindows] = {};
    TiledRectAnim* m_infoFrame = nullptr;
    CornerCursor* m_cursor = nullptr;
    qzAnimComponent* m_portrait = nullptr;
    qzTextComponent* m_stageNameText = nullptr;  // the layout's; deleted with the menu
    qzAnimComponent* m_arrows[2] = {};
    const BoardEntry* m_board = nullptr;
    const BoardEntry* m_events[kMaxEvents] = {};
    int32_t m_eventCount = 0;
    qzMenuItem* m_gridItems[kSlots] = {};
    qzAnimComponent* m_nodes[kSlots] = {};
    int32_t m_selected = 0;
    bool m_quietSelect = false;
};
