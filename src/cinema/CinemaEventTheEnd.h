#pragma once
// The armoured hero's camp fire after the credits: the hero sleeps, the companion limps in and snuggles down,
// the camera dips and rises into the night sky to the "theEnd" sign among sparkles; a press returns to the
// splash screen.
#include "cinema/CinemaEvent.h"
#include "qzTween.h"
#include "qzVec3.h"

class qzActorComponent;
class qzAnimComponent;

class CinemaEventTheEnd : public CinemaEvent {
public:
    static constexpr int32_t kSparkles = 8;
    static constexpr const char* kSignBank = "levels/tilesets/dream_sequence/animatedTiles/theEnd.anb";
    static constexpr const char* kSparkleBank = "effects/pickupSparkle.anb";
    static constexpr float kSignWait = 9.0f;  // seconds of the rise before the sign shows
    static constexpr float kPressWait = 4.0f;  // seconds the sign shows before a press counts

    CinemaEventTheEnd(CameraController* owner, tqEnv* env, const qzVec3& spawn);
    void Update(float dt) override;
    // The sign shows and a press now leaves.
    bool TakesPress() const { return m_phase == 4 && m_time > kPressWait; }

    qzAnimComponent* m_sparkles[kSparkles] = {};
    float m_sparkleTimer[kSparkles] = {};
    qzAnimComponent* m_theEnd = nullptr;
    qzVec3 m_panFrom;
    qzVec3 m_panTo;
    qzTween m_pan;
    qzActorComponent* m_hero = nullptr;
    qzActorComponent* m_companion = nullptr;

private:
    void MoveCamera(float dt);
    void UpdateSparkles(float dt);
    bool Pressed() const;
};
