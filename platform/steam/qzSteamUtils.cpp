/*
 * Keeps one shared utilities object and offers it while Steam runs.
 */
#include "qzSteamUtils.h"

#include "qzSteamStandIn.h"

qzSteamUtils* SteamUtils() {
    static qzSteamUtils s_utils;
    return qzSteamStandIn::IsRunning() ? &s_utils : nullptr;
}
