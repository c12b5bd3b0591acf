/*
 * Checks for data a caller can do without, where a failed lookup goes to one log helper and comes
 * back as false or an empty string.
 */
#include "media/OptionalAsset.h"

#include "qzAssert.h"
#include "qzFileReader.h"
#include "qzLocalizedStringTable.h"

namespace {
void LogOnce(const char* user, const char* what) {
    qzLogOnce("missing", what, "%s: \"%s\" is missing; shown without it\n", user, what);
}
}  // namespace

bool OptionalAssetPresent(const char* path, const char* user) {
    if (qzFileReader::IsInData(path)) return true;
    LogOnce(user, path);
    return false;
}

const char* OptionalString(const qzLocalizedStringTable& table, const char* key, const char* user) {
    const char* text = table.Get(key);
    if (!text) {
        LogOnce(user, key);
        return "";
    }
    // Get can also answer with error text, so a non-null result is not yet a hit.
    if (qzStringTableFormat::GetErrorKind(text) != 0) {
        LogOnce(user, key);
        return "";
    }
    return text;
}
