/*
 * Sets up and keeps the books of a versus battle. One static session record holds who plays, with
 * which character, choice and team, and it outlives the manager, whose constructor loads the
 * character tables into it. StartSession then fills an empty record, resolves random slots, builds
 * a fighter at each usable player point and settles the gem goal and time limit. During the fight
 * CreatePlayerHud ties fighters to their slots, and the respawn queue runs from RequestRespawn
 * through OnRespawned to CountDownRespawns. The hooks at the end answer from the session, the
 * slot's fighter and the sudden death flags.
 */
#include "battle/BattleManager.h"

#include <cstdlib>
#include <cstring>

#include "battle/BattleFighter.h"
#include "battle/BattleFighterBuilder.h"
#include "battle/BattleFighterGeneric.h"
#include "battle/BattleHud.h"
#include "hud/PauseMenu.h"
#include "media/PaletteManager.h"
#include "player/Player.h"
#include "player/PlayerUtil.h"
#include "save/SessionManager.h"
#include "stage/tqEnv.h"
#include "tables/AnimBankTable.h"
#include "tables/ObjectType.h"
#include "qzAnimComponent.h"
#include "qzAssert.h"
#include "qzController.h"
#include "qzControllerDevicePC.h"
#include "qzEntity.h"
#include "qzFileReader.h"
#include "qzInput.h"
#include "qzRandom.h"
#include "qzRenderDevice.h"
#include "qzRenderObjectFont.h"
#include "qzRenderPass.h"
#include "qzSpawnManager.h"
#include "qzSpawnPoint.h"
#include "qzWorldManager.h"

namespace {
constexpr const char kEntryTablePath[] = "battle/characterEntry.stb";
constexpr const char kAttributeTablePath[] = "battle/characterAttributes.stb";
constexpr const char kBannerFont[] = "fonts/pressStart_8.fnt";
constexpr const char kMenuStrings[] = "menus/menus.stb";
constexpr uint32_t kBannerColour = 0xFF0038FCu;  // red (252, 56, 0)
// The order is part of the contract: LoadCharacterEntries stores each found index at the same
// place in session.columns, and the palette code reaches an alternate by adding its number to the
// place of "Pal".
constexpr const char* kColumnNames[BattleSession::kColumns] = {"Anim",    "Portrait", "Pal",     "PalAlt1",
                                                               "PalAlt2", "PalAlt3",  "PalAlt4", "PalAlt5",
                                                               "PalAlt6", "PalAlt7",  "PalAlt8"};
// Indexed by the marker that RequestRespawn hands out, not by the player's slot.
constexpr const char* kRespawnerNames[BattleDefines::kPlayerMax] = {"RESPAWNER1", "RESPAWNER2", "RESPAWNER3",
                                                                    "RESPAWNER4"};
// The entry whose choices past the eighth draw from a fixed run of palettes.
constexpr int32_t kWidePaletteEntry = 17;
// The palette is this base plus the choice's palette index: with nine palettes, choice 8 gives 536
// + 8 = 544.
constexpr int32_t kWidePaletteBase = 536;
// In an AnimBankTable row m_paths[1] to m_paths[3] are the alternates, so an entry has one to four
// variants.
constexpr int32_t kMaxAlternates = 3;

// A cell that names nothing: missing, empty or one of the reader's error texts.
bool IsBlank(const char* text) { return !text || !*text || qzStringTableFormat::GetErrorKind(text) != 0; }

// Row 0 of the table is not an entry, so entry 0 is read from row 1. A column that was not found
// is -1 and reads as null, as does a table that is not loaded.
const char* EntryCell(const BattleSession& session, int32_t entry, int32_t column) {
    const qzStringTable* table = session.entryTable.Get();
    if (!table || column < 0) return nullptr;
    return table->Get(entry + 1, column);
}

// Gives -1 when there is no palette manager or the name is blank.
int32_t FindPalette(const char* name) {
    const PaletteManager* palettes = PaletteManager::GetIfExists();
    return palettes && !IsBlank(name) ? palettes->FindIndexByName(name) : -1;
}

// Another playing slot of the same entry holds the choice.
bool ChoiceHeldByOther(const BattleSession& session, int32_t slot, int32_t choice) {
    // A choice number only means something within its entry: two slots may both hold choice 0 as
    // long as their entries differ.
    const int32_t entry = session.nPlayerCharacter[slot];
    for (int32_t other = 0; other < BattleDefines::kPlayerMax; ++other) {
        if (other != slot && session.nPlayerCharacter[other] == entry && session.nPlayerChoice[other] == choice) return true;
    }
    return false;
}

// A draw of the session's sequence, its top bit cleared.
uint32_t Draw() { return qzRandomInt() & 0x7fffffffu; }

bool InRange(int32_t slot) { return slot >= 0 && slot < BattleDefines::kPlayerMax; }
}  // namespace

