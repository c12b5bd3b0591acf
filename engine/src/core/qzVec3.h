#pragma once
// Three-component vector and its helpers. All arithmetic is single precision, rounded at each step.

struct qzVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr qzVec3() = default;
    constexpr qzVec3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    qzVec3& operator+=(const qzVec3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    qzVec3& operator-=(const qzVec3& o) {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    // Exact comparison of all three components.
    bool operator==(const qzVec3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const qzVec3& o) const { return !(*this == o); }
};

inline qzVec3 operator+(const qzVec3& a, const qzVec3& b) { return qzVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
inline qzVec3 operator-(const qzVec3& a, const qzVec3& b) { return qzVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
inline qzVec3 operator*(const qzVec3& v, float s) { return qzVec3(v.x * s, v.y * s, v.z * s); }

// An unordered pair (NaN) gives a.
inline qzVec3 qzVec3Min(const qzVec3& a, const qzVec3& b) {
    return qzVec3(a.x > b.x ? b.x : a.x, a.y > b.y ? b.y : a.y, a.z > b.z ? b.z : a.z);
}
inline qzVec3 qzVec3Max(const qzVec3& a, const qzVec3& b) {
    return qzVec3(a.x < b.x ? b.x : a.x, a.y < b.y ? b.y : a.y, a.z < b.z ? b.z : a.z);
}

inline qzVec3 qzVec3Lerp(const qzVec3& from, const qzVec3& to, float t) { return from + (to - from) * t; }

inline float qzVec3Dot(const qzVec3& a, const qzVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float qzVec3LengthSquared(const qzVec3& v) { return qzVec3Dot(v, v); }
inline float qzVec3DistanceSquared(const qzVec3& a, const qzVec3& b) { return qzVec3LengthSquared(a - b); }
float qzVec3Length(const qzVec3& v);
float qzVec3Distance(const qzVec3& a, const qzVec3& b);

// out = v / length; a zero vector leaves out as it was. Returns the length.
float qzVec3Normalize(const qzVec3& v, qzVec3& out);
// The copying form: a zero vector gives zero.
qzVec3 qzVec3Normalize(const qzVec3& v);

// out = normalised (b x a); fallback when the cross product has length 0 (parallel or zero inputs).
void qzVec3CrossNormalized(const qzVec3& a, const qzVec3& b, qzVec3& out, const qzVec3& fallback);
// out = normalised (v x u) with u = qzVec3CrossNormalized(w, v, fallback): a unit vector perpendicular to v.
void qzVec3BuildBasis(qzVec3& out, const qzVec3& v, const qzVec3& w, const qzVec3& fallback);
