// The name-code word filters and the "@" value macros of dialogue texts.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "hud/MinigameScore.h"
#include "media/DialogueManager.h"
#include "save/NameCode.h"
#include "save/SaveManager.h"
#include "save/SessionManager.h"
#include "qzAssert.h"
#include "qzPlatform.h"
#include "qzString.h"

namespace {
constexpr uint32_t kBufferSize = DialogueManager::kTextBufferSize;
// Numbers compared with qzPlatform's GetLanguage. ApplyNameCodeFilters also tests 2 for the
// Italian and 4 for the Spanish table as plain literals.
constexpr uint32_t kLanguageFrench = 1, kLanguageGerman = 3, kLanguageKanji = 5, kLanguageKana = 6;
constexpr uint32_t kCodeButts = 0, kCodeJarJar = 207, kCodeSamurai = 208, kCodeSquid = 209;
// Caps only the hours of the "@t" play time; its minutes and seconds keep running.
constexpr uint32_t kMaxHours = 999;

// kPlain lets Apply choose the routine by comparing byte lengths; kKana selects the hiragana check
// whatever the lengths are.
enum Method { kPlain, kKana };
struct Pair {
    const char* pattern;
    const char* replacement;
    Method method = kPlain;
};

// FormatMacro writes here and ApplyMacros reads it. The text survives between calls, so a letter
// that is no macro inserts the last value formatted.
char s_replacement[kBufferSize];

// A longer replacement goes through ReplaceFirst, a (K) pair through ReplaceAll, the rest in place.
void Apply(char* text, const Pair* pairs, size_t count) {
    // Pairs run in table order, each over the result of the ones before it, so moving an entry can
    // change the outcome.
    for (size_t i = 0; i < count; ++i) {
        const Pair& pair = pairs[i];
        if (pair.method == kKana) ReplaceAll(text, pair.pattern, pair.replacement);
        else if (strlen(pair.replacement) > strlen(pair.pattern)) ReplaceFirst(text, pair.pattern, pair.replacement);
        else qzStrReplace(text, pair.pattern, pair.replacement);
    }
}
// Takes the count from the array type, so a table can grow without a separate size to maintain.
template <size_t N>
void Apply(char* text, const Pair (&pairs)[N]) {
    Apply(text, pairs, N);
}

// The blanks in the patterns stand in for word edges, as matching is by bytes. " Me" has to
// precede the pairs that produce "Meesa ": run later, it would turn " I " into " Meesa " and then
// " Meesaesa ". For the same reason a text must pass through this table only once.
const Pair kJarJar[] = {
    {" me", " meesa"}, {" Me", " Meesa"}, {"Your", "Yoosa"}, {"your", "yoosa"}, {"You're", "Yoosa"},
    {"you're", "yoosa"}, {"You ", "Yoosa "}, {"you ", "yoosa "}, {" us", " oosa"}, {"This ", "Deesa "},
    {"this ", "deesa "}, {"I ", "Meesa "}, {"My ", "Meesa "}, {"my ", "meesa "}, {"thy ", "yoosa "},
    {"Thy ", "Yoosa "}, {"We've", "Weesa "}, {"we've", "weesa "}, {"We ", "Weesa "}, {"we ", "weesa "},
    {"okay ", "okeeday "}, {"ok ", "okeeday "}, {"rude ", "wude "}, {"fighting ", "crunchin' "},
    {"fight ", "crunchin' "},
};
// No replacement is longer than its pattern here, so these pairs take the in-place route and
// cannot outgrow the buffer. The same holds for the French, Italian and German tables.
const Pair kButtsEnglish[] = {{"ostrel", "butt"}, {"Ostrel", "Butt"}, {"Tolvin", "Butt"}, {"tolvin", "butt"},
                              {"Health", "Butt"}, {"health", "butt"}, {"Magic", "Butt"}, {"magic", "butt"}};
const Pair kButtsFrench[] = {{"Destin", "Prout"}, {"destin", "prout"}, {"Courage", "Prout"}, {"courage", "prout"},
                             {"Festin", "Prout"}, {"festin", "prout"}, {"Ostrel", "Prout"}, {"ostrel", "prout"},
                             {"Tolvin", "Prout"}, {"tolvin", "prout"}};
const Pair kButtsItalian[] = {{"Magia", "Pupu"}, {"magia", "pupu"}, {"Vita", "Pupu"}, {"vita", "pupu"},
                              {"Arma", "Pupu"}, {"arma", "pupu"}, {"Reliquia", "Pupu"}, {"reliquia", "pupu"},
                              {"Torre", "Pupu"}, {"torre", "pupu"}, {"Salute", "Pupu"}, {"salute", "pupu"}};
const Pair kButtsGerman[] = {{"ostrel", "butt"}, {"Ostrel", "Butt"}, {"Tolvin", "Butt"}, {"tolvin", "butt"}};
// Mixed lengths: "Reliquia" shrinks to "Chufla" and is replaced in place, while "Vida" (4 bytes to
// 6) grows and goes through ReplaceFirst.
const Pair kButtsSpanish[] = {
    {"Albricias", "Chufla"}, {"albricias", "chufla"}, {"Reliquia", "Chufla"}, {"reliquia", "chufla"},
    {"Partitura", "Chufla"}, {"partitura", "chufla"}, {"Vida", "Chufla"},
    {"vida", "chufla"}, {"Aala", "Chufla"}, {"aala", "chufla"}, {"Orden", "Chufla"}, {"orden", "chufla"},
    {"Torre", "Chufla"}, {"torre", "chufla"},
};
// "アルチ・ポーション" must stay ahead of "ポーション", which is part of it; the shorter pair would otherwise
// consume its ending and the longer one would never match.
const Pair kSquidKanji[] = {
    {"ボクメツ", "ゼツメツ"}, {"エンチャントレス", "乙姫"}, {"魔力", "イカスミ"}, {"体力", "度胸"},
    {"魔法", "漁法"}, {"勇者", "漁師"}, {"レリック", "釣り具"}, {"エッセンス", "ダシ汁"},
    {"アルチ・ポーション", "究極のスープ"}, {"ポーション", "スープ"}, {"サイファーコイン", "サイファーコンブ"},
    {"ボム", "ウニ"},
};
const Pair kSquidKana[] = {
    {"ボクメツ", "ゼツメツ"}, {"エンチャントレス", "おとひめ"}, {"まりょく", "イカスミ"},
    {"たいりょく", "どきょう"}, {"まほう", "ぎょほう"}, {"ゆうしゃ", "りょうし"}, {"レリック", "つりぐ"},
    {"エッセンス", "ダシじる"}, {"アルチ・ポーション", "きゅうきょくスープ"}, {"ポーション", "スープ"},
    {"サイファーコイン", "サイファーコンブ"}, {"ボム", "ウニ"},
};
// The pair with the closing tag comes first because it moves the honorific inside the tag. With
// the bare name first, "エンチャントレス</f>様" would end as "お局様</f>様", with the honorific doubled.
const Pair kSamuraiKanji[] = {
    {"エンチャントレス</f>様", "お局様</f>"}, {"エンチャントレス", "お局様"}, {"です。", "でござる。"},
    {"ありがとう", "かたじけない"}, {"あなた", "おぬし"}, {"魔力", "妖力"}, {"体力", "根性"},
    {"魔法", "妖術"}, {"勇者", "浪人"},
};
const Pair kSamuraiKana[] = {
    {"エンチャントレス</f>さま", "おつぼねさま</f>"}, {"エンチャントレス", "おつぼねさま"},
    {"です。", "でござる。"}, {"ありがとう", "かたじけない"}, {"あなた", "おぬし"},
    {"まりょく", "ようりょく"}, {"たいりょく", "こんじょう"}, {"まほう", "ようじゅつ"}, {"ゆうしゃ", "ろうにん"},
};

// Decodes the three bytes before the hit as one UTF-8 character; fewer than three bytes means no
// hiragana. For example E3 81 AE gives 0x306E, which is in the range, while the katakana "ボ"
// (0x30DC) is not.
bool IsHiraganaBefore(const char* text, const char* at) {
    if (at - text < 3) return false;
    const auto* b = reinterpret_cast<const uint8_t*>(at - 3);
    if ((b[0] & 0xF0) != 0xE0 || (b[1] & 0xC0) != 0x80 || (b[2] & 0xC0) != 0x80) return false;
    const uint32_t code = ((b[0] & 0x0Fu) << 12) | ((b[1] & 0x3Fu) << 6) | (b[2] & 0x3Fu);
    return code >= 0x3041 && code <= 0x309E;
}

// Every occurrence from left to right while the result stays within the buffer; skip(hit) keeps one.
template <typename Skip>
bool ReplaceGrowing(char* text, const char* pattern, const char* replacement, Skip skip) {
    // The source is read from this copy because a growing result written into text would overwrite
    // characters not yet read. Being static, it serves one call at a time.
    static char copy[kBufferSize];
    const size_t findLen = strlen(pattern), repLen = strlen(replacement);
    if (findLen == 0) return false;
    QZ_ASSERT_TEXT(strlen(text) < sizeof(copy), "strlen(base) < sizeof(strCopy)");
    strncpy(copy, text, sizeof(copy) - 1);
    copy[sizeof(copy) - 1] = 0;
    size_t length = strlen(copy);
    const char* read = copy;
    char* write = text;
    bool replaced = false;
    while (const char* hit = strstr(read, pattern)) {
        const size_t kept = size_t(hit - read);
        memcpy(write, read, kept);
        write += kept;
        // The test looks at the copy, so it sees the character that stood before the hit
        // originally, not a replacement just written. A kept hit advances by one byte and the
        // search resumes there.
        if (skip(copy, hit)) {
            *write++ = *hit;
            read = hit + 1;
            continue;
        }
        // length counts the whole result, including the unread tail. At 2044 bytes, " me" to "
        // meesa" adds 3 and just fits in 2047; at 2045 it stops, and the tail is copied unchanged
        // from this hit on.
        if (length + repLen - findLen > kBufferSize - 1) {
            read = hit;
            break;
        }
        memcpy(write, replacement, repLen);
        write += repLen;
        length += repLen - findLen;
        // Continues behind the hit in the copy, so a replacement that contains its own pattern,
        // such as " meesa" for " me", is not matched again.
        read = hit + findLen;
        replaced = true;
    }
    // Appends whatever follows the last handled hit, with its terminator; without a hit this is
    // the whole text.
    memmove(write, read, strlen(read) + 1);
    return replaced;
}

// Full-width forms of '!'..'~' and the ideographic blank, for Japanese - Kanji.
void ToFullWidth(const char* in, char* out, size_t size) {
    char* dest = out;
    for (const char* c = in; *c; ++c) {
        const uint8_t byte = uint8_t(*c);
        uint32_t code = byte;
        // Keeps the ASCII order: 'A' is 0x20 after '!' and becomes U+FF21. The input has to be
        // ASCII, since each byte is taken as a code point of its own.
        if (byte >= '!' && byte <= '~') code = 0xFF01 + (byte - '!');
        else if (byte == ' ') code = 0x3000;
        const size_t need = code < 0x80 ? 1 : 3;
        QZ_ASSERT_TEXT(size_t(dest - out) + need < size, "(char *)dest < replacement + sizeof(replacement)");
        // Stops before a character that would not fit whole together with the terminator.
        if (size_t(dest - out) + need >= size) break;
        if (code < 0x80) {
            *dest++ = char(code);
        } else {
            *dest++ = char(0xE0 | (code >> 12));
            *dest++ = char(0x80 | ((code >> 6) & 0x3F));
            *dest++ = char(0x80 | (code & 0x3F));
        }
    }
    *dest = 0;
}

// Each round clears the lowest set bit, so 0b1100 takes two rounds and zero takes none.
uint32_t CountBits(uint64_t bits) {
    uint32_t count = 0;
    for (; bits; bits &= bits - 1) ++count;
    return count;
}

// The macro's text into s_replacement; false leaves the previous replacement (a character that is no macro).
bool FormatMacro(char letter) {
    // Both managers are used before the letter is examined, so they must exist even for a letter
    // that is no macro.
    SessionManager* session = SessionManager::Get();
    const SaveSlotRecord& slot = SaveManager::Get()->GetActiveRecord();
    char* out = s_replacement;
    const size_t size = sizeof(s_replacement);
    switch (letter) {
    case 'a': snprintf(out, size, "%s", session->GetNewerRecording() < SessionManager::kRecording_NoFirst ? "1" : "0"); return true;
    case 'b': {
        // Limits the count to bits 0 to 46. Scrolls are matched bit by bit: collected 0b111 with
        // 0b001 turned in gives 2.
        const uint64_t mask = (uint64_t(1) << 47) - 1;
        snprintf(out, size, "%i", int(CountBits(slot.uSongScrollsCollected & ~slot.uSongScrollsTurnedIn & mask)));
        return true;
    }
    case 'c':
    case 'k': snprintf(out, size, "%i", session->m_quotedAmount); return true;
    case 'd': snprintf(out, size, "%i", int(slot.rStats[0])); return true;
    case 'm': snprintf(out, size, "%i", int(slot.rStats[1])); return true;
    case 'j': snprintf(out, size, "%i", int(slot.rStats[6])); return true;
    case 's': snprintf(out, size, "%i", int(slot.rStats[7])); return true;
    case 'n': snprintf(out, size, "%i", int(slot.rStats[8])); return true;
    case 'o': snprintf(out, size, "%i", int(slot.rStats[9])); return true;
    case 'u': snprintf(out, size, "%i", int(slot.rStats[12])); return true;
    case 'v': snprintf(out, size, "%i", int(slot.rStats[13])); return true;
    case 'e': snprintf(out, size, "%i", int(session->m_clockTime)); return true;
    case 'f': snprintf(out, size, "%i", int(session->m_clockLimit)); return true;
    case 'g': snprintf(out, size, "%i", int(MinigameScore::s_current.m_score)); return true;
    case 'h': snprintf(out, size, "%i", int(MinigameScore::s_current.m_target)); return true;
    case 'i': snprintf(out, size, "%i", int(slot.uWaylinkDraws)); return true;
    case 'l': snprintf(out, size, "%i", int(slot.uWaylinkLosses)); return true;
    case 'w': snprintf(out, size, "%i", int(slot.uWaylinkWins)); return true;
    case 'p': snprintf(out, size, "%s", "Rival"); return true;
    case 'q': {
        // Subtracts the two counts over six bits rather than matching individual tickets, so the
        // difference can be negative and is shown as 0.
        const int tickets = int(CountBits(slot.uMealTicketCollected & 0x3F)) - int(CountBits(slot.uMealTicketTurnedIn & 0x3F));
        snprintf(out, size, "%i", tickets > 0 ? tickets : 0);
        return true;
    }
    case 'r': snprintf(out, size, "%s", session->m_songScrollName); return true;
    case 't': {
        // A play time of zero or below counts as 0. 3725 seconds give "1:02:05".
        const uint64_t seconds = slot.fPlayTime > 0.0 ? uint64_t(slot.fPlayTime) : 0;
        uint64_t hours = seconds / 3600;
        if (hours > kMaxHours) hours = kMaxHours;
        snprintf(out, size, "%i:%02i:%02i", int(hours), int(seconds / 60 % 60), int(seconds % 60));
        return true;
    }
    case 'x':
        if (session->m_multiplayer) snprintf(out, size, "%" PRIu64, slot.uDeathCount);
        else snprintf(out, size, "%i", int(slot.rStats[2]));
        return true;
    // The first two further counters of player 0's stage record.
    case 'y': snprintf(out, size, "%i", session->m_stageRecords[0].m_counters[0]); return true;
    case 'z': snprintf(out, size, "%i", session->m_stageRecords[0].m_counters[1]); return true;
    default: return false;
    }
}

void ApplyMacros(char* text, uint32_t language) {
    static char converted[kBufferSize];
    for (char* at = strchr(text, '@'); at; at = strchr(at, '@')) {
        // Leaving here also keeps at + 2 below from pointing past the terminator.
        if (at[1] == 0) break;  // content never ends a text with "@"
        const char letter = at[1];
        FormatMacro(letter);
        const char* insert = s_replacement;
        // Only the Kanji language widens values; the scroll name of "@r" is inserted as stored,
        // since ToFullWidth handles ASCII only.
        if (language == kLanguageKanji && letter != 'r') {
            ToFullWidth(s_replacement, converted, sizeof(converted));
            insert = converted;
        }
        const size_t insertLen = strlen(insert), tailLen = strlen(at + 2);
        const size_t head = size_t(at - text);
        // The text stays within its buffer: an insertion that does not fit is cut.
        const size_t room = kBufferSize - 1 - head - tailLen;
        // With 10 bytes before the macro and 2030 after it, room is 7, so a value of 9 bytes loses
        // its last two. The two bytes of the macro itself are freed, so room is at least 2 for a
        // text that fits its buffer.
        const size_t used = insertLen < room ? insertLen : room;
        // The tail moves first, because a value longer than the two macro bytes would overwrite
        // its start.
        memmove(at + used, at + 2, tailLen + 1);
        memcpy(at, insert, used);
        // Steps over the inserted value, so an "@" inside it is not expanded.
        at += used;
    }
}
}  // namespace

