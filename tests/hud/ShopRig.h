#pragma once
// The stage interface rig for the store-style menus (the shop, the recipe menu, the relic upgrade shop): frames
// that feed the pad and update the menu as its owner would, presses, waiting for a state, and the confirm
// prompt's yes.
#include <algorithm>
#include <cstdint>
#include <string>

#include "hud/StageInterfaceRig.h"
#include "qzMenuItem.h"
#include "qzTextComponent.h"

class ShopRig : public StageInterfaceRig {
protected:
    static constexpr int32_t kConfirmState = 2;

    template <typename Menu>
    void Frame(Menu& menu, std::initializer_list<int> buttons = {}) {
        Input(buttons);
        menu.Update(kStep);
    }
    template <typename Menu>
    void Press(Menu& menu, int button) {
        Frame(menu, {button});
        Frame(menu);
    }
    template <typename Menu>
    bool RunUntil(Menu& menu, int32_t state) {
        for (int i = 0; i < 600 && menu.GetState() != state; ++i) Frame(menu);
        return menu.GetState() == state;
    }
    // Opens the menu and waits for its browse state (1).
    template <typename Menu>
    void Open(Menu& menu) {
        menu.Open();
        ASSERT_TRUE(RunUntil(menu, 1));
    }
    // Accepts the selection and answers yes in the confirm prompt.
    template <typename Menu>
    void Buy(Menu& menu) {
        Press(menu, kA);
        Frame(menu);
        ASSERT_EQ(menu.GetState(), kConfirmState);
        Press(menu, kRight);
        Press(menu, kA);
        Frame(menu);
    }
    int32_t CountPlays(int32_t event) const {
        const auto& plays = m_sounds->Plays();
        return int32_t(std::count_if(plays.begin(), plays.end(),
                                     [event](const qzSoundRecorder::Play& play) { return play.eventId == event; }));
    }
    static std::string Text(const qzTextComponent* text) {
        const char* shown = text ? text->m_renderObject.GetText() : nullptr;
        return shown ? shown : "";
    }
};
