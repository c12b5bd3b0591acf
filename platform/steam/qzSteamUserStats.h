#pragma once
// Steam's statistics and achievements, backed by the document "<stand-in folder>/stats.txt": one
// "name value" line per statistic and "achievement name" per unlocked achievement.
#include <cstdint>
#include <map>
#include <set>
#include <string>

class qzSteamUserStats {
public:
    // Loads the document; true when Steam is running.
    bool RequestCurrentStats();
    // False for a statistic that was never set.
    bool GetStat(const char* name, int32_t* value) const;
    bool GetStat(const char* name, float* value) const;
    bool SetStat(const char* name, int32_t value);
    bool SetStat(const char* name, float value);
    // One player only: the aggregate is the local value.
    bool GetGlobalStat(const char* name, int64_t* value) const;
    bool GetGlobalStat(const char* name, double* value) const;
    bool SetAchievement(const char* name);
    bool IsAchieved(const char* name) const { return m_achievements.count(name) != 0; }
    // Writes the document.
    bool StoreStats();

private:
    template <typename T>
    bool Lookup(const char* name, T* value) const {
        auto found = m_stats.find(name);
        if (found == m_stats.end()) return false;
        *value = static_cast<T>(found->second);
        return true;
    }
    bool Store(const char* name, double value) {
        m_stats[name] = value;
        return true;
    }

    std::map<std::string, double> m_stats;
    std::set<std::string> m_achievements;
};

// Null while Steam is not running.
qzSteamUserStats* SteamUserStats();
