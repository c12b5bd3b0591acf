// The match's flow: the states a match runs through on its screen, their timings, sounds and texts, the human's
// and the computer's choices, the tutorial's lines and forced moves, the result, the reward, a retry or a deck
// edit. The rules it drives are CardGameManager.cpp's.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cards/CardCursor.h"
#include "cards/CardDataManager.h"
#include "cards/CardGameCard.h"
#include "cards/CardGameManager.h"
#include "cards/CardMatchScene.h"
#include "cards/CardRewardMenu.h"
#include "cards/DeckEditor.h"
#include "frontend/ConfirmButtons.h"
#include "frontend/WidgetPieces.h"
#include "hud/InterfaceTables.h"
#include "media/DialogueManager.h"
#include "save/CardCollection.h"
#include "save/SessionManager.h"
#include "tables/SoundTables.h"
#include "qzAnimComponent.h"
#include "qzConsole.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzTextComponent.h"
#include "qzInput.h"
#include "qzLocalizedFormat.h"
#include "qzAssert.h"
#include "qzSoundManager.h"
#include "qzSoundScene.h"

namespace {
// Seconds between two moves of the computer's cursor. The choice states count them down by 1/60
// per update, so 0.5 is about 30 updates and 0.1 about 6.
constexpr float kComputerStep = 0.5f, kFastComputerStep = 0.1f;
// kDealEnd is the length of the deal with three or more gems; UpdateDeal takes one kDealCardStep
// off it for each gem short of three.
constexpr float kDealCardStep = 0.25f, kDealEnd = 4.1f;
// Gem i appears at 0.25 * (i + 1) seconds and settles at 0.25 * i + 1.2, so the third gem (i = 2)
// sounds at 0.75 and again at 1.7.
constexpr float kGemStep = 0.25f, kGemSettle = 1.2f;
constexpr float kIntroText = 0.8f, kIntroEnd = 2.2f, kTurnStart = 0.5f, kTalkStart = 0.5f, kHintStart = 0.3f;
// kResolve is the pause after a move when the match goes on; kResolveToEnd replaces it when the
// move ended the match.
constexpr float kResolve = 0.2f, kResolveToEnd = 0.9f, kNextTurn = 0.6f, kBarsIn = 0.5f;
constexpr float kResultText = 0.3f, kResultWon = 4.0f, kResultOther = 2.0f, kInfoWait = 0.2f;
constexpr float kTransitionHalf = 0.5f;
constexpr int32_t kRewardSwaps = 24;
constexpr int32_t kCentreX = 2, kCentreY = 2;
// Up, left, down, right as steps, by direction code - 1.
constexpr int32_t kStepX[4] = {0, -1, 0, 1};
// Up is -1 here, so rows are numbered downward. Both tables must keep the order of kMoveKeys and
// of the move codes 1 to 4, because one index is used for all of them.
constexpr int32_t kStepY[4] = {-1, 0, 1, 0};
constexpr float kHandX = 13.5f, kHandTopY = 4.5f, kHandStep = 4.5f;
constexpr float kTableDepth = 4.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kCentred = qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY;
constexpr uint32_t kSideColours[2] = {0xFFFF2040u, 0xFF2040FFu};
const qzVec3 kBannerAt(0.0f, -0.2f, -0.5f);
const qzVec3 kMessageAt(0.0f, -10.0f, -0.5f);
// Where the cursor is put in the states that choose neither a card nor a cell. It stays a live
// component and is only moved away.
const qzVec3 kParked(0.0f, -50.0f, 0.0f);
constexpr const char* kMoveKeys[4] = {"up", "left", "down", "right"};

// Hands the console command to the match. It keeps a bare pointer to the match, so the match's
// destructor has to remove the command from the console.
class CardBattleCommand : public qzConsoleCommand {
public:
    explicit CardBattleCommand(CardGameManager* match)
        : qzConsoleCommand(CardGameManager::kBattleCommand, nullptr, nullptr), m_match(match) {}
    void Execute(const qzConsoleArgs& args) override { m_match->OnBattleCommand(args); }

private:
    CardGameManager* m_match;
};

// Answers null while there is no input system; Pressed reads that as nothing pressed.
const qzController* Pad() {
    qzInput* input = qzInput::GetIfExists();
    return input ? input->GetController(0) : nullptr;
}

bool Pressed(const char* action) {
    const qzController* pad = Pad();
    return pad && pad->GetActionValueByName(action) != 0.0f;
}

// The tutor's line for a turn counter, or none.
const char* TalkLine(int32_t turn) {
    // The counter starts at -1 and TurnStart raises it before the talk, so the first turn is 0.
    // Line "04" is not in this list because the hint state starts it.
    switch (turn) {
    case 0: return "01";
    case 2: return "02";
    case 4: return "03";
    case 5: return "06";
    default: return nullptr;
    }
}
}  // namespace

uint32_t CardGameManager::StaticTypeId() { return QZ_COMPONENT_TYPE_ID(); }

// Builds a match with its flow. m_battleIndex and the strings must be set before SetupBoard, which
// reads the index, and the scene must exist by then to be given the table. SetupBoard ends by
// requesting the deal, so the match runs as soon as Update is called.
CardGameManager::CardGameManager(int32_t battleIndex, int32_t level0, int32_t level1, uint32_t gemCount,
                                 bool keepMusic, bool autoMove, const int32_t* decks)
    : m_levels{level0, level1}, m_keepMusic(keepMusic), m_auto(autoMove), m_flow(true) {
    m_battleIndex = battleIndex;
    // The flag is false for these two, which are members of the match, and true for the pieces
    // BuildPresentation makes with new and the destructor does not delete by name.
    AddComponent(&m_stateMachine, false);
    AddComponent(&m_sound, false);
    m_strings.Bind(InterfaceTables::kMenuStrings);
    BuildPresentation();
    SetupBoard(gemCount, decks);
    if (!m_keepMusic) SoundTables::PlayOnScene(kMusicScene, kSound_Music);
    // A value or command already registered under the same name is taken out first, so that
    // "battle" reaches this match.
    qzConsole::RemoveValue(kBattleCommand);
    qzConsole::RemoveCommand(kBattleCommand);
    m_command = new CardBattleCommand(this);
    qzConsole::RegisterCommand(m_command);
}