// StartSession takes the gem goal and time from here when the session leaves them at zero. The
// first row also serves any state that has no row, because FindStageRow falls back to 0; moving it
// changes that fallback.
const BattleStageRow BattleManager::s_stageTable[kStageRows] = {
    {231, 2.0f, 0.5f, 10, 0}, {237, 1.5f, 0.5f, 5, 0}, {238, 2.0f, 0.5f, 10, 0}, {234, 1.5f, 0.5f, 5, 3},
    {236, 1.5f, 0.5f, 5, 0},  {235, 1.5f, 0.5f, 5, 0}, {232, 1.5f, 0.5f, 5, 1},  {233, 1.5f, 0.5f, 5, 2},
    {240, 1.5f, 0.5f, 5, 0},  {239, 1.5f, 0.5f, 5, 0}, {241, 1.5f, 0.5f, 5, 0},  {243, 1.5f, 0.5f, 5, 0},
    {271, 1.5f, 0.5f, 5, 0},
};

// Static, so the players' selections carry over from one manager to the next until ResetSession
// clears them.
BattleSession BattleManager::s_session;
// Optional: while it is null, or when it returns null, CreateFighter builds the generic fighter.
BattleFighterBuilder BattleManager::s_fighterBuilder = nullptr;

namespace {
// The session starts reset and lets go of its tables at exit.
struct SessionLifetime {
    // Statics of one source file are constructed in the order they are defined and destroyed in
    // reverse. This object must therefore stay below s_session, so that the record exists when it
    // is reset and still exists when its tables are released.
    SessionLifetime() { BattleManager::ResetSession(); }
    ~SessionLifetime() { BattleManager::ReleaseTables(BattleManager::s_session); }
} s_sessionLifetime;
}  // namespace

// Writes 18 floats and then four bytes in the place of a nineteenth, so out needs room for 19
// floats. The order of the words is the layout the reader of the block sees; the reserved fields
// keep the later ones in place.
void BattleFighterDesc::ToTuning(float* out) const {
    const float words[] = {fWalkSpeed,  fWalkAccel,    fWalkDecel,    fSkidDecel,     fSkidTime,      fReserved0,
                           fJumpVel,    fJumpBreakVel, fJumpHoldMin,  fJumpHoldMax,   fAirJumpCount,  fAirJumpVel,
                           fJumpHoldFloat, fReserved1, fReserved2,    fReserved3,     fReserved4,     fDashSpeed};
    std::memcpy(out, words, sizeof(words));
    const uint8_t bytes[4] = {bAirJump, nHealth, nHitType, 0};
    std::memcpy(out + 18, bytes, sizeof(bytes));
}

// Compares each playing slot's team with that of the first playing slot. Teams 0, 0, 1 count as in
// use; 2, 2 do not, nor does a lone player, and empty slots are skipped.
bool BattleSession::TeamsInUse() const {
    int32_t first = -1;
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        if (!IsPlaying(slot)) continue;
        if (first < 0) first = slot;
        else if (nPlayerTeam[slot] != nPlayerTeam[first]) return true;
    }
    return false;
}

// When all the players share one team the number carries no meaning, so it becomes 0 for every
// slot, empty ones included: 2, 2 turns into 0, 0. Real teams are left untouched.
bool BattleSession::NormaliseTeams() {
    if (TeamsInUse()) return true;
    for (int32_t& team : nPlayerTeam) team = 0;
    return false;
}

int32_t BattleManager::FindStageRow(int32_t state) {
    for (uint32_t row = 0; row < kStageRows; ++row) {
        if (s_stageTable[row].m_gameState == state) return int32_t(row);
    }
    return 0;
}

const BattleStageRow& BattleManager::FindStage(int32_t state) { return s_stageTable[FindStageRow(state)]; }

// ---- The session record ----

BattleSession& BattleManager::ResetSession() {
    // Only the rules, the players and their results are cleared. The tables, the column indices
    // and the enabled flags stay, so a reset does not call for loading the entries again.
    BattleSession& s = s_session;
    std::memset(s.aNameCodeFlags, 0, sizeof(s.aNameCodeFlags));
    s.nStockCount = 0;
    s.bSuddenDeath = 0;
    // Zero in the gem goal or the time limit means not chosen: StartSession then uses the stage's
    // default.
    s.nGemGoal = 0;
    s.nBattleMode = 0;
    s.fTimeLimit = 0.0f;
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        // Empty is -1 because 0 is a real entry and a real choice. A choice below 0 makes
        // GetPlayerCharacterEntry assign a default one.
        s.nPlayerCharacter[slot] = -1;
        s.nPlayerChannel[slot] = -1;
        s.nPlayerChoice[slot] = -1;
        s.bPlayerKeyboard[slot] = 0;
        s.nPlayerTeam[slot] = 0;
        s.nWinner[slot] = s.nDeaths[slot] = s.nGems[slot] = s.nFood[slot] = s.nKOs[slot] = s.nDamage[slot] = 0;
        s.nRank[slot] = 0;
    }
    s.nBestScore = 0;
    return s;
}

