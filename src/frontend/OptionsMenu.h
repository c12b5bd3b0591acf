#pragma once
// The settings overlay: a component the title screen and the pause menu add to their environment. It builds
// its pages from "menus/options.mnb", places the option rows and the volume sliders on them, hosts the binding
// and calibration panels, and (on the title only) deletes all saved data. The owner watches its state and
// removes it once it is Closed; the owner also requests the saves.
#include <cstdint>

#include "qzMenuManager.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class CornerCursor;
class MessagePrompt;
class OptionItem;
class ProgressBar;
class TiledRectAnim;

class OptionsMenu : public qzComponent, public qzObject, public qzMenuImplementor, public StateListener {
public:
    enum State : int32_t {
        kState_Closed = 0,
        kState_Opening = 1,
        kState_Closing = 2,
        kState_PageMain = 3,
        kState_PageControls = 4,
        kState_PageControlsEdit = 5,
        kState_PageSubweaponsEdit = 6,
        kState_PageGame = 7,
        kState_PageVideo = 8,
        kState_PageAudio = 9,
        kState_PageLanguage = 10,
        kState_PageScaleCalibration = 11,
        kState_PageBrightnessCalibration = 12,
        kState_PageResolution = 13,
        kState_PageBindMode1 = 14,
        kState_PageBindMode3 = 15,
        kState_PageData = 16,
        kState_PageDataHold = 17,
        kState_PageDataDeleted = 18,
        kState_Count = 19,
    };
    static constexpr const char* kLayoutPath = "menus/options.mnb";
    // The layout each page builds on entry (null: none); its items carry it as their group.
    static constexpr const char* kPageLayouts[kState_Count] = {
        nullptr, nullptr,         nullptr,         "options",    "controls",   "controlsEdit", "subweaponsEdit",
        "game",  "video",         "audio",         "language",   nullptr,      nullptr,        "resolution",
        nullptr, nullptr,         "data",          "data_hold",  "data_deleted"};
    static constexpr int32_t kResolutionPresets[5][2] = {
        {1920, 1080}, {1600, 900}, {1280, 720}, {1152, 648}, {1024, 576}};
    static constexpr float kRowX = -12.0f;
    static constexpr float kRowZ = 0.0f;
    static constexpr float kRowSpacing = 1.6f;
    static constexpr float kBaseY = 2.6f;
    static constexpr float kBaseYKanji = 2.8f;
    static constexpr float kPageInputDelay = 0.05f;  // seconds of refused input after a page change
    static constexpr float kDeleteHoldTime = 2.4f;   // seconds "select" must be held
    static constexpr float kRestartDelay = 1.0f;     // after the deletion, before the splash screen
    static constexpr uint32_t kGaugeColour = 0xFF0038FCu;
    static constexpr uint32_t kDimmedText = 0xFF848078u;
    static constexpr int32_t kDefaultVolumesKey = 0x734EEC15;
    enum Sound : int32_t {
        kSound_Back = 77,
        kSound_Confirm = 78,
        kSound_Deleted = 105,
        kSound_Refused = 253,
        kSound_Hold = 449,
        kSound_TitleMusic = 52,
    };

    // channel -1 leaves the menu's default channel.
    OptionsMenu(bool fromTitle, int32_t channel);
    ~OptionsMenu() override;

    void Update(float dt) override;

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // Asserts that no prompt is open; the menu owns and updates the prompt until it finishes.
    void ShowPrompt(MessagePrompt* prompt);
    bool HasPrompt() const { return m_pMessagePrompt != nullptr; }
    // The layout item is unhighlighted (forced) and its text leaves its pass.
    void HideItemText(int32_t key);
    // The layout's base height of the rows.
    static float GetBaseY();

    // qzMenuImplementor.
    bool IsInputEnabled() override;
    bool CanSelect(int32_t from, int32_t to) override;
    void OnAccept(int32_t key) override;
    void OnBack(int32_t key) override;
    void OnExtraButton(int32_t key) override;
    void OnLanguageChanged() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;

    CornerCursor* m_pCursor = nullptr;
    qzMenuManager* m_pMenu = nullptr;
    qzStateMachine m_stateMachine{this};
    qzComponent* m_pSubScreen = nullptr;
    bool m_fromTitle;
    TiledRectAnim* m_pFrame = nullptr;
    qzSoundEmitter m_soundEmitter;
    bool m_resumeMusicInAudio = true;
    bool m_musicWasPaused = false;
    bool m_keyboardBindings = false;
    MessagePrompt* m_pMessagePrompt = nullptr;
    ProgressBar* m_pHoldGauge = nullptr;
    float m_inputDelay = 0.0f;

private:
    void GoTo(int32_t state);
    bool IsMultiplayerGuest() const;
    void DeleteSubScreen();
    // Adds a row to the menu under the current page's group, linked below *below (null: unlinked), which then
    // names the row. A key the page already holds deletes the row instead: false.
    bool AddRow(qzMenuItem* row, int32_t* below);
    void EnterMain(int32_t from);
    void EnterControls(int32_t from);
    void EnterControlsEdit(int32_t from);
    void EnterSubweaponsEdit();
    void EnterGame(int32_t from);
    void EnterVideo(int32_t from);
    void EnterAudio();
    void EnterLanguage(int32_t from);
    void EnterResolution();
    void EnterDataDeleted();
    void UpdateDataHold();
};
