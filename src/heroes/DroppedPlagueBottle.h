#pragma once
// The empty potion bottle the alchemist tosses away: a short arc up, a fall, and it shatters into shards and
// sparkles on its first contact, wall or ground. Decoration only: no combat.
#include "stage/LevelObject.h"
#include "qzSoundEmitter.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class tqEnv;

class DroppedPlagueBottle : public LevelObject {
public:
    static constexpr const char* kBank = "objects/droppedPlagueBottle.anb";
    static constexpr float kSpeedScale = 5.0f, kLaunchSpeed = 22.0f, kGravity = -64.0f;
    static constexpr uint32_t kWorldMask = 0x82c7;
    static constexpr int32_t kSoundShatter = 172;
    static constexpr int32_t kSparklePalette = 137;

    // speed carries the thrower's facing: negative flies left. The caller adds it under the root.
    DroppedPlagueBottle(tqEnv* env, const qzVec3& position, float speed);
    ~DroppedPlagueBottle() override;

    void Update(float dt) override;
    void Shatter();

    qzAnimComponent* m_pAnim = nullptr;
    qzSoundEmitter m_sound;
    qzPhysicsCharacter* m_pBody = nullptr;
};
