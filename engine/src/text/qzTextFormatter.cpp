/*
 * Format builds one line per turn of its outer loop, adding up widths code by code and remembering
 * the last place where a break is allowed. When the width passes the limit it goes back to that
 * place and the next line starts there. Inline tags are created by ParseTag the first time they
 * are reached and kept in the results' lists; text read again after a rollback finds them there by
 * position. The results own the tags, and both tags and lines point into the request's text, which
 * must outlive them.
 */
#include "qzTextFormatter.h"

#include <cstring>

#include "qzAssert.h"
#include "qzFont.h"
#include "qzPlatform.h"
#include "qzTextTag.h"

namespace {
// Characters that may not begin a line. The zero ends the table for InTable, so new codes go
// before it.
const uint32_t kNoLineStart[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF01, 0x2019, 0x201D, 0xFF09,
                                 0x3015, 0xFF3D, 0xFF5D, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x002C, 0x002E, 0x003F,
                                 0x0021, 0x3005, 0x30FC, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085,
                                 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7,
                                 0x30EE, 0x309B, 0x309C, 0x0025, 0x30FD, 0x30FE, 0x309D, 0x309E, 0x3003, 0x2032, 0x2033,
                                 0x2103, 0x00B0, 0x3017, 0x3019, 0x301B, 0x301C, 0xFF5E, 0};
const uint32_t kNoLineEnd[] = {0x2018, 0x201C, 0xFF08, 0x3014, 0xFF3B, 0xFF5B, 0x3008, 0x300A, 0x300C, 0x300E,
                               0x3010, 0xFFE5, 0xFF04, 0xFFE0, 0xFFE1, 0xFF20, 0x3012, 0x266F, 0};
// With kana text a line may break only after one of these, or before a space.
const uint32_t kKanaBreakAfter[] = {0x002D, 0xFF0D, 0x3001, 0x3002, 0};

bool InTable(const uint32_t* table, uint32_t code) {
    for (; *table; ++table) {
        if (*table == code) return true;
    }
    return false;
}

bool IsTagNameEnd(char c) { return c == ' ' || c == '/' || c == '>'; }

// Characters (code points) from the '<' at start through the tag's closing '>', or 0 when the text ends first.
int32_t MeasureTag(const char* start, const char** close) {
    // Skips UTF-8 continuation bytes so that the result fits the code point counts Format keeps;
    // the closing '>' is counted, so "<b>" gives 3.
    int32_t count = 0;
    for (const char* p = start; *p; ++p) {
        if ((uint8_t(*p) & 0xC0) != 0x80) ++count;
        if (*p == '>') {
            *close = p;
            return count;
        }
    }
    return 0;
}

// Everything Format must restore to end a line at an earlier place.
struct BreakPoint {
    const char* position;
    int32_t remaining;
    float width;
    int32_t count;
};

// Reads the tag at position, creating it when it opens; null when the text there is not a tag.
qzTextTag* ParseTag(qzTextFormatRequest& request, const char* position, bool closing) {
    const char* name = position + (closing ? 2 : 1);
    int32_t nameLength = 0;
    // Stops one past the longest allowed name, so a 17-character name is seen as too long and
    // rejected. A name cut off by the end of the text fails the check below, since the terminator
    // is no name end.
    while (nameLength <= qzTextFormatter::kMaxTagName && name[nameLength] && !IsTagNameEnd(name[nameLength])) {
        ++nameLength;
    }
    if (nameLength == 0 || nameLength > qzTextFormatter::kMaxTagName || !IsTagNameEnd(name[nameLength])) return nullptr;

    int32_t factoryIndex = -1;
    // A tag name may be shortened: "sh" would match a factory named "shake". The first match wins,
    // so the order of the factory table decides between names with the same beginning.
    for (int32_t i = 0; i < g_textTagCount; ++i) {
        const char* factoryName = g_textTagFactories[i].name;
        if (strlen(factoryName) >= size_t(nameLength) && strncmp(factoryName, name, size_t(nameLength)) == 0) {
            factoryIndex = i;
            break;
        }
    }
    if (factoryIndex < 0) return nullptr;

    // A tag without its '>' is shown as it is: player names reach the formatter.
    const char* close = nullptr;
    const int32_t length = MeasureTag(position, &close);
    if (length == 0) return nullptr;

    qzTextFormatResults* results = request.results;
    if (closing) {
        // Searches from the tail, so a closing tag ends the innermost open tag of its kind. The
        // tag stays in openTags, which owns it, and joins closedTags through its second node. A
        // closing tag without a partner gives null and is shown as text.
        for (qzListNode<qzTextTag>* node = results->openTags.GetTail(); node; node = node->prev) {
            qzTextTag* tag = node->owner;
            if (tag->m_factoryIndex != factoryIndex || tag->m_end) continue;
            tag->m_end = position;
            tag->m_closeLength = length;
            results->closedTags.PushBack(&tag->m_closedNode);
            return tag;
        }
        return nullptr;
    }

    qzTextTag* tag = g_textTagFactories[factoryIndex].factory->Create(request.tagContext, 0, 0);
    if (!tag) return nullptr;
    tag->m_factoryIndex = factoryIndex;
    tag->m_start = position;
    tag->m_openLength = length;
    results->openTags.PushBack(&tag->m_openNode);

    // The slash of a "/>" ending must not become part of the last attribute value.
    const char* end = (close > position && close[-1] == '/') ? close - 1 : close;
    const char* p = name + nameLength;
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        const char* attrName = p;
        while (p < end && *p != '=' && *p != ' ') ++p;
        // A word without '=' is skipped. Values run to the next space, so they can't contain one
        // and quotes would be part of them.
        if (p >= end || *p != '=') continue;
        const int32_t attrNameLength = int32_t(p - attrName);
        const char* value = ++p;
        while (p < end && *p != ' ') ++p;
        const int32_t index = tag->FindAttribute(attrName, attrNameLength);
        // The value points into the text and is not terminated; the length marks its end.
        if (index >= 0) tag->SetAttribute(index, value, int32_t(p - value));
    }
    tag->OnParsed();
    return tag;
}
}  // namespace

