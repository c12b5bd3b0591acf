#pragma once
// A fixed solid box drawn as a framed block whose surface keeps moving: a character resting on it is held on its
// top and carried along its push velocity (vertical, "PUSH_SPEED"), and any other body touching it takes the push
// speed. The box itself never moves. Built by the object factory for ROLLER_PLATFORM (138) with the node's
// rectangle size in pixels; the spawn position is the box's bottom centre.
#include <cstdint>

#include "stage/LevelObject.h"
#include "qzPhysicsComponent.h"

class TiledSpriteBox;
class qzPhysicsCharacter;

class RollerPlatform : public LevelObject, public PhysicsContactListener {
public:
    static constexpr const char* kBank = "objects/roller.anb";
    static constexpr float kDefaultPushSpeed = -3.6f;
    static constexpr uint32_t kCategory = 0x4004;
    // Carried always (even overlapping, the box never moving) and passed through by sweeps: riders are held
    // on the top by the carry callback alone.
    static constexpr uint32_t kCharacterFlags = kPhysicsFlag_CarryAlways | kPhysicsFlag_NoCollision;
    static constexpr float kMass = 10000.0f;  // an immovable pusher
    static constexpr float kBodyPushScale = 0.633334f;
    static constexpr float kRestDepth = 0.005f;  // a rider's feet rest this far inside the top

    RollerPlatform(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& size);

    void Update(float dt) override;
    // PhysicsContactListener: plain bodies take the push speed; characters are the carry callback's.
    void OnContactBegin(const qzContactInfo& info) override;

    // The character controller's carry callback: false leaves the character alone.
    static bool CarryCallback(qzPhysicsCharacter* self, qzPhysicsComponent* other, const qzVec3& normal,
                              const qzVec3& carrierMove);

    qzPhysicsCharacter* GetBody() const { return m_body; }
    TiledSpriteBox* GetBox() const { return m_box; }

    qzVec3 m_feetPos;
    qzVec3 m_halfExtents;
    qzPhysicsCharacter* m_body = nullptr;
    TiledSpriteBox* m_box = nullptr;
    qzVec3 m_pushVel;
    qzVec3 m_stepMove;  // m_pushVel over the last update's frame time

private:
    bool Carry(qzPhysicsCharacter* rider);
};
