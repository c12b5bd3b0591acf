#pragma once
// The gear boomerang a hero throws with a borrowed item. (Its flight comes with the enemies' objects; so far it
// shows its spinning gear where it was thrown and keeps what the thrower told it.)
#include <cstdint>

#include "qzEntity.h"

class qzAnimComponent;
class qzEnv;

class GearBoomerang : public qzEntity {
public:
    static constexpr const char* kBank = "playerCustom/boomerangGear.anb";
    static constexpr const char* kSequence = "boomerGear";

    GearBoomerang(qzEnv* env, const qzVec3& position, int32_t playerIndex);
    // The thrower's facing sign and whether it stood when it threw.
    void Launch(float facing, bool standing);

    qzAnimComponent* m_pAnim = nullptr;
    int32_t m_playerIndex;
    float m_facing = 1.0f;
    uint8_t m_standing = 0;
};
