#include "cards/CardMatchScene.h"

#include <algorithm>
#include <cmath>

#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "cards/CardGameManager.h"
#include "frontend/WidgetPieces.h"
#include "media/PaletteManager.h"
#include "qzAnimComponent.h"
#include "qzFileReader.h"
#include "qzRenderDevice.h"
#include "qzRenderPass.h"
#include "qzTransitionEffect.h"

namespace {
using Match = CardGameManager;
constexpr float kPi = 3.14159265f;
const qzVec3 kOffTable(0.0f, -50.0f, 0.0f);
constexpr float kPortraitX = 17.6f, kPortraitY = 9.6f, kPortraitDepth = 2.0f;
constexpr float kDeckDepth = 3.75f;
constexpr float kIconX = 18.4f, kIconStep = 1.8f, kIconDepth = 2.0f;
constexpr float kCoinX = 12.5f, kCoinY = 9.5f, kCoinDepth = 1.5f;
constexpr float kBarX = 20.0f, kBarOffX = 40.0f, kBarY = 0.0f, kBarDepth = 4.0f;
constexpr float kBarsPlay = 0.9f;
constexpr float kPoofEnd = 3.35f;
constexpr float kPlateY = -10.0f, kPlateLift = 1.0f, kPlateDepth = 0.5f;
constexpr float kMarkDepth = 1.0f;
constexpr float kFlicker = 0.1f, kFlickerRate = 15.0f;
constexpr float kTutorLift = 3.0f;
// The preview's slide: how far the line leans and when it starts again, for a legal push and a blocked one.
constexpr float kPreviewReach = 4.5f, kBlockedReach = 2.925f;
constexpr float kPreviewRestart = 1.5f, kBlockedRestart = 3.0f, kBlockedRate = 4.0f;
// Rotation toward a push by direction code - 1: up, left, down, right.
constexpr float kPushTurn[4] = {0.0f, kPi * 0.5f, kPi, -kPi * 0.5f};

qzTexture* SidePalette(int32_t side) {
    PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes && side >= 0 ? palettes->GetPalette(CardMatchScene::kPalettes[side], true) : nullptr;
}

qzAnimComponent* Piece(qzRenderPass* pass, const char* sequence, const qzVec3& at, bool visible) {
    qzAnimComponent* piece = WidgetPieces::NewSprite(pass, CardDataManager::kCardBank, sequence);
    piece->m_position = at;
    piece->SetVisible(visible);
    return piece;
}

void Show(qzAnimComponent* piece, const char* sequence) {
    if (!piece->IsSequence(sequence)) piece->Play(sequence, -1, 1.0f, true);
    piece->SetVisible(true);
}

void Hide(qzAnimComponent* piece) {
    piece->SetVisible(false);
    piece->m_position = kOffTable;
}

float EaseOut(float f) {
    const float c = std::clamp(f, 0.0f, 1.0f);
    return 1.0f - (1.0f - c) * (1.0f - c);
}

// The border mode cuts the screen's top: the table's fixed pieces come down with it.
float BorderDrop() {
    const qzRenderDevice* device = qzRenderDevice::GetIfExists();
    return device && device->IsBorderMode() ? 1.5f : 0.0f;
}

qzVec3 CoinSpot(int32_t side) {
    return qzVec3(side == 0 ? -kCoinX : kCoinX, kCoinY - BorderDrop(), kCoinDepth);
}
}  // namespace

float CardMatchScene::Pop::Step(bool wanted, float dt) {
    if (m_phase == kHidden || m_phase == kShown) {
        if (wanted == (m_phase == kShown)) return m_phase == kShown ? 1.0f : 0.0f;
        m_phase = wanted ? kAppearing : kDisappearing;
        m_time = 0.0f;
    } else if (wanted != (m_phase == kAppearing)) {
        // The two curves mirror each other, so turning back keeps the size.
        m_phase = wanted ? kAppearing : kDisappearing;
        m_time = kPopTime - m_time;
    }
    m_time += dt;
    if (m_time >= kPopTime) {
        m_phase = m_phase == kAppearing ? kShown : kHidden;
        return m_phase == kShown ? 1.0f : 0.0f;
    }
    const float f = m_time / kPopTime;
    return m_phase == kAppearing ? EaseOut(f) : 1.0f - f * f;
}