// Replaces each occurrence from left to right, not just the first, as its skip test keeps none.
// The replacement must be longer than the pattern, which Apply ensures by its length check.
bool ReplaceFirst(char* text, const char* pattern, const char* replacement) {
    QZ_ASSERT_TEXT(strlen(replacement) > strlen(pattern), "repLen > findLen");
    if (!strstr(text, pattern)) return false;
    ReplaceGrowing(text, pattern, replacement, [](const char*, const char*) { return false; });
    return true;
}

// Hits kept because of the hiragana test do not count as replacements in the result.
bool ReplaceAll(char* text, const char* pattern, const char* replacement) {
    return ReplaceGrowing(text, pattern, replacement, IsHiraganaBefore);
}

void DialogueManager::ApplyNameCodeFilters(char* text) {
    const SessionManager* session = SessionManager::Get();
    const uint32_t language = qzPlatform::Get().GetLanguage();
    if (session->IsNameCodeActive(kCodeJarJar)) Apply(text, kJarJar);
    // Either code selects these tables; the Japanese languages have none, and a language without a
    // case of its own gets the English one.
    if (session->IsNameCodeActive(kCodeButts) || session->IsNameCodeActive(kCodeSquid)) {
        switch (language) {
        case kLanguageFrench: Apply(text, kButtsFrench); break;
        case 2: Apply(text, kButtsItalian); break;
        case kLanguageGerman: Apply(text, kButtsGerman); break;
        case 4: Apply(text, kButtsSpanish); break;
        case kLanguageKanji:
        case kLanguageKana: break;
        default: Apply(text, kButtsEnglish); break;
        }
    }
    // Runs before the samurai tables, so with both codes active a shared word such as "魔力" has
    // already become "イカスミ" and the samurai pair no longer finds it.
    if (session->IsNameCodeActive(kCodeSquid)) {
        if (language == kLanguageKanji) Apply(text, kSquidKanji);
        if (language == kLanguageKana) Apply(text, kSquidKana);
    }
    if (session->IsNameCodeActive(kCodeSamurai)) {
        if (language == kLanguageKanji) Apply(text, kSamuraiKanji);
        if (language == kLanguageKana) Apply(text, kSamuraiKana);
    }
    // Runs last and regardless of name codes, so inserted values such as a scroll name are not
    // altered by the word filters.
    ApplyMacros(text, language);
}
