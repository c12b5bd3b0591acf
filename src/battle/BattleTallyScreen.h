#pragma once
// The versus tally: a theatre whose curtains open on a pedestal per fighter; the pedestals rise category by
// category as the players' scores are counted (knock-outs and lives left after a stock battle, gems after a gem
// battle), then heralds announce the winner, the others fall and each player's statistics show, the best values
// blinking. Reads the static battle session only, which outlives the battle stage; leaves for the battle set-up.
#include <cstdint>

#include "battle/BattleManager.h"
#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class KingTrumpeters;
class PlayerLabel;
class TiledRectAnim;
class qzAnimComponent;
class qzTextComponent;

class BattleTallyScreen : public qzEnv, public StateListener {
public:
    enum State : int32_t { kState_Curtains = 0, kState_Count = 1, kState_Result = 2, kState_Winner = 3 };
    enum Category : int32_t { kCategory_KOs = 0, kCategory_Lives = 1, kCategory_Gems = 2 };
    enum Stat : int32_t { kStat_KOs = 0, kStat_Deaths, kStat_Damage, kStat_Gems, kStat_Food, kStatCount };
    static constexpr int32_t kTallyCategoryCount = 3;
    static constexpr int32_t kSlots = BattleDefines::kPlayerMax;
    static constexpr int32_t kTrumpeterCount = 6;
    static constexpr int32_t kNoWinner = 255;
    static constexpr int32_t kMaxCount = 99999;

    static constexpr const char* kBank = "menus/battleTally.anb";
    // The keys of "menus/menus.stb" the screen shows ("menu_player_short" a format with one integer).
    static constexpr const char* kStringKeys[] = {
        "stageTally_Results",       "stageTally_KO",           "stageTally_LivesRemaining", "stageTally_GoldCollected",
        "stageTally_Winner",        "menu_player_short",       "battle_draw",               "battle_tally_stat_ko",
        "battle_tally_stat_deaths", "battle_tally_stat_damage", "battle_tally_stat_gems",   "battle_tally_stat_food"};
    static constexpr int32_t kMusic = 47, kMusicScene = 2;
    static constexpr int32_t kSetupState = 229;
    static constexpr int32_t kTransitionType = 0;
    static constexpr float kTransitionTime = 0.75f;
    static constexpr float kLeaveTime = 120.0f;

    // Colours, red, green, blue and alpha from the lowest byte up.
    static constexpr uint32_t kTitleColour = 0xFF0038FCu;
    static constexpr uint32_t kResultColour = 0xFF00B8FCu;
    static constexpr uint32_t kSeveralWinnersColour = 0xFFFCC038u;
    static constexpr uint32_t kDefaultColour = 0xFFFFFFFFu;
    static constexpr uint32_t kBlack = 0xFF000000u;

    // Sound events of scene 0.
    static constexpr int32_t kMoveSoundA = 170, kMoveSoundB = 166;
    static constexpr int32_t kRunSound = 195, kDoneSound = 162;
    static constexpr int32_t kLoopA = 86, kLoopB = 118, kCountEnd = 87;
    static constexpr int32_t kBestSound = 154, kWinnerSound = 384, kStatsSound = 386;

    BattleTallyScreen();
    ~BattleTallyScreen() override;
    void Update(float dt) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // The slot's value of a category: the sum over the playing slots of its display index (a team counts together).
    int32_t GetCategoryValue(int32_t category, int32_t slot) const;
    static int32_t GetStatValue(int32_t stat, int32_t slot);
    void SetPedestal(int32_t slot, float fraction, bool store);
    void Exit();
    int32_t GetState() const { return m_stateMachine.GetState(); }
    bool IsPlaying(int32_t slot) const { return m_fighters[slot] != nullptr; }
    // The statistics lines of the battle: gems are left out after a stock battle.
    static bool ShowsStat(int32_t stat);

    uint8_t m_bTrumpetersMade = 0;
    KingTrumpeters* m_trumpeters[kTrumpeterCount] = {};
    int32_t m_firstValue[kSlots] = {};
    int32_t m_bestFirstValue = 0;
    float m_pedestalFraction[kSlots] = {};
    qzTween m_lowerTween;
    int32_t m_winnerSlot = kNoWinner;
    uint8_t m_countStarted[kSlots] = {};
    uint8_t m_countFinished[kSlots] = {};
    qzTween m_curtainTween;
    qzStateMachine m_stateMachine;
    qzAnimComponent* m_roof = nullptr;
    qzAnimComponent* m_stage = nullptr;
    qzAnimComponent* m_curtains[4] = {};
    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_resultText = nullptr;
    int32_t m_currentCategory = 0;
    qzLocalizedStringTable m_strings;
    uint8_t m_playerCount = 0;
    float m_shownCount = 0.0f;
    int32_t m_totals[kSlots] = {};
    qzTextComponent* m_countTexts[kSlots] = {};
    qzAnimComponent* m_fighters[kSlots] = {};
    qzAnimComponent* m_flags[kSlots] = {};
    qzAnimComponent* m_pedestals[kSlots] = {};
    qzTextComponent* m_names[kSlots] = {};
    qzTextComponent* m_statLabels[kSlots][kStatCount] = {};
    qzTextComponent* m_statValues[kSlots][kStatCount] = {};
    uint8_t m_bestFlags[kSlots][kStatCount] = {};
    TiledRectAnim* m_panelFrames[kSlots] = {};
    PlayerLabel* m_playerLabels[kSlots] = {};
    float m_fallDrop[kSlots] = {};  // a falling loser stands this much lower on its pedestal
    bool m_press = false;  // a confirm or start press in this frame
    float m_frameDt = 0.0f;

private:
    qzVec3 Centre() const;
    static float ColumnX(int32_t slot) { return float(slot) * 7.5f - 11.2f; }
    void ReadInput();
    void PlaceCurtains(float x);
    void BuildStatLine(int32_t slot, int32_t stat, float y);
    void UpdateCurtains();
    void EnterCount();
    void UpdateCount();
    void UpdateResult();
    void EnterWinner();
    void UpdateWinner();
    void ShowStatistics();
    qzTextComponent* AddText(const char* text, uint32_t colour, uint32_t alignment, const qzVec3& position,
                             bool visible);
    qzAnimComponent* AddSprite(const char* sequence, const qzVec3& position, float drawOrder);
};