CardMatchScene::CardMatchScene(qzRenderPass* world, qzRenderPass* screen) {
    for (int32_t side = 0; side < 2; ++side) {
        m_portraits[side] = new qzAnimComponent(world);
        m_portraits[side]->SetVisible(false);
        m_decks[side] = Piece(world, "deckAndPortrait", kOffTable, true);
        m_decks[side]->m_scale.x = side == 0 ? 1.0f : -1.0f;
        m_decks[side]->m_sprite.m_palette = SidePalette(side);
        for (int32_t i = 0; i < kMaxGems; ++i) {
            m_gemIcons[side][i] = Piece(world, "hudGemEmpty", kOffTable, false);
            m_gemIcons[side][i]->m_sprite.m_palette = SidePalette(side);
        }
        m_bars[side] = Piece(screen, "textBarIntro", kOffTable, false);
        m_bars[side]->m_scale.x = side == 0 ? -1.0f : 1.0f;
    }
    for (int32_t i = 0; i < kMaxGems; ++i) {
        m_gems[i] = Piece(world, "tableGem", kOffTable, false);
        m_gemFrames[i] = Piece(world, "tableGemFrame", kOffTable, false);
        m_gemPoofs[i] = Piece(world, "gemPoof", kOffTable, false);
    }
    m_pushArrow = Piece(world, "arrowActive", kOffTable, false);
    m_blockMark = Piece(world, "arrowBlock", kOffTable, false);
    m_emptyMark = Piece(world, "arrowEmpty", kOffTable, false);
    m_refusalMark = Piece(world, "illegalMoveX", kOffTable, false);
    m_coin = Piece(world, "coinFlip", kOffTable, false);
    m_plate = Piece(screen, "buttonCalloutPlateLarge", qzVec3(0.0f, kPlateY, kPlateDepth), false);
    m_tutorArrow = Piece(world, "tutorialArrow", kOffTable, false);
    m_tutorFrame = Piece(world, "tutorialArrowFrame", kOffTable, false);
    PlaceFixed();
}

void CardMatchScene::PlaceFixed() {
    const float drop = BorderDrop();
    for (int32_t side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        m_portraits[side]->m_position = qzVec3(sign * kPortraitX, kPortraitY - drop, kPortraitDepth);
        m_decks[side]->m_position = qzVec3(0.0f, -drop, kDeckDepth);
        for (int32_t i = 0; i < kMaxGems; ++i) {
            m_gemIcons[side][i]->m_position = qzVec3(sign * kIconX, -kIconStep * float(i) - drop, kIconDepth);
        }
    }
}

CardMatchScene::~CardMatchScene() {
    ReleaseTransitions();
    Each([](qzAnimComponent* piece, float) { delete piece; }, 0.0f);
}

void CardMatchScene::ReleaseTransitions() {
    for (qzTransitionEffect*& effect : m_transitions) {
        delete effect;
        effect = nullptr;
    }
}

void CardMatchScene::Each(void (*action)(qzAnimComponent*, float), float dt) {
    for (int32_t side = 0; side < 2; ++side) {
        action(m_portraits[side], dt);
        action(m_decks[side], dt);
        action(m_bars[side], dt);
        for (qzAnimComponent* icon : m_gemIcons[side]) action(icon, dt);
    }
    for (int32_t i = 0; i < kMaxGems; ++i) {
        action(m_gems[i], dt);
        action(m_gemFrames[i], dt);
        action(m_gemPoofs[i], dt);
    }
    for (qzAnimComponent* piece :
         {m_pushArrow, m_blockMark, m_emptyMark, m_refusalMark, m_coin, m_plate, m_tutorArrow, m_tutorFrame}) {
        action(piece, dt);
    }
}

