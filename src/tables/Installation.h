#pragma once
// What this installation holds: its edition, decided once at start-up by the story packs present (the boot
// sets it); the campaigns a save, a name code or a screen may offer follow from it.
#include <cstdint>

// Which campaigns an installation holds.
enum Edition : int32_t {
    kEdition_All = 0,
    kEdition_First = 1,      // the armoured hero's campaign
    kEdition_Alchemist = 2,
    kEdition_Reaper = 3,
    kEdition_Crowned = 4,
    kEdition_Battle = 5,     // versus battles only
};

class Installation {
public:
    static int32_t GetEdition() { return s_edition; }
    static void SetEdition(int32_t edition) { s_edition = edition; }

    static bool HasFirstCampaign();
    static bool HasAlchemistCampaign();
    static bool HasReaperCampaign();
    // The crowned hero's campaign: his own edition, or every campaign's when his story pack is in the data too.
    static bool HasCrownedCampaign();
    static bool HasCampaignForPlayerType(int32_t playerType);

    // Whether the data holds the crowned hero's story pack; the boot sets it beside the edition, which passes
    // over that pack once the armoured hero's is there.
    static bool HasCrownedStory() { return s_crownedStory; }
    static void SetCrownedStory(bool present) { s_crownedStory = present; }

private:
    static inline int32_t s_edition = kEdition_All;
    static inline bool s_crownedStory = false;
};
