#pragma once
// The pause menu: freezes the stage as the world's modal object and offers resume, options, body swap, the
// feats, restart, leaving the co-op game, exit to the map, quitting to the title and quitting the game. One
// class serves four owners, told apart by the mode: 0 the HUD of player 0, 1 the world map (nothing to
// freeze), 2 a stage exit (opens on the exit-to-map question), 3 the versus battle ("battlePause" page).
#include <cstdint>
#include <vector>

#include "hud/HudTables.h"
#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTextComponent.h"

class AchievementsEnv;
class BattleOptionsMenu;
class BodySwapEnv;
class CornerCursor;
class OptionsMenu;
class PlayerLabel;
class TiledRectAnim;
class qzEnv;

class PauseMenu : public qzComponent, public qzObject, public qzMenuImplementor, public StateListener {
public:
    enum Mode : int32_t { kMode_Stage = 0, kMode_Map = 1, kMode_Warp = 2, kMode_Battle = 3 };
    enum State : int32_t {
        kState_Closed = 0,
        kState_Opening = 1,
        kState_Closing = 2,
        kState_Main = 3,
        kState_Options = 4,
        kState_BattleOptions3 = 5,
        kState_BattleOptions4 = 6,
        kState_BattleOptionsJoin = 7,
        kState_Confirm = 8,
        kState_Feats = 10,
        kState_BodySwap = 11,
    };
    // Item keys of "menus/pause.mnb".
    enum Key : int32_t {
        kKey_Frame = 1,
        kKey_Resume = 3,
        kKey_Hidden = 4,
        kKey_Options = 5,
        kKey_BodySwap = 6,
        kKey_Feats = 7,
        kKey_Restart = 8,
        kKey_Leave = 9,
        kKey_QuitChallenge = 10,
        kKey_ExitToMap = 11,
        kKey_QuitToTitle = 12,
        kKey_QuitGame = 13,
        kKey_Question = 14,
        kKey_No = 15,
        kKey_Yes = 16,
        kKey_No2 = 19,
        kKey_Yes2 = 20,
        kKey_BattleResume = 22,
        kKey_BattleOptions3 = 23,
        kKey_BattleOptions4 = 24,
        kKey_BattleQuit = 25,
    };
    enum Sound : int32_t { kSound_Open = 74, kSound_Back = 77, kSound_Accept = 78, kSound_Move = 72 };
    static constexpr const char* kLayoutPath = HudTables::kPauseLayout;
    static constexpr const char* kGroups[] = {"base", "pause", "confirm", "confirmStage", "battlePause"};
    static constexpr float kTile = 1.6f;
    static constexpr float kReenterGuard = 1.0f / 15.0f;  // seconds before feats or body swap open again
    static constexpr float kBackDelay = 0.05f;
    static constexpr float kSimpleCloseDelay = 0.1f;
    static constexpr int kKeyEscape = 5;
    static constexpr uint32_t kCodeSimple = 232, kCodeSimpleOff = 393, kCodeRestricted = 249;
    static constexpr float kJoinDeviceLost = 0.5f;  // seconds a co-op controller is without its device
    static constexpr float kLabelX = 0.0f, kLabelY = 8.7f, kLabelZ = 1.5f;

    // Arms the game tick's lost-focus auto-pause; the pause menus clear it while they can open themselves (one
    // flag for all of them: the last writer wins).
    static inline uint8_t s_focusPauseAllowed = 0;

    PauseMenu(int32_t mode, bool allowExitToMap);
    ~PauseMenu() override;

    void Update(float dt) override;
    // The world may take a pause menu now: no modal object pending, pausing enabled, no screen transition, and
    // the world allows pausing.
    static bool CanOpen();
    // The keys the main page removes for the pausing situation, in the order they are listed.
    struct PageSituation {
        uint32_t heroType;
        bool challenge;
        bool coop;
        int32_t pausingPlayer;
        bool code232;
        bool code249;
        int32_t gameState;
    };
    static std::vector<int32_t> RemovedKeys(const PageSituation& situation);

    int32_t GetState() const { return m_stateMachine.GetState(); }

    // qzMenuImplementor
    bool CanSelect(int32_t, int32_t) override;
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnExtraButton(int32_t key) override;
    // StateListener
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    int32_t m_pausingPlayer = 0;
    bool m_simpleMode = false;
    qzMenuManager* m_pMenu = nullptr;
    PlayerLabel* m_pLabel = nullptr;  // owned; shown only in a co-op game
    OptionsMenu* m_pOptions = nullptr;
    BattleOptionsMenu* m_pBattleOptions = nullptr;
    AchievementsEnv* m_pFeats = nullptr;
    BodySwapEnv* m_pBodySwap = nullptr;
    float m_lastStep = 0.0f;
    int32_t m_confirmTarget = 0;
    qzStateMachine m_stateMachine{this};
    int32_t m_mode;
    bool m_enabled = true;
    bool m_allowExitToMap;
    bool m_openIntoJoin = false;
    TiledRectAnim* m_pFrame = nullptr;
    CornerCursor* m_pCursor = nullptr;
    qzSoundEmitter m_emitter;
    int32_t m_language = -1;
    qzTextComponent m_pauseText;

private:
    void OpeningTest();
    void Open(int32_t player);
    void ReleaseWorld();
    void RefreshLanguage();
    void BuildMainPage();
    void MainPageInput();
    void AnswerNo();
    void AnswerYes();
    void BuildConfirmPage();
    void Build(const char* group);
    void GoTo(int32_t state) { m_stateMachine.RequestState(state); }
    void Play(int32_t sound);
    bool FirstFrameBackFromScreen() const;
    // A co-op controller lost its device, or a channel was unplugged while the pads were the last input.
    bool DeviceLost();
    void ShowLabel(bool show);
    // Start and the menu's select share their first key, and the keyboard gave the last input.
    bool StartSharesSelectKey() const;
};
