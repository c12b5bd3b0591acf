#pragma once
// One playing card as the table, the hands, the deck editor and the reward menu show it: its own state machine
// deals it in, flips it, shows its arrows, slides it between positions and changes its face on a gem. It also
// answers the rules' questions about its arrows. Its faces are built from the card bank preloaded with the card
// data; without that bank (the rules alone, no render device) the card has no sprites and keeps its logic.
#include <cstdint>
#include <vector>

#include "cards/CardDataFormat.h"
#include "qzAnimComponent.h"
#include "qzObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class CardGameManager;

class CardGameCard : public qzObject, public qzComponent, public StateListener {
public:
    enum State : int32_t {
        kState_Deal = 0,
        kState_Turn = 1,
        kState_Reveal = 2,
        kState_Lying = 3,
        kState_Shown = 4,
        kState_Menu = 7,
        kState_Move = 8,
        kState_MoveFlip = 9,
        kState_Land = 10,
        kState_Reward = 11,
    };
    static constexpr float kDealSeconds = 0.8f;
    static constexpr float kFreshDealSeconds = 0.48f;
    static constexpr float kDealSideX = 18.5f;
    static constexpr float kDealRise = 4.4f;
    static constexpr float kMoveSeconds = 0.3f;
    static constexpr float kQuickMoveSeconds = 0.15f;
    static constexpr int32_t kMaxSprites = 24;

    // A match card (framed), a deck-editor card (not framed) and a reward card (framed).
    CardGameCard(CardGameManager* match, int32_t id, int32_t side, int32_t slot);
    CardGameCard(qzComponent* screen, int32_t id);
    explicit CardGameCard(int32_t id);
    ~CardGameCard() override;
    // The match's factory: a card for an identifier of the card table, else null.
    static CardGameCard* Create(CardGameManager* match, int32_t id, int32_t side, int32_t slot);

    void Update(float dt) override;
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    // Directions 1 up, 2 left, 3 down, 4 right; any other code answers false.
    bool HasArrow(int32_t direction) const;
    bool HasArrowAgainst(int32_t direction) const;
    // Bit 0 up, 1 left, 2 down, 3 right.
    uint32_t ArrowMask() const;

    void ShowArrows();
    void SetGemFace(bool onGem);
    void PlayFlip();
    void SetVisible(bool visible);
    void MoveTo(const qzVec3& from, const qzVec3& to);
    void MoveTo(const qzVec3& to, int32_t slot);
    void MoveTo(const qzVec3& from, const qzVec3& to, bool quick);
    // The deal slide's length: shorter for a card drawn during the match.
    float GetDealDuration() const { return m_freshlyDrawn ? kFreshDealSeconds : kDealSeconds; }

    void SetPosition(const qzVec3& position) { m_transform.m_position = position; }
    const qzVec3& GetPosition() const { return m_transform.m_position; }
    int32_t GetState() const { return m_stateMachine.GetState(); }
    void RequestState(int32_t state) { m_stateMachine.RequestState(state); }
    bool HasSprites() const { return m_front != nullptr; }
    qzAnimComponent* GetFront() const { return m_front; }
    qzAnimComponent* GetBack() const { return m_back; }
    int32_t GetArrowMarkCount() const { return int32_t(m_arrowMarks.size()); }

    CardGameManager* m_match = nullptr;
    qzComponent* m_screen = nullptr;
    int32_t m_cardId = -1;
    const CardRecord* m_definition = nullptr;
    int32_t m_handSlot = -1;
    int32_t m_side = 0;
    bool m_arrowsShown = false;
    bool m_framed = false;
    bool m_freshlyDrawn = false;
    bool m_targetSet = false;
    qzVec3 m_targetPosition{0.0f, 0.0f, 0.0f};
    qzVec3 m_moveFrom{0.0f, 0.0f, 0.0f};
    qzVec3 m_moveTo{0.0f, 0.0f, 0.0f};
    int32_t m_moveSlot = -1;
    bool m_quickMove = false;
    bool m_gemFanfarePending = false;

private:
    void SetUp();
    qzAnimComponent* AddFace(float depth);
    void Slide(const qzVec3& from, const qzVec3& to, float duration);

    qzTransformComponent m_transform;
    uint32_t m_passIndex;  // the screen pass for an editor's card, else the world's
    qzStateMachine m_stateMachine{this};
    qzSoundEmitter m_sound;
    qzAnimComponent* m_front = nullptr;
    qzAnimComponent* m_back = nullptr;
    std::vector<qzAnimComponent*> m_arrowMarks;
    qzVec3 m_dealFrom{0.0f, 0.0f, 0.0f};
};