// Takes both tables or neither. The results are cleared first, so each early return leaves the
// entries disabled, and a return before the column lookup also leaves each column at -1, which
// EntryCell answers with null.
void BattleManager::LoadCharacterEntries(BattleSession& session) {
    for (int32_t& column : session.columns) column = -1;
    session.enableColumn = -1;
    std::memset(session.bEntryEnabled, 0, sizeof(session.bEntryEnabled));
    if (!qzFileReader::IsInData(kEntryTablePath) || !qzFileReader::IsInData(kAttributeTablePath)) {
        qzLog("Battle: \"%s\" or \"%s\" is missing: no character can be built\n", kEntryTablePath, kAttributeTablePath);
        ReleaseTables(session);
        return;
    }
    // Each new reference is taken before the old one goes, so a cached table is never read again.
    qzStringTableRef entries, attributes;
    qzStringTable::Acquire(kEntryTablePath, entries);
    qzStringTable::Acquire(kAttributeTablePath, attributes);
    session.entryTable = entries;
    session.attributeTable = attributes;
    const qzStringTable* table = session.entryTable.Get();
    for (int32_t c = 0; c < BattleSession::kColumns; ++c) {
        session.columns[c] = table->FindIndex(kColumnNames[c], table->GetColumnBuckets(), table->GetColumnBucketCount());
    }
    session.enableColumn = table->FindIndex("Enable", table->GetColumnBuckets(), table->GetColumnBucketCount());
    // The mask wraps large tables: 256 rows count as 0 and load no entries, and 300 rows count as
    // 44, which makes 43 entries.
    const uint32_t rows = table->GetRowCount() & 0xffu;  // counted as one byte
    if (rows <= 1) {
        qzLog("Battle: \"%s\" has %u rows: it needs at least two (row 0 is not an entry)\n", kEntryTablePath, rows);
        return;
    }
    uint32_t entries_ = rows - 1;
    if (entries_ > uint32_t(BattleSession::kMaxEntries)) {
        qzLog("Battle: \"%s\" has %u entries: only the first %d are read\n", kEntryTablePath, entries_,
              BattleSession::kMaxEntries);
        entries_ = BattleSession::kMaxEntries;
    }
    for (uint32_t e = 0; e < entries_; ++e) {
        // Only the exact text "1" enables an entry; a missing cell or any other text leaves it out
        // of the random draw.
        const char* cell = table->Get(int32_t(e) + 1, session.enableColumn);
        session.bEntryEnabled[e] = cell && std::strcmp(cell, "1") == 0;
    }
}

// Drops only the session's references. The manager holds a second pair of its own, which its
// destructor resets separately.
void BattleManager::ReleaseTables(BattleSession& session) {
    session.entryTable.Reset();
    session.attributeTable.Reset();
}

// The "Pal" column counts as one even when its cell is blank, so the result is 1 to 9 and can be
// divided by. An index below this count is later used as an offset from "Pal", so an entry's
// alternates have to fill the PalAlt columns from PalAlt1 on without a gap.
int32_t BattleManager::GetPaletteCount(const BattleSession& session, int32_t entry) {
    int32_t count = 1;
    for (int32_t alt = 0; alt < 8; ++alt) {
        if (!IsBlank(EntryCell(session, entry, session.columns[BattleSession::kColPalAlt1 + alt]))) ++count;
    }
    return count;
}

// Counts the base bank plus each alternate path present in its row, giving 1 to 4; an entry whose
// bank has no row has just the base.
int32_t BattleManager::GetVariantCount(const BattleSession& session, int32_t entry) {
    const int32_t row = AnimBankTable::FindByBasePath(EntryCell(session, entry, session.columns[BattleSession::kColAnim]));
    if (row < 0) return 1;
    int32_t count = 1;
    for (int32_t v = 1; v <= kMaxAlternates; ++v) count += AnimBankTable::GetRow(uint32_t(row)).m_paths[v] != nullptr;
    return count;
}

// Takes the lowest choice no other slot of the same entry holds, but stops at the last one even if
// that is taken. With three choices, others holding 0 and 1 leave 2; others holding 0, 1 and 2
// also give 2, so a duplicate is possible here.
void BattleManager::AssignDefaultChoice(BattleSession& session, int32_t slot) {
    const int32_t entry = session.nPlayerCharacter[slot];
    const int32_t last = GetChoiceCount(session, entry) - 1;
    int32_t choice = 0;
    while (choice < last && ChoiceHeldByOther(session, slot, choice)) ++choice;
    session.nPlayerChoice[slot] = choice < last ? choice : last;
}

// Draws evenly among the free choices by listing them first, so one draw is enough and a taken
// choice cannot come up.
void BattleManager::PickRandomChoice(BattleSession& session, int32_t slot) {
    const int32_t entry = session.nPlayerCharacter[slot];
    int32_t candidates[BattleSession::kMaxEntries * 16];
    int32_t count = 0;
    const int32_t choices = GetChoiceCount(session, entry);
    for (int32_t c = 0; c < choices && count < int32_t(sizeof(candidates) / sizeof(candidates[0])); ++c) {
        if (!ChoiceHeldByOther(session, slot, c)) candidates[count++] = c;
    }
    // The slot keeps what it had, which may still be -1; GetPlayerCharacterEntry then falls back
    // to AssignDefaultChoice.
    if (count == 0) {
        qzLog("Battle: slot %d: every choice of entry %d is taken; the slot keeps choice %d\n", slot, entry,
              session.nPlayerChoice[slot]);
        return;
    }
    session.nPlayerChoice[slot] = candidates[Draw() % uint32_t(count)];
}

