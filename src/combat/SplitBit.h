#pragma once
// A small runner of the water cascade: it runs along the floor dropping a chain of explosions that share one
// attack, drops straight down off edges, spreads back the other way where it lands beside floor, and dies at
// walls, ledges, the camera's edges or when it stands still.
#include <cstdint>

#include "qzEntity.h"
#include "qzVec3.h"

class qzEnv;
class qzPhysicsCharacter;

class SplitBit : public qzEntity {
public:
    static constexpr uint32_t kObjectType = 291;  // WATER_CASCADE_EXPLOSION
    static constexpr float kSpeed = 15.0f;        // units per second along the floor
    static constexpr float kHalfExtent = 0.6f;
    static constexpr float kGravity = -128.0f;
    static constexpr uint32_t kSolidMask = 0x8285;
    static constexpr uint32_t kGroundMask = 1;
    static constexpr int32_t kCullMode = 4;
    static constexpr float kBlastInterval = 0.1f;  // seconds between explosions
    static constexpr float kGroundTime = 1.0f / 60.0f;
    static constexpr float kStuckTime = 0.25f;
    static constexpr float kBlastDrop = 0.8f;  // explosions go off this far below the bit
    static constexpr int32_t kBlastGround = 4;
    static constexpr int32_t kBlastAir = 2;
    static constexpr float kBlastGroundDepth = 4.0f;
    static constexpr float kBlastAirDepth = -1.0f;
    static constexpr uint32_t kBlastFlags = 0x2000400;
    static constexpr float kBlastRehitTime = 1.0f / 3.0f;
    static constexpr float kSpreadOffset = 0.8f;
    static constexpr float kLedgeReach = 1.6f;

    SplitBit(qzEnv* env, const qzVec3& position, const qzVec3& direction);

    void Update(float dt) override;
    // Told by what it runs on that an edge lies in direction d (-1 or 1).
    void TestLedge(int32_t d);

    qzPhysicsCharacter* GetBody() const { return m_pPhysics; }

    bool m_bLanded = false;
    bool m_bDieInAir = false;
    bool m_bDieWhenStopped = true;
    qzVec3 m_direction;
    qzPhysicsCharacter* m_pPhysics = nullptr;
    float m_speed;
    qzVec3 m_lastPosition;
    float m_stuckTime = 0.0f;
    float m_blastTimer = kBlastInterval;
    uint32_t m_attackId = 0;  // shared by every explosion of the bit; 0 until the first
    float m_groundTimer = kGroundTime;

private:
    bool IsGroundAt(const qzVec3& centre, float hx, float hy, float hz) const;
    void DropExplosion(bool grounded);
    void UpdateGround(bool justLanded, float dt);
    void SpreadBack();
    bool IsOutOfView() const;
};