CardGameManager::~CardGameManager() {
    if (m_command) qzConsole::RemoveCommand(m_command);
    // A rules-only match has m_flow false and started no music, so it must not stop any. A match
    // told to keep the music leaves it running as well.
    if (m_flow && !m_keepMusic) {
        qzSoundManager& sound = qzSoundManager::Get();
        if (kMusicScene < int32_t(sound.GetSceneCount())) sound.GetScene(kMusicScene)->StopAll(true);
    }
    delete m_rewardMenu;
    delete m_deckEditor;
    delete m_scene;
    ClearTable();
    DestroyComponents();
}

// Side 0 lies on the left and side 1 on the right, with slots running downward: side 1, slot 2 is
// at (13.5, 4.5 - 2 * 4.5, 0) = (13.5, -4.5, 0).
qzVec3 CardGameManager::HandPosition(int32_t side, int32_t slot) {
    return qzVec3(side == 0 ? -kHandX : kHandX, kHandTopY - kHandStep * float(slot), 0.0f);
}

// Makes the table, the two texts, the scene and the cursor. The scene is not added as a component,
// so UpdatePresentation has to update it and the destructor has to delete it.
void CardGameManager::BuildPresentation() {
    qzRenderPass* world = qzRenderPass::Get(qzRenderPass::kPass_World);
    qzRenderPass* screen = qzRenderPass::Get(qzRenderPass::kPass_Screen);
    m_table = WidgetPieces::NewSprite(world, CardDataManager::kCardBank, "bg");
    m_table->m_position = qzVec3(0.0f, 0.0f, kTableDepth);
    AddComponent(m_table, true);
    m_bannerText = WidgetPieces::NewText(screen, "", kWhite, kCentred, WidgetPieces::kFontSize, kBannerAt);
    AddComponent(m_bannerText, true);
    m_messageText = WidgetPieces::NewText(screen, "", kWhite, kCentred, WidgetPieces::kFontSize, kMessageAt);
    AddComponent(m_messageText, true);
    m_scene = new CardMatchScene(world, screen);
    m_cursor = new CardCursor(world);
    m_cursor->SetPosition(kParked);
    AddComponent(m_cursor, true);
}

// Carries the match's state over to what is drawn. Texts are compared with the ones last shown and
// set only on a change; the cursor follows the selected slot or the target cell.
void CardGameManager::UpdatePresentation(float dt) {
    if (m_scene) {
        // The position is rebuilt from the resting place plus the offset on each update, so the
        // shake cannot add up and leave the table displaced.
        if (m_table) m_table->m_position = qzVec3(0.0f, 0.0f, kTableDepth) + m_scene->ShakeOffset(m_shakeTimer);
        m_scene->Update(*this, m_stateMachine.GetStateTime(), dt);
    }
    const std::string banner = m_bannerShown ? m_banner : std::string();
    if (m_bannerText && banner != m_bannerOnScreen) {
        m_bannerOnScreen = banner;
        m_bannerText->SetText(banner.c_str());
        // The colour table has two entries, so an even result must not index it. The state test
        // keeps the intro banner white even if m_winner still names a side from a match before a
        // retry.
        const bool won = m_winner != kWinner_Even && GetState() >= kState_MatchEnd;
        m_bannerText->SetColour(won ? kSideColours[m_winner] : kWhite);
    }
    const std::string message = MessageText();
    if (m_messageText && message != m_messageOnScreen) {
        m_messageOnScreen = message;
        m_messageText->SetText(message.c_str());
    }
    if (!m_cursor) return;
    const int32_t state = GetState();
    if (state == kState_ChooseCard) m_cursor->MoveTo(HandPosition(m_currPlayer, m_selectedSlot), false);
    else if (state == kState_ChooseCell) m_cursor->MoveTo(CellToWorld(m_targetX, m_targetY, 2), false);
    else m_cursor->SetPosition(kParked);
}

// Draws a card through RefillSlot and lays it straight on its hand place. Target and position are
// set to the same point, so the card has no way to travel. When no card came, nothing changes.
void CardGameManager::DealCard(int32_t side, int32_t slot) {
    if (!RefillSlot(side, slot)) return;
    CardGameCard* card = m_hands[side][slot];
    card->m_targetPosition = HandPosition(side, slot);
    card->m_targetSet = true;
    card->SetPosition(card->m_targetPosition);
    card->RequestState(CardGameCard::kState_Deal);
}

void CardGameManager::Play(int32_t sound) { SoundTables::Play(m_sound, kMenuScene, sound); }

// Only starts the timer. Update runs it down and UpdatePresentation turns what is left into the
// table's offset.
void CardGameManager::Refuse() {
    Play(kSound_Refused);
    m_shakeTimer = kRefusalShake;
}

std::string CardGameManager::Format(const char* key, const char* argument) const {
    char text[256];
    qzLocalizedFormat::Format(text, sizeof(text), m_strings.GetOrBlank(key), key, {argument});
    return text;
}

