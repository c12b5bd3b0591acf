#include "hud/BindControlsPrompt.h"

#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "qzController.h"

namespace {
uint32_t* SavedBindings(bool keyboard, uint32_t n) {
    SaveInputBlock& input = SaveData::GetInputBlock();
    if (keyboard) return n == 0 ? input.uInputKeyboard : input.uInputKeyboardAlt;
    return n == 0 ? input.uInputGamepad : input.uInputGamepadAlt;
}

// The first listed binding that no action of the device uses; -1 when all are taken.
int32_t FindFreeBinding(const qzController* controller, bool keyboard) {
    if (keyboard) {
        for (uint32_t key : BindControlsPrompt::kFreeKeys) {
            if (!controller->UsesBinding(true, key)) return static_cast<int32_t>(key);
        }
        return -1;
    }
    for (uint32_t button : BindControlsPrompt::kFreePadButtons) {
        if (!controller->UsesBinding(false, button)) return static_cast<int32_t>(button);
    }
    return -1;
}
}  // namespace

void BindControlsPrompt::ResetToDefaults() {
    SaveData::InitInputBlock(SaveData::GetInputBlock());
    SaveData::ApplyInputBindings();
    if (SaveManager* saves = SaveManager::GetIfExists()) saves->RequestInputSave();
}

void BindControlsPrompt::ResolveConflicts(bool keyboard, qzController* controller, uint32_t actionId) {
    if (!controller || actionId >= kInputActionCount) return;
    const uint32_t unbound = keyboard ? kKeyCodeUnbound : kPadCodeUnbound;
    const int32_t own[2] = {controller->GetBinding(SaveData::kActionNames[actionId], keyboard, 0),
                            controller->GetBinding(SaveData::kActionNames[actionId], keyboard, 1)};
    for (uint32_t other = 0; other < kInputActionCount; ++other) {
        if (other == actionId) continue;
        const char* name = SaveData::kActionNames[other];
        const int32_t alternate = controller->GetBinding(name, keyboard, 1);
        if (alternate >= 0 && (alternate == own[0] || alternate == own[1])) {
            SavedBindings(keyboard, 1)[other] = unbound;
            controller->SetBinding(name, keyboard, unbound, 1);
        }
        const int32_t primary = controller->GetBinding(name, keyboard, 0);
        if (primary >= 0 && (primary == own[0] || primary == own[1])) {
            const int32_t free = FindFreeBinding(controller, keyboard);
            if (free < 0) continue;
            SavedBindings(keyboard, 0)[other] = static_cast<uint32_t>(free);
            controller->SetBinding(name, keyboard, static_cast<uint32_t>(free), 0);
        }
    }
}
