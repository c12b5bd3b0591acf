#pragma once
// The mobile gear ride ("player/mobileGear.anb") the armoured hero throws with relic 6. Built with the
// environment, a position, the facing and the player index; its riding comes with the campaign heroes.
#include <cstdint>

#include "stage/LevelObject.h"

class MobileGear : public LevelObject {
public:
    static constexpr uint32_t kObjectType = 185;  // MOBILE_GEAR
    static constexpr const char* kBank = "player/mobileGear.anb";

    MobileGear(tqEnv* env, const qzVec3& position, float facing, int32_t playerIndex)
        : LevelObject("MobileGear", env, nullptr, position), m_playerIndex(playerIndex) {
        m_objectType = kObjectType;
        if (facing < 0.0f) FaceLeft();
    }

    int32_t m_playerIndex;
};
