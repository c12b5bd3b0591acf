/*
 * Maps code texts to numeric ids and works out which codes a bundle brings with it. An id is the
 * position of its text, and the same id indexes the row that holds its category and hash. Lookups
 * by name hash the text, then accept a matching row only if its category is open to name lookup at
 * that moment. Ids from kFirstBundle up are bundles, whose members lie in one flat list cut up by
 * a table of start positions; a member can be a bundle itself, so Implies and ImpliesAny call each
 * other to follow them down.
 */
#include "save/NameCode.h"

#include "tables/Installation.h"
#include "qzHashString.h"

namespace {
// Our code texts; only their hashes reach the table.
constexpr const char* kTexts[NameCode::kCount] = {
    "LIPORO", "BIGI", "BABA", "LUBIVUK", "DIDEDATE", "SUBAR", "VIPUFA", "ZODIK", "VEFUVOZAS", "MOPURI",
    "ROTINIK", "POZE", "GADIDEFEX", "SATO", "PATU", "ZUSOK", "TEGAZU", "TATIZOTA", "DISOGALA", "LUFER",
    "BALUPU", "LEKI", "DANUMAR", "PIFEDI", "FUZA", "PEDODIVOS", "BENES", "LIFAN", "PADAFA", "ZOSALU",
    "DEKES", "MEKEK", "DOGASETUS", "MUFIBE", "FIRI", "SIDER", "TOVIPO", "PASEKUDA", "MERODAZA", "TIFO",
    "ZUNONAX", "GIBUSIS", "FUSOK", "ROSEK", "LOGENA", "RAFAGIN", "KOMUMUZU", "FOGURER", "NUGU", "KOGUSOTI",
    "NEGUVIZUK", "MEMAVUBOK", "DURAPA", "KIRELOS", "SIFODIPI", "MIDABIR", "ZIRE", "LASA", "KUSULIR", "MIKIPIKI",
    "FORAKILIK", "PIZIZIK", "KASOBOS", "DABOSA", "MOBUNAX", "KAMITOLA", "GUVOMI", "KOVEDU", "NANOLEVAR", "VULORI",
    "BIRI", "NOMIVE", "FIGUPU", "LUPOFIK", "KUGUFON", "DUSOSUDAK", "NEDIX", "VADEMAN", "FOFELA", "BADERE",
    "LIZEMEVU", "ZADAX", "METIVO", "GATOVON", "SEGO", "VEVAPUS", "RUKE", "FUVOBEFA", "GOVI", "ZOKEFA",
    "KUMOFOKO", "VUZESAGO", "ROSUDEVI", "MEFUTEPI", "DIDEVUX", "TAFIX", "SILODO", "NITIME", "SERIMEPI", "VAVENIZA",
    "GAFO", "ZINEDEBO", "MOBUTA", "GOPIFIS", "BOZIK", "TOBE", "NAPIGOTA", "LEKAKAX", "TEPUSAK", "DAVI",
    "FOPOLE", "RITUTA", "BIKAZU", "NIFIDA", "ZAMUZIPOK", "VAGUVEMER", "TAVOGO", "GOGURE", "TOSA", "ZOVILI",
    "SIDUVUBUS", "BOZAPIR", "DIREFI", "TELIKUZAS", "TOSIBU", "POBUBARE", "VETEFURA", "ZOLOGO", "DOTUZOVUS", "DABAMOS",
    "PIBA", "SUPI", "TENE", "ZESI", "MUFALEX", "NUTASOPAK", "LESETA", "TULUNA", "GODULA", "PUMUTE",
    "PUVA", "SEGELENOX", "FIMERA", "TEVOKI", "MULI", "MEPO", "BOVUFUS", "VINOSEK", "MIMIMOS", "MUTE",
    "LUDOSE", "MIDEGO", "TIKO", "VABAGE", "PELUGETE", "DOVI", "MONORON", "DEGIR", "PEBE", "FEZU",
    "MONAMA", "MISONA", "PONABUK", "FIFI", "NEGUGU", "KEVAPE", "MIGILU", "LUNIFA", "VAPEGA", "LITUS",
    "REFA", "BUNEK", "LUNU", "VAGIGENOR", "PEKASAR", "MUMISUZA", "DEKOLA", "PIKE", "ROMEX", "SAVENES",
    "TATELI", "NAMUVUS", "FIKAZUBU", "KENU", "ZURAPIDI", "ZUDUBEGU", "NOFUSONO", "BAZOPIDA", "GIDOSUKU", "KASIK",
    "VODOFES", "VIDOSAKO", "TETIGEK", "FOKOGE", "DOLUMO", "VOKO", "KASIMIX", "DAGOKO", "LIPANA", "TEZAZUN",
    "ZUMAZO", "MUVEMUX", "TEVOKITEX", "SELUNEVEN", "NEZI", "MIGEZA", "ZUGE", "GEVEGI", "REGIREMI", "FAZULOX",
    "DASU", "TOBOZOBI", "FUPAR", "VUGAVON", "RIDUX", "TUMEKO", "PESIGOS", "NINUN", "KAKEMU", "PIFIKORIX",
    "PEKEBOX", "METI", "DEZIDO", "DALI", "MALOZUGON", "RALOKAS", "PIFUME", "RIMIZERO", "TIGOGI", "ZIFIS",
    "NEPUPEZIK", "SATUBUPIN", "SIPILAPIX", "LIPO", "VAKIRI", "NEGOBODI", "GOPILORE", "DUGOFE", "ZARARES", "GEDUMETO",
    "DURIBI", "MOSEVUK", "VIBIGOS", "GEBENAK", "MAFILIX", "KULITEGA", "VIFALUR", "GIVOKE", "GEGARORA", "ZIZIFALU",
    "ZEREGU", "BEGI", "VIDOKUMI", "BARETOVE", "SODUFEX", "KOVIFI", "MIKUK", "VIKI", "MUKEKIFE", "BOVUFE",
    "FOMUDOX", "BAGEFISA", "NAPOBEK", "TINURI", "GONANA", "ROBOZOTIK", "MASAFAS", "SEFATA", "FAKUFER", "VUGUFUKE",
    "POKODU", "ZEPESU", "TUMEVOX", "TEVEKIDO", "DEBIGOK", "BIDILOX", "DUPAKI", "BOSIPO", "VEMIGUDE", "LEMOVA",
    "MOKUFULO", "KOKULU", "DAMUNI", "BUBA", "SUTESU", "POLU", "GODI", "MOKAMA", "MUPOS", "KAFIVOSO",
    "SETEGULU", "NIGEGA", "ZUDIMIGAN", "RUPOFI", "KOLAMU", "NOKANELIK", "NEBO", "PADI", "NOZU", "SIPOBE",
    "MIKEDEK", "ZESA", "MOFA", "SIMI", "MOFAPI", "KUGUMES", "FANARIZAN", "MATOMUK", "PAGEGIFU", "VUMINODA",
    "BADAMO", "ZELAZO", "NASENU", "RANIBAS", "NEKIN", "VETUNIS", "ZAKA", "REDUS", "NESEBAKA", "ZEDILA",
    "GUKANUPES", "BAROBANU", "KOGEFU", "RIBEPOS", "ZAVOGA", "KEMA", "LEBE", "PALUX", "RAPIBON", "GULEKEKE",
    "LOFUNIN", "SINIGUR", "ZALE", "LOSUZUBUN", "BETAKEKUS", "DOZUR", "KOTAFA", "RIBI", "KOGA", "LOTUKOK",
    "DINULA", "LOVEBAPA", "PADUX", "PALU", "ZILUK", "VASAVUSA", "SADODAX", "PIGIRE", "PIRO", "LIGA",
    "NOGO", "MOBIKI", "NIGORO", "DAGIK", "VOTOX", "FAVEFI", "LUSU", "PAMI", "LUPI", "ZERATUK",
    "VAFILORO", "SILUFON", "SODONAVE", "BIDELOK", "NEKENAR", "REKOFOMA", "KOSU", "VOLODOR", "RAZOBITES", "RANAPI",
    "SAVETO", "BOTU", "NOZAMEBU", "NALOTOBIR", "MOROMOK", "ZERE", "ZELIBE", "BANEMO", "VUBEN", "PUZIPUPIN",
    "VUMIVO", "GAZEFEK", "GEBEDUKOR", "VANASAK", "SINOGO", "SIDENI", "ZOKOLIDU", "LUKU", "TUZUNAR", "BOFEDE",
    "KELINIX", "KUGI", "NOPURORIR", "KUPIBUN", "DORIPO",
};

// Member ids of all bundles, back to back in bundle order. Nothing in the list marks where a
// bundle ends; only kBundleStart tells. An id may appear under several bundles, so repeats are
// normal. The ids are positions in kTexts, so inserting a text in the middle would shift what
// these numbers refer to.
constexpr int32_t kBundleMembers[] = {
    70, 74, 76, 241, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27,
    247, 40, 95, 2, 53, 46, 26, 50, 51, 18, 60, 231, 81, 98, 46, 154,
    17, 16, 27, 83, 193, 29, 83, 52, 49, 51, 20, 32, 84, 55, 50, 51,
    23, 194, 35, 84, 57, 50, 51, 26, 194, 196, 195, 14, 184, 10, 175, 11,
    176, 15, 177, 9, 178, 6, 179, 7, 180, 8, 181, 12, 182, 13, 183, 237,
    239, 238, 240, 172, 72, 265, 266, 255, 256, 257, 258, 259, 260, 261, 263, 264,
    262, 255, 256, 257, 258, 259, 261, 262, 264, 261, 257, 259, 260, 258, 261, 257,
    264, 262, 260, 260, 256, 260, 257, 260, 258, 264, 258, 255, 260, 255, 259, 255,
    261, 260, 261, 259, 262, 258, 256, 239, 240, 161, 157, 162, 158, 161, 157, 159,
    162, 158, 160, 161, 157, 163, 162, 158, 164, 161, 157, 159, 163, 162, 158, 160,
    164, 162, 149, 162, 163, 169, 158, 162, 169, 165, 157, 159, 165, 162, 158, 168,
    157, 163, 162, 168, 161, 157, 159, 168, 162, 158, 160, 164, 148, 171, 169, 171,
    159, 148, 149, 149, 150, 148, 150, 148, 149, 150, 193, 49, 153, 27, 6, 7,
    8, 9, 10, 11, 12, 13, 14, 15, 6, 7, 8, 9, 8, 9, 10, 11,
    10, 11, 12, 13, 12, 13, 14, 15, 6, 7, 8, 9, 10, 11, 12, 13,
    14, 15, 8, 7, 8, 10, 12, 11, 12, 14, 7, 15, 6, 8, 11, 9,
    10, 12, 15, 13, 14, 6, 219, 213, 212, 227, 167, 211, 222, 225, 223, 226,
    224, 222, 229, 13, 242, 243, 2, 242, 2, 243, 2, 169, 107, 169, 107, 170,
    158, 165, 173, 166, 168, 75, 336, 228, 107, 296, 268, 267, 168, 169, 170, 211,
    212, 213, 217, 219, 222, 244, 242, 81, 185, 170, 171, 40, 112, 156, 346, 254,
    165, 173, 312, 193, 157, 15, 114, 6, 134, 179, 170, 12, 117, 96, 161, 4,
    10, 108, 97, 120, 8, 181, 161, 73, 161, 74, 167, 42, 163, 146, 79, 161,
    74, 167, 42, 163, 261, 137, 166, 93, 94, 151, 73, 66, 108, 151, 101, 151,
    97, 152, 97, 99, 100, 99, 100, 148, 162, 164, 71, 186, 161, 163, 157, 91,
    93, 94, 96, 161, 105, 97, 98, 101, 169, 170, 70, 174, 260, 151, 104, 77,
    106, 152, 172, 175, 167, 74, 75, 161, 86, 171, 173, 73, 76, 106, 93, 95,
    156, 158, 167, 112, 71, 66, 95, 101, 169, 161, 96, 92, 93, 94, 95, 69,
    193, 112, 101, 97, 74, 67, 78, 81, 154, 92, 75, 67, 107, 194, 196, 195,
    13, 121, 158, 112, 66, 102, 70, 77, 106, 119, 73, 98, 77, 179, 180, 181,
    183, 179, 175, 176, 185, 191, 120, 244, 232, 232, 232, 232,
};

// Where each bundle's members start in kBundleMembers, by id - kFirstBundle; one extra end entry.
constexpr uint16_t kBundleStart[NameCode::kCount - NameCode::kFirstBundle + 1] = {
    0, 3, 16, 19, 28, 34, 37, 43, 50, 59, 61, 63, 65, 67, 69, 71,
    73, 75, 77, 79, 81, 83, 85, 97, 99, 101, 103, 105, 107, 109, 111, 113,
    115, 117, 119, 121, 123, 125, 127, 129, 131, 133, 135, 137, 139, 141, 144, 147,
    150, 153, 157, 161, 163, 165, 167, 169, 172, 175, 178, 180, 184, 189, 191, 193,
    195, 197, 199, 202, 206, 208, 210, 212, 214, 216, 220, 224, 228, 232, 242, 244,
    246, 248, 250, 252, 254, 256, 258, 260, 262, 267, 269, 271, 274, 276, 279, 281,
    283, 285, 289, 291, 293, 310, 324, 327, 331, 335, 339, 344, 351, 360, 365, 367,
    369, 371, 373, 376, 379, 383, 386, 389, 392, 395, 397, 400, 403, 405, 408, 412,
    416, 418, 421, 424, 427, 433, 436, 439, 441, 443, 445, 448, 451, 455, 458, 468,
    470, 472, 473, 474, 475, 476,
};

// The ranges do not overlap, so the order of the tests does not matter. Ids that no test names,
// such as 203 or 232, are in the always category. These are positions in kTexts as well, and must
// move along if the texts are reordered.
constexpr int32_t CategoryOf(int32_t id) {
    if ((id >= 210 && id <= 231) || (id >= 334 && id <= 338)) return NameCode::kCategory_Alchemist;
    if ((id >= 234 && id <= 245) || id == 265 || id == 266 || id == 288 || (id >= 339 && id <= 341) || id == 390 ||
        id == 394) {
        return NameCode::kCategory_Reaper;
    }
    if (id >= 204 && id <= 206) return 1;
    if (id >= 199 && id <= 202) return 2;
    if (id == 393) return 4;
    if (id == 392) return 5;
    return NameCode::kCategory_Always;
}

struct Table {
    NameCode::Row rows[NameCode::kCount];
};

// Runs at compile time, so no start-up step has to come before the first lookup. FindByName hashes
// with qzHashString while the rows use qzHashStringConst: both must give the same value for the
// same text, or no name would be found.
constexpr Table BuildTable() {
    Table table{};
    for (int32_t id = 0; id < NameCode::kCount; ++id) table.rows[id] = {CategoryOf(id), qzHashStringConst(kTexts[id])};
    return table;
}

constexpr Table kTable = BuildTable();

// Demands that each member id is strictly below its bundle's id, which rules out a bundle that
// lists itself as well as longer cycles. Implies keeps no record of visited bundles, so a cycle
// would make it recurse without end.
constexpr bool MembersPrecedeTheirBundle() {
    for (int32_t bundle = NameCode::kFirstBundle; bundle < NameCode::kCount; ++bundle) {
        const int32_t at = bundle - NameCode::kFirstBundle;
        for (uint32_t i = kBundleStart[at]; i < kBundleStart[at + 1]; ++i) {
            if (kBundleMembers[i] >= bundle) return false;
        }
    }
    return true;
}
// So following member bundles always ends.
static_assert(MembersPrecedeTheirBundle(), "a bundle lists only lower ids");
// Adding a member means raising every later start by one, the extra end entry included. This check
// compares only that last entry with the length of the list, so a wrong start in the middle has to
// be found by eye.
static_assert(kBundleStart[NameCode::kCount - NameCode::kFirstBundle] == sizeof(kBundleMembers) / sizeof(kBundleMembers[0]),
              "the start table covers every member");

// Asked anew on each lookup, so the answer follows what Installation reports at that time. A
// category without a case of its own is refused: its codes keep their rows, texts and members but
// cannot be found by name or hash.
bool IsFoundByName(int32_t category) {
    switch (category) {
        case NameCode::kCategory_Always: return true;
        case NameCode::kCategory_Alchemist: return Installation::HasAlchemistCampaign();
        case NameCode::kCategory_Reaper: return Installation::HasReaperCampaign();
        default: return false;
    }
}
}  // namespace

