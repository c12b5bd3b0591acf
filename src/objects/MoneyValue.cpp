/*
 * Works out how much money an object is worth. A base value comes from the first source that knows
 * the type: the fixed table, the table split by hero, or a switch for values that depend on the
 * spawn point or on other rules; an unknown type is worth 0. MoneyValueOfObject then multiplies
 * the base by the dream sequence's factor and by those of the active name codes, and narrows the
 * result to 32 bits. Nothing is stored here, so the answer follows the active record, the world
 * state and the session at the moment of the call.
 */
#include "objects/MoneyValue.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "tables/GameState.h"
#include "tables/ObjectType.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "objects/Fish.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
struct FixedValue {
    int32_t type;
    int32_t value;
};

// Searched first, from the top, so a type listed here hides any row for it in kHeroValues or case
// in BaseValue.
constexpr FixedValue kFixedValues[] = {
    {OBJECTTYPE_HOVER_ENEMY, 5},          {OBJECTTYPE_HOLE_RISE_ENEMY, 5},      {OBJECTTYPE_TURTLE_ENEMY, 5},
    {OBJECTTYPE_SINE_KNIFE, 5},           {OBJECTTYPE_CATERPILLAR_ENEMY, 5},    {OBJECTTYPE_FLYING_RAT, 5},
    {OBJECTTYPE_SCARAB_ENEMY, 5},         {OBJECTTYPE_LAVA_FISH, 5},            {OBJECTTYPE_WATER_MINE, 5},
    {OBJECTTYPE_MANTA_ENEMY, 5},          {OBJECTTYPE_PLAGUE_RAT, 5},           {OBJECTTYPE_CROW_BOMBER, 5},
    {OBJECTTYPE_HERMITCRAB_ENEMY, 5},     {OBJECTTYPE_ENCROACHER, 5},           {OBJECTTYPE_LADDER_CLIMBER, 5},
    {OBJECTTYPE_WALL_CRAWLER, 5},         {OBJECTTYPE_SPIKEBEETLE_ENEMY, 5},    {OBJECTTYPE_RAIL_RIDER_ENEMY, 5},
    {OBJECTTYPE_LAUNCH_ROCK, 10},         {OBJECTTYPE_JOUSTER, 10},             {OBJECTTYPE_HOVER_MEANIE, 10},
    {OBJECTTYPE_ANGLE_BOUNCER, 10},       {OBJECTTYPE_CATFISH_ENEMY, 10},       {OBJECTTYPE_STATUE_IRON_OSTREL, 10},
    {OBJECTTYPE_AMPHIBIAN_ENEMY, 10},     {OBJECTTYPE_DIRE_WOLF, 10},           {OBJECTTYPE_DRAGON_WHELP, 10},
    {OBJECTTYPE_TROLL_MOLE, 15},          {OBJECTTYPE_BLOB_ENEMY, 15},          {OBJECTTYPE_HORSE_HOPPER, 15},
    {OBJECTTYPE_BARNACLE_ENEMY, 15},      {OBJECTTYPE_ROLLING_DEATH, 15},       {OBJECTTYPE_SPIDER_CAULDRON, 15},
    {OBJECTTYPE_SLIME_CLONE, 15},         {OBJECTTYPE_WINDUP_RAT, 15},          {OBJECTTYPE_SPEAR_VIKING, 15},
    {OBJECTTYPE_BLOB_THWIMP, 15},         {OBJECTTYPE_SKELETON_ENEMY, 30},      {OBJECTTYPE_WIZARD_ENEMY, 40},
    {OBJECTTYPE_DIAMOND_SMALL, 50},       {OBJECTTYPE_ZOMBIE_ENEMY, 80},        {OBJECTTYPE_ARC_TOSSER, 100},
    {OBJECTTYPE_GULPER_MAGE, 100},        {OBJECTTYPE_BOOMER_RANGER, 100},      {OBJECTTYPE_LIQUID_SAMURAI, 100},
    {OBJECTTYPE_OSTREL_MACE_ENEMY, 120},  {OBJECTTYPE_DIG_PILE, 150},           {OBJECTTYPE_PROPELLER_MINION, 150},
    {OBJECTTYPE_DIAMOND_LARGE, 200},      {OBJECTTYPE_GRYPHON_ENEMY, 200},      {OBJECTTYPE_FLYING_STOMPER, 200},
    {OBJECTTYPE_MOLE_MINION, 200},        {OBJECTTYPE_POTION_MASTER, 200},      {OBJECTTYPE_SUPER_SKELETON, 200},
    {OBJECTTYPE_BUBBLE_DRAGON, 200},      {OBJECTTYPE_RAINBOW_BIRD, 200},       {OBJECTTYPE_SONG_SCROLL, 500},
    {OBJECTTYPE_DARK_KESTRIN_BOSS, 1000}, {OBJECTTYPE_VOROZER_OSTREL_BOSS, 1500}, {OBJECTTYPE_KESTRIN_BOSS, 1500},
    {OBJECTTYPE_ZUBAZ_BOSS, 2000},        {OBJECTTYPE_TORVASH_BOSS, 2000},      {OBJECTTYPE_MARSHBRUTE_BOSS, 2000},
    {OBJECTTYPE_TOLVIN_OSTREL_BOSS, 2500}, {OBJECTTYPE_SHIELD_OSTREL_BOSS, 3000}, {OBJECTTYPE_BOSS_ROUND_TABLE, 5000},
    {OBJECTTYPE_HAT_BOSS, 5000},          {OBJECTTYPE_BIG_GHOST, 6000},
};