void CardMatchScene::SetupTable(const CardGameManager& match, const std::string portraits[2]) {
    PlaceFixed();
    for (int32_t side = 0; side < 2; ++side) {
        qzAnimComponent* portrait = m_portraits[side];
        portrait->Reset();
        const bool shown = !portraits[side].empty() && qzFileReader::IsInData(portraits[side].c_str());
        if (shown) {
            portrait->SetAnb(portraits[side].c_str());
            if (portrait->HasSequence("Default")) portrait->Play("Default", -1, 1.0f, true);
        }
        portrait->m_scale.x = side == 0 ? 1.0f : -1.0f;
        portrait->SetVisible(shown);
    }
    for (int32_t i = 0; i < kMaxGems; ++i) {
        for (qzAnimComponent* piece : {m_gems[i], m_gemFrames[i], m_gemPoofs[i]}) Hide(piece);
        if (i < match.m_gemCount) {
            const Match::Gem& gem = match.m_gems[i];
            m_gems[i]->m_position = match.CellToWorld(gem.x, gem.y, -1);
            m_gemFrames[i]->m_position = match.CellToWorld(gem.x, gem.y, -1);
            m_gemFrames[i]->m_position.z = kDeckDepth;
            m_gems[i]->Play("tableGem", -1, 1.0f, true);
        }
        for (int32_t side = 0; side < 2; ++side) {
            m_gemIcons[side][i]->SetVisible(i < match.m_gemCount);
            m_gemIcons[side][i]->Play("hudGemEmpty", -1, 1.0f, true);
        }
    }
    for (qzAnimComponent* piece : {m_pushArrow, m_blockMark, m_emptyMark, m_refusalMark, m_tutorArrow, m_tutorFrame}) {
        Hide(piece);
    }
    m_tutorPop = Pop();
    for (qzAnimComponent* bar : m_bars) Hide(bar);
    m_barsSide = -1;
    // The coin shows how the first player's turn will land.
    Land(match.m_currPlayer);
}

void CardMatchScene::Land(int32_t side) {
    m_coinSide = side;
    m_coin->m_position = CoinSpot(side);
    m_coin->m_scale.x = 1.0f;
    m_coin->Play(side == 0 ? "coinHeadsLand" : "coinTailsLand", 1, 1.0f, true);
    m_coin->SetVisible(true);
}

void CardMatchScene::RefreshGemIcons(const CardGameManager& match) {
    int32_t held[2] = {};
    match.CountGems(held[0], held[1]);
    for (int32_t side = 0; side < 2; ++side) {
        for (int32_t i = 0; i < std::min(match.m_gemCount, kMaxGems); ++i) {
            qzAnimComponent* icon = m_gemIcons[side][i];
            const char* sequence = i < held[side] ? "hudGem" : "hudGemEmpty";
            if (!icon->IsSequence(sequence)) icon->Play(sequence, -1, 1.0f, true);
        }
    }
}

qzVec3 CardMatchScene::ShakeOffset(float shakeTimer) const {
    if (shakeTimer <= 0.0f) return qzVec3(0.0f, 0.0f, 0.0f);
    // A fading side to side shake over the refusal's time.
    const float fade = shakeTimer / Match::kRefusalShake;
    return qzVec3(std::sin(shakeTimer * 60.0f) * fade * kShakeScale, 0.0f, 0.0f);
}

void CardMatchScene::OnStateEnter(const CardGameManager& match, int32_t state) {
    switch (state) {
    case Match::kState_Intro:
        m_barsSide = -1;
        for (int32_t side = 0; side < 2; ++side) {
            m_bars[side]->m_sprite.m_palette = nullptr;
            m_bars[side]->Play("textBarIntro", 1, 0.0f, true);
        }
        break;
    case Match::kState_TurnStart: {
        const int32_t side = match.m_currPlayer;
        m_barsSide = side;
        for (qzAnimComponent* bar : m_bars) bar->m_sprite.m_palette = SidePalette(side);
        m_coinFrom = m_coin->m_position;
        m_coinTo = CoinSpot(side);
        m_coin->m_scale.x = side == 0 ? 1.0f : -1.0f;
        Show(m_coin, "coinFlip");
        break;
    }
    case Match::kState_TutorialTalk:
    case Match::kState_ChooseCard: Land(match.m_currPlayer); break;
    case Match::kState_Resolve: RefreshGemIcons(match); break;
    case Match::kState_MatchEnd: {
        const int32_t winner = match.m_winner == Match::kWinner_Even ? -1 : match.m_winner;
        m_barsSide = winner;
        for (qzAnimComponent* bar : m_bars) {
            bar->m_sprite.m_palette = SidePalette(winner);
            bar->Play("textBarIntro", 1, 0.0f, true);
        }
        break;
    }
    case Match::kState_Transition:
        ReleaseTransitions();
        m_transitions[0] = new qzTransitionEffect(kTransitionOut, kTransitionTime, 0.0f);
        m_transitions[1] = new qzTransitionEffect(kTransitionIn, kTransitionTime, 0.0f);
        break;
    default: break;
    }
}

