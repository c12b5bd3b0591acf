/*
 * Answers which campaigns can be offered by comparing the shared edition, kEdition_All until the
 * boot sets it, with the one edition that holds each campaign or with kEdition_All.
 */
#include "tables/Installation.h"

bool Installation::HasFirstCampaign() { return s_edition == kEdition_First || s_edition == kEdition_All; }
bool Installation::HasAlchemistCampaign() { return s_edition == kEdition_Alchemist || s_edition == kEdition_All; }
bool Installation::HasReaperCampaign() { return s_edition == kEdition_Reaper || s_edition == kEdition_All; }
bool Installation::HasCrownedCampaign() {
    return s_edition == kEdition_Crowned || (s_edition == kEdition_All && s_crownedStory);
}

bool Installation::HasCampaignForPlayerType(int32_t playerType) {
    switch (playerType) {
        case 0: return HasFirstCampaign();
        case 1: return HasAlchemistCampaign();
        case 2: return HasReaperCampaign();
        case 3: return HasCrownedCampaign();
        // Types outside 0 to 3 pass only under kEdition_All.
        default: return s_edition == kEdition_All;
    }
}
