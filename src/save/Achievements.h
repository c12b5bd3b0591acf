#pragma once
// The game's 125 achievements ("feats") and its Steam statistics: the table and the callbacks the engine's
// notification queue runs, and the unlock pop-up.
#include <cstdint>
#include <string>

#include "qzNotificationQueue.h"
#include "qzObject.h"
#include "qzSteamStats.h"

class TiledRectAnim;
class qzTextComponent;

enum AchievementGroup : uint32_t {
    kAchievementGroup_Armoured = 0,
    kAchievementGroup_Alchemist = 1,
    kAchievementGroup_Reaper = 2,
    kAchievementGroup_Crowned = 3,
    kAchievementGroup_None = 6,  // never applies
};

class Achievements {
public:
    static constexpr uint32_t kCount = 125;
    static constexpr uint32_t kStatCount = 9;
    static constexpr float kToastLifetime = 2.0f;

    static const qzAchievementRow* GetTable();
    static const qzSteamStatRow* GetStatTable();
    // Boot step 1: the queue's table and callbacks, then the statistics.
    static void Setup();

    static void OnUnlocked(uint32_t index, const qzAchievementRow* row, float delay);
    static bool IsUnlocked(uint32_t index);
    static bool AppliesToCurrentCampaign(uint32_t index);
    static void RequestSave(qzNotificationQueue* queue);
};

// The unlock pop-up: the feat's name in a frame that opens tile by tile, the text shown once it is open.
class AchievementToast : public qzNotificationItem, public qzObject {
public:
    static constexpr uint32_t kFrameColumns = 25;
    static constexpr uint32_t kFrameRows = 2;
    static constexpr float kTileTime = 0.008333334f;  // one tile every 1/120 s
    static constexpr const char* kStrings = "menus/menus.stb";
    static constexpr const char* kFont = "fonts/pressStart_8.fnt";
    static constexpr uint32_t kNameColour = 0xFCA048;

    AchievementToast(uint32_t index) : m_index(index) {}
    // Also builds the parts: the frame, and the text when its font is there.
    void Init(float lifetime, float delay);
    void UpdateNotification(float dt, bool first) override;

    bool IsFrameOpen() const;
    bool IsTextVisible() const { return m_textVisible; }
    uint32_t GetIndex() const { return m_index; }
    // The text with its colour tags, kept also when the font is missing.
    const std::string& GetCaption() const { return m_caption; }
    TiledRectAnim* GetFrame() const { return m_frame; }
    qzTextComponent* GetText() const { return m_text; }

private:
    uint32_t m_index;
    bool m_textVisible = false;
    std::string m_caption;
    TiledRectAnim* m_frame = nullptr;
    qzTextComponent* m_text = nullptr;
};
