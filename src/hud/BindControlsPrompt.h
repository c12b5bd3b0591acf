#pragma once
// The control-binding panel of the options overlay. (Its rows, capture modes and drawing come with the binding
// screen; until then it keeps the mode it is shown in and the two static services the options rows call.)
#include <cstdint>

#include "qzObject.h"

class qzController;
class qzMenuManager;

class BindControlsPrompt : public qzComponent {
public:
    // Free bindings a displaced primary binding moves to, in the order they are tried.
    static constexpr uint32_t kFreePadButtons[8] = {4, 7, 6, 5, 8, 11, 9, 12};
    static constexpr uint32_t kFreeKeys[11] = {68, 64, 52, 58, 59, 55, 54, 51, 45, 57, 56};  // Y U I O P L K H B N M

    explicit BindControlsPrompt(qzMenuManager* menu) : m_pMenu(menu) {}
    void Update(float) override {}

    void ShowKeyboard() { m_keyboard = true; }
    void ShowController() { m_keyboard = false; }
    // 1 binds every row in turn, 3 lets the player pick a row.
    void SetMode(int32_t mode) {
        m_mode = mode;
        m_finished = false;
    }
    bool IsFinished() const { return m_finished; }
    // The default bindings into the input block and every controller; the input save is requested.
    static void ResetToDefaults();
    // Moves the other actions' bindings off the buttons (or keys) that actionId uses on the controller and
    // in the saved input block: a clashing alternate becomes unbound, a clashing primary takes the first free
    // binding (none free: it stays).
    static void ResolveConflicts(bool keyboard, qzController* controller, uint32_t actionId);

    qzMenuManager* m_pMenu;
    bool m_keyboard = false;
    int32_t m_mode = 0;
    bool m_finished = false;  // set when a capture mode ends
    uint32_t m_resets = 0;
};
