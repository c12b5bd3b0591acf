/*
 * Parses the input as a settings document, writes it out, parses that text into a second document
 * and requires both to hold the same entries. The typed getters then run on the second document,
 * using names taken from the first. Input that makes no sense as settings is not turned away:
 * whatever Parse kept goes through the same steps.
 */
#include <cstdlib>
#include <cstring>

#include "qzFileSettings.h"
#include "qzFuzzTargets.h"

namespace {
constexpr uint32_t kGetterEntries = 8;
constexpr uint32_t kArrayCount = 8;

// Walks both lists in step, so the order of entries counts as well as their content. Lengths are
// compared before bytes, which keeps memcmp inside both entries and lets names and values hold
// zero bytes.
bool SameEntries(const qzFileSettings& a, const qzFileSettings& b) {
    if (a.GetCount() != b.GetCount()) return false;
    const qzListNode<qzFileSettings::Entry>* left = a.GetEntries().GetHead();
    const qzListNode<qzFileSettings::Entry>* right = b.GetEntries().GetHead();
    for (; left && right; left = left->next, right = right->next) {
        const qzFileSettings::Entry& x = *left->owner;
        const qzFileSettings::Entry& y = *right->owner;
        if (x.m_nameLength != y.m_nameLength || x.m_valueLength != y.m_valueLength ||
            memcmp(x.m_pName, y.m_pName, x.m_nameLength) != 0 || memcmp(x.m_pValue, y.m_pValue, x.m_valueLength) != 0) {
            return false;
        }
    }
    return true;
}
}  // namespace

int qzFuzzFileSettings(const uint8_t* data, size_t size) {
    // Parse takes a 32-bit length, so the cast below would cut a larger size short.
    if (size > UINT32_MAX) return 0;
    qzFileSettings settings;
    settings.Parse(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));

    // What a document writes, it reads back entry for entry.
    uint32_t length = 0;
    char* text = settings.Serialize(length);
    qzFileSettings reread;
    reread.Parse(text, length);
    // The caller owns the text. It is freed before the comparison, so the second document has to
    // hold its entries without it.
    free(text);
    if (!SameEntries(settings, reread)) qzFuzzFail("FileSettings", "serialised document reads back differently");

    // Every getter over the first entries' names; failures rewrite values, so the names are copied first.
    char names[kGetterEntries][64] = {};
    uint32_t count = 0;
    for (const qzListNode<qzFileSettings::Entry>* node = settings.GetEntries().GetHead();
         node && count < kGetterEntries; node = node->next) {
        // A name of 64 bytes or more leaves no room for its terminator, and one with a zero byte
        // inside would be looked up cut short, so both are passed over. A 63-byte name still ends
        // in the zero the array was filled with.
        if (node->owner->m_nameLength < sizeof(names[0]) && !memchr(node->owner->m_pName, 0, node->owner->m_nameLength)) {
            memcpy(names[count++], node->owner->m_pName, node->owner->m_nameLength);
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t uints[kArrayCount] = {};
        float floats[kArrayCount] = {};
        // The getters share one value, so a rewrite by an earlier call is what the later ones
        // read.
        reread.GetUIntArray(names[i], uints, kArrayCount);
        reread.GetFloatArray(names[i], floats, kArrayCount);
        reread.GetUInt(names[i], 1);
        reread.GetInt(names[i], 2);
        reread.GetUInt64(names[i], 3);
        reread.GetFloat(names[i], 4.0f);
        reread.GetDouble(names[i], 5.0);
    }
    return 0;
}