// Deleting a tag unlinks it from both lists in its destructor, which is what lets the first loop
// end.
qzTextFormatResults::~qzTextFormatResults() {
    while (qzTextTag* tag = openTags.GetFirst()) delete tag;
    while (qzTextTag* tag = closedTags.GetFirst()) tag->m_closedNode.Unlink();
}

// Tells whether a line may end between the two characters. Before a space it may, unless the
// previous character must not end a line. Kanji text also breaks after '-' and before codes from
// 0x2000 up, so 0x65E5 and 0x672C may part, but 0x3002 never begins a line. Other languages break
// after a hyphen, as in "well-known".
bool qzTextFormatter::CanBreak(uint32_t previous, uint32_t current, uint32_t language) {
    if (current == 0x20 || current == 0x3000) return !InTable(kNoLineEnd, previous);
    if (language == kLanguage_JapaneseKanji) {
        return (previous == '-' || (current >= 0x2000 && !InTable(kNoLineEnd, previous))) &&
               !InTable(kNoLineStart, current);
    }
    if (language == kLanguage_JapaneseKana) return InTable(kKanaBreakAfter, previous) && !InTable(kNoLineStart, current);
    return previous == '-' && !InTable(kNoLineStart, current);
}

qzTextTag* qzTextFormatter::FindTag(const qzList<qzTextTag>& list, bool closing, const char* position) {
    for (qzListNode<qzTextTag>* node = list.GetHead(); node; node = node->next) {
        if ((closing ? node->owner->m_end : node->owner->m_start) == position) return node->owner;
    }
    return nullptr;
}

