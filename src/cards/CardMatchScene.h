#pragma once
// What a card match shows around its cards: the portraits, the deck stacks, the gem-count icons and the table's
// gems, the push arrow and the marks of a refused or blocked move, the banner bars, the turn coin, the message
// plate, the tutorial arrow and the screen transitions of a retry or a deck edit. The match owns one and tells it
// each state it enters and every frame; the scene reads the match and changes nothing in it.
#include <cstdint>
#include <string>

#include "qzVec3.h"

class CardGameManager;
class qzAnimComponent;
class qzRenderPass;
class qzTransitionEffect;

class CardMatchScene {
public:
    static constexpr int32_t kMaxGems = 8;
    static constexpr int32_t kPalettes[2] = {447, 448};
    static constexpr float kTransitionTime = 0.5f;
    static constexpr int32_t kTransitionOut = 5, kTransitionIn = 6;
    static constexpr float kShakeScale = 0.08f;
    static constexpr float kBarsIn = 0.5f;                     // the bars' slide
    static constexpr float kGemStep = 0.25f, kGemSettle = 1.2f;  // the deal's gem i shows and settles
    static constexpr float kPopTime = 0.2f;                    // the plate's and tutorial arrow's grow and shrink

    // A piece that grows in when wanted and shrinks away when not; turning back midway starts from its size.
    struct Pop {
        enum Phase : int32_t { kHidden, kAppearing, kShown, kDisappearing };
        int32_t m_phase = kHidden;
        float m_time = 0.0f;
        // Advances by dt toward wanted; gives the piece's scale, 0 once hidden.
        float Step(bool wanted, float dt);
    };
    // Every sequence of the card bank the scene plays.
    static constexpr const char* kSequences[] = {
        "deckAndPortrait", "hudGemEmpty", "hudGem",     "tableGem",     "tableGemFlash",   "tableGemFrame",
        "gemPoof",         "arrowActive", "arrowBlock", "arrowEmpty",   "illegalMoveX",    "textBarIntro",
        "textBarFlash",    "coinFlip",    "coinHeadsLand", "coinTailsLand", "buttonCalloutPlateLarge",
        "tutorialArrow",   "tutorialArrowFrame"};

    // Table pieces in the world pass, the bars and the plate in the screen pass with the match's texts.
    CardMatchScene(qzRenderPass* world, qzRenderPass* screen);
    ~CardMatchScene();
    CardMatchScene(const CardMatchScene&) = delete;
    CardMatchScene& operator=(const CardMatchScene&) = delete;

    // After the rules set the table up: portraits (banks, or none), gem sprites hidden, icons empty, marks parked.
    void SetupTable(const CardGameManager& match, const std::string portraits[2]);
    void OnStateEnter(const CardGameManager& match, int32_t state);
    // t: the time in the match's state.
    void Update(const CardGameManager& match, float t, float dt);
    // The gem icons: a side's first (gems held) icons lit.
    void RefreshGemIcons(const CardGameManager& match);
    // Where the board stands off its rest while a refusal shakes it.
    qzVec3 ShakeOffset(float shakeTimer) const;

    qzAnimComponent* m_portraits[2] = {};
    qzAnimComponent* m_decks[2] = {};
    qzAnimComponent* m_gemIcons[2][kMaxGems] = {};
    qzAnimComponent* m_gems[kMaxGems] = {};
    qzAnimComponent* m_gemFrames[kMaxGems] = {};
    qzAnimComponent* m_gemPoofs[kMaxGems] = {};
    qzAnimComponent* m_pushArrow = nullptr;
    qzAnimComponent* m_blockMark = nullptr;
    qzAnimComponent* m_emptyMark = nullptr;
    qzAnimComponent* m_refusalMark = nullptr;
    qzAnimComponent* m_bars[2] = {};
    qzAnimComponent* m_coin = nullptr;
    qzAnimComponent* m_plate = nullptr;
    qzAnimComponent* m_tutorArrow = nullptr;
    qzAnimComponent* m_tutorFrame = nullptr;
    qzTransitionEffect* m_transitions[2] = {};  // out, in
    int32_t m_barsSide = -1;                    // whose palette the bars take, -1 none
    // The push preview: its clock, and the move it shows (x, y, dx, dy, code), x -1 for none.
    float m_previewTime = 0.0f;
    int32_t m_preview[5] = {-1, 0, 0, 0, 0};
    float m_time = 0.0f;
    Pop m_platePop, m_tutorPop;

private:
    // Portraits, deck stacks and gem icons at their spots for the device's border mode.
    void PlaceFixed();
    void Each(void (*action)(qzAnimComponent*, float), float dt);
    void UpdateDeal(const CardGameManager& match, float t);
    void UpdateBars(float t, const char* flash);
    void UpdateCellMarks(const CardGameManager& match);
    void UpdateTutorArrow(const CardGameManager& match, float dt);
    void UpdatePushPreview(const CardGameManager& match, float dt);
    // The pushed line slides cell by cell, one card each step.
    void UpdatePushSlide(const CardGameManager& match, float t);
    // Puts the cards a preview moved back on their cells.
    void SettlePreview(const CardGameManager& match);
    void UpdateTransitions(const CardGameManager& match, float dt);
    void Land(int32_t side);
    void ReleaseTransitions();

    qzVec3 m_coinFrom, m_coinTo;
    int32_t m_coinSide = -1;
};
