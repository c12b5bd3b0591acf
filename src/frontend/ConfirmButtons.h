#pragma once
// Confirm and back, honouring the player's saved swap of the two: what menus, prompts and heroes read of a
// controller, and the names the menus show. A null controller reads nothing.
class qzController;

class ConfirmButtons {
public:
    static bool IsConfirmPressed(const qzController* controller, bool allowStart);
    // Confirm down now, however long (a key's value is its press alone): without start.
    static bool IsConfirmHeld(const qzController* controller);
    static bool IsBackPressed(const qzController* controller);
    static bool IsAltConfirmHeld(const qzController* controller);
    static const char* GetConfirmButtonName();
    static const char* GetBackButtonName();
    static const char* GetConfirmMenuAction();
    // The menu manager's hook: the name a confirm or back action stands for; null for other names.
    static const char* SwapButtonName(const char* name);
};
