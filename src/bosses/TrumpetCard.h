#pragma once
// A playing card blown out of a herald's trumpet in the crowned boss's fight: it shows up at its target at the top
// of the view, drifts down, flashes the arrow of its suit, then darts that way as an attack until it leaves the
// view. The boss can knock it away: harmless for a moment, then dangerous again while it falls out of view.
#include <cstdint>

#include "bosses/TrumpetBlown.h"

class TrumpetCard : public TrumpetBlown {
public:
    enum State : int32_t { kStateOutward = 0, kStateDescend = 1, kStateFlash = 2, kStateDart = 3, kStateKnocked = 4 };
    static constexpr const char* kBank = "enemies/kingOstrelTrumpetCards.anb";
    static constexpr int32_t kSuitCount = 4;
    static constexpr float kShowUpTime = 2.0f;  // outward delay plus descent
    static constexpr float kFlashTime = 1.0f, kFlashPeriod = 0.1f;
    static constexpr float kDescentSpeed = 11.5f, kDartSpeed = 25.0f;
    static constexpr float kKnockGravity = -32.0f, kKnockHarmless = 0.25f;
    static const HitDesc kHit;

    TrumpetCard(qzEnv* env, const qzVec3& spawn, const qzVec3& target, bool fromLeft, float delay, bool loose);

    // Sent flying with the velocity (by the boss's blow).
    void Knock(const qzVec3& velocity);
    // The arrow a suit shows and the way it darts.
    static const char* ArrowOf(int32_t suit);
    static qzVec3 DirectionOf(int32_t suit);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnDamaged(HitInfo& hit) override;

    int32_t m_suit;
    uint8_t m_flashOn = 0;
    float m_flashTimer = 0.0f;
    qzVec3 m_acceleration;

private:
    void Integrate(float dt);
};
