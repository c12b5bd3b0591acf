/*
 * Turns an item type number into a constant row that says which texts, sprite, sound, sparkles and
 * palettes the item uses. The whole table is built at compile time and nothing in it changes at
 * run time, so callers share it without any set-up or order of calls. A lookup checks the number
 * against the type count, then uses it directly as the array index, so a row's position is its
 * identity. The type count and the table are written separately, and a compile-time check holds
 * them together. Markers such as "", " " and -1 are handed out as they stand, and the reader of a
 * row has to interpret them.
 */
#pragma once
// The item definition table: one row per item type, shared by pickups, chests, shops, the inventory, the icons
// and the item-information popup. Rows are indexed by item type; 0 and 102 show no icon, 50 to 57, 137 and 140
// are shop buttons (exits and sold-out places) that are never pickups. Header-only, so the fixture kit writes
// the banks the rows name.
#include <cstdint>

// A plain aggregate with no constructor, filled by position: six strings, then five numbers. Keep
// the field order in step with the rows, because two swapped strings or two swapped numbers still
// compile. A field added at the end without a value in each row becomes 0 or a null pointer, not
// -1, and 0 is a real frame and a real palette here. The pointers refer to string literals, so
// nothing is owned or freed and copying a row copies only the pointers. No row holds a null
// pointer, so readers test for an empty string instead.
struct ItemDefine {
    // Not unique, so it can't serve as a key back to the type. "chalice" names rows 43 and 44,
    // "plagueBomb" rows 22 and 113, "shopExit" rows 50 to 53, and "shopSoldOut" rows 54 to 57, 137
    // and 140. A search by name that stops at the first match would give 22 for "plagueBomb" and
    // never reach 113. Keep the number where the exact item matters.
    const char* name;        // id name; "" for row 0
    // Can't be built from the id name. Row 1 follows the pattern "item_" + name + "_name", but row
    // 33, "fireWand", uses "relic_wand_name", row 67 uses "alchemy_caseBounce_name" and row 146,
    // "throwingSickle", uses "relic_spq_sickle_name". So each row spells its key out in full. The
    // key is not unique either, since the four shop exits share "shop_exit_name". Rows without a
    // title hold " " and not "", so an empty string does not occur in this column.
    const char* nameKey;     // keys of menus/menus.stb; a single blank " " shows as a blank text
    // This is the only column in which the shop exits 50 to 53 differ, so it is what tells them
    // apart on screen: "shop_exit_desc", "shop_exit_dumbril_desc", "shop_exit_recipe_desc" and
    // "shop_exit_desc_done". The rows 146 to 157 point at a text ending in "_desc_lvl1". No row
    // leaves this key empty, which the prompt fallback depends on, because there is no further
    // text to fall back to after this one.
    const char* descKey;
    // "" and " " mean different things here. Row 59 holds "", so its short text is the one under
    // "item_plagueHealthPotion_desc"; row 1 holds " ", so its short text stays blank although it
    // has a description. Replacing one marker with the other would therefore make a text appear or
    // vanish. In row 102 the fallback leads to a description of " ", so the result is blank all
    // the same. The lookup returns the row untouched, so the fallback is the work of whoever reads
    // this field.
    const char* promptKey;   // the short text; "" falls back to the description key
    // Empty in rows 0, 50 to 57, 102, 137 and 140, and in those rows the sequence is empty, the
    // frame, sound and palettes are -1 and the sparkle count is 0. Test the text for emptiness
    // before loading, and test its content, since comparing pointers with "" is not reliable in
    // C++. Many rows share one bank: 10 to 17 all name "HUD/tqArmor.anb" and differ in their item
    // palette, while 4 and 5 share "objects/magicPots.anb" and differ in their sequence.
    const char* bank;        // "" for rows without an icon
    // Belongs to the bank in the same row and has to be changed together with it. It often equals
    // the id name but not dependably: row 85, "detonateStandard", uses "burstDefault", row 150,
    // "soulLantern", uses "lantern", and row 156, "skeletonSummon", uses "skullShot". Banks also
    // differ in what they call their single sequence, "idle" in some rows and "Default" in others,
    // so copy the spelling and the capitals from a row that uses the same bank.
    const char* sequence;
    // Frames count from 0, and 0 is a fixed first frame, so only -1 may be read as "play". In the
    // shared "relics" sequence this number is what picks the picture. Rows 33 to 42 use frames 0
    // to 9 once each, but not in type order: 33 takes 0, 34 takes 6, 35 takes 2 and 36 takes 9. So
    // the frame can't be worked out as type minus 33. Row 45 takes the next frame, 10, and row 31
    // shows frame 0, the same picture as row 33.
    int32_t frame;           // -1: play the sequence (an icon holds frame 0); else the sprite stands at this frame
    // Set for each row that has a bank and -1 for each row without one, so compare with -1 before
    // playing it. It is chosen per item and does not follow from the sprite: rows 138 and 139 use
    // the same bank and sequence, yet one has 284 and the other 674. In the same way the song
    // scroll in row 29 has 291 where its neighbours have 290.
    int32_t collectSound;    // sound event played when the item is collected, -1 none (the icon's "sound event")
    // A count, so "none" is 0 here and not -1 as in the columns around it; a loop up to this
    // number simply does nothing for row 0 or a shop button. The values in use are 0, 2, 3, 6 and
    // 8. Larger pickups of a kind get more: the small magic pot in row 4 has 3, the large one in
    // row 5 has 6. The 8 occurs once, in row 101.
    int32_t sparkleCount;    // sparkles spawned when collected (the icon's "category")
    // Rows that name the same bank also give the same value here: 0 for "HUD/tqArmor.anb", 236 for
    // "HUD/pqArmor.anb", 133 for "HUD/chalice.anb", 391 for "HUD/spqArmor.anb", and -1 for the
    // other banks. Keep that true when adding a row, so that the rows agree on how their common
    // bank is to be loaded. Palette 0 is a real choice, used by rows 10 to 17, so a test for "not
    // zero" would wrongly treat those rows as having none.
    int32_t bankPalette;     // palette the bank loads with, -1 the bank's own
    // Gives items that share one picture their own colours. Rows 10 to 15 show the same armour
    // sprite with palettes 0, 1, 4, 3, 2 and 5, so the number does not rise with the type. Where
    // it equals the bank palette, as in rows 10, 23, 43 and 158, the item keeps the colours the
    // bank was loaded with. It can also stand alone: rows 138 and 139 leave the bank palette at -1
    // and still set 479 and 480. Rows 158, 164 and 165 agree in all sprite columns and so look
    // alike.
    int32_t itemPalette;     // palette applied to the sprite, -1 none
};