void CardMatchScene::UpdateDeal(const CardGameManager& match, float t) {
    for (int32_t i = 0; i < std::min(match.m_gemCount, kMaxGems); ++i) {
        const float shows = kGemStep * float(i + 1), settles = kGemStep * float(i) + kGemSettle;
        qzAnimComponent* gem = m_gems[i];
        if (t >= shows && !gem->m_visible) {
            gem->SetVisible(true);
            qzAnimComponent* poof = m_gemPoofs[i];
            poof->m_position = gem->m_position;
            poof->m_position.z = 3.0f;
            poof->Play("gemPoof", 3, 1.0f, true);
            poof->SetVisible(true);
        }
        if (t >= settles && !m_gemFrames[i]->m_visible) {
            gem->Play("tableGemFlash", 1, 1.0f, true);
            m_gemFrames[i]->SetVisible(true);
        }
        if (gem->IsSequence("tableGemFlash") && !gem->IsPlaying()) gem->Play("tableGem", -1, 1.0f, true);
        if (t >= kPoofEnd) m_gemPoofs[i]->SetVisible(false);
    }
}

void CardMatchScene::UpdateBars(float t, const char* flash) {
    const float f = EaseOut(t / kBarsIn);
    for (int32_t side = 0; side < 2; ++side) {
        const float sign = side == 0 ? -1.0f : 1.0f;
        qzAnimComponent* bar = m_bars[side];
        bar->m_position = qzVec3(sign * (kBarOffX + (kBarX - kBarOffX) * f), kBarY, kBarDepth);
        bar->SetVisible(true);
        if (t / kBarsIn < kBarsPlay) continue;
        if (flash) {
            if (!bar->IsSequence(flash)) bar->Play(flash, -1, 1.0f, true);
        } else if (bar->GetSpeed() == 0.0f) {
            bar->Play("textBarIntro", 1, 1.0f, true);
        }
    }
}

void CardMatchScene::UpdateCellMarks(const CardGameManager& match) {
    const bool push = match.m_sourceDx != 0 || match.m_sourceDy != 0;
    const int32_t code = match.m_hintCode;
    if (match.GetState() != Match::kState_ChooseCell) {
        for (qzAnimComponent* piece : {m_pushArrow, m_blockMark, m_emptyMark}) Hide(piece);
        return;
    }
    const int32_t direction = push ? Match::DirectionCode(-match.m_sourceDx, -match.m_sourceDy) : 0;
    const float turn = direction ? kPushTurn[direction - 1] : 0.0f;
    const qzVec3 cell = match.CellToWorld(match.m_targetX, match.m_targetY, 2);
    if (push) {
        // On the side of the cell the card comes in from, pointing along the push.
        const qzVec3 from = match.CellToWorld(match.m_targetX + match.m_sourceDx, match.m_targetY + match.m_sourceDy, 2);
        m_pushArrow->m_position = cell * 0.5f + from * 0.5f;
        m_pushArrow->m_position.z = kMarkDepth;
        m_pushArrow->m_rotation = turn;
        m_pushArrow->m_sprite.m_palette = SidePalette(match.m_currPlayer);
        Show(m_pushArrow, "arrowActive");
    } else {
        Hide(m_pushArrow);
    }
    const float flicker = 1.0f + kFlicker * (std::fmod(m_time * kFlickerRate, 1.0f) < 0.5f ? 1.0f : -1.0f);
    if (code == Match::kBlockingArrow && match.m_blockX >= 0) {
        m_blockMark->m_position = match.CellToWorld(match.m_blockX, match.m_blockY, 2);
        m_blockMark->m_position.z = kMarkDepth;
        m_blockMark->m_rotation = turn;
        m_blockMark->m_scale = qzVec3(flicker, flicker, 1.0f);
        Show(m_blockMark, "arrowBlock");
    } else {
        Hide(m_blockMark);
    }
    if (code == Match::kNoOwnArrow) {
        m_emptyMark->m_position = cell;
        m_emptyMark->m_position.z = kMarkDepth;
        m_emptyMark->m_rotation = turn;
        Show(m_emptyMark, "arrowEmpty");
    } else {
        Hide(m_emptyMark);
    }
}

