#pragma once
// What a snow fall leaves on a moving platform: a solid snow block on the platform cell nearest to where the
// snow landed, moved with the platform each physics step and put back on it when the platform's loop jumps.
#include "qzEntity.h"
#include "qzVec3.h"

class MovingPlatform;
class qzAnimComponent;
class qzEnv;
class qzPhysicsCharacter;

class SnowFallPiece : public qzEntity {
public:
    static constexpr float kCell = 1.6f, kHalfCell = 0.8f;
    static constexpr float kMass = 10000.0f;

    SnowFallPiece(qzEnv* env, MovingPlatform* platform, const qzVec3& position);

    void Update(float dt) override;

    qzPhysicsCharacter* GetBody() const { return m_body; }
    qzAnimComponent* GetAnim() const { return m_anim; }

    qzVec3 m_offset;  // from the platform's position
    qzEntityRef m_platform;  // the platform may leave first: the piece then stays where it is
private:
    qzPhysicsCharacter* m_body = nullptr;
    qzAnimComponent* m_anim = nullptr;
};