// Does nothing for a slot with a fixed character, so StartSession can call it for each playing
// slot and a player's own choice survives.
void BattleManager::ResolveRandomCharacter(BattleSession& session, int32_t slot) {
    if (session.nPlayerCharacter[slot] != BattleSession::kRandomEntry) return;
    int32_t candidates[BattleSession::kMaxEntries];
    int32_t count = 0;
    for (int32_t e = 0; e < BattleSession::kMaxEntries; ++e) {
        // The random entry is itself an entry of the table and is left out, or a draw could return
        // it and leave the slot unresolved.
        if (e != BattleSession::kRandomEntry && session.bEntryEnabled[e]) candidates[count++] = e;
    }
    if (count == 0) {
        qzLog("Battle: slot %d: no character entry is enabled; the random slot takes entry 0\n", slot);
        session.nPlayerCharacter[slot] = 0;
    } else {
        session.nPlayerCharacter[slot] = candidates[Draw() % uint32_t(count)];
    }
    // Has to follow the character, since which choices are free depends on the entry the slot now
    // holds.
    PickRandomChoice(session, slot);
}

// Turns a slot's entry and choice into a bank path and palette indices. Each out pointer may be
// null when its value is not wanted. The session is not const because a slot without a choice is
// given one here and keeps it, so later calls return the same look.
void BattleManager::GetPlayerCharacterEntry(BattleSession& session, int32_t slot, const char** bank, int32_t* palette,
                                            int32_t* basePalette, bool portrait) {
    QZ_ASSERT(InRange(slot) && session.nPlayerCharacter[slot] >= 0 && "nPlayerCharacter[index] >= 0");
    const int32_t entry = session.nPlayerCharacter[slot];
    if (session.nPlayerChoice[slot] < 0) AssignDefaultChoice(session, slot);
    const int32_t choice = session.nPlayerChoice[slot];
    const int32_t palettes = GetPaletteCount(session, entry);
    // A choice packs two numbers, with the palette running fastest: with nine palettes, choice 12
    // is variant 1 (12 / 9) and palette 3 (12 % 9).
    const int32_t variant = choice / palettes;
    const int32_t paletteIndex = choice % palettes;
    const int32_t base = FindPalette(EntryCell(session, entry, session.columns[BattleSession::kColPal]));
    if (basePalette) *basePalette = base;
    if (palette) {
        // Other than for the wide entry, the palette index is an offset from the "Pal" column: 0
        // reads "Pal", 3 reads "PalAlt3". Each further variant starts at "Pal" again.
        if (choice == 0) *palette = base;
        else if (entry == kWidePaletteEntry && choice > 7) *palette = kWidePaletteBase + choice % palettes;
        else *palette = FindPalette(EntryCell(session, entry, session.columns[BattleSession::kColPal + paletteIndex]));
    }
    if (!bank) return;
    // The bank is never null: a missing cell gives an empty string, which CreateFighter and
    // StartSession test for before building a fighter.
    const char* path =
        EntryCell(session, entry, session.columns[portrait ? BattleSession::kColPortrait : BattleSession::kColAnim]);
    *bank = path ? path : "";
    const int32_t row = AnimBankTable::FindByBasePath(*bank);
    // The base path is already in place, so a bank without a row and variant 0 are both finished
    // here.
    if (row < 0 || variant == 0) return;
    const AnimBankEntry& alternates = AnimBankTable::GetRow(uint32_t(row));
    // Variants number only the alternates that exist. If m_paths[1] is empty and the next two are
    // filled, variant 2 is m_paths[3]. When the count is never reached the base path stays.
    int32_t present = 0;
    for (int32_t v = 1; v <= kMaxAlternates; ++v) {
        if (!alternates.m_paths[v]) continue;
        if (++present == variant) {
            *bank = alternates.m_paths[v];
            return;
        }
    }
}

// characterId is the table row itself, which is why callers pass the entry plus one. A missing
// table or cell, or text that does not start with a number, reads as 0.
void BattleManager::ApplyCharacterAttributes(const BattleSession& session, BattleFighterDesc& out, int32_t characterId) {
    out = BattleFighterDesc();
    const qzStringTable* table = session.attributeTable.Get();
    auto read = [&](const char* column) -> double {
        const char* cell = table ? table->GetByColumnName(characterId, column) : nullptr;
        return cell ? std::strtod(cell, nullptr) : 0.0;
    };
    // Drops the fraction and then keeps the low byte: "20.7" gives 20, but 300 would give 44.
    out.nHealth = static_cast<uint8_t>(static_cast<int32_t>(read("Health")));
    out.nHitType = static_cast<uint8_t>(static_cast<int32_t>(read("Hit Type")));
    out.fWalkSpeed = float(read("Walk Speed"));
    out.fWalkAccel = float(read("Walk Accel"));
    out.fWalkDecel = float(read("Walk Decel"));
    out.fSkidDecel = float(read("Skid Decel"));
    out.fSkidTime = float(read("Skid Time"));
    out.fDashSpeed = float(read("Dash Speed"));
    out.fJumpVel = float(read("Jump Vel"));
    out.fJumpBreakVel = float(read("Jump Break Vel"));
    out.fJumpHoldMin = float(read("Jump Hold Min"));
    out.fJumpHoldMax = float(read("Jump Hold Max"));
    out.fAirJumpCount = float(read("Air Jump Count"));
    // Not read from the table: each character has the flag set, while the number and speed of air
    // jumps come from their own columns.
    out.bAirJump = 1;
    out.fAirJumpVel = float(read("Air Jump Vel"));
    out.fJumpHoldFloat = float(read("Jump Hold Float"));
}