// Starts a match over on the same object: first deal, retry and console command all come through
// here. It resets the flow's counters and texts and requests the deal, while the levels and
// m_battleIndex stay as they are.
void CardGameManager::SetupBoard(uint32_t gemCount, const int32_t* decks) {
    m_gemSetup = gemCount;
    m_deckBlocks.assign(decks ? decks : nullptr, decks ? decks + 2 * CARD_MAX_COUNT : nullptr);
    Setup setup;
    setup.battleIndex = m_battleIndex;
    setup.gemCount = gemCount;
    setup.decks = m_deckBlocks.empty() ? nullptr : m_deckBlocks.data();
    SetupTable(setup);
    // m_battle belongs to the table just set up, so this test and the script lookup below must
    // come after SetupTable.
    m_tutorial = m_battle && m_battle->m_id == kTutorialBattleId;
    for (int32_t side = 0; side < 2; ++side) {
        m_scripted[side] = CardDataManager::GetScriptedMoves(m_battle, side);
        // -1 stands before the first scripted move; the index is raised before a move is read or
        // compared.
        m_scriptIndex[side] = -1;
    }
    m_turnCounter = -1;
    m_pending = false;
    m_shakeTimer = 0.0f;
    m_dealt = 0;
    m_selectedSlot = 0;
    m_bannerShown = m_messageShown = false;
    m_message[0].clear();
    m_message[1].clear();
    // Must run before the scene's set-up, which is given the portraits chosen here.
    ChooseNames();
    if (m_scene) m_scene->SetupTable(*this, m_portraits);
    m_stateMachine.RequestState(kState_Deal);
}

// In a story match side 0 takes character -1 and side 1 the battle's opponent. Outside the story
// each side draws a speaker at random, so both may get the same one. Without a speaker record the
// name and portrait are empty strings, never null.
void CardGameManager::ChooseNames() {
    DialogueManager& dialogue = DialogueManager::Get();
    for (int32_t side = 0; side < 2; ++side) {
        const DialogueManager::Speaker* speaker = nullptr;
        if (m_battle && dialogue.IsInitialised()) {
            speaker = side == 0 ? nullptr : dialogue.GetSpeakerRecord(uint32_t(m_battle->m_opponent));
            if (side == 0) {
                const char* name = dialogue.GetCharacterName(-1);
                const char* portrait = dialogue.GetCharacterPortrait(-1);
                m_names[0] = name ? name : "";
                m_portraits[0] = portrait ? portrait : "";
                continue;
            }
        } else if (!m_battle) {
            // The mask drops the top bit and the rest becomes a row from 0 to 9: a draw of 1000
            // gives 1000 / 71 = 14, then 14 % 10 = 4. The draw is made even when the dialogue is
            // not initialised, so the match's generator advances equally in both cases.
            const uint32_t row = ((m_random.Next() & 0x7FFFFFFFu) / 71u) % 10u;
            speaker = dialogue.IsInitialised() ? dialogue.GetSpeakerRecord(row) : nullptr;
        }
        m_names[side] = speaker ? speaker->displayName : "";
        const char* portrait = speaker ? dialogue.PortraitOf(speaker) : nullptr;
        m_portraits[side] = portrait ? portrait : "";
    }
}

void CardGameManager::OnBattleCommand(const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    ClearTable();
    const CardDataHeader* header = CardDataManager::GetHeader();
    // A null header ends the loop at once. Names must match exactly, case included, and the first
    // match wins.
    for (uint32_t i = 0; header && i < header->m_cardBattleCount; ++i) {
        const char* name = CardDataManager::GetBattleName(i);
        if (!name || strcmp(name, args.argv[1]) != 0) continue;
        m_battleIndex = int32_t(i);
        SetupBoard(m_gemSetup, m_deckBlocks.empty() ? nullptr : m_deckBlocks.data());
        return;
    }
    qzConsole::Printf("Can't find Battle %s", args.argv[1]);
}

// The shake runs down before the components, so a refusal made in this update is drawn with its
// full time. The presentation comes last because it reads the state, cursor and texts that the
// earlier steps left.
void CardGameManager::Update(float dt) {
    if (m_shakeTimer > 0.0f) m_shakeTimer = std::max(0.0f, m_shakeTimer - dt);
    UpdateComponents(dt);
    UpdateCards(dt);
    UpdatePresentation(dt);
}

// Cards are not components of the match, so they need this pass of their own. A null is an empty
// cell or slot.
void CardGameManager::UpdateCards(float dt) {
    for (CardGameCard* card : m_cells) {
        if (card) card->Update(dt);
    }
    for (auto& hand : m_hands) {
        for (CardGameCard* card : hand) {
            if (card) card->Update(dt);
        }
    }
}

// Null when the match is no tutorial, when side 0 has no script, or when the index is before the
// first or past the last move. Callers take null as freedom to play any move.
const CardAiMove* CardGameManager::ScriptedMove() const {
    const CardDataFormat* list = m_scripted[0];
    if (!m_tutorial || !list || m_scriptIndex[0] < 0 || m_scriptIndex[0] >= list->m_moveCount) return nullptr;
    return &list->GetMove(m_scriptIndex[0]);
}

// ---- states ----

void CardGameManager::OnStateEnter() {
    // The flow's own entry comes first, so the scene is told of the state with values such as
    // m_coinSide, m_banner and m_winner already up to date.
    EnterFlowState();
    if (m_scene) m_scene->OnStateEnter(*this, GetState());
}

