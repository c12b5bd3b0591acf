#pragma once
// The names the HUD pieces, item icons and input icons read from their banks. The fixture kit writes the HUD
// data from these same tables, so a name the code asks for and the data lacks fails when the data is generated.
#include <cstdint>

namespace HudTables {

constexpr const char kHudBank[] = "HUD/HUD.anb";
// The palette the HUD bank's colours are drawn from: another palette of the same entries recolours its pieces.
constexpr int32_t kSourcePalette = 450;
constexpr const char kItemsBank[] = "HUD/items.anb";
constexpr const char kChaliceBank[] = "HUD/chalice.anb";
constexpr const char kReaperRelicBank[] = "HUD/vorozerRelicIcons.anb";
constexpr const char kReaperJsRelicBank[] = "HUD/vorozerJSRelicIcons.anb";
constexpr const char kMoneyNumbersBank[] = "effects/moneyNums.anb";
constexpr const char kTouchPointBank[] = "menus/touchPointIcon.anb";
constexpr const char kSmallFont[] = "fonts/04b_03_10.fnt";
// The figure portraits of character icon kind 4; the figure feature itself is not present.
constexpr const char kFigurePortraitBank[] = "dialogue/charPortraitsFigure.anb";

// The stage HUD's banks beside "HUD/HUD.anb"; the arena bank's path is ours.
constexpr const char kHealthBagsBank[] = "HUD/healthBagsCount.anb";
constexpr const char kTimeClockBank[] = "HUD/timeClockHUD.anb";
constexpr const char kArenaBank[] = "HUD/HUD_arena.anb";
constexpr const char kPauseLayout[] = "menus/pause.mnb";
constexpr const char kCoopLayout[] = "menus/coop.mnb";
constexpr const char kFileSelectLayout[] = "menus/fileSelect.mnb";
constexpr const char kCoopIconBank[] = "menus/coop.anb";
// The border art by HUD mode 0 to 6, in the 16:9 border mode and on the 5:3 image.
constexpr const char* kBorderBanks[7] = {"HUD/HUD_border.anb",        "HUD/HUD_border.anb",
                                         "HUD/HUD_border_plague.anb", "HUD/HUD_border_vorozer.anb",
                                         "HUD/HUD_border_vorozerNGPlus.anb", "HUD/HUD_border_king.anb",
                                         "HUD/HUD_border_coop.anb"};
constexpr const char* kBorderBanks5x3[7] = {"HUD/HUD_border5_3.anb",        "HUD/HUD_border5_3.anb",
                                            "HUD/HUD_border5_3_plague.anb", "HUD/HUD_border5_3_vorozer.anb",
                                            "HUD/HUD_border5_3_vorozerNGPlus.anb", "HUD/HUD_border5_3_king.anb",
                                            "HUD/HUD_border5_3.anb"};
// The border bank's language labels by platform language 0 to 8.
constexpr const char* kLanguageLabels[9] = {"ENG", "FRA", "ITA", "GER", "SPA", "ENG", "ENG", "RUS", "BRP"};

// Health pip styles: one image (sequence) each in the HUD bank, six frames (full, half, empty, then the
// alternate look's full, half, empty).
constexpr int32_t kPipStyleCount = 9;
constexpr const char* kPipStyles[kPipStyleCount] = {"PlayerHealth", "BossHealth",  "playerHealthCoop",
                                                    "playerHealthCoop2", "playerHealthVorozer", "healthP1",
                                                    "healthP2",     "healthP3",    "healthP4"};
constexpr uint32_t kPipFrames = 6;

// Meter pieces of the HUD bank.
constexpr const char* kMeterSequences[] = {"plagueMeterFrame",   "plagueMeter",         "plagueMeterDanger",
                                           "plagueMeterOverheat", "vorozerMeter",       "plagueOverheatIcon"};
// Item borders of the HUD bank.
constexpr const char* kItemBorderSequences[] = {"itemBorder", "itemBorderSmall"};

// The armour banks of the three heroes' item rows.
constexpr const char* kArmorBanks[] = {"HUD/tqArmor.anb", "HUD/pqArmor.anb", "HUD/spqArmor.anb"};

// The reaper's relic icons: one sequence per relic and the fancy border.
constexpr const char* kReaperRelicSequences[] = {"throwingSickle", "scytheWheel", "deathTouch", "healingSkull",
                                                 "lantern",        "bloodMirror", "reboundStone", "feather",
                                                 "blinkSlash",     "timeSlow",    "skullShot",  "relicBorderFancy"};

// Button skins 0 to 15.
constexpr int32_t kSkinCount = 16;
constexpr int32_t kKeyboardSkin = 9;
constexpr const char* kSkinBanks[kSkinCount] = {
    "menus/buttons_generic.anb", "menus/buttons_xbla.anb",   "menus/buttons_xbone.anb",  "menus/buttons_PSN.anb",
    "menus/buttons_ps4.anb",     "menus/buttons_wiiU.anb",   "menus/buttons_wiiU.anb",   "menus/buttons_amazon.anb",
    "menus/buttons_mfi.anb",     "menus/buttons_keyboard.anb", "menus/buttons_3ds.anb",  "menus/buttons_wiiU.anb",
    "menus/buttons_switch.anb",  "menus/buttons_switch.anb", "menus/buttons_switch.anb", "menus/buttons_switch.anb"};

// Pad glyph names per pad code 0 to 25 and skin group; null: the code is not in the skin's list (hidden).
// Group 0: skins 1 and 2; 1: skin 3; 2: skin 4; 3: skins 10 and 11; 4: every other pad skin, where a null
// name with a number shows "button_blank" and the mapped number.
constexpr int32_t kPadCodeCount = 26;
constexpr const char* kPadGlyphs[5][kPadCodeCount] = {
    {"DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "Y", "A", "X", "B", "LB", "LT", "LS", "RB", "RT", "RS",
     "start", "back", nullptr, "LS_UP", "LS_DOWN", "LS_LEFT", "LS_RIGHT", nullptr, "RS_UP", "RS_DOWN", "RS_LEFT",
     "RS_RIGHT"},
    {"DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "triangle", "cross", "square", "circle", "L1", "L2", "L3",
     "R1", "R2", "R3", "start", "select", nullptr, "LS_UP", "LS_DOWN", "LS_LEFT", "LS_RIGHT", nullptr, "RS_UP",
     "RS_DOWN", "RS_LEFT", "RS_RIGHT"},
    {"DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "triangle", "cross", "square", "circle", "L1", "L2", "L3",
     "R1", "R2", "R3", "start", "touchPad", nullptr, "LS_UP", "LS_DOWN", "LS_LEFT", "LS_RIGHT", nullptr, "RS_UP",
     "RS_DOWN", "RS_LEFT", "RS_RIGHT"},
    {"DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", "X", "B", "Y", "A", "L", "ZL", nullptr, "R", "ZR", nullptr,
     "START", "SELECT", nullptr, "DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {"DPAD_UP", "DPAD_DOWN", "DPAD_LEFT", "DPAD_RIGHT", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "STICK_UP", "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT",
     nullptr, "RS_UP", "RS_DOWN", "RS_LEFT", "RS_RIGHT"},
};
constexpr const char kButtonBlank[] = "button_blank";

// Keyboard glyphs (skin 9) by the engine's key index; any other key shows the key cap "blank" with its name.
struct KeyGlyph {
    int32_t key;
    const char* glyph;
};
constexpr KeyGlyph kKeyGlyphs[] = {
    {0, "BACKSPACE"}, {1, "TAB"},          {3, "ENTER"},       {6, "SPACE"},       {70, "DEL"},
    {86, "KP_ENTER"}, {88, "ARROW_UP"},    {89, "ARROW_DOWN"}, {90, "ARROW_RIGHT"}, {91, "ARROW_LEFT"},
    {92, "INS"},      {93, "HOME"},        {94, "END"},        {95, "PGUP"},       {96, "PGDN"},
    {112, "NUMLOCK"}, {113, "CAPS_LOCK"},  {115, "R_SHIFT"},   {116, "L_SHIFT"},   {117, "R_CTRL"},
    {118, "L_CTRL"},  {119, "R_ALT"},      {120, "L_ALT"}};
constexpr const char kKeyCap[] = "blank";

// String keys the HUD pieces look up in "menus/menus.stb" (the intro lines are formats with one number).
constexpr const char* kIntroKeys[] = {"level_intro_tq_%i", "level_intro_plq_%i", "level_intro_spq_%i",
                                      "level_intro_kq_%i", "level_intro_spq_sepia_%i"};
constexpr int32_t kIntroLines = 9;
constexpr int32_t kSepiaIntroLines = 3;

}  // namespace HudTables
