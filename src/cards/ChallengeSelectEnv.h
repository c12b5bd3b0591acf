#pragma once
// The challenge select screen: one tab per finished campaign, one scrolling list of that campaign's challenges
// with a medal each, and the confirmation window that starts the chosen one. A first clear comes back to the
// row it was played from, which celebrates its new gold medal and has the save written. The tab, the selected
// rows and the scroll positions outlive the screen.
#include <cstdint>

#include "frontend/WidgetPieces.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzShapeDraw.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class ChallengeConfirmWindow;
class ChallengeSelectEnv;
class CharacterPortraitIcon;
class SliderWidget;
class TiledRectAnim;
class qzAnimComponent;
class qzController;
class qzTextComponent;

constexpr uint32_t kChallengeCampaigns = 5;
// Kept for the whole run of the program.
extern uint32_t s_challengeTab;
extern int32_t s_challengeScroll[kChallengeCampaigns];
extern int32_t s_challengeSelection[kChallengeCampaigns];
extern int32_t s_coopChallengeStart;

// One row: its medal, "n - name" and a frame.
class ChallengeMedalHud : public qzEntity {
public:
    static constexpr const char* kBank = "HUD/challengeHUD.anb";
    ChallengeMedalHud(qzEnv* env, const qzLocalizedStringTable& strings, int32_t entryIndex, int32_t position);
    // The medal's gold look, in white.
    void SetGold();
    void SetColour(uint32_t colour);
    void SetShown(bool shown);
    bool IsGold() const;

    int32_t m_entryIndex;
    qzAnimComponent* m_pMedal = nullptr;
    qzTextComponent* m_pText = nullptr;
    TiledRectAnim* m_pFrame = nullptr;
};

// The two arrows beside the tabs.
class ChallengeTabArrows : public qzEntity {
public:
    ChallengeTabArrows(qzEnv* env, uint32_t tabCount);
    qzAnimComponent* m_pArrows[2] = {};
    uint32_t m_tabCount;
    uint32_t m_tab = 0;
};

// The list of one tab's campaign.
class ChallengeListPanel : public qzEntity, public StateListener {
public:
    enum State : int32_t {
        kState_Rest = 0, kState_Remove = 1, kState_OutLeft = 2, kState_OutRight = 3, kState_InFromLeft = 4,
        kState_InFromRight = 5, kState_ScrollDown = 6, kState_ScrollUp = 7, kState_Celebrate = 8
    };
    static constexpr uint32_t kMaxRows = 50;
    static constexpr uint32_t kVisibleRows = 5;
    static constexpr float kRowX = -15.2f, kRowStep = 3.6f, kFirstRowY = 6.0f;
    static constexpr float kLeftX = -55.2f, kRightX = 20.0f, kSlideSpeed = 300.0f;
    static constexpr float kScrollTime = 1.0f / 6.0f, kCelebrationTime = 2.0f;
    static constexpr uint32_t kSparkles = 6;
    enum : int32_t { kSound_Move = 72, kSound_Bump = 253, kSound_Sparkle = 163, kSound_Gold = 384 };

    ChallengeListPanel(ChallengeSelectEnv* env, uint32_t tab, int32_t campaign, const qzLocalizedStringTable& strings,
                       int32_t enterState);
    ~ChallengeListPanel() override;
    void Update(float dt) override;
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}
    void HandleInput(bool up, bool down, bool confirm);
    bool IsBusy() const { return m_pPrompt || NextState() > kState_Remove; }
    void SlideOut(int32_t state) { m_stateMachine.RequestState(state); }

    int32_t GetState() const { return m_stateMachine.GetState(); }
    // The state the next update runs: a request made this frame counts already.
    int32_t NextState() const {
        return m_stateMachine.m_requestPending ? m_stateMachine.m_requestedState : m_stateMachine.GetState();
    }
    int32_t Selection() const { return s_challengeSelection[m_campaign]; }
    ChallengeMedalHud* Row(uint32_t i) const { return i < m_rowCount ? m_rows[i] : nullptr; }

    int32_t m_campaign;
    ChallengeSelectEnv* m_pEnv;
    uint32_t m_tab;
    ChallengeMedalHud* m_rows[kMaxRows] = {};
    uint32_t m_rowCount = 0;
    uint32_t m_clearedCount = 0;
    SliderWidget* m_pSlider = nullptr;
    qzTextComponent* m_pTitle = nullptr;
    uint32_t m_highlightColour = 0xFF0000FFu;
    float m_rowStep = kRowStep;
    float m_x = kRowX;             // the rows' x
    float m_scrollOffset = 0.0f;   // the scroll's progress in rows, -1..1
    ChallengeConfirmWindow* m_pPrompt = nullptr;
    qzAnimComponent* m_pSparkles[kSparkles] = {};
    float m_sparkleTime = 0.0f;
    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_sound;

private:
    void PlaceRows();
    void Repaint(int32_t row, bool highlighted);
    void UpdateCelebration();
    void PlaySound(int32_t event);
    const qzLocalizedStringTable& m_strings;
};

class ChallengeSelectEnv : public qzEnv {
public:
    static constexpr uint32_t kMaxTabs = 3;
    static constexpr const char* kStringKeys[] = {"challenge_title", "achievements_checklist_subtitle",
                                                  "achievements_checklist_subtitletotal", "confirm_button_a",
                                                  "back_button_b"};
    enum : int32_t { kSound_Tab = 80, kMusic = 47, kMusicScene = 2 };

    ChallengeSelectEnv();
    ~ChallengeSelectEnv() override;
    void Update(float dt) override;
    void ShowTab(int32_t direction, uint32_t tab);

    // Percent of cleared rows, truncated; 0 of none.
    static uint32_t Percent(uint32_t cleared, uint32_t total) { return total ? cleared * 100u / total : 0u; }
    // The campaigns with a tab, in order, by edition and the "uCampaignsCleared" bits.
    static uint32_t FindTabs(int32_t edition, uint32_t campaignsCleared, int32_t (&campaigns)[kMaxTabs]);

    uint32_t GetTabCount() const { return m_tabCount; }
    ChallengeListPanel* GetPanel() const { return m_pPanel; }
    ChallengeTabArrows* GetArrows() const { return m_pArrows; }
    qzTextComponent* GetSubtitle() const { return m_pSubtitle; }
    qzTextComponent* GetTotal() const { return m_pTotal; }
    bool IsLeaving() const { return m_leaving; }
    qzSoundEmitter& Sound() { return m_sound; }

    float m_dt = 0.0f;
    uint8_t m_savedMultiplayer = 0;
    int32_t m_savedChannel0 = 0, m_savedChannel1 = 0;

private:
    enum Key { kLeft, kRight, kUp, kDown, kConfirm, kKeys };

    uint32_t m_savedClearColour = 0;
    qzTextComponent* m_pTitle = nullptr;
    qzTextComponent* m_pSubtitle = nullptr;
    qzTextComponent* m_pTotal = nullptr;
    bool m_leaving = false;
    qzLocalizedStringTable m_strings;
    ChallengeTabArrows* m_pArrows = nullptr;
    uint32_t m_tabCount = 0;
    int32_t m_tabCampaign[kMaxTabs] = {};
    CharacterPortraitIcon* m_pPortraits[kMaxTabs] = {};
    ChallengeListPanel* m_pPanel = nullptr;
    qzSoundEmitter m_sound;
    WidgetPieces::KeyRepeat m_repeat[kKeys];
    qzShapeDraw m_bars;
};
