/*
 * Gives the debug console a set of text commands that act on one player, on the active save record
 * or on the running stage. Register walks a fixed table and ties each name to a handler with the
 * player as its context; Remove walks the same table to untie them. A handler checks its argument
 * count, reads numbers through the shared helpers, then writes straight into the live object or
 * the record. Where a value lives in both places, such as armour or upgrades, the handler updates
 * both. The killing commands build a hit and send it through the normal combat entry,
 * CombatCore::ReceiveHit.
 */
#include "player/PlayerConsole.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "combat/CombatManager.h"
#include "combat/CombatShape.h"
#include "combat/HitInfo.h"
#include "stage/ConsoleCommand.h"
#include "save/NameCode.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "stage/tqWorld.h"
#include "hud/HUD.h"
#include "hud/InputIcon.h"
#include "hud/ItemDefines.h"
#include "player/Player.h"
#include "qzConsole.h"
#include "qzGameCamera.h"
#include "qzHashString.h"
#include "qzSoundManager.h"

namespace PlayerConsole {
namespace {
// MoveTo advances the player by this one step, a sixtieth of a second.
constexpr float kSetPosStep = 1.0f / 60.0f;
constexpr uint32_t kCameoBit = 0x1000;
constexpr uint32_t kCameoKeyItems = 0x3;
constexpr uint32_t kMaxArmourIndex = 6;
constexpr uint32_t kMaxRecipeLevel = 6;
constexpr uint32_t kRecipeLevelMax = 4;
// Bits 1 and 2: a shape whose team mask has either one is a target. A mask of 4 matches, a mask of
// 1 does not.
constexpr uint32_t kKillAllTeams = 0x6;
constexpr uint32_t kMaxHeroArmour = 8;

// The cast is unchecked, so the context given at registration must be a Player pointer, as
// Register passes.
Player* Owner(void* context) { return static_cast<Player*>(context); }
// Returns a reference, so handlers change the active record in place.
SaveSlotRecord& Slot() { return SaveManager::Get()->GetActiveRecord(); }

// Reads like atoi, but saturates instead of overflowing.
int32_t ReadInt(const char* text) {
    // strtoll already stops at the long long limits, and the clamp then narrows to 32 bits:
    // 3000000000 gives 2147483647. Text without a leading number gives 0, so callers can't tell it
    // from a typed zero.
    const long long value = strtoll(text, nullptr, 10);
    return value < INT32_MIN ? INT32_MIN : value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// A whole decimal number in [0, limit); false for anything else.
bool ReadIndex(const char* text, uint32_t limit, uint32_t& out) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long value = strtoll(text, &end, 10);
    // Refuses text with no digits, trailing characters such as 12x, overflow, negatives and the
    // limit itself. With limit 4, 3 passes and 4 fails. On failure out keeps its old value.
    if (end == text || *end != 0 || errno == ERANGE || value < 0 || value >= static_cast<long long>(limit)) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// True means arguments are missing and the caller must return. The command name takes argv[0], so
// count is the number of parameters needed: setpos with one number has argc 2, which is not above
// 2, and prints the usage.
bool Usage(const qzConsoleArgs& args, int32_t count, const char* usage) {
    if (args.argc > count) return false;
    qzConsole::Printf("%s", usage);
    return true;
}

// Position first, then the state request, then one Update, so the player is processed at the new
// place at once instead of waiting for the next regular update.
void MoveTo(Player* player, float x, float y) {
    player->SetPosition(qzVec3(x, y, 0.0f));
    player->RequestState(Player::kStateRoomTransit);
    player->Update(kSetPosStep);
}

// With two numbers this sets the position alone, without the state change MoveTo makes; a player
// with no body keeps its z. Without them it prints the position, and the word test does nothing.
void CmdPlayer(void* context, const qzConsoleArgs& args) {
    Player* player = Owner(context);
    if (args.argc >= 3) {
        const qzVec3 here = player->GetPosition();
        player->SetPosition(qzVec3(static_cast<float>(atof(args.argv[1])), static_cast<float>(atof(args.argv[2])),
                                   player->GetBody() ? 0.0f : here.z));
        return;
    }
    if (args.argc == 2 && strcmp(args.argv[1], "test") == 0) return;
    const qzVec3 p = player->GetPosition();
    qzConsole::Printf("Pos %f %f %f\n", static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
}

// Delivers kKillDamage with the other hit fields left at their defaults. On a player, the checks
// in GetHitResponse and AdjustDamage can still matter, which is why Kill raises m_forceHits around
// this call.
void Hit(CombatCore* core) {
    HitInfo hit;
    hit.desc.damage = kKillDamage;
    core->ReceiveHit(0, hit);
}

void CmdKillAll(void* context, const qzConsoleArgs&) {
    tqEnv* env = Owner(context)->GetGameEnv();
    if (!env || !env->m_pCombatManager) return;
    // Gathered first: a hit may change the lists.
    std::vector<CombatCore*> cores;
    auto gather = [&cores](CombatShape* shape) {
        // Adds the owner once for each matching shape, so an owner with two such shapes gets two
        // hits.
        if (shape->m_teamMask & kKillAllTeams) cores.push_back(shape->m_pOwner);
    };
    env->m_pCombatManager->m_firstDefenseList.ForEach(gather);
    env->m_pCombatManager->m_secondDefenseList.ForEach(gather);
    for (CombatCore* core : cores) Hit(core);
}

void CmdAllRelics(void*, const qzConsoleArgs&) {
    SaveSlotRecord& slot = Slot();
    slot.uSubWeaponCollected = 0xFFFFFFFFu;
    for (uint32_t& word : slot.rPlayerEquipmentCollected) word = 0xFFFFFFFFu;
}

void CmdAllRecipes(void*, const qzConsoleArgs&) {
    qzConsole::Printf("Recipe level max.");
    Slot().uAlchemyRecipeLevel = kRecipeLevelMax;
}

void CmdAllArmors(void*, const qzConsoleArgs&) {
    uint32_t& armours = Slot().uArmorCollected;
    // Clears only when all 32 bits are set; a partly filled collection is completed first and
    // cleared by the next call.
    const bool all = armours == 0xFFFFFFFFu;
    armours = all ? 0 : 0xFFFFFFFFu;
    qzConsole::Printf(all ? "All armors cleared" : "All armors collected");
}

void CmdAllUpgrades(void* context, const qzConsoleArgs&) {
    Player* player = Owner(context);
    const bool all = player->m_upgrades == 0xFFFFFFFFu;
    player->m_upgrades = all ? 0 : 0xFFFFFFFFu;
    // The live player and the save record must hold the same upgrades, so both change in the same
    // call.
    Slot().uPlayerUpgrades = player->m_upgrades;
    qzConsole::Printf(all ? "Upgrades Cleared" : "Upgrades Enabled");
}

void CmdAllScrolls(void*, const qzConsoleArgs&) {
    SaveSlotRecord& slot = Slot();
    // Repeated calls step through a cycle: collect all, turn in all, clear both. A partial set
    // counts as unfinished and is filled before the next step.
    if (slot.uSongScrollsCollected != kAllScrolls) {
        slot.uSongScrollsCollected = kAllScrolls;
        qzConsole::Printf("All SongScrolls Collected");
    } else if (slot.uSongScrollsTurnedIn != kAllScrolls) {
        slot.uSongScrollsTurnedIn = kAllScrolls;
        qzConsole::Printf("All SongScrolls Turned In");
    } else {
        slot.uSongScrollsCollected = slot.uSongScrollsTurnedIn = 0;
        qzConsole::Printf("All SongScrolls Progress Cleared");
    }
}

void CmdSetScrollCount(void*, const qzConsoleArgs& args) {
    if (Usage(args, 1, "Expected at loeast one parameter. SetScrolls [number]")) return;
    const int32_t asked = ReadInt(args.argv[1]);
    // A negative or too large request means the maximum, not an error.
    const uint32_t n = asked < 0 || asked > static_cast<int32_t>(kMaxScrollCount) ? kMaxScrollCount
                                                                                  : static_cast<uint32_t>(asked);
    SaveSlotRecord& slot = Slot();
    // Sets the lowest n bits: 3 gives binary 111, and 0 gives an empty set. The turned-in bits
    // stay as they were.
    slot.uSongScrollsCollected = (1ull << n) - 1;  // n is at most 46: the shift stays inside the word
    slot.uSongScrollsPlayed = 0;
    qzConsole::Printf("Reset all scrolls and set songs obtained up to %i", static_cast<int32_t>(n));
}

void CmdAllTickets(void*, const qzConsoleArgs&) {
    SaveSlotRecord& slot = Slot();
    // Clears both words only when the collected one equals kAllTickets exactly; otherwise the
    // missing bits are added.
    if (slot.uMealTicketCollected == kAllTickets) {
        slot.uMealTicketCollected = slot.uMealTicketTurnedIn = 0;
        qzConsole::Printf("All Meal Ticket Progress Cleared");
    } else {
        slot.uMealTicketCollected |= kAllTickets;
        qzConsole::Printf("All Meal Tickets Collected");
    }
}

void CmdSetChalice(void*, const qzConsoleArgs& args) {
    if (Usage(args, 1, "Expected at least one parameter. SetChalice: [contents name] (optional)[chalice number]")) {
        return;
    }
    // Keeps the index at 0 or 1: no number or 0 picks the first chalice, and another number such
    // as 5 picks the second.
    const uint32_t chalice = args.argc >= 3 && ReadInt(args.argv[2]) == 0 ? 0 : args.argc >= 3 ? 1 : 0;
    const char* name = args.argv[1];
    uint32_t contents = 0;
    // Health and magic store the same value. An unknown name returns before the write, so the
    // chalice keeps its contents.
    if (strcmp(name, "health") == 0 || strcmp(name, "magic") == 0) contents = 1;
    else if (strcmp(name, "invincible") == 0) contents = 2;
    else if (strcmp(name, "celerity") == 0) contents = 3;
    else return;
    Slot().rChaliceContents[chalice] = contents;
}

void CmdSetGold(void* context, const qzConsoleArgs& args) {
    if (Usage(args, 1, "Expected at least one parameter. SetGold: [gold amount]")) return;
    Player* player = Owner(context);
    const int32_t asked = ReadInt(args.argv[1]);
    const uint32_t amount = asked < 0 ? 0 : static_cast<uint32_t>(asked);
    // Just the presence of a second parameter switches from setting the amount to adding it
    // through AddMoney.
    if (args.argc >= 3) {
        player->AddMoney(amount, true, false, false, false);
        return;
    }
    // Capped by the player's limit: asking for 900 with m_maxMoney at 500 stores 500. In battle
    // the save record is left alone, so that money stays with the live player.
    player->m_money = amount < player->m_maxMoney ? amount : player->m_maxMoney;
    if (!player->IsModeBattle()) Slot().uPlayerMoney = player->m_money;
}

void CmdSetCoin(void*, const qzConsoleArgs& args) {
    if (Usage(args, 1, "Expected at least one parameter. SetCoin: [set amount]")) return;
    Slot().uCoinCollectables = static_cast<uint32_t>(ReadInt(args.argv[1]));
}

void CmdSetCoinPiece(void*, const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    Slot().uCoinPieceCollectables = static_cast<uint32_t>(ReadInt(args.argv[1]));
}

void CmdAllCoins(void*, const qzConsoleArgs&) {
    SaveSlotRecord& slot = Slot();
    if (slot.uPlayerType == 2) slot.uCoinCollectables = 100;
    else if (slot.uPlayerType == 1) slot.uCoinCollectables = 420;
    if (slot.uPlayerType == 1 || slot.uPlayerType == 2) {
        // Sets the low twenty bits of each stage word. Player types other than 1 and 2 keep their
        // record unchanged.
        for (uint32_t& word : slot.rStageCollectables) word = 0xFFFFF;
    }
    qzConsole::Printf("All coins collected");
}

// Registered under two names, setgamecycles and gameplus. A number is stored as the count; without
// one the command switches between 0 and 1, and a higher count such as 3 goes to 0.
void CmdSetGameCycles(void*, const qzConsoleArgs& args) {
    uint32_t& cycles = Slot().uGameCompleteCount;
    if (args.argc >= 2) {
        cycles = static_cast<uint32_t>(ReadInt(args.argv[1]));
    } else if (cycles != 0) {
        cycles = 0;
        qzConsole::Printf("GameCycles set to 0 (Normal Game)");
    } else {
        cycles = 1;
        qzConsole::Printf("GameCycles set to 1 (Game Plus)");
    }
}

void CmdSetScroll(void*, const qzConsoleArgs& args) {
    if (Usage(args, 1, "Expected at least one parameter. SetScrolls: [set amount]")) return;
    uint32_t n = 0;
    // The range check must come before the shift below, since shifting by the width of the word or
    // more is undefined.
    if (!ReadIndex(args.argv[1], kScrollBits, n)) {
        qzConsole::Printf("No scroll %s: scrolls are 0 to %u", args.argv[1], kScrollBits - 1);
        return;
    }
    SaveSlotRecord& slot = Slot();
    const uint64_t bit = 1ull << n;
    const int32_t shown = static_cast<int32_t>(n);
    // The first call collects the scroll and the second turns it in. Later calls switch the
    // turned-in bit off and on, while the collected bit stays set.
    if (!(slot.uSongScrollsCollected & bit)) {
        slot.uSongScrollsCollected |= bit;
        qzConsole::Printf("Collected %i", shown);
    } else if (!(slot.uSongScrollsTurnedIn & bit)) {
        slot.uSongScrollsTurnedIn |= bit;
        qzConsole::Printf("Turned in %i", shown);
    } else {
        slot.uSongScrollsTurnedIn &= ~bit;
        qzConsole::Printf("Unturned in %i", shown);
    }
}

void CmdCameoClear(void*, const qzConsoleArgs&) {
    SaveSlotRecord& slot = Slot();
    if (slot.uMapEncounterFlags & kCameoBit) {
        slot.uMapEncounterFlags &= ~kCameoBit;
        // The reset empties the whole key item word, not just the two bits that completing the
        // cameo adds.
        slot.uKeyItemFlags = 0;
        qzConsole::Printf("Cameo Status: Reset");
    } else {
        slot.uMapEncounterFlags |= kCameoBit;
        slot.uKeyItemFlags |= kCameoKeyItems;
        qzConsole::Printf("Cameo Status: Complete");
    }
}

void CmdProgFlag(void* context, const qzConsoleArgs& args) {
    if (Usage(args, 1, "Specify flag to set. For example: setprogflag armory")) return;
    struct Toggle { const char* name; uint32_t bit; };
    static constexpr Toggle kToggles[] = {{"armory", 0x20000000}, {"mona", 0x80000},     {"recruit", 0x400000},
                                          {"dumbril", 0x200},     {"dumbrilP", 0x10000000}, {"kestrin", 0x2000}};
    SaveSlotRecord& slot = Slot();
    const char* flag = args.argv[1];
    // This flag can only be set here: it lives in the encounter word, outside the toggle table,
    // and repeating the command changes nothing.
    if (strcmp(flag, "bqmap") == 0) {
        slot.uMapEncounterFlags |= 0x80;
        qzConsole::Printf("Black Ostrel map cleared.");
        return;
    }
    for (const Toggle& toggle : kToggles) {
        if (strcmp(flag, toggle.name) != 0) continue;
        // XOR flips the bit, so the message has to test the word afterwards to report the new
        // state. Names are compared with case, which keeps dumbril and dumbrilP apart.
        slot.uDialogueFlags ^= toggle.bit;
        qzConsole::Printf((slot.uDialogueFlags & toggle.bit) ? "Flag Toggled On" : "Flag Toggled Off");
        return;
    }
    if (strcmp(flag, "manny") == 0 || strcmp(flag, "order") == 0) {
        // Sets the low nine progress bits, then finishes the stage if there is an environment. The
        // bits are written even when there is none.
        slot.uProgressFlags |= 0x1FF;
        if (tqEnv* env = Owner(context)->GetGameEnv()) env->FinishStage(1);
        qzConsole::Printf("Stage progress set.");
        return;
    }
    qzConsole::Printf("Flag not found.");
}

void CmdSetRecipeLevel(void*, const qzConsoleArgs& args) {
    if (args.argc < 2) {
        qzConsole::Printf("Expected at least one parameter. SetRecipeLevel: [recipeLevel 0-%i]",
                          static_cast<int32_t>(kMaxRecipeLevel));
        return;
    }
    Slot().uAlchemyRecipeLevel = static_cast<uint32_t>(ReadInt(args.argv[1]));
    qzConsole::Printf("Recipe Level: %i", ReadInt(args.argv[1]));
}

void CmdSetPotion(void*, const qzConsoleArgs& args) {
    if (Usage(args, 1, "Expected at least one parameter. SetPotion")) return;
    Slot().uPlayerPotion = static_cast<uint32_t>(ReadInt(args.argv[1]));
    qzConsole::Printf("Potion Count: %i", ReadInt(args.argv[1]));
}

void CmdNewGameCycle(void*, const qzConsoleArgs&) { SaveData::StartNextCycle(Slot()); }

void CmdSetPos(void* context, const qzConsoleArgs& args) {
    if (Usage(args, 2, "Expected at least two parameters. setpos x y")) return;
    MoveTo(Owner(context), static_cast<float>(atof(args.argv[1])), static_cast<float>(atof(args.argv[2])));
}

void CmdSetRoom(void* context, const qzConsoleArgs& args) {
    if (Usage(args, 1, "Expected at least one parameter. setroom roomIndex")) return;
    tqWorld* world = tqWorld::GetIfExists();
    uint32_t index = 0;
    qzBox room;
    // Starts as an impossible box, so no world, no camera and an unreadable number all end in the
    // same refusal as an unknown room.
    room.Set(qzVec3(), -1.0f, -1.0f, -1.0f);
    // The camera answers an index past its rooms with a negative box.
    if (world && world->m_pCamera && ReadIndex(args.argv[1], UINT32_MAX, index)) room = world->m_pCamera->GetRoom(index);
    if (room.m_halfExtents.x < 0.0f || room.m_halfExtents.y < 0.0f || room.m_halfExtents.z < 0.0f) {
        qzConsole::Printf("Room Index not found.");
        return;
    }
    MoveTo(Owner(context), room.m_centre.x, room.m_centre.y);
}

void CmdSetArmor(void* context, const qzConsoleArgs& args) {
    if (args.argc < 2) {
        qzConsole::Printf("Expected at least one parameter. SetArmor: [armorIndex 0-%i]",
                          static_cast<int32_t>(kMaxArmourIndex));
        return;
    }
    Player* player = Owner(context);
    SaveSlotRecord& slot = Slot();
    player->m_armour = static_cast<uint8_t>(ReadInt(args.argv[1]));
    // Only player type 0 is limited here: index 8 is kept, 9 falls back to 0.
    if (slot.uPlayerType == 0 && player->m_armour > kMaxHeroArmour) player->m_armour = 0;
    qzConsole::Printf("Setting Armor: %i", static_cast<int32_t>(player->m_armour));
    slot.uPlayerArmor = player->m_armour;
    // Runs last, once m_armour has its final value after the fallback above.
    player->ApplyArmour();
}

void CmdInstantKill(void* context, const qzConsoleArgs&) {
    Player* player = Owner(context);
    // A flag on the live player alone; the save record is not touched.
    player->m_instantKill = player->m_instantKill ? 0 : 1;
    qzConsole::Printf(player->m_instantKill ? "InstantKill Activated" : "InstantKill Disabled");
}

// Forwards to the public Die below, so the console and other callers share one set of rules.
void CmdDie(void* context, const qzConsoleArgs& args) { Die(Owner(context), args); }

void CmdSafePos(void*, const qzConsoleArgs&) {}

void CmdItemInfo(void* context, const qzConsoleArgs& args) {
    if (Usage(args, 1, "Expected at least one parameter. itemInfo index")) return;
    uint32_t item = 0;
    // The index picks a row of the item table: anything else is refused.
    if (!ReadIndex(args.argv[1], ItemDefines::kItemTypeCount, item)) {
        qzConsole::Printf("Item index out of range: %s", args.argv[1]);
        return;
    }
    tqEnv* env = Owner(context)->GetGameEnv();
    if (env && env->m_pHud[0]) env->m_pHud[0]->ShowItemInfo(static_cast<int32_t>(item), true, 0, 1.0f);
}

void CmdControllerType(void*, const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    InputIcon::s_familyOverride = ReadInt(args.argv[1]);
}

void CmdPlaySound(void* context, const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    const int32_t index = qzSoundManager::Get().FindEventIndex(args.argv[1]);
    // A negative index means no sound event has that name, and nothing plays.
    if (index >= 0) Owner(context)->PlaySound(index);
}

void CmdCheat(void*, const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    SessionManager* session = SessionManager::Get();
    session->m_nameCodesActive = 1;
    // Wiped before the lookup, so at most one code is on after the command, and an unknown name
    // leaves them all off.
    memset(session->m_nameCodes, 0, sizeof(session->m_nameCodes));
    const int32_t code = NameCode::FindByHash(qzHashString(args.argv[1]));
    if (code >= 0) session->ActivateNameCode(code);
}

void CmdAddMagic(void*, const qzConsoleArgs&) { ++Slot().uPlayerMagicUpgrade; }
void CmdAddMeals(void*, const qzConsoleArgs&) { ++Slot().uMealsToServe; }

void CmdCompletion(void*, const qzConsoleArgs&) {
    // The completion is scaled from a fraction and the cast drops the decimals, so 0.509 prints as
    // 50.
    qzConsole::Printf("Item Total Percent: %u", static_cast<uint32_t>(Slot().GetCompletion() * 100.0f));
}

// One console command: the name to type and the function that gets the registered player as
// context.
struct Row {
    const char* name;
    ConsoleCommand::Handler handler;
};
// Registration order is the listing order of the console.
constexpr Row kCommands[] = {
    {"player", CmdPlayer},           {"killall", CmdKillAll},           {"allrelics", CmdAllRelics},       {"allrecipes", CmdAllRecipes},
    {"allarmors", CmdAllArmors},     {"allupgrades", CmdAllUpgrades},   {"allscrolls", CmdAllScrolls},
    {"setscrollcount", CmdSetScrollCount}, {"alltickets", CmdAllTickets}, {"setchalice", CmdSetChalice},
    {"setgold", CmdSetGold},         {"setcoin", CmdSetCoin},           {"setcoinpiece", CmdSetCoinPiece},
    {"allcoins", CmdAllCoins},       {"setarmor", CmdSetArmor},       {"setgamecycles", CmdSetGameCycles}, {"setscroll", CmdSetScroll},
    {"cameoclear", CmdCameoClear},   {"progflag", CmdProgFlag},         {"setrecipelevel", CmdSetRecipeLevel},
    {"setpotion", CmdSetPotion},     {"gameplus", CmdSetGameCycles},    {"newgamecycle", CmdNewGameCycle},
    {"setpos", CmdSetPos},           {"setroom", CmdSetRoom},           {"instantkill", CmdInstantKill},
    {"iteminfo", CmdItemInfo},       {"die", CmdDie},
    {"safepos", CmdSafePos},         {"playsound", CmdPlaySound},       {"cheat", CmdCheat},
    {"addmagic", CmdAddMagic},       {"addmeals", CmdAddMeals},         {"controllertype", CmdControllerType},
    {"compP", CmdCompletion},
};

// The hit is forced through, so a player that refuses hits (input off, hits disabled) dies too.
void Kill(Player* player) {
    // Saved and put back instead of cleared, so a player whose hits were already forced stays that
    // way.
    const uint8_t forced = player->m_forceHits;
    player->m_forceHits = 1;
    // With the flag up, GetHitResponse answers 1 early outside states 17, 18 and 21, and
    // AdjustDamage ignores name code 72. A pending m_ignoreNextHit still refuses the hit.
    Hit(&player->m_combat);
    player->m_forceHits = forced;
}
}  // namespace

// Stores the raw player pointer as context for each command, so Remove must run before the player
// is destroyed; a command typed after that would use a dead object.
void Register(Player* player) {
    for (const Row& row : kCommands) ConsoleCommand::Register(row.name, player, row.handler);
}

// Takes the same names as Register, passing the player so that only commands owned by that player
// are meant to go.
void Remove(const Player* player) {
    for (const Row& row : kCommands) ConsoleCommand::RemoveOwned(row.name, player);
}

// With no parameter it kills the owner, with all each active player, and with a number one entry
// of the active list. Anything else is ignored without a message.
void Die(Player* owner, const qzConsoleArgs& args) {
    if (args.argc < 2) {
        Kill(owner);
        return;
    }
    tqEnv* env = owner->GetGameEnv();
    if (!env) return;
    if (strcmp(args.argv[1], "all") == 0) {
        for (Player* player : env->m_pPlayer) {
            if (player && player->IsActive()) Kill(player);
        }
        return;
    }
    uint32_t index = 0;
    if (!ReadIndex(args.argv[1], tqEnv::kMaxPlayers, index)) return;
    // ReadIndex keeps the index inside the array, and this check keeps it among the players in
    // use. With two active, die 1 kills the second and die 2 does nothing.
    if (static_cast<int32_t>(index) < env->m_activePlayerCount && env->m_pActivePlayer[index]) {
        Kill(env->m_pActivePlayer[index]);
    }
}
}  // namespace PlayerConsole
