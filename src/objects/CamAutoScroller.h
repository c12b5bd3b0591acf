#pragma once
// Built by the object factory for CAMAUTOSCROLLER (105): takes the camera from the heroes and scrolls it on its
// own. The view's side edges push the heroes along (each hero's ScrollEdgePusher), level markers change the
// velocity and insert pauses, an optional kill plane follows under the view and safe markers give respawns a
// place inside the moving screen. Only one scroller is current at a time.
#include <cstdint>
#include <string>

#include "stage/LevelObject.h"

class qzPhysicsComponent;

class CamAutoScroller : public LevelObject {
public:
    static constexpr int32_t kMaxMarkers = 16;
    static constexpr float kDefaultVelocityX = 5.0f;

    struct ScrollMarker {
        qzVec3 m_markerPosition;
        qzVec3 m_markerVelocity;  // zero unless the marker node gives "VEL_X" / "VEL_Y"
        float m_markerWait = 0.0f;
    };

    CamAutoScroller(tqEnv* env, qzSpawnPoint* spawnPoint);
    ~CamAutoScroller() override;
    void Update(float dt) override;

    // A respawn position inside the scrolling screen: the nearest safe marker, lifted to stand on; p itself
    // when no marker qualifies. Callers check that a scroller is current.
    static void SafeSpawnPosition(qzVec3& out, const qzVec3& p);
    // The scroller heroes are pushed by; null while none runs (or while it waits for the moving room).
    static CamAutoScroller* GetCurrent() { return s_current; }

    float m_safeSide = 0.0f;        // "SAFESIDE", view widths; 0 off
    bool m_undoShake = false;       // "UNDO_SHAKE"
    bool m_crushStarted = false;
    std::string m_crushName;        // "CRUSH"; empty when none or finished
    qzEntityRef m_crushEntity;      // may go first (a moving room resetting its path): looked up again by name
    bool m_edgesMayOpen = true;     // the side edges may drop once the room stops the scroll
    bool m_hold = false;            // set by other objects: no scrolling
    bool m_exit = false;            // set by other objects: hand the camera back
    int32_t m_nextMarker = 0;
    int32_t m_markerCount = 0;
    float m_waitTime = 0.0f;        // "WAIT_TIME"
    ScrollMarker m_markers[kMaxMarkers];
    qzSpawnPoint* m_safeMarkers[kMaxMarkers] = {};
    int32_t m_safeMarkerCount = 0;
    bool m_rightEdgeSolid = true;
    bool m_leftEdgeSolid = true;
    qzVec3 m_effectiveVelocity;     // the velocity the camera really moved at, after the room bounds
    qzVec3 m_velocity;              // the wanted scroll velocity, "VEL_X" (5) and "VEL_Y"
    bool m_pit = false;             // "PIT"
    bool m_crushHidBackground = false;
    qzPhysicsComponent* m_pitBody = nullptr;
    bool m_pitCharacter = false;    // a challenge's kill plane: a character body, the scroller's own
    bool m_stayHigh = false;        // "STAYHIGH"
    bool m_firstUpdate = true;
    bool m_pinnedHigh = false;      // latched for the scroller's life
    bool m_exitLeft = false;        // "EXIT_LEFT"
    bool m_waitIntro = false;       // "WAIT_INTRO"
    bool m_waitMovingRoom = false;  // "WAIT_MOVINGROOM" until the moving room moves vertically
    float m_safeAbove = 0.0f;       // "SAFEABOVE", view heights
    bool m_safeScreen = false;      // "SAFESCREEN"
    // Set while the scroller carries riders along; a respawn spot on it reports the scroller.
    uint8_t m_rideFlag = 0;

private:
    void ReadMarkers();
    void UpdateCrush(float dt);
    void UpdateExit(float dt);
    // Steps 5 to 10: the scroll itself.
    void UpdateScroll(float dt);
    bool IsWaiting();
    void UpdatePit(float dt);
    void SetBackgroundVisible(bool visible);

    static inline CamAutoScroller* s_current = nullptr;
};
