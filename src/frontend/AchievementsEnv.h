#pragma once
// The achievements checklist: tabs by campaign of the edition, four entries to a page with icon, name and
// description, a page slider, subtitles with counts and percentages, and a key that pushes every unlocked
// achievement to the Steam statistics again.
#include <cstdint>
#include <vector>

#include "frontend/WidgetPieces.h"
#include "qzEntity.h"
#include "qzEnv.h"
#include "qzLocalizedStringTable.h"
#include "qzShapeDraw.h"
#include "qzSoundEmitter.h"

class CharacterPortraitIcon;
class SliderWidget;
class qzAnimComponent;
class qzController;
class qzRenderPass;
class qzTextComponent;

// The arrow pair beside a row of choices: each arrow shows while there is somewhere to go that way.
class AchievementArrowButton : public qzEntity {
public:
    AchievementArrowButton(qzEnv* env, qzRenderPass* pass, const qzVec3& left, const qzVec3& right, int32_t first,
                           int32_t count, bool wrap);
    using qzEntity::Update;
    void Update(bool shown);
    qzAnimComponent* GetLeft() const { return m_left; }
    qzAnimComponent* GetRight() const { return m_right; }

    int32_t m_current = 0;

private:
    qzAnimComponent* m_left;
    qzAnimComponent* m_right;
    int32_t m_first, m_count;
    bool m_wrap;
};

// One entry: icon, name and description, greyed while locked.
class AchievementEntryText : public qzEntity {
public:
    static constexpr uint32_t kNameUnlocked = 0xFF0038FCu, kNameLocked = 0xFF00188Cu;
    static constexpr uint32_t kDescriptionUnlocked = 0xFFFCF8FCu, kDescriptionLocked = 0xFF606060u;

    AchievementEntryText(qzEnv* env, qzRenderPass* pass, const qzLocalizedStringTable& strings, uint32_t achievement);
    bool IsUnlocked() const { return m_unlocked; }
    qzAnimComponent* GetIcon() const { return m_icon; }
    qzTextComponent* GetName() const { return m_name; }
    qzTextComponent* GetDescription() const { return m_description; }
    void SetShown(bool shown);

private:
    bool m_unlocked;
    qzAnimComponent* m_icon = nullptr;
    qzTextComponent* m_name = nullptr;
    qzTextComponent* m_description = nullptr;
};

// One page of a group: up to four entries, the page slider and the page title; it slides in and out.
class AchievementCard : public qzEntity {
public:
    enum State : int32_t {
        kState_Idle = 0, kState_Remove = 1, kState_OutLeft = 2, kState_OutRight = 3, kState_InFromRight = 4,
        kState_InFromLeft = 5, kState_OutUp = 6, kState_OutDown = 7, kState_InFromBelow = 8, kState_InFromAbove = 9
    };
    static constexpr float kX = -15.2f;
    static constexpr float kSlideSpeed = 300.0f;  // units per second

    AchievementCard(qzEnv* env, qzRenderPass* pass, uint32_t group, uint32_t page, uint32_t pageCount,
                    const qzLocalizedStringTable& strings, int32_t entryTransition);
    void Update(float dt) override;
    void StartExit(int32_t state) { m_state = state; }
    int32_t GetState() const { return m_state; }
    uint32_t GetGroup() const { return m_group; }
    uint32_t GetPage() const { return m_page; }
    const std::vector<AchievementEntryText*>& GetEntries() const { return m_entries; }
    SliderWidget* GetSlider() const { return m_slider; }
    qzTextComponent* GetTitle() const { return m_title; }

private:
    int32_t m_state;
    uint32_t m_group, m_page;
    std::vector<AchievementEntryText*> m_entries;
    SliderWidget* m_slider = nullptr;
    qzTextComponent* m_title = nullptr;
};

