/*
 * Runs one card's appearance: it builds the sprites over a shared transform, then lets the state
 * machine choose which of them show, which sequence and sound play and where the card stands.
 * SetUp starts a match card in Turn and any other card in Menu. OnStateEnter prepares a state and
 * OnStateUpdate leaves it by time or at the end of a sequence. Deal leads through Reveal to Shown,
 * Turn to Lying, and Move through MoveFlip to Shown or Menu; other changes come from callers. The
 * arrow queries read the definition alone, so they work without sprites.
 */
#include "cards/CardGameCard.h"

#include <cmath>

#include "cards/CardDataManager.h"
#include "qzAssert.h"
#include "qzRenderPass.h"
#include "qzSoundEvent.h"

namespace {
constexpr float kPi = 3.14159265358979f;
// Depths are z offsets from the transform. The back starts at the arrow marks' depth, but Turn
// moves it to -1.0 and Reveal to -0.1 before ShowArrows adds the marks at -0.35, so the two do not
// share a depth there.
constexpr float kFrontDepth = 0.0f;
constexpr float kBackDepth = -0.35f;
constexpr float kArrowDepth = -0.35f;
constexpr int32_t kSoundScene = 0;
constexpr int32_t kSoundSlide = 386;
constexpr int32_t kSoundFlip = 387;
constexpr int32_t kSoundLand = 84;

// The flag index of a direction code: 1 up, 2 left, 3 down, 4 right.
int32_t FlagIndex(int32_t direction) { return direction >= 1 && direction <= 4 ? direction - 1 : -1; }
}  // namespace

uint32_t CardGameCard::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

CardGameCard::CardGameCard(CardGameManager* match, int32_t id, int32_t side, int32_t slot)
    : m_match(match), m_cardId(id), m_handSlot(slot), m_side(side), m_framed(true), m_passIndex(qzRenderPass::kPass_World) {
    SetUp();
}

// The editor hides the world passes: its cards are drawn with its texts.
CardGameCard::CardGameCard(qzComponent* screen, int32_t id)
    : m_screen(screen), m_cardId(id), m_handSlot(0), m_passIndex(qzRenderPass::kPass_Screen) {
    SetUp();
}

CardGameCard::CardGameCard(int32_t id) : m_cardId(id), m_framed(true), m_passIndex(qzRenderPass::kPass_World) { SetUp(); }

CardGameCard::~CardGameCard() {
    // The faces follow the transform: they go first.
    DestroyComponents();
}

// The caller owns the returned card. The table is searched first because the constructor accepts
// an unknown identifier and would just leave m_definition null.
CardGameCard* CardGameCard::Create(CardGameManager* match, int32_t id, int32_t side, int32_t slot) {
    if (!CardDataManager::FindCard(id)) return nullptr;
    return new CardGameCard(match, id, side, slot);
}

// Shared tail of the three constructors. They must have set the match, screen, side, frame and
// pass before it runs, as the code below reads them all.
void CardGameCard::SetUp() {
    m_targetSet = false;
    m_definition = nullptr;
    QZ_ASSERT_TEXT(CardDataManager::GetHeader(), "m_cardData");
    // Needed before ShowArrows below, which reads the arrow flags through it. It is null for an
    // unknown identifier, and HasArrow then answers false.
    m_definition = CardDataManager::FindCard(m_cardId);
    // The members join the list with false, the faces and marks made with new join with true: the
    // list may delete only the latter.
    AddComponent(&m_transform, false);
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    if (m_side == 1) m_transform.m_scale.x = -1.0f;
    // Both faces are made under this one test, so m_front and m_back are either both null or both
    // set. Later uses check the pointer before they play anything.
    if (CardDataManager::Get().m_preloadedAnimCount > 0) {
        m_front = AddFace(kFrontDepth);
        m_front->Play(m_framed ? "cardFrontBGFramed" : "cardFrontBG");
        m_back = AddFace(kBackDepth);
    }
    // A match card gets its arrows when Reveal ends. Any other card gets them at once and rests in
    // Menu, its back left without a sequence.
    if (m_match && !m_screen) {
        if (m_back) m_back->Play("cardBack");
        m_stateMachine.RequestState(kState_Turn);
    } else {
        ShowArrows();
        m_stateMachine.RequestState(kState_Menu);
    }
}

qzAnimComponent* CardGameCard::AddFace(float depth) {
    qzAnimComponent* face = new qzAnimComponent(qzRenderPass::Get(m_passIndex));
    face->SetAnb(CardDataManager::kCardBank);
    face->StoreOffset(qzVec3(0.0f, 0.0f, depth));
    // Following the scale passes side 1's x of -1 on to the face and so mirrors it.
    face->SetParent(&m_transform, qzRenderComponent::kSync_Position | qzRenderComponent::kSync_Scale);
    AddComponent(face, true);
    return face;
}