void CardMatchScene::UpdateTutorArrow(const CardGameManager& match, float dt) {
    const CardAiMove* scripted = match.ScriptedMove();
    const int32_t state = match.GetState();
    const bool human = match.m_currPlayer == 0 && scripted;
    qzVec3 at;
    float turn = 0.0f;
    if (human && state == Match::kState_ChooseCard) {
        at = Match::HandPosition(0, scripted->slot);
    } else if (human && state == Match::kState_ChooseCell) {
        at = match.CellToWorld(scripted->x, scripted->y, 2);
        turn = scripted->code >= 1 && scripted->code <= 4 ? kPushTurn[scripted->code - 1] : 0.0f;
    }
    const bool wanted = human && (state == Match::kState_ChooseCard || state == Match::kState_ChooseCell);
    const float size = m_tutorPop.Step(wanted, dt);
    if (size <= 0.0f) {
        Hide(m_tutorArrow);
        Hide(m_tutorFrame);
        return;
    }
    for (qzAnimComponent* piece : {m_tutorArrow, m_tutorFrame}) {
        // Above the spot, bobbing gently; a shrinking arrow stays where it pointed last.
        if (wanted) {
            piece->m_position = at;
            piece->m_position.y += kTutorLift + 0.3f * std::sin(m_time * 6.0f);
            piece->m_position.z = kMarkDepth;
            piece->m_rotation = turn;
        }
        piece->m_scale = qzVec3(size, size, 1.0f);
    }
    Show(m_tutorArrow, "tutorialArrow");
    Show(m_tutorFrame, "tutorialArrowFrame");
}

void CardMatchScene::SettlePreview(const CardGameManager& match) {
    if (m_preview[0] < 0) return;
    const int32_t sx = -m_preview[2], sy = -m_preview[3];
    for (int32_t x = m_preview[0], y = m_preview[1]; match.InBounds(x, y) && match.GetCell(x, y); x += sx, y += sy) {
        match.GetCell(x, y)->SetPosition(match.CellToWorld(x, y, 1));
    }
    m_preview[0] = -1;
    m_previewTime = 0.0f;
}

void CardMatchScene::UpdatePushPreview(const CardGameManager& match, float dt) {
    const int32_t code = match.m_hintCode;
    const int32_t move[5] = {match.m_targetX, match.m_targetY, match.m_sourceDx, match.m_sourceDy, code};
    const bool shown = match.GetState() == Match::kState_ChooseCell && (move[2] || move[3]) &&
                       (code == Match::kLegal || code == Match::kBlockingArrow) &&
                       match.InBounds(move[0], move[1]) && match.GetCell(move[0], move[1]);
    if (!shown || !std::equal(move, move + 5, m_preview)) SettlePreview(match);
    if (!shown) return;
    std::copy(move, move + 5, m_preview);
    const bool blocked = code == Match::kBlockingArrow;
    m_previewTime += dt * (blocked ? kBlockedRate : 1.0f);
    if (m_previewTime > (blocked ? kBlockedRestart : kPreviewRestart)) m_previewTime = 0.0f;
    const float lean = std::min(m_previewTime, 1.0f) * (blocked ? kBlockedReach : kPreviewReach);
    // The cards lean along the push, away from the side the new card comes in from.
    const int32_t sx = -move[2], sy = -move[3];
    const qzVec3 along = match.CellToWorld(1 + sx, 1 + sy, 1) - match.CellToWorld(1, 1, 1);
    const float length = qzVec3Length(along);
    const qzVec3 step = length > 0.0f ? along * (lean / length) : qzVec3(0.0f, 0.0f, 0.0f);
    for (int32_t x = move[0], y = move[1]; match.InBounds(x, y) && match.GetCell(x, y); x += sx, y += sy) {
        match.GetCell(x, y)->SetPosition(match.CellToWorld(x, y, 1) + step);
    }
}

