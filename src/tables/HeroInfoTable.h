#pragma once
// The fixed descriptor of each campaign hero, by PlayerType: names, pack, HUD pieces, colour and base palette.
#include <cstdint>

#include "tables/ObjectType.h"

struct CharacterInfo {
    const char* m_name;
    const char* m_shortName;
    const char* m_pakName;  // null: the hero's content is in the base packs
    const char* m_mapMarkerAnim;
    const char* m_armourHudAnim;
    const char* m_hudAnim;
    const char* m_moneySequence;
    const char* m_selectIconAnim;
    const char* m_levelCompleteSequence;
    const char* m_bottomScreenAnim;
    const char* m_bottomScreenAnimAlt;  // handheld variant
    const char* m_moneyBagAnim;
    uint32_t m_colour;             // ARGB
    int32_t m_paletteId;           // the hero's base palette
    int32_t m_extraId;             // the money-bag palette
    int32_t m_dialoguePrefixIndex; // the character whose dialogue prefix the hero uses
    int32_t m_levelCampaign;       // handed to the level loader
    int32_t m_campaignBit;
};

struct HeroInfoTable {
    static constexpr CharacterInfo kRows[kPlayerTypeCount] = {
        {"Tolvin Ostrel", "Tolvin", nullptr, "menus/tqMapMarker.anb", "HUD/tqArmor.anb", "HUD/HUD.anb", "profileMoney",
         "player/tqCharacterSelectionIcon.anb", "nodeLevelComplete", "menus/bottomScreenTolvin.anb",
         "menus/bottomScreenTolvin_3ds.anb", "objects/dBags.anb", 0xFFFCC038u, 0, 143, 0, 1, 1},
        {"Plague Ostrel", "Plague", "plaguePlayer.pak", "menus/pqMapMarker.anb", "HUD/pqArmor.anb", "HUD/HUD.anb",
         "profileMoney", "menus/plqCharacterSelectIcon.anb", "nodeLevelCompletePlague", "menus/bottomScreenPlague.anb",
         "menus/bottomScreenPlague_3ds.anb", "objects/dBagsPlague.anb", 0xFF00B800u, 236, 144, 3, 2, 2},
        {"Vorozer Ostrel", "Vorozer", "vorozerPlayer.pak", "menus/spqMapMarker.anb", "HUD/spqArmor.anb", "HUD/HUD.anb",
         "profileMoney", "menus/spqCharacterSelectIcon.anb", "nodeLevelCompleteVorozer",
         "menus/bottomScreenVorozer.anb", "menus/bottomScreenVorozer_3ds.anb", "objects/dBagsVorozer.anb",
         0xFF78F8DCu, 391, 143, 4, 3, 4},
        {"King Ostrel", "King", "kingPlayer.pak", "menus/kqMapMarker.anb", "HUD/tqArmor.anb", "HUD/HUD.anb",
         "profileMoney", "menus/kqCharacterSelectIcon.anb", "nodeLevelComplete", "menus/bottomScreen.anb",
         "menus/bottomScreen_3ds.anb", "objects/dBags.anb", 0xFF00B8FCu, 414, 143, 5, 4, 8},
    };

    // Any index outside 0 to 3 reads the armoured hero's record.
    static constexpr const CharacterInfo& Get(int32_t playerType) {
        return kRows[playerType >= 0 && playerType < kPlayerTypeCount ? playerType : 0];
    }
};
