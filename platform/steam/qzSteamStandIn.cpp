/*
 * Tells the interfaces whether they exist and where their files live. The folder text sits in one
 * static buffer that the next call rewrites, so callers copy it at once.
 */
#include "qzSteamStandIn.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzSteamApi.h"

bool qzSteamStandIn::IsRunning() { return SteamAPI_IsSteamRunning(); }

const char* qzSteamStandIn::GetFolder() {
    static char s_folder[1024];
    // Read on every call so tests can point it elsewhere.
    const char* folder = getenv(kFolderVariable);
    if (folder && folder[0]) {
        snprintf(s_folder, sizeof(s_folder), "%s", folder);
    } else if (char* prefPath = SDL_GetPrefPath("Fennick Lane Games", "Steam stand-in")) {
        snprintf(s_folder, sizeof(s_folder), "%s", prefPath);
        SDL_free(prefPath);
    } else {
        snprintf(s_folder, sizeof(s_folder), ".");
    }
    const size_t length = strlen(s_folder);
    // SDL's path ends in a separator, which goes because callers add their own; a lone "/" stays,
    // as it is the root.
    if (length > 1 && s_folder[length - 1] == '/') s_folder[length - 1] = '\0';
    return s_folder;
}
