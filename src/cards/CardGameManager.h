#pragma once
// One card match. The rules core: the table of cells and its bounds, the gems, the hands and decks, the legality
// of a move and the message a refusal shows, the push of a line of cards, the score, the three end tests and the
// winner; the snapshot the computer's search reads. The flow (CardGameManagerFlow.cpp), built by the match
// constructor, drives these rules as a component: deal, turns, the computer's moves, the tutorial, the result,
// the reward, a retry or a deck edit. A default-built match is the rules alone.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cards/CardAi.h"
#include "cards/CardDataFormat.h"
#include "qzLocalizedStringTable.h"
#include "qzObject.h"
#include "qzRandom.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzVec3.h"

class CardCursor;
class CardMatchScene;
class CardGameCard;
class qzAnimComponent;
class qzTextComponent;
class CardRewardMenu;
class DeckEditor;
class qzConsoleCommand;
struct qzConsoleArgs;
struct CardRewardRecord;

class CardGameManager : public qzObject, public qzComponent, public StateListener {
public:
    enum FlowState : int32_t {
        kState_Deal = 0,
        kState_Intro = 1,
        kState_TurnStart = 2,
        kState_TutorialTalk = 3,
        kState_Resolve = 4,
        kState_NextTurn = 5,
        kState_ChooseCard = 6,
        kState_ChooseCell = 8,
        kState_TutorialHint = 9,
        kState_PushSlide = 10,
        kState_MatchEnd = 11,
        kState_ResultHold = 12,
        kState_ResultInfo = 13,
        kState_Reward = 14,
        kState_Transition = 15,
        kState_DeckEdit = 16,
        kState_Leave = 17,
    };
    enum Winner : int32_t { kWinner_Side0 = 0, kWinner_Side1 = 1, kWinner_Even = 2 };
    static constexpr uint32_t kTutorialBattleId = 0xBE7FA256u;
    static constexpr const char* kBattleCommand = "battle";
    static constexpr const char* kTutorPrefix = "cardtutor_tutorial_";
    static constexpr float kRefusalShake = 0.3f;
    static constexpr float kSlideStep = 0.15f;
    static constexpr float kPointerReach = 100.0f;
    static constexpr int32_t kMenuScene = 0, kMusicScene = 2;
    enum Sound : int32_t {
        kSound_Deal = 242, kSound_GemShow = 243, kSound_GemSettle = 289, kSound_Slide = 246, kSound_IntroBars = 386,
        kSound_IntroText = 154, kSound_IntroText2 = 346, kSound_TurnSide0 = 244, kSound_TurnSide1 = 384,
        kSound_Turn2 = 255, kSound_Turn3 = 170, kSound_Turn4 = 166, kSound_Select = 80, kSound_Chosen = 84,
        kSound_Chosen2 = 78, kSound_Step = 72, kSound_Back = 77, kSound_Refused = 316, kSound_Leave = 78,
        kSound_Music = 54, kSound_Won = 70, kSound_Lost = 301, kSound_Lost2 = 719, kSound_Retry = 629,
    };
    static constexpr const char* kFlowStringKeys[] = {
        "card_match", "card_winner", "card_winner_info", "card_even", "card_continue", "card_end_center_full",
        "card_end_gems_locked", "card_end_no_moves", "card_legal_up", "card_legal_down", "card_legal_left",
        "card_legal_right", "card_legal_place"};
    static constexpr int32_t kHandSize = 3;
    static constexpr int32_t kMaxGems = 8;
    static constexpr int32_t kShuffleRounds = 6;
    static constexpr int32_t kSwapsPerRound = 4;

    enum Legality : int32_t {
        kLegal = 0,
        kOccupied = 1,
        kOnGem = 2,
        kNoOwnArrow = 3,
        kBlockingArrow = 4,
        kNoRoomRow = 5,
        kNoRoomColumn = 6,
        kInvalid = 7,
    };
    // The refusal messages by legality code (none for 0), then the direction words.
    static constexpr const char* kRefusalKeys[8] = {nullptr,
                                                    "card_illegal_occupied",
                                                    "card_illegal_gem",
                                                    "card_illegal_no_own_arrow",
                                                    "card_illegal_blocking_arrow",
                                                    "card_illegal_no_room_row",
                                                    "card_illegal_no_room_column",
                                                    "card_illegal_invalid"};
    static constexpr const char* kStringKeys[] = {
        "card_illegal_occupied",       "card_illegal_gem",         "card_illegal_no_own_arrow",
        "card_illegal_blocking_arrow", "card_illegal_no_room_row", "card_illegal_no_room_column",
        "card_illegal_invalid",        "card_up",                  "card_down",
        "card_left",                   "card_right"};

