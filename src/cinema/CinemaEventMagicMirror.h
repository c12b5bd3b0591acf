#pragma once
// The reaper's first flyby: the magic mirror spins faster and faster while its acolyte turns about, paces and
// hides; the glass cracks in three steps with bursts of shards and camera jolts, then shatters with the window
// tiles in a short slow motion.
#include <cstdint>

#include "cinema/CinemaEvent.h"
#include "frontend/MirrorSpin.h"
#include "qzEntity.h"
#include "qzTween.h"

class AnimTile;
class MirrorAcolyteNPC;
class qzAnimComponent;

class CinemaEventMagicMirror : public CinemaEventStateDriven {
public:
    static constexpr float kSpeedStart = 1.25f, kSpeedTop = 7.0f, kRampTime = 2.0f;
    static constexpr float kSlowMotion = 0.2f;
    static constexpr float kShatterAt = 11.5f, kSlowMotionEnd = 11.95f;
    static constexpr uint32_t kMaxTiles = 128;
    static constexpr int32_t kLightColour = 4;  // of the hero's palette, once the glass shatters

    CinemaEventMagicMirror(CameraController* owner, tqEnv* env);
    // Puts the game speed back when the stage ends inside the slow motion.
    ~CinemaEventMagicMirror() override;
    void OnStateEnter() override;
    void OnStateUpdate() override;

    // The mirror layers animate in proportion to v; above 1 the controller lights cycle.
    void SetMirrorSpeed(float v);
    float GetMirrorSpeed() const { return m_speed; }

    MirrorAcolyteNPC* m_mirrorNpc = nullptr;
    float m_speedFrom = 0.0f;
    float m_speedTo = 0.0f;
    qzAnimComponent* m_crackAnim = nullptr;
    qzEntityRef m_crackRef;  // clears m_crackAnim's meaning once the tile is gone
    qzTween m_speedTween;
    int32_t m_updateCount = 0;
    MirrorSpin m_spin;  // the layer rates and the light cycle's time

private:
    float Time() const { return m_stateMachine.GetStateTime(); }
    bool Crossed(float t) const { return m_stateMachine.HasStateTimeCrossed(t); }
    qzAnimComponent* Tracked() const;
    void FindAcolyte();
    void MirrorLeftWindows();
    void TimedEvents();
    void TrackCrack(const char* from, const char* to);
    void Shatter();
    void SetSlowMotion(bool on);
    void Shake(float intensity, float duration) const;
    qzVec3 CameraTarget() const;
    uint32_t Tiles(AnimTile** out) const;

    int32_t m_crackLayer = -1;
    float m_speed = 0.0f;
    bool m_slowMotion = false;
    bool m_loggedAcolyte = false;
    bool m_loggedMirror = false;
};
