/*
 * Holds statistics and achievements in memory between an explicit load and an explicit save.
 * Setters change only memory; StoreStats rewrites the whole text file, and RequestCurrentStats
 * replaces memory with that file's contents, dropping changes not yet stored.
 */
#include "qzSteamUserStats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzSteamStandIn.h"

namespace {
constexpr const char* kStatsDocument = "/stats.txt";
constexpr const char* kAchievementWord = "achievement";

std::string DocumentPath() { return std::string(qzSteamStandIn::GetFolder()) + kStatsDocument; }
}  // namespace

bool qzSteamUserStats::RequestCurrentStats() {
    if (!qzSteamStandIn::IsRunning()) return false;
    m_stats.clear();
    m_achievements.clear();
    FILE* file = fopen(DocumentPath().c_str(), "r");
    // No file yet counts as success with nothing set, as on a first run.
    if (!file) return true;
    char name[256];
    char value[256];
    // Each entry is two words split by white space; 255 leaves room for the terminating 0. Reading
    // ends at the first incomplete pair.
    while (fscanf(file, "%255s %255s", name, value) == 2) {
        if (strcmp(name, kAchievementWord) == 0) m_achievements.insert(value);
        else m_stats[name] = strtod(value, nullptr);
    }
    fclose(file);
    return true;
}

bool qzSteamUserStats::GetStat(const char* name, int32_t* value) const { return Lookup(name, value); }
bool qzSteamUserStats::GetStat(const char* name, float* value) const { return Lookup(name, value); }
bool qzSteamUserStats::SetStat(const char* name, int32_t value) { return Store(name, value); }
bool qzSteamUserStats::SetStat(const char* name, float value) { return Store(name, value); }
bool qzSteamUserStats::GetGlobalStat(const char* name, int64_t* value) const { return Lookup(name, value); }
bool qzSteamUserStats::GetGlobalStat(const char* name, double* value) const { return Lookup(name, value); }

bool qzSteamUserStats::SetAchievement(const char* name) {
    m_achievements.insert(name);
    return true;
}

bool qzSteamUserStats::StoreStats() {
    if (!qzSteamStandIn::IsRunning()) return false;
    FILE* file = fopen(DocumentPath().c_str(), "w");
    if (!file) return false;
    // Seventeen significant digits bring a double back exactly when strtod reads it.
    for (const auto& stat : m_stats) fprintf(file, "%s %.17g\n", stat.first.c_str(), stat.second);
    for (const std::string& achievement : m_achievements) fprintf(file, "%s %s\n", kAchievementWord, achievement.c_str());
    // Buffered text may reach the disk only here, so a full disk can first show in fclose.
    return fclose(file) == 0;
}

qzSteamUserStats* SteamUserStats() {
    static qzSteamUserStats s_stats;
    return qzSteamStandIn::IsRunning() ? &s_stats : nullptr;
}