void CardGameManager::EnterFlowState() {
    switch (GetState()) {
    case kState_Deal:
        Play(kSound_Deal);
        m_dealt = 0;
        break;
    case kState_Intro: {
        char text[256];
        qzLocalizedFormat::Format(text, sizeof(text), m_strings.GetOrBlank("card_match"), "card_match",
                                  {m_names[0].c_str(), m_names[1].c_str()});
        m_banner = text;
        // The text is ready but hidden; the state's update shows it once kIntroText has passed.
        m_bannerShown = false;
        Play(kSound_IntroBars);
        break;
    }
    case kState_TurnStart:
        // Raised on entry, before the tutorial talk that picks its line by this number.
        ++m_turnCounter;
        Play(m_currPlayer == 0 ? kSound_TurnSide0 : kSound_TurnSide1);
        Play(kSound_Turn2);
        Play(kSound_Turn3);
        Play(kSound_Turn4);
        // No side is marked until the talk or the card choice names the side to move.
        m_coinSide = -1;
        break;
    case kState_TutorialTalk:
        m_coinSide = m_currPlayer;
        break;
    case kState_NextTurn:
        // The refill must come before the two lines below: until then m_currPlayer and
        // m_selectedSlot still name the side that moved and the slot it emptied. After a turn
        // without a move, a selected slot that still holds its card draws nothing.
        if (m_handCardDeckIndex[m_currPlayer] < CARD_MAX_COUNT && !m_hands[m_currPlayer][m_selectedSlot]) {
            DealCard(m_currPlayer, m_selectedSlot);
        }
        m_selectedSlot = 0;
        m_currPlayer = 1 - m_currPlayer;
        break;
    case kState_ChooseCard: EnterChooseCard(); break;
    case kState_ChooseCell:
        // Coming back from the hint, the cursor and the push side the player lined up are kept.
        // From any other state the choice starts anew at the centre.
        if (m_stateMachine.GetPreviousState() != kState_TutorialHint) EnterChooseCell();
        break;
    case kState_TutorialHint:
        // Steps on to the next scripted move while the player is still choosing a cell. The index
        // becomes 3, so the test for 2 in UpdateChooseCell cannot send the flow back here, and the
        // confirm is held against that next move.
        ++m_scriptIndex[0];
        break;
    // -1 differs from step 0, so the first update of the slide counts as a new step and sounds.
    case kState_PushSlide: m_slideStep = -1; break;
    case kState_MatchEnd: {
        // Everything below depends on the winner, so it is settled first: the banner, the sounds,
        // and later the hold time and the reward.
        m_winner = GetWinner();
        m_banner = m_winner == kWinner_Even ? m_strings.GetOrBlank("card_even")
                                            : Format("card_winner", m_names[m_winner].c_str());
        m_bannerShown = false;
        qzSoundManager& sound = qzSoundManager::Get();
        if (kMusicScene < int32_t(sound.GetSceneCount())) sound.GetScene(kMusicScene)->StopAll(false);
        // An even match takes the other branch and sounds like a loss.
        if (m_winner == kWinner_Side0) {
            SoundTables::PlayOnScene(kMusicScene, kSound_Won);
        } else {
            SoundTables::PlayOnScene(kMusicScene, kSound_Lost);
            SoundTables::PlayOnScene(kMusicScene, kSound_Lost2);
        }
        break;
    }
    case kState_ResultInfo: {
        // Several end flags may be set at once; the first in this order gives the reason shown.
        const char* key = m_centerFull ? "card_end_center_full"
                          : m_gemsLocked ? "card_end_gems_locked"
                          : m_noMoves    ? "card_end_no_moves"
                                         : "card_end_center_full";
        const std::string result = m_winner == kWinner_Even ? m_strings.GetOrBlank("card_even")
                                                            : Format("card_winner_info", m_names[m_winner].c_str());
        // One text goes inside the other: the result line is formatted first and becomes the
        // argument of the end reason.
        m_message[0] = Format(key, result.c_str());
        m_message[1] = m_strings.GetOrBlank("card_continue");
        m_messageShown = true;
        break;
    }
    case kState_Reward:
        // With nothing to give, no menu exists and the match goes straight on to leaving.
        if (!BuildReward()) RequestState(kState_Leave);
        break;
    case kState_Leave: m_messageShown = false; break;
    default: break;
    }
}