// Groups the lookup functions and the type count; its members are static, so no object is needed
// and there is no state to prepare. The range check can be written out here because it needs only
// the count. The lookup is just declared here, since its body uses the row array, which comes
// further down and in turn needs the row type above.
struct ItemDefines {
    // Valid types run from 0 to 203, one less than this count. To add an item, append its row at
    // the end and raise this to 205 in the same change, or the build stops at the check below the
    // table. Don't insert or remove a row in the middle: each later row would move to another
    // number, and types already stored in a save would then name different items.
    static constexpr int32_t kItemTypeCount = 204;

    // Accepts both ends of the table: 0 and 203 pass, -1 and 204 don't. The parameter is signed,
    // so the lower bound has to be tested too; without it a negative number would pass and index
    // in front of the array. True means only that a row exists. It does not mean the item can be
    // shown or picked up: 0, 54 and 102 are valid types whose bank is empty, so code that draws or
    // spawns still has to look at the row.
    static bool IsValid(int32_t type) { return type >= 0 && type < kItemTypeCount; }
    // The row of a type; row 0 (nothing) for a type outside the table, so a damaged save value shows no item.
    static const ItemDefine& Get(int32_t type);
};

// Derived rows (no table gives their columns): 28 takes the alchemist armour palette 237 that no other row
// uses; 31 and 45 the relic sheet (45 at frame 10, after relics 1 to 10); 61 and 169 their max potion's look;
// 164 and 165 the reaper armour bank with its default palette 391; the rest (18 to 22, 63 to 65, 103 to 133,
// 142 to 145, 173 to 203) their campaign's item bank with the id name as sequence. Their sound and sparkles
// are those of the campaign's other items.
inline constexpr ItemDefine kItemDefineRows[] = {
    {"", " ", " ", " ", "", "", -1, -1, 0, -1, -1},  // 0
    {"apple", "item_apple_name", "item_apple_desc", " ", "objects/apple.anb", "idle", -1, 284, 3, -1, -1},  // 1
    {"carrot", "item_carrot_name", "item_carrot_desc", " ", "objects/carrot.anb", "idle", -1, 284, 3, -1, -1},  // 2
    {"chicken", "item_chicken_name", "item_chicken_desc", " ", "objects/chicken.anb", "idle", -1, 284, 6, -1, -1},  // 3
    {"magicSmall", "item_magicSmall_name", "item_magicSmall_desc", " ", "objects/magicPots.anb", "small", -1, 285, 3, -1, -1},  // 4
    {"magicLarge", "item_magicLarge_name", "item_magicLarge_desc", " ", "objects/magicPots.anb", "large", -1, 285, 6, -1, -1},  // 5
    {"plagueMagicSmall", "item_plagueMagicSmall_name", "item_plagueMagicSmall_desc", " ", "objects/plagueMagicPots.anb", "small", -1, 285, 3, -1, -1},  // 6
    {"plagueMagicLarge", "item_plagueMagicLarge_name", "item_plagueMagicLarge_desc", " ", "objects/plagueMagicPots.anb", "large", -1, 285, 6, -1, -1},  // 7
    {"healthUpgrade", "item_healthUpgrade_name", "item_healthUpgrade_desc", " ", "HUD/items.anb", "health", 0, 290, 6, -1, -1},  // 8
    {"magicUpgrade", "item_magicUpgrade_name", "item_magicUpgrade_desc", " ", "HUD/items.anb", "magic", 0, 290, 6, -1, -1},  // 9
    {"armorNormal", "item_armorNormal_name", "item_armorNormal_desc", " ", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 0},  // 10
    {"armorMage", "item_armorMage_name", "item_armorMage_desc", " ", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 1},  // 11
    {"armorBounder", "item_armorBounder_name", "item_armorBounder_desc", " ", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 4},  // 12
    {"armorHeavy", "item_armorHeavy_name", "item_armorHeavy_desc", " ", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 3},  // 13
    {"armorOrnate", "item_armorOrnate_name", "item_armorOrnate_desc", " ", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 2},  // 14
    {"armorRetrieval", "item_armorRetrieval_name", "item_armorRetrieval_desc", " ", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 5},  // 15
    {"armorChaos", "item_armorChaos_name", "item_armorChaos_desc", "item_armorChaos_prompt", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 203},  // 16
    {"armorToad", "item_armorToad_name", "item_armorToad_desc", "item_armorToad_prompt", "HUD/tqArmor.anb", "Default", 0, 290, 6, 0, 202},  // 17
    {"tolvinBlue", "item_tolvinBlue_name", "item_tolvinBlue_desc", " ", "HUD/items.anb", "tolvinBlue", 0, 290, 6, -1, -1},  // 18
    {"chargeUpgrade", "item_chargeUpgrade_name", "item_chargeUpgrade_desc", " ", "HUD/items.anb", "chargeUpgrade", 0, 290, 6, -1, -1},  // 19
    {"bigDigUpgrade", "item_bigDigUpgrade_name", "item_bigDigUpgrade_desc", " ", "HUD/items.anb", "bigDigUpgrade", 0, 290, 6, -1, -1},  // 20
    {"sparkUpgrade", "item_sparkUpgrade_name", "item_sparkUpgrade_desc", " ", "HUD/items.anb", "sparkUpgrade", 0, 290, 6, -1, -1},  // 21
    {"plagueBomb", "item_plagueBomb_name", "item_plagueBomb_desc", " ", "menus/plagueInventory.anb", "plagueBomb", 0, 290, 2, -1, -1},  // 22
    {"armorPlagueNormal", "item_armorPlagueNormal_name", "item_armorPlagueNormal_desc", " ", "HUD/pqArmor.anb", "Default", 0, 290, 6, 236, 236},  // 23
    {"armorPlagueHeavy", "item_armorPlagueHeavy_name", "item_armorPlagueHeavy_desc", " ", "HUD/pqArmor.anb", "Default", 0, 290, 6, 236, 239},  // 24
    {"armorPlagueRetrieval", "item_armorPlagueRetrieval_name", "item_armorPlagueRetrieval_desc", " ", "HUD/pqArmor.anb", "Default", 0, 290, 6, 236, 240},  // 25
    {"armorPlagueGoo", "item_armorPlagueGoo_name", "item_armorPlagueGoo_desc", " ", "HUD/pqArmor.anb", "Default", 0, 290, 6, 236, 241},  // 26
    {"armorPlagueOrnate", "item_armorPlagueOrnate_name", "item_armorPlagueOrnate_desc", " ", "HUD/pqArmor.anb", "Default", 0, 290, 6, 236, 238},  // 27
    {"armorPlaguePandemonium", "item_armorPlaguePandemonium_name", "item_armorPlaguePandemonium_desc", "item_armorPlaguePandemonium_prompt", "HUD/pqArmor.anb", "Default", 0, 290, 6, 236, 237},  // 28
    {"songScroll", "item_songScroll_name", "item_songScroll_desc", " ", "objects/songScroll.anb", "idle", 0, 291, 6, -1, -1},  // 29
    {"mealTicket", "item_mealTicket_name", "item_mealTicket_desc", "item_mealTicket_prompt", "objects/mealTicket.anb", "Default", 0, 290, 6, -1, -1},  // 30
    {"relicTrade", "item_relicTrade_name", "item_relicTrade_desc", "item_relicTrade_prompt", "HUD/items.anb", "relics", 0, 290, 6, -1, -1},  // 31
    {"timeClock", "item_timeClock_name", "item_timeClock_desc", " ", "objects/timeClock.anb", "idle", -1, 285, 6, -1, -1},  // 32
    {"fireWand", "relic_wand_name", "relic_wand_desc", "relic_wand_prompt", "HUD/items.anb", "relics", 0, 290, 6, -1, -1},  // 33
    {"phaseOut", "relic_phase_name", "relic_phase_desc", "relic_phase_prompt", "HUD/items.anb", "relics", 6, 290, 6, -1, -1},  // 34
    {"dustKnucklers", "relic_knuckles_name", "relic_knuckles_desc", "relic_knuckles_prompt", "HUD/items.anb", "relics", 2, 290, 6, -1, -1},  // 35
    {"anchor", "relic_anchor_name", "relic_anchor_desc", "relic_anchor_prompt", "HUD/items.anb", "relics", 9, 290, 6, -1, -1},  // 36
    {"midasCoin", "relic_midas_name", "relic_midas_desc", "relic_midas_prompt", "HUD/items.anb", "relics", 4, 290, 6, -1, -1},  // 37
    {"mobileGear", "relic_gear_name", "relic_gear_desc", "relic_gear_prompt", "HUD/items.anb", "relics", 5, 290, 6, -1, -1},  // 38
    {"horn", "relic_horn_name", "relic_horn_desc", "relic_horn_prompt", "HUD/items.anb", "relics", 8, 290, 6, -1, -1},  // 39
    {"propellerDagger", "relic_dagger_name", "relic_dagger_desc", "relic_dagger_prompt", "HUD/items.anb", "relics", 1, 290, 6, -1, -1},  // 40
    {"fishingRod", "relic_rod_name", "relic_rod_desc", "relic_rod_prompt", "HUD/items.anb", "relics", 3, 290, 6, -1, -1},  // 41
    {"bouncyBall", "relic_ball_name", "relic_ball_desc", "relic_ball_prompt", "HUD/items.anb", "relics", 7, 290, 6, -1, -1},  // 42
    {"chalice", "chalice_name", "chalice_desc", "chalice_prompt", "HUD/chalice.anb", "Default", 0, 290, 6, 133, 133},  // 43
    {"chalice", "chalice_name", "chalice_desc", "chalice_prompt", "HUD/chalice.anb", "Default", 0, 290, 6, 133, 133},  // 44
    {"tolvinOfVozidiz", "relic_vozidiz_name", "relic_vozidiz_desc", " ", "HUD/items.anb", "relics", 10, 290, 6, -1, -1},  // 45
    {"ichorEmpty", "chalice_empty_name", "chalice_empty_desc", " ", "HUD/chalice.anb", "Default", 0, 284, 3, 133, 133},  // 46
    {"ichorHealthMagic", "chalice_healthmagic_name", "chalice_healthmagic_desc", "chalice_healthmagic_prompt", "HUD/chalice.anb", "Default", 0, 284, 3, 133, 134},  // 47
    {"ichorInvincible", "chalice_invincible_name", "chalice_invincible_desc", "chalice_invincible_prompt", "HUD/chalice.anb", "Default", 0, 284, 3, 133, 135},  // 48
    {"ichorCelerity", "chalice_celerity_name", "chalice_celerity_desc", "chalice_celerity_prompt", "HUD/chalice.anb", "Default", 0, 284, 3, 133, 136},  // 49
    {"shopExit", "shop_exit_name", "shop_exit_desc", " ", "", "", -1, -1, 0, -1, -1},  // 50
    {"shopExit", "shop_exit_name", "shop_exit_dumbril_desc", " ", "", "", -1, -1, 0, -1, -1},  // 51
    {"shopExit", "shop_exit_name", "shop_exit_recipe_desc", " ", "", "", -1, -1, 0, -1, -1},  // 52
    {"shopExit", "shop_exit_name", "shop_exit_desc_done", " ", "", "", -1, -1, 0, -1, -1},  // 53
    {"shopSoldOut", " ", " ", " ", "", "", -1, -1, 0, -1, -1},  // 54
    {"shopSoldOut", " ", " ", " ", "", "", -1, -1, 0, -1, -1},  // 55
    {"shopSoldOut", " ", " ", " ", "", "", -1, -1, 0, -1, -1},  // 56
    {"shopSoldOut", " ", " ", " ", "", "", -1, -1, 0, -1, -1},  // 57
    {"plagueCoin", "item_plagueCoin_name", "item_plagueCoin_desc", "item_plagueCoin_prompt", "objects/plagueCoin.anb", "idle", -1, 559, 2, -1, -1},  // 58
    {"plagueHealthPotion", "item_plagueHealthPotion_name", "item_plagueHealthPotion_desc", "", "menus/plagueInventory.anb", "healthPotion", -1, 284, 2, -1, -1},  // 59
    {"plagueHealthPotionMax", "item_plagueHealthPotionMax_name", "item_plagueHealthPotionMax_desc", "", "menus/plagueInventory.anb", "healthPotionMultiple", -1, 284, 2, -1, -1},  // 60
    {"plagueHealthPotionMaxFirst", "item_plagueHealthPotionMaxFirst_name", "item_plagueHealthPotionMaxFirst_desc", "", "menus/plagueInventory.anb", "healthPotionMultiple", -1, 284, 2, -1, -1},  // 61
    {"plagueHealthPotionPickup", "item_plagueHealthPotionPickup_name", "item_plagueHealthPotionPickup_desc", "", "objects/healthPotionPickup.anb", "Default", -1, 284, 2, -1, -1},  // 62
    {"plagueMagicUpgrade", "item_plagueMagicUpgrade_name", "item_plagueMagicUpgrade_desc", "", "menus/plagueInventory.anb", "plagueMagicUpgrade", 0, 290, 2, -1, -1},  // 63
    {"potionBagSmall", "item_potionBagSmall_name", "item_potionBagSmall_desc", "", "menus/plagueInventory.anb", "potionBagSmall", 0, 290, 2, -1, -1},  // 64
    {"potionBagBig", "item_potionBagBig_name", "item_potionBagBig_desc", "", "menus/plagueInventory.anb", "potionBagBig", 0, 290, 2, -1, -1},  // 65
    {"plagueChalicePandemonium", "item_plagueChalicePandemonium_name", "item_plagueChalicePandemonium_desc", "", "HUD/chalicePandemonium.anb", "Default", -1, 290, 2, -1, -1},  // 66
    {"caseBounce", "alchemy_caseBounce_name", "alchemy_caseBounce_desc", "", "menus/plagueInventory.anb", "caseBounce", 0, 290, 2, -1, -1},  // 67
    {"caseFloat", "alchemy_caseFloat_name", "alchemy_caseFloat_desc", "", "menus/plagueInventory.anb", "caseFloat", 0, 290, 2, -1, -1},  // 68
    {"caseLob", "alchemy_caseLob_name", "alchemy_caseLob_desc", "", "menus/plagueInventory.anb", "caseLob", 0, 290, 2, -1, -1},  // 69
    {"caseOrbit", "alchemy_caseOrbit_name", "alchemy_caseOrbit_desc", "", "menus/plagueInventory.anb", "caseOrbit", 0, 290, 2, -1, -1},  // 70
    {"caseDrop", "alchemy_caseDrop_name", "alchemy_caseDrop_desc", "", "menus/plagueInventory.anb", "caseDrop", 0, 290, 2, -1, -1},  // 71
    {"caseWire", "alchemy_caseWire_name", "alchemy_caseWire_desc", "", "menus/plagueInventory.anb", "caseWire", 0, 290, 2, -1, -1},  // 72
    {"fuseStandard", "alchemy_fuseStandard_name", "alchemy_fuseStandard_desc", "", "menus/plagueInventory.anb", "fuseStandard", 0, 290, 2, -1, -1},  // 73
    {"fuseLong", "alchemy_fuseLong_name", "alchemy_fuseLong_desc", "", "menus/plagueInventory.anb", "fuseLong", 0, 290, 2, -1, -1},  // 74
    {"fuseQuick", "alchemy_fuseQuick_name", "alchemy_fuseQuick_desc", "", "menus/plagueInventory.anb", "fuseQuick", 0, 290, 2, -1, -1},  // 75
    {"fuseImpact", "alchemy_fuseImpact_name", "alchemy_fuseImpact_desc", "", "menus/plagueInventory.anb", "fuseImpact", 0, 290, 2, -1, -1},  // 76
    {"fuseRemote", "alchemy_fuseRemote_name", "alchemy_fuseRemote_desc", "", "menus/plagueInventory.anb", "fuseRemote", 0, 290, 2, -1, -1},  // 77
    {"fuseSticky", "alchemy_fuseSticky_name", "alchemy_fuseSticky_desc", "", "menus/plagueInventory.anb", "fuseSticky", 0, 290, 2, -1, -1},  // 78
    {"powderBlack", "alchemy_powderBlack_name", "alchemy_powderBlack_desc", "alchemy_powderBlack_desc_sh", "menus/plagueInventory.anb", "powderBlack", 0, 290, 2, -1, -1},  // 79
    {"powderCascade", "alchemy_powderCascade_name", "alchemy_powderCascade_desc", "alchemy_powderCascade_desc_sh", "menus/plagueInventory.anb", "powderCascade", 0, 290, 2, -1, -1},  // 80
    {"powderCluster", "alchemy_powderCluster_name", "alchemy_powderCluster_desc", "alchemy_powderCluster_desc_sh", "menus/plagueInventory.anb", "powderCluster", 0, 290, 2, -1, -1},  // 81
    {"powderComponent", "alchemy_powderComponent_name", "alchemy_powderComponent_desc", "alchemy_powderComponent_desc_sh", "menus/plagueInventory.anb", "powderComponent", 0, 290, 2, -1, -1},  // 82
    {"powderSparkler", "alchemy_powderSparkler_name", "alchemy_powderSparkler_desc", "alchemy_powderSparkler_desc_sh", "menus/plagueInventory.anb", "powderSparkler", 0, 290, 2, -1, -1},  // 83
    {"powderTracer", "alchemy_powderTracer_name", "alchemy_powderTracer_desc", "alchemy_powderTracer_desc_sh", "menus/plagueInventory.anb", "powderTracer", 0, 290, 2, -1, -1},  // 84
    {"detonateStandard", "alchemy_detonateStandard_name", "alchemy_detonateStandard_desc", "", "menus/plagueInventory.anb", "burstDefault", 0, 290, 2, -1, -1},  // 85
    {"detonateAttack", "alchemy_detonateAttack_name", "alchemy_detonateAttack_desc", "", "menus/plagueInventory.anb", "burstSpin", 0, 290, 2, -1, -1},  // 86
    {"detonateSparkler", "alchemy_detonateSparkler_name", "alchemy_detonateSparkler_desc", "", "menus/plagueInventory.anb", "burstFrost", 0, 290, 2, -1, -1},  // 87
    {"detonateFloat", "alchemy_detonateFloat_name", "alchemy_detonateFloat_desc", "", "menus/plagueInventory.anb", "burstFloat", 0, 290, 2, -1, -1},  // 88
    {"detonateCloud", "alchemy_detonateCloud_name", "alchemy_detonateCloud_desc", "", "menus/plagueInventory.anb", "burstCloudShot", 0, 290, 2, -1, -1},  // 89
    {"alchemyRelicBigBomb", "alchemy_relicBigBomb_name", "alchemy_relicBigBomb_desc", "", "menus/plagueInventory.anb", "alchemyRelicBigBomb", 0, 290, 2, -1, -1},  // 90
    {"alchemyRelicSmokeBomb", "alchemy_relicSmokeBomb_name", "alchemy_relicSmokeBomb_desc", "", "menus/plagueInventory.anb", "alchemyRelicSmokeBomb", 0, 290, 2, -1, -1},  // 91
    {"alchemyRelicFishBomb", "alchemy_relicFishBomb_name", "alchemy_relicFishBomb_desc", "", "menus/plagueInventory.anb", "alchemyRelicFishBomb", 0, 290, 2, -1, -1},  // 92
    {"alchemyRelicVat", "alchemy_relicVat_name", "alchemy_relicVat_desc", "", "menus/plagueInventory.anb", "alchemyRelicVat", 0, 290, 2, -1, -1},  // 93
    {"alchemyRelicShine", "alchemy_relicShine_name", "alchemy_relicShine_desc", "", "menus/plagueInventory.anb", "alchemyRelicShine", 0, 290, 2, -1, -1},  // 94
    {"alchemyRelicBerserker", "alchemy_relicBerserker_name", "alchemy_relicBerserker_desc", "", "menus/plagueInventory.anb", "alchemyRelicBerserker", 0, 290, 2, -1, -1},  // 95
    {"alchemyRelicLeech", "alchemy_relicLeech_name", "alchemy_relicLeech_desc", "", "menus/plagueInventory.anb", "alchemyRelicLeech", 0, 290, 2, -1, -1},  // 96
    {"alchemyRelicSurgingStaff", "alchemy_relicSurgingStaff_name", "alchemy_relicSurgingStaff_desc", "", "menus/plagueInventory.anb", "alchemyRelicSurgingStaff", 0, 290, 2, -1, -1},  // 97
    {"alchemyRelicBladedStaff", "alchemy_relicBladedStaff_name", "alchemy_relicBladedStaff_desc", "", "menus/plagueInventory.anb", "alchemyRelicBladedStaff", 0, 290, 2, -1, -1},  // 98
    {"artifact_chaos", "item_artifact_chaos_name", "item_artifact_chaos_desc", "item_artifact_chaos_prompt", "objects/torvashArtifact.anb", "Default", -1, 290, 6, -1, -1},  // 99
    {"artifact_toad", "item_artifact_toad_name", "item_artifact_toad_desc", "item_artifact_toad_prompt", "objects/marshbrutesArtifact.anb", "Default", -1, 290, 6, -1, -1},  // 100
    {"artifact_gravetolvin", "item_artifact_gravetolvin_name", "item_artifact_gravetolvin_desc", "item_artifact_gravetolvin_prompt", "objects/graveDiggersTolvin.anb", "idle", -1, 290, 8, -1, -1},  // 101
    {"customNone", " ", " ", "", "", "", -1, -1, 0, -1, -1},  // 102
    {"burrowBomber", "item_burrowBomber_name", "item_burrowBomber_desc", "", "HUD/items.anb", "burrowBomber", 0, 290, 6, -1, -1},  // 103
    {"earthRazer", "item_earthRazer_name", "item_earthRazer_desc", "", "HUD/items.anb", "earthRazer", 0, 290, 6, -1, -1},  // 104
    {"bombBurst", "item_bombBurst_name", "item_bombBurst_desc", "", "HUD/items.anb", "bombBurst", 0, 290, 6, -1, -1},  // 105
    {"blinkDash", "item_blinkDash_name", "item_blinkDash_desc", "", "HUD/items.anb", "blinkDash", 0, 290, 6, -1, -1},  // 106
    {"cashBurst", "item_cashBurst_name", "item_cashBurst_desc", "", "HUD/items.anb", "cashBurst", 0, 290, 6, -1, -1},  // 107
    {"runningBoots", "item_runningBoots_name", "item_runningBoots_desc", "", "HUD/items.anb", "runningBoots", 0, 290, 6, -1, -1},  // 108
    {"tolvinBladeMax", "item_tolvinBladeMax_name", "item_tolvinBladeMax_desc", "", "HUD/items.anb", "tolvinBladeMax", 0, 290, 6, -1, -1},  // 109
    {"featherHat", "item_featherHat_name", "item_featherHat_desc", "", "HUD/items.anb", "featherHat", 0, 290, 6, -1, -1},  // 110
    {"doubleJump", "item_doubleJump_name", "item_doubleJump_desc", "", "HUD/items.anb", "doubleJump", 0, 290, 6, -1, -1},  // 111
    {"diagonalDrop", "item_diagonalDrop_name", "item_diagonalDrop_desc", "", "HUD/items.anb", "diagonalDrop", 0, 290, 6, -1, -1},  // 112
    {"plagueBomb", "item_plagueBomb_name", "item_plagueBomb_desc", "", "menus/plagueInventory.anb", "plagueBomb", 0, 290, 2, -1, -1},  // 113
    {"gestureRainbowSpit", "item_gestureRainbowSpit_name", "item_gestureRainbowSpit_desc", "", "HUD/items.anb", "gestureRainbowSpit", 0, 290, 6, -1, -1},  // 114
    {"gestureWhistle", "item_gestureWhistle_name", "item_gestureWhistle_desc", "", "HUD/items.anb", "gestureWhistle", 0, 290, 6, -1, -1},  // 115
    {"gestureAnnoyingLaugh", "item_gestureAnnoyingLaugh_name", "item_gestureAnnoyingLaugh_desc", "", "HUD/items.anb", "gestureAnnoyingLaugh", 0, 290, 6, -1, -1},  // 116
    {"gesturePlayDead", "item_gesturePlayDead_name", "item_gesturePlayDead_desc", "", "HUD/items.anb", "gesturePlayDead", 0, 290, 6, -1, -1},  // 117
    {"fxBee", "item_fxBee_name", "item_fxBee_desc", "", "HUD/items.anb", "fxBee", 0, 290, 6, -1, -1},  // 118
    {"fxGhost", "item_fxGhost_name", "item_fxGhost_desc", "", "HUD/items.anb", "fxGhost", 0, 290, 6, -1, -1},  // 119
    {"fxFairy", "item_fxFairy_name", "item_fxFairy_desc", "", "HUD/items.anb", "fxFairy", 0, 290, 6, -1, -1},  // 120
    {"fSparkles", "item_fSparkles_name", "item_fSparkles_desc", "", "HUD/items.anb", "fSparkles", 0, 290, 6, -1, -1},  // 121
    {"fxShadow", "item_fxShadow_name", "item_fxShadow_desc", "", "HUD/items.anb", "fxShadow", 0, 290, 6, -1, -1},  // 122
    {"fxFire", "item_fxFire_name", "item_fxFire_desc", "", "HUD/items.anb", "fxFire", 0, 290, 6, -1, -1},  // 123
    {"superArmor", "item_superArmor_name", "item_superArmor_desc", "", "HUD/items.anb", "superArmor", 0, 290, 6, -1, -1},  // 124
    {"fishHead", "item_fishHead_name", "item_fishHead_desc", "", "HUD/items.anb", "fishHead", 0, 290, 6, -1, -1},  // 125
    {"cogProjectile", "item_cogProjectile_name", "item_cogProjectile_desc", "", "HUD/items.anb", "cogProjectile", 0, 290, 6, -1, -1},  // 126
    {"flareoRod", "item_flareoRod_name", "item_flareoRod_desc", "", "HUD/items.anb", "flareoRod", 0, 290, 6, -1, -1},  // 127
    {"invisishadeGlove", "item_invisishadeGlove_name", "item_invisishadeGlove_desc", "", "HUD/items.anb", "invisishadeGlove", 0, 290, 6, -1, -1},  // 128
    {"launchAnchor", "item_launchAnchor_name", "item_launchAnchor_desc", "", "HUD/items.anb", "launchAnchor", 0, 290, 6, -1, -1},  // 129
    {"risingDagger", "item_risingDagger_name", "item_risingDagger_desc", "", "HUD/items.anb", "risingDagger", 0, 290, 6, -1, -1},  // 130
    {"infiniteDagger", "item_infiniteDagger_name", "item_infiniteDagger_desc", "", "HUD/items.anb", "infiniteDagger", 0, 290, 6, -1, -1},  // 131
    {"shadowOstrel", "item_shadowOstrel_name", "item_shadowOstrel_desc", "", "HUD/items.anb", "shadowOstrel", 0, 290, 6, -1, -1},  // 132
    {"costumeBodySwap", "item_costumeBodySwap_name", "item_costumeBodySwap_desc", "", "HUD/items.anb", "costumeBodySwap", 0, 290, 6, -1, -1},  // 133
    {"bloodSkull", "item_bloodSkull_name", "item_bloodSkull_desc", "", "objects/bloodSkull.anb", "idle", -1, 705, 2, -1, -1},  // 134
    {"vorozerMagicSmall", "item_vorozerMagicSmall_name", "item_vorozerMagicSmall_desc", " ", "objects/vorozerMagicPots.anb", "small", -1, 285, 3, -1, -1},  // 135
    {"vorozerMagicLarge", "item_vorozerMagicLarge_name", "item_vorozerMagicLarge_desc", " ", "objects/vorozerMagicPots.anb", "large", -1, 285, 6, -1, -1},  // 136
    {"shopSoldOut", " ", " ", " ", "", "", -1, -1, 0, -1, -1},  // 137
    {"upgradeWill", "item_upgradeWill_name", "item_upgradeWill_desc", "item_upgradeWill_prompt", "objects/willBoost.anb", "idle", -1, 284, 6, -1, 479},  // 138
    {"upgradeDarkness", "item_upgradeDarkness_name", "item_upgradeDarkness_desc", "item_upgradeDarkness_prompt", "objects/willBoost.anb", "idle", -1, 674, 6, -1, 480},  // 139
    {"shopSoldOut", " ", " ", " ", "", "", -1, -1, 0, -1, -1},  // 140
    {"powerUpRisk", "item_powerUpRisk_name", "item_powerUpRisk_desc", " ", "objects/riskCheckpoint.anb", "pickup", -1, 696, 6, -1, -1},  // 141
    {"gearWill", "item_gearWill_name", "item_gearWill_desc", " ", "HUD/vorozerItems.anb", "gearWill", 0, 290, 2, -1, -1},  // 142
    {"gearDarkness", "item_gearDarkness_name", "item_gearDarkness_desc", " ", "HUD/vorozerItems.anb", "gearDarkness", 0, 290, 2, -1, -1},  // 143
    {"idleArmCross", "item_idleArmCross_name", "item_idleArmCross_desc", "item_idleArmCross_prompt", "HUD/vorozerItems.anb", "idleArmCross", 0, 290, 2, -1, -1},  // 144
    {"vorozerLocket", "item_vorozerLocket_name", "item_vorozerLocket_desc", "item_vorozerLocket_prompt", "HUD/vorozerItems.anb", "vorozerLocket", 0, 290, 2, -1, -1},  // 145
    {"throwingSickle", "relic_spq_sickle_name", "relic_spq_sickle_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "throwingSickle", 0, 290, 2, -1, -1},  // 146
    {"scytheWheel", "relic_spq_wheel_name", "relic_spq_wheel_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "scytheWheel", 0, 290, 2, -1, -1},  // 147
    {"deathTouch", "relic_spq_claw_name", "relic_spq_claw_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "deathTouch", 0, 290, 2, -1, -1},  // 148
    {"healingSkull", "relic_spq_healing_name", "relic_spq_healing_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "healingSkull", 0, 290, 2, -1, -1},  // 149
    {"soulLantern", "relic_spq_lantern_name", "relic_spq_lantern_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "lantern", 0, 290, 2, -1, -1},  // 150
    {"bloodMirror", "relic_spq_mirror_name", "relic_spq_mirror_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "bloodMirror", 0, 290, 2, -1, -1},  // 151
    {"reboundStone", "relic_spq_rebound_name", "relic_spq_rebound_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "reboundStone", 0, 290, 2, -1, -1},  // 152
    {"flyFeather", "relic_spq_feather_name", "relic_spq_feather_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "feather", 0, 290, 2, -1, -1},  // 153
    {"blinkSlash", "relic_spq_blink_name", "relic_spq_blink_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "blinkSlash", 0, 290, 2, -1, -1},  // 154
    {"timeSlow", "relic_spq_time_name", "relic_spq_time_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "timeSlow", 0, 290, 2, -1, -1},  // 155
    {"skeletonSummon", "relic_spq_skeleton_name", "relic_spq_skeleton_desc_lvl1", "", "HUD/vorozerRelicIcons.anb", "skullShot", 0, 290, 2, -1, -1},  // 156
    {"caltrops", "relic_spq_caltrops_name", "relic_spq_caltrops_desc_lvl1", "", "HUD/vorozerJSRelicIcons.anb", "caltrops", 0, 290, 2, -1, -1},  // 157
    {"armorVorozerNormal", "item_armorVorozerNormal_name", "item_armorVorozerNormal_desc", "", "HUD/spqArmor.anb", "Default", 0, 290, 2, 391, 391},  // 158
    {"armorVorozerStriker", "item_armorVorozerStriker_name", "item_armorVorozerStriker_desc", "", "HUD/spqArmor.anb", "Default", 0, 290, 2, 391, 392},  // 159
    {"armorVorozerRail", "item_armorVorozerRail_name", "item_armorVorozerRail_desc", "", "HUD/spqArmor.anb", "Default", 0, 290, 2, 391, 393},  // 160
    {"armorVorozerRisk", "item_armorVorozerRisk_name", "item_armorVorozerRisk_desc", "", "HUD/spqArmor.anb", "Default", 0, 290, 2, 391, 395},  // 161
    {"armorVorozerClemency", "item_armorVorozerClemency_name", "item_armorVorozerClemency_desc", "", "HUD/spqArmor.anb", "Default", 0, 290, 2, 391, 396},  // 162
    {"armorVorozerGarish", "item_armorVorozerGarish_name", "item_armorVorozerGarish_desc", "", "HUD/spqArmor.anb", "Default", 0, 290, 2, 391, 397},  // 163
    {"armorVorozerSeventh", "item_armorVorozerSeventh_name", "item_armorVorozerSeventh_desc", "", "HUD/spqArmor.anb", "Default", 0, 290, 2, 391, 391},  // 164
    {"armorVorozerEighth", "item_armorVorozerEighth_name", "item_armorVorozerEighth_desc", "", "HUD/spqArmor.anb", "Default", 0, 290, 2, 391, 391},  // 165
    {"cardPickup", "item_cardPickup_name", "item_cardPickup_desc", "", "objects/card.anb", "Default", -1, 559, 2, -1, -1},  // 166
    {"cardPotion", "item_cardPotion_name", "item_cardPotion_desc", "", "menus/kingInventory.anb", "cardBottle", 0, 284, 2, -1, -1},  // 167
    {"cardPotionMax", "item_cardPotionMax_name", "item_cardPotionMax_desc", "", "menus/kingInventory.anb", "cardBottle", 0, 284, 2, -1, -1},  // 168
    {"cardPotionMaxFirst", "item_cardPotionMaxFirst_name", "item_cardPotionMaxFirst_desc", "", "menus/kingInventory.anb", "cardBottle", 0, 284, 2, -1, -1},  // 169
    {"cardPotionPickup", "item_cardPotionPickup_name", "item_cardPotionPickup_desc", "", "menus/kingInventory.anb", "cardBottle", 0, 284, 2, -1, -1},  // 170
    {"crownCoin", "item_crownCoin_name", "item_crownCoin_desc", "", "objects/crownCoin.anb", "idle", -1, 559, 2, -1, -1},  // 171
    {"crownCoinPiece", "item_crownCoinPiece_name", "item_crownCoinPiece_desc", "", "objects/crownCoinIngot.anb", "idle", -1, 559, 2, -1, -1},  // 172
    {"voltImpact", "item_voltImpact_name", "item_voltImpact_desc", "", "HUD/kingItems.anb", "voltImpact", 0, 290, 2, -1, -1},  // 173
    {"damageBash", "item_damageBash_name", "item_damageBash_desc", "", "HUD/kingItems.anb", "damageBash", 0, 290, 2, -1, -1},  // 174
    {"greedVortex", "item_greedVortex_name", "item_greedVortex_desc", "", "HUD/kingItems.anb", "greedVortex", 0, 290, 2, -1, -1},  // 175
    {"risingBash", "item_risingBash_name", "item_risingBash_desc", "", "HUD/kingItems.anb", "risingBash", 0, 290, 2, -1, -1},  // 176
    {"damageJuice", "item_damageJuice_name", "item_damageJuice_desc", "", "HUD/kingItems.anb", "damageJuice", 0, 290, 2, -1, -1},  // 177
    {"leechJuice", "item_leechJuice_name", "item_leechJuice_desc", "", "HUD/kingItems.anb", "leechJuice", 0, 290, 2, -1, -1},  // 178
    {"bigBoom", "item_bigBoom_name", "item_bigBoom_desc", "", "HUD/kingItems.anb", "bigBoom", 0, 290, 2, -1, -1},  // 179
    {"liquidGold", "item_liquidGold_name", "item_liquidGold_desc", "", "HUD/kingItems.anb", "liquidGold", 0, 290, 2, -1, -1},  // 180
    {"healthPlus1", "item_healthPlus1_name", "item_healthPlus1_desc", "", "HUD/kingItems.anb", "healthPlus1", 0, 290, 2, -1, -1},  // 181
    {"healthPlus2", "item_healthPlus2_name", "item_healthPlus2_desc", "", "HUD/kingItems.anb", "healthPlus2", 0, 290, 2, -1, -1},  // 182
    {"healthPlus3", "item_healthPlus3_name", "item_healthPlus3_desc", "", "HUD/kingItems.anb", "healthPlus3", 0, 290, 2, -1, -1},  // 183
    {"healthPlus4", "item_healthPlus4_name", "item_healthPlus4_desc", "", "HUD/kingItems.anb", "healthPlus4", 0, 290, 2, -1, -1},  // 184
    {"skidStopper", "item_skidStopper_name", "item_skidStopper_desc", "", "HUD/kingItems.anb", "skidStopper", 0, 290, 2, -1, -1},  // 185
    {"spikeSaver", "item_spikeSaver_name", "item_spikeSaver_desc", "", "HUD/kingItems.anb", "spikeSaver", 0, 290, 2, -1, -1},  // 186
    {"hitSaver", "item_hitSaver_name", "item_hitSaver_desc", "", "HUD/kingItems.anb", "hitSaver", 0, 290, 2, -1, -1},  // 187
    {"pitRat", "item_pitRat_name", "item_pitRat_desc", "", "HUD/kingItems.anb", "pitRat", 0, 290, 2, -1, -1},  // 188
    {"trowelHandle", "item_trowelHandle_name", "item_trowelHandle_desc", "", "HUD/kingItems.anb", "trowelHandle", 0, 290, 2, -1, -1},  // 189
    {"scepterWave", "item_scepterWave_name", "item_scepterWave_desc", "", "HUD/kingItems.anb", "scepterWave", 0, 290, 2, -1, -1},  // 190
    {"rapidSmack", "item_rapidSmack_name", "item_rapidSmack_desc", "", "HUD/kingItems.anb", "rapidSmack", 0, 290, 2, -1, -1},  // 191
    {"spinSlash", "item_spinSlash_name", "item_spinSlash_desc", "", "HUD/kingItems.anb", "spinSlash", 0, 290, 2, -1, -1},  // 192
    {"floatSpin", "item_floatSpin_name", "item_floatSpin_desc", "", "HUD/kingItems.anb", "floatSpin", 0, 290, 2, -1, -1},  // 193
    {"healingSpin", "item_healingSpin_name", "item_healingSpin_desc", "", "HUD/kingItems.anb", "healingSpin", 0, 290, 2, -1, -1},  // 194
    {"shockDrop", "item_shockDrop_name", "item_shockDrop_desc", "", "HUD/kingItems.anb", "shockDrop", 0, 290, 2, -1, -1},  // 195
    {"spinMaster", "item_spinMaster_name", "item_spinMaster_desc", "", "HUD/kingItems.anb", "spinMaster", 0, 290, 2, -1, -1},  // 196
    {"fancyHUD", "item_fancyHUD_name", "item_fancyHUD_desc", "", "HUD/kingItems.anb", "fancyHUD", 0, 290, 2, -1, -1},  // 197
    {"fancyIdle", "item_fancyIdle_name", "item_fancyIdle_desc", "", "HUD/kingItems.anb", "fancyIdle", 0, 290, 2, -1, -1},  // 198
    {"fancyCharge", "item_fancyCharge_name", "item_fancyCharge_desc", "", "HUD/kingItems.anb", "fancyCharge", 0, 290, 2, -1, -1},  // 199
    {"fancyDance", "item_fancyDance_name", "item_fancyDance_desc", "", "HUD/kingItems.anb", "fancyDance", 0, 290, 2, -1, -1},  // 200
    {"fancyIntro", "item_fancyIntro_name", "item_fancyIntro_desc", "", "HUD/kingItems.anb", "fancyIntro", 0, 290, 2, -1, -1},  // 201
    {"fancyClothes", "item_fancyClothes_name", "item_fancyClothes_desc", "", "HUD/kingItems.anb", "fancyClothes", 0, 290, 2, -1, -1},  // 202
    {"fairyTolvin", "item_fairyTolvin_name", "item_fairyTolvin_desc", "", "HUD/kingItems.anb", "fairyTolvin", 0, 290, 2, -1, -1},  // 203
};

// The array is declared without a size, so this division gives the number of rows actually
// written, which must be 204. The range check trusts the constant and not the array: with one row
// too few, type 203 would pass the check and read past the end, and with one too many the last row
// could not be reached. Only the number of rows is checked. Two rows in the wrong order still
// compile, so compare the number at the end of each row with its position when editing.
static_assert(sizeof(kItemDefineRows) / sizeof(kItemDefineRows[0]) == ItemDefines::kItemTypeCount,
              "one row per item type");

// Marked inline because the body stands in a header that several source files may include; without
// it the linker would report duplicate definitions. The array is inline as well, so the whole
// program shares a single copy. The reference returned points into that array and stays valid for
// the whole run, so callers may keep it and need no null check. A bad type and type 0 give the
// very same row, so a caller that must tell them apart has to ask the range check first.
inline const ItemDefine& ItemDefines::Get(int32_t type) {
    // The range is tested before the array is touched. Get(36) passes and gives the "anchor" row
    // with frame 9; Get(204) and Get(-1) fail and give row 0, with its blank texts, no bank, no
    // sound and no sparkles. Both branches name an element of the array, so the result refers to
    // the row itself. If one branch built a fresh ItemDefine instead, the expression would become
    // a temporary and the returned reference would be left dangling.
    return IsValid(type) ? kItemDefineRows[type] : kItemDefineRows[0];
}
