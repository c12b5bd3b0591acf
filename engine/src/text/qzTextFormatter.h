#pragma once
// Lays UTF-8 text out into lines for one font: glyph advances and kernings, word wrap by Western and Japanese
// line-breaking rules, explicit line ends and inline tags.
#include <cstdint>

#include "qzList.h"
#include "qzVec3.h"

class qzFont;
class qzTextTag;

struct qzTextLine {
    const char* start;
    float width;
    int32_t count;  // characters, tag characters included
};

struct qzTextFormatResults {
    ~qzTextFormatResults();

    int32_t numLines = 0;
    int32_t consumed = 0;
    const char* end = nullptr;
    qzList<qzTextTag> openTags;  // owns the tags
    qzList<qzTextTag> closedTags;
    float lineHeight = 0.0f;
    float adjust[2] = {0.0f, 0.0f};
    float totalHeight = 0.0f;
};

struct qzTextFormatRequest {
    qzTextFormatResults* results = nullptr;
    void* tagContext = nullptr;
    const char* text = nullptr;
    int32_t remaining = -1;
    const qzFont* font = nullptr;
    float maxWidth = 3.4e38f;
    qzTextLine* lines = nullptr;
    int32_t maxLines = 0;
    qzVec3 scale{1.0f, 1.0f, 1.0f};
    float extraSpacing = 0.0f;
    uint32_t language = 0;
    bool breakBeforeTags = true;
    bool upperCase = false;
};

class qzTextFormatter {
public:
    static constexpr int32_t kMaxLines = 64;
    static constexpr int32_t kMaxTagName = 16;

    static void Format(qzTextFormatRequest& request);
    static bool CanBreak(uint32_t previous, uint32_t current, uint32_t language);
    // The tag of the list whose end (closing) or start (opening) is exactly that position.
    static qzTextTag* FindTag(const qzList<qzTextTag>& list, bool closing, const char* position);
};
