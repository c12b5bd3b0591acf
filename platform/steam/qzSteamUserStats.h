#pragma once
// Steam's statistics and achievements, backed by the document "<stand-in folder>/stats.txt": one
// "name value" line per statistic and "achievement name" per unlocked achievement.
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <type_traits>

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
    // A value the document holds outside the type's range (a damaged or edited file) counts as unset.
    template <typename T>
    bool Lookup(const char* name, T* value) const {
        auto found = m_stats.find(name);
        if (found == m_stats.end()) return false;
        const double stored = found->second;
        if constexpr (std::is_integral_v<T>) {
            // The lowest value is -2^(n-1), so its negation is the first value past the top.
            const double low = static_cast<double>(std::numeric_limits<T>::lowest());
            if (!(stored >= low && stored < -low)) return false;
        } else if (std::isfinite(stored) && std::fabs(stored) > std::numeric_limits<T>::max()) {
            return false;
        }
        *value = static_cast<T>(stored);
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
