#pragma once
// The card-game deck editor (mode 0) and the crowned hero's crown menu (mode 1), a component its owner adds and
// updates. The screen itself is not built yet: the player leaves it on its first update. What the crown menu's
// ability bars read of it (the mode, the state, the card the info panel shows) is its own already.
#include <cstdint>

#include "qzObject.h"

class DeckEditor : public qzComponent {
public:
    enum State : int32_t {
        kState_Replace = 0,
        kState_Library = 1,
        kState_CrownSlots = 2,
        kState_OpenLibrary = 3,
        kState_CloseLibrary = 4,
        kState_Deck = 5,
        kState_Abilities = 6,
        kState_LeaveCheck = 7,
        kState_Leave = 8,
    };
    static constexpr int32_t kCrownMode = 1;
    static constexpr int32_t kShownEmpty = -1;  // the info panel on an empty slot
    static constexpr int32_t kShownBlank = -2;  // the info panel blank
    static constexpr uint32_t kTextColour = 0xFFFFFFFFu;

    DeckEditor(int32_t mode, bool hideWorld)
        : m_mode(mode), m_hideWorld(hideWorld), m_state(mode == kCrownMode ? kState_CrownSlots : kState_Library) {}
    void Update(float) override { m_done = true; }
    uint32_t GetTypeId() const override { return 0; }
    bool IsDone() const { return m_done; }
    bool IsCrownMode() const { return m_mode == kCrownMode; }
    int32_t GetState() const { return m_state; }
    // The card id the info panel shows, or kShownEmpty / kShownBlank.
    int32_t GetShownId() const { return m_shownId; }

    int32_t m_mode;
    bool m_hideWorld;
    bool m_done = false;
    int32_t m_state;
    int32_t m_shownId = kShownBlank;
};
