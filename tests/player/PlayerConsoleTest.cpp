/*
 * Runs the player's console commands as typed lines and checks the printed answer together with
 * the save slot, player, environment or HUD they change. A player made with index 0 registers the
 * commands and takes them away when destroyed, so each test needs such a player alive while it
 * runs lines. The fixture starts the console before a test makes any player and resets the shared
 * save and session. Commands in one test act on the same record, so later expectations include
 * what earlier lines did.
 */
#include "player/PlayerConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "combat/HitInfo.h"
#include "tables/GameState.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "hud/HUD.h"
#include "hud/ItemInfoPopup.h"
#include "hud/InputIcon.h"
#include "player/Player.h"
#include "qzConsole.h"
#include "qzWorldManager.h"
#include "support/qzConsoleRun.h"

namespace player_console_test {

namespace {
// Records the hits it is dealt and what the player's own rules would answer, and takes none of them.
class TestPlayer : public Player {
public:
    // The index decides whether this player registers the commands: 0 does, 1 does not.
    TestPlayer(tqEnv* env, int32_t index) : Player("TestPlayer", env, nullptr, qzVec3(), kUnitScale, index) {}
    // The base answer is stored at the moment of the hit, while the command's forcing flag is
    // still set. Returning 0 then refuses the hit, so the player survives to be hit again by the
    // next line.
    uint32_t GetHitResponse(const HitInfo& hit) override {
        hits.push_back(hit.desc.damage);
        answers.push_back(Player::GetHitResponse(hit));
        return 0;
    }
    std::vector<float> hits;
    std::vector<uint32_t> answers;
};

struct PlayerConsoleTest : ::testing::Test {
    // The save and session managers outlive a single test, so they are reset here. The console
    // must be running before a test makes player 0, which registers its commands on construction.
    PlayerConsoleTest() {
        qzConsole::Init();
        SessionManager::Get()->Reset();
        SaveManager::Get()->GetActiveRecord() = SaveSlotRecord();
        qzWorldManager::s_currentState = GAMESTATE_SIMPLE_GYM;
        qzWorldManager::s_pendingState = qzWorldManager::kNoState;
    }
    // The test's own local players are gone by now, but env is a member and is destroyed only
    // after this body, when the console is already shut down.
    ~PlayerConsoleTest() override {
        qzWorldManager::s_currentState = 0;
        qzConsole::Shutdown();
    }
    // Runs each line and answers the console's last line after it.
    static std::vector<std::string> Run(std::initializer_list<const char*> lines) {
        std::vector<std::string> out;
        for (const char* line : lines) {
            // The result tells whether a command of that name is registered, not whether its
            // arguments were good: setscroll without a number still passes and prints its usage.
            EXPECT_TRUE(qzConsoleRun(line)) << line;
            out.push_back(qzConsoleLastLine());
        }
        return out;
    }
    // Bound before the constructor's body runs. The body assigns a fresh value into the record, so
    // the reference goes on seeing the current one.
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    tqEnv env{kGameStateMode_Stage};
};
}  // namespace

TEST_F(PlayerConsoleTest, OnlyPlayerZeroRegistersAndItsCommandsGoWithIt) {
    {
        TestPlayer second(&env, 1);
        EXPECT_FALSE(qzConsoleRun("setgold 5"));
        // On the heap, so that it can be deleted while the later player 0 is still alive.
        auto* first = new TestPlayer(&env, 0);
        EXPECT_TRUE(qzConsoleRun("setgold 5"));
        EXPECT_EQ(first->m_money, 5u);
        // A later player 0 takes the commands over; the earlier one's going leaves them in place.
        TestPlayer later(&env, 0);
        // The commands now belong to the later player, so this destructor must leave them
        // registered; the next line would fail if it removed them by name alone.
        delete first;
        ASSERT_TRUE(qzConsoleRun("setgold 9"));
        EXPECT_EQ(later.m_money, 9u);
    }
    EXPECT_FALSE(qzConsoleRun("setgold 5")) << "the later player took them with it";
    EXPECT_FALSE(qzConsoleRun("die"));
}

// The destructor must not rely on the present index to decide whether to unregister. At index 2
// that would leave commands pointing at a deleted player.
TEST_F(PlayerConsoleTest, APlayerRenumberedAfterRegisteringTakesItsCommandsWithIt) {
    auto* player = new TestPlayer(&env, 0);
    player->m_playerIndex = 2;  // renumbered after the commands were registered
    delete player;
    EXPECT_FALSE(qzConsoleRun("setgold 5")) << "no command is left on the freed player";
}

TEST_F(PlayerConsoleTest, SetScrollCyclesCollectedTurnedInAndBackAndRefusesBitsOutsideTheMask) {
    TestPlayer player(&env, 0);
    EXPECT_EQ(Run({"setscroll 3", "setscroll 3", "setscroll 3"}),
              (std::vector<std::string>{"Collected 3", "Turned in 3", "Unturned in 3"}));
    // The third step clears only the turned-in bit, and the scroll stays collected.
    EXPECT_EQ(slot.uSongScrollsCollected, 1ull << 3);
    EXPECT_EQ(slot.uSongScrollsTurnedIn, 0ull);
    // Bit 63 is the highest of the 64-bit mask, so 64 is the first index to be refused. The masks
    // use 1ull because shifting a plain int that far is undefined.
    Run({"setscroll 63"});
    EXPECT_EQ(slot.uSongScrollsCollected, (1ull << 3) | (1ull << 63));
    for (const char* refused : {"setscroll 64", "setscroll -1", "setscroll 1000", "setscroll x"}) {
        qzConsoleRun(refused);
        EXPECT_EQ(slot.uSongScrollsCollected, (1ull << 3) | (1ull << 63)) << refused;
        EXPECT_NE(qzConsoleLastLine().find("No scroll"), std::string::npos) << refused;
    }
    EXPECT_EQ(Run({"setscroll"}), (std::vector<std::string>{"Expected at least one parameter. SetScrolls: [set amount]"}));
}

// A count of n sets the n lowest bits, so 5 gives 0x1F. Both 200 and -4 end at 46, which means a
// negative count collects everything instead of nothing.
TEST_F(PlayerConsoleTest, SetScrollCountCapsAt46) {
    TestPlayer player(&env, 0);
    struct Case { const char* line; uint64_t mask; const char* message; };
    const Case cases[] = {
        {"setscrollcount 0", 0, "Reset all scrolls and set songs obtained up to 0"},
        {"setscrollcount 5", 0x1F, "Reset all scrolls and set songs obtained up to 5"},
        {"setscrollcount 200", (1ull << 46) - 1, "Reset all scrolls and set songs obtained up to 46"},
        {"setscrollcount -4", (1ull << 46) - 1, "Reset all scrolls and set songs obtained up to 46"},
    };
    for (const Case& c : cases) {
        // Any value other than 0 will do; it shows that each command also resets the played
        // scrolls.
        slot.uSongScrollsPlayed = 7;
        qzConsoleRun(c.line);
        EXPECT_EQ(slot.uSongScrollsCollected, c.mask) << c.line;
        EXPECT_EQ(slot.uSongScrollsPlayed, 0u) << c.line;
        EXPECT_EQ(qzConsoleLastLine(), c.message);
    }
}

TEST_F(PlayerConsoleTest, SetGoldCapsAtTheMaximumAndAddsWithASecondArgument) {
    TestPlayer player(&env, 0);
    // 123456 is cut to 99999, in the player and in the save slot alike.
    qzConsoleRun("setgold 123456");
    EXPECT_EQ(player.m_money, 99999u);
    EXPECT_EQ(slot.uPlayerMoney, 99999u);
    qzConsoleRun("setgold 100");
    // Read after the plain set, so that the difference holds only the 50 that are added.
    const uint32_t gold = slot.rStats[1];
    qzConsoleRun("setgold 50 add");
    EXPECT_EQ(player.m_money, 150u);
    // The gain goes through AddMoney: the save slot follows, the gold counts, the popup shows.
    EXPECT_EQ(slot.uPlayerMoney, 150u);
    EXPECT_EQ(slot.rStats[1], gold + 50u);
    EXPECT_GT(player.m_moneyPopupTimer, 0.0f);
    // A negative amount becomes 0 and does not wrap round to a huge unsigned value.
    qzConsoleRun("setgold -5");
    EXPECT_EQ(player.m_money, 0u);
    qzConsoleRun("setgold");
    EXPECT_EQ(qzConsoleLastLine(), "Expected at least one parameter. SetGold: [gold amount]");
}

// The rows run in order on one record, so each expects the chalice it did not name to keep its
// contents. Without a number the first chalice is filled, and 7 ends up in the second, the last
// there is.
TEST_F(PlayerConsoleTest, SetChaliceStoresTheContentsInTheChosenChalice) {
    TestPlayer player(&env, 0);
    struct Case { const char* line; uint32_t first, second; };
    const Case cases[] = {{"setchalice celerity 1", 0, 3}, {"setchalice magic", 1, 3}, {"setchalice invincible 7", 1, 2},
                          {"setchalice health 0", 1, 2},   {"setchalice gold 0", 1, 2}};
    for (const Case& c : cases) {
        qzConsoleRun(c.line);
        EXPECT_EQ(slot.rChaliceContents[0], c.first) << c.line;
        EXPECT_EQ(slot.rChaliceContents[1], c.second) << c.line;
    }
}

TEST_F(PlayerConsoleTest, ToggleAndCycleCommandsPrintTheirState) {
    TestPlayer player(&env, 0);
    // The answers are compared one by one with the lines, so a repeated command shows its next
    // state: three steps for allscrolls, on and off for the others. setgamecycles and gameplus
    // switch the same setting, which is why the second turns it back to 0.
    EXPECT_EQ(Run({"allscrolls", "allscrolls", "allscrolls", "instantkill", "instantkill", "progflag armory",
                   "progflag armory", "progflag manny", "progflag nope", "setgamecycles", "gameplus", "allarmors",
                   "allarmors", "allupgrades"}),
              (std::vector<std::string>{"All SongScrolls Collected", "All SongScrolls Turned In",
                                        "All SongScrolls Progress Cleared", "InstantKill Activated",
                                        "InstantKill Disabled", "Flag Toggled On", "Flag Toggled Off",
                                        "Stage progress set.", "Flag not found.", "GameCycles set to 1 (Game Plus)",
                                        "GameCycles set to 0 (Normal Game)", "All armors collected",
                                        "All armors cleared", "Upgrades Enabled"}));
    EXPECT_EQ(slot.uProgressFlags, 0x1FFu);
    // The upgrades must reach both the save slot and the living player, which keeps its own copy.
    EXPECT_EQ(slot.uPlayerUpgrades, 0xFFFFFFFFu);
    EXPECT_EQ(player.m_upgrades, 0xFFFFFFFFu);
}

TEST_F(PlayerConsoleTest, StageProgressFlagsAlsoBookTheStagesProgress) {
    TestPlayer player(&env, 0);
    qzWorldManager::s_currentState = 12;  // stage bit 0x2: index 1 of the per-stage tables
    // Deaths of the running stage, to be copied into the save when its progress is booked. Two
    // flags are set below, but the total has to be 3 and not 6.
    SessionManager::Get()->m_stageRecords[0].m_deaths = 3;
    for (const char* line : {"progflag manny", "progflag order"}) {
        EXPECT_TRUE(qzConsoleRun(line)) << line;
        EXPECT_EQ(qzConsoleLastLine(), "Stage progress set.");
    }
    EXPECT_EQ(slot.uProgressFlags, 0x1FFu);
    EXPECT_TRUE(env.m_bStageFinished);
    EXPECT_EQ(slot.rStageDeaths[1], 3u) << "booked once per stage";
}

// The hit counts add up from row to row. No argument means the owner, a number means that player,
// and all means both. With two players active 2 is already out of range, and it, -1 and x hit
// nobody.
TEST_F(PlayerConsoleTest, DieHitsTheOwnerAllOrOneActivePlayerWithinTheCount) {
    TestPlayer first(&env, 0), second(&env, 1);
    env.m_pPlayer[0] = &first;
    env.m_pPlayer[1] = &second;
    first.m_active = second.m_active = 1;
    // Both refuse every hit: the command forces its hit through all the same.
    first.m_hitsDisabled = second.m_hitsDisabled = 1;
    env.SetPlayerActive(&first, true);
    env.SetPlayerActive(&second, true);
    // The command checks its number against this count, so the table makes sense only if it is 2.
    ASSERT_EQ(env.m_activePlayerCount, 2);
    struct Case { const char* line; size_t first, second; };
    const Case cases[] = {{"die", 1, 0}, {"die 1", 1, 1}, {"die 2", 1, 1}, {"die 3", 1, 1}, {"die -1", 1, 1},
                          {"die x", 1, 1}, {"die all", 2, 2}, {"die 0", 3, 2}};
    for (const Case& c : cases) {
        qzConsoleRun(c.line);
        EXPECT_EQ(first.hits.size(), c.first) << c.line;
        EXPECT_EQ(second.hits.size(), c.second) << c.line;
    }
    EXPECT_EQ(first.hits[0], PlayerConsole::kKillDamage);
    for (const TestPlayer* p : {&first, &second}) {
        // Hits are disabled on both players, so an answer of 1 can come only from the forcing flag
        // the command sets for the time of its hit.
        EXPECT_EQ(p->answers, std::vector<uint32_t>(p->hits.size(), 1u)) << "every hit of the command is taken";
        EXPECT_EQ(p->m_forceHits, 0) << "the flag is back as it was";
    }
    // The players are locals and die before the fixture's environment, so it must not keep
    // pointers to them.
    env.SetPlayerActive(&first, false);
    env.SetPlayerActive(&second, false);
    env.m_pPlayer[0] = env.m_pPlayer[1] = nullptr;
}

// The table's last row is 203, so 204 is the first index refused. The longest number does not fit
// in 32 bits and must not wrap to a valid row.
TEST_F(PlayerConsoleTest, ItemInfoOpensOnTheFirstHudOnlyForARowOfTheItemTable) {
    TestPlayer player(&env, 0);
    HUD* hud = new HUD(nullptr, kHudModeTolvin, true, 0);
    env.m_pHud[0] = hud;  // the environment deletes it
    for (const char* refused : {"iteminfo 204", "iteminfo -1", "iteminfo 99999999999", "iteminfo x"}) {
        qzConsoleRun(refused);
        EXPECT_EQ(hud->m_pItemInfo, nullptr) << refused;
        // rfind with position 0 matches only at the start of the line, so this tests the prefix
        // and leaves the rest of the message open.
        EXPECT_EQ(qzConsoleLastLine().rfind("Item index out of range", 0), 0u) << refused;
    }
    qzConsoleRun("iteminfo");
    EXPECT_EQ(qzConsoleLastLine(), "Expected at least one parameter. itemInfo index");
    qzConsoleRun("iteminfo 203");
    // Stops the test here if no popup opened, as the next lines read through the pointer.
    ASSERT_NE(hud->m_pItemInfo, nullptr);
    EXPECT_EQ(hud->m_pItemInfo->m_itemType, 203);
    EXPECT_FLOAT_EQ(hud->m_pItemInfo->m_delay, 0.01f) << "fast";
    // One popup at a time.
    qzConsoleRun("iteminfo 5");
    EXPECT_EQ(hud->m_pItemInfo->m_itemType, 203);
}

TEST_F(PlayerConsoleTest, ControllerTypeSetsTheIconFamilyOnlyWithANumber) {
    TestPlayer player(&env, 0);
    // The override is a static that outlives the test, so its start value is checked first. The
    // last command, with 16 outside the known families, puts it back to automatic.
    ASSERT_EQ(InputIcon::s_familyOverride, InputIcon::kAutomaticFamily);
    qzConsoleRun("controllertype");
    EXPECT_EQ(InputIcon::s_familyOverride, InputIcon::kAutomaticFamily);
    qzConsoleRun("controllertype 3");
    EXPECT_EQ(InputIcon::s_familyOverride, 3);
    qzConsoleRun("controllertype 16");
    EXPECT_EQ(InputIcon::s_familyOverride, InputIcon::kAutomaticFamily);
}

}  // namespace player_console_test
