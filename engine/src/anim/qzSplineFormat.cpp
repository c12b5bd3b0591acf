#include "qzSplineFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "qzAssert.h"
#include "qzUnaligned.h"

namespace {
float LocalParameter(const qzSplineSegment& segment, float distance) {
    if (segment.m_length <= 0.0f) return 0.0f;
    const float t = (distance - segment.m_start) / segment.m_length;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}
}  // namespace

qzVec3 qzSplineFormat::Evaluate(float value) const {
    QZ_ASSERT(value >= 0.0f && value <= 1.0f);
    if (m_beziersCount == 0 || m_lookupCount == 0) return qzVec3();
    if (value >= 1.0f) return m_beziers[m_lookup[m_lookupCount - 1]].m_bezier.Evaluate(1.0f);
    float distance = value * m_totalLength;
    const uint32_t last = m_lookupCount - 1;
    const float entry = distance / m_lookupStep + 0.5f;
    // Cast only inside the table: a file's step and length can put the entry past any integer.
    uint32_t i = entry < static_cast<float>(last) + 1.0f ? std::min(static_cast<uint32_t>(entry), last) : last;
    if (!(entry < static_cast<float>(last) + 1.0f)) {
        // Past the table: its last entry, without snapping a distance short of the end onto the end.
        i = last;
        if (!(distance <= m_totalLength)) distance = m_totalLength;
    }
    uint32_t s = m_lookup[i];
    // The nearest entry may already name the next segment: step back to the one whose range holds the
    // distance, so the parameter never goes negative.
    while (s > 0 && distance < m_beziers[s].m_start) --s;
    while (s + 1 < m_beziersCount && m_beziers[s].m_length < distance - m_beziers[s].m_start) ++s;
    return m_beziers[s].m_bezier.Evaluate(LocalParameter(m_beziers[s], distance));
}

float qzSplineFormat::FindClosest(const qzVec3& p) const {
    float best = 3.4028235e38f;
    float fraction = 0.0f;
    if (!(m_totalLength > 0.0f)) return 0.0f;
    for (uint32_t i = 0; i < m_beziersCount; ++i) {
        const qzSplineSegment& segment = m_beziers[i];
        const qzVec3 d = segment.m_bezier.m_p3 - segment.m_bezier.m_p0;
        const qzVec3 v = p - segment.m_bezier.m_p0;
        const qzVec3 w = p - segment.m_bezier.m_p3;
        const float vd = qzVec3Dot(v, d);
        float distance;
        float candidate;
        if (vd > 0.0f && qzVec3Dot(d, w) <= 0.0f) {
            const float along = vd / qzVec3Length(d);
            distance = qzVec3LengthSquared(v) - along * along;
            candidate = (segment.m_start + along) / m_totalLength;
        } else if (vd <= 0.0f) {
            distance = qzVec3LengthSquared(v);
            candidate = segment.m_start / m_totalLength;
        } else {
            distance = qzVec3LengthSquared(w);
            candidate = (segment.m_start + segment.m_length) / m_totalLength;
        }
        if (distance < best) {
            best = distance;
            fraction = candidate;
        }
    }
    // Segment starts come from a file and need not lie within the length: the answer stays a fraction that
    // Evaluate accepts.
    return fraction > 0.0f ? (fraction < 1.0f ? fraction : 1.0f) : 0.0f;
}

qzVec3 qzSplineFormat::GetSegmentStart(uint32_t uBeziersIndex) const {
    // Index == count would read past the segments: refused too, under the same text.
    QZ_ASSERT_TEXT(uBeziersIndex < m_beziersCount, "uBeziersIndex <= m_beziersCount");
    return m_beziers[uBeziersIndex].m_bezier.m_p0;
}

qzVec3 qzSplineFormat::GetSegmentEnd(uint32_t uBeziersIndex) const {
    // Index == count would read past the segments: refused too, under the same text.
    QZ_ASSERT_TEXT(uBeziersIndex < m_beziersCount, "uBeziersIndex <= m_beziersCount");
    return m_beziers[uBeziersIndex].m_bezier.m_p3;
}

bool qzSplineFormat::FixUp(uint8_t* document, size_t size, const char** reason) {
    auto fail = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    if (size < sizeof(qzSplineFormat)) return fail("shorter than its header");
    if (reinterpret_cast<uintptr_t>(document) % alignof(qzSplineFormat) != 0) return fail("not 8-byte aligned");
    qzSplineFormat* spline = reinterpret_cast<qzSplineFormat*>(document);
    // A file's mark is never trusted: its reference slots would be taken as pointers unchecked.
    if (spline->m_fixedUp != 0) return fail("fixed-up word set in the file");
    if (!memchr(spline->m_name, 0, kNameSize)) return fail("name without its terminator");
    if (!std::isfinite(spline->m_totalLength) || spline->m_totalLength < 0.0f) return fail("bad length");
    uint64_t bezierOffset, lookupOffset;
    memcpy(&bezierOffset, document + offsetof(qzSplineFormat, m_beziers), 8);
    memcpy(&lookupOffset, document + offsetof(qzSplineFormat, m_lookup), 8);
    const uint64_t bezierBytes = uint64_t{spline->m_beziersCount} * sizeof(qzSplineSegment);
    const uint64_t lookupBytes = uint64_t{spline->m_lookupCount} * sizeof(uint32_t);
    if (bezierOffset > size || bezierBytes > size - bezierOffset || bezierOffset % 4 != 0)
        return fail("segments outside the document");
    if (lookupOffset > size || lookupBytes > size - lookupOffset || lookupOffset % 4 != 0)
        return fail("lookup table outside the document");
    // The fix-up writes pointers over the header: a table laid over it would change after its check (a lookup entry
    // becoming a pointer's high word, far past the segments).
    if (bezierBytes != 0 && bezierOffset < sizeof(qzSplineFormat)) return fail("segments over the header");
    if (lookupBytes != 0 && lookupOffset < sizeof(qzSplineFormat)) return fail("lookup table over the header");
    if ((spline->m_lookupCount == 0) != (spline->m_beziersCount == 0)) return fail("segments without a lookup table");
    if (spline->m_lookupCount != 0 && !(spline->m_lookupStep > 0.0f && std::isfinite(spline->m_lookupStep)))
        return fail("bad lookup step");
    for (uint32_t i = 0; i < spline->m_lookupCount; ++i) {
        if (qzReadU32(document + lookupOffset + 4 * uint64_t{i}) >= spline->m_beziersCount)
            return fail("lookup entry past the segments");
    }
    spline->m_beziers = reinterpret_cast<qzSplineSegment*>(document + bezierOffset);
    spline->m_lookup = reinterpret_cast<uint32_t*>(document + lookupOffset);
    spline->m_fixedUp = 1;
    return true;
}
