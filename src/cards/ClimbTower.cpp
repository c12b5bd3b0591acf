/*
 * Turns pairs of named points into a table of tower sections, draws a random order of picks from
 * it, and asks the caller to place the next one as the view rises. ReadSections, BuildOrder and
 * Start belong in that sequence, because the picks come from the per-level lists and Start takes
 * the first pick. Update then drives the streaming through place, which answers through Placed and
 * so moves the base the next distance is measured from.
 */
#include "cards/ClimbTower.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qzAssert.h"
#include "qzRandom.h"
#include "qzSpawnManager.h"

void ClimbTower::AddSection(const Section& section) {
    if (m_recordCount >= kMaxRecords) return;
    const int32_t index = m_recordCount++;
    m_records[index] = section;
    m_records[index].valid = true;
    if (section.level >= 0 && section.level < kLevels) m_lists[section.level][m_listSizes[section.level]++] = index;
}

void ClimbTower::ReadSections(const qzSpawnManager& points) {
    m_recordCount = 0;
    for (Section& record : m_records) record = Section();
    for (int32_t& size : m_listSizes) size = 0;
    for (int32_t id = 0; id < kSectionIds; ++id) {
        char name[32];
        std::snprintf(name, sizeof(name), "climb_%i_%i", id, 0);
        const qzNamedPoint* first = points.FindNamedPoint(name);
        std::snprintf(name, sizeof(name), "climb_%i_%i", id, 1);
        const qzNamedPoint* second = points.FindNamedPoint(name);
        if (!first || !second || first->GetProperty("DISABLE")) continue;
        Section section;
        section.first = first->m_position;
        section.second = second->m_position;
        const char* mirror = first->GetProperty("MIRROR");
        section.mirrorable = mirror && std::strcmp(mirror, "TRUE") == 0;
        const char* level = first->GetProperty("LEVEL");
        // A missing or non-numeric "LEVEL" gives 0, so such a section joins the first list.
        section.level = level ? std::atoi(level) : 0;
        AddSection(section);
    }
}

std::string ClimbTower::FindShortage() const {
    std::string shortage;
    for (int32_t level = 0; level < kLevels; ++level) {
        if (m_listSizes[level] >= kNeeded[level]) continue;
        char line[96];
        std::snprintf(line, sizeof(line), "%slevel %i has %i sections of the %i it needs", shortage.empty() ? "" : "; ",
                      level, m_listSizes[level], kNeeded[level]);
        shortage += line;
    }
    return shortage;
}

void ClimbTower::BuildOrder() {
    for (int32_t k = 0; k < kPicks; ++k) {
        const int32_t level = kPickLevels[k];
        QZ_ASSERT_TEXT(level < kLevels, "uDifficultyLevelGoal < kDifficultyLevelMax");
        const int32_t size = m_listSizes[level];
        // With fewer sections the loop below could run forever. Level 1 shows why four are needed:
        // pick 10 looks back to pick 3 and finds level 1 at picks 3, 4 and 8, so a fourth must be
        // free.
        QZ_ASSERT(size >= kNeeded[level]);
        int32_t candidate;
        bool repeats;
        do {
            candidate = m_lists[level][(qzRandomInt() & 0x7fffffffu) % uint32_t(size)];
            repeats = false;
            for (int32_t back = 1; back <= kRepeatWindow && k - back >= 0; ++back) repeats |= m_order[k - back] == candidate;
        } while (repeats);
        m_order[k] = candidate;
    }
}

void ClimbTower::Start(float loopBottomY) {
    m_climbed = 0.0f;
    m_lastViewTop = 0.0f;
    m_sectionBase = loopBottomY;
    m_sectionStep = kFirstStep;
    m_goal = 0.0f;
    m_placed = 0;
    m_finalPlaced = false;
    m_loopPending = false;
    m_next = m_order[0];
}

float ClimbTower::Update(float top, float halfHeight, float loopBottomY, float loopTopY,
                         const std::function<void(int32_t)>& place) {
    // After a shift the view top is lower, so the height is taken afresh; otherwise the climb
    // would not count until the view passed its old top again.
    if (m_loopPending) {
        m_loopPending = false;
        m_lastViewTop = top;
    }
    if (top > m_lastViewTop) {
        m_climbed += top - m_lastViewTop;
        m_lastViewTop = top;
    }
    if (std::fabs(m_sectionBase - top) >= m_sectionStep && !m_finalPlaced) {
        ++m_placed;
        if (m_placed > uint32_t(kPicks)) {
            m_next = kFinalRecord;
            m_finalPlaced = true;
            // Read before place runs, so the step is the one in force: 46.4 after an earlier
            // Placed puts the goal 23.2 above the view top.
            m_goal = top + m_sectionStep / 2.0f;
        }
        place(m_next);
        // After the sixteenth pick comes the final section: the order has no seventeenth entry to read.
        m_next = m_placed < uint32_t(kPicks) ? m_order[m_placed] : kFinalRecord;
    }
    if (top <= loopTopY) return 0.0f;
    // Brings the view bottom to the loop bottom: top 100, half height 10 and loop bottom 0 give
    // -80, so the new top is 20. Base and goal move along to keep their distances, while m_climbed
    // is a sum of rises and stays.
    const float shift = 2.0f * halfHeight + (loopBottomY - top);
    m_loopPending = true;
    m_sectionBase += shift;
    m_goal += shift;
    return shift;
}

void ClimbTower::Placed(float base, bool mirrored) {
    m_sectionBase = base;
    m_lastMirrored = mirrored;
    m_sectionStep = kStep;
}

bool ClimbTower::WouldMirror(int32_t record) const {
    const Section* section = GetSection(record);
    return section && section->mirrorable && !m_lastMirrored;
}

const ClimbTower::Section* ClimbTower::GetSection(int32_t record) const {
    if (record < 0 || record >= kMaxRecords || !m_records[record].valid) return nullptr;
    return &m_records[record];
}
