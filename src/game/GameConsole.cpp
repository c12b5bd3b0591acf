// The game's console commands, the confirm/back names and the text tags the formatter is given at boot.
#include <cstdlib>
#include <cstring>

#include "battle/BattleManager.h"
#include "cards/ChallengeRunner.h"
#include "hud/ButtonTag.h"
#include "game/Game.h"
#include "save/BodySwap.h"
#include "save/SaveData.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "tables/LevelMapStageTable.h"
#include "tables/ObjectType.h"
#include "qzConsole.h"
#include "qzLocalizedStringTable.h"
#include "qzTextTag.h"
#include "qzWorldManager.h"

namespace {
// "f": a colour tag whose colours start as opaque black.
qzTextTagFactoryOf<qzTextTagColour> s_colourFactory;
// Each factory is a static object because kTextTags, and through it the formatter, keeps its
// address.
qzTextTagFactoryOf<qzTextTagShake> s_shakeFactory;
qzTextTagFactoryOf<qzTextTagWave> s_waveFactory;
qzTextTagFactoryOf<qzTextTagBob> s_bobFactory;
qzTextTagFactoryOf<qzTextTag> s_softBreakFactory;

// The input icon of a prompt ("b"); a text's tag context, when it gives one, is the render pass to draw in.
class ButtonTagFactory : public qzTextTagFactory {
public:
    qzTextTag* Create(void* context, int32_t, int32_t) override { return new ButtonTag(static_cast<qzRenderPass*>(context)); }
};
ButtonTagFactory s_buttonFactory;

const qzTextTagEntry kTextTags[] = {
    {"f", &s_colourFactory}, {"s", &s_shakeFactory}, {"w", &s_waveFactory},
    {"a", &s_bobFactory},    {"b", &s_buttonFactory}, {"sbr", &s_softBreakFactory},
};

// Red in the lowest byte.
const qzNamedColour kColourTags[] = {
    {"tq", 0xfffcc038},    {"shq", 0xff0038fc},   {"en", 0xffd400dc},    {"kq", 0xff00b8fc},
    {"plq", 0xff00b800},   {"mq", 0xff0038fc},    {"trq", 0xff8c0094},   {"tiq", 0xff948800},
    {"prq", 0xff8c0094},   {"poq", 0xfffce8a4},   {"spq", 0xff78f8dc},   {"bq", 0xff0010aa},
    {"onq", 0xff48a0fc},   {"tof", 0xff8c0094},   {"boc", 0xff0010aa},   {"mona", 0xff9cf858},
    {"spqp", 0xff2800ac},  {"red", 0xff0038fc},   {"white", 0xffffffff}, {"orange", 0xff48a0fc},
    {"yellow", 0xff84d8fc}, {"green", 0xff00a800}, {"blue", 0xfffc7800},  {"pink", 0xffd400dc},
    {"purple", 0xff8c0094}, {"curioPurple", 0xfffc4868}, {"brown", 0xff003050}, {"gray", 0xffc4c0bc},
    {"migreen", 0xffd8f0b0}, {"will", 0xff18f8bc},  {"butt", 0xff00a800},  {"h1", 0xff0038fc},
    {"h2", 0xfffc7800},    {"h3", 0xfffcc038},    {"qzg", 0xff48a0fc},   {"bulk", 0xff0080ac},
    {"p1", 0xfffcc038},    {"p2", 0xff00a800},    {"bp1", 0xff2800ac},   {"bp2", 0xfffc7800},
    {"bp3", 0xff00b8fc},   {"bp4", 0xff00b800},
};
// A row added or removed stops the build until this count is changed with it.
static_assert(sizeof(kColourTags) / sizeof(kColourTags[0]) == 42, "42 colour tags");

struct UnlockWord {
    const char* word;
    uint32_t bits;
};
// Bits for uCampaignsCleared: tolvin 1, plague 2, vorozer 4 and king 8, which together make the 15
// of all.
const UnlockWord kUnlockWords[] = {{"plague", 2}, {"all", 15}, {"king", 8}, {"tolvin", 1}, {"vorozer", 4}};

struct TitleKey {
    int32_t state;
    const char* key;
};
// Asked only when the level map has no name for a state. The states are plain numbers, so
// renumbering the game states means changing these rows too.
const TitleKey kFixedTitleKeys[] = {
    {46, "map_encounter_blackostrel"}, {47, "map_encounter_bolt"}, {48, "map_encounter_kestrin"},
    {50, "map_encounter_zubaz"},       {52, "map_encounter_lichyard"}, {53, "map_encounter_plains"},
    {41, "map_event_bonus_1"},         {42, "map_event_bonus_2"},  {24, "spq_map_tower_hub"},
    {37, "spq_map_sepia_1"},           {38, "spq_map_sepia_2"},
};

}  // namespace

void Game::InstallTextTags() {
    g_textTagFactories = kTextTags;
    g_textTagCount = int32_t(sizeof(kTextTags) / sizeof(kTextTags[0]));
    // The colours read from the top byte down as alpha, blue, green, red: tq, 0xfffcc038, is
    // opaque with blue 0xfc, green 0xc0 and red 0x38.
    g_namedColours = kColourTags;
    g_namedColourCount = int32_t(sizeof(kColourTags) / sizeof(kColourTags[0]));
}