void CardGameCard::Update(float dt) { UpdateComponents(dt); }

bool CardGameCard::HasArrow(int32_t direction) const {
    const int32_t flag = FlagIndex(direction);
    return flag >= 0 && m_definition && m_definition->m_arrows[flag] != 0;
}

// Asks for the arrow that faces a push in this direction, two places round the circle: for a push
// left (2) the flag is 1, (1 + 2) % 4 + 1 = 4, so a right arrow resists it.
bool CardGameCard::HasArrowAgainst(int32_t direction) const {
    const int32_t flag = FlagIndex(direction);
    return flag >= 0 && HasArrow((flag + 2) % 4 + 1);
}

// A card with up and right arrows gives 1 + 8 = 9. BuildAiBoard puts these four bits straight into
// its card bytes.
uint32_t CardGameCard::ArrowMask() const {
    uint32_t mask = 0;
    for (int32_t d = 1; d <= 4; ++d) mask |= HasArrow(d) ? 1u << (d - 1) : 0u;
    return mask;
}

void CardGameCard::ShowArrows() {
    if (m_arrowsShown) return;
    // Set before the sprite test, so a card without sprites also counts its arrows as shown. A
    // second call adds no more marks.
    m_arrowsShown = true;
    if (!m_front) return;
    for (int32_t k = 0; k < 4; ++k) {
        if (!HasArrow(k + 1)) continue;
        // Not mirrored with a side-1 face: the marks show the flags as they are.
        qzAnimComponent* mark = new qzAnimComponent(qzRenderPass::Get(m_passIndex));
        mark->SetAnb(CardDataManager::kCardBank);
        mark->Play("arrows");
        // One sequence serves all four directions by quarter turns: left is k 1 and turns by pi /
        // 2, right is k 3 and turns by 3 pi / 2.
        mark->m_rotation = float(k) * kPi * 0.5f;
        mark->StoreOffset(qzVec3(0.0f, 0.0f, kArrowDepth));
        mark->SetParent(&m_transform, qzRenderComponent::kSync_Position);
        AddComponent(mark, true);
        m_arrowMarks.push_back(mark);
    }
}

void CardGameCard::SetGemFace(bool onGem) {
    // Lying calls this on an update that finds the flag set, so clearing it keeps the fanfare from
    // starting again on the next one.
    m_gemFanfarePending = false;
    if (!m_front) return;
    const char* sequence = onGem ? "getGemFanfare" : (m_framed ? "cardFrontBGFramed" : "cardFrontBG");
    m_front->Play(sequence, 1, 1.0f, true);
}

void CardGameCard::PlayFlip() {
    // A fresh card passes 2.0 where another passes 1.0, in step with Reveal, which waits 0.375 s
    // for it instead of 0.75 s.
    if (m_back) m_back->Play("cardFlip", 1, m_freshlyDrawn ? 2.0f : 1.0f, true);
}

// The list also holds the transform, the state machine and the sound, so sprites are picked out by
// type identifier. The limit leaves room to spare: this class builds six at most, two faces and
// four marks.
void CardGameCard::SetVisible(bool visible) {
    int32_t shown = 0;
    for (const qzListNode<qzComponent>* node = m_components.GetHead(); node && shown < kMaxSprites; node = node->next) {
        if (node->owner->GetTypeId() == qzAnimComponent::StaticTypeId()) {
            static_cast<qzAnimComponent*>(node->owner)->SetVisible(visible);
            ++shown;
        }
    }
}

void CardGameCard::MoveTo(const qzVec3& from, const qzVec3& to) { MoveTo(from, to, false); }

// Starts from where the card stands now. A slot of 0 or more makes MoveFlip play cardflipLand
// instead of cardFlip; the other overloads leave m_moveSlot as it is.
void CardGameCard::MoveTo(const qzVec3& to, int32_t slot) {
    m_moveSlot = slot;
    m_moveFrom = m_transform.m_position;
    m_moveTo = to;
    m_quickMove = false;
    m_stateMachine.RequestState(kState_Move);
}

void CardGameCard::MoveTo(const qzVec3& from, const qzVec3& to, bool quick) {
    m_moveFrom = from;
    m_moveTo = to;
    m_quickMove = quick;
    m_stateMachine.RequestState(kState_Move);
}

// Progress p over the duration gives the point on the line, and the sine lifts it by 0 at p 0, by
// 0.5 at p 0.5 and by 0 again at p 1. An update seldom falls exactly on the end, so the states
// write the goal themselves when time is up.
void CardGameCard::Slide(const qzVec3& from, const qzVec3& to, float duration) {
    const float p = m_stateMachine.GetStateProgress(duration);
    // A shallow arc over the straight line.
    m_transform.m_position = qzVec3Lerp(from, to, p) + qzVec3(0.0f, std::sin(p * kPi) * 0.5f, 0.0f);
}