// With teams in use team mates share an index, their team's number; otherwise each slot is its
// own. A slot out of range comes back unchanged.
int32_t BattleManager::GetPlayerDisplayIndex(int32_t slot) {
    if (!InRange(slot)) return slot;
    return s_session.TeamsInUse() ? s_session.nPlayerTeam[slot] : slot;
}

// ---- The manager ----

BattleManager::BattleManager() {
    // m_round and m_timerText are members and are added with false, unlike the components made
    // with new. The destructor takes them out itself.
    m_round.m_state = kStateIntro;
    AddComponent(&m_round, false);
    LoadCharacterEntries(s_session);
    m_entryTable = s_session.entryTable;
    m_attributeTable = s_session.attributeTable;
    if (qzFileReader::IsInData(kBannerFont)) {
        m_pBanner = new qzTextComponent();
        m_pBanner->Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), kBannerFont, " ", kBannerColour,
                         qzRenderObjectFont::kAlign_CentreX | qzRenderObjectFont::kAlign_CentreY,
                         qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false, qzTextBox{});
        m_pBanner->SetVisible(false);
        AddComponent(m_pBanner, true);
    }
}

BattleManager::~BattleManager() {
    ReleaseTables(s_session);
    m_entryTable.Reset();
    m_attributeTable.Reset();
    // Members are destroyed before the base class, so a member component still attached at that
    // point would leave the base with a pointer to a dead object.
    RemoveComponent(&m_round);
    // The timer text is attached only by StartSession, and only when the font is present, so it
    // may have no owner here.
    if (m_timerText.GetOwner()) RemoveComponent(&m_timerText);
}

// characterId is the entry plus one and picks the attributes; the look comes from the slot's own
// session record. Returns null when the bank is blank or not in the data, and the caller has to
// cope with that.
Player* BattleManager::CreateFighter(tqEnv* env, int32_t characterId, int32_t slot, qzSpawnPoint* point) {
    BattleFighterDesc desc;
    ApplyCharacterAttributes(s_session, desc, characterId);
    const char* bank = "";
    int32_t palette = -1;
    GetPlayerCharacterEntry(s_session, slot, &bank, &palette, nullptr, false);
    if (!*bank || !qzFileReader::IsInData(bank)) {
        qzLog("Battle: character %d of slot %d has no bank (\"%s\"): no fighter\n", characterId, slot, bank);
        return nullptr;
    }
    // A fighter in play starts 0.1 above its point; the inactive ones StartSession makes for empty
    // slots use the point's position as it is.
    const qzVec3 at = point->GetSpawnPosition() + qzVec3(0.0f, 0.1f, 0.0f);
    const qzVec3 size = point->m_scale;
    if (s_fighterBuilder) {
        if (Player* fighter = s_fighterBuilder(characterId, env, point, bank, desc, slot, at, size, palette)) return fighter;
    }
    // The other classes come with their own moves; until then they fight as the generic fighter.
    return new BattleFighterGeneric(env, point, bank, desc, slot, at, size, palette);
}