const NameCode::Row* NameCode::GetTable() { return kTable.rows; }

// Null for an id outside the table. The category plays no part, so this also gives the text of a
// code that the lookups refuse.
const char* NameCode::GetText(int32_t code) { return code >= 0 && code < kCount ? kTexts[code] : nullptr; }

// Gives a count and a pointer into the static list, which the caller does not own. The bundle
// kFirstBundle + 2 has starts 16 and 19, so it gets 3 members: 247, 40 and 95. A plain code or an
// id outside the table gets a count of 0 and a null pointer.
NameCode::Members NameCode::GetMembers(int32_t code) {
    if (code < kFirstBundle || code >= kCount) return {0, nullptr};
    const int32_t at = code - kFirstBundle;
    // Reading at + 1 is valid for the last bundle too, because the start table has one extra
    // entry.
    return {uint32_t(kBundleStart[at + 1] - kBundleStart[at]), kBundleMembers + kBundleStart[at]};
}

int32_t NameCode::FindByName(const char* text) {
    if (!text || text[0] == '\0') return -1;
    const uint32_t hash = qzHashString(text);
    // Hash 0 counts as "no code" here and in FindByHash, so a text that hashed to 0 could not be
    // found.
    return hash != 0 ? FindByHash(hash) : -1;
}

int32_t NameCode::FindByHash(uint32_t hash) {
    if (hash == 0) return -1;
    for (int32_t id = 0; id < kCount; ++id) {
        const Row& row = kTable.rows[id];
        // A row whose hash matches but whose category is closed does not end the search. If
        // several open rows shared a hash, the lowest id would win.
        if (row.hash == hash && IsFoundByName(row.category)) return id;
    }
    return -1;
}

// A code implies itself, and this holds for any id, even one outside the table. Otherwise the
// members are searched depth first: for bundle kFirstBundle + 2 and code 40, member 247 and
// everything under it is tried first, then member 40 matches itself.
bool NameCode::Implies(int32_t bundle, int32_t code) {
    if (code == bundle) return true;
    const Members members = GetMembers(bundle);
    return ImpliesAny(code, members.count, members.ids);
}

// Also serves a list that is not a bundle, such as a caller's own set of codes. Note the order of
// arguments: the code sought comes first here but second in Implies. With a count of 0 the pointer
// is never read, so the null list of a plain code simply gives false.
bool NameCode::ImpliesAny(int32_t code, uint32_t count, const int32_t* members) {
    for (uint32_t i = 0; i < count; ++i) {
        if (Implies(members[i], code)) return true;
    }
    return false;
}