void CardGameCard::OnStateEnter() {
    switch (m_stateMachine.GetState()) {
        case kState_Deal: {
            SetVisible(false);
            // Copied before the transform is overwritten below: with no target set, the card's
            // present position is the goal.
            const qzVec3 end = m_targetSet ? m_targetPosition : m_transform.m_position;
            m_moveTo = end;
            // Side 0 enters from x -18.5 and the other side from 18.5, both 4.4 above the goal, so
            // a goal y of 0.1 starts at 4.5.
            m_dealFrom = qzVec3(m_side == 0 ? -kDealSideX : kDealSideX, end.y + kDealRise, end.z);
            m_transform.m_position = m_dealFrom;
            break;
        }
        case kState_Turn:
            m_sound.Play(kSoundScene, kSoundSlide);
            // All sprites are hidden first and the back is shown afterwards; the other way round,
            // SetVisible would hide the back too.
            SetVisible(false);
            if (m_back) {
                m_back->StoreOffset(qzVec3(0.0f, 0.0f, -1.0f));
                m_back->Play("cardTurn", 1, 1.0f, true);
                m_back->SetVisible(true);
            }
            break;
        case kState_Move:
            SetVisible(false);
            m_sound.Play(kSoundScene, kSoundSlide);
            if (m_back) {
                m_back->Play("cardTurn", 1, 1.0f, true);
                m_back->SetVisible(true);
            }
            break;
        case kState_MoveFlip:
            m_sound.Play(kSoundScene, kSoundFlip);
            if (m_back) {
                m_back->Play("cardBack");
                if (m_moveSlot >= 0) m_back->Play("cardflipLand", 1, 2.0f, true);
                else m_back->Play("cardFlip", 1, m_quickMove ? 4.0f : 2.0f, true);
            }
            break;
        case kState_Land:
            SetVisible(false);
            if (m_back) {
                m_back->Play("cardflipLand");
                m_back->SetVisible(true);
            }
            break;
        case kState_Reward:
            SetVisible(false);
            if (m_back) {
                m_back->Play("reward", -1, 2.0f, true);
                m_back->SetVisible(true);
            }
            break;
        default:
            break;
    }
}

void CardGameCard::OnStateUpdate() {
    const bool fresh = m_freshlyDrawn;
    switch (m_stateMachine.GetState()) {
        case kState_Deal:
            Slide(m_dealFrom, m_moveTo, GetDealDuration());
            if (m_stateMachine.GetStateTime() >= GetDealDuration()) {
                m_transform.m_position = m_moveTo;
                if (m_back) {
                    m_back->Play("cardBack");
                    m_back->SetVisible(true);
                }
                m_stateMachine.RequestState(kState_Reveal);
            }
            break;
        case kState_Turn:
            // A fresh card flips on its first update, another one once 0.1 s has passed. Lying has
            // no timed exit, so a caller must request what follows.
            if (fresh || m_stateMachine.HasStateTimeCrossed(0.1f)) {
                qzSoundEventHandle flip = m_sound.Play(kSoundScene, kSoundFlip);
                if (flip) flip->SetVolume(0.9f);
                PlayFlip();
                m_stateMachine.RequestState(kState_Lying);
            }
            break;
        case kState_Reveal:
            // A fresh card can leave at 0.375 s, ahead of this 0.4 s mark, and then makes no
            // landing sound.
            if (m_stateMachine.HasStateTimeCrossed(0.4f)) m_sound.Play(kSoundScene, kSoundLand);
            if (m_stateMachine.GetStateTime() >= (fresh ? 0.375f : 0.75f)) {
                if (m_back) m_back->StoreOffset(qzVec3(0.0f, 0.0f, -0.1f));
                ShowArrows();
                SetVisible(true);
                m_stateMachine.RequestState(kState_Shown);
            }
            break;
        case kState_Lying:
            if (m_gemFanfarePending) SetGemFace(true);
            break;
        case kState_Move: {
            const float duration = m_quickMove ? kQuickMoveSeconds : kMoveSeconds;
            Slide(m_moveFrom, m_moveTo, duration);
            if (m_stateMachine.GetStateTime() >= duration) {
                m_transform.m_position = m_moveTo;
                m_stateMachine.RequestState(kState_MoveFlip);
            }
            break;
        }
        case kState_MoveFlip:
            // Without a back there is no sequence to wait for, so the card moves on at its first
            // update.
            if (!m_back || !m_back->IsPlaying()) {
                SetVisible(true);
                m_stateMachine.RequestState(m_match ? kState_Shown : kState_Menu);
            }
            break;
        default:
            break;
    }
}
