/*
 * Builds constant or curve values and evaluates them at a time. Curves repeat: time is reduced to
 * a position within the period, and Lookup interpolates between the keys around it.
 */
#include "qzParticleValue.h"

#include <cmath>
#include <utility>

qzParticleValue qzParticleValue::Scalar(float value) {
    qzParticleValue v;
    v.m_type = kParticleNode_ScalarConstant;
    v.m_constant[0] = value;
    return v;
}

qzParticleValue qzParticleValue::Vector(float x, float y, float z) {
    qzParticleValue v;
    v.m_type = kParticleNode_VectorConstant;
    v.m_constant[0] = x;
    v.m_constant[1] = y;
    v.m_constant[2] = z;
    return v;
}

qzParticleValue qzParticleValue::ScalarCurve(float period, std::vector<qzParticleCurveKey> keys) {
    qzParticleValue v;
    v.m_type = kParticleNode_ScalarCurve;
    v.m_period = period;
    v.m_keys[0] = std::move(keys);
    return v;
}

// Each axis has its own keys, but all three share one period.
qzParticleValue qzParticleValue::VectorCurve(float period, std::vector<qzParticleCurveKey> x, std::vector<qzParticleCurveKey> y,
                                             std::vector<qzParticleCurveKey> z) {
    qzParticleValue v;
    v.m_type = kParticleNode_VectorCurve;
    v.m_period = period;
    v.m_keys[0] = std::move(x);
    v.m_keys[1] = std::move(y);
    v.m_keys[2] = std::move(z);
    return v;
}

// Keys must be in ascending position. Before the first key or past the last, the nearest key's
// value holds. Keys (0, 2) and (0.5, 6) at u = 0.25 give t = 0.5 and the value 4.
float qzParticleValue::Lookup(const std::vector<qzParticleCurveKey>& keys, float u) {
    if (keys.empty()) return 0.0f;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        if (u <= keys[i].m_position) return keys[i].m_value;
        if (u <= keys[i + 1].m_position) {
            const float span = keys[i + 1].m_position - keys[i].m_position;
            const float t = span > 0.0f ? (u - keys[i].m_position) / span : 1.0f;
            return keys[i].m_value + (keys[i + 1].m_value - keys[i].m_value) * t;
        }
    }
    return keys.back().m_value;
}

namespace {
// The position within the period, 0 .. 1; a period of 0 or less stays at the start.
float CurvePosition(float time, float period) { return period > 0.0f ? std::fmod(time, period) / period : 0.0f; }
}  // namespace

// A vector value read as a scalar gives 0. With period 2, time 5 falls at position 0.5, and time 2
// is back at 0.
float qzParticleValue::EvalScalar(float time) const {
    if (m_type == kParticleNode_ScalarConstant) return m_constant[0];
    if (m_type == kParticleNode_ScalarCurve) return Lookup(m_keys[0], CurvePosition(time, m_period));
    return 0.0f;
}

// Scalar values are not spread over the axes; they give the zero vector.
qzVec3 qzParticleValue::EvalVector(float time) const {
    if (m_type == kParticleNode_VectorConstant) return qzVec3(m_constant[0], m_constant[1], m_constant[2]);
    if (m_type == kParticleNode_VectorCurve) {
        const float u = CurvePosition(time, m_period);
        return qzVec3(Lookup(m_keys[0], u), Lookup(m_keys[1], u), Lookup(m_keys[2], u));
    }
    return qzVec3(0.0f, 0.0f, 0.0f);
}
