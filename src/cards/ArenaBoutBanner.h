#pragma once
// The end-of-bout banner of the recorded duel arena: up to three captions (time up or over, the bout's result,
// the match's result), the bout counted and the duel scored in the session, then the next arena stage. The
// player that finds the arena clock run out makes it and hands it to the world, which freezes the stage.
#include <cstdint>

#include "qzObject.h"
#include "qzStateMachine.h"

class CaptionText;
class tqEnv;

class ArenaBoutBanner : public StateListener, public qzComponent, public qzObject {
public:
    enum State : int32_t { kState_First = 0, kState_Result = 1, kState_Match = 2, kState_Leaving = 3 };
    // The session's recording modes as the banner reads them.
    enum Mode : int32_t { kMode_Record = 1, kMode_Watch = 2, kMode_Duel = 3 };
    enum Result : int32_t { kResult_Draw = 0, kResult_Player1 = 1, kResult_Player2 = 2 };
    static constexpr float kCaptionTime = 1.0f;     // seconds each of the first two captions shows alone
    static constexpr float kMatchTime = 1.2f;       // seconds the match result shows
    static constexpr int32_t kLastBout = 2;         // bouts 0..2 make a recording or a duel
    static constexpr int32_t kArenaHub = 29, kBattleground = 30;

    static constexpr const char* kStringKeys[] = {
        "challenge_intro_timeup",    "challenge_intro_recorddone", "challenge_intro_goodluck",
        "challenge_intro_viewdone",  "challenge_intro_over",       "challenge_intro_draw",
        "challenge_intro_youwin",    "challenge_intro_rivalwin",   "challenge_intro_stalemate",
        "challenge_intro_youwinmatch", "challenge_intro_rivalwinmatch"};

    // The three caption keys for a recording mode and bout; null for an empty caption. The bout result and the
    // match result fill the duel's second and third.
    struct Captions {
        const char* first = nullptr;
        const char* second = nullptr;
        const char* third = nullptr;
    };
    static Captions ChooseCaptions(int32_t mode, int32_t bout, int32_t result, int32_t wins1, int32_t wins2);
    // The bout's result from the env's first two players: player 1 down loses, then player 2 down loses (both
    // down counts for player 1), else the larger gem count wins.
    static int32_t DecideResult(const tqEnv* env);

    // Reads the session (mode, bout counter, wins) and the env; the duel's result is counted at once.
    explicit ArenaBoutBanner(const tqEnv* env);
    ~ArenaBoutBanner() override;

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    int32_t GetState() const { return m_stateMachine.GetState(); }
    CaptionText* GetCaption(uint32_t i) const { return i == 0 ? m_pTimeUp : i == 1 ? m_pResult : m_pMatchResult; }

    uint8_t m_matchOver = 0;
    qzStateMachine m_stateMachine{this};
    CaptionText* m_pTimeUp = nullptr;
    CaptionText* m_pResult = nullptr;
    CaptionText* m_pMatchResult = nullptr;
    int32_t m_result = kResult_Draw;

private:
    void PlaceCaptions();
    void Leave(int32_t state);
};
