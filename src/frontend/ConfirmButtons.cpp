/*
 * Turns controller actions into confirm and back by picking the action names from the saved swap
 * flag on each call, so a changed setting counts from the next call. The readers test several
 * actions and accept any one of them, while the name getters give the matching strings. buttonC
 * goes with buttonB: it confirms while the swap is on and goes back while it is off.
 */
#include "frontend/ConfirmButtons.h"

#include <cstring>

#include "save/SaveData.h"
#include "qzController.h"

namespace {
bool IsSwapped() { return SaveData::GetGlobalBlock().uInputConfirmCancelSwap != 0; }
}  // namespace

bool ConfirmButtons::IsConfirmPressed(const qzController* controller, bool allowStart) {
    if (!controller) return false;
    const bool swapped = IsSwapped();
    return controller->GetActionValueByName(swapped ? "buttonB" : "buttonA") != 0.0f ||
           (swapped && controller->GetActionValueByName("buttonC") > 0.0f) ||
           (allowStart && controller->GetActionValueByName("start") != 0.0f) ||
           controller->GetActionValueByName(swapped ? "cancelMenu" : "selectMenu") != 0.0f;
}

bool ConfirmButtons::IsConfirmHeld(const qzController* controller) {
    if (!controller) return false;
    const bool swapped = IsSwapped();
    return controller->GetActionHeldByName(swapped ? "buttonB" : "buttonA") != 0.0f ||
           (swapped && controller->GetActionHeldByName("buttonC") > 0.0f) ||
           controller->GetActionHeldByName(swapped ? "cancelMenu" : "selectMenu") != 0.0f;
}

bool ConfirmButtons::IsBackPressed(const qzController* controller) {
    if (!controller) return false;
    const bool swapped = IsSwapped();
    return controller->GetActionValueByName(swapped ? "buttonA" : "buttonB") != 0.0f ||
           (!swapped && controller->GetActionValueByName("buttonC") > 0.0f) ||
           controller->GetActionValueByName(swapped ? "selectMenu" : "cancelMenu") != 0.0f;
}

// With the swap off buttonC means back, so this gives false whatever is pressed.
bool ConfirmButtons::IsAltConfirmHeld(const qzController* controller) {
    return IsSwapped() && controller && controller->GetActionValueByName("buttonC") > 0.0f;
}

const char* ConfirmButtons::GetConfirmButtonName() { return IsSwapped() ? "buttonB" : "buttonA"; }
const char* ConfirmButtons::GetBackButtonName() { return IsSwapped() ? "buttonA" : "buttonB"; }
const char* ConfirmButtons::GetConfirmMenuAction() { return IsSwapped() ? "cancelMenu" : "selectMenu"; }

// With the swap on "buttonA" gives "buttonB" and "cancelMenu" gives "selectMenu"; with it off a
// known name comes back as itself. The name must not be null, since strcmp reads it.
const char* ConfirmButtons::SwapButtonName(const char* name) {
    static const char* const kPairs[][2] = {{"buttonA", "buttonB"}, {"selectMenu", "cancelMenu"}};
    for (const auto& pair : kPairs) {
        for (int side = 0; side < 2; ++side) {
            if (strcmp(name, pair[side]) == 0) return IsSwapped() ? pair[1 - side] : pair[side];
        }
    }
    return nullptr;
}
