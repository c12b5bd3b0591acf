#pragma once
// Built by the object factory for MOVING_ROOM (117): a piece of the stage (tile and collision layers) that the
// heroes ride along a level path, such as a lift, a raft or a rising tower section. It may wait for a hero to
// step on or for a countdown, settles with a shake before it starts, may rise straight up instead of
// following the path, may be removed after its run, and keeps safe respawn markers. The room that started
// last is the current one.
#include <cstdint>

#include "objects/DrivenLayers.h"
#include "stage/LevelObject.h"
#include "qzCameraShake.h"
#include "qzSoundEmitter.h"

class PathMotionComponent;

class MovingRoom : public LevelObject {
public:
    static constexpr int32_t kMaxSafeMarkers = 64;
    static constexpr float kSettleTime = 0.6f;
    static constexpr float kLayerShakeIntensity = 8.0f;
    static constexpr float kLayerShakeScale = 0.2f;
    static constexpr float kCameraShakeIntensity = 3.0f;
    static constexpr float kCameraShakeTime = 0.8f;
    static constexpr int32_t kStartSounds[2] = {146, 346};
    static constexpr uint32_t kHeroCategory = 0x8;
    static constexpr float kViewHeightShare = 0.9f;  // of the camera's view, above the asked point
    static constexpr float kMarkerLift = 1.40075f;

    struct SafeMarker {
        uint32_t m_nameHash;
        qzVec3 m_position;
    };

    // size: the node's rectangle in pixels; the room stands at the rectangle's lower left corner.
    MovingRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size);
    ~MovingRoom() override;

    void Update(float dt) override;
    // End of a leg of the path, in place of the path motion's own when "SHAKE_END" or "SPLINE_RESET" is given.
    static void OnPathEnd(bool reachedEnd, void* user);

    // The room whose run is under way; null when none.
    static MovingRoom* GetCurrent() { return s_current; }
    // On the current room: the safe marker nearest to (x, y + 0.9 view heights, z), lifted to stand on;
    // (x, y, z) when the room has no marker.
    qzVec3 SafeRespawnPosition(float x, float y, float z) const;

    qzVec3 m_pathStart;
    DrivenLayers m_layers;
    PathMotionComponent* m_pathMotion = nullptr;
    qzVec3 m_offset;
    qzVec3 m_prevOffset;
    qzVec3 m_velocity;
    bool m_waitForPlayer = false;
    bool m_started = false;
    bool m_shakeAtEnd = false;
    bool m_ended = false;
    float m_waitTime = 0.0f;
    float m_settleTime = 0.0f;
    qzCameraShake m_layerShake;
    qzSoundEmitter m_sound;
    qzVec3 m_basePosition;
    float m_riseSpeed = 0.0f;
    float m_riseOffset = 0.0f;
    bool m_splineReset = false;
    int32_t m_removeCountdown = 0;
    int32_t m_safeMarkerCount = 0;
    SafeMarker m_safeMarkers[kMaxSafeMarkers] = {};

private:
    // The settle shake, the camera shake and the start sounds.
    void StartSettle();
    void SetFollowerPaused(bool paused);
    void ReadSafeMarkers();

    static MovingRoom* s_current;
};