// Runs the timed part of each state. Single events such as sounds hang on HasStateTimeCrossed,
// while the exits compare the state's time with their limit.
void CardGameManager::OnStateUpdate() {
    const float t = m_stateMachine.GetStateTime();
    switch (GetState()) {
    case kState_Deal: UpdateDeal(t); break;
    case kState_Intro:
        if (m_stateMachine.HasStateTimeCrossed(kIntroText)) {
            Play(kSound_IntroText);
            Play(kSound_IntroText2);
            m_bannerShown = true;
        }
        if (t > kIntroEnd) {
            m_bannerShown = false;
            RequestState(kState_TurnStart);
        }
        break;
    case kState_TurnStart:
        if (t > kTurnStart) RequestState(m_tutorial ? kState_TutorialTalk : kState_ChooseCard);
        break;
    case kState_TutorialTalk: UpdateTalk(t); break;
    case kState_Resolve:
        if (t > (m_nextState == kState_MatchEnd ? kResolveToEnd : kResolve)) RequestState(m_nextState);
        break;
    case kState_NextTurn:
        if (t > kNextTurn) RequestState(kState_TurnStart);
        break;
    case kState_ChooseCard: UpdateChooseCard(); break;
    case kState_ChooseCell: UpdateChooseCell(); break;
    case kState_TutorialHint:
        if (m_stateMachine.HasStateTimeCrossed(kHintStart)) StartTutorLine("04");
        // The time test keeps the state from leaving before its line has been started, when a
        // silent dialogue would already read as finished.
        if (t > kHintStart && DialogueManager::Get().IsFinished()) RequestState(kState_ChooseCell);
        break;
    case kState_PushSlide: {
        // Time is cut into steps of 0.15 seconds; an update within the same step does nothing.
        const int32_t k = int32_t(t / kSlideStep);
        if (k == m_slideStep) break;
        m_slideStep = k;
        Play(kSound_Slide);
        // Walks from the target along the push, opposite to the source, until a free cell or the
        // edge. With the source to the right (dx = 1), the target at (2,2) and cards on (2,2) and
        // (1,2), steps 0 and 1 find cards and step 2 finds (0,2) free, so the push finishes at 0.3
        // seconds. InBounds must be asked first, since GetCell does not check its index.
        const int32_t x = m_targetX - m_sourceDx * k, y = m_targetY - m_sourceDy * k;
        if (!InBounds(x, y) || !GetCell(x, y)) FinishPush();
        break;
    }
    case kState_MatchEnd:
        if (t > kBarsIn * 0.9f) RequestState(kState_ResultHold);
        break;
    case kState_ResultHold:
        if (m_stateMachine.HasStateTimeCrossed(kResultText)) m_bannerShown = true;
        if (t > (m_winner == kWinner_Side0 ? kResultWon : kResultOther)) {
            Play(kSound_Leave);
            m_bannerShown = false;
            // Only a decided match with a battle index of 1 or more goes on to the reward; an even
            // match, battle 0 and a match outside the story leave after the information.
            m_afterResult = m_winner != kWinner_Even && m_battleIndex >= 1 ? kState_Reward : kState_Leave;
            RequestState(kState_ResultInfo);
        }
        break;
    case kState_ResultInfo:
        // A press in the first 0.2 seconds of the message is ignored.
        if (t > kInfoWait && (Pressed("start") || ConfirmButtons::IsConfirmPressed(Pad(), false))) {
            if (m_afterResult == kState_Leave) Play(kSound_Leave);
            m_messageShown = false;
            RequestState(m_afterResult);
        }
        break;
    case kState_Reward:
        // There is no menu when BuildReward declined on entry; the request to leave has then
        // already been made.
        if (!m_rewardMenu) break;
        m_rewardMenu->Update(m_stateMachine.m_lastDt);
        if (m_rewardMenu->GetState() == CardRewardMenu::kState_Done) OnRewardDone();
        break;
    case kState_Transition:
        // The exchange happens once, halfway through. A retry sets up the table here and
        // SetupBoard requests the deal itself. For a deck edit the editor is made now, and its
        // state follows when the full second is over.
        if (m_stateMachine.HasStateTimeCrossed(kTransitionHalf)) {
            delete m_rewardMenu;
            m_rewardMenu = nullptr;
            if (m_mode == kState_Deal) {
                ClearTable();
                SoundTables::PlayOnScene(kMusicScene, kSound_Retry);
                SetupBoard(3, nullptr);
                break;
            }
            m_deckEditor = new DeckEditor(0, true);
        }
        if (t > 2.0f * kTransitionHalf) RequestState(m_mode);
        break;
    case kState_DeckEdit:
        // Without an editor the flow falls back to the path a finished edit takes: a transition
        // into a new deal.
        if (!m_deckEditor) {
            m_mode = kState_Deal;
            RequestState(kState_Transition);
            break;
        }
        m_deckEditor->Update(m_stateMachine.m_lastDt);
        if (m_deckEditor->IsDone()) {
            delete m_deckEditor;
            m_deckEditor = nullptr;
            m_mode = kState_Deal;
            RequestState(kState_Transition);
        }
        break;
    default: break;
    }
}

void CardGameManager::OnStateExit() {
    // The machine already holds the state being entered; the one left is its previous state.
    if (m_stateMachine.GetPreviousState() == kState_ChooseCell && GetState() != kState_TutorialHint) {
        // Leaving the cell choice ends a running shake, so it does not carry on into the slide or
        // the next choice.
        m_shakeTimer = 0.0f;
        if (m_scene) m_scene->RefreshGemIcons(*this);
    }
}

// ---- the deal and the talk ----

void CardGameManager::UpdateDeal(float t) {
    for (int32_t i = 0; i < m_gemCount; ++i) {
        if (m_stateMachine.HasStateTimeCrossed(kGemStep * float(i + 1))) Play(kSound_GemShow);
        if (m_stateMachine.HasStateTimeCrossed(kGemStep * float(i) + kGemSettle)) {
            SoundTables::Play(m_sound, kMenuScene, kSound_GemSettle);
            Play(kSound_Slide);
        }
    }
    // One card a side every step, into slots 0, 1, 2.
    while (m_dealt < kHandSize && t >= kDealCardStep * float(m_dealt + 1)) {
        // The loop around this catches up after a long update: at 0.8 seconds with nothing dealt,
        // all three rounds are dealt at once, still slot by slot and side 0 first.
        for (int32_t side = 0; side < 2; ++side) DealCard(side, m_dealt);
        ++m_dealt;
    }
    // Fewer gems shorten the deal: with one gem it ends after 4.1 - 2 * 0.25 = 3.6 seconds, with
    // three or more after 4.1.
    const float end = kDealEnd - float(3 - std::min<int32_t>(m_gemCount, 3)) * kDealCardStep;
    if (m_dealt == kHandSize && t > end) {
        if (m_scene) m_scene->RefreshGemIcons(*this);
        m_selectedSlot = 0;
        RequestState(kState_Intro);
    }
}

// Records the line's full name, such as "cardtutor_tutorial_01", even if the dialogue cannot start
// it. The callers ignore the answer and wait on the dialogue's own finished state.
bool CardGameManager::StartTutorLine(const char* number) {
    m_tutorLine = std::string(kTutorPrefix) + number;
    DialogueManager& dialogue = DialogueManager::Get();
    return dialogue.IsInitialised() && dialogue.Start(m_tutorLine.c_str(), false);
}

// A turn without a line of its own still waits 0.5 seconds, then goes on as soon as no dialogue is
// running.
void CardGameManager::UpdateTalk(float t) {
    if (m_stateMachine.HasStateTimeCrossed(kTalkStart)) {
        if (const char* line = TalkLine(m_turnCounter)) StartTutorLine(line);
    }
    if (t > kTalkStart && DialogueManager::Get().IsFinished()) RequestState(kState_ChooseCard);
}

// ---- choosing a hand card ----

