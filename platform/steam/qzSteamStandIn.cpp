#include "qzSteamStandIn.h"

#include <cstdlib>

const char* qzSteamStandIn::GetFolder() {
    const char* folder = getenv(kFolderVariable);
    return (folder && folder[0]) ? folder : nullptr;
}
