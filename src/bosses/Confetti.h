#pragma once
// A confetti piece blown out of a herald's trumpet (the tallies, the credits, the crowned boss's court) or
// scattered by the climbing game's host: it shows up at its target and zigzags down, 7 sideways and 4 down per
// 0.7 s swing, until it passes the floor line.
#include <cstdint>

#include "bosses/TrumpetBlown.h"
#include "qzTween.h"

class Confetti : public TrumpetBlown {
public:
    enum State : int32_t { kStateOutward = 0, kStateSway = 1 };
    enum Colour : int32_t { kBlue = 0, kRed = 1, kGreen = 2 };
    static constexpr float kSwayX = 7.0f, kSwayDrop = 4.0f, kSwayTime = 0.7f, kTurnTime = 0.2f;
    static constexpr float kMenuFloor = -12.0f, kBelowFloor = 2.0f;
    static const HitDesc kHit;

    // In the tower hub a piece built at its target skips the outward flight.
    Confetti(qzEnv* env, const qzVec3& spawn, const qzVec3& target, bool fromLeft, float delay, bool loose);

    // The bank the pieces use in a game state.
    static const char* BankFor(int32_t gameState);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnDamaged(HitInfo&) override { Kill(); }

    int32_t m_colour;
    qzVec3 m_swayStart, m_swayEnd;
    qzTween m_sway;
    uint8_t m_swayRight;
    float m_swayTimer = 0.0f;

private:
    void BeginSwing();
};