// Values that are lower for the reaper.
struct HeroValue {
    int32_t type;
    int32_t reaper;
    int32_t others;
};

// The reaper column is used for PLAYERTYPE_VOROZER: TENTACLE is worth 0 to that hero and 15 to the
// others.
constexpr HeroValue kHeroValues[] = {
    {OBJECTTYPE_TENTACLE, 0, 15},
    {OBJECTTYPE_KING_OSTREL_BOSS, 1000, 1500},
    {OBJECTTYPE_MOLE_OSTREL_BOSS, 2000, 2500},
    {OBJECTTYPE_TREASURE_OSTREL_BOSS, 2000, 2500},
    {OBJECTTYPE_PLAGUE_OSTREL_BOSS, 1000, 2500},
    {OBJECTTYPE_PROPELLER_OSTREL_BOSS, 3000, 3500},
    {OBJECTTYPE_TINKER_OSTREL_BOSS, 3000, 3500},
    {OBJECTTYPE_POLAR_OSTREL_BOSS, 1000, 3500},
    {OBJECTTYPE_BOLT_BOSS, 2000, 3000},
};

// Indexed by the level's "VALUE" key, so the order matters: 2 gives 350.
constexpr int32_t kCheckpointValues[] = {210, 250, 350, 500, 750, 1000};
// Indexed by the "TYPE" key: 4 gives 50.
constexpr int32_t kTreasureValues[] = {1, 5, 10, 20, 50, 200};
constexpr uint32_t kNameCode_MoneyTimesTen = 112;
// Active codes stack by multiplying: 108 with 110 gives 8 times, and 112 on top makes it 80.
constexpr struct {
    uint32_t code;
    int32_t factor;
} kMoneyNameCodes[] = {{108, 2}, {109, 3}, {110, 4}, {111, 5}};

// The index comes from level data, so one outside the table, such as -1 or 6, gives 0 instead of
// reading past the end.
template <size_t N>
int32_t ByIndex(const int32_t (&values)[N], int32_t index) {
    return index >= 0 && index < int32_t(N) ? values[index] : 0;
}

// A missing point, a missing key and an unlisted kind all give 100. The match is exact, so
// "Dasher" is worth 100, not 120.
int32_t OstrelEnemyValue(const qzSpawnPoint* point) {
    const char* kind = point ? point->GetProperty("type") : nullptr;
    if (!kind) return 100;
    constexpr struct {
        const char* name;
        int32_t value;
    } kKinds[] = {{"dasher", 120}, {"leaper", 140}, {"tosser", 160}, {"master", 200}};
    for (const auto& row : kKinds) {
        if (strcmp(kind, row.name) == 0) return row.value;
    }
    return 100;
}

