/*
 * Answers the game language from the environment, read afresh each call; unset or empty text gives
 * "english".
 */
#include "qzSteamApps.h"

#include <cstdlib>

#include "qzSteamStandIn.h"

const char* qzSteamApps::GetCurrentGameLanguage() const {
    const char* language = getenv(qzSteamStandIn::kLanguageVariable);
    return (language && language[0]) ? language : "english";
}

qzSteamApps* SteamApps() {
    static qzSteamApps s_apps;
    return qzSteamStandIn::IsRunning() ? &s_apps : nullptr;
}
