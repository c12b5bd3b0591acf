#pragma once
// Steam statistics by row of the game's statistics table. Every call does nothing (getters answer 0) unless
// Steam is running, user statistics exist, the row is in the table and has the call's type.
#include <cstdint>

// Engine value type codes of the rows this wraps.
constexpr uint32_t kStatType_Float = 1;
constexpr uint32_t kStatType_Int = 7;

struct qzSteamStatRow {
    const char* apiName;
    uint32_t type;
    uint32_t perStageCount;
    uint32_t valueSlot;
};

class qzSteamStats {
public:
    static void SetTable(const qzSteamStatRow* rows, uint32_t rowCount);
    // Boot: installs the table and, while Steam runs with user statistics, asks for the current values.
    static void Setup(const qzSteamStatRow* rows, uint32_t rowCount);

    // suffix < 0: the bare API name; otherwise "<name>_<suffix>" (one statistic per campaign or slot).
    static void SetInt(uint32_t row, int32_t suffix, int32_t value);
    static void SetFloat(uint32_t row, int32_t suffix, float value);
    static int32_t GetInt(uint32_t row, int32_t suffix);
    static float GetFloat(uint32_t row, int32_t suffix);
    static int64_t GetGlobalInt64(uint32_t row, int32_t suffix);
    static double GetGlobalDouble(uint32_t row, int32_t suffix);
    // A no-op in the stand-in: the aggregates are local.
    static void RequestGlobalStats(int32_t days) { (void)days; }
};