    struct Setup {
        int32_t battleIndex = -1;       // a story battle of the card data, or -1
        uint32_t gemCount = 3;          // outside story matches
        const int32_t* decks = nullptr;  // two blocks of 12 identifiers, or none (cleared to 0)
        uint32_t seed = 0;              // nonzero seeds the match's generator in place of the clock
    };
    struct Gem {
        int32_t x = 0, y = 0;
    };

    CardGameManager() = default;
    // A match on a screen: the table set up, the deal requested, its music (unless kept), "battle" registered.
    // Levels: 0 a human side, any other value lets the computer move that side.
    CardGameManager(int32_t battleIndex, int32_t level0, int32_t level1, uint32_t gemCount, bool keepMusic,
                    bool autoMove, const int32_t* decks);
    ~CardGameManager() override;
    CardGameManager(const CardGameManager&) = delete;
    CardGameManager& operator=(const CardGameManager&) = delete;

    // The table set-up: bounds, gems, decks, first player. The hands stay empty until DealHands.
    void SetupTable(const Setup& setup);
    // Destroys every card of the table and hands.
    void ClearTable();
    // Three cards to each side, side 0 first.
    void DealHands();
    // Draws the side's next card into an empty slot; no draw past the deck. Answers whether a card came.
    bool RefillSlot(int32_t side, int32_t slot);

    void SetPendingMove(int32_t slot, int32_t x, int32_t y, int32_t sourceDx, int32_t sourceDy);
    // Move code 0 a plain placement, 1..4 a push along that direction (the source is the opposite step).
    void SetPendingMove(const CardAiMove& move);
    int32_t CheckPlacement();
    int32_t CheckPush(int32_t x, int32_t y, int32_t dx, int32_t dy);
    bool IsPushLegal(int32_t x, int32_t y, const CardGameCard* card, int32_t dx, int32_t dy) const;
    void ShiftLine(int32_t x, int32_t y, int32_t dx, int32_t dy);
    // Puts the selected card on the target and runs the three end tests; answers whether the match goes on.
    bool PlaceCard(CardGameCard* card);
    // The pending move of the side to move, whole: its check, its push and its placement. Answers the legality
    // code; a refused move changes nothing.
    int32_t PlayPendingMove();
    // Refills the slot the move emptied and passes the turn.
    void PassTurn();

    bool IsCenterFull();
    bool AreGemsOpen();
    bool HasAnyMove(int32_t side);
    bool CanLineOpen(int32_t x, int32_t y, int32_t dx, int32_t dy);
    bool IsGemCell(int32_t x, int32_t y) const;
    void CountGems(int32_t& side0, int32_t& side1) const;
    // 0 or 1 the side with more gems, 2 even.
    int32_t GetWinner() const;
    qzVec3 CellToWorld(int32_t x, int32_t y, int32_t layer) const;
    CardAiBoard BuildAiBoard() const;

    // ---- the flow ----
    // Sets the table up again and requests the deal.
    void SetupBoard(uint32_t gemCount, const int32_t* decks);
    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override;
    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    void OnBattleCommand(const qzConsoleArgs& args);
    // Asks the search (or the side's script) for the side to move's move; no move sends the turn on.
    void RequestComputerMove();
    bool IsTutorial() const { return m_tutorial; }
    bool HasComputer(int32_t side) const { return m_levels[side] != 0 && !(m_battle && side == 0); }
    // The tutorial's scripted move side 0 is at, or null.
    const CardAiMove* ScriptedMove() const;
    // Cursor keys of the cell choice: 1 up, 2 left, 3 down, 4 right; answers whether the step was taken.
    bool StepCursor(int32_t direction);
    // The pointer at a world point: the nearest candidate within reach takes the cursor; answers whether one did.
    bool PointAt(const qzVec3& at);
    // The cell choice's confirm: the pending move played, or refused with the sound and the shake.
    bool ConfirmCell();
    std::string MessageText() const;
    // Where a side's hand slot lies.
    static qzVec3 HandPosition(int32_t side, int32_t slot);