class AchievementsEnv : public qzEnv {
public:
    static constexpr uint32_t kGroups = 5;
    static constexpr uint32_t kMaxTabs = 3;
    static constexpr uint32_t kPerPage = 4;
    static constexpr uint32_t kPass = 8;  // passes 2 to 7 are off while the screen shows
    static constexpr int32_t kSyncIdle = -1;
    static constexpr int32_t kOpenSound = 36, kPageSound = 72, kTabSound = 80, kBackSound = 77;
    static constexpr int32_t kSyncStartSound = 81, kSyncDoneSound = 79;
    static constexpr int kKeyF4 = 100;
    static constexpr float kRepeatDelay = 0.3f, kRepeatStep = 0.125f;
    static constexpr float kSyncFirstStep = 0.1f, kSyncStep = 0.25f, kSyncDoneTime = 2.0f;
    enum Transition : int32_t { kTrans_TabLeft = 4, kTrans_TabRight = 5, kTrans_PageUp = 8, kTrans_PageDown = 9 };

    struct Counts {
        uint32_t total[kGroups] = {};
        uint32_t unlocked[kGroups] = {};
        uint32_t pages[kGroups] = {};
        uint32_t overallTotal = 0;
        uint32_t overallUnlocked = 0;
    };

    explicit AchievementsEnv(bool embedded);
    ~AchievementsEnv() override;
    void Update(float dt) override;
    void ShowPage(uint32_t count, uint32_t group, uint32_t page, int32_t transition);

    // The campaign groups with a tab in the edition, in order; answers the tab count.
    static uint32_t GetTabs(int32_t edition, uint32_t (&groups)[kMaxTabs]);
    // Per group and over the campaigns the edition holds, from the saved unlocked flags.
    static Counts Count(int32_t edition);
    static uint32_t Percent(uint32_t unlocked, uint32_t total) { return total ? uint32_t(float(unlocked) / float(total) * 100.0f) : 0; }
    static float GetFirstRowY();
    // Group 6 counts as group 4.
    static uint32_t GroupOf(uint32_t achievement);

    uint32_t GetTabCount() const { return m_tabCount; }
    uint32_t GetTab() const { return m_tab; }
    uint32_t GetGroup() const { return m_tabCount ? m_tabGroups[m_tab] : 0; }
    uint32_t GetCurrentPage() const { return m_pageOfTab[m_tab]; }
    AchievementCard* GetPage() const { return m_page; }
    CharacterPortraitIcon* GetTabIcon(uint32_t i) const { return i < m_tabCount ? m_tabIcons[i] : nullptr; }
    AchievementArrowButton* GetTabArrows() const { return m_tabArrows; }
    qzTextComponent* GetSubtitle() const { return m_subtitle; }
    qzTextComponent* GetTotal() const { return m_total; }
    qzTextComponent* GetStatus() const { return m_status; }
    int32_t GetSyncIndex() const { return m_syncIndex; }
    bool IsClosing() const { return m_closing; }
    const Counts& GetCounts() const { return m_counts; }

private:
    enum Direction { kLeft, kRight, kUp, kDown, kDirections };
    void RefreshSubtitle(uint32_t group);
    void UpdateSync(float dt);
    bool Repeat(Direction dir, bool down, float dt);
    void PlaySound(int32_t event);

    bool m_embedded;
    bool m_closing = false;
    WidgetPieces::KeyRepeat m_repeat[kDirections];
    float m_frameDt = 0.0f;
    Counts m_counts;
    uint32_t m_tabCount = 0;
    uint32_t m_tabGroups[kMaxTabs] = {};
    uint32_t m_tab = 0;
    uint32_t m_pageOfTab[kMaxTabs] = {};
    CharacterPortraitIcon* m_tabIcons[kMaxTabs] = {};
    AchievementCard* m_page = nullptr;
    AchievementArrowButton* m_tabArrows = nullptr;
    qzTextComponent* m_title = nullptr;
    qzTextComponent* m_subtitle = nullptr;
    qzTextComponent* m_total = nullptr;
    qzTextComponent* m_status = nullptr;
    int32_t m_syncIndex = kSyncIdle;
    bool m_syncRan = false;
    float m_syncTimer = 0.0f;
    float m_syncDoneTimer = 0.0f;
    uint32_t m_savedLight = 0;
    uint32_t m_savedClear = 0;
    qzShapeDraw m_bands;
    qzSoundEmitter m_emitter;
    qzLocalizedStringTable m_strings;
};