// The steps build on each other: an empty session is filled first, then the controllers are bound,
// then random slots become real characters. Only after that are attributes and banks read, since
// those lookups need a resolved entry. The results are zeroed, but characters, choices and teams
// are kept.
void BattleManager::StartSession(qzSpawnManager* spawnManager, tqEnv* env) {
    m_pSpawnManager = spawnManager;
    m_pEnv = env;
    if (qzFileReader::IsInData(kMenuStrings)) m_strings.Bind(kMenuStrings);
    BattleSession& s = s_session;

    // Nobody chose anything (the developer menu resets the session): two random fighters, the first on the
    // keyboard's channel, the second on the first pad. Without a pad the second fighter has no controller and
    // stands: a channel without its device would count as lost and hold the stage in the pause menu's join prompt.
    bool anyPlaying = false;
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) anyPlaying = anyPlaying || s.IsPlaying(slot);
    if (!anyPlaying) {
        const qzInput* input = qzInput::GetIfExists();
        const bool pad = input && input->GetDevice() && input->GetDevice()->HasController(0);
        for (int32_t slot = 0; slot < 2; ++slot) {
            s.nPlayerCharacter[slot] = BattleSession::kRandomEntry;
            s.bPlayerKeyboard[slot] = slot == 0;
        }
        s.nPlayerChannel[0] = qzController::kKeyboardChannel;
        s.nPlayerChannel[1] = pad ? 0 : -1;
        s.nPlayerChannel[2] = s.nPlayerChannel[3] = -1;
    }

    // Slot 0's channel decides for all four: while it is -1 the input's channels are left as they
    // were.
    if (s.nPlayerChannel[0] != -1) {
        PlayerUtil::SetMultiplayer();
        if (qzInput* input = qzInput::GetIfExists()) {
            for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
                input->SetPlayerChannel(uint32_t(slot), s.nPlayerChannel[slot]);
                if (qzController* controller = input->GetPlayerController(uint32_t(slot))) {
                    // Slots not on the keyboard get null here, which also detaches a keyboard left
                    // from an earlier session.
                    controller->m_keyboard = s.bPlayerKeyboard[slot] ? input->GetKeyboard() : nullptr;
                }
            }
        }
    }

    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        s.nWinner[slot] = s.nDeaths[slot] = s.nGems[slot] = s.nFood[slot] = s.nKOs[slot] = s.nDamage[slot] = 0;
    }
    ResetTeamTotals();
    m_suddenDeath = 0;
    m_resultFixed = 0;

    int32_t playing = 0, firstPlayer = -1;
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        if (!s.IsPlaying(slot)) continue;
        ResolveRandomCharacter(s, slot);
        ++playing;
        if (firstPlayer < 0) firstPlayer = slot;
    }
    QZ_ASSERT(playing > 1 && "uSessionPlayerCount > 1");

    SessionManager* session = SessionManager::Get();
    for (int32_t code = 0; code < BattleSession::kNameCodesCopied; ++code) {
        // The flags are packed eight to a byte, lowest bit first: code 10 is bit 2 of byte 1.
        session->SetNameCode(uint32_t(code), (s.aNameCodeFlags[code >> 3] >> (code & 7)) & 1u);
    }

    // The first four player points, indexed by their "PLAYERNUM".
    qzSpawnPoint* taken[BattleDefines::kPlayerMax] = {};
    int32_t takenCount = 0;
    if (spawnManager) {
        spawnManager->m_points.ForEach([&](qzSpawnPoint* point) {
            // Takes the points in the order the spawn manager stores them; a fifth player point is
            // ignored.
            if (takenCount < BattleDefines::kPlayerMax && point->m_objectType == OBJECTTYPE_PLAYER) taken[takenCount++] = point;
        });
    }
    session->m_playerCount = 0;
    bool slotTaken[BattleDefines::kPlayerMax] = {};
    BattleFighterDesc firstDesc;
    const char* firstBank = "";
    int32_t firstPalette = -1;
    if (firstPlayer >= 0) {
        // The first player's attributes and bank also serve the inactive fighters made for slots
        // nobody plays.
        ApplyCharacterAttributes(s, firstDesc, s.nPlayerCharacter[firstPlayer] + 1);
        GetPlayerCharacterEntry(s, firstPlayer, &firstBank, &firstPalette, nullptr, false);
    }
    // A point whose number is bad or already taken is left out; the rest are walked in "PLAYERNUM" order, so
    // the session's entries follow the slots whatever order the level stores its points in.
    qzSpawnPoint* pointOfSlot[BattleDefines::kPlayerMax] = {};
    for (int32_t i = 0; i < takenCount; ++i) {
        qzSpawnPoint* point = taken[i];
        const char* number = point->GetProperty("PLAYERNUM");
        const int32_t slot = number ? point->GetPropertyInt("PLAYERNUM") : -1;
        if (!InRange(slot) || slotTaken[slot]) {
            qzLog("Battle: a player point's \"PLAYERNUM\" (%s) is not a free slot 0-3: the point is left out\n",
                  number ? number : "none");
            continue;
        }
        slotTaken[slot] = true;
        pointOfSlot[slot] = point;
    }
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        qzSpawnPoint* point = pointOfSlot[slot];
        if (!point) continue;
        // m_playerActive follows the running count while m_playerTypes is indexed by slot. If only
        // points 0 and 2 exist, slot 2 writes m_playerActive[1] and m_playerTypes[2]. Once the
        // session's entries are full the index is -1 and no active flag is written.
        const int32_t entryIndex = session->m_playerCount < int32_t(SessionManager::kPlayers) ? session->m_playerCount : -1;
        Player* fighter = nullptr;
        if (s.IsPlaying(slot)) {
            if (entryIndex >= 0) session->m_playerActive[entryIndex] = 1;
            ++session->m_playerCount;
            session->m_playerTypes[slot] = s.nPlayerCharacter[slot];
            fighter = CreateFighter(env, s.nPlayerCharacter[slot] + 1, slot, point);
            if (!fighter) continue;
            qzLog("Battle: slot %d fights as character %d\n", slot, s.nPlayerCharacter[slot] + 1);
            if (fighter->m_objectType == 0) fighter->m_objectType = point->m_objectType;
            qzEntity::AddChild(env->GetRootEntity(), fighter);
            env->AddBattlePlayer(fighter);
            fighter->Activate();
            // It waits in its intro (then poses) until the fight releases it.
            fighter->m_stateMachine.RequestState(BattleFighter::kStateIntroWait);
        } else {
            // A point whose slot nobody plays still gets a fighter, made with the first player's
            // look. It is activated, deactivated at once and sent to the dropped-out state, which
            // FighterInPlay treats as absent. The session's count includes it, so that count is of
            // points used and not of players.
            if (entryIndex >= 0) session->m_playerActive[entryIndex] = 0;
            ++session->m_playerCount;
            session->m_playerTypes[slot] = firstPlayer >= 0 ? s.nPlayerCharacter[firstPlayer] : 0;
            if (!*firstBank || !qzFileReader::IsInData(firstBank)) continue;
            fighter = new BattleFighterGeneric(env, point, firstBank, firstDesc, slot, point->GetSpawnPosition(),
                                               point->m_scale, firstPalette);
            if (fighter->m_objectType == 0) fighter->m_objectType = point->m_objectType;
            qzEntity::AddChild(env->GetRootEntity(), fighter);
            env->AddBattlePlayer(fighter);
            fighter->Activate();
            fighter->Deactivate();
            if (fighter->GetState() != Player::kStateDroppedOut) fighter->m_stateMachine.RequestState(Player::kStateDroppedOut);
        }
    }

    m_gemGoal = s.nGemGoal;
    m_timeLimit = s.fTimeLimit;
    m_stageRow = FindStageRow(qzWorldManager::s_currentState);
    const BattleStageRow& row = s_stageTable[m_stageRow];
    if (m_gemGoal == 0) {
        m_gemGoal = row.m_defaultGemGoal;
        // Only the stage's default is raised for teams: 5 becomes 7 and 10 becomes 15. A goal set
        // in the session is used as given.
        if (s.TeamsInUse()) m_gemGoal += m_gemGoal < 10 ? 2 : 5;
    }
    s.NormaliseTeams();
    // Only exactly zero means unset. A negative limit passes through and keeps the timer text
    // hidden below.
    if (m_timeLimit == 0.0f) m_timeLimit = row.m_defaultTime;

    if (qzFileReader::IsInData(kBannerFont)) {
        m_timerText.Setup(qzRenderPass::Get(qzRenderPass::kPass_Screen), kBannerFont, " ", 0xFFFFFFFFu,
                          qzRenderObjectFont::kAlign_CentreX, qzVec3(1.0f, 1.0f, 1.0f), 0, 0, false, false,
                          qzTextBox{});
        int width = 400, height = 240;
        if (qzRenderDevice::Exists()) qzRenderDevice::GetBaseRenderSize(&width, &height);
        // Half the height in world units, less a margin: at 270 pixels this gives 6.75 - 1.6 =
        // 5.15. At 240 a second 1.6 comes off, so 6 becomes 2.8.
        float y = float(height) * 0.05f * 0.5f - 1.6000004f;
        if (height == 240) y -= 1.6f;
        m_timerText.StoreOffset(qzVec3(0.0f, y, 2.0f));
        m_timerText.SetVisible(m_timeLimit > 0.0f);
        // The owner check keeps a second StartSession on the same manager from attaching the text
        // twice.
        if (!m_timerText.GetOwner()) AddComponent(&m_timerText, false);
    }

    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        s.nRank[slot] = 0;
        m_outAtSuddenDeath[slot] = 0;
        // -1 marks a free place in the queue; the places in use are those below m_respawningCount.
        m_respawnSlot[slot] = m_respawnMarker[slot] = -1;
        m_respawnTimer[slot] = 0.0f;
    }
    s.nBestScore = 0;
    m_respawningCount = 0;
}

