#pragma once
// The game's side of the application: the hooks it hands the engine.
#include <cstdint>

// Which campaigns an installation holds, decided once at start-up by the story packs present.
enum Edition : int32_t {
    kEdition_All = 0,
    kEdition_First = 1,      // the armoured hero's campaign
    kEdition_Alchemist = 2,
    kEdition_Reaper = 3,
    kEdition_Crowned = 4,
    kEdition_Battle = 5,     // versus battles only
};

class Game {
public:
    // Hook slot 1, run in the data directory before the window opens: the edition, the titles and the save folder.
    // No story pack and no battle pack is fatal.
    static bool DetectEdition();
    // The edition the present packs make, or -1 when there is neither a story pack nor the battle pack.
    using FileTest = bool (*)(const char* path);
    static int32_t ChooseEdition(FileTest exists);
    // Keeps the edition and chooses its window and save-folder titles.
    static void SetEdition(int32_t edition);
    static int32_t GetEdition() { return s_edition; }
    static const char* GetWindowTitle() { return s_windowTitle; }
    static const char* GetSaveFolderTitle() { return s_saveFolderTitle; }

    static bool HasFirstCampaign();
    static bool HasAlchemistCampaign();
    static bool HasReaperCampaign();
    // Whether a hero's campaign can be played; the crowned hero's never can.
    static bool HasCampaignForPlayerType(int32_t playerType);

private:
    static inline int32_t s_edition = kEdition_All;
    static inline const char* s_windowTitle = nullptr;
    static inline const char* s_saveFolderTitle = nullptr;
};
