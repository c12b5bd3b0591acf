/*
 * Reads and writes Steam statistics addressed by row of a table that the game installs. Each typed
 * access goes through Prepare, which checks Steam, the row and its type and builds the API name;
 * on a refusal setters do nothing and getters answer 0. SetTable or Setup has to come first, since
 * without a table the row count is 0 and every row is refused.
 */
#include "qzSteamStats.h"

#include <cstdio>

#include "qzAssert.h"
#include "qzPlatform.h"
#include "steam/qzSteamUserStats.h"

namespace {
constexpr size_t kStatNameLength = 256;

// Kept by pointer, not copied: the caller's rows must outlive every later call.
const qzSteamStatRow* s_rows = nullptr;
uint32_t s_rowCount = 0;

// The user statistics when the row may be used with the type, else null; writes the statistic's name.
qzSteamUserStats* Prepare(uint32_t row, int32_t suffix, uint32_t type, char* name) {
    qzPlatform& platform = qzPlatform::Get();
    qzSteamUserStats* stats = SteamUserStats();
    // The row bound is tested before s_rows is indexed, which also covers a null table. On a null
    // answer the name buffer is left unwritten, so callers test the result before using it.
    if (!platform.IsSteamRunningFlag() || !stats || row >= s_rowCount || s_rows[row].type != type) return nullptr;
    // An API name "Wins" gives "Wins" for suffix -1 and "Wins_3" for suffix 3; a result over 255
    // characters is cut.
    if (suffix < 0) snprintf(name, kStatNameLength, "%s", s_rows[row].apiName);
    else snprintf(name, kStatNameLength, "%s_%i", s_rows[row].apiName, suffix);
    return stats;
}
// Steam's value, or 0 when it filled none (logged).
template <typename T>
T GetStat(uint32_t row, int32_t suffix, uint32_t type) {
    char name[kStatNameLength];
    T value = 0;
    qzSteamUserStats* stats = Prepare(row, suffix, type, name);
    if (stats && !stats->GetStat(name, &value)) qzLog("Get Stat Failed %s!\n", s_rows[row].apiName);
    return value;
}
}  // namespace

void qzSteamStats::SetTable(const qzSteamStatRow* rows, uint32_t rowCount) {
    s_rows = rows;
    s_rowCount = rows ? rowCount : 0;
}

void qzSteamStats::Setup(const qzSteamStatRow* rows, uint32_t rowCount) {
    SetTable(rows, rowCount);
    qzSteamUserStats* stats = SteamUserStats();
    if (stats && qzPlatform::Get().IsSteamRunningFlag()) stats->RequestCurrentStats();
}

void qzSteamStats::SetInt(uint32_t row, int32_t suffix, int32_t value) {
    char name[kStatNameLength];
    qzSteamUserStats* stats = Prepare(row, suffix, kStatType_Int, name);
    if (stats && !stats->SetStat(name, value)) qzLog("Set Stat Failed %s!\n", s_rows[row].apiName);
}

void qzSteamStats::SetFloat(uint32_t row, int32_t suffix, float value) {
    char name[kStatNameLength];
    qzSteamUserStats* stats = Prepare(row, suffix, kStatType_Float, name);
    if (stats && !stats->SetStat(name, value)) qzLog("Set Stat Failed %s!\n", s_rows[row].apiName);
}

int32_t qzSteamStats::GetInt(uint32_t row, int32_t suffix) { return GetStat<int32_t>(row, suffix, kStatType_Int); }

float qzSteamStats::GetFloat(uint32_t row, int32_t suffix) { return GetStat<float>(row, suffix, kStatType_Float); }

int64_t qzSteamStats::GetGlobalInt64(uint32_t row, int32_t suffix) {
    char name[kStatNameLength];
    int64_t value = 0;
    // A failed read is not logged here, unlike in GetStat.
    if (qzSteamUserStats* stats = Prepare(row, suffix, kStatType_Int, name)) stats->GetGlobalStat(name, &value);
    return value;
}

double qzSteamStats::GetGlobalDouble(uint32_t row, int32_t suffix) {
    char name[kStatNameLength];
    double value = 0.0;
    if (qzSteamUserStats* stats = Prepare(row, suffix, kStatType_Float, name)) stats->GetGlobalStat(name, &value);
    return value;
}
