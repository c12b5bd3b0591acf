#pragma once
// The title screen: the campaign's title art, the main menu with its running cursor, sparkles on the logo,
// the one-time message prompts, the options overlay, the hidden hold functions and direction codes, and the
// idle return to the splash screen. Also the screen of menu states whose own screen does not exist yet.
#include <cstdint>

#include "qzEnv.h"
#include "qzMenuManager.h"
#include "qzSoundEmitter.h"

class MessagePrompt;
class OptionsMenu;
class qzAnimComponent;
class qzController;
class qzTextComponent;

class TitleMenuEnv : public qzEnv, public qzMenuImplementor {
public:
    enum State : int32_t { kState_Menu = 0, kState_CodeEntered = 1 };
    enum ItemKey : int32_t {
        kItem_Logo = 1,
        kItem_Start = 5,
        kItem_Versus = 6,
        kItem_Challenges = 7,
        kItem_SoundTest = 8,
        kItem_Achievements = 9,
        kItem_Options = 10,
        kItem_Quit = 14,
        kItem_LastKey = 15,
    };
    enum Sound : int32_t {
        kSound_Move = 72,
        kSound_Start = 73,
        kSound_Confirm = 78,
        kSound_Music = 52,
        kSound_FirstCode = 244,
        kSound_SecondCode = 257,
    };
    static constexpr const char* kLayoutPath = "menus/title.mnb";
    static constexpr const char* kBankPath = "menus/titleScreen.anb";
    static constexpr const char* kSparkleBank = "effects/pickupSparkle.anb";
    static constexpr const char* kVersionText = "v1.0";
    static constexpr uint32_t kNameCode_Restricted = 232;  // the visitor mode: one hero, save wiped
    static constexpr uint32_t kNameCode_Versus = 393;
    static constexpr float kAcceptDelay = 0.4f;      // seconds after construction
    static constexpr float kRunTime = 1.5f;          // the cursor run before start or quit
    static constexpr float kRunSpeed = 32.0f;        // units a second
    static constexpr float kBlinkTime = 2.0f / 15.0f;
    static constexpr float kIdleTime = 300.0f;       // seconds without a choice
    static constexpr float kCodeDelay = 1.0f;        // after a code, before the splash request
    static constexpr float kHoldTime = 3.0f;         // the hidden hold functions
    static constexpr float kTimeAliveLimit = 10.0f;
    static constexpr float kRemovedItemShift = 1.3f;  // units an item moves up per removed item above it
    static constexpr float kNothingClearedShift = 0.4f;
    static constexpr float kFirstPromptDelay = 0.4f;
    static constexpr int32_t kPromptStepDone = 7;
    static constexpr uint32_t kRestrictedGrey = 0xff848078u;
    static constexpr int32_t kFirstCodeSteps = 6, kSecondCodeSteps = 9;
    // The two direction codes: entries 0 to 5 the first, 6 to 14 the second.
    static constexpr const char* kTitleCodeSteps[kFirstCodeSteps + kSecondCodeSteps] = {
        "up", "up", "down", "down", "left", "right",
        "left", "right", "left", "right", "up", "down", "up", "down", "left"};

    TitleMenuEnv();
    ~TitleMenuEnv() override;
    void Update(float dt) override;

    // qzMenuImplementor
    bool IsInputEnabled() override;
    bool CanSelect(int32_t fromKey, int32_t toKey) override;
    void OnAccept(int32_t key) override;
    void OnSelectionChanged(int32_t key) override;

    // The layout variant (1 first campaign, 2 alchemist, 3 reaper) for the edition, the save and the name
    // codes; may change the last campaign played. Then the logo and the items' starting offset.
    struct Arrangement {
        const char* logo;       // null: the layout's own sequence
        bool battleLogo;        // "title_battle" in addition
        float startOffset;      // y of the items' starting offset
    };
    static int32_t ChooseVariant(int32_t edition, bool restricted, bool versus, uint32_t promptsViewed,
                                 uint32_t campaignsCleared, uint32_t* lastCampaign);
    static Arrangement ChooseLogo(int32_t edition, uint32_t lastCampaign, uint32_t campaignsCleared, bool profile);

    // The whole run of a code's step: false until the hold button is released with every step matched.
    bool MatchCodeStep(int32_t stepCount, const char* expected, uint8_t& progress);

    qzMenuManager* GetMenu() const { return m_pMenu; }
    qzAnimComponent* GetCursor() const { return m_pCursor; }
    qzAnimComponent* GetLogo() const { return m_pLogo; }
    qzAnimComponent* GetSparkle(int32_t index) const { return m_pSparkles[index]; }
    MessagePrompt* GetPrompt() const { return m_pPrompt; }
    OptionsMenu* GetOptionsMenu() const { return m_pOptionsMenu; }
    int32_t GetState() const { return m_state; }
    int32_t GetPromptStep() const { return m_promptStep; }
    bool IsAccepted() const { return m_accepted; }
    float GetIdleTime() const { return m_idleTime; }
    int32_t GetSilentSelections() const { return m_silentSelections; }

    // The key of the last accepted item, across visits.
    static inline int32_t s_lastSelection = kItem_Start;
    // The Steam notice of prompt step 0 shows once per run.
    static inline bool s_steamNoticeShown = false;

private:
    void ResetForVisitor();
    void ApplyEditionVariant();
    void ArrangeMenu();
    void ShowNextPrompt();
    void ShowPrompt(uint32_t viewedBits, int32_t messageId);
    bool ShowFirstUnseen(const int32_t (&prompts)[3][2]);
    void UpdateSparkles(float dt);
    void UpdateMenu(float dt);
    void UpdateOptionsOverlay();
    void RunAccepted(float dt);
    void UpdateHiddenFunctions();
    void UpdateCodes();
    void ResetOptions();
    void StopMusic();
    void Request(int32_t state, int32_t outType, int32_t inType);
    qzController* MenuController() const;

    float m_idleTime = 0.0f;
    float m_timeAlive = 0.0f;
    float m_runTime = 0.0f;
    qzAnimComponent* m_pLogo = nullptr;
    qzAnimComponent* m_pCursor = nullptr;
    bool m_accepted = false;
    qzMenuManager* m_pMenu = nullptr;
    qzSoundEmitter m_soundEmitter;
    qzAnimComponent* m_pSparkles[2] = {};
    float m_sparkleDelay[2] = {};
    float m_stateTime = 0.0f;
    OptionsMenu* m_pOptionsMenu = nullptr;
    uint32_t m_optionsLanguage = 0;
    uint8_t m_silentSelections = 1;
    MessagePrompt* m_pPrompt = nullptr;
    float m_logoDepth = 0.0f;
    qzTextComponent* m_pVersionText = nullptr;
    int32_t m_state = kState_Menu;
    bool m_resetLatch = false;
    bool m_controllerToggleLatch = false;
    uint8_t m_codeProgress[2] = {};
    int32_t m_promptSubStep = 0;
    int32_t m_promptStep = 0;
    bool m_promptDelaySet = false;
    bool m_restricted = false;  // name code 232 was active at construction
};