void CardGameManager::RequestComputerMove() {
    // In a story match side 0 is the player's, whatever its level says.
    if (m_battle && m_currPlayer == 0) return;
    CardAiMove move;
    const CardDataFormat* script = m_scripted[m_currPlayer];
    // The index names the move last taken from the script. With four moves the script serves while
    // the index is -1 to 2; from 3 on the search chooses.
    if (script && m_scriptIndex[m_currPlayer] + 1 < script->m_moveCount) {
        script->ReadNextMove(m_scriptIndex[m_currPlayer], move);
    } else {
        const CardAiBoard board = BuildAiBoard();
        const uint64_t start = SDL_GetPerformanceCounter();
        CardAi::ChooseMove(board, move, CardDataManager::GetAiParams(m_battle), &m_random, true);
        const double seconds = double(SDL_GetPerformanceCounter() - start) / double(SDL_GetPerformanceFrequency());
        qzLog("SimAI Time %f Seconds\n", seconds);
    }
    // Code 5 means no move. The turn passes through Resolve without a placement, and m_pending is
    // not set here.
    if (move.code == 5) {
        m_nextState = kState_NextTurn;
        RequestState(kState_Resolve);
        return;
    }
    // The move is only stored. UpdateChooseCard and UpdateChooseCell then act it out step by step,
    // so it goes through the same confirm as a human's.
    m_pendingMove = move;
    m_pending = true;
    m_stepTimer = m_fast ? kFastComputerStep : kComputerStep;
}

void CardGameManager::EnterChooseCard() {
    m_coinSide = m_currPlayer;
    if (m_auto && HasComputer(m_currPlayer)) {
        RequestComputerMove();
        return;
    }
    m_pending = false;
    // Each new turn of side 0 takes the next scripted move. Coming back from the cell choice is
    // the same turn, so the index must stay or the script would run ahead of the player.
    if (m_tutorial && m_scripted[0] && m_currPlayer == 0 && m_stateMachine.GetPreviousState() != kState_ChooseCell) {
        ++m_scriptIndex[0];
    }
}

void CardGameManager::UpdateChooseCard() {
    CardGameCard* const* hand = m_hands[m_currPlayer];
    if (m_pending) {
        // Counts updates rather than measured time: each takes off a sixtieth of a second whatever
        // the real step was.
        m_stepTimer -= 1.0f / 60.0f;
        if (m_stepTimer >= 0.0f) return;
        m_stepTimer = m_fast ? kFastComputerStep : kComputerStep;
        // One slot a tick: from slot 0 to slot 2 takes two ticks, and the third confirms the card.
        if (m_selectedSlot != m_pendingMove.slot) {
            m_selectedSlot += m_pendingMove.slot > m_selectedSlot ? 1 : -1;
            Play(kSound_Select);
            return;
        }
        Play(kSound_Chosen);
        Play(kSound_Chosen2);
        RequestState(kState_ChooseCell);
        return;
    }
    if (Pressed("up") || Pressed("down")) {
        // Adding 2 modulo 3 is one step back with wrap-around, so up from slot 0 gives slot 2.
        // Empty slots can be passed over but not confirmed.
        m_selectedSlot = Pressed("up") ? (m_selectedSlot + 2) % kHandSize : (m_selectedSlot + 1) % kHandSize;
        Play(kSound_Select);
    } else if (ConfirmButtons::IsConfirmPressed(Pad(), false) && hand[m_selectedSlot]) {
        // In the tutorial only the scripted slot is accepted; another is refused and the choice
        // stays open.
        const CardAiMove* scripted = m_currPlayer == 0 ? ScriptedMove() : nullptr;
        if (scripted && scripted->slot != m_selectedSlot) {
            Refuse();
            return;
        }
        Play(kSound_Chosen);
        Play(kSound_Chosen2);
        RequestState(kState_ChooseCell);
    } else if (Pressed("select") && !m_auto && HasComputer(m_currPlayer)) {
        // Without automatic moves, a side with a computer level waits for this button before the
        // computer plays.
        RequestComputerMove();
    }
}

// ---- choosing a cell ----

void CardGameManager::EnterChooseCell() {
    m_shakeTimer = 0.0f;
    m_targetX = kCentreX;
    m_targetY = kCentreY;
    m_sourceDx = m_sourceDy = 0;
    m_messageShown = true;
    RefreshHint();
}

// Rewrites both message lines from the target and the source offset, so it must be called after
// each change of either. The source is the side the card comes from: a source below (dy = 1) is a
// push up.
void CardGameManager::RefreshHint() {
    const char* kind = m_sourceDy == 1    ? "card_legal_up"
                       : m_sourceDy == -1 ? "card_legal_down"
                       : m_sourceDx == 1  ? "card_legal_left"
                       : m_sourceDx == -1 ? "card_legal_right"
                                          : "card_legal_place";
    m_message[0] = m_strings.GetOrBlank(kind);
    const int32_t code = CheckPlacement();
    m_hintCode = code;
    // Negating the source gives the push: source (0, 1) becomes step (0, -1), which is code 1, up.
    // A plain placement has no direction and passes 0.
    const int32_t push = m_sourceDx || m_sourceDy ? DirectionCode(-m_sourceDx, -m_sourceDy) : 0;
    m_message[1] = RefusalText(code, push, [this](const char* key) { return m_strings.GetOrBlank(key); });
}

// The line break is added only when both lines have text, so a single line stands without a blank
// one.
std::string CardGameManager::MessageText() const {
    if (!m_messageShown) return "";
    if (!m_message[0].empty() && !m_message[1].empty()) return m_message[0] + "\n" + m_message[1];
    return m_message[0].empty() ? m_message[1] : m_message[0];
}

