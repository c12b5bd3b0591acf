/*
 * Compares C strings and edits them in place. The checked comparisons report null arguments
 * through the assertion, then share two templates whose flag turns case folding on at compile
 * time. The two editing functions work directly in the caller's buffer: one can only shrink or
 * keep the text, so it runs forward over itself, while the other grows it and therefore reads from
 * a copy.
 */
#include "qzString.h"

#include <cstring>

#include "qzAssert.h"

namespace {
// The source names the assertion texts show.
constexpr const char* kStringSource = "src\\qzString";
constexpr const char* kGlobalsSource = "src\\qzGlobals";
constexpr size_t kColonCopySize = 2048;

inline char Fold(char ch) { return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch; }

template <bool kFold>
bool Equals(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const char ca = kFold ? Fold(*a) : *a;
        const char cb = kFold ? Fold(*b) : *b;
        if (ca != cb) return false;
        // Both characters are equal here, so one test finds the end of both strings.
        if (ca == '\0') return true;
    }
}

template <bool kFold>
bool BeginsWith(const char* prefix, const char* string) {
    // A string shorter than the prefix fails at its terminator, so nothing past it is read. An
    // empty prefix matches any string.
    for (; *prefix; ++prefix, ++string) {
        if ((kFold ? Fold(*prefix) : *prefix) != (kFold ? Fold(*string) : *string)) return false;
    }
    return true;
}
}  // namespace

// The comparisons report the condition with an empty message.
#define QZ_STRING_CHECK(cond, text)                                     \
    do {                                                                \
        if (!(cond)) qzAssert(text, kStringSource, __LINE__, "%s", ""); \
    } while (0)

bool qzStrEquals(const char* a, const char* b) {
    QZ_STRING_CHECK(a != nullptr, "a != nullptr");
    QZ_STRING_CHECK(b != nullptr, "b != nullptr");
    return Equals<false>(a, b);
}

bool qzStrEqualsNoCase(const char* a, const char* b) {
    QZ_STRING_CHECK(a != nullptr, "a != nullptr");
    QZ_STRING_CHECK(b != nullptr, "b != nullptr");
    return Equals<true>(a, b);
}

bool qzStrBeginsWith(const char* beginsWith, const char* string) {
    QZ_STRING_CHECK(string != nullptr, "string != nullptr");
    QZ_STRING_CHECK(beginsWith != nullptr, "beginsWith != nullptr");
    return BeginsWith<false>(beginsWith, string);
}

bool qzStrBeginsWithNoCase(const char* beginsWith, const char* string) {
    QZ_STRING_CHECK(string != nullptr, "string != nullptr");
    QZ_STRING_CHECK(beginsWith != nullptr, "beginsWith != nullptr");
    return BeginsWith<true>(beginsWith, string);
}

bool qzStrContains(const char* string, const char* contains) {
    QZ_STRING_CHECK(string != nullptr, "string != nullptr");
    QZ_STRING_CHECK(contains != nullptr, "contains != nullptr");
    for (; *string; ++string)
        if (BeginsWith<false>(contains, string)) return true;
    return false;
}

bool qzStrEqual(const char* a, const char* b) { return Equals<false>(a, b); }

bool qzStrReplace(char* text, const char* find, const char* replace) {
    const size_t textLen = strlen(text);
    const size_t findLen = strlen(find);
    const size_t repLen = strlen(replace);
    // The forward pass relies on this: a longer replacement would overwrite text not yet read.
    if (!(repLen <= findLen)) qzAssert("repLen <= findLen", kGlobalsSource, __LINE__, "%s", "");
    // An empty find would match at the same place for ever.
    if (textLen == 0 || findLen == 0) return false;

    char* read = text;
    char* write = text;
    bool replaced = false;
    while (char* hit = strstr(read, find)) {
        const size_t kept = size_t(hit - read);
        // Once the text has shrunk, source and destination can overlap, which memmove allows and
        // memcpy does not.
        memmove(write, read, kept);
        write += kept;
        memmove(write, replace, repLen);
        write += repLen;
        // The search goes on behind the match, so replaced text is not searched again: "ab" to "a"
        // turns "abb" into "ab", not "a".
        read = hit + findLen;
        replaced = true;
        if (*read == '\0') {
            *write = '\0';
            return true;
        }
    }
    if (!replaced) return false;
    // Moves the rest down together with its terminator.
    memmove(write, read, strlen(read) + 1);
    return true;
}

bool qzReplaceColons(char* text) {
    if (!strchr(text, ':')) return false;
    const size_t length = strlen(text);
    // The output gets ahead of the input as it grows, so the input is read from this copy. The
    // text must be shorter than 2048 characters to fit with its terminator.
    char strCopy[kColonCopySize];
    if (!(length < sizeof(strCopy))) qzAssert("strlen(base) < sizeof(strCopy)", kGlobalsSource, __LINE__, "%s", "");
    memcpy(strCopy, text, length + 1);

    // Each replacement grows the text by one; stop replacing before it would pass 2046 characters.
    size_t room = (sizeof(strCopy) - 1) - length;
    const char* read = strCopy;
    char* write = text;
    const char* colon;
    // A text of 2040 characters starts with room 7, so six colons are replaced and the length ends
    // at 2046.
    while ((colon = strchr(read, ':')) != nullptr && room > 1) {
        const size_t kept = size_t(colon - read);
        memcpy(write, read, kept);
        write += kept;
        *write++ = ' ';
        *write++ = '-';
        --room;
        read = colon + 1;
        if (*read == '\0') {
            *write = '\0';
            return true;
        }
    }
    // Colons left when the room ran out are copied unchanged, and the answer is still true.
    memcpy(write, read, strlen(read) + 1);
    return true;
}

#undef QZ_STRING_CHECK
