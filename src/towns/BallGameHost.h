#pragma once
// The host of the town ball game: it drops toy balls with itself as their owner and counts its live ones, which
// each ball lowers as it breaks or bursts. (The game's rhythm and its grading come with the town minigames.)
#include <cstdint>

#include "qzObject.h"
#include "qzVec3.h"

class BallToy;
class qzEnv;

class BallGameHost : public qzComponent {
public:
    void Update(float) override {}
    uint32_t GetTypeId() const override { return StaticTypeId(); }
    static uint32_t StaticTypeId();

    // A ball of this host at the point, added to the stage and counted.
    BallToy* DropBall(qzEnv* env, const qzVec3& position, bool bonus);
    // A ball of this host is gone; the count never drops below 0.
    void OnBallGone() {
        if (m_liveBalls > 0) --m_liveBalls;
    }

    uint16_t m_liveBalls = 0;
};