// The direction must be 1 to 4, since it indexes the step tables. On a card the key first moves
// the push side; on an empty cell, or once that side is reached, it moves the cursor.
bool CardGameManager::StepCursor(int32_t direction) {
    const int32_t i = direction - 1;
    const bool vertical = kStepX[i] == 0;
    const int32_t step = vertical ? kStepY[i] : kStepX[i];
    // References to the offset along the key's axis and to the one across it, so the code below
    // serves all four directions.
    int32_t& offset = vertical ? m_sourceDy : m_sourceDx;
    int32_t& other = vertical ? m_sourceDx : m_sourceDy;
    if (GetCell(m_targetX, m_targetY) && offset != step) {
        // On a card the offset walks from the far side, over the card, to the near side before the cursor leaves.
        offset += step;
    } else {
        const int32_t x = m_targetX + kStepX[i], y = m_targetY + kStepY[i];
        // A refused step leaves target and offset as they were.
        if (!IsCentre(x, y)) {
            Refuse();
            return false;
        }
        m_targetX = x;
        m_targetY = y;
        // Entering a card puts the source on the side the cursor came from: moving right gives dx
        // = -1, a push to the right. Three further presses to the right take it to 0, to 1 and
        // then off the card.
        offset = GetCell(x, y) ? -step : 0;
    }
    // Clearing the other axis keeps the source from ever being diagonal.
    other = 0;
    Play(kSound_Step);
    RefreshHint();
    return true;
}

bool CardGameManager::PointAt(const qzVec3& at) {
    float best = kPointerReach;
    bool found = false;
    auto consider = [&](int32_t x, int32_t y, int32_t dx, int32_t dy) {
        const qzVec3 cell = CellToWorld(x, y, 2);
        const qzVec3 side = CellToWorld(x + dx, y + dy, 2);
        // A push is aimed at a point a quarter of the way from the card's cell to the neighbour on
        // its source side, which gives the four pushes of one card separate spots.
        const qzVec3 spot = dx || dy ? cell * 0.75f + side * 0.25f : cell;
        const float distance = qzVec3Length(spot - at);
        // Only a larger distance is turned away, so of two equal candidates the later one wins.
        if (distance > best) return;
        best = distance;
        found = true;
        m_targetX = x;
        m_targetY = y;
        m_sourceDx = dx;
        m_sourceDy = dy;
    };
    // The outer ring of the bounds is left out: with bounds 0 to 5 the candidates are the cells 1
    // to 3 each way.
    for (int32_t y = m_minY + 1; y < m_maxY - 1; ++y) {
        for (int32_t x = m_minX + 1; x < m_maxX - 1; ++x) {
            if (!GetCell(x, y)) {
                consider(x, y, 0, 0);
                continue;
            }
            // A card offers its four push sides and no plain placement.
            for (int32_t d = 0; d < 4; ++d) consider(x, y, kStepX[d], kStepY[d]);
        }
    }
    if (found) RefreshHint();
    return found;
}

// The single way a move is played, for human and computer alike. A refusal changes only the sound
// and the shake; otherwise a placement is resolved at once and a push waits for its slide.
bool CardGameManager::ConfirmCell() {
    const int32_t code = CheckPlacement();
    bool refused = code != kLegal;
    // The tutorial accepts only the scripted cell with the scripted push, even if another move is
    // legal. Code 0 stands for a plain placement on both sides of the comparison.
    if (const CardAiMove* scripted = m_currPlayer == 0 ? ScriptedMove() : nullptr) {
        const int32_t move = m_sourceDx || m_sourceDy ? DirectionCode(-m_sourceDx, -m_sourceDy) : 0;
        refused = refused || scripted->x != m_targetX || scripted->y != m_targetY || scripted->code != move;
    }
    if (refused) {
        Refuse();
        return false;
    }
    Play(kSound_Chosen);
    Play(kSound_Chosen2);
    m_pending = false;
    if (m_sourceDx == 0 && m_sourceDy == 0) {
        PlaceCard(m_hands[m_currPlayer][m_selectedSlot]);
        Resolve();
        return true;
    }
    // The card is only shown at the target; it stays in its hand slot until FinishPush places it,
    // so m_selectedSlot must not change during the slide.
    if (CardGameCard* card = m_hands[m_currPlayer][m_selectedSlot]) card->SetPosition(CellToWorld(m_targetX, m_targetY, 2));
    RequestState(kState_PushSlide);
    return true;
}

// The line must be shifted first, because the target still holds a card until then.
void CardGameManager::FinishPush() {
    ShiftLine(m_targetX, m_targetY, -m_sourceDx, -m_sourceDy);
    PlaceCard(m_hands[m_currPlayer][m_selectedSlot]);
    Resolve();
}

// Called after PlaceCard, whose end tests decide m_matchOver and so whether Resolve leads to the
// end or to the next turn.
void CardGameManager::Resolve() {
    m_messageShown = false;
    m_nextState = m_matchOver ? kState_MatchEnd : kState_NextTurn;
    RequestState(kState_Resolve);
}

// Does one thing a tick: moves toward the cell, then sets the push side, then confirms. From (2,2)
// to (3,1) with code 4 it goes to (2,1), then (3,1), sets the source to dx = -1, and confirms on
// the fourth tick.
void CardGameManager::ComputerCellStep() {
    int32_t wantDx = 0, wantDy = 0;
    if (m_pendingMove.code >= 1 && m_pendingMove.code <= 4) {
        // The source lies opposite to the push: code 4, right, wants the card to come from dx =
        // -1.
        wantDx = -kStepX[m_pendingMove.code - 1];
        wantDy = -kStepY[m_pendingMove.code - 1];
    }
    const int32_t ax = m_pendingMove.x - m_targetX, ay = m_pendingMove.y - m_targetY;
    if (ax || ay) {
        // Straight over the cells toward the chosen one, the larger distance first.
        if (std::abs(ax) > std::abs(ay)) m_targetX += ax > 0 ? 1 : -1;
        else m_targetY += ay > 0 ? 1 : -1;
        // No push side is kept while travelling, so the offset is always built up from 0 on the
        // final cell.
        m_sourceDx = m_sourceDy = 0;
    } else if (m_sourceDx != wantDx) {
        m_sourceDx += wantDx > m_sourceDx ? 1 : -1;
    } else if (m_sourceDy != wantDy) {
        m_sourceDy += wantDy > m_sourceDy ? 1 : -1;
    } else {
        ConfirmCell();
        return;
    }
    Play(kSound_Step);
    RefreshHint();
}

