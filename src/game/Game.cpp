/*
 * Works out which edition is installed from the packs present in the data directory, and gives the
 * engine the matching titles and save folder. DetectEdition drives it: ChooseEdition maps the
 * packs to an edition number, SetEdition records it and picks the two titles, and only then is the
 * save folder set up, because its name is one of them.
 */
#include "game/Game.h"

#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzRenderDevice.h"

namespace {
const char* const kStoryTolvinPak = "story_tolvin.pak";
const char* const kStoryPlaguePak = "story_plague.pak";
const char* const kStoryVorozerPak = "story_vorozer.pak";
const char* const kStoryKingPak = "story_king.pak";
const char* const kBattleGlobalPak = "battle_global.pak";

struct EditionTitles {
    const char* saveFolder;
    const char* window;
};

// The crowned-hero and battle editions get titles of their own so that each has a named save folder.
const EditionTitles kEditionTitles[] = {
    {"Tolvin Ostrel", "Tolvin Ostrel: Amber Lattice"},
    {"Tolvin Ostrel: Oath of Embers", "Tolvin Ostrel: Oath of Embers"},
    {"Tolvin Ostrel: Rite of Cinders", "Tolvin Ostrel: Rite of Cinders"},
    {"Tolvin Ostrel: Vow of Ashes", "Tolvin Ostrel: Vow of Ashes"},
    {"Tolvin Ostrel: Crowned Hero", "Tolvin Ostrel: Crowned Hero"},
    {"Tolvin Ostrel: Battle", "Tolvin Ostrel: Battle"},
};
}  // namespace

bool Game::DetectEdition() {
    const int32_t edition = ChooseEdition(qzFileReader::Exists);
    QZ_ASSERT_TEXT(edition >= 0, "false", "no story pack and no \"%s\" in the data directory\n", kBattleGlobalPak);
    SetEdition(edition);
    // Recorded apart from the edition, since ChooseEdition looks at the king pack only when no
    // other story pack is there.
    Installation::SetCrownedStory(qzFileReader::Exists(kStoryKingPak));
    qzRenderDevice::SetWindowTitle(s_windowTitle);
    qzFileReader::SetSaveFolderTitle(s_saveFolderTitle);
    qzFileReader::InitSaveFolder();
    return true;
}

int32_t Game::ChooseEdition(FileTest exists) {
    if (exists(kStoryTolvinPak)) return exists(kStoryPlaguePak) ? kEdition_All : kEdition_First;
    // Tested before the plague pack alone, so vorozer and plague together without tolvin give
    // kEdition_Reaper.
    if (exists(kStoryVorozerPak)) return kEdition_Reaper;
    if (exists(kStoryPlaguePak)) return kEdition_Alchemist;
    if (exists(kStoryKingPak)) return kEdition_Crowned;
    if (exists(kBattleGlobalPak)) return kEdition_Battle;
    return -1;
}

void Game::SetEdition(int32_t edition) {
    QZ_ASSERT(edition >= kEdition_All && edition <= kEdition_Battle, "edition %d", edition);
    Installation::SetEdition(edition);
    // The edition is the row index, so kEditionTitles must keep the order of the edition numbers.
    s_saveFolderTitle = kEditionTitles[edition].saveFolder;
    s_windowTitle = kEditionTitles[edition].window;
}
