#pragma once
// Sets a parameter of the running music once the camera passes the object: at once without "POS_X" and
// "POS_Y", else when the camera is right of it ("POS_X") or above it ("POS_Y"). In the village the armoured
// hero's controllers dim with the value. Built by the object factory for SOUND_PARAM_SET (188).
#include <cstdint>

#include "stage/LevelObject.h"

class SoundParamSet : public LevelObject {
public:
    static constexpr float kDimPerUnit = 20.0f;  // controller light steps per unit of value

    SoundParamSet(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position);
    void Update(float dt) override;
    // The default light colour with each of red, green and blue lowered by trunc(value x 20), opaque.
    static uint32_t DimmedColour(uint32_t colour, float value);
    // The camera has passed the object as its keys ask.
    bool IsDue() const;

    int32_t m_index = 0;
    float m_value = 0.0f;
    bool m_done = false;
    bool m_useY = false;
    bool m_useX = false;

private:
    void Fire();
};