    int32_t m_levels[2] = {};
    bool m_keepMusic = false;
    bool m_auto = false;
    bool m_fast = false;
    uint32_t m_gemSetup = 3;
    std::vector<int32_t> m_deckBlocks;
    bool m_tutorial = false;
    const CardDataFormat* m_scripted[2] = {};
    int32_t m_scriptIndex[2] = {-1, -1};
    int32_t m_turnCounter = -1;
    int32_t m_nextState = kState_NextTurn;
    int32_t m_afterResult = kState_Leave;
    int32_t m_winner = kWinner_Even;
    CardAiMove m_pendingMove;
    bool m_pending = false;
    float m_stepTimer = 0.0f;
    float m_shakeTimer = 0.0f;
    int32_t m_slideStep = -1;
    int32_t m_dealt = 0;
    int32_t m_coinSide = -1;
    std::string m_names[2];
    std::string m_portraits[2];  // the portrait banks of the two sides, or empty
    int32_t m_hintCode = 0;      // the legality of the cell choice's move as last shown
    std::string m_banner;
    bool m_bannerShown = false;
    std::string m_message[2];
    bool m_messageShown = false;
    std::string m_tutorLine;  // the last tutor line started
    CardRewardMenu* m_rewardMenu = nullptr;
    DeckEditor* m_deckEditor = nullptr;
    int32_t m_mode = 0;
    int32_t m_moneyTotal = 0;
    int32_t m_cardWon = 0;
    bool m_flow = false;

    // The refusal's message for a legality code: the key's text, with the push's direction word for 3 to 6.
    static std::string RefusalText(int32_t code, int32_t pushDirection,
                                   const std::function<const char*(const char*)>& lookup);
    // Code of a step: 1 up, 2 left, 3 down, 4 right.
    static int32_t DirectionCode(int32_t dx, int32_t dy);

    bool IsCentre(int32_t x, int32_t y) const;
    bool InBounds(int32_t x, int32_t y) const;
    CardGameCard* GetCell(int32_t x, int32_t y) const { return m_cells[y * 5 + x]; }
    // Puts a card on a cell as it stands (table pictures and retries); the cell's card, if any, is destroyed.
    void PutCard(int32_t x, int32_t y, CardGameCard* card);
    void PutHandCard(int32_t side, int32_t slot, CardGameCard* card);
    void SetGems(const Gem* gems, int32_t count);
    void SetBounds(int32_t maxX, int32_t maxY);
    qzRandom& GetRandom() { return m_random; }

    CardGameCard* m_cells[25] = {};
    int32_t m_minX = 0, m_minY = 0, m_maxX = 5, m_maxY = 5;
    Gem m_gems[kMaxGems];
    int32_t m_gemCount = 0;
    CardGameCard* m_hands[2][kHandSize] = {};
    int32_t m_deck[2][CARD_MAX_COUNT] = {};
    int32_t m_handCardDeckIndex[2] = {};
    int32_t m_currPlayer = 0;
    int32_t m_selectedSlot = 0;
    int32_t m_targetX = 0, m_targetY = 0;
    int32_t m_sourceDx = 0, m_sourceDy = 0;
    bool m_centerFull = false;
    bool m_gemsLocked = false;
    bool m_noMoves = false;
    bool m_matchOver = false;
    int32_t m_blockX = -1, m_blockY = -1;
    int32_t m_battleIndex = -1;
    const CardBattleData* m_battle = nullptr;
    qzVec3 m_origin{0.0f, 0.0f, 0.0f};
    qzRandom m_random;

private:
    void Play(int32_t sound);
    void EnterFlowState();
    void Refuse();
    void UpdateCards(float dt);
    void UpdateDeal(float t);
    void EnterChooseCard();
    void UpdateChooseCard();
    void EnterChooseCell();
    void UpdateChooseCell();
    void ComputerCellStep();
    void FinishPush();
    void Resolve();
    void UpdateTalk(float t);
    bool StartTutorLine(const char* number);
    void ChooseNames();
    std::string Format(const char* key, const char* argument) const;
    bool BuildReward();
    void OnRewardDone();
    void RefreshHint();
    void BuildPresentation();
    void UpdatePresentation(float dt);
    void DealCard(int32_t side, int32_t slot);

    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_sound;
    qzConsoleCommand* m_command = nullptr;
    qzLocalizedStringTable m_strings;
    qzAnimComponent* m_table = nullptr;
    qzTextComponent* m_bannerText = nullptr;
    qzTextComponent* m_messageText = nullptr;
    std::string m_bannerOnScreen, m_messageOnScreen;
    CardCursor* m_cursor = nullptr;
    CardMatchScene* m_scene = nullptr;

public:
    CardMatchScene* GetScene() const { return m_scene; }
    // The reward menu of a story match's result while it shows, else none.
    const CardRewardMenu* GetRewardMenu() const { return m_rewardMenu; }
};
