#pragma once
// The climbing game's tower: the table of section templates read from the level's "climb_%i_%i" point pairs,
// the random order of sixteen sections by rising difficulty, and the streaming that places the next section as
// the view rises, then the final one with the goal above it. It keeps the numbers only: the host places the
// sections, moves the scene and the camera.
#include <cstdint>
#include <functional>
#include <string>

#include "qzVec3.h"

class qzSpawnManager;

class ClimbTower {
public:
    static constexpr int32_t kMaxRecords = 30;
    static constexpr int32_t kSectionIds = 21;
    static constexpr int32_t kLevels = 4;
    static constexpr int32_t kPicks = 16;
    static constexpr int32_t kRepeatWindow = 7;   // a pick differs from the previous seven
    static constexpr int32_t kFinalRecord = 18;   // an index of the compacted table
    static constexpr int32_t kPickLevels[kPicks] = {0, 0, 0, 1, 1, 2, 0, 0, 1, 2, 1, 2, 1, 2, 2, 3};
    // The sections a level needs so that every pick can differ from the previous seven.
    static constexpr int32_t kNeeded[kLevels] = {5, 4, 4, 1};
    static constexpr float kFirstStep = 12.8f;
    static constexpr float kStep = 46.4f;

    struct Section {
        bool valid = false;
        qzVec3 first, second;
        bool mirrorable = false;
        int32_t level = 0;
    };

    // The table from the level's points; ids whose first point has "DISABLE" are skipped, and later ids move up.
    void ReadSections(const qzSpawnManager& points);
    // Appends a record (a "LEVEL" outside 0 to 3 keeps it out of every random list).
    void AddSection(const Section& section);
    // Empty when the lists can feed the picks, else what is short (for the log).
    std::string FindShortage() const;
    // The sixteen picks; the lists must be long enough (FindShortage empty).
    void BuildOrder();

    // A game starts with the view top at the loop bottom's height: the first section comes 12.8 above it.
    void Start(float loopBottomY);
    // One update of the streaming with the view top and half height. place(record) is called for a section to
    // place (the host's SetupSection, which calls Placed when it built one). Answers the shift of the scene to
    // request when the view passed the loop top (0 when none).
    float Update(float top, float halfHeight, float loopBottomY, float loopTopY,
                 const std::function<void(int32_t)>& place);
    // The section placed at base: the next comes 46.4 above it.
    void Placed(float base, bool mirrored);
    // Whether the record is placed mirrored: mirrorable sections in a row alternate.
    bool WouldMirror(int32_t record) const;

    const Section* GetSection(int32_t record) const;
    int32_t GetRecordCount() const { return m_recordCount; }
    int32_t GetListSize(int32_t level) const { return m_listSizes[level]; }
    const int32_t* GetOrder() const { return m_order; }

    Section m_records[kMaxRecords];
    int32_t m_recordCount = 0;
    int32_t m_lists[kLevels][kMaxRecords] = {};
    int32_t m_listSizes[kLevels] = {};
    int32_t m_order[kPicks] = {};

    float m_climbed = 0.0f;
    float m_lastViewTop = 0.0f;
    float m_sectionBase = 0.0f;
    float m_sectionStep = kFirstStep;
    float m_goal = 0.0f;
    uint32_t m_placed = 0;
    int32_t m_next = 0;
    bool m_finalPlaced = false;
    bool m_loopPending = false;
    bool m_lastMirrored = false;
};
