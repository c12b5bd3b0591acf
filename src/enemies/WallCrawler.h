#pragma once
// Built by the object factory for WALL_CRAWLER (235): a small creature that creeps along floor, wall or ceiling
// (the node's rotation sets the surface it starts on). It climbs onto a wall it runs into, turns back at the end of
// its surface, and now and then lets go and glides straight away from its surface until it clings to the next one:
// when a hero comes within range on its open side, or on a fixed interval. The controller's gravity pulls it into
// whatever surface it holds.
#include "enemies/Enemy.h"

class WallCrawler : public Enemy {
public:
    enum : int32_t { kStateCrawl = 15, kStateGlide = 16 };
    static constexpr const char* kBank = "enemies/wallCrawler.anb";
    static constexpr uint16_t kPaletteIndex = 477;
    static constexpr float kSurfacePull = 96.0f;
    static constexpr float kTile = 1.6f;
    static constexpr int32_t kBlockedSound = 310, kGlideSound = 455, kLandSound = 164;

    WallCrawler(tqEnv* env, qzSpawnPoint* spawnPoint, const qzVec3& position, const qzVec3& scale, float rotation);

    void OnStateEnter() override;
    void OnStateUpdate() override;
    void OnBlocked(HitInfo& hit) override;

    // Recomputes the crawl frame from the orientation and facing; with snap, pulls the crawler onto the surface
    // ahead and reports whether there was one.
    bool AttachToSurface(bool snap);
    bool IsBlockedAhead() const;
    bool IsTouchingSurface(bool useVelocity) const;
    bool HasSurfaceAhead() const;
    bool IsPlayerInRange();
    float Orientation() const;

    float m_jumpTimer = 0.0f;
    float m_speed = 5.0f;          // "SPEED"
    qzVec3 m_crawlBasis{1.0f, 0.0f, 0.0f};
    qzVec3 m_downBasis{0.0f, -1.0f, 0.0f};
    int32_t m_turnLockout = 0;
    float m_jumpInterval = 0.0f;   // "JUMP"; 0: no timed glides
    qzVec3 m_velocity;
    float m_flySpeed = 12.0f;      // "SPEED_FLY"
    qzVec3 m_down;
    qzVec3 m_tangent;
    float m_range = 2.0f;          // "RANGE", tiles
    float m_cooldown = 1.0f;       // "COOLDOWN"
    float m_cooldownTimer = 0.0f;
    bool m_wallSwitch = true;      // cleared by "NO_WALL_SWITCH"
    bool m_crawlToPlayer = false;  // "CRAWL_PLAYER"
    int32_t m_edgeCounter = 0;

private:
    qzPhysicsCharacter* Character() const;
    float FacingSign() const { return IsFacingLeft() ? -1.0f : 1.0f; }
    void Turn(float angle);
    bool TouchingToward(const qzVec3& d) const;
    void UpdateCrawl();
    void TurnTowardNearestPlayer();
};