void CardGameManager::UpdateChooseCell() {
    if (m_pending) {
        m_stepTimer -= 1.0f / 60.0f;
        if (m_stepTimer >= 0.0f) return;
        m_stepTimer = m_fast ? kFastComputerStep : kComputerStep;
        ComputerCellStep();
        return;
    }
    // At the third scripted move (index 2) the hint starts as soon as the cursor and push side
    // match it, without a confirm.
    if (m_tutorial && m_currPlayer == 0 && m_scriptIndex[0] == 2 && m_scripted[0]) {
        const CardAiMove* scripted = ScriptedMove();
        const int32_t move = m_sourceDx || m_sourceDy ? DirectionCode(-m_sourceDx, -m_sourceDy) : 0;
        if (scripted && scripted->x == m_targetX && scripted->y == m_targetY && scripted->code == move) {
            RequestState(kState_TutorialHint);
            return;
        }
    }
    // One step an update, the first pressed key in the order up, left, down, right; a confirm held
    // with it is not looked at.
    for (int32_t d = 0; d < 4; ++d) {
        if (Pressed(kMoveKeys[d])) {
            StepCursor(d + 1);
            return;
        }
    }
    const qzController* pad = Pad();
    if (ConfirmButtons::IsConfirmPressed(pad, false)) {
        ConfirmCell();
    } else if (ConfirmButtons::IsBackPressed(pad)) {
        Play(kSound_Back);
        m_messageShown = false;
        // The card is put back on its hand place before the slot can be chosen again.
        if (CardGameCard* card = m_hands[m_currPlayer][m_selectedSlot]) {
            card->SetPosition(HandPosition(m_currPlayer, m_selectedSlot));
        }
        RequestState(kState_ChooseCard);
    }
}

// ---- the reward ----

bool CardGameManager::BuildReward() {
    // Makes the reward menu for a won story match. It answers false, and makes nothing, outside
    // the story, for an even result, or when the winner's side gets neither cards nor coins.
    if (!m_battle || (m_winner != kWinner_Side0 && m_winner != kWinner_Side1)) return false;
    const int32_t cardsWon = m_winner == 0 ? m_battle->m_cardsWon0 : m_battle->m_cardsWon1;
    const int32_t coinsWon = m_winner == 0 ? m_battle->m_coinsWon0 : m_battle->m_coinsWon1;
    if (cardsWon <= 0 && coinsWon <= 0) return false;
    CardRewardRecord record;
    int32_t loser[CARD_MAX_COUNT];
    // A copy is shuffled, so the loser's deck itself keeps its order. The swaps draw from the
    // global generator and leave the match's own untouched.
    std::copy(m_deck[1 - m_winner], m_deck[1 - m_winner] + CARD_MAX_COUNT, loser);
    for (int32_t swap = 0; swap < kRewardSwaps; ++swap) {
        const int32_t a = int32_t((qzRandomInt() & 0x7FFFFFFFu) % CARD_MAX_COUNT);
        const int32_t b = int32_t((qzRandomInt() & 0x7FFFFFFFu) % CARD_MAX_COUNT);
        if (a != b) std::swap(loser[a], loser[b]);
    }
    const CardRewardSet* fixed = nullptr;
    const CardDataHeader* header = CardDataManager::GetHeader();
    // The battle's fixed reward set replaces the shuffled cards only while this name code is
    // active and the battle's reward index lies within the table.
    if (SessionManager::Get()->IsNameCodeActive(CardRewardMenu::kNoCardsCode) && header && m_battle->m_rewards >= 0 &&
        uint32_t(m_battle->m_rewards) < header->m_rewardCount) {
        fixed = &header->m_rewards[m_battle->m_rewards];
    }
    for (int32_t i = 0; i < 3; ++i) {
        // With two cards won, the first two of the shuffled deck are offered and the third place
        // stays empty. More than three are never offered, and a fixed set is read only up to its
        // own count.
        const int32_t id = fixed ? (i < fixed->m_count ? fixed->m_cards[i] : -1) : (i < cardsWon ? loser[i] : -1);
        // Identifiers below 1 mean no card and are stored as 0; this also covers empty places in
        // the loser's deck.
        record.cards[i] = id >= 1 ? id : 0;
    }
    record.money = std::max(coinsWon, 0);
    record.coins = std::max(coinsWon, 0);
    record.winner = m_winner == 0 ? 0 : 1;
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.IsInitialised()) {
        if (const DialogueManager::Speaker* speaker = dialogue.GetSpeakerRecord(uint32_t(m_battle->m_opponent))) {
            record.figures[1] = speaker->anim;
        }
    }
    m_rewardMenu = new CardRewardMenu(record, 0.0f, 0.0f, -15.0f);
    return true;
}

// Money adds up over retries, while m_cardWon keeps only the latest result.
void CardGameManager::OnRewardDone() {
    m_moneyTotal += m_rewardMenu->GetMoneyChange();
    m_cardWon = m_rewardMenu->GetCardWon();
    // The card is added and stored before the retry answer is looked at, so it is kept whichever
    // way the player goes on.
    if (m_cardWon > 0) {
        SessionManager* session = SessionManager::Get();
        session->GetCardCollection().AddCard(m_cardWon);
        session->StoreCardCollection();
    }
    switch (m_rewardMenu->GetRetryResult()) {
    case CardRewardMenu::kRetry_Again:
        // The menu is not deleted here: the transition does that halfway through, for a retry and
        // for an edit.
        m_mode = kState_Deal;
        RequestState(kState_Transition);
        break;
    case CardRewardMenu::kRetry_Edit:
        m_mode = kState_DeckEdit;
        RequestState(kState_Transition);
        break;
    default:
        // Leaving passes through no transition, so the menu has to be deleted on the spot.
        delete m_rewardMenu;
        m_rewardMenu = nullptr;
        RequestState(kState_Leave);
        break;
    }
}