void qzTextFormatter::Format(qzTextFormatRequest& request) {
    qzTextFormatResults* results = request.results;
    const qzFont* font = request.font;
    const bool kerning = font && font->GetKerningCount() != 0;
    const bool tagsOn = g_textTagCount >= 1;
    // Advances are in pixels and need this factor; kernings are added below with the scale alone.
    const float advanceScale = qzFont::kPixelsToWorld * request.scale.x;

    int32_t lineIndex = 0;
    // The start of the text counts as following a line end, so its leading spaces are kept; only
    // wrapped lines lose theirs.
    bool afterNewline = true;
    const char* position = request.text ? request.text : "";
    int32_t remaining = request.remaining;

    // A negative remaining counts down away from zero and so sets no limit.
    while (*position && remaining != 0 && lineIndex < kMaxLines) {
        float width = 0.0f;
        int32_t count = 0;
        const char* lineStart = position;
        qzTextReader reader(position, remaining);
        BreakPoint breakPoint{position, remaining, 0.0f, 0};
        bool haveBreak = false;
        bool softLock = false;
        bool started = false;
        uint32_t kernPredecessor = 0;
        bool endedByNewline = false;

        auto consume = [&](int32_t codes) {
            for (int32_t i = 0; i < codes; ++i) reader.Advance();
            count += codes;
            remaining -= codes;
            position = reader.GetPosition();
        };
        // The reader is not moved back, so whoever calls this must end the line at once; the next
        // line creates a new reader at the restored position.
        auto rollBack = [&]() {
            position = breakPoint.position;
            remaining = breakPoint.remaining;
            width = breakPoint.width;
            count = breakPoint.count;
        };
        auto saveBreak = [&]() {
            breakPoint = {position, remaining, width, count};
            haveBreak = true;
        };

        for (;;) {
            const uint32_t c = reader.Peek(0);
            if (c == 0) break;
            const uint32_t next = reader.Peek(1);
            const uint32_t previous = reader.GetCurrent();

            if (tagsOn && c == '<' && next != 0) {
                const bool closing = next == '/' && reader.Peek(2) != 0;
                // Looks among the known tags first, because a rollback can bring the same tag
                // round again. Parsing it twice would create a second tag, or let a closing tag
                // end an outer one.
                qzTextTag* tag = FindTag(closing ? results->closedTags : results->openTags, closing, position);
                if (!tag) tag = ParseTag(request, position, closing);
                if (tag) {
                    if (!softLock && request.breakBeforeTags && CanBreak(previous, '<', request.language)) saveBreak();
                    if (!closing) {
                        width += tag->GetWidth();
                        // A tag too wide for the line moves to the next one only if there is a
                        // break to go back to; otherwise it stays and the line runs over.
                        if (width > request.maxWidth && haveBreak) {
                            rollBack();
                            break;
                        }
                    }
                    consume(closing ? tag->m_closeLength : tag->m_openLength);
                    // In Japanese text a soft break tag takes over: from here to the end of the
                    // line only further soft break tags save a break, and the next line begins
                    // after the tag.
                    if (tag->m_type == qzTextTag::kType_SoftBreak &&
                        (request.language == kLanguage_JapaneseKanji || request.language == kLanguage_JapaneseKana)) {
                        saveBreak();
                        softLock = true;
                    }
                    started = true;
                    continue;
                }
            }
            if (c == '\r' || c == '\n') {
                reader.Advance();
                --remaining;
                // "\r\n" is one line end. Its characters lower remaining but are not in the line's
                // count: "a\r\nb" gives two lines of one character each.
                if (c == '\r' && reader.Peek(0) == '\n' && remaining != 0) {
                    reader.Advance();
                    --remaining;
                }
                position = reader.GetPosition();
                endedByNewline = true;
                break;
            }

            // Saved before the character is measured, so the break falls in front of it. With
            // advances of 1 and a limit of 4, "ab cd" saves width 2 at the space, reaches 5 at 'd'
            // and goes back: the first line is "ab", and the next drops the space and holds "cd".
            if (!softLock && CanBreak(previous, c, request.language)) saveBreak();
            // Upper case affects only the measuring here; the text itself stays as it is.
            const uint32_t code = request.upperCase ? qzToUpper(c) : c;
            const qzGlyph* glyph = font ? font->FindGlyph(code) : nullptr;
            if (glyph) width += float(glyph->xAdvance) * advanceScale;
            if (kerning) {
                width += font->GetKerning(kernPredecessor, code) * request.scale.x;
                kernPredecessor = code;
            }
            if (width > request.maxWidth) {
                // Without a break point the line is cut in front of this character, inside the
                // word.
                if (haveBreak) rollBack();
                break;
            }
            // Drops spaces at the start of a wrapped line by restarting the line behind them.
            // Clearing the break point keeps a later rollback from landing before the new start. A
            // tag sets started, so spaces after it stay.
            if (!afterNewline && !started && (c == 0x20 || c == 0xA0 || c == 0x3000)) {
                consume(1);
                count = 0;
                width = 0.0f;
                kernPredecessor = 0;
                lineStart = position;
                breakPoint = {position, remaining, 0.0f, 0};
                haveBreak = false;
                continue;
            }
            started = true;
            consume(1);
        }

        // Lines are written up to kMaxLines whatever maxLines says, so the caller's array must
        // have room for that many.
        if (request.lines) request.lines[lineIndex] = {lineStart, width, count};
        ++lineIndex;
        afterNewline = endedByNewline;
    }

    // Tags the layout never reached would be drawn from text that is not shown.
    for (qzListNode<qzTextTag>* node = results->openTags.GetTail(); node;) {
        qzTextTag* tag = node->owner;
        if (tag->m_start < position) break;
        // Steps on before the delete, since the destructor unlinks the node. Walking from the tail
        // can stop at the first tag before the end because tags are added in text order.
        node = node->prev;
        qzLog("Warning: had to remove tag to prevent crash %s\n", tag->m_start);
        delete tag;
    }

    // maxLines limits only the height. Five lines with maxLines 3 and a line height of 0.5 keep
    // numLines at 5 and give a totalHeight of 1.0, the distance from the first shown line to the
    // last.
    const int32_t shown = lineIndex < request.maxLines ? lineIndex : request.maxLines;
    results->numLines = lineIndex;
    // Holds for an unlimited request too: five codes read from -1 leave -6, and -1 - -6 is 5.
    results->consumed = request.remaining - remaining;
    results->end = position;
    results->lineHeight = (font ? font->GetLineHeight() + request.extraSpacing : request.extraSpacing) * request.scale.y;
    results->adjust[0] = results->adjust[1] = 0.0f;
    results->totalHeight = shown > 0 ? float(shown - 1) * results->lineHeight : 0.0f;
}
