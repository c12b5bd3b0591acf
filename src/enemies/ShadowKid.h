#pragma once
// Built by the object factory for SHADOW_KID (248): a small running child of shadow that cannot be hurt. A
// placed sepia kid ("SEPIA") idles, then flees a player who comes near; the tip-jar keepers and a breaking
// spectral dirt block throw kids out (Launch), some aimed at a target point where they vanish in a sparkle.
// A kid without a target runs until a ledge or wall, jumps with its collision off and falls out of the view.
#include <cstdint>

#include "enemies/Enemy.h"

class PaletteAnimComponent;
class qzPhysicsCharacter;

class ShadowKid : public Enemy {
public:
    enum : int32_t { kStateJump = 15, kStateFall = 16, kStateIdle = 17, kStateRun = 18, kStateLaunched = 19 };
    static constexpr const char* kBank = "NPCs/shadowKid.anb";
    static constexpr float kDepth = -0.6f;
    static constexpr float kGravity = -64.0f;
    static constexpr uint32_t kBodyMask = 0x82C7;
    static constexpr int32_t kPalette = 449, kPaletteColours = 7, kPaletteEffect = 10;
    static constexpr uint8_t kPaletteEntry = 8;  // the colour slot the shimmer recolours
    static constexpr float kPaletteTime = 0.4f;
    static constexpr float kFleeRangeX = 6.4f, kFleeRangeY = 4.0f, kTurnDeadZone = 0.8f;
    static constexpr float kFallReachSq = 6.4f, kRunReachSq = 25.6f;  // squared distances to the target
    static constexpr float kRunJumpAfter = 0.3f;
    static constexpr float kMaxLaunchX = 30.0f;
    static constexpr float kBelowViewMargin = 3.0f;
    static constexpr int32_t kSparkleEffect = 7;

    // facing.x > 0 faces the kid left; zero or negative leaves it facing right (its creators count on this).
    ShadowKid(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& facing);
    ~ShadowKid() override = default;

    // Thrown up by 8..12 x scale and sideways by 0..8 the way it faces (the scale leaves x alone).
    void Launch(float scale);

    uint32_t GetHitResponse(const HitInfo&) override { return 0; }
    void OnStateEnter() override;
    void OnStateUpdate() override;

    bool IsSepia() const { return m_sepia != 0; }
    bool HasTarget() const { return m_target.x != 0.0f || m_target.y != 0.0f || m_target.z != 0.0f; }
    qzPhysicsCharacter* GetBody() const { return m_pBodyCharacter; }

    float m_speedScale = 1.0f;
    qzVec3 m_target;  // zero: none

private:
    void Vanish();
    void StopColliding(uint32_t mask);
    float TargetDistanceSq() const;

    qzPhysicsCharacter* m_pBodyCharacter = nullptr;
    PaletteAnimComponent* m_palette = nullptr;
    uint8_t m_sepia = 0;
};