void CardMatchScene::UpdatePushSlide(const CardGameManager& match, float t) {
    // The match leaves the state in the update that finishes the move, so the line is never walked again.
    if (match.GetState() != Match::kState_PushSlide) return;
    const float steps = t / Match::kSlideStep;
    const int32_t k = int32_t(steps);
    const int32_t sx = -match.m_sourceDx, sy = -match.m_sourceDy;
    // The cards before step k have slid a whole cell; the card of step k is on its way.
    int32_t x = match.m_targetX, y = match.m_targetY;
    for (int32_t i = 0; i <= k && match.InBounds(x, y) && match.GetCell(x, y); ++i, x += sx, y += sy) {
        const float f = i < k ? 1.0f : std::max(steps - float(k), 0.25f);
        const qzVec3 from = match.CellToWorld(x, y, 1), to = match.CellToWorld(x + sx, y + sy, 1);
        match.GetCell(x, y)->SetPosition(from + (to - from) * f);
    }
}

void CardMatchScene::UpdateTransitions(const CardGameManager& match, float dt) {
    // The in effect goes on over the new deal or the deck editor.
    const int32_t state = match.GetState();
    const bool covering = state == Match::kState_Transition || state == Match::kState_DeckEdit ||
                          state == Match::kState_Deal;
    if (!covering || (m_transitions[1] && m_transitions[1]->IsDone())) {
        ReleaseTransitions();
        return;
    }
    // The out effect covers the screen, then the in effect uncovers it.
    if (m_transitions[0] && !m_transitions[0]->IsDone()) {
        m_transitions[0]->Update(dt);
    } else if (m_transitions[1] && !m_transitions[1]->IsDone()) {
        m_transitions[1]->Update(dt);
    }
}

void CardMatchScene::Update(const CardGameManager& match, float t, float dt) {
    m_time += dt;
    const int32_t state = match.GetState();
    if (state == Match::kState_Deal) UpdateDeal(match, t);
    if (state == Match::kState_Intro || state == Match::kState_MatchEnd || state == Match::kState_ResultHold) {
        const bool result = state != Match::kState_Intro;
        const float barsTime = state == Match::kState_ResultHold ? kBarsIn : t;
        const bool hidden = (state == Match::kState_Intro && t > 2.2f) ||
                            (state == Match::kState_ResultHold && !match.m_bannerShown && t > 0.3f);
        if (hidden) {
            for (qzAnimComponent* bar : m_bars) Hide(bar);
        } else {
            UpdateBars(barsTime, result ? "textBarFlash" : nullptr);
        }
    } else {
        for (qzAnimComponent* bar : m_bars) Hide(bar);
    }
    if (state == Match::kState_TurnStart && m_coin->IsSequence("coinFlip")) {
        const float f = EaseOut(t / 0.5f);
        m_coin->m_position = m_coinFrom + (m_coinTo - m_coinFrom) * f;
        // An arc over the table between the two spots.
        m_coin->m_position.y += 4.0f * std::sin(f * kPi);
    }
    UpdateCellMarks(match);
    UpdatePushPreview(match, dt);
    UpdatePushSlide(match, t);
    if (match.m_shakeTimer > 0.0f && state == Match::kState_ChooseCell) {
        m_refusalMark->m_position = match.CellToWorld(match.m_targetX, match.m_targetY, 2);
        m_refusalMark->m_position.z = kMarkDepth;
        Show(m_refusalMark, "illegalMoveX");
    } else if (match.m_shakeTimer > 0.0f && state == Match::kState_ChooseCard) {
        m_refusalMark->m_position = Match::HandPosition(match.m_currPlayer, match.m_selectedSlot);
        m_refusalMark->m_position.z = kMarkDepth;
        Show(m_refusalMark, "illegalMoveX");
    } else {
        Hide(m_refusalMark);
    }
    const std::string message = match.MessageText();
    const float plateSize = m_platePop.Step(!message.empty(), dt);
    if (!message.empty()) {
        // Two lines lift the plate so both fit.
        const bool twoLines = message.find('\n') != std::string::npos;
        m_plate->m_position = qzVec3(0.0f, kPlateY + (twoLines ? kPlateLift : 0.0f), kPlateDepth);
    }
    if (plateSize > 0.0f) {
        m_plate->m_scale = qzVec3(plateSize, plateSize, 1.0f);
        Show(m_plate, "buttonCalloutPlateLarge");
    } else {
        m_plate->SetVisible(false);
    }
    UpdateTutorArrow(match, dt);
    UpdateTransitions(match, dt);
    Each([](qzAnimComponent* piece, float step) { piece->Update(step); }, dt);
}
