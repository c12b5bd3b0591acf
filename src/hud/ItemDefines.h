#pragma once
// The item definition table: one row per item type, shared by pickups, chests, shops, the inventory, the icons
// and the item-information popup. Rows are indexed by item type; 0 and 102 show no icon, 50 to 57, 137 and 140
// are shop buttons (exits and sold-out places) that are never pickups.
#include <cstdint>

struct ItemDefine {
    const char* name;        // id name; "" for row 0
    const char* nameKey;     // keys of menus/menus.stb; a single blank " " shows as a blank text
    const char* descKey;
    const char* promptKey;   // the short text; "" falls back to the description key
    const char* bank;        // "" for rows without an icon
    const char* sequence;
    int32_t frame;           // -1: play the sequence (an icon holds frame 0); else the sprite stands at this frame
    int32_t collectSound;    // sound event played when the item is collected, -1 none (the icon's "sound event")
    int32_t sparkleCount;    // sparkles spawned when collected (the icon's "category")
    int32_t bankPalette;     // palette the bank loads with, -1 the bank's own
    int32_t itemPalette;     // palette applied to the sprite, -1 none
};

struct ItemDefines {
    static constexpr int32_t kItemTypeCount = 204;

    static bool IsValid(int32_t type) { return type >= 0 && type < kItemTypeCount; }
    // The row of a type; row 0 (nothing) for a type outside the table, so a damaged save value shows no item.
    static const ItemDefine& Get(int32_t type);
};
