#pragma once
// Sound events that the game names but no table numbers: they follow the highest numbered event (780), in the
// order they were first needed. The demo's "sound.fev" writer reads the same list, so a name missing here fails
// where the code asks for it, at compile time.
#include <cstdint>

namespace NamedSoundEvents {

constexpr int32_t kFirst = 781;
constexpr const char* kNames[] = {
    "EFFECT_GIGA_SHOT_MOUTH",
    "EFFECT_GIGA_SHOT_HAND",
    "EFFECT_ENCHANTRESS_BULLET",
    "EFFECT_ENCHANTRESS_BULLET_QUIET",
    "EFFECT_ENCHANTRESS_HYPER",
    "EFFECT_M_ENCHANTRESS_HYPER",
    "EFFECT_SHIELDOSTREL_BLOCK",
    "EFFECT_SHIELDOSTREL_SHIELD",
    "EFFECT_GIGA_SHIELD_JUMP",
    "EFFECT_CUTSCENE_SHIELDOSTREL_CATCH",
    "EFFECT_CUTSCENE_SHIELDOSTREL_LAND",
    "EFFECT_DUMBRIL_RUMBLE_END",
    "EFFECT_BURNER_IGNITE",
    "EFFECT_GIGA_REAPPEAR",
    "EFFECT_ENCHANTRESS_PLATFORMS_SKEW",
    "EFFECT_DUMBRIL_RUMBLE_LOOP",
    "MUSIC_ENCHANTRESS_FINAL",
    "EFFECT_GIGA_SLAM_DASH",
    "EFFECT_GIGA_SLAM",
    "EFFECT_POTIONMASTER_ROAR",
    "EFFECT_M_ENCHANTRESS_DIE",
    "EFFECT_M_TOWER_CRUMBLE",
    "EFFECT_GIGA_CRUMBLING",
    "PLAGUE_MUSIC_BOSS_GIGA_PLAGUE",
    "EFFECT_ENEMY_HURT",
    "EFFECT_ENCHANTRESS_GLASS_BREAK",
    "EFFECT_MOLEMINION_DIE",
    "EFFECT_BUBBLEDRAGON_DIE",
    "EFFECT_BIRDER_DEATH",
    "EFFECT_POTIONMASTER_DIE",
    "EFFECT_CHEST_OPEN",
    "EFFECT_EEL_APPEAR",
    "EFFECT_BLACKOSTREL_TRANSFORM",
    "EFFECT_BOULDER_LIFTOFF",
    "EFFECT_ANGLERFISH_RUSH",
    "EFFECT_ENCHANTRESS_DASH",
    "EFFECT_GRYPHON_ROAR",
    "EFFECT_WIZARD_FIRE",
    "EFFECT_EXPLODE_LARGE",
    "EFFECT_GHOST_APPEAR",
    "EFFECT_BLOB_IGNITE",
    "EFFECT_BIGGHOST_DISAPPEAR",
    "EFFECT_EXPLODE_MEDIUM",
    "EFFECT_PLAYER_BOUNCE",
    "EFFECT_PLAYER_PHASELOCKET_WARN",
    "EFFECT_PLAYER_PHASELOCKET_END",
    "EFFECT_PLAGUEOSTREL_DIE",
    "EFFECT_PLAYER_HURT",
    "EFFECT_PLAYER_DIE",
    "EFFECT_PLAYER_LAND",
    "EFFECT_PLAYER_JUMP",
    "PLAGUE_MUSIC_BOSS_TOLVINOSTREL",
    "EFFECT_PLAYER_SLASH",
    "EFFECT_PLAYER_PROPELLER_DAGGER_THRUST",
    "EFFECT_PLAYER_PROPELLER_DAGGER_FLIP",
    "EFFECT_PLAYER_PHASELOCKET_USE",
    "EFFECT_PLAYER_THROW_ANCHOR",
    "EFFECT_PICKUP_COIN",
    "EFFECT_PICKUP_MAGIC",
    "EFFECT_PLAYER_HORN",
    "EFFECT_PLAYER_CHARGE_READY",
    "EFFECT_PLAYER_CHARGE_SLASH",
    "EFFECT_PLAGUEOSTREL_THROW",
    "EFFECT_PLAGUEOSTREL_TELEPORT",
    "EFFECT_PLAGUEOSTREL_CANE_CHARGE",
    "EFFECT_PLAGUEOSTREL_CANE_FIRE",
    "EFFECT_PLAGUEOSTREL_JUMP",
    "EFFECT_PLAGUEOSTREL_BOMB_EXPLODE",
    "MUSIC_PLAGUEOSTREL",
    "EFFECT_ENEMY_LARGE_LAND",
    "EFFECT_HATOSTREL_TOSS",
    "EFFECT_PLAGUEOSTREL_LIQUID_BREAK",
    "EFFECT_KINGOSTREL_JUMP",
    "EFFECT_KESTRIN_BOOMERANG",
    "EFFECT_KESTRIN_BOOMERANG_CATCH",
    "EFFECT_M_BOSS_DIE",
    "EFFECT_BLACKOSTREL_DOWNTHRUST",
    "EFFECT_EXPLODE_SMALL",
    "MUSIC_DIRECTOR4DAY",
    "EFFECT_ENCHANTRESS_BLOCK_SLAM",
    "EFFECT_ENCHANTRESS_FIREBLOCKS_DIE",
    "EFFECT_MOLEOSTREL_JUMP_OUT",
    "EFFECT_BIGGHOST_FORM",
    "EFFECT_M_TOWER_DOOR_RUMBLE",
};
constexpr int32_t kCount = int32_t(sizeof(kNames) / sizeof(kNames[0]));
// Every event id the sound data holds: the numbered ones, the gap up to kFirst, then the named ones.
constexpr int32_t kTotalEvents = kFirst + kCount;

constexpr bool SameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The event id of a name; -1 when the list lacks it (callers static_assert on the result).
constexpr int32_t Id(const char* name) {
    for (int32_t i = 0; i < kCount; ++i) {
        if (SameName(kNames[i], name)) return kFirst + i;
    }
    return -1;
}

}  // namespace NamedSoundEvents
