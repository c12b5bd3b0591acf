#pragma once
// The airship in the background of the propeller boss's stage, bombarding the foreground with cannonballs. The
// boss makes it without a level node (hidden until called, then volleys on command or hunting along the boss's
// lanes); placed by a node it patrols above the player and fires whenever the player stands in a marker area
// (or at random intervals without markers); in the ending flyby it drifts across the view once released. It
// cannot be hit and touches nothing. Built by the object factory for BG_PROPELLER_SHIP (280).
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzBox.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"
#include "qzTween.h"

class qzAnimComponent;

class PropellerOstrelBoat : public LevelObject, public StateListener {
public:
    enum State : int32_t {
        kStateHidden = 0,
        kStateArriving = 1,
        kStateHovering = 2,
        kStateLeaving = 3,
        kStateVolley = 4,
        kStatePatrol = 5,
        kStateApproach = 6,
        kStateMovingVolley = 7,
        kStateLaneHunt = 8,
        kStateLaneVolley = 9,
        kStateIdle = 10,
        kStateFlyby = 11,
    };
    static constexpr const char* kBank = "enemies/propellerOstrelBoat.anb";
    static constexpr int32_t kMaxMarkers = 10;
    static constexpr int32_t kMaxShots = 4;  // the sprite names shot points "ball1" to "ball4"
    static constexpr int32_t kSoundArrive = 206;
    static constexpr int32_t kSoundShot = 363;
    static constexpr int32_t kPaletteRow = 128;

    PropellerOstrelBoat(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, int32_t usePalette);
    ~PropellerOstrelBoat() override;

    // StateListener.
    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnStateExit() override {}

    void StartSinking();
    void SetFiring(bool on, float delay);
    void SelectAlternatingVolleys();
    void UpdateBob();
    // Releases the flyby of every ship of the environment.
    static void ReleaseFlyby(qzEnv* env);
    int32_t GetState() const { return m_stateMachine.GetState(); }

    bool m_slowArrival = false;
    bool m_keepAfterLeaving = false;
    bool m_heldForCue = false;
    qzSoundEmitter m_sound;
    bool m_mirrored = false;
    bool m_isPresent = false;
    float m_fireDelay = 2.0f;
    uint32_t m_volleyCount = 0;
    bool m_firing = false;
    uint32_t m_altIndex = 0;
    int32_t m_volleyMode = 1;
    qzVec3 m_glideStart, m_glideEnd;
    qzTween m_glideTween;
    float m_bobOffset = 0.0f;
    bool m_bobReverse = false;
    qzTween m_bobTween;
    qzAnimComponent* m_pAnim = nullptr;
    qzStateMachine m_stateMachine;
    uint32_t m_shotIndex = 0;
    qzVec3 m_home;
    float m_timeMin = 4.0f, m_timeMax = 6.0f;
    float m_stateTimer = 0.0f;
    qzVec3 m_velocity;
    int32_t m_targetPlayer = -1;
    float m_retargetTimer = 0.0f;
    qzVec3 m_target;
    qzBox m_markers[kMaxMarkers];
    int32_t m_markerCount = 0;
    float m_markerOffsetX[kMaxMarkers] = {};
    int32_t m_shotCount = kMaxShots;
    float m_shotVelY = -40.0f;
    float m_shotDropTime = 1.5f;
    qzVec3 m_flybyVelocity;
    float m_flybyWait = 0.0f;

private:
    void RequestState(int32_t state);
    void Place();
    void Glide(float duration, const qzVec3& end);
    // Advances the glide and places the ship on it; answers whether it is done.
    bool UpdateGlide();
    void Steer(float cap);
    // Fires the volley's next shot while "attack" plays; at its end requests the next state.
    void UpdateVolley(int32_t next);
    void FireShot();
    qzVec3 TargetPlayerPosition();
    void UpdatePatrol();
    void UpdateLaneHunt();
    void UpdateFlyby();
    float Dt() const { return m_frameDt; }
};
