#pragma once
// A spline document: a chain of Bezier segments with their lengths and a table from distance to segment.
// Documents come from level files (fixed up once: offsets become pointers) or are built in memory by their
// owner with the pointers set directly; the functions below read only the pointers.
#include <cstddef>
#include <cstdint>

#include "qzBezier.h"

struct qzSplineSegment {
    qzBezier m_bezier;
    float m_length;
    float m_start;  // distance along the spline where the segment starts
};
static_assert(sizeof(qzSplineSegment) == 56, "segment record layout");

struct qzSplineFormat {
    static constexpr size_t kNameSize = 36;

    uint32_t m_fixedUp;  // 0 in a file, 1 once the two references are pointers
    char m_name[kNameSize];
    float m_lookupStep;   // distance covered by one lookup entry
    float m_totalLength;
    uint32_t m_milestoneKey;  // hash of the milestone that opens the path on the level map; 0 none
    uint32_t m_beziersCount;
    qzSplineSegment* m_beziers;  // 8-byte slot: offset from the document's start in a file
    uint32_t m_unused1;
    uint32_t m_lookupCount;
    uint32_t* m_lookup;  // 8-byte slot: one segment index per entry

    // Point at a fraction of the length, in [0, 1].
    qzVec3 Evaluate(float value) const;
    // Fraction of the point closest to p, each segment taken as its chord, within [0, 1]; 0 without segments.
    float FindClosest(const qzVec3& p) const;
    qzVec3 GetSegmentStart(uint32_t uBeziersIndex) const;
    qzVec3 GetSegmentEnd(uint32_t uBeziersIndex) const;

    // Checks a document of `size` bytes read from a file and turns its offsets into pointers; the fixed-up
    // word must be 0, as a file stores it. False, with the reason, for a damaged one.
    static bool FixUp(uint8_t* document, size_t size, const char** reason);
};
static_assert(sizeof(qzSplineFormat) == 0x50, "document header layout");
static_assert(offsetof(qzSplineFormat, m_beziers) == 0x38 && offsetof(qzSplineFormat, m_lookup) == 0x48,
              "reference slots");