uint32_t BattleManager::GetHudColour(int32_t slot) {
    QZ_ASSERT(slot >= 0 && slot < BattleDefines::kPlayerMax && "uPlayerIndex < kPlayerMax");
    return kVersusColours[uint32_t(slot) % kDisplaySlots];
}

// Records the slot's fighter, which FighterInPlay and the hooks built on it depend on, and makes
// the slot's panel if it has none. Empty slots are turned away, so their inactive fighters never
// enter m_fighters.
void BattleManager::CreatePlayerHud(Player* player) {
    if (!player || m_hudFrameCount >= BattleDefines::kPlayerMax) return;
    QZ_ASSERT(player->m_playerIndex >= 0 && player->m_playerIndex <= 3 && "uPlayerIndex <= 3");
    const int32_t slot = player->m_playerIndex;
    if (!InRange(slot) || s_session.nPlayerCharacter[slot] < 0) return;
    BattleFighter* fighter = player->AsBattleFighter();
    m_fighters[slot] = fighter;
    if (!m_huds[slot]) {
        m_huds[slot] = new BattleHud(fighter, slot, GetHudColour(slot));
        AddComponent(m_huds[slot], true);
    }
    // One frame lies behind the panels of all the players, so only the first call that gets here
    // makes it.
    if (m_hudFrameCount == 0 && qzFileReader::IsInData(kHudFrameBank)) {
        const qzRenderDevice* device = qzRenderDevice::GetIfExists();
        const int32_t height = device ? device->GetBaseRenderHeight() : qzRenderDevice::kBaseRenderHeight;
        m_hudFrame = new qzAnimComponent(qzRenderPass::Get(qzRenderPass::kPass_Hud));
        m_hudFrame->SetAnb(kHudFrameBank);
        m_hudFrame->Play("BorderBlank", -1, 1.0f);
        // At 270 pixels the height is 13.5 - 2.34 = 11.16; at 240 it is 12 - 2.34 - 1.5 = 8.16,
        // and the frame is stretched a little as well.
        m_hudFrame->m_position = qzVec3(0.0f, float(height) * 0.05f - 2.34f - (height == 240 ? 1.5f : 0.0f), 2.1f);
        m_hudFrame->m_scale = qzVec3(10.0f, height == 240 ? 1.1f : 1.0f, 1.0f);
        AddComponent(m_hudFrame, true);
    }
    ++m_hudFrameCount;
}

// ---- Respawn queue ----

