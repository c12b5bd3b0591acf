#pragma once
// Steam's apps interface: only the game language.

class qzSteamApps {
public:
    // The storefront's language text ("english", "german", ...).
    const char* GetCurrentGameLanguage() const;
};

// Null while Steam is not running.
qzSteamApps* SteamApps();
