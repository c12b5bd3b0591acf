#pragma once
// Built by the object factory for CAMERA_SWITCH (200): a point that changes how the camera treats its rooms when
// the main hero passes it vertically. A plain switch flips the camera's rooms when the hero drops below it (the
// first flip may bring the armoured boss in) and back once the hero stands above it again; with "STAYHIGH" the
// camera keeps its height until the hero drops below the switch.
#include "stage/LevelObject.h"

class CameraSwitch : public LevelObject {
public:
    static constexpr uint32_t kCatapultArrival = 5;
    static constexpr uint32_t kMonaFlag = 0x80000;  // the save slot's dialogue flag "mona"
    static constexpr float kChaseSpeed = 30.0f;
    static constexpr int32_t kBossEntryState = 16;
    static constexpr uint32_t kRoomChangeFlag = 0x100;  // of the hero's state flags

    CameraSwitch(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    void Update(float dt) override;

    bool m_armed = true;
    bool m_stayHigh = false;
    bool m_roomsFlipped = false;
};
