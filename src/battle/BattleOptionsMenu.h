#pragma once
// The pause menu's versus page: the options page, whose only working item closes it, and the controller sync,
// where each joined player of the session in turn claims a controller by holding any of its buttons for a
// second. Other multiplayer modes use the same sync with their own prompts. The pause menu owns it and removes
// it once it reports state 0.
#include <cstdint>

#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class CornerCursor;
class ListLayout;
class TiledRectAnim;
class qzTextComponent;

class BattleOptionsMenu : public qzComponent, public qzObject, public qzMenuImplementor, public StateListener {
public:
    enum State : int32_t {
        kState_Closed = 0,
        kState_Opening = 1,
        kState_Closing = 2,
        kState_Options = 3,
        kState_SyncSetup = 4,
        kState_SyncStep = 5,
        kState_Claimed = 6,
    };
    enum Prompt : int32_t { kPrompt_Needed = 0, kPrompt_LeaveGame, kPrompt_Join, kPrompt_Confirm, kPrompt_Back, kPrompts };
    static constexpr const char* kLayoutPath = "menus/battle_options.mnb";
    // The keys of "menus/menus.stb" the sync shows; the prompts are formats taking the player's number twice.
    static constexpr const char* kStringKeys[] = {"battle_p_needed", "battle_p_join",       "game_p_needed",
                                                  "game_p_join",     "pause_leavegame_req", "confirm_button_a",
                                                  "back_button_b"};
    static constexpr int32_t kKey_Frame = 1;
    static constexpr int32_t kCloseValue = 3;
    static constexpr int32_t kBackSound = 77;
    static constexpr float kClearTime = 0.2f;  // seconds of a sync step whose input is cleared
    static constexpr float kHoldTime = 1.0f;
    static constexpr float kClaimedTime = 0.1f;
    static constexpr int32_t kMaxClaims = 4;
    static constexpr uint32_t kNeededColour = 0xFF0038FCu;

    // startPage: 3 (options) or 4 (sync); priority, when 0 or more, goes to the menu manager.
    BattleOptionsMenu(int32_t startPage, int32_t priority);
    ~BattleOptionsMenu() override;
    BattleOptionsMenu(const BattleOptionsMenu&) = delete;
    BattleOptionsMenu& operator=(const BattleOptionsMenu&) = delete;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

    // qzMenuImplementor
    bool IsInputEnabled() override { return true; }
    bool CanSelect(int32_t, int32_t) override { return true; }
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnLanguageChanged() override {}

    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    void ShowJoinPrompt(int32_t playerNumber);
    int32_t GetState() const { return m_stateMachine.GetState(); }

    int32_t m_startPage;
    CornerCursor* m_cursor = nullptr;
    qzMenuManager* m_menu = nullptr;
    qzStateMachine m_stateMachine;
    uint8_t m_closeAnimated = 0;
    TiledRectAnim* m_frame = nullptr;
    qzSoundEmitter m_emitter;
    float m_holdTimer = 0.0f;
    int32_t m_forcedChannel = -1;
    qzTextComponent* m_prompts[kPrompts] = {};
    ListLayout* m_meter = nullptr;
    int32_t m_claimed[kMaxClaims] = {};
    int32_t m_claimedCount = 0;
    int32_t m_nextPlayer = 0;
    int32_t m_finishedAt = -1;
    float m_frameDt = 0.0f;

private:
    void Close();
    void Play(int32_t sound);
    void BuildSyncPage();
    void DeleteSyncPage();
    void FindNextPlayer();
    void UpdateHold();
    qzTextComponent* AddPrompt(const char* text, uint32_t colour, float x, float y, float z);
};
