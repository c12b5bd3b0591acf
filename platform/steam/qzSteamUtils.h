#pragma once
// Steam's utilities: only the warning-message hook.

using qzSteamWarningHookFn = void (*)(int severity, const char* text);

class qzSteamUtils {
public:
    void SetWarningMessageHook(qzSteamWarningHookFn hook) { m_hook = hook; }
    qzSteamWarningHookFn GetWarningMessageHook() const { return m_hook; }
    // Steam would call the hook on its own; the stand-in lets tests raise a warning.
    void RaiseWarning(int severity, const char* text) const {
        if (m_hook) m_hook(severity, text);
    }

private:
    qzSteamWarningHookFn m_hook = nullptr;
};

// Null while Steam is not running.
qzSteamUtils* SteamUtils();
