/*
 * Calls the game's console command handlers directly with hand-built argument lists and checks the
 * global state they change: the options block, the battle session and the console's last line. The
 * remaining tests cover command registration, the lookup of title keys by state, and the tables
 * handed to the text formatter. All of this state is shared by the whole process, so tests set
 * their own starting values, and some put the old ones back. Tests that read console lines or
 * commands sit between qzConsole::Init and Shutdown.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "battle/BattleManager.h"
#include "frontend/ConfirmButtons.h"
#include "game/Game.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "qzConsole.h"
#include "qzTextTag.h"

namespace {
// The command's own name is argv[0] and is counted, so a command with one argument has argc 2.
// Without b, argc stays 1, which is how a missing argument is tested.
qzConsoleArgs Args(const char* a, const char* b = nullptr) {
    qzConsoleArgs args;
    strcpy(args.argv[0], a);
    args.argc = 1;
    if (b) {
        strcpy(args.argv[1], b);
        args.argc = 2;
    }
    return args;
}

// An unknown word and a missing one both leave the mask at 0. "vorozer" sets bit 2, value 4, and
// "all" sets the four low bits, 15. "tolvin" after that must leave 15, which shows that bits are
// added and not assigned.
TEST(GameConsoleTest, UnlockSetsCampaignBitsByExactWord) {
    SaveGlobalBlock& options = SaveData::GetGlobalBlock();
    options.uCampaignsCleared = 0;
    Game::CmdUnlock(Args("unlock", "Plague"));
    Game::CmdUnlock(Args("unlock"));
    EXPECT_EQ(options.uCampaignsCleared, 0u);
    Game::CmdUnlock(Args("unlock", "vorozer"));
    EXPECT_EQ(options.uCampaignsCleared, 4u);
    Game::CmdUnlock(Args("unlock", "all"));
    Game::CmdUnlock(Args("unlock", "tolvin"));
    EXPECT_EQ(options.uCampaignsCleared, 15u);
}

TEST(GameConsoleTest, BattleSetupFillsAFreshSessionWithTheEntriesOfItsArguments) {
    qzConsole::Init();
    BattleSession& session = BattleManager::s_session;
    // A leftover rule value: it must be 0 after the command, which shows that the session was
    // reset before the entries were filled in.
    session.nGemGoal = 9;
    qzConsoleArgs args = Args("battlesetup", "3");
    // Appends after "3", so the words land in argv[2] to argv[4] and argc ends at 5. Argument n
    // fills player n - 1. Valid entries run from 0 to 63, so 64 is the first one refused.
    for (const char* word : {"19", "x", "64"}) std::strcpy(args.argv[args.argc++], word);
    Game::CmdBattleSetup(args);
    EXPECT_EQ(session.nPlayerCharacter[0], 3);
    EXPECT_EQ(session.nPlayerCharacter[1], 19);
    EXPECT_EQ(session.nPlayerCharacter[2], -1) << "not a number: refused";
    EXPECT_EQ(session.nPlayerCharacter[3], -1) << "past the 64 entries: refused";
    EXPECT_EQ(session.nGemGoal, 0) << "the rules start afresh";
    // Leaves no characters behind in the shared session.
    BattleManager::ResetSession();
    qzConsole::Shutdown();
}

TEST(GameConsoleTest, ConfirmBackSwapTogglesAndTheNamesFollowIt) {
    qzConsole::Init();
    SaveGlobalBlock& options = SaveData::GetGlobalBlock();
    options.uInputConfirmCancelSwap = 0;
    EXPECT_STREQ(ConfirmButtons::GetConfirmButtonName(), "buttonA");
    // With the swap off, a name comes back as it was given.
    EXPECT_STREQ(ConfirmButtons::SwapButtonName("buttonA"), "buttonA");
    Game::CmdMenuConfirmBack(Args("menuConfirmBack"));
    EXPECT_EQ(options.uInputConfirmCancelSwap, 1u);
    EXPECT_STREQ(qzConsole::GetLine(qzConsole::GetLineCount() - 1), "ConfirmBack Swapped");
    EXPECT_STREQ(ConfirmButtons::GetConfirmButtonName(), "buttonB");
    EXPECT_STREQ(ConfirmButtons::GetBackButtonName(), "buttonA");
    EXPECT_STREQ(ConfirmButtons::GetConfirmMenuAction(), "cancelMenu");
    EXPECT_STREQ(ConfirmButtons::SwapButtonName("buttonA"), "buttonB");
    EXPECT_STREQ(ConfirmButtons::SwapButtonName("cancelMenu"), "selectMenu");
    // A button outside the confirm and back pair gives null while the swap is on, not its own
    // name.
    EXPECT_EQ(ConfirmButtons::SwapButtonName("start"), nullptr);
    Game::CmdMenuConfirmBack(Args("menuConfirmBack"));
    EXPECT_EQ(options.uInputConfirmCancelSwap, 0u);
    EXPECT_STREQ(qzConsole::GetLine(qzConsole::GetLineCount() - 1), "ConfirmBack Default");
    qzConsole::Shutdown();
}

TEST(GameConsoleTest, RegistrationAddsTheGameCommandsAfterTheEngines) {
    qzConsole::Init();
    Game::RegisterConsoleCommands();
    std::string last;
    int count = 0;
    // Walks the linked list to its end, so last holds the tail's name. A game command at the tail
    // shows that the game's six were appended behind the others.
    for (const qzConsoleCommand* c = qzConsole::GetCommands(); c; c = c->m_next, ++count) last = c->m_name;
    EXPECT_EQ(count, 29 + 6);
    EXPECT_EQ(last, "swaptext");
    qzConsole::Shutdown();
}

TEST(GameConsoleTest, StateTitleKeys) {
    EXPECT_STREQ(Game::GetStateTitleKey(46, 0), "map_encounter_blackostrel");
    // The dream sequence takes its title from the previous state, here 24.
    EXPECT_STREQ(Game::GetStateTitleKey(GAMESTATE_DREAM_SEQUENCE, 24), "spq_map_tower_hub");
    EXPECT_EQ(Game::GetStateTitleKey(GAMESTATE_BLANK, 0), nullptr);
    // State 46 has a title of its own, yet as the previous state it does not help here.
    EXPECT_EQ(Game::GetStateTitleKey(GAMESTATE_BLANK + 1, 46), nullptr);
    // The level map's stage table, the alchemist's own key where a row has one, then the challenge table.
    SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    // The rows below change the player type in the live save record, so a full copy is kept and
    // written back at the end.
    const SaveSlotRecord saved = slot;
    const struct {
        int32_t state, previous;
        uint32_t playerType;
        const char* key;
    } rows[] = {
        {11, 0, 0, "map_plains"},
        {GAMESTATE_DREAM_SEQUENCE, 12, 0, "map_zavodudov"},
        {44, 0, 0, "map_event_relic_2"},
        {44, 0, 1, "PLQ_map_event_relic_2"},
        {11, 0, 1, "map_plains"},
        {63, 0, 0, "challenge_10"},
        {6, 0, 0, nullptr},
    };
    for (const auto& row : rows) {
        slot.uPlayerType = row.playerType;
        const char* key = Game::GetStateTitleKey(row.state, row.previous);
        if (row.key) {
            EXPECT_STREQ(key, row.key) << "state " << row.state << " type " << row.playerType;
        } else {
            EXPECT_EQ(key, nullptr) << "state " << row.state;
        }
    }
    slot = saved;
}

TEST(GameConsoleTest, TextTagTablesGoToTheFormatter) {
    Game::InstallTextTags();
    // Asserted, not just expected, because the next line indexes entry 5. The colour count is
    // asserted for the same reason before entry 25 is read.
    ASSERT_EQ(g_textTagCount, 6);
    EXPECT_STREQ(g_textTagFactories[5].name, "sbr");
    ASSERT_EQ(g_namedColourCount, 42);
    EXPECT_STREQ(g_namedColours[25].name, "curioPurple");
    EXPECT_EQ(g_namedColours[25].colour, 0xfffc4868u);
    // "cn" looks a colour up by its exact name.
    qzTextTag* tag = g_textTagFactories[0].factory->Create(nullptr, 0, 0);
    auto* colour = static_cast<qzTextTagColour*>(tag);
    // The attribute's number is looked up from its name first, and the value goes in with its
    // length, 5 for "green".
    colour->SetAttribute(tag->FindAttribute("cn", 2), "green", 5);
    EXPECT_EQ(colour->m_colour, 0xff00a800u);
    // "gree" is only the start of a known name. It must not match, and a failed lookup keeps the
    // earlier colour.
    colour->SetAttribute(1, "gree", 4);
    EXPECT_EQ(colour->m_colour, 0xff00a800u);
    delete tag;
}
}  // namespace
