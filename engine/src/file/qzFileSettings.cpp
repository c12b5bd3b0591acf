#include "qzFileSettings.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qzGlobals.h"
#include "qzHashString.h"

#if defined(__SANITIZE_ADDRESS__)
#define QZ_SETTINGS_REDZONES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_SETTINGS_REDZONES 1
#endif
#endif
#ifdef QZ_SETTINGS_REDZONES
#include <sanitizer/asan_interface.h>
#endif

namespace {
// Padding after a loaded document; Parse never reads it, it only keeps the buffer's size honest to the format.
constexpr size_t kLoadPadding = 9;
// Longest array token that can convert: a decimal float text is far shorter.
constexpr size_t kMaxToken = 64;
// "%u" of a 64-bit value, "X" and 16 digits, and the terminator fit.
constexpr size_t kNumberText = 32;
// Blocks of carved entries start small (most documents hold a few dozen) and double up to the largest.
constexpr size_t kFirstBlock = 2048;
constexpr size_t kLargestBlock = 65536;
constexpr size_t kCarveAlign = 8;
#ifdef QZ_SETTINGS_REDZONES
// Under AddressSanitizer every carved piece is followed by poisoned bytes, so reading past a name or a value is
// caught as it would be past a block of its own.
constexpr size_t kRedZone = 16;
#else
constexpr size_t kRedZone = 0;
#endif

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The characters that only lengthen a name: all but '=', blanks and line ends.
struct NameChars {
    bool table[256];
    constexpr NameChars() : table() {
        for (int c = 0; c < 256; ++c) table[c] = c != '=' && c != ' ' && c != '\t' && c != '\n' && c != '\r';
    }
};
constexpr NameChars kNameChars;

// Characters from text that are not line ends (the rest of a value's line).
size_t LineRun(const char* text, size_t length) {
    const void* newline = memchr(text, '\n', length);
    size_t run = newline ? size_t(static_cast<const char*>(newline) - text) : length;
    const void* carriage = memchr(text, '\r', run);
    return carriage ? size_t(static_cast<const char*>(carriage) - text) : run;
}

// A block of (length + 8) rounded down to 8 bytes: room for the terminator.
char* CopyText(const char* text, uint32_t length) {
    char* copy = static_cast<char*>(malloc((size_t(length) + 8) & ~size_t(7)));
    QZ_ASSERT(copy != nullptr, "out of memory for a settings text of %u bytes", length);
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The text forms the getters accept; each answers false and leaves value alone when the text does not convert.
// As sscanf's "%u" and "%llu", which hand their digits to strtoul and strtoull (blanks and a sign before the
// digits, a negative number wrapping and an overflow giving the largest value) without parsing a format.
bool ConvertUInt(const char* text, uint32_t& value) {
    char* end = nullptr;
    const unsigned long read = strtoul(text, &end, 10);
    if (end == text) return false;
    value = static_cast<uint32_t>(read);
    return true;
}

bool ConvertInt(const char* text, int32_t& value) {
    char* end = nullptr;
    errno = 0;
    const long read = strtol(text, &end, 10);
    // long is 64 bits here: a number outside 32 bits is as much a range error as ERANGE.
    if (errno == ERANGE || end == text || *end != '\0' || read < INT32_MIN || read > INT32_MAX) return false;
    value = static_cast<int32_t>(read);
    return true;
}

bool ConvertUInt64(const char* text, uint64_t& value) {
    char* end = nullptr;
    const unsigned long long read = strtoull(text, &end, 10);
    if (end == text) return false;
    value = read;
    return true;
}

bool ConvertFloat(const char* text, float& value) {
    bool ok = false;
    const float read = qzParseFloat(text, 0.0f, ok);
    if (ok) value = read;
    return ok;
}

bool ConvertDouble(const char* text, double& value) {
    bool ok = false;
    const double read = qzParseDouble(text, 0.0, ok);
    if (ok) value = read;
    return ok;
}

uint32_t Length(const char* text, int32_t length) {
    return length < 0 ? static_cast<uint32_t>(strlen(text)) : static_cast<uint32_t>(length);
}
}  // namespace

qzFileSettings::~qzFileSettings() {
    Clear();
    while (Block* block = m_pBlocks) {
        m_pBlocks = block->next;
#ifdef QZ_SETTINGS_REDZONES
        ASAN_UNPOISON_MEMORY_REGION(block + 1, block->size);
#endif
        free(block);
    }
}

void qzFileSettings::Clear() {
    m_entries.ForEach([](Entry* entry) {
        entry->m_orderNode.Unlink();
        entry->m_bucketNode.Unlink();
        if (entry->m_ownsValue) free(entry->m_pValue);
        entry->~Entry();
    });
    m_pLastFound = nullptr;
    // The blocks stay for the next document (a load clears first); the destructor frees them.
    for (Block* block = m_pBlocks; block; block = block->next) {
#ifdef QZ_SETTINGS_REDZONES
        ASAN_POISON_MEMORY_REGION(block + 1, block->used);
#endif
        block->used = 0;
    }
    m_pCarving = m_pBlocks;
}

void* qzFileSettings::Carve(size_t size) {
    const size_t need = ((size + kCarveAlign - 1) & ~(kCarveAlign - 1)) + kRedZone;
    while (m_pCarving && m_pCarving->size - m_pCarving->used < need) m_pCarving = m_pCarving->next;
    if (!m_pCarving) {
        Block** tail = &m_pBlocks;
        size_t capacity = kFirstBlock / 2;
        while (*tail) {
            capacity = (*tail)->size;
            tail = &(*tail)->next;
        }
        capacity = capacity * 2 > kLargestBlock ? kLargestBlock : capacity * 2;
        if (capacity < need) capacity = need;
        Block* block = static_cast<Block*>(malloc(sizeof(Block) + capacity));
        QZ_ASSERT(block != nullptr, "out of memory for a settings block of %zu bytes", capacity);
        block->next = nullptr;
        block->size = capacity;
        block->used = 0;
        block->reserved = 0;
#ifdef QZ_SETTINGS_REDZONES
        ASAN_POISON_MEMORY_REGION(block + 1, capacity);
#endif
        *tail = block;
        m_pCarving = block;
    }
    char* piece = reinterpret_cast<char*>(m_pCarving + 1) + m_pCarving->used;
    m_pCarving->used += need;
#ifdef QZ_SETTINGS_REDZONES
    ASAN_UNPOISON_MEMORY_REGION(piece, size);
#endif
    return piece;
}

char* qzFileSettings::CopyIn(const char* text, uint32_t length) {
    char* copy = static_cast<char*>(Carve(size_t(length) + 1));
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

int qzFileSettings::Load(const char* path, int mode) {
    Clear();
    m_loaded = false;
    m_endedMidLine = false;
    if (!m_file.Open(path, mode, false)) {
        m_file.Close();
        return kLoad_NotOpened;
    }
    const uint32_t size = m_file.GetSize();
    char* buffer = size ? static_cast<char*>(malloc(size_t(size) + kLoadPadding)) : nullptr;
    if (!buffer) {
        m_file.Close();
        return kLoad_Empty;
    }
    if (!m_file.Read(buffer, size)) {
        free(buffer);
        m_file.Close();
        return kLoad_ReadError;
    }
    m_file.Close();
    Parse(buffer, size);
    m_endedMidLine = !IsLineEnd(buffer[size - 1]);
    free(buffer);
    m_loaded = true;
    return kLoad_Ok;
}

int qzFileSettings::Save(const char* path, int mode, bool assertOnFail) {
    if (!m_file.Open(path, mode, assertOnFail)) {
        m_file.Close();
        return kSave_NotOpened;
    }
    if (m_writeMagic) SetString(kMagicName, kMagicValue, -1, -1, true);
    uint32_t length = 0;
    char* text = Serialize(length);
    if (length == 0) return m_file.Close() ? kSave_Ok : kSave_WriteError;
    const bool written = m_file.Write(text, length);
    const bool closed = m_file.Close();
    free(text);
    return written && closed ? kSave_Ok : kSave_WriteError;
}

void qzFileSettings::Parse(const char* text, uint32_t length) {
    bool inValue = false;
    bool nameOpen = false, equalsSeen = false, blankSeen = false;
    bool valueOpen = false, lineEnded = false;
    uint32_t nameStart = 0, nameLength = 0, valueStart = 0, valueLength = 0;

    for (uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        // A look-ahead moves on at the last character or when a blank or tab follows.
        const bool nextIsWord = i + 1 < length && !IsBlank(text[i + 1]);
        if (!inValue) {
            if (!nameOpen) {
                nameOpen = true;
                nameStart = i;
                nameLength = 0;
                equalsSeen = false;
            }
            if (!blankSeen) {
                // A run of name characters only lengthens the name: taken whole, not a character at a time.
                uint32_t end = i;
                while (end < length && kNameChars.table[static_cast<unsigned char>(text[end])]) ++end;
                if (end > i) {
                    nameLength += end - i;
                    i = end - 1;
                    continue;
                }
            }
            bool lookAhead = false;
            if (c == '=') {
                equalsSeen = true;
                lookAhead = true;
            } else if (IsBlank(c)) {
                blankSeen = true;
                lookAhead = equalsSeen;
            } else if (IsLineEnd(c) || blankSeen) {
                // A name interrupted by a blank loses everything up to this character.
                nameOpen = false;
                blankSeen = false;
            } else {
                ++nameLength;
            }
            if (lookAhead && nextIsWord) {
                inValue = true;
                equalsSeen = blankSeen = false;
                valueOpen = false;
            }
        } else {
            if (!valueOpen) {
                valueOpen = true;
                valueStart = i;
                valueLength = 0;
                lineEnded = false;
            }
            if (!lineEnded) {
                // So does the rest of the value's line.
                const size_t run = LineRun(text + i, length - i);
                if (run > 0) {
                    valueLength += static_cast<uint32_t>(run);
                    i += static_cast<uint32_t>(run) - 1;
                    continue;
                }
            }
            bool lookAhead = false;
            if (IsLineEnd(c)) {
                lineEnded = true;
                lookAhead = true;
            } else if (!lineEnded) {
                ++valueLength;
            } else {
                lookAhead = true;  // blanks at the start of the next line
            }
            if (lookAhead && nextIsWord) {
                Store(text + nameStart, nameLength, qzHashString(text + nameStart, nameLength), text + valueStart,
                      valueLength, true, false);
                inValue = false;
                nameOpen = valueOpen = false;
            }
        }
    }
    if (inValue && nameOpen && valueOpen) {
        Store(text + nameStart, nameLength, qzHashString(text + nameStart, nameLength), text + valueStart, valueLength,
              true, false);
    }
}

char* qzFileSettings::Serialize(uint32_t& length) const {
    length = GetTextLength();
    if (length == 0) return nullptr;
    char* text = static_cast<char*>(malloc(length));
    QZ_ASSERT(text != nullptr, "out of memory for a settings document of %u bytes", length);
    WriteText(text);
    return text;
}

uint32_t qzFileSettings::GetTextLength() const {
    size_t total = 0;
    m_entries.ForEach([&](Entry* entry) { total += size_t(entry->m_nameLength) + entry->m_valueLength + 2; });
    QZ_ASSERT(total <= UINT32_MAX, "settings document of %zu bytes", total);
    return static_cast<uint32_t>(total);
}

void qzFileSettings::WriteText(char* out) const {
    m_entries.ForEach([&](Entry* entry) {
        memcpy(out, entry->m_pName, entry->m_nameLength);
        out += entry->m_nameLength;
        *out++ = '=';
        memcpy(out, entry->m_pValue, entry->m_valueLength);
        out += entry->m_valueLength;
        *out++ = '\n';
    });
}

void qzFileSettings::SetString(const char* name, const char* value, int32_t nameLength, int32_t valueLength,
                               bool first) {
    const uint32_t length = Length(name, nameLength);
    Store(name, length, qzHashString(name, length), value, Length(value, valueLength), false, first);
}

void qzFileSettings::StoreNamed(const Name& name, const char* value) {
    Store(name.text, static_cast<uint32_t>(strlen(name.text)), name.hash, value, static_cast<uint32_t>(strlen(value)),
          false, false);
}

void qzFileSettings::Store(const char* name, uint32_t nameLength, uint32_t hash, const char* value,
                           uint32_t valueLength, bool parseForm, bool first) {
    if (nameLength == 0) return;
    const bool replaces = !parseForm || m_replaceOnParse;
    if (replaces) {
        if (Entry* entry = FindHash(hash)) {
            // A block of its own, freed when replaced again: a document rewritten for hours does not grow.
            char* copy = CopyText(value, valueLength);
            if (entry->m_ownsValue) free(entry->m_pValue);
            entry->m_pValue = copy;
            entry->m_ownsValue = true;
            entry->m_valueLength = valueLength;
            return;
        }
    }
    Entry* entry = new (Carve(sizeof(Entry))) Entry;
    entry->m_pName = CopyIn(name, nameLength);
    entry->m_nameLength = nameLength;
    entry->m_nameHash = hash;
    entry->m_pValue = CopyIn(value, valueLength);
    entry->m_valueLength = valueLength;
    qzList<Entry>& bucket = m_buckets[hash & (kNumBuckets - 1)];
    // A name that replaces was looked up above and found nowhere; a parsed one may repeat an earlier entry.
    for (qzListNode<Entry>* node = replaces ? nullptr : bucket.GetHead(); node && !entry->m_isRepeat; node = node->next) {
        entry->m_isRepeat = node->owner->m_nameHash == hash;
    }
    if (first) m_entries.PushFront(&entry->m_orderNode);
    else m_entries.PushBack(&entry->m_orderNode);
    bucket.PushBack(&entry->m_bucketNode);
}

qzFileSettings::Name::Name(const char* name) : text(name), hash(qzHashString(name)) {}

qzFileSettings::Entry* qzFileSettings::Find(const Name& name) { return FindHash(name.hash); }

qzFileSettings::Entry* qzFileSettings::FindHash(uint32_t hash) {
    // Keys read in the order they were written cost one comparison each. A repeated name is skipped
    // here: the first entry of a name is the answer.
    if (m_pLastFound) {
        qzListNode<Entry>* next = m_pLastFound->m_orderNode.next;
        if (next && next->owner->m_nameHash == hash && !next->owner->m_isRepeat) {
            m_pLastFound = next->owner;
            return m_pLastFound;
        }
    }
    for (qzListNode<Entry>* node = m_buckets[hash & (kNumBuckets - 1)].GetHead(); node; node = node->next) {
        if (node->owner->m_nameHash == hash) {
            m_pLastFound = node->owner;
            return m_pLastFound;
        }
    }
    return nullptr;
}

void qzFileSettings::SetUInt(const Name& name, uint32_t value) { SetUInt64(name, value); }

void qzFileSettings::SetInt(const Name& name, int32_t value) {
    char text[kNumberText];
    const int64_t wide = value;
    qzFormatDecimal(text, static_cast<uint64_t>(wide < 0 ? -wide : wide), wide < 0);
    StoreNamed(name, text);
}

void qzFileSettings::SetUInt64(const Name& name, uint64_t value) {
    char text[kNumberText];
    qzFormatDecimal(text, value, false);
    StoreNamed(name, text);
}

void qzFileSettings::SetFloat(const Name& name, float value) { SetFloatArray(name, &value, 1); }

void qzFileSettings::SetDouble(const Name& name, double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    char text[kNumberText];
    text[0] = 'X';
    qzFormatHex(text + 1, bits, 16);
    StoreNamed(name, text);
}

void qzFileSettings::SetUIntArray(const Name& name, const uint32_t* values, uint32_t count) {
    char buffer[kValuesToStringBufferSize];
    char* text = qzValuesToString(kValueKind_UInt32, buffer, values, count);
    StoreNamed(name, text);
    if (text != buffer) free(text);
}

void qzFileSettings::SetFloatArray(const Name& name, const float* values, uint32_t count) {
    char buffer[kValuesToStringBufferSize];
    char* text = qzValuesToString(kValueKind_Float, buffer, values, count);
    StoreNamed(name, text);
    if (text != buffer) free(text);
}

template <typename T, typename Convert>
T qzFileSettings::GetConverted(const Name& name, T defaultValue, Convert convert, void (qzFileSettings::*repair)(const Name&, T)) {
    const Entry* entry = Find(name);
    if (!entry) return defaultValue;
    T value;
    if (convert(entry->m_pValue, value)) return value;
    (this->*repair)(name, defaultValue);
    return defaultValue;
}

uint32_t qzFileSettings::GetUInt(const Name& name, uint32_t defaultValue) {
    return GetConverted(name, defaultValue, ConvertUInt, &qzFileSettings::SetUInt);
}

int32_t qzFileSettings::GetInt(const Name& name, int32_t defaultValue) {
    return GetConverted(name, defaultValue, ConvertInt, &qzFileSettings::SetInt);
}

uint64_t qzFileSettings::GetUInt64(const Name& name, uint64_t defaultValue) {
    return GetConverted(name, defaultValue, ConvertUInt64, &qzFileSettings::SetUInt64);
}

float qzFileSettings::GetFloat(const Name& name, float defaultValue) {
    return GetConverted(name, defaultValue, ConvertFloat, &qzFileSettings::SetFloat);
}

double qzFileSettings::GetDouble(const Name& name, double defaultValue) {
    return GetConverted(name, defaultValue, ConvertDouble, &qzFileSettings::SetDouble);
}

template <typename T, typename Convert>
uint32_t qzFileSettings::GetArray(const Name& name, T* out, uint32_t count, Convert convert) {
    QZ_ASSERT_TEXT(count != 0, "defaultSize");
    const Entry* entry = Find(name);
    if (!entry) return 0;
    uint32_t separators = 0;
    const char* token = entry->m_pValue;
    for (uint32_t i = 0; i < count; ++i) {
        const char* blank = strchr(token, ' ');
        const size_t length = blank ? size_t(blank - token) : strlen(token);
        if (length < kMaxToken) {
            char text[kMaxToken];
            memcpy(text, token, length);
            text[length] = '\0';
            T value;
            if (convert(text, value)) out[i] = value;
        }
        if (!blank) break;
        token = blank + 1;
        ++separators;
    }
    return separators;
}

uint32_t qzFileSettings::GetUIntArray(const Name& name, uint32_t* out, uint32_t count) {
    return GetArray(name, out, count, ConvertUInt);
}

uint32_t qzFileSettings::GetFloatArray(const Name& name, float* out, uint32_t count) {
    return GetArray(name, out, count, ConvertFloat);
}

#undef QZ_SETTINGS_REDZONES
