#pragma once
// Components a debris spawner attaches to a piece for a motion the piece's own update lacks: a circle
// around a centre, a left-right sway, or a draw-depth change past an x. The piece owns them; they run after
// the piece has moved.
#include "qzObject.h"
#include "qzTween.h"
#include "qzVec3.h"

class Debris;

class DebrisOrbit : public qzComponent {
public:
    static constexpr float kTurnRate = 11.309733f;  // radians per second at angular speed 1 (1.8 turns)
    static constexpr float kAnimateAfter = 0.6f;    // seconds before a still piece starts animating

    // Angle 0 puts the piece straight above the centre; a positive angular speed turns clockwise.
    DebrisOrbit(Debris* piece, const qzVec3& centre, float angle, float radius);

    void Update(float dt) override;

    Debris* m_pPiece;
    qzVec3 m_centre;
    float m_angle;
    float m_radius;  // may go negative: the piece passes to the far side of the centre
    float m_elapsed = 0.0f;
    float m_angularSpeed = 1.0f;
    float m_shrinkSpeed = 0.0f;
    float m_radiusFrom;
    float m_radiusTo;
    qzTween m_radiusTween;  // finished until a spawner starts it
};

class DebrisSway : public qzComponent {
public:
    static constexpr float kWidth = 4.0f;
    static constexpr float kFirstLeg = 0.7f;  // seconds
    static constexpr float kLeg = 1.0f;

    explicit DebrisSway(Debris* piece);

    void Update(float dt) override;

    Debris* m_pPiece;
    qzVec3 m_from;
    qzVec3 m_to;
    qzTween m_tween;
};

class DebrisDepthSwitch : public qzComponent {
public:
    DebrisDepthSwitch(Debris* piece, float depth, float thresholdX)
        : m_pPiece(piece), m_depth(depth), m_thresholdX(thresholdX) {}

    void Update(float dt) override;

    Debris* m_pPiece;
    float m_depth;
    float m_thresholdX;
};
