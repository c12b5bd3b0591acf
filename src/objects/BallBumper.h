#pragma once
// A bumper of the town ball game (BALL_BUMPER, 190), hidden in a wall or floor: while the game runs it slides
// out (and may then travel a level path); every toy ball that touches it scores its value, shakes it and shows
// the value as a floating number, and big bumpers shake the camera and flash the screen. When the game ends it
// slides back and its path starts again from the beginning next time.
#include <cstdint>

#include "combat/ScreenFlash.h"
#include "stage/LevelObject.h"
#include "qzPhysicsComponent.h"
#include "qzSoundEmitter.h"
#include "qzTween.h"

class qzAnimComponent;
class qzPhysicsCharacter;
class PathMotionComponent;

class BallBumper : public LevelObject, public PhysicsContactListener {
public:
    static constexpr const char* kBank = "objects/monaBumpers.anb";
    static constexpr float kSlideTime = 0.5f;
    static constexpr float kWobbleTime = 0.25f, kWobbleSize = 0.4f;
    static constexpr float kSpriteDepth = 3.0f;
    static constexpr float kShakeIntensity = 4.0f, kShakeTime = 0.4f, kFlashTime = 0.5f;
    static constexpr uint16_t kBigValue = 5;  // from here on a hit shakes and flashes
    static constexpr int32_t kLowSound = 286, kMediumSound = 289, kBigSound = 287;

    struct Look {
        const char* idle;
        const char* hit;
    };
    static Look LookOf(uint16_t value);

    // nodeSize: the node's rectangle in pixels.
    BallBumper(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& nodeSize);
    ~BallBumper() override;

    void Update(float dt) override;
    void OnContactBegin(const qzContactInfo& info) override { OnContact(info.m_pOther); }
    // A body touched the bumper: a toy ball scores while the game runs.
    void OnContact(qzPhysicsComponent* other);

    qzPhysicsCharacter* GetBody() const { return m_body; }

    PathMotionComponent* m_path = nullptr;
    qzAnimComponent* m_anim = nullptr;
    uint16_t m_value = 1;
    float m_wobbleTime = 10.0f;  // since the last hit
    qzVec3 m_restPos;
    qzVec3 m_outPos;
    qzTween m_tween;
    qzVec3 m_wobbleDir;
    qzSoundEmitter m_sound;
    ScreenFlash m_flash;

private:
    void ReadExtend(const char* extend);
    void NewPath();
    // Advances the slide toward `to` from `from`, starting it with the curve when none runs; true when it ends.
    bool Slide(float dt, const qzVec3& from, const qzVec3& to, uint32_t curve, bool yOnly);
    void EndFlash();
    void Wobble(float dt);

    qzPhysicsCharacter* m_body = nullptr;
};