void Game::RegisterConsoleCommands() {
    qzConsole::RegisterCommand("unlock", CmdUnlock);
    qzConsole::RegisterCommand("gamestatename", CmdGameStateName);
    qzConsole::RegisterCommand("menuConfirmBack", CmdMenuConfirmBack);
    qzConsole::RegisterCommand("battlesetup", CmdBattleSetup);
    // The command's own name counts in argc, so an argument is there from argc 2 on; without one
    // the handler gets null.
    qzConsole::RegisterCommand("swapbody", [](const qzConsoleArgs& args) {
        BodySwap::ConsoleSwapBody(args.argc >= 2 ? args.argv[1] : nullptr);
    });
    qzConsole::RegisterCommand("swaptext", [](const qzConsoleArgs& args) {
        BodySwap::ConsoleSwapText(args.argc >= 2 ? args.argv[1] : nullptr);
    });
}

// Adds bits and never takes any away: from zero, plague and then king leave 2 | 8 = 10. The word
// must match exactly, case included; an unknown one changes nothing.
void Game::CmdUnlock(const qzConsoleArgs& args) {
    if (args.argc < 2) return;
    for (const UnlockWord& word : kUnlockWords) {
        if (strcmp(args.argv[1], word.word) == 0) SaveData::GetGlobalBlock().uCampaignsCleared |= word.bits;
    }
}

void Game::CmdBattleSetup(const qzConsoleArgs& args) {
    // Reset first, so slots without an argument keep the fresh session's value and not that of an
    // earlier setup.
    BattleSession& session = BattleManager::ResetSession();
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax && slot + 1 < args.argc; ++slot) {
        char* end = nullptr;
        const long entry = std::strtol(args.argv[slot + 1], &end, 10);
        // Turns down text without digits, digits with something after them such as 3x, and numbers
        // out of range. strtol clamps a huge number to the limits of long, so the range test
        // catches that too. The slot then stays as the reset left it and the loop goes on with the
        // next.
        if (end == args.argv[slot + 1] || *end || entry < -1 || entry >= BattleSession::kMaxEntries) {
            qzConsole::Printf("battlesetup: \"%s\" is no character entry (0-%d, -1 none): slot %d plays nothing",
                              args.argv[slot + 1], BattleSession::kMaxEntries - 1, slot);
            continue;
        }
        session.nPlayerCharacter[slot] = int32_t(entry);
    }
    qzConsole::Printf("battlesetup: %d %d %d %d", session.nPlayerCharacter[0], session.nPlayerCharacter[1],
                      session.nPlayerCharacter[2], session.nPlayerCharacter[3]);
}

void Game::CmdMenuConfirmBack(const qzConsoleArgs&) {
    SaveGlobalBlock& options = SaveData::GetGlobalBlock();
    // Any nonzero value counts as swapped, so the toggle returns it to 0. The menu hook set in
    // InstallHooks reads the same option.
    if (options.uInputConfirmCancelSwap == 0) {
        options.uInputConfirmCancelSwap = 1;
        qzConsole::Printf("ConfirmBack Swapped");
    } else {
        options.uInputConfirmCancelSwap = 0;
        qzConsole::Printf("ConfirmBack Default");
    }
}

void Game::CmdGameStateName(const qzConsoleArgs&) {
    const char* key = GetStateTitleKey(qzWorldManager::s_currentState, qzWorldManager::s_previousState);
    qzConsole::Printf("%s", key ? key : "(null)");
    if (!key) return;
    qzLocalizedStringTable strings;
    // Binding is tried only when the table is found; otherwise the command has printed the key and
    // ends there.
    if (!qzStringTable::Find(SessionManager::kMenuStringsPath)) return;
    strings.Bind(SessionManager::kMenuStringsPath);
    if (const char* text = strings.Get(key)) qzConsole::Printf("%s", text);
}

const char* Game::GetStateTitleKey(int32_t state, int32_t previousState) {
    if (state >= GAMESTATE_BLANK) return nullptr;
    // A dream sequence has no title of its own here and borrows that of the state before it.
    if (state == GAMESTATE_DREAM_SEQUENCE) state = previousState;
    // The level map comes first, then the fixed keys, then the challenges; the first hit wins.
    if (const LevelMapStageRow* node = LevelMapStageTable::FindByState(state)) {
        const bool alchemist = SaveManager::Get()->GetActiveRecord().uPlayerType == PLAYERTYPE_PLAGUE;
        if (alchemist && node->m_alchemistNameKey) return node->m_alchemistNameKey;
        // A name key of a single space marks a row without a name, so the search goes on in the
        // tables below.
        if (std::strcmp(node->m_nameKey, " ") != 0) return node->m_nameKey;
    }
    for (const TitleKey& row : kFixedTitleKeys) {
        if (row.state == state) return row.key;
    }
    for (const ChallengeEntry& row : kChallengeEntries) {
        if (row.m_gameState == state) return row.m_nameKey;
    }
    return nullptr;
}
