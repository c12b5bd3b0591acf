#pragma once
// One per secret room: in the plague knight's room a background layer of the second play-through, and an
// achievement one second after the room is entered ("feat"). Built by the object factory for SECRET_ROOM (226).
#include <cstdint>

#include "stage/LevelObject.h"

class SecretRoom : public LevelObject {
public:
    static constexpr float kDelay = 1.0f;  // seconds
    static constexpr uint32_t kPlagueRoomAchievement = 64;
    static constexpr uint32_t kSpecterRoomAchievement = 80;

    SecretRoom(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    void Update(float dt) override;

    float m_timer = kDelay;
};
