#pragma once
// Runs a challenge in a challenge environment; the environment finds it among its components by type id.
#include <cstdint>

#include "qzObject.h"

class ChallengeRunner : public qzComponent {
public:
    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // 1 when the challenge defines a second-player start (its position is in the session's stage record 1).
    int32_t m_secondPlayerFlag = 0;
};
