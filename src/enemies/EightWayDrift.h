#pragma once
// The eight-way drift of the encroachers: a new quantised direction is taken after it has been wanted for
// longer than a delay (at once from a standstill), and a diagonal held for a limit flattens to horizontal.
#include "qzVec3.h"

inline void UpdateDriftDirection(qzVec3& drift, float& timer, const qzVec3& wanted, float dt, float turnDelay,
                                 float diagonalLimit) {
    const bool standing = drift.x == 0.0f && drift.y == 0.0f;
    if (wanted.x != drift.x || wanted.y != drift.y) {
        timer += dt;
        if (timer > turnDelay || standing) {
            drift = wanted;
            timer = 0.0f;
        }
    } else if (drift.x != 0.0f && drift.y != 0.0f) {
        timer += dt;
        if (timer >= diagonalLimit) {
            timer = 0.0f;
            drift.y = 0.0f;
        }
    }
}
