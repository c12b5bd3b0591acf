#pragma once
// The values of particle descriptions: scalar or vector constants and curves evaluated at the effect time.
#include <cstdint>
#include <vector>

#include "qzVec3.h"

enum qzParticleNodeType : uint32_t {
    kParticleNode_ScalarConstant = 0,
    kParticleNode_VectorConstant = 1,
    kParticleNode_ScalarCurve = 2,
    kParticleNode_VectorCurve = 3,
    kParticleNode_Emitter = 4,
    kParticleNode_BoxSpawn = 5,
    kParticleNode_EmissionRate = 6,
    kParticleNode_Burst = 7,
    kParticleNode_RandomVelocity = 8,
    kParticleNode_Acceleration = 9,
    kParticleNode_Lifetime = 10,
    kParticleNode_KillPlane = 11,
    kParticleNode_ShapeView = 12,
    kParticleNode_AnimRenderer = 13,
    kParticleNode_None = 0xffffffffu,
};

struct qzParticleCurveKey {
    float m_position;  // 0 .. 1 of the period
    float m_value;
};

struct qzParticleValue {
    uint32_t m_type = kParticleNode_None;
    float m_constant[3] = {0.0f, 0.0f, 0.0f};
    float m_period = 1.0f;
    std::vector<qzParticleCurveKey> m_keys[3];  // one list per axis; scalars use the first

    static qzParticleValue Scalar(float value);
    static qzParticleValue Vector(float x, float y, float z);
    static qzParticleValue ScalarCurve(float period, std::vector<qzParticleCurveKey> keys);
    static qzParticleValue VectorCurve(float period, std::vector<qzParticleCurveKey> x, std::vector<qzParticleCurveKey> y,
                                       std::vector<qzParticleCurveKey> z);

    bool IsSet() const { return m_type != kParticleNode_None; }
    // A missing value or one of the other kind answers 0.
    float EvalScalar(float time) const;
    qzVec3 EvalVector(float time) const;
    // Linear between the two keys around u; the first key's value before it, the last key's after it.
    static float Lookup(const std::vector<qzParticleCurveKey>& keys, float u);
};
