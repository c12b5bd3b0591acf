#pragma once
// The card game's screen: built by the menu world for the card states, it loads the card data and runs the one
// screen the state names (the deck editor, the crown page, the simulation or set-up screen, or a match), hands a
// set-up screen over to the match it starts, asks for the title once the match or editor is over, and releases
// the card data when it goes.
#include <cstdint>

#include "qzEnv.h"

class CardAiSimScreen;
class CardGameManager;
class DeckEditor;
class qzComponent;

class CardGameEnv : public qzEnv {
public:
    enum Content : int32_t { kContent_Deck, kContent_Crown, kContent_Simulation, kContent_Setup, kContent_Match };
    struct StateRow {
        Content content;
        int32_t battle;  // -1 none
        int32_t level;   // both sides; 0 for the screens
    };
    static constexpr int32_t kTitleState = 187;
    static constexpr uint32_t kMatchGems = 3;

    explicit CardGameEnv(int32_t state);
    ~CardGameEnv() override;
    void Update(float dt) override;

    // What a card state builds.
    static StateRow RowFor(int32_t state);
    // The set-up screen's start: that screen leaves the list now and is destroyed at the next update.
    void StartMatch(int32_t level0, int32_t level1, uint32_t gems, bool autoMove, bool fast, const int32_t* decks);

    CardGameManager* GetMatch() const { return m_match; }
    DeckEditor* GetEditor() const { return m_editor; }
    CardAiSimScreen* GetSimulation() const { return m_simulation; }
    qzComponent* GetScreen() const { return m_screen; }
    bool IsLeaving() const { return m_leaving; }

private:
    void Leave();

    int32_t m_state;
    int32_t m_level = 0;
    CardGameManager* m_match = nullptr;
    DeckEditor* m_editor = nullptr;
    CardAiSimScreen* m_simulation = nullptr;  // kept by the env
    qzComponent* m_screen = nullptr;          // the set-up screen while it runs
    qzComponent* m_handedOver = nullptr;      // destroyed at the next update
    bool m_leaving = false;
};
