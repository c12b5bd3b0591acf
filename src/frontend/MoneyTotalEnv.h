#pragma once
// The developer survey of the current hero's campaign (states 222 and 223): every stage is read as level data
// without being played; mode 0 lists the money and collectables per stage with totals, mode 1 counts the
// treasure ids 0 to 31 and shows collisions in red. Everything is worked out in the constructor.
#include <cstddef>
#include <cstdint>

#include "qzEnv.h"

class qzLevelData;
class qzTextComponent;

class MoneyTotalEnv : public qzEnv {
public:
    enum Mode : int32_t { kMode_Money = 0, kMode_Treasure = 1 };
    static constexpr uint32_t kTreasureIds = 32;
    static constexpr uint32_t kColumns = 3;
    static constexpr uint32_t kCellSize = 128;  // a songs cell's text buffer
    static constexpr uint32_t kPathSize = 512;
    static constexpr float kLeaveDelay = 5.0f;   // seconds before a press leads away
    static constexpr float kLeaveFade = 0.75f;   // both transitions, seconds
    static constexpr int32_t kLeaveOutType = 3, kLeaveInType = 4;
    static constexpr uint32_t kGrey = 0xFF808080u, kDarkGrey = 0xFF404040u, kWhite = 0xFFFFFFFFu, kRed = 0xFF0038FCu;
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";

    struct Column {
        const char* header;
        int32_t objectType;  // -1: none
    };
    // By column kind 0 to 6.
    static const Column kColumnTable[7];
    static const uint32_t kRowColours[8];

    explicit MoneyTotalEnv(int32_t mode);
    ~MoneyTotalEnv() override;
    void Update(float dt) override;

    // The level-data path of a state in a walk, or false when the walk does not take the state.
    static bool GetStagePath(int32_t state, int32_t mode, uint8_t campaign, char (&path)[kPathSize]);
    // The three column kinds of the money table of a campaign.
    static const int32_t* GetColumnKinds(uint8_t campaign);
    // A placement belongs to the campaign unless a restriction bit names another one.
    static bool PassesCampaign(uint8_t flags, uint8_t campaign);

    uint32_t SumLevelMoney(const qzLevelData& data);
    uint32_t CountPlagueCoins(const qzLevelData& data);
    uint32_t CountObjectsOfType(const qzLevelData& data, int32_t objectType);
    // Appends "%u " per song to text (size bytes, holding a string), stopping where the next would not fit.
    uint32_t ListSongs(const qzLevelData& data, char* text, size_t size);
    void CheckTreasureIds(const qzLevelData& data, const char* path);

    uint8_t GetCampaign() const { return m_campaign; }
    void SetCampaign(uint8_t campaign) { m_campaign = campaign; }
    uint8_t GetTreasureCount(uint32_t id) const { return m_treasureCounts[id]; }
    // The texts in the order they were made.
    const qzTextComponent* FindText(const char* text) const;

private:
    void BuildTreasureTable();
    void BuildMoneyTable();
    qzTextComponent* AddText(const char* text, uint32_t colour, float x, float y, uint32_t alignment);
    bool ReadLevel(const char* path, qzLevelData** out);

    float m_time = 0.0f;  // seconds since construction
    int32_t m_mode;
    uint8_t m_treasureCounts[kTreasureIds] = {};
    uint8_t m_campaign = 1;
};
