#pragma once
// The names the interface widgets read from their data: frame styles with their tile sequences, the cursor
// banks, the message table and the string keys the widgets look up. The fixture kit writes the interface data
// from these same tables, so a name the code asks for and the data lacks fails when the data is generated.
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace InterfaceTables {

constexpr const char kHudTilesBank[] = "HUD/hudTiles.anb";
constexpr const char kTextBackgroundBank[] = "dialogue/textBG.anb";
constexpr const char kCornerCursorBank[] = "menus/cornerCursor.anb";
constexpr const char kCursorsBank[] = "menus/cursors.anb";
constexpr const char kStoreBank[] = "menus/store.anb";
constexpr const char kMenuStrings[] = "menus/menus.stb";
constexpr const char kMenuFont[] = "fonts/pressStart_8.fnt";
// The body swap screen's symbols: each two frames, off and on.
constexpr const char kGenderSymbolsBank[] = "menus/genderSymbols.anb";
constexpr const char* kGenderSymbolSequences[2] = {"male", "female"};

// The tile names of a frame style; null: none.
struct FrameStyle {
    const char* bank;
    const char* centre;
    const char* corner;
    const char* bar;
    const char* upperLeft;
    const char* upperRight;
    const char* lowerLeft;
    const char* lowerRight;
    const char* left;
    const char* right;
    const char* top;
    const char* bottom;
};

// Styles 0 to 13; 0, 1 and any style outside 2..13 use row 0.
constexpr FrameStyle kFrameStyles[14] = {
    {kTextBackgroundBank, "center", "corner", "bar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kTextBackgroundBank, "center", "corner", "bar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kHudTilesBank, "black", "cornerOut", "barThin", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kHudTilesBank, "black", "cornerIn", nullptr, nullptr, nullptr, nullptr, nullptr, "barWest", "barEast", "barNorth", "barSouth"},
    {kHudTilesBank, "black", "cornerThin", "barThin", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kHudTilesBank, "black", "cornerThin", "barThin", "cornerOut", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kHudTilesBank, "black", "cornerThin", "barThin", nullptr, "cornerOutL", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kHudTilesBank, "black", "cornerOut", "barThin", nullptr, nullptr, "cornerThin2", nullptr, nullptr, nullptr, nullptr, nullptr},
    {kHudTilesBank, "black", "cornerOut", "barSouth", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "barSouth", "barNorth"},
    {kHudTilesBank, "black", "cornerShort", "barThin", "cornerShortUL", "cornerShortUR", "black", "black", nullptr, nullptr, nullptr, nullptr},
    {kHudTilesBank, "black", "cornerIn", nullptr, nullptr, nullptr, nullptr, nullptr, "barWest", "barEast", "barSouth", "barNorth"},
    {kHudTilesBank, "black", "cornerThinRounded", "barThin", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kHudTilesBank, "tileBarHCenter", nullptr, "tileBarHCenter", "tileBarHLeft", "tileBarHRight", "black", "black", nullptr, nullptr, nullptr, nullptr},
    {kHudTilesBank, "tileBarHCenter", nullptr, "tileBarHCenter", "tileBarHLeft", "tileBarHRight", "black", "black", nullptr, nullptr, nullptr, nullptr},
};
constexpr const FrameStyle& GetFrameStyle(int32_t style) { return kFrameStyles[style >= 2 && style <= 13 ? style : 0]; }
// Tiles that callers name in place of a style's (the relic panel's thin bar).
constexpr const char* kExtraHudTiles[] = {"barThin2"};

// The corner cursor's sprites, lower-left, lower-right, upper-left, upper-right.
constexpr const char* kCornerSequences[4] = {"cursor_LL", "cursor_LR", "cursor_UL", "cursor_UR"};
// Sequences of the cursors bank and of the store bank that the widgets play.
constexpr const char* kCursorsSequences[] = {"slider",      "slider_back", "arrow_right", "selectionFrame",
                                             "arrow_left",  "cheaterIcon", "noFeatsIcon", "selectionFrameWide"};
constexpr const char* kStoreSequences[] = {"cursorLarge", "cursorLargeWide"};

// The alchemist's bomb showcase: one sequence per casing and per fuse; the default part's name comes first.
constexpr const char kShowcaseBank[] = "menus/inventoryShowcase.anb";
constexpr const char* kShowcaseCasings[6] = {"caseBounce", "caseFloat", "caseLob", "caseOrbit", "caseDrop", "caseWire"};
constexpr const char* kShowcaseFuses[6] = {"fuseStandard", "fuseLong", "fuseQuick", "fuseImpact", "fuseRemote", "fuseSticky"};

// The touch alchemist panel's bank and the separator between the rows of its part menu.
constexpr const char kJournalFeatherBank[] = "menus/journalFeather.anb";
constexpr const char kJournalIconSequence[] = "journalIcon";
// The touch inventory's tab kinds: items, gear, journal, alchemy, curios.
constexpr const char* kTouchTabKeys[5] = {"tab_items", "tab_gear", "tab_journal", "tab_alchemy", "tab_curios"};
constexpr const char kTouchPlagueBank[] = "menus/inventoryTouchScreenPlague.anb";
constexpr const char kSubMenuBorderSequence[] = "subMenuBorder";
// The alchemist's touch page: its sheet's points (slots, labels, the tonic count and the information icon).
constexpr const char kTouchPlagueFramesSequence[] = "bottomScreenFrames";
constexpr const char* kTouchPlagueSlotPoints[6] = {"tonic", "case", "powder", "fuse", "burst", "arcana"};
constexpr const char* kTouchPlagueLabelPoints[5] = {"label_tonic", "label_bomb", "label_burst", "label_arcana",
                                                    "label_info"};
constexpr const char* kTouchPlagueLabelKeys[5] = {"hud_plq_tonic", "hud_plq_bomb", "hud_plq_burst", "hud_plq_arcana",
                                                  "hud_plq_info"};
constexpr const char kTouchPlagueCountPoint[] = "tonicCount";
constexpr const char kTouchPlagueInfoPoint[] = "infoIcon";
// The bank of the alchemist's part icons; its rows' name and description keys are interface strings.
constexpr const char kPlagueInventoryBank[] = "menus/plagueInventory.anb";
// The alchemy page: its slot sheet in that bank with a point per slot and per label, and the glow frame of a
// slot with an unseen part.
constexpr const char kPlagueSlotsSequence[] = "slots";
constexpr const char* kPlagueSlotPoints[6] = {"tonic_icon", "bomb_case",  "bomb_powder",
                                              "bomb_fuse",  "burst_icon", "relic_icon"};
constexpr const char* kPlagueLabelPoints[4] = {"label_tonic", "label_bomb", "label_burst", "label_arcana"};
constexpr const char* kPlagueLabelKeys[4] = {"hud_plq_tonic", "hud_plq_bomb", "hud_plq_burst", "hud_plq_arcana"};
// The tonic's texts on the alchemy page.
constexpr const char kPlagueTonicNameKey[] = "arcanistshop_potion_name";
constexpr const char kPlagueTonicDescKey[] = "arcanistshop_potion_desc";
constexpr const char kNewFrameSequence[] = "frame";

// The stage inventory's layout: pages "base" (menuBG, window), "relics", "curio", "gear", "alchemy" and
// "curio_upgrade" (upgrade_desc), addressed by item name.
constexpr const char kInventoryLayout[] = "menus/inventory.mnb";
constexpr const char kInventoryFramesBank[] = "menus/inventoryNEWFrames.anb";
// The reaper's curios (relic slots 13 to 23) by level: each key takes the level for its %i.
constexpr int32_t kFirstLevelledCurio = 13, kLastLevelledCurio = 23;
constexpr const char* kCurioLevelKeys[kLastLevelledCurio - kFirstLevelledCurio + 1] = {
    "relic_spq_sickle_desc_lvl%i",  "relic_spq_wheel_desc_lvl%i",   "relic_spq_claw_desc_lvl%i",
    "relic_spq_healing_desc_lvl%i", "relic_spq_lantern_desc_lvl%i", "relic_spq_mirror_desc_lvl%i",
    "relic_spq_rebound_desc_lvl%i", "relic_spq_feather_desc_lvl%i", "relic_spq_blink_desc_lvl%i",
    "relic_spq_time_desc_lvl%i",    "relic_spq_skeleton_desc_lvl%i",
};
// The description key of a curio's level; false for a slot without levelled texts.
inline bool CurioLevelKey(int32_t slot, int32_t level, char* out, size_t size) {
    if (slot < kFirstLevelledCurio || slot > kLastLevelledCurio || size == 0) return false;
    std::snprintf(out, size, kCurioLevelKeys[slot - kFirstLevelledCurio], level);
    return true;
}

// One row of the message table: keys of "menus/menus.stb" (a single blank: no title or no description).
struct MessageRow {
    const char* title;
    const char* description;
    int32_t kind;
    uint8_t columns;
    uint8_t rows;
    uint8_t openAnimated;
    float z;
};

constexpr int32_t kMessageCount = 42;
constexpr MessageRow kMessages[kMessageCount] = {
    {"options_reset_title", "options_reset_desc", 0, 13, 7, 1, -4.0f},
    {"option_controllerInput", "option_enabled", 0, 7, 4, 1, -4.0f},
    {"option_controllerInput", "option_disabled", 0, 7, 4, 1, -4.0f},
    {" ", "save_display", 0, 6, 2, 1, -4.0f},
    {"community_intro_title", "community_intro_desc", 1, 18, 9, 1, -4.0f},
    {"community_viewprimary_title", "community_viewprimary_desc", 4, 23, 10, 1, -4.0f},
    {"community_switchapp_title", "community_switchapp_desc", 2, 24, 10, 1, -4.0f},
    {" ", "community_error_disabled", 4, 17, 9, 0, -4.0f},
    {"message_nosteam_title", "message_nosteam_desc", 3, 13, 7, 1, -4.0f},
    {"message_steamsave_title", "message_steamsave_desc", 3, 14, 7, 1, -4.0f},
    {"message_savefull_title", "message_savefull_desc", 3, 13, 7, 1, -4.0f},
    {" ", "message_item_totals", 4, 7, 2, 1, -2.0f},
    {" ", "message_info", 4, 7, 2, 1, -2.0f},
    {"message_unlockcampaign_title", "message_unlockcampaign_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlockchallenge_title", "message_unlockchallenge_tq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlockchallenge_title", "message_unlockchallenge_plq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlockchallenge_title", "message_unlockchallenge_spq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlockchallenge_title", "message_unlockchallenge_kq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlocknewgameplus_title", "message_unlocknewgameplus_tq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlocknewgameplus_title", "message_unlocknewgameplus_plq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlocknewgameplus_title", "message_unlocknewgameplus_spq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlocknewgameplus_title", "message_unlocknewgameplus_kq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlocksoundtest_title", "message_unlocksoundtest_tq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlocksoundtest_title", "message_unlocksoundtest_plq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlocksoundtest_title", "message_unlocksoundtest_spq_desc", 3, 16, 7, 1, -2.0f},
    {"message_unlocksoundtest_title", "message_unlocksoundtest_kq_desc", 3, 16, 7, 1, -2.0f},
    {"message_new_BodySwap_title", "message_new_BodySwap_desc", 3, 16, 7, 1, -2.0f},
    {"message_new_coop_title", "message_new_coop_desc", 3, 16, 7, 1, -2.0f},
    {"message_new_vowOfAshes_title", "message_new_vowOfAshes_desc", 3, 16, 7, 1, -2.0f},
    {"message_new_soundTest_title", "message_unlocksoundtest_tq_desc", 3, 16, 7, 1, -2.0f},
    {" ", "demotimeout_display_2m", 0, 12, 2, 1, -4.0f},
    {"message_bodyswapwarn_title", "message_bodyswapwarn_desc", 3, 13, 5, 1, -4.0f},
    {"battle_cheats_title", " ", 5, 18, 10, 1, 14.0f},
    {"battle_choose_team", " ", 5, 16, 13, 1, 14.0f},
    {"video_vsync_legacy_warning_title", "video_vsync_legacy_warning_desc", 6, 16, 7, 1, -4.0f},
    {" ", "custom_upgrade_get_desc", 6, 18, 4, 1, -4.0f},
    {" ", "playerCustom_Custome_Change", 0, 18, 3, 1, -4.0f},
    {"message_saveerror_title", "message_saveerror_open", 7, 14, 9, 1, -4.0f},
    {"message_saveerror_title", "message_saveerror_write", 7, 14, 9, 1, -4.0f},
    {"message_saveerror_title", "message_loaderror_fail", 7, 14, 9, 1, -4.0f},
    {"deck_fail_title", "deck_fail_desc", 3, 16, 5, 1, -2.0f},
    {"message_patch_delete_title", "message_patch_delete_desc", 3, 16, 6, 1, -2.0f},
};

// Further keys of "menus/menus.stb" the widgets look up (the message rows' keys come from kMessages).
constexpr const char* kWidgetStringKeys[] = {
    "confirm",     "yes",        "no",
    "confirm_ok",  "confirm_yes", "confirm_no",
    "confirm_button_a", "message_saveerror_retrying", "message_loaderror_retrying",
    "audio_sound_volume", "audio_music_volume",
};

// Keys of the shop, recipe and relic upgrade menus besides their purchase messages and the items' own texts;
// "upgradeShop_split" is a format of two texts (the stage's name and the upgrade's).
constexpr const char* kShopStringKeys[] = {
    "shop_exit_icon",     "shop_label_new",      "shop_trade_label",     "upgradeShop_split",
    "shop_label_case",    "shop_label_powder",   "shop_label_fuse",      "shop_label_burst",
    "shop_category_case", "shop_category_powder", "shop_category_fuse",  "shop_category_burst",
    "spq_shop_trunc",
};

// The gear items' title and description keys (the inventory pages fill them with counts).
constexpr const char* kGearTextKeys[] = {
    "gear_plq_upgrade_name",    "gear_plq_upgrade_desc",    "gear_health_name",      "gear_health_desc",
    "gear_magic_name",          "gear_magic_desc",          "gear_plq_songscroll_name", "gear_plq_songscroll_desc",
    "gear_songscroll_name",     "gear_songscroll_desc",     "gear_mealticket_name",  "gear_mealticket_desc",
    "gear_spq_locket_name",     "gear_spq_locket_desc",     "gear_plq_coin_name",    "gear_plq_coin_desc",
    "gear_spq_skull_name",      "gear_spq_skull_desc",      "gear_spq_will_name",    "gear_spq_will_desc",
    "gear_spq_darkness_name",   "gear_spq_darkness_desc",   "relic_spq_skeleton_desc_lvl1_alt",
};

// Fixed keys of the item information popup.
constexpr const char* kItemInfoStringKeys[] = {"iteminfo_use", "iteminfo_use_alt", "relic_plq_trash_desc"};
// The reaper's relics (items 146 to 156) whose description has a level-2 form.
constexpr int32_t kLevelTwoFirstItem = 146, kLevelTwoLastItem = 156;

// The level-2 form of a description key: its copy with the last character replaced by "2".
inline void MakeLevelTwoKey(const char* key, char* out, size_t size) {
    if (size == 0) return;
    std::snprintf(out, size, "%s", key ? key : "");
    const size_t length = std::strlen(out);
    if (length > 0) out[length - 1] = '2';
}

}  // namespace InterfaceTables