bool BattleManager::RequestRespawn(int32_t slot, qzVec3& outPosition) {
    // A queue entry is spread over three parallel arrays at the same index: the slot, its marker
    // and its timer.
    QZ_ASSERT(m_respawningCount < BattleDefines::kPlayerMax && "m_respawningCount < 4");
    // Finds the lowest marker no queued entry holds, starting over after each clash because the
    // entries are in no order. With 0 and 2 held the result is 1. At most three entries are queued
    // at this point, so the marker stays within the four names.
    int32_t marker = 0;
    for (bool held = true; held; ) {
        held = false;
        for (int32_t i = 0; i < m_respawningCount; ++i) held = held || m_respawnMarker[i] == marker;
        if (held) ++marker;
    }
    m_respawnSlot[m_respawningCount] = slot;
    m_respawnMarker[m_respawningCount] = marker;
    // Zero means the fighter has not come back yet; CountDownRespawns leaves such an entry alone
    // however long it waits.
    m_respawnTimer[m_respawningCount] = 0.0f;
    ++m_respawningCount;
    qzVec3 at;
    // On false the entry is queued all the same and outPosition is left as it was, so the caller
    // needs a position of its own.
    if (!m_pSpawnManager || !m_pSpawnManager->GetNamedPointPosition(kRespawnerNames[marker], at)) return false;
    outPosition = at;
    return true;
}

bool BattleManager::OnRespawned(int32_t slot) {
    for (int32_t i = 0; i < m_respawningCount; ++i) {
        if (m_respawnSlot[i] != slot) continue;
        // A fighter that has come back is in the fight again, so IsSuddenDeathFor must count the
        // slot once more.
        if (InRange(slot)) m_outAtSuddenDeath[slot] = 0;
        // The entry is not removed yet: its marker stays held for this long, so the next fighter
        // to ask is sent to another one.
        m_respawnTimer[i] = kRespawnHold;
        return true;
    }
    QZ_ASSERT(false && "NULL");
    return false;
}

void BattleManager::CountDownRespawns(float t) {
    for (int32_t i = 0; i < m_respawningCount; ++i) {
        QZ_ASSERT(i < BattleDefines::kPlayerMax && "i < 4");
        if (!(m_respawnTimer[i] > 0.0f)) continue;
        m_respawnTimer[i] -= t;
        if (m_respawnTimer[i] > 0.0f) continue;
        --m_respawningCount;
        const int32_t last = m_respawningCount;
        // The last entry fills the gap. With three queued and the first one expiring, entry 2
        // moves to place 0 and two remain. If the expired entry is itself the last, it is copied
        // onto itself and cleared just below. The moved entry had not been visited in this call,
        // so its time is taken off once.
        if (last > 0) {
            m_respawnSlot[i] = m_respawnSlot[last];
            m_respawnMarker[i] = m_respawnMarker[last];
            m_respawnTimer[i] = m_respawnTimer[last];
        }
        m_respawnSlot[last] = m_respawnMarker[last] = -1;
        m_respawnTimer[last] = 0.0f;
        --i;  // the entry moved into place i is looked at too
    }
}

// ---- Hooks ----

Player* BattleManager::FighterInPlay(int32_t slot) const {
    if (!InRange(slot)) return nullptr;
    Player* fighter = m_fighters[slot];
    // A dropped-out fighter is still recorded for its slot but is reported as null, like an empty
    // slot.
    return fighter && fighter->GetState() != Player::kStateDroppedOut ? fighter : nullptr;
}

// Decides whether a change of score is worth showing the crowns for. Outside a gem battle any
// change is; in sudden death none is.
void BattleManager::OnScoreChanged(Player* fighter, bool gained) {
    if (m_suddenDeath || !fighter) return;
    const BattleSession& s = s_session;
    bool show = !s.IsGemBattle();
    if (s.IsGemBattle()) {
        // Standing 0 is the lead. While the best score is 0 nobody really leads, so a loss then
        // shows nothing.
        const bool leaderLost = !gained && fighter->m_battleStanding == 0 && s.nBestScore != 0;
        // A gain counts once the fighter's team is within one gem of the best score: with a best
        // of 6, a team on 5 shows the crowns and one on 4 does not.
        const bool closing = gained && s.nBestScore <= TeamGems(fighter->m_teamIndex) + 1;
        show = leaderLost || closing;
    }
    if (!show) return;
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        if (Player* other = FighterInPlay(slot)) other->m_crownShowTime = kCrownShowTime;
    }
}

// Sets the display time on each team mate in play, and on the fighter itself if it is in play.
void BattleManager::ShowTeamGems(Player* fighter, float seconds) {
    if (!fighter) return;
    for (int32_t slot = 0; slot < BattleDefines::kPlayerMax; ++slot) {
        Player* other = FighterInPlay(slot);
        if (other && other->m_teamIndex == fighter->m_teamIndex) other->m_gemDisplayTimer = seconds;
    }
}

// A negative slot asks about the battle as a whole; a real slot asks whether that player is still
// in the sudden death.
bool BattleManager::IsSuddenDeathFor(int32_t slot) const {
    if (slot < 0) return m_suddenDeath != 0;
    return m_suddenDeath && InRange(slot) && !m_outAtSuddenDeath[slot];
}

// The comparison relies on the order of the round states: those before kStateOver allow
// collecting, that one and the later ones do not.
bool BattleManager::CanCollectGems() const {
    return s_session.IsGemBattle() && !m_suddenDeath && GetRoundState() < kStateOver;
}

bool BattleManager::IsRoundRunning() {
    // Without a manager there is no round to stop, so the answer is true and code shared with
    // other modes keeps running.
    const BattleManager* manager = GetIfExists();
    return !manager || !manager->IsRoundStopped();
}