// The value before the multipliers.
int32_t BaseValue(int32_t type, const qzSpawnPoint* point, int32_t hero) {
    for (const FixedValue& row : kFixedValues) {
        if (row.type == type) return row.value;
    }
    for (const HeroValue& row : kHeroValues) {
        if (row.type == type) return hero == PLAYERTYPE_VOROZER ? row.reaper : row.others;
    }
    switch (type) {
    case OBJECTTYPE_ANGLER_FISH: return hero == PLAYERTYPE_VOROZER || hero == PLAYERTYPE_KING ? 200 : 0;
    case OBJECTTYPE_OSTREL_ENEMY: return OstrelEnemyValue(point);
    case OBJECTTYPE_BLACK_OSTREL_BOSS: {
        // Without a spawn point the type counts as 0 and gives 1000. For type 2 VOROZER gets more
        // than the others, the reverse of kHeroValues.
        const int32_t bossType = point ? point->GetPropertyInt("bossType") : 0;
        if (bossType == 1) return 1500;
        if (bossType == 2) return hero == PLAYERTYPE_VOROZER ? 3000 : 2500;
        return 1000;
    }
    // The level's number goes on as it stands; the clamp at the end of MoneyValueOfObject bounds
    // it.
    case OBJECTTYPE_CHEST: return point ? point->GetPropertyInt("MONEYDROP") : 0;
    // Here a missing key differs from 0: without "MONEYDROP" the clod gives 45, with it set to 0
    // nothing.
    case OBJECTTYPE_DIG_CLOD: return point && point->GetProperty("MONEYDROP") ? point->GetPropertyInt("MONEYDROP") : 45;
    case OBJECTTYPE_CHECKPOINT: return point ? ByIndex(kCheckpointValues, point->GetPropertyInt("VALUE")) : 0;
    case OBJECTTYPE_TREASURE_PICKUP: return point ? ByIndex(kTreasureValues, point->GetPropertyInt("TYPE")) : 0;
    case OBJECTTYPE_FISHING_POINT: {
        if (!point) return 0;
        switch (Fish::ParseCatchKind(point)) {
        case Fish::kCatch_Golden: return 350;
        case Fish::kCatch_Diamond: return MoneyValueOfObject(OBJECTTYPE_DIAMOND_LARGE, nullptr);
        case Fish::kCatch_SongScroll: return MoneyValueOfObject(OBJECTTYPE_SONG_SCROLL, nullptr);
        case Fish::kCatch_PlagueCoin: return MoneyValueOfObject(OBJECTTYPE_PLAGUE_COIN_PICKUP, nullptr);
        default: return 0;
        }
    }
    default: return 0;
    }
}
}  // namespace

int32_t MoneyValueOfObject(int32_t objectType, const qzSpawnPoint* spawnPoint) {
    // Tested before anything else, so neither "VALUE" nor a factor matters for such a checkpoint.
    if (objectType == OBJECTTYPE_CHECKPOINT && spawnPoint && spawnPoint->GetPropertyBool("UNBREAKABLE")) return 0;
    const int32_t hero = int32_t(SaveManager::Get()->GetActiveRecord().uPlayerType);
    // In 64 bits, held to the 32-bit range: a level's "MONEYDROP" may be any number, and the factors (at most
    // 12000 together) must not overflow it.
    int64_t value = BaseValue(objectType, spawnPoint, hero);
    // Factors multiply in turn: a SKELETON_ENEMY worth 30 gives 150 in the dream sequence, and 450
    // with code 109 active as well.
    if (qzWorldManager::s_currentState == GAMESTATE_DREAM_SEQUENCE) value *= 5;
    const SessionManager* session = SessionManager::Get();
    for (const auto& code : kMoneyNameCodes) {
        if (session->IsNameCodeActive(code.code)) value *= code.factor;
    }
    if (session->IsNameCodeActive(kNameCode_MoneyTimesTen)) value *= 10;
    // The clamp must come before the cast: a drop of 2000000000 in the dream sequence is
    // 10000000000 and comes back as 2147483647.
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
