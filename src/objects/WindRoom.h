#pragma once
// Fills the current room with wind that changes direction on a timetable: up to ten entries of direction,
// speed and duration from the level node ("DIR1".."DIR10", "SPEED", "TIME"), played in a loop, each fading in
// and out over "FADE" seconds. The wind box follows the camera and reaches far past the view; blown leaves
// enter from the upwind edge of the view and a wind sound starts whenever the direction changes. The room's
// components run twice a frame. Built by the object factory for WIND_ROOM (181).
#include <cstdint>

#include "objects/WindListener.h"
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"
#include "qzStateMachine.h"

class qzParticleEffectComponent;
struct qzParticleModule;

class WindRoom : public LevelObject, public StateListener {
public:
    enum Direction : int32_t { kUp = 0, kRight = 1, kDown = 2, kLeft = 3 };
    static constexpr uint32_t kMaxEntries = 10;
    static constexpr float kDefaultFade = 0.25f;
    static constexpr float kDefaultSpeed = 5.0f;
    static constexpr float kStrength = 180.0f;
    static constexpr float kPresetMaxSpeed = 30.0f;
    static constexpr float kBoxHalfWidth = 300.0f, kBoxHalfHeight = 180.0f;
    static constexpr int32_t kSoundSideways = 446, kSoundUpright = 445;

    struct Entry {
        int32_t direction = kUp;
        float speed = 0.0f;  // the wind's max speed at full strength
        float time = 0.0f;   // seconds
    };

    WindRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    ~WindRoom() override;

    void Update(float dt) override;
    void SetDirection(int32_t direction, float speed);

    // StateListener: the room has no states.
    void OnStateEnter() override {}
    void OnStateUpdate() override {}
    void OnStateExit() override {}

    qzParticleModule* m_pKillLine = nullptr;
    float m_fade = kDefaultFade;
    float m_fadeTime = 0.0f;
    qzVec3 m_emitterOffset;
    Entry m_entries[kMaxEntries];
    int32_t m_current = 0;
    int32_t m_count = 0;
    WindSource m_source;
    qzParticleEffectComponent* m_pLeaves = nullptr;  // owned component
    qzSoundEmitter m_sound;
    float m_speed = kDefaultSpeed;
    int32_t m_windDirection = kLeft;
    int32_t m_soundDirection = -1;
    float m_timeLeft = 0.0f;

private:
    void ApplyWind(int32_t direction, float speed);
    void ReadTimetable(const qzSpawnPoint* node);
    qzVec3 CameraTarget() const;
};
