#include "qzFileSettings.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzGlobals.h"
#include "qzHashString.h"

namespace {
// Padding after a loaded document; Parse never reads it, it only keeps the buffer's size honest to the format.
constexpr size_t kLoadPadding = 9;
// Longest array token that can convert: a decimal float text is far shorter.
constexpr size_t kMaxToken = 64;
// "%u" of a 64-bit value, "X" and 16 digits, and the terminator fit.
constexpr size_t kNumberText = 32;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// A block of (length + 8) rounded down to 8 bytes: room for the terminator.
char* CopyText(const char* text, uint32_t length) {
    char* copy = static_cast<char*>(malloc((size_t(length) + 8) & ~size_t(7)));
    QZ_ASSERT(copy != nullptr, "out of memory for a settings text of %u bytes", length);
    memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// The text forms the getters accept; each answers false and leaves value alone when the text does not convert.
bool ConvertUInt(const char* text, uint32_t& value) {
    unsigned int read;
    if (sscanf(text, "%u", &read) != 1) return false;
    value = read;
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
    unsigned long long read;
    if (sscanf(text, "%llu", &read) != 1) return false;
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

void qzFileSettings::Clear() {
    m_entries.ForEach([](Entry* entry) {
        entry->m_orderNode.Unlink();
        entry->m_bucketNode.Unlink();
        free(entry->m_pName);
        free(entry->m_pValue);
        delete entry;
    });
    m_pLastFound = nullptr;
}

int qzFileSettings::Load(const char* path, int mode) {
    Clear();
    m_loaded = false;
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
                Store(text + nameStart, nameLength, text + valueStart, valueLength, true, false);
                inValue = false;
                nameOpen = valueOpen = false;
            }
        }
    }
    if (inValue && nameOpen && valueOpen) {
        Store(text + nameStart, nameLength, text + valueStart, valueLength, true, false);
    }
}

char* qzFileSettings::Serialize(uint32_t& length) const {
    size_t total = 0;
    m_entries.ForEach([&](Entry* entry) { total += size_t(entry->m_nameLength) + entry->m_valueLength + 2; });
    QZ_ASSERT(total <= UINT32_MAX, "settings document of %zu bytes", total);
    length = static_cast<uint32_t>(total);
    if (total == 0) return nullptr;
    char* text = static_cast<char*>(calloc(total, 1));
    QZ_ASSERT(text != nullptr, "out of memory for a settings document of %zu bytes", total);
    char* at = text;
    m_entries.ForEach([&](Entry* entry) {
        memcpy(at, entry->m_pName, entry->m_nameLength);
        at += entry->m_nameLength;
        *at++ = '=';
        memcpy(at, entry->m_pValue, entry->m_valueLength);
        at += entry->m_valueLength;
        *at++ = '\n';
    });
    return text;
}

void qzFileSettings::SetString(const char* name, const char* value, int32_t nameLength, int32_t valueLength,
                               bool first) {
    Store(name, Length(name, nameLength), value, Length(value, valueLength), false, first);
}

void qzFileSettings::Store(const char* name, uint32_t nameLength, const char* value, uint32_t valueLength,
                           bool parseForm, bool first) {
    if (nameLength == 0) return;
    const uint32_t hash = qzHashString(name, nameLength);
    if (!parseForm || m_replaceOnParse) {
        if (Entry* entry = FindHash(hash)) {
            char* copy = CopyText(value, valueLength);
            free(entry->m_pValue);
            entry->m_pValue = copy;
            entry->m_valueLength = valueLength;
            return;
        }
    }
    Entry* entry = new Entry;
    entry->m_pName = CopyText(name, nameLength);
    entry->m_nameLength = nameLength;
    entry->m_nameHash = hash;
    entry->m_pValue = CopyText(value, valueLength);
    entry->m_valueLength = valueLength;
    qzList<Entry>& bucket = m_buckets[hash & (kNumBuckets - 1)];
    for (qzListNode<Entry>* node = bucket.GetHead(); node && !entry->m_isRepeat; node = node->next) {
        entry->m_isRepeat = node->owner->m_nameHash == hash;
    }
    if (first) m_entries.PushFront(&entry->m_orderNode);
    else m_entries.PushBack(&entry->m_orderNode);
    bucket.PushBack(&entry->m_bucketNode);
}

qzFileSettings::Entry* qzFileSettings::Find(const char* name) { return FindHash(qzHashString(name)); }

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

void qzFileSettings::SetFormatted(const char* name, const char* format, ...) {
    char text[kNumberText];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    SetString(name, text);
}

void qzFileSettings::SetUInt(const char* name, uint32_t value) { SetFormatted(name, "%u", value); }

void qzFileSettings::SetInt(const char* name, int32_t value) { SetFormatted(name, "%i", value); }

void qzFileSettings::SetUInt64(const char* name, uint64_t value) {
    SetFormatted(name, "%llu", static_cast<unsigned long long>(value));
}

void qzFileSettings::SetFloat(const char* name, float value) { SetFloatArray(name, &value, 1); }

void qzFileSettings::SetDouble(const char* name, double value) {
    unsigned long long bits;
    memcpy(&bits, &value, sizeof(bits));
    SetFormatted(name, "X%016llX", bits);
}

void qzFileSettings::SetUIntArray(const char* name, const uint32_t* values, uint32_t count) {
    char buffer[kValuesToStringBufferSize];
    char* text = qzValuesToString(kValueKind_UInt32, buffer, values, count);
    SetString(name, text);
    if (text != buffer) free(text);
}

void qzFileSettings::SetFloatArray(const char* name, const float* values, uint32_t count) {
    char buffer[kValuesToStringBufferSize];
    char* text = qzValuesToString(kValueKind_Float, buffer, values, count);
    SetString(name, text);
    if (text != buffer) free(text);
}

template <typename T, typename Convert>
T qzFileSettings::GetConverted(const char* name, T defaultValue, Convert convert, void (qzFileSettings::*repair)(const char*, T)) {
    const Entry* entry = Find(name);
    if (!entry) return defaultValue;
    T value;
    if (convert(entry->m_pValue, value)) return value;
    (this->*repair)(name, defaultValue);
    return defaultValue;
}

uint32_t qzFileSettings::GetUInt(const char* name, uint32_t defaultValue) {
    return GetConverted(name, defaultValue, ConvertUInt, &qzFileSettings::SetUInt);
}

int32_t qzFileSettings::GetInt(const char* name, int32_t defaultValue) {
    return GetConverted(name, defaultValue, ConvertInt, &qzFileSettings::SetInt);
}

uint64_t qzFileSettings::GetUInt64(const char* name, uint64_t defaultValue) {
    return GetConverted(name, defaultValue, ConvertUInt64, &qzFileSettings::SetUInt64);
}

float qzFileSettings::GetFloat(const char* name, float defaultValue) {
    return GetConverted(name, defaultValue, ConvertFloat, &qzFileSettings::SetFloat);
}

double qzFileSettings::GetDouble(const char* name, double defaultValue) {
    return GetConverted(name, defaultValue, ConvertDouble, &qzFileSettings::SetDouble);
}

template <typename T, typename Convert>
uint32_t qzFileSettings::GetArray(const char* name, T* out, uint32_t count, Convert convert) {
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

uint32_t qzFileSettings::GetUIntArray(const char* name, uint32_t* out, uint32_t count) {
    return GetArray(name, out, count, ConvertUInt);
}

uint32_t qzFileSettings::GetFloatArray(const char* name, float* out, uint32_t count) {
    return GetArray(name, out, count, ConvertFloat);
}
