/*
 * Turns a card state number into one running screen and takes it down again. RowFor picks the
 * content, the constructor loads the card data and dialogue tables before building it, and Update
 * steps it until the match or the editor reports its end. Leave can be called on every update
 * after that, since m_leaving lets one request through. The destructor works in the opposite
 * order, with the holders of cards going before the card data.
 */
#include "cards/CardGameEnv.h"

#include "cards/CardDataManager.h"
#include "cards/CardDebugScreens.h"
#include "cards/CardGameManager.h"
#include "cards/DeckEditor.h"
#include "media/AssetManager.h"
#include "media/DialogueManager.h"
#include "tables/SoundTables.h"
#include "tables/GameState.h"
#include "qzAssert.h"
#include "qzWorldManager.h"

namespace {
constexpr int32_t kLeaveOut = 5, kLeaveIn = 6;
constexpr float kLeaveFade = 0.5f;
constexpr int32_t kDeckMusicScene = 2, kDeckMusic = 36;
}  // namespace

// A state found in neither the switch nor the range is taken for a story match, so a new screen
// needs its own case here. Levels count from GAMESTATE_RUVIDAD_SETUP and battles from
// GAMESTATE_RUVIDAD_RANDOM: a state two above the latter gives battle 2 with level -1.
CardGameEnv::StateRow CardGameEnv::RowFor(int32_t state) {
    switch (state) {
    case GAMESTATE_RUVIDAD_DECK: return {kContent_Deck, -1, 0};
    case GAMESTATE_RUVIDAD_CROWN: return {kContent_Crown, -1, 0};
    case GAMESTATE_RUVIDAD_AISIM: return {kContent_Simulation, -1, 0};
    case GAMESTATE_RUVIDAD_SETUP: return {kContent_Setup, -1, 0};
    default: break;
    }
    if (state >= GAMESTATE_RUVIDAD_HARDEST && state <= GAMESTATE_RUVIDAD_RANDOM) {
        return {kContent_Match, -1, state - GAMESTATE_RUVIDAD_SETUP};
    }
    return {kContent_Match, state - GAMESTATE_RUVIDAD_RANDOM, -1};
}

CardGameEnv::CardGameEnv(int32_t state) : m_state(state) {
    // Every card screen reads the card data, the gym and debug matches too.
    CardDataManager::Load();
    // The story matches' names and the tutor's lines come from the dialogue tables.
    DialogueManager::Get().InitIfNeeded();
    const StateRow row = RowFor(state);
    m_level = row.level;
    switch (row.content) {
    case kContent_Deck:
    case kContent_Crown:
        m_editor = new DeckEditor(row.content == kContent_Crown ? 1 : 0, true);
        AddComponent(m_editor, true);
        if (state == GAMESTATE_RUVIDAD_DECK) SoundTables::PlayOnScene(kDeckMusicScene, kDeckMusic);
        break;
    case kContent_Simulation:
        m_simulation = new CardAiSimScreen();
        // Added with false, so the list does not delete it; the destructor does.
        AddComponent(m_simulation, false);
        break;
    case kContent_Setup:
        m_screen = new CardMatchSetupScreen(this);
        AddComponent(m_screen, true);
        break;
    case kContent_Match: {
        const CardDataHeader* header = CardDataManager::GetHeader();
        // Valid battles run from 0 to the count less one: with 10 of them, 9 passes and 10 is
        // refused. Missing card data is caught first, before the count is read.
        if (row.battle >= 0 && (!header || uint32_t(row.battle) >= header->m_cardBattleCount)) {
            qzLog("Card game: state %i names battle %i, which the card data lacks\n", state, row.battle);
            Leave();
            break;
        }
        if (!header) {
            qzLog("Card game: no card data for state %i\n", state);
            Leave();
            break;
        }
        m_match = new CardGameManager(row.battle, m_level, m_level, kMatchGems, false, false, nullptr);
        AddComponent(m_match, true);
        break;
    }
    }
}

CardGameEnv::~CardGameEnv() {
    m_beingDestroyed = 1;
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.IsInitialised()) {
        dialogue.StopVoice();
        dialogue.ClearLines();
        dialogue.Update(0.0f);
    }
    // Taken off the list before the delete, so that DestroyComponents below does not meet a freed
    // pointer.
    if (m_simulation) {
        RemoveComponent(m_simulation);
        delete m_simulation;
        m_simulation = nullptr;
    }
    // Still set if the env goes after StartMatch but before Update has deleted the old screen.
    delete m_handedOver;
    m_handedOver = nullptr;
    // The match and the editor hold cards: they go before the card data.
    DestroyComponents();
    m_match = nullptr;
    m_editor = nullptr;
    CardDataManager::Release();
    // The game always has the asset manager; a screen built without one (a tool, a test) has no stage content.
    if (AssetManager* assets = AssetManager::GetIfExists()) assets->UnloadStageContent();
}

void CardGameEnv::StartMatch(int32_t level0, int32_t level1, uint32_t gems, bool autoMove, bool fast,
                             const int32_t* decks) {
    // The set-up screen may be the caller, so it is only unlisted and parked here: deleting it now
    // would free an object whose method is still running.
    if (m_screen) {
        RemoveComponent(m_screen);
        m_handedOver = m_screen;
        m_screen = nullptr;
    }
    m_match = new CardGameManager(-1, level0, level1, gems, false, autoMove, decks);
    m_match->m_fast = fast;
    AddComponent(m_match, true);
}

void CardGameEnv::Leave() {
    if (m_leaving) return;
    m_leaving = true;
    qzWorldManager::RequestState(kLeaveOut, kTitleState, kLeaveIn, kLeaveFade, kLeaveFade, -1.0f);
}

void CardGameEnv::Update(float dt) {
    // The tutor speaks through the dialogue box, which the screen that shows it runs.
    DialogueManager& dialogue = DialogueManager::Get();
    if (dialogue.IsInitialised()) dialogue.Update(dt);
    qzEnv::Update(dt);
    // Done after qzEnv::Update has returned, when a screen that called StartMatch from its own
    // update is no longer on the call stack.
    delete m_handedOver;
    m_handedOver = nullptr;
    if ((m_match && m_match->GetState() == CardGameManager::kState_Leave) || (m_editor && m_editor->IsDone())) Leave();
}
