#pragma once
// The stage tally after a stage played by two: a theatre whose curtains open on two pedestals, counts each
// player's enemies defeated, deaths and gold into points that raise the pedestals, crowns the winner with
// heralds and a banner, sinks the loser and leaves for the level map. Reads the session's stage records only.
#include <cstdint>

#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzStateMachine.h"
#include "qzTween.h"
#include "qzVec3.h"

class KingTrumpeters;
class qzAnimComponent;
class qzTextComponent;

class TallyMenuEnv : public qzEnv, public StateListener {
public:
    enum State : int32_t { kState_Curtains = 0, kState_Count = 1, kState_Result = 2, kState_Winner = 3 };
    enum Category : int32_t { kCategory_Enemies = 0, kCategory_Deaths = 1, kCategory_Gold = 2 };
    static constexpr int32_t kTallyCategoryCount = 3;
    static constexpr int32_t kSlots = 4;  // the layout is shared with the versus tally; two are used
    static constexpr int32_t kTrumpeterCount = 6;
    static constexpr int32_t kMaxScore = 99999;
    static constexpr int32_t kMinScoreScale = 5000;

    static constexpr const char* kBank = "menus/tallyScreen.anb";
    static constexpr const char* kHeroBank = "player/TolvinOstrel.anb";
    static constexpr int32_t kMusic = 47;
    static constexpr int32_t kMusicScene = 2;
    static constexpr int32_t kLevelMapState = 189;
    static constexpr int32_t kDemoEndState = 191;
    static constexpr uint32_t kDemoEndNameCode = 232;
    static constexpr int32_t kOutEffect = 5, kInEffect = 6;
    static constexpr float kEffectTime = 0.75f;

    // Colour words, 0xAABBGGRR.
    static constexpr uint32_t kHeadingColour = 0xFF0038FCu;
    static constexpr uint32_t kInfoColour = 0xFF00B8FCu;
    static constexpr uint32_t kTieColour = 0xFFFCC038u;
    static constexpr uint32_t kBlack = 0xFF000000u;

    // Sound events, scene 0 unless said.
    static constexpr int32_t kEnemyTick = 192;
    static constexpr float kEnemyTickPitch = -0.1f;
    static constexpr float kEnemyTickGap = 0.07f;  // seconds
    static constexpr int32_t kDeathTickA = 170, kDeathTickB = 166;
    static constexpr int32_t kGoldRun = 86, kGoldDone = 87;
    static constexpr int32_t kRunSound = 195, kDoneSound = 162;
    static constexpr int32_t kStopAlso = 118;
    static constexpr int32_t kBestSound = 154;
    static constexpr int32_t kHitSoundA = 306, kHitSoundB = 307;
    static constexpr int32_t kWinnerSound = 384;

    TallyMenuEnv();
    ~TallyMenuEnv() override;
    void Update(float dt) override;

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    uint32_t GetCategoryValue(int32_t category, int32_t player) const;
    void SetPedestalHeight(int32_t player, float height, bool store);
    void SpawnTrumpeters();
    void Leave();
    int32_t GetState() const { return m_stateMachine.GetState(); }

    static int32_t PointsPerUnit(int32_t category);
    static float CountRate(int32_t category);
    static const char* HeadingKey(int32_t category);
    // score + points x count, worked in 64 bits and held within +-kMaxScore.
    static int32_t AddPoints(int32_t score, int32_t points, uint32_t count);
    // The pedestal height of a score against the scale: 0..1.
    static float HeightOf(int32_t score, int32_t scale);
    static qzVec3 PlayerX(int32_t player) { return qzVec3(12.8f * float(player) - 6.4f, 0.0f, 0.0f); }

    bool m_bTrumpetersSpawned = false;
    qzVec3 m_loserOffset[kSlots];
    KingTrumpeters* m_trumpeters[kTrumpeterCount] = {};
    int32_t m_totalScore[kSlots] = {};
    int32_t m_scoreScale = 0;
    float m_enemyTickTimer = 0.0f;
    float m_pedestalHeight[kSlots] = {};
    qzTween m_sinkTween;
    int32_t m_winner = 0;
    bool m_countDoneSound[kSlots] = {};
    bool m_countRunSound[kSlots] = {};
    int32_t m_shownScore[kSlots] = {};
    float m_frameDt = 0.0f;
    qzTween m_curtainTween;
    qzStateMachine m_stateMachine;
    qzAnimComponent* m_roof = nullptr;
    qzAnimComponent* m_stage = nullptr;
    qzAnimComponent* m_curtains[4] = {};
    qzTextComponent* m_titleText = nullptr;
    qzTextComponent* m_infoText = nullptr;
    int32_t m_currentCategory = 0;
    qzLocalizedStringTable m_strings;
    uint8_t m_playerCount = 2;
    float m_countValue = 0.0f;
    int32_t m_bankedScore[kSlots] = {};
    qzTextComponent* m_countText[kSlots] = {};
    qzTextComponent* m_playerLabel[kSlots] = {};
    qzAnimComponent* m_players[kSlots] = {};
    qzAnimComponent* m_pedestals[kSlots] = {};
    bool m_skip = false;  // a confirm or start press in this frame
    bool m_tie = false;

private:
    void ReadInput();
    void PlaceCurtains(float x);
    void UpdateCurtains();
    void UpdateCount();
    void StopRunningSounds();
    void UpdateResult();
    void EnterWinner();
    void UpdateWinner();
    qzTextComponent* AddText(const char* text, uint32_t colour, uint32_t alignment, const qzVec3& position,
                             bool visible);
    qzAnimComponent* AddSprite(const char* bank, const char* sequence, uint32_t pass, const qzVec3& position);
};
